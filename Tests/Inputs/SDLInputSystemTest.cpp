// The SDL back end on SDL's dummy video driver with virtual joysticks: the key
// table, start-up and the joystick descriptions, joystick, wheel and pointer
// reading through polls and mapping strings, quitting, the pointer's
// visibility and the settings of one system keyboard and mouse.

#include "Inputs/SDLTestSupport.h"

#include <string>

namespace
{
  using VelmoranteTest::SDLBackEndTest;

  // Tests attach virtual joysticks before Start, change device state or queue events, and then
  // call Poll, which is the point where the back end takes the changes in.
  class SDLInputSystemTest : public SDLBackEndTest
  {
  protected:
    // Only queues the event; it counts at the next Poll. The zeroed struct leaves the other wheel
    // fields neutral, and the helper returns void because ASSERT macros need that.
    static void PushWheel(int y)
    {
      SDL_Event e;
      std::memset(&e, 0, sizeof(e));
      e.type = SDL_MOUSEWHEEL;
      e.wheel.y = y;
      ASSERT_EQ(SDL_PushEvent(&e), 1);
    }

    static void PushQuit()
    {
      SDL_Event e;
      std::memset(&e, 0, sizeof(e));
      e.type = SDL_QUIT;
      ASSERT_EQ(SDL_PushEvent(&e), 1);
    }

    // Passes false, which the half-axis names such as _XAXIS_POS use here; the force feedback test
    // passes true for a whole axis.
    CInputSource *Parse(const std::string &mapping) { return system->ParseSource(mapping.c_str(), false); }
  };

  TEST_F(SDLInputSystemTest, KeyTableNamesEveryKeyOnceWithMappingNames)
  {
    // The key table needs no start, so this back end is only constructed.
    CSDLInputSystem sdl(config);
    EXPECT_EQ(sdl.KeyNameOf(CSDLInputSystem::NumKeys), nullptr);
    EXPECT_EQ(sdl.KeyNameOf(-1), nullptr);
    // Lookup ignores case: "return" and "Quote" both find their keys.
    EXPECT_EQ(sdl.FindKeyByName("return"), 3);
    EXPECT_EQ(sdl.FindKeyByName("Quote"), 7);
    EXPECT_STREQ(sdl.KeyNameOf(111), "UNDO");
    EXPECT_EQ(sdl.FindKeyByName("SHIFT"), -1) << "only the sided shift keys exist";
    EXPECT_EQ(sdl.FindKeyByName("NOSUCHKEY"), -1);
    EXPECT_EQ(sdl.FindKeyByName(nullptr), -1);

    for (int i = 0; i < CSDLInputSystem::NumKeys; ++i)
    {
      const char *keyName = sdl.KeyNameOf(i);
      ASSERT_NE(keyName, nullptr);
      // The round trip also proves the names unique, since two keys with one name would both look
      // up to the same index and one of them would fail.
      EXPECT_EQ(sdl.FindKeyByName(keyName), i) << keyName;
      bool known = false;
      // A key whose name is not in this list could not be written in a mapping string.
      for (int v = 0; v < NUM_VALID_KEYS && !known; ++v)
        known = std::string(CInputSystem::ValidKeyName(v)) == keyName;
      EXPECT_TRUE(known) << keyName << " is not a key name of the mapping strings";
    }

    EXPECT_FALSE(sdl.KeyDown(-1, 3)) << "no keyboard state before the first poll";
  }

  TEST_F(SDLInputSystemTest, StartOpensEveryJoystickWithItsDescription)
  {
    ASSERT_NE(AttachJoystick("Test Wheel", 10, 12, 2), nullptr);
    ASSERT_NE(AttachJoystick("Test Pad", 2, 4, 0), nullptr);
    Start();

    EXPECT_STREQ(system->name, "SDL");
    // Minus one means a single system keyboard or mouse instead of numbered ones, so there is no
    // description to return for number 0.
    EXPECT_EQ(system->KeyboardCount(), -1);
    EXPECT_EQ(system->MouseCount(), -1);
    EXPECT_EQ(system->KeyboardInfo(0), nullptr);
    EXPECT_EQ(system->MouseInfo(0), nullptr);
    // Compared with SDL's count rather than 2, as the machine may have joysticks of its own. For
    // the same reason the numbers are looked up by name.
    EXPECT_EQ(system->JoystickCount(), SDL_NumJoysticks());
    EXPECT_EQ(system->JoystickInfo(system->JoystickCount()), nullptr);
    EXPECT_STREQ(SDL_GetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS), "1");

    const int wheel = JoystickNumber("Test Wheel");
    ASSERT_GE(wheel, 0);
    const JoystickDescription *w = system->JoystickInfo(wheel);
    // The count is SDL's full 10, although the description has names and flags for just the
    // NUM_JOY_AXES it supports.
    EXPECT_EQ(w->numAxes, 10);
    EXPECT_EQ(w->numPOVs, 2);
    EXPECT_EQ(w->numButtons, 12);
    EXPECT_FALSE(w->hasFFeedback);
    const char *const names[NUM_JOY_AXES] = { "X-Axis", "Y-Axis", "Z-Axis", "RX-Axis", "RY-Axis", "RZ-Axis",
                                              "Slider1", "Slider2" };
    for (int a = 0; a < NUM_JOY_AXES; ++a)
    {
      EXPECT_TRUE(w->hasAxis[a]) << a;
      EXPECT_STREQ(w->axisName[a], names[a]);
      EXPECT_FALSE(w->axisHasFF[a]);
    }

    const int pad = JoystickNumber("Test Pad");
    ASSERT_GE(pad, 0);
    const JoystickDescription *p = system->JoystickInfo(pad);
    EXPECT_TRUE(p->hasAxis[1]);
    EXPECT_FALSE(p->hasAxis[2]);
    // A missing axis has an empty name, not a null one.
    EXPECT_STREQ(p->axisName[2], "");
    EXPECT_EQ(p->numPOVs, 0);
    EXPECT_EQ(system->HapticOf(pad)->haptic, nullptr);
    // Without haptics the effect ids stay at -1, the mark for an effect that does not exist.
    EXPECT_EQ(system->HapticOf(pad)->constantEffect, -1);

    // The sources follow the description: absent parts are the empty source.
    const std::string joy = "JOY" + std::to_string(pad + 1);
    // Mapping strings count from one, so on a pad with four buttons BUTTON4 is the last and
    // BUTTON5 is missing.
    EXPECT_EQ(Parse(joy + "_ZAXIS"), system->GetEmptySource());
    EXPECT_EQ(Parse(joy + "_BUTTON5"), system->GetEmptySource());
    EXPECT_NE(Parse(joy + "_BUTTON4"), system->GetEmptySource());
  }

  TEST_F(SDLInputSystemTest, PollReadsJoystickAxesButtonsAndHats)
  {
    SDL_Joystick *handle = AttachJoystick("Test Stick", 3, 6, 1);
    ASSERT_NE(handle, nullptr);
    Start();
    const int j = JoystickNumber("Test Stick");
    ASSERT_GE(j, 0);
    const std::string joy = "JOY" + std::to_string(j + 1);
    CInputSource *xPos = Parse(joy + "_XAXIS_POS");
    CInputSource *yNeg = Parse(joy + "_YAXIS_NEG");
    CInputSource *button = Parse(joy + "_BUTTON4");
    CInputSource *hatUp = Parse(joy + "_POV1_UP");
    ASSERT_NE(xPos, system->GetEmptySource());

    SDL_JoystickSetVirtualAxis(handle, 0, 32767);
    SDL_JoystickSetVirtualAxis(handle, 1, -30000);
    // Index 3 here is BUTTON4 in the mapping string.
    SDL_JoystickSetVirtualButton(handle, 3, SDL_PRESSED);
    // A diagonal carries both bits, so the source for up must be active although left is pressed
    // too.
    SDL_JoystickSetVirtualHat(handle, 0, SDL_HAT_LEFTUP);
    EXPECT_FALSE(Active(button)) << "the state reaches the back end with the poll";
    ASSERT_TRUE(system->Poll());

    EXPECT_EQ(system->JoystickAxisPosition(j, 0), 32767);
    EXPECT_EQ(system->JoystickAxisPosition(j, 1), -30000);
    EXPECT_EQ(system->JoystickAxisPosition(j, 2), 0);
    EXPECT_EQ(system->JoystickAxisPosition(j, 3), 0) << "axis the stick lacks";
    EXPECT_EQ(system->JoystickAxisPosition(j + 100, 0), 0);
    EXPECT_TRUE(system->JoystickButtonDown(j, 3));
    EXPECT_FALSE(system->JoystickButtonDown(j, 2));
    // The stick has buttons 0 to 5, so 6 is just past the end and must read as released.
    EXPECT_FALSE(system->JoystickButtonDown(j, 6));
    EXPECT_TRUE(Active(xPos));
    EXPECT_TRUE(Active(yNeg));
    EXPECT_TRUE(Active(button));
    EXPECT_TRUE(Active(hatUp));
    int value = 0;
    ASSERT_TRUE(xPos->ReadAsAnalog(value, 0, 0, 255));
    // Full deflection of 32767 maps to the top of the 0 to 255 range asked for.
    EXPECT_EQ(value, 255);

    SDL_JoystickSetVirtualButton(handle, 3, SDL_RELEASED);
    SDL_JoystickSetVirtualAxis(handle, 0, 0);
    // A second poll is needed before the release and the centred axis show.
    ASSERT_TRUE(system->Poll());
    EXPECT_FALSE(Active(button));
    EXPECT_FALSE(Active(xPos));
  }

  TEST_F(SDLInputSystemTest, HatDirectionsFollowTheHatBits)
  {
    SDL_Joystick *handle = AttachJoystick("Test Hat", 0, 0, 2);
    ASSERT_NE(handle, nullptr);
    Start();
    const int j = JoystickNumber("Test Hat");
    ASSERT_GE(j, 0);

    struct Case
    {
      Uint8 hat;
      bool up, down, left, right;
    };
    // SDL's diagonals are two direction bits combined: SDL_HAT_RIGHTUP must report up and right,
    // and neither of the others.
    const Case cases[] = {
      { SDL_HAT_CENTERED, false, false, false, false }, { SDL_HAT_UP, true, false, false, false },
      { SDL_HAT_RIGHTUP, true, false, false, true },    { SDL_HAT_RIGHT, false, false, false, true },
      { SDL_HAT_RIGHTDOWN, false, true, false, true },  { SDL_HAT_DOWN, false, true, false, false },
      { SDL_HAT_LEFTDOWN, false, true, true, false },   { SDL_HAT_LEFT, false, false, true, false },
      { SDL_HAT_LEFTUP, true, false, true, false },
    };
    for (const Case &c : cases)
    {
      SDL_JoystickSetVirtualHat(handle, 1, c.hat);
      ASSERT_TRUE(system->Poll());
      EXPECT_EQ(system->JoystickHatPoints(j, 1, POVDirUp), c.up) << int(c.hat);
      EXPECT_EQ(system->JoystickHatPoints(j, 1, POVDirDown), c.down) << int(c.hat);
      EXPECT_EQ(system->JoystickHatPoints(j, 1, POVDirLeft), c.left) << int(c.hat);
      EXPECT_EQ(system->JoystickHatPoints(j, 1, POVDirRight), c.right) << int(c.hat);
      // Four is none of the four directions, so it must be false for every hat position.
      EXPECT_FALSE(system->JoystickHatPoints(j, 1, 4));
      EXPECT_FALSE(system->JoystickHatPoints(j, 0, POVDirUp)) << "the other hat stays centred";
      EXPECT_FALSE(system->JoystickHatPoints(j, 2, POVDirUp)) << "a hat the joystick lacks";
    }
  }

  TEST_F(SDLInputSystemTest, WheelNotchesMoveByFiveAndTheLastNotchSetsTheStep)
  {
    Start();
    CInputSource *up = Parse("MOUSE_ZAXIS_POS");
    CInputSource *down = Parse("MOUSE_ZAXIS_NEG");

    // The two notches cancel out, 5 - 5 = 0, but the step keeps the sign of the last one, so
    // position and step have to be tracked apart.
    PushWheel(1);
    PushWheel(-1);
    ASSERT_TRUE(system->Poll());
    EXPECT_EQ(system->MouseAxisPosition(-1, 2), 0);
    EXPECT_EQ(system->MouseWheelStep(-1), -1);
    EXPECT_TRUE(Active(down));
    EXPECT_FALSE(Active(up));

    // No event came in between; the poll itself clears the step.
    ASSERT_TRUE(system->Poll());
    EXPECT_EQ(system->MouseWheelStep(-1), 0) << "a step lasts one poll";
    EXPECT_FALSE(Active(down));

    // The amounts 3 and 2 add five each and the zero adds nothing, which makes 10.
    PushWheel(3);
    PushWheel(0);
    PushWheel(2);
    ASSERT_TRUE(system->Poll());
    EXPECT_EQ(system->MouseAxisPosition(-1, 2), 10) << "five per notch event, whatever its amount";
    EXPECT_EQ(system->MouseWheelStep(-1), 1);
    EXPECT_TRUE(Active(up));
    EXPECT_EQ(system->MouseAxisPosition(-1, 3), 0);
  }

  TEST_F(SDLInputSystemTest, QuitEndsThePollAtOnce)
  {
    Start();
    // The quit must be queued ahead of the wheel event, as the test depends on the order in which
    // Poll takes them.
    PushQuit();
    PushWheel(1);
    EXPECT_FALSE(system->Poll());
    EXPECT_EQ(system->MouseAxisPosition(-1, 2), 0) << "events after the quit wait for the next poll";
    // The quit is not remembered: this poll succeeds and handles the wheel event left in the
    // queue.
    EXPECT_TRUE(system->Poll());
    EXPECT_EQ(system->MouseAxisPosition(-1, 2), 5);
  }

  TEST_F(SDLInputSystemTest, PointerPositionAndVisibility)
  {
    SDL_Window *window = SDL_CreateWindow("input", 0, 0, 496, 384, 0);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    Start();
    // Matches the window's size, which puts the centre at 248, 192. The pointer checks below are
    // relative to that point.
    system->SetDisplayGeom(0, 0, 496, 384);
    SDL_WarpMouseInWindow(window, 480, 300);
    ASSERT_TRUE(system->Poll());
    EXPECT_EQ(system->MouseAxisPosition(-1, 0), 480);
    EXPECT_EQ(system->MouseAxisPosition(-1, 1), 300);
    EXPECT_FALSE(system->MouseInCentre());
    // 480 lies well to the right of the centre at 248, so the positive half is active and the
    // negative one is not.
    EXPECT_TRUE(Active(Parse("MOUSE_XAXIS_POS")));
    EXPECT_FALSE(Active(Parse("MOUSE_XAXIS_NEG")));

    SDL_WarpMouseInWindow(window, 248, 192);
    ASSERT_TRUE(system->Poll());
    EXPECT_TRUE(system->MouseInCentre());

    system->ShowMousePointer(false);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    system->ReleaseMouse();
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    EXPECT_FALSE(system->IsMouseGrabbed());

    // The back end goes before the window whose pointer it was reading, instead of being left for
    // the fixture to remove afterwards.
    system.reset();
    SDL_DestroyWindow(window);
  }

  TEST_F(SDLInputSystemTest, OneSystemKeyboardAndMouseKeepOnlyCommonSettings)
  {
    ASSERT_NE(AttachJoystick("Test Settings", 2, 2, 0), nullptr);
    config.Set("InputKeySensitivity", 40u);
    // Settings for a numbered keyboard or mouse must be ignored here, so these differ from the
    // common ones to show up if they were used.
    config.Set("InputKey1Sensitivity", 70u);
    config.Set("InputMouseXDeadZone", 5u);
    config.Set("InputMouse1YDeadZone", 9u);
    Start();
    system->ReadFromConfig(config);
    ASSERT_EQ(system->KeySettingsList().size(), 1u);
    EXPECT_EQ(system->KeySettingsList()[0]->kbdNum, -1);
    // The common 40, not keyboard 1's 70.
    EXPECT_EQ(system->GetKeySettings(-1)->sensitivity, 40u);
    ASSERT_EQ(system->MouseSettingsList().size(), 1u);
    // Zero, because the 9 was given for mouse 1 only and the common setting covers just X.
    EXPECT_EQ(system->GetMouseSettings(-1)->deadZones[1], 0u);

    testing::internal::CaptureStdout();
    system->PrintSettings();
    // Pushes out text still held in the stdio buffer before the capture is read.
    fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Input System: SDL\n"), std::string::npos);
    EXPECT_NE(out.find(" System Keyboard"), std::string::npos);
    EXPECT_NE(out.find(" System Mouse"), std::string::npos);
    EXPECT_NE(out.find("Common Keyboard Settings:"), std::string::npos);
    EXPECT_NE(out.find(" Sensitivity = 40 %"), std::string::npos);
    EXPECT_NE(out.find("Common Mouse Settings:"), std::string::npos);
    // Checks that no section for a numbered keyboard is printed.
    EXPECT_EQ(out.find("Keyboard 1 Settings"), std::string::npos);
    const int j = JoystickNumber("Test Settings");
    EXPECT_NE(out.find(" " + std::to_string(j + 1) + ": Test Settings\n"), std::string::npos);
  }
}

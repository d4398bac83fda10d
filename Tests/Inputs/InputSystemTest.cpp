// The input system base: start-up, source caches per device and part, the
// any-device combinations, the source makers, mouse centring, mouse capture
// and force-feedback forwarding.

#include "Inputs/InputSystem.h"
#include "Fakes/FakeInputSystem.h"
#include "Util/NewConfig.h"

#include <gtest/gtest.h>

namespace
{
  // A source counts as active only if the read succeeds and also sets the flag, so a source that
  // returns true with the flag off would be seen as inactive.
  bool Active(CInputSource *s)
  {
    bool on = false;
    return s->ReadAsSwitch(on) && on;
  }

  TEST(InputSystem, InitializeTakesCountsAndCapturesTheMouse)
  {
    // Two keyboards and three mice. The checks below take the last valid device number and the one
    // after it for each kind, so a cache with one entry too many or too few would show up.
    FakeInputSystem system(2, 3);
    system.AddJoystick("Wheel", 3, 0, 8);
    EXPECT_FALSE(system.IsMouseGrabbed());
    ASSERT_TRUE(system.Initialize());
    EXPECT_EQ(system.starts, 1);
    EXPECT_TRUE(system.IsMouseGrabbed());
    EXPECT_NE(system.GetKeySource(1, 0), system.GetEmptySource());
    EXPECT_EQ(system.GetKeySource(2, 0), system.GetEmptySource());
    EXPECT_NE(system.GetMouseSource(2, MouseButtonLeft), system.GetEmptySource());
    EXPECT_EQ(system.GetMouseSource(3, MouseButtonLeft), system.GetEmptySource());
    EXPECT_NE(system.GetJoySource(0, JoyFirstButtonPart), system.GetEmptySource());
    EXPECT_EQ(system.GetJoySource(1, JoyFirstButtonPart), system.GetEmptySource());
  }

  TEST(InputSystem, FailedStartMakesNoCaches)
  {
    FakeInputSystem system(2, 2);
    // Makes the back end refuse to start. The mouse must then stay free, and requests by number or
    // by name must still give the empty source, so callers get a usable object instead of null.
    system.startResult = false;
    EXPECT_FALSE(system.Initialize());
    EXPECT_FALSE(system.IsMouseGrabbed());
    EXPECT_EQ(system.GetKeySource(0, 0), system.GetEmptySource());
    EXPECT_EQ(system.ParseSource("KEY1_A", false), system.GetEmptySource());
  }

  TEST(InputSystem, CachedSourcesAreSharedAndHeldOnce)
  {
    FakeInputSystem system;
    system.AddJoystick("Pad", 2, 1, 4);
    ASSERT_TRUE(system.Initialize());
    CInputSource *a = system.GetKeySource(-1, 5);
    EXPECT_EQ(a, system.GetKeySource(-1, 5));
    // The one reference belongs to the cache. Asking twice returned the same object without
    // raising the count, so a caller that wants to keep a source has to acquire it itself.
    EXPECT_EQ(a->RefCount(), 1);
    CInputSource *b = system.GetJoySource(0, 2);
    EXPECT_EQ(b, system.GetJoySource(0, 2));
    CInputSource *m = system.GetMouseSource(-1, MouseXAxisPos);
    EXPECT_EQ(m, system.GetMouseSource(-1, MouseXAxisPos));
  }

  TEST(InputSystem, SystemKeyboardHasNoNumberedDevices)
  {
    FakeInputSystem system;  // one system keyboard and mouse
    ASSERT_TRUE(system.Initialize());
    // With a single system keyboard, only device -1 leads to its keys. Device 0 gives the empty
    // source, because numbers are meant for separately listed keyboards.
    const int a = system.KeyIndex("A");
    CInputSource *any = system.GetKeySource(-1, a);
    EXPECT_NE(dynamic_cast<CInputSystem::CKeyInputSource *>(any), nullptr) << "the system key itself, not an OR";
    EXPECT_EQ(system.GetKeySource(0, a), system.GetEmptySource());
    system.SetKey("A", true);
    EXPECT_TRUE(Active(any));
  }

  TEST(InputSystem, AnyDeviceSourceIsTheOrOfEveryDevice)
  {
    FakeInputSystem system(2, 2);
    system.AddJoystick("One", 2, 0, 4);
    system.AddJoystick("Two", 2, 0, 1);
    ASSERT_TRUE(system.Initialize());

    auto *anyKey = dynamic_cast<CMultiInputSource *>(system.GetKeySource(-1, 3));
    ASSERT_NE(anyKey, nullptr);
    EXPECT_TRUE(anyKey->IsOr());
    // One member per keyboard, in device order. Device -1 becomes a combination here because there
    // are several keyboards to choose from.
    EXPECT_EQ(anyKey->Members().size(), 2u);

    // Key index 3 is RETURN, and the last argument presses it on the second keyboard. The
    // combination must react although its first member stays off.
    system.SetKey("RETURN", true, 1);
    EXPECT_TRUE(Active(anyKey));
    EXPECT_FALSE(Active(system.GetKeySource(0, 3)));
    EXPECT_TRUE(Active(system.GetKeySource(1, 3)));

    // Button 2 exists on the first joystick only: the second contributes the
    // empty source.
    auto *anyButton = dynamic_cast<CMultiInputSource *>(system.GetJoySource(-1, JoyFirstButtonPart + 1));
    ASSERT_NE(anyButton, nullptr);
    // The absent button still takes its place in the list, so the position of a member matches its
    // joystick number. The empty source is never active and does not disturb the OR.
    ASSERT_EQ(anyButton->Members().size(), 2u);
    EXPECT_EQ(anyButton->Members()[1], system.GetEmptySource());
    system.joysticks[0].buttons[1] = true;
    EXPECT_TRUE(Active(anyButton));

    system.mice[1].buttons[0] = true;
    EXPECT_TRUE(Active(system.GetMouseSource(-1, MouseButtonLeft)));
    EXPECT_FALSE(Active(system.GetMouseSource(0, MouseButtonLeft)));
  }

  TEST(InputSystem, MissingPartsAreTheEmptySource)
  {
    FakeInputSystem system;
    system.AddJoystick("Small", 2, 1, 4);
    ASSERT_TRUE(system.Initialize());
    CInputSource *empty = system.GetEmptySource();
    // The part number is the axis index times four plus the variant, so 2 * 4 is the first part of
    // the third axis and 1 * 4 + 3 the last part of the second. Each pair of checks tests the
    // first part that is absent and the last one that exists.
    EXPECT_EQ(system.GetJoySource(0, 2 * 4), empty) << "axis 3 absent";
    EXPECT_NE(system.GetJoySource(0, 1 * 4 + 3), empty);
    EXPECT_EQ(system.GetJoySource(0, JoyFirstPOVPart + 4), empty) << "second hat absent";
    EXPECT_NE(system.GetJoySource(0, JoyFirstPOVPart + 3), empty);
    EXPECT_EQ(system.GetJoySource(0, JoyFirstButtonPart + 4), empty) << "fifth button absent";
    EXPECT_NE(system.GetJoySource(0, JoyFirstButtonPart + 3), empty);
  }

  TEST(InputSystem, OutOfRangeRequestsAreTheEmptySource)
  {
    FakeInputSystem system(1, 1);
    system.AddJoystick("Pad", 8, 4, 32);
    ASSERT_TRUE(system.Initialize());
    CInputSource *empty = system.GetEmptySource();
    for (int bad : { -2, 138, 100000, -100000 })
      EXPECT_EQ(system.GetKeySource(0, bad), empty);
    // Device -1 asks for any device, but lower numbers have no meaning and must not be treated the
    // same way.
    EXPECT_EQ(system.GetKeySource(-7, 0), empty);
    EXPECT_EQ(system.GetMouseSource(0, NUM_MOUSE_PARTS), empty);
    EXPECT_EQ(system.GetMouseSource(-1, -1), empty);
    EXPECT_EQ(system.GetJoySource(0, NUM_JOY_PARTS), empty);
    EXPECT_EQ(system.GetJoySource(-3, 0), empty);
    // The makers return null for a part they cannot build, unlike the getters above, which hand
    // out the empty source.
    EXPECT_EQ(system.MakeMouseSource(0, 17), nullptr);
    EXPECT_EQ(system.MakeJoystickSource(0, 80), nullptr);
  }

  TEST(InputSystem, ClearedCachesMakeNewSourcesWhileOldHoldersKeepTheirs)
  {
    FakeInputSystem system;
    ASSERT_TRUE(system.Initialize());
    CInputSource *old = system.GetKeySource(-1, 0);
    old->Acquire();  // an input holds it
    // Clearing removes the cache's reference, which takes the old source from 2 to 1. Without the
    // Acquire above it would be destroyed here. It goes on reading the live key state, and the
    // final Release in this test destroys it.
    system.ClearSourceCaches(false);
    EXPECT_EQ(old->RefCount(), 1);
    CInputSource *fresh = system.GetKeySource(-1, 0);
    EXPECT_NE(fresh, old);
    system.SetKey("BACKSPACE", true);
    EXPECT_TRUE(Active(old));
    old->Release();
  }

  TEST(InputSystem, MakersUseTheSettingsThatApply)
  {
    FakeInputSystem system;
    system.AddJoystick("Pad", 8, 0, 0);
    ASSERT_TRUE(system.Initialize());
    Util::Config::Node config("Global");
    config.Set("InputMouseXDeadZone", 10u);
    config.Set("InputJoy1YDeadZone", 50u);
    config.Set("InputJoyYMaxVal", 1000);
    system.ReadFromConfig(config);
    system.SetDisplayGeom(0, 0, 400, 300);

    // The sources are requested after the settings and the display size are in place, so they are
    // made from them: 10 percent of a width of 400 is 40 pixels.
    auto *mouse = dynamic_cast<CInputSystem::CMseAxisInputSource *>(system.GetMouseSource(-1, MouseXAxisPos));
    ASSERT_NE(mouse, nullptr);
    EXPECT_EQ(mouse->DeadZone(), 40);
    auto *joyY = dynamic_cast<CInputSystem::CJoyAxisInputSource *>(system.GetJoySource(0, 4));
    ASSERT_NE(joyY, nullptr);
    // Two levels of settings meet in one source. The dead zone is set for joystick 1, which is
    // device 0, and the maximum for all joysticks. The dead zone is 50 percent of that maximum of
    // 1000, not of the default range.
    EXPECT_EQ(joyY->PosDeadZone(), 500);
    EXPECT_EQ(joyY->PosSaturation(), 1000);
  }

  TEST(InputSystem, MouseInCentre)
  {
    FakeInputSystem system;
    system.SetDisplayGeom(0, 0, 400, 300);
    struct Case
    {
      int x, y;
      bool centred;
    };
    // The centre is the middle half of the display in both directions, edges included: 100 to 300
    // across and 75 to 225 down. One pixel outside in either direction is enough to fail.
    const Case cases[] = {
      { 100, 75, true }, { 300, 225, true }, { 200, 150, true }, { 99, 150, false },
      { 301, 150, false }, { 200, 74, false }, { 200, 226, false },
    };
    for (const Case &c : cases)
    {
      system.mice[0].x = c.x;
      system.mice[0].y = c.y;
      EXPECT_EQ(system.MouseInCentre(), c.centred) << c.x << "," << c.y;
    }
    // The area moves with the display origin, so its top left corner is now at 50 + 100 and 20 +
    // 75.
    system.SetDisplayGeom(50, 20, 400, 300);
    system.mice[0].x = 150;
    system.mice[0].y = 95;
    EXPECT_TRUE(system.MouseInCentre());
  }

  TEST(InputSystem, ReleaseMouseShowsThePointer)
  {
    FakeInputSystem system;
    system.CaptureMouse();
    EXPECT_TRUE(system.IsMouseGrabbed());
    system.ReleaseMouse();
    EXPECT_FALSE(system.IsMouseGrabbed());
    // The record has a single entry, so capturing the mouse does not ask for the pointer to be
    // shown or hidden through this call.
    EXPECT_EQ(system.pointerShown, std::vector<bool>{ true });
  }

  TEST(InputSystem, ForceFeedbackOnlyWhereTheDeviceHasIt)
  {
    FakeInputSystem system;
    system.AddJoystick("Plain", 2, 0, 2, false);
    auto &wheel = system.AddJoystick("Wheel", 3, 0, 2, true);
    // Leaves a device that supports force feedback with one axis that does not, so support has to
    // be checked for the device and then for the axis.
    wheel.desc.axisHasFF[2] = false;
    ASSERT_TRUE(system.Initialize());
    const ForceFeedbackCommand cmd{ FFConstantForce, -0.5f };
    EXPECT_FALSE(system.ForwardForceFeedback(0, 0, cmd));
    EXPECT_TRUE(system.ForwardForceFeedback(1, 0, cmd));
    EXPECT_FALSE(system.ForwardForceFeedback(1, 2, cmd)) << "axis without force feedback";
    EXPECT_FALSE(system.ForwardForceFeedback(1, 8, cmd));
    EXPECT_FALSE(system.ForwardForceFeedback(1, -1, cmd));
    EXPECT_FALSE(system.ForwardForceFeedback(2, 0, cmd)) << "no such joystick";
    // Only the accepted command reached the back end. The others were turned away before it,
    // including those with axis numbers that are negative or too high.
    ASSERT_EQ(system.ffCalls.size(), 1u);
    EXPECT_EQ(system.ffCalls[0].joyNum, 1);
    system.ffResult = false;
    EXPECT_FALSE(system.ForwardForceFeedback(1, 1, cmd)) << "the device's answer is passed on";
  }

  TEST(InputSystem, AxisNames)
  {
    EXPECT_STREQ(CInputSystem::GetAxisName(0), "X-Axis");
    EXPECT_STREQ(CInputSystem::GetAxisName(5), "RZ-Axis");
    EXPECT_STREQ(CInputSystem::GetAxisName(7), "Slider2");
    // Numbers outside 0 to 7 give an empty string and not null, so the result can be printed or
    // compared without a check.
    EXPECT_STREQ(CInputSystem::GetAxisName(8), "");
    EXPECT_STREQ(CInputSystem::GetAxisName(-1), "");
  }
}

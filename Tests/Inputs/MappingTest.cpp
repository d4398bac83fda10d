// Mapping strings: parsing onto sources (grammar, device numbers, kinds that
// suit an input, names the host lacks) and capturing a mapping from the host.

#include "Inputs/InputSystem.h"
#include "Fakes/FakeInputSystem.h"
#include "Inputs/SourceDescription.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
  // One system keyboard and mouse; joystick 1 has everything, joystick 2 two
  // axes, one hat and eight buttons.
  class MappingParseTest : public ::testing::Test
  {
  protected:
    // The joysticks differ on purpose: names that joystick 1 resolves can be absent on joystick 2.
    // The namer is made after Initialize and gets the same device counts as the host, where -1
    // stands for a single system keyboard or mouse.
    void SetUp() override
    {
      system.AddJoystick("One", 8, 4, 32);
      system.AddJoystick("Two", 2, 1, 8);
      ASSERT_TRUE(system.Initialize());
      namer = std::make_unique<SourceNamer>(system, -1, -1, 2);
    }

    // Turns the parsed source into text. "null" means that the mapping gave nothing usable, while
    // "EMPTY" is a well-formed name that this host cannot serve. An asterisk means any device, and
    // device numbers in the result count from 0.
    std::string Parse(const char *mapping, bool fullAxisOnly) { return namer->Parse(mapping, fullAxisOnly); }

    FakeInputSystem system;
    // Held by pointer because it can only be made once the host is initialized. It is declared
    // after the host and so destroyed before it.
    std::unique_ptr<SourceNamer> namer;
  };

  struct ParseCase
  {
    const char *mapping;
    // True for inputs that take a full axis, false for those that take switches and half axes.
    bool fullAxisOnly;
    const char *expected;
  };

  // A plus sign binds tighter than a comma, so "KEY_A,KEY_B+KEY_C" is A or (B and C). Parts that
  // name nothing are left out without spoiling the rest, and a combination with one remaining part
  // becomes that part.
  TEST_F(MappingParseTest, Grammar)
  {
    const ParseCase cases[] = {
      { "NONE", false, "null" },
      { "none", false, "null" },
      { "", false, "null" },
      { "   ", false, "null" },
      { "NONE,KEY_A", false, "key(*,A)" },
      { "KEY_A,KEY_B", false, "OR(key(*,A),key(*,B))" },
      { "KEY_ALT+KEY_R", false, "AND(OR(key(*,LEFTALT),key(*,RIGHTALT)),key(*,R))" },
      { "KEY_A,KEY_B+KEY_C", false, "OR(key(*,A),AND(key(*,B),key(*,C)))" },
      { "!KEY_A", false, "!key(*,A)" },
      { "!   KEY_A", false, "!key(*,A)" },
      { "!!KEY_A", false, "!!key(*,A)" },
      { "! ! KEY_A", false, "!!key(*,A)" },
      { "key_a", false, "key(*,A)" },
      { "Key_A", false, "key(*,A)" },
      { "A", false, "key(*,A)" },
      { "keypad0", false, "key(*,KEYPAD0)" },
      { "KEY_KEYPAD0", false, "key(*,KEYPAD0)" },
      { "KEY0_A", false, "key(*,A)" },
      { " \"KEY_A\" , \" KEY_B\"", false, "OR(key(*,A),key(*,B))" },
      { "KEY_A,,KEY_B,", false, "OR(key(*,A),key(*,B))" },
      { "KEY_A+", false, "key(*,A)" },
      { "KEY_SHIFT", false, "OR(key(*,LEFTSHIFT),key(*,RIGHTSHIFT))" },
      { "KEY_CTRL", false, "OR(key(*,LEFTCTRL),key(*,RIGHTCTRL))" },
      { "SHIFT", false, "EMPTY" },          // a bare name is not expanded
      { "!SHIFT", false, "EMPTY" },         // a negated missing key never turns on
      { "KEY_", false, "null" },
      { "KEY12", false, "null" },
      { "KEY", false, "null" },
      { "FOO", false, "null" },
      { "KEY_FOO", false, "null" },
      { "KEY_ A", false, "null" },
      { "MOUSE_FOO", false, "null" },
      { "JOY1_FOO", false, "null" },
      { "JOY1_BUTTON33", false, "null" },
      { "JOY1_POV5_UP", false, "null" },
      { "!", false, "null" },
      { "!FOO", false, "null" },
      { "KEY4294967296_A", false, "null" },  // the number does not fit 32 bits
      { "KEY4294967295_A", false, "EMPTY" }, // it fits: a keyboard beyond the count
      { "KEY1_A", false, "EMPTY" },          // one system keyboard: no numbered ones
      { "MOUSE1_BUTTON1", false, "EMPTY" },
    };
    for (const ParseCase &c : cases)
      EXPECT_EQ(Parse(c.mapping, c.fullAxisOnly), c.expected) << "mapping [" << c.mapping << "]";
  }

  // Part numbers come in fixed blocks. An axis takes four: full, inverted, positive, negative. The
  // mouse has 12 axis parts and then its buttons. A joystick has 32 axis parts, 16 hat parts from
  // 32 and buttons from 48. So JOY1_RZAXIS_POS, the sixth axis, is 5 * 4 + 2 = 22, and
  // JOY1_POV2_LEFT is 32 + 4 + 2 = 38.
  TEST_F(MappingParseTest, MouseAndJoystickParts)
  {
    const ParseCase cases[] = {
      { "MOUSE_XAXIS", true, "mouse(*,0)" },
      { "MOUSE_AXIS1_INV", true, "mouse(*,1)" },
      { "MOUSE_RIGHT", false, "mouse(*,2)" },
      { "MOUSE_LEFT", false, "mouse(*,3)" },
      { "MOUSE_DOWN", false, "mouse(*,6)" },
      { "MOUSE_UP", false, "mouse(*,7)" },
      { "MOUSE_AXIS2_NEG", false, "mouse(*,7)" },
      { "MOUSE_WHEEL_UP", false, "mouse(*,10)" },
      { "MOUSE_WHEEL_DOWN", false, "mouse(*,11)" },
      { "MOUSE_ZAXIS_INV", true, "mouse(*,9)" },
      { "MOUSE_LEFT_BUTTON", false, "mouse(*,12)" },
      { "MOUSE_BUTTON2", false, "mouse(*,13)" },
      { "MOUSE_RIGHT_BUTTON", false, "mouse(*,14)" },
      { "MOUSE_BUTTONX1", false, "mouse(*,15)" },
      { "MOUSE_BUTTON5", false, "mouse(*,16)" },
      { "JOY1_XAXIS", true, "joy(0,0)" },
      { "JOY1_RIGHT", false, "joy(0,2)" },
      { "JOY1_LEFT", false, "joy(0,3)" },
      { "JOY1_DOWN", false, "joy(0,6)" },
      { "JOY1_UP", false, "joy(0,7)" },
      { "JOY1_AXIS4", true, "joy(0,12)" },
      { "JOY1_RZAXIS_POS", false, "joy(0,22)" },
      { "JOY1_SLIDER2_INV", true, "joy(0,29)" },
      { "JOY1_AXIS8_NEG", false, "joy(0,31)" },
      { "JOY1_POV1_UP", false, "joy(0,32)" },
      { "JOY1_POV2_LEFT", false, "joy(0,38)" },
      { "JOY1_POV4_RIGHT", false, "joy(0,47)" },
      { "JOY1_BUTTON1", false, "joy(0,48)" },
      { "JOY1_BUTTON32", false, "joy(0,79)" },
      { "JOY_BUTTON1", false, "joy(*,48)" },
      { "JOY2_BUTTON1", false, "joy(1,48)" },
      { "JOY3_BUTTON1", false, "EMPTY" },
      { "JOY2_BUTTON9", false, "EMPTY" },    // beyond the button count
      { "JOY2_ZAXIS", true, "EMPTY" },       // absent axis
      { "JOY2_POV2_UP", false, "EMPTY" },    // absent hat
      { "!JOY3_BUTTON1", false, "EMPTY" },
    };
    for (const ParseCase &c : cases)
      EXPECT_EQ(Parse(c.mapping, c.fullAxisOnly), c.expected) << "mapping [" << c.mapping << "]";
  }

  // A part of the wrong kind is dropped as if it were not there, even out of a combination:
  // "JOY1_XAXIS+JOY1_YAXIS_POS" on a switch input leaves just the Y half. This is what makes an
  // input fall back to its default when nothing suitable remains.
  TEST_F(MappingParseTest, OnlyKindsThatSuitTheInputAreKept)
  {
    const ParseCase cases[] = {
      { "JOY1_XAXIS", false, "null" },            // a full axis on a switch input
      { "JOY1_XAXIS_INV", false, "null" },
      { "JOY1_XAXIS_POS", false, "joy(0,2)" },
      { "JOY1_XAXIS_POS", true, "null" },         // a half axis on an axis input
      { "KEY_A", true, "null" },                  // a switch on an axis input
      { "JOY1_XAXIS_INV", true, "joy(0,1)" },
      { "KEY_A,JOY1_XAXIS", false, "key(*,A)" },
      { "KEY_A,JOY1_XAXIS", true, "joy(0,0)" },
      { "JOY1_XAXIS,JOY1_YAXIS_INV", true, "OR(joy(0,0),joy(0,5))" },
      { "KEY_SHIFT+JOY1_XAXIS_POS", false, "AND(OR(key(*,LEFTSHIFT),key(*,RIGHTSHIFT)),joy(0,2))" },
      { "JOY1_XAXIS+JOY1_YAXIS_POS", false, "joy(0,6)" },
      { "JOY1_XAXIS_POS+JOY1_YAXIS", true, "joy(0,4)" },
      { "!JOY1_XAXIS", false, "null" },
      { "!JOY1_XAXIS_POS", false, "!joy(0,2)" },
      { "JOY2_ZAXIS", false, "EMPTY" },           // the empty source suits every input
      { "JOY2_ZAXIS_POS", true, "EMPTY" },
    };
    for (const ParseCase &c : cases)
      EXPECT_EQ(Parse(c.mapping, c.fullAxisOnly), c.expected)
        << "mapping [" << c.mapping << "] axis input " << c.fullAxisOnly;
  }

  TEST_F(MappingParseTest, ParsedTreesReadTheHost)
  {
    CInputSource *alt = system.ParseSource("KEY_ALT+KEY_R", false);
    // ParseSource leaves it to the caller to take a reference, so each source is acquired before
    // use and released after it.
    alt->Acquire();
    bool on = false;
    system.SetKey("R", true);
    EXPECT_FALSE(alt->ReadAsSwitch(on));
    // KEY_ALT stands for either side, so the right key alone completes the combination that R by
    // itself did not.
    system.SetKey("RIGHTALT", true);
    EXPECT_TRUE(alt->ReadAsSwitch(on));
    alt->Release();

    CInputSource *notA = system.ParseSource("!KEY_A", false);
    notA->Acquire();
    on = false;
    EXPECT_TRUE(notA->ReadAsSwitch(on) && on);
    system.SetKey("A", true);
    // The negated read above left this true, so it is reset to keep the old state from reaching
    // the next read.
    on = false;
    EXPECT_FALSE(notA->ReadAsSwitch(on));
    notA->Release();
  }

  // Mapping text comes from configuration and may hold anything. Deep negation, thousands of
  // separators, bytes outside ASCII and a null pointer must each end in a defined result.
  TEST_F(MappingParseTest, LongOrHostileTextDoesNotCrash)
  {
    // The namer prints one mark for each negation, so skipping 200 characters leaves the key and
    // shows that none was lost.
    EXPECT_EQ(Parse(std::string(200, '!').append("KEY_A").c_str(), false).substr(200), "key(*,A)");
    EXPECT_EQ(Parse(std::string(5000, ',').c_str(), false), "null");
    EXPECT_EQ(Parse(std::string(5000, '+').c_str(), false), "null");
    EXPECT_EQ(Parse("KEY_\xff\xfe", false), "null");
    // Twenty nines exceed even 64 bits. The number must be rejected and not wrap round to some
    // joystick that exists.
    EXPECT_EQ(Parse("JOY99999999999999999999_BUTTON1", false), "null");
    EXPECT_EQ(system.ParseSource(nullptr, false), nullptr);
    std::string many;
    // Builds 500 alternatives that share the same two sources. Acquiring and releasing the tree
    // then takes it down while those sources are referenced many times over.
    for (int i = 0; i < 500; ++i)
      many += "KEY_A+JOY2_BUTTON1,";
    CInputSource *s = system.ParseSource(many.c_str(), false);
    ASSERT_NE(s, nullptr);
    s->Acquire();
    s->Release();
  }

  // With two numbered devices, KEY2 becomes keyboard index 1 and KEY3 is beyond the count. A name
  // without a number still means any keyboard, and the number of a pair such as KEY1_SHIFT applies
  // to both of its sides.
  TEST(MappingParse, NumberedKeyboardsAndMice)
  {
    FakeInputSystem system(2, 2);
    ASSERT_TRUE(system.Initialize());
    SourceNamer namer(system, 2, 2, 0);
    auto parse = [&](const char *m) { return namer.Parse(m, false); };
    EXPECT_EQ(parse("KEY_A"), "key(*,A)");
    EXPECT_EQ(parse("KEY2_A"), "key(1,A)");
    EXPECT_EQ(parse("KEY3_A"), "EMPTY");
    EXPECT_EQ(parse("KEY1_SHIFT"), "OR(key(0,LEFTSHIFT),key(0,RIGHTSHIFT))");
    EXPECT_EQ(parse("MOUSE2_BUTTON1"), "mouse(1,12)");
    EXPECT_EQ(parse("A"), "key(*,A)");
  }

  TEST(MappingParse, KeysTheBackEndLacks)
  {
    FakeInputSystem system;
    // The list is replaced before Initialize, so the host starts out knowing just three keys.
    system.keyNames = { "A", "LEFTSHIFT", "RETURN" };
    ASSERT_TRUE(system.Initialize());
    SourceNamer namer(system, -1, -1, 0);
    auto parse = [&](const char *m) { return namer.Parse(m, false); };
    // A valid key name that the host lacks gives the empty source, not null. The mapping is
    // therefore accepted and simply never turns on, whereas null would send an input to its
    // default.
    EXPECT_EQ(parse("KEY_B"), "EMPTY");
    EXPECT_EQ(parse("B"), "EMPTY");
    EXPECT_EQ(parse("KEY_SHIFT"), "key(*,LEFTSHIFT)");   // only the side it knows
    EXPECT_EQ(parse("KEY_ALT"), "EMPTY");
    EXPECT_EQ(parse("KEY_B,KEY_A"), "OR(EMPTY,key(*,A))");
  }

  // Each insertion at the front moves the names already there up by one. After 200 of them, a key
  // known before has an index of at least 200, which the host's key sources do not cover. The
  // lookup must notice this instead of reading past the end.
  TEST(MappingParse, BackEndKeyIndexOutOfRangeIsEmpty)
  {
    FakeInputSystem system;
    for (int i = 0; i < 200; ++i)
      system.keyNames.insert(system.keyNames.begin(), "PAD" + std::to_string(i));
    ASSERT_TRUE(system.Initialize());
    EXPECT_EQ(system.ParseSource("KEY_UNDO", false), system.GetEmptySource());
  }

  // Where a part has several names, the first is the one that captured mappings use: mouse part 10
  // is ZAXIS_POS although WHEEL_UP also parses to it. Each table ends in null, after 138 keys, 17
  // mouse parts and 80 joystick parts.
  TEST(MappingNames, FirstNamesOfParts)
  {
    EXPECT_STREQ(CInputSystem::ValidKeyName(0), "BACKSPACE");
    EXPECT_STREQ(CInputSystem::ValidKeyName(137), "UNDO");
    EXPECT_EQ(CInputSystem::ValidKeyName(138), nullptr);
    EXPECT_STREQ(CInputSystem::MousePartName(2), "XAXIS_POS");
    EXPECT_STREQ(CInputSystem::MousePartName(10), "ZAXIS_POS");
    EXPECT_STREQ(CInputSystem::MousePartName(12), "LEFT_BUTTON");
    EXPECT_STREQ(CInputSystem::MousePartName(16), "BUTTONX2");
    EXPECT_EQ(CInputSystem::MousePartName(17), nullptr);
    EXPECT_STREQ(CInputSystem::JoyPartName(0), "XAXIS");
    EXPECT_STREQ(CInputSystem::JoyPartName(3), "XAXIS_NEG");
    EXPECT_STREQ(CInputSystem::JoyPartName(31), "SLIDER2_NEG");
    EXPECT_STREQ(CInputSystem::JoyPartName(32), "POV1_UP");
    EXPECT_STREQ(CInputSystem::JoyPartName(47), "POV4_RIGHT");
    EXPECT_STREQ(CInputSystem::JoyPartName(79), "BUTTON32");
    EXPECT_EQ(CInputSystem::JoyPartName(80), nullptr);
  }

  // ---------------------------------------------------------------------------
  // Capture

  class MappingCaptureTest : public ::testing::Test
  {
  protected:
    // Called by each test instead of SetUp, since the device counts vary. Calling it again gives a
    // fresh host with an empty script.
    void Start(int keyboards = -1, int mice = -1)
    {
      system = std::make_unique<FakeInputSystem>(keyboards, mice);
      system->AddJoystick("One", 8, 4, 32);
      system->AddJoystick("Two", 2, 1, 8);
      ASSERT_TRUE(system->Initialize());
      // The pointer starts at the centre of the 400 by 300 display, because mouse axes are not
      // captured until the pointer has been there.
      system->SetDisplayGeom(0, 0, 400, 300);
      system->mice[0].x = 200;
      system->mice[0].y = 150;
    }

    // Fills the buffer with a marker first, so that a cancelled capture can be seen to have
    // written nothing. The size must not exceed the 256 bytes of the buffer.
    bool Capture(bool fullAxisOnly = false, unsigned flags = READ_ALL, unsigned size = 255)
    {
      strcpy(buffer, "untouched");
      return system->ReadMapping(buffer, size, fullAxisOnly, flags, "KEY_ESCAPE");
    }

    std::unique_ptr<FakeInputSystem> system;
    char buffer[256];
  };

  TEST_F(MappingCaptureTest, KeysPressedTogetherBecomeACombination)
  {
    Start();
    // One step is used per poll. Key A is released before B, yet both end up in the mapping: parts
    // are collected in the order they are pressed, and the capture ends once nothing is held any
    // more.
    system->ThenKeys({}).ThenKeys({}).ThenKeys({ "A" }).ThenKeys({ "A", "B" }).ThenKeys({ "B" }).ThenKeys({});
    ASSERT_TRUE(Capture());
    EXPECT_STREQ(buffer, "KEY_A+KEY_B");
    EXPECT_EQ(system->script.size(), 0u);
    EXPECT_FALSE(system->sleeps.empty());
    // The capture waits between polls instead of spinning, 16 ms each time, and the fake records
    // the waits without a test having to measure time.
    for (uint32_t ms : system->sleeps)
      EXPECT_EQ(ms, 16u);
  }

  // Whatever is on at the first poll is excluded for the whole capture. Key A stays excluded even
  // after it was released and pressed again, so only C remains.
  TEST_F(MappingCaptureTest, AKeyHeldAtTheStartIsNeverCaptured)
  {
    Start();
    system->ThenKeys({ "A" }).ThenKeys({ "A" }).ThenKeys({}).ThenKeys({ "A" }).ThenKeys({ "A", "C" }).ThenKeys({});
    ASSERT_TRUE(Capture());
    EXPECT_STREQ(buffer, "KEY_C");
  }

  // Escape discards what was collected, here B. The call still waits for its release, so that the
  // key does not act on whatever reads the host next.
  TEST_F(MappingCaptureTest, EscapeCancelsOnceReleased)
  {
    Start();
    system->ThenKeys({}).ThenKeys({ "B" }).ThenKeys({ "ESCAPE" }).ThenKeys({ "ESCAPE" }).ThenKeys({});
    system->ThenKeys({ "D" }).ThenKeys({});
    EXPECT_FALSE(Capture());
    EXPECT_STREQ(buffer, "untouched");
    // Seven steps were scripted and five used, which leaves the press and release of D.
    EXPECT_EQ(system->script.size(), 2u) << "the capture ends as soon as escape is released";
  }

  // A quit request must end the wait even while a key is held, otherwise the program could not be
  // closed during a capture. The second part quits at the very first poll, before a resting state
  // is known.
  TEST_F(MappingCaptureTest, QuitEndsTheCapture)
  {
    Start();
    system->ThenKeys({}).ThenKeys({ "A" });
    system->quitAtPoll = 3;
    EXPECT_FALSE(Capture());
    EXPECT_STREQ(buffer, "untouched");

    Start();
    system->quitAtPoll = 1;
    EXPECT_FALSE(Capture());
  }

  // The size includes the terminating zero: 6 bytes hold the five characters "KEY_B" of
  // KEY_BACKSPACE. The cut text names another key, so callers need room for the full name.
  TEST_F(MappingCaptureTest, TheTextIsCutToTheBuffer)
  {
    Start();
    system->ThenKeys({}).ThenKeys({ "BACKSPACE" }).ThenKeys({});
    ASSERT_TRUE(Capture(false, READ_ALL, 6));
    EXPECT_STREQ(buffer, "KEY_B");
  }

  TEST_F(MappingCaptureTest, JoystickAxesInTheDirectionTheInputWants)
  {
    Start();
    // Makes a script step that puts one axis at a position. The values are copied into the step,
    // as it runs later, during the capture.
    auto move = [](int joy, int axis, int pos) {
      return [=](FakeInputSystem &f) { f.joysticks[size_t(joy)].axes[axis] = pos; };
    };
    system->Then(move(0, 0, 0)).Then(move(0, 0, 30000)).Then(move(0, 0, 0));
    ASSERT_TRUE(Capture(false));
    EXPECT_STREQ(buffer, "JOY1_XAXIS_POS");

    // The same axis pushed the other way on an axis input is captured as inverted, so that the
    // direction the player chose becomes the positive one. A switch input gets a half axis
    // instead.
    system->Then(move(0, 0, 0)).Then(move(0, 0, -30000)).Then(move(0, 0, 0));
    ASSERT_TRUE(Capture(true));
    EXPECT_STREQ(buffer, "JOY1_XAXIS_INV");

    system->Then(move(1, 1, 0)).Then(move(1, 1, 32767)).Then(move(1, 1, 0));
    ASSERT_TRUE(Capture(true));
    EXPECT_STREQ(buffer, "JOY2_YAXIS");
  }

  // Releasing a control that does not suit the input would leave an empty mapping. The capture
  // starts collecting afresh in that case, and the Z axis moved afterwards is taken.
  TEST_F(MappingCaptureTest, ControlsThatDoNotSuitAreDroppedAndTheCaptureGoesOn)
  {
    Start();
    system->ThenKeys({}).ThenKeys({ "A" }).ThenKeys({});  // a key on an axis input
    system->Then([](FakeInputSystem &f) { f.joysticks[0].axes[2] = 32767; });
    system->Then([](FakeInputSystem &f) { f.joysticks[0].axes[2] = 0; });
    ASSERT_TRUE(Capture(true));
    EXPECT_STREQ(buffer, "JOY1_ZAXIS");
  }

  // Parts follow the order of their presses. The control key and the hat go on in the same poll,
  // where the keyboard is looked at before the joysticks, so the key comes first.
  TEST_F(MappingCaptureTest, ButtonsHatsAndKeysTogether)
  {
    Start();
    system->ThenKeys({});
    system->Then([](FakeInputSystem &f) { f.joysticks[1].buttons[2] = true; });
    system->Then([](FakeInputSystem &f) { f.joysticks[0].hats[0][POVDirUp] = true; f.SetKey("LEFTCTRL", true); });
    system->Then([](FakeInputSystem &f) {
      f.joysticks[1].buttons[2] = false;
      f.joysticks[0].hats[0][POVDirUp] = false;
      f.ReleaseAllKeys();
    });
    ASSERT_TRUE(Capture());
    EXPECT_STREQ(buffer, "JOY2_BUTTON3+KEY_LEFTCTRL+JOY1_POV1_UP");
  }

  TEST_F(MappingCaptureTest, NumberedAndMergedKeyboards)
  {
    Start(2, 2);
    // The last argument is the keyboard's index from 0, so index 1 is captured as KEY2.
    system->ThenKeys({}).Then([](FakeInputSystem &f) { f.SetKey("A", true, 1); }).ThenKeys({});
    ASSERT_TRUE(Capture());
    EXPECT_STREQ(buffer, "KEY2_A");

    system->ThenKeys({}).Then([](FakeInputSystem &f) { f.SetKey("A", true, 1); }).ThenKeys({});
    // Merging treats the keyboards as one device, so the same press on the second keyboard yields
    // a name without a number, which later matches any keyboard.
    ASSERT_TRUE(Capture(false, READ_KEYBOARD | READ_MERGE_KEYBOARD | READ_MERGE_MOUSE | READ_MERGE_JOYSTICK, 50));
    EXPECT_STREQ(buffer, "KEY_A");

    system->ThenKeys({}).Then([](FakeInputSystem &f) { f.mice[1].buttons[0] = true; });
    system->Then([](FakeInputSystem &f) { f.mice[1].buttons[0] = false; });
    ASSERT_TRUE(Capture());
    EXPECT_STREQ(buffer, "MOUSE2_LEFT_BUTTON");
  }

  // The press comes from the second joystick, but with the merge flag its number is left out and
  // the mapping will accept button 1 of any joystick.
  TEST_F(MappingCaptureTest, MergedJoysticksHaveNoNumber)
  {
    Start();
    system->ThenKeys({}).Then([](FakeInputSystem &f) { f.joysticks[1].buttons[0] = true; });
    system->Then([](FakeInputSystem &f) { f.joysticks[1].buttons[0] = false; });
    ASSERT_TRUE(Capture(false, READ_ALL | READ_MERGE_JOYSTICK));
    EXPECT_STREQ(buffer, "JOY_BUTTON1");
  }

  TEST_F(MappingCaptureTest, OnlyTheDeviceClassesAsked)
  {
    Start();
    system->Then([](FakeInputSystem &f) { f.joysticks[0].buttons[0] = false; });
    // This press would give JOY1_BUTTON1 if joysticks were read. With only the keyboard asked for,
    // it neither enters the mapping nor ends the capture.
    system->Then([](FakeInputSystem &f) { f.joysticks[0].buttons[0] = true; });
    system->Then([](FakeInputSystem &f) { f.joysticks[0].buttons[0] = false; });
    system->ThenKeys({ "Q" }).ThenKeys({});
    ASSERT_TRUE(Capture(false, READ_KEYBOARD));
    EXPECT_STREQ(buffer, "KEY_Q");
  }

  TEST_F(MappingCaptureTest, MouseAxesNeedThePointerCentredFirst)
  {
    Start();
    auto at = [](int x) { return [=](FakeInputSystem &f) { f.mice[0].x = x; }; };
    // Starting at the right edge: the move back to the centre and out again
    // is what counts.
    system->Then(at(399)).Then(at(399)).Then(at(200)).Then(at(399)).Then(at(200));
    ASSERT_TRUE(Capture(false));
    EXPECT_STREQ(buffer, "MOUSE_XAXIS_POS");
    // The capture used all five steps. Had the pointer's starting place at the edge counted as a
    // move, it would have ended sooner or with another result.
    EXPECT_EQ(system->polls, 5);
  }

  // The wheel reports steps and not a position, so it is captured even though the pointer sits at
  // the left edge and was never centred. A step of -1 gives the negative half of the Z axis.
  TEST_F(MappingCaptureTest, WheelNeedsNoCentring)
  {
    Start();
    system->mice[0].x = 0;
    auto wheel = [](int step) { return [=](FakeInputSystem &f) { f.mice[0].wheelStep = step; }; };
    system->Then(wheel(0)).Then(wheel(-1)).Then(wheel(0));
    ASSERT_TRUE(Capture(false));
    EXPECT_STREQ(buffer, "MOUSE_ZAXIS_NEG");
  }
}

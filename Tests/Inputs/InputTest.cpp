// Emulated inputs: mappings and their fallback, configuration keys, the
// polling rules of the five kinds and force-feedback forwarding.

#include "Inputs/Input.h"
#include "Inputs/InputSystem.h"
#include "Fakes/FakeInputSystem.h"
#include "Util/NewConfig.h"
#include "Util/RecordingLogger.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
  // Fixture for tests that build inputs on a fake host with one joystick of four axes, one hat and
  // eight buttons. A test changes the fake's state, calls Poll, and reads the input's value.
  // Inputs made inside a test body are destroyed before these members, so the host outlives them.
  class InputTest : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      // The joystick is added before Initialize, and its address is kept so that axis tests can
      // move it directly. If the assertion on the next line fails, gtest skips the test body.
      joy = &system.AddJoystick("Wheel", 4, 1, 8, true);
      ASSERT_TRUE(system.Initialize());
    }

    FakeInputSystem system;
    FakeInputSystem::Joystick *joy = nullptr;
    // Declared last, so it is built after the host and destroyed before it. Tests read it to tell
    // a reported fallback from a quiet one.
    CLogCapture log;
  };

  // ---------------------------------------------------------------------------
  // Mappings

  TEST_F(InputTest, MappingIsCutAt255Characters)
  {
    CSwitchInput input("Start1", "P1 Start", INPUT_COMMON, "NONE");
    input.Initialize(&system);
    // The text starts with 5 characters and grows by 6 until it reaches 305. A cut at 255 leaves
    // 41 whole ",KEY_B" parts (5 + 246 = 251) and the remnant ",KEY". That remnant names no key
    // and is dropped, so a source still results from the parts before it.
    std::string longMapping = "KEY_A";
    while (longMapping.size() < 300)
      longMapping += ",KEY_B";
    input.SetMapping(longMapping.c_str());
    EXPECT_EQ(std::string(input.GetMapping()), longMapping.substr(0, 255));
    EXPECT_NE(input.GetSource(), nullptr);
  }

  // The input starts on its default KEY_S, so a null source afterwards proves that the new text
  // took effect. NONE in either case and the empty text mean "deliberately unmapped": they are
  // stored as given and do not trigger the fallback to the default.
  TEST_F(InputTest, UnmappedWithoutAMessage)
  {
    CSwitchInput input("Start1", "P1 Start", INPUT_COMMON, "KEY_S");
    input.Initialize(&system);
    EXPECT_NE(input.GetSource(), nullptr);
    for (const char *m : { "none", "None", "NONE", "" })
    {
      input.SetMapping(m);
      EXPECT_EQ(input.GetSource(), nullptr) << m;
      EXPECT_STREQ(input.GetMapping(), m);
    }
    EXPECT_TRUE(log.Errors().empty());
  }

  // A mapping that parses to nothing is replaced by the default, both as text and as source.
  // Polling with key 5 held shows that the fallback source really works and that the stored name
  // did not merely change.
  TEST_F(InputTest, UnusableMappingFallsBackToTheDefault)
  {
    CSwitchInput input("Coin1", "P1 Coin", INPUT_COMMON, "KEY_5");
    input.Initialize(&system);
    input.SetMapping("JOY1_XAXIS");  // a full axis on a switch
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "Unable to map input Coin1 to [JOY1_XAXIS] - switching to default [KEY_5].\n");
    EXPECT_STREQ(input.GetMapping(), "KEY_5");
    ASSERT_NE(input.GetSource(), nullptr);
    system.SetKey("5", true);
    input.Poll();
    EXPECT_EQ(input.value, 1);
  }

  // The default is the end of the fallback chain. When it cannot be parsed either, the input is
  // left without a source but keeps the default's text, and that second failure adds no message of
  // its own.
  TEST_F(InputTest, UnusableDefaultGivesNoSourceAndNoMessage)
  {
    CSwitchInput input("Coin1", "P1 Coin", INPUT_COMMON, "NOT_A_KEY");
    input.Initialize(&system);
    EXPECT_EQ(input.GetSource(), nullptr);
    EXPECT_TRUE(log.Errors().empty());

    input.SetMapping("ALSO_BAD");
    EXPECT_EQ(log.Errors().size(), 1u) << "one message, then the default fails quietly";
    EXPECT_EQ(input.GetSource(), nullptr);
    EXPECT_STREQ(input.GetMapping(), "NOT_A_KEY");
  }

  // The constructor only stores the default's text; parsing it needs the input system that
  // Initialize supplies. Poll must therefore cope with a null source and leave the value at its
  // off value, here 0.
  TEST_F(InputTest, NoSourceBeforeInitialize)
  {
    CSwitchInput input("Start1", "P1 Start", INPUT_COMMON, "KEY_S");
    EXPECT_EQ(input.GetSource(), nullptr);
    EXPECT_EQ(input.GetInputSystem(), nullptr);
    input.Poll();
    EXPECT_EQ(input.value, 0);
  }

  // Checks reference counts, since sources are shared between the host's cache and the
  // combinations that use them. A missed release would leak a source, and an extra one would free
  // it while the cache still points to it.
  TEST_F(InputTest, SourceIsHeldOnceAndReleasedOnReplace)
  {
    CSwitchInput a("A", "A", INPUT_COMMON, "NONE");
    a.Initialize(&system);
    a.SetMapping("KEY_A,KEY_B");
    CInputSource *tree = a.GetSource();
    ASSERT_NE(tree, nullptr);
    // The input is the only holder of the combination, so replacing the mapping must destroy it.
    EXPECT_EQ(tree->RefCount(), 1);
    // Keyboard -1 means any keyboard, the same source that an unnumbered KEY_A resolves to.
    CInputSource *keyA = system.GetKeySource(-1, system.KeyIndex("A"));
    EXPECT_EQ(keyA->RefCount(), 2);  // the cache and the combination
    // Dropping the combination's last reference must also release its children, which takes key A
    // from 2 back to 1. The tree pointer is dangling from here on and is not used again.
    a.SetMapping("KEY_C");
    EXPECT_EQ(keyA->RefCount(), 1);
  }

  TEST_F(InputTest, ResetToDefault)
  {
    CSwitchInput input("Start1", "P1 Start", INPUT_COMMON, "KEY_S");
    input.Initialize(&system);
    input.SetMapping("KEY_T");
    input.ResetToDefault();
    EXPECT_STREQ(input.GetMapping(), "KEY_S");
  }

  // ---------------------------------------------------------------------------
  // Capture through the input

  TEST_F(InputTest, ConfigureReplacesOrAppends)
  {
    CSwitchInput input("Start1", "P1 Start", INPUT_COMMON, "NONE");
    input.Initialize(&system);
    // Each scripted step is the host's state at one poll. A capture needs a resting step first, as
    // a control already held at the start does not count, then the press, then the release that
    // ends it.
    system.ThenKeys({}).ThenKeys({ "A" }).ThenKeys({});
    ASSERT_TRUE(input.Configure(true, "KEY_ESCAPE"));
    EXPECT_STREQ(input.GetMapping(), "KEY_A") << "appending to NONE replaces it";

    // The button index counts from 0 and the mapping's number from 1, so buttons[1] is captured as
    // JOY1_BUTTON2. The comma makes it an alternative to KEY_A, not a combination with it.
    system.ThenKeys({}).Then([](FakeInputSystem &f) { f.joysticks[0].buttons[1] = true; });
    system.Then([](FakeInputSystem &f) { f.joysticks[0].buttons[1] = false; });
    ASSERT_TRUE(input.Configure(true, "KEY_ESCAPE"));
    EXPECT_STREQ(input.GetMapping(), "KEY_A,JOY1_BUTTON2");

    system.ThenKeys({}).ThenKeys({ "B" }).ThenKeys({});
    ASSERT_TRUE(input.Configure(false, "KEY_ESCAPE"));
    EXPECT_STREQ(input.GetMapping(), "KEY_B");
    // Polling after the capture shows that Configure rebuilt the source along with the text.
    system.SetKey("B", true);
    input.Poll();
    EXPECT_EQ(input.value, 1);
  }

  TEST_F(InputTest, ConfigureAppendThatWouldNotFitIsRefused)
  {
    CSwitchInput input("Start1", "P1 Start", INPUT_COMMON, "NONE");
    input.Initialize(&system);
    // The spaces pad the mapping to 250 characters without changing its meaning. Appending
    // ",KEY_BACKSPACE" adds 14 and would give 264, so the whole append has to be refused.
    const std::string start = "KEY_A" + std::string(245, ' ');
    input.SetMapping(start.c_str());
    // This capture hides the fixture's log and begins after the setup, so the comparison below
    // sees just what Configure writes.
    CLogCapture log;
    system.ThenKeys({}).ThenKeys({ "BACKSPACE" }).ThenKeys({});
    EXPECT_FALSE(input.Configure(true, "KEY_ESCAPE"));
    EXPECT_EQ(std::string(input.GetMapping()), start) << "never cut to a different key";
    EXPECT_EQ(log.Errors(), std::vector<std::string>{
      "Unable to append [KEY_BACKSPACE] to the mapping of input Start1: it would exceed 255 characters." });

    // An append that just fits (255 characters) is taken whole.
    const std::string fits = "KEY_A" + std::string(244, ' ');
    // The boundary from the other side: 249 characters plus the 6 of ",KEY_B" make exactly 255,
    // which is still allowed.
    input.SetMapping(fits.c_str());
    system.ThenKeys({}).ThenKeys({ "B" }).ThenKeys({});
    ASSERT_TRUE(input.Configure(true, "KEY_ESCAPE"));
    EXPECT_EQ(std::string(input.GetMapping()), fits + ",KEY_B");
    EXPECT_EQ(255u, std::string(input.GetMapping()).size());
  }

  // The cancel key is an argument of Configure. Pressing it makes the call return false, and the
  // mapping set before stays in place instead of being cleared or reset to the default NONE.
  TEST_F(InputTest, ConfigureCancelledLeavesTheMapping)
  {
    CSwitchInput input("Start1", "P1 Start", INPUT_COMMON, "NONE");
    input.Initialize(&system);
    input.SetMapping("KEY_Z");
    system.ThenKeys({}).ThenKeys({ "ESCAPE" }).ThenKeys({});
    EXPECT_FALSE(input.Configure(false, "KEY_ESCAPE"));
    EXPECT_STREQ(input.GetMapping(), "KEY_Z");
  }

  // The same stick movement that gives a switch input "JOY1_XAXIS_POS" must give an axis input the
  // full axis, because an axis input asks the capture for full axes only.
  TEST_F(InputTest, AxisInputCapturesFullAxes)
  {
    CAnalogInput left("SteeringLeft", "Steer Left", INPUT_VEHICLE, "NONE");
    CAnalogInput right("SteeringRight", "Steer Right", INPUT_VEHICLE, "NONE");
    CAxisInput steering("Steering", "Full Steering", INPUT_VEHICLE, "NONE", &left, &right, 0, 128, 255);
    steering.Initialize(&system);
    system.Then([](FakeInputSystem &f) { f.joysticks[0].axes[0] = 0; });
    system.Then([](FakeInputSystem &f) { f.joysticks[0].axes[0] = 32767; });
    system.Then([](FakeInputSystem &f) { f.joysticks[0].axes[0] = 0; });
    ASSERT_TRUE(steering.Configure(false, "KEY_ESCAPE"));
    EXPECT_STREQ(steering.GetMapping(), "JOY1_XAXIS");
  }

  // ---------------------------------------------------------------------------
  // Configuration

  TEST_F(InputTest, MappingFromAndToTheConfiguration)
  {
    Util::Config::Node config("Global");
    // The configuration key is the input's id with "Input" in front, so Start1 is looked up as
    // InputStart1.
    config.Set("InputStart1", "KEY_1");
    CSwitchInput start("Start1", "P1 Start", INPUT_COMMON, "NONE");
    CSwitchInput coin("Coin1", "P1 Coin", INPUT_COMMON, "NONE");
    start.Initialize(&system);
    coin.Initialize(&system);
    // Set to something other than the default NONE, so that keeping KEY_5 after the read can be
    // told apart from a reset to the default.
    coin.SetMapping("KEY_5");
    start.ReadFromConfig(config);
    coin.ReadFromConfig(config);
    EXPECT_STREQ(start.GetMapping(), "KEY_1");
    EXPECT_NE(start.GetSource(), nullptr);
    EXPECT_STREQ(coin.GetMapping(), "KEY_5") << "a missing key leaves the mapping";

    Util::Config::Node out("Global");
    start.WriteToConfig(&out);
    coin.WriteToConfig(&out);
    EXPECT_EQ(out["InputStart1"].ValueAs<std::string>(), "KEY_1");
    EXPECT_EQ(out["InputCoin1"].ValueAs<std::string>(), "KEY_5");

    coin.SetMapping("KEY_6");
    coin.WriteToConfig(&out);
    EXPECT_EQ(out["InputCoin1"].ValueAs<std::string>(), "KEY_6") << "the existing key is updated";
  }

  // Reading has to tolerate values that are not text, nodes without a value and text far beyond
  // the mapping limit. None of these may produce an error message or the fallback to the default.
  TEST_F(InputTest, ConfiguredValuesOfOtherTypesAndWithoutValue)
  {
    Util::Config::Node config("Global");
    config.Set("InputStart1", 5);  // read as the text "5": the key 5
    config.Add("InputCoin1");      // a key without a value changes nothing
    CSwitchInput start("Start1", "P1 Start", INPUT_COMMON, "NONE");
    CSwitchInput coin("Coin1", "P1 Coin", INPUT_COMMON, "KEY_C");
    start.Initialize(&system);
    coin.Initialize(&system);
    start.ReadFromConfig(config);
    coin.ReadFromConfig(config);
    EXPECT_STREQ(start.GetMapping(), "5");
    EXPECT_STREQ(coin.GetMapping(), "KEY_C");
    std::string huge;
    // Grows to 10002 characters. The cut at 255 keeps 42 whole "KEY_A," parts (252 characters) and
    // a trailing "KEY", which is dropped in parsing, so the mapping remains usable.
    while (huge.size() < 10000)
      huge += "KEY_A,";
    config.Set("InputStart1", huge);
    start.ReadFromConfig(config);
    EXPECT_EQ(std::string(start.GetMapping()), huge.substr(0, 255));
    EXPECT_TRUE(log.Errors().empty());
  }

  // Two kinds of input stay out of the configuration: those of group 0, the user interface, and
  // compound ones that work from other inputs. Reading must not change them even when a matching
  // key exists, and writing must not add a key for them.
  TEST_F(InputTest, UserInterfaceAndCompoundInputsIgnoreTheConfiguration)
  {
    Util::Config::Node config("Global");
    config.Set("InputUIExit", "KEY_Q");
    config.Set("InputGearShift", "KEY_G");
    CSwitchInput exitInput("UIExit", "Exit UI", 0, "KEY_ESCAPE");
    // One switch can fill the seven places of the gear shifter here, because the test never polls
    // it.
    CSwitchInput s("s", "s", INPUT_SHIFT4, "NONE");
    CGearShift4Input gear("GearShift", "Gear Shift", INPUT_SHIFT4, &s, &s, &s, &s, &s, &s, &s);
    exitInput.Initialize(&system);
    gear.Initialize(&system);
    exitInput.ReadFromConfig(config);
    gear.ReadFromConfig(config);
    EXPECT_STREQ(exitInput.GetMapping(), "KEY_ESCAPE");
    EXPECT_STREQ(gear.GetMapping(), "NONE");
    EXPECT_NE(exitInput.GetSource(), nullptr);
    EXPECT_EQ(gear.GetSource(), nullptr);

    Util::Config::Node out("Global");
    exitInput.WriteToConfig(&out);
    gear.WriteToConfig(&out);
    EXPECT_FALSE(out.HasChildren());
  }

  // For this input the configuration key holds an on/off option instead of a mapping. The option
  // accepts several spellings in either case, such as "on" or "NO", as well as a real boolean, and
  // a missing key leaves it alone.
  TEST_F(InputTest, AutoTriggerOption)
  {
    CSwitchInput trig("Trigger", "P1 Trigger", INPUT_GUN1, "NONE");
    CSwitchInput off("Offscreen", "P1 Point Off-screen", INPUT_GUN1, "NONE");
    CTriggerInput gun("AutoTrigger", "P1 Auto Trigger", INPUT_GUN1, &trig, &off);
    EXPECT_FALSE(gun.autoTrigger);
    EXPECT_STREQ(gun.GetMapping(), "NONE");

    struct Case
    {
      const char *text;
      bool expected;
      // When true, the text is invalid. The case's expected value then serves only to choose the
      // starting state, which must survive the read.
      bool message;
    };
    const Case cases[] = {
      { "true", true, false }, { "0", false, false }, { "on", true, false }, { "NO", false, false },
      { "1", true, false },    { "maybe", false, true }, { "", false, true },
    };
    for (const Case &c : cases)
    {
      // Starting from the opposite value makes both outcomes visible: valid text has to flip the
      // option, and invalid text has to leave it. Clearing the log keeps the message count to this
      // one case.
      gun.autoTrigger = !c.expected;
      log.Clear();
      Util::Config::Node config("Global");
      config.Set("InputAutoTrigger", c.text);
      gun.ReadFromConfig(config);
      if (c.message)
      {
        EXPECT_EQ(gun.autoTrigger, !c.expected) << "invalid text leaves the option: " << c.text;
        EXPECT_EQ(log.Errors().size(), 1u) << c.text;
      }
      else
      {
        EXPECT_EQ(gun.autoTrigger, c.expected) << c.text;
        EXPECT_TRUE(log.Errors().empty()) << c.text;
      }
    }

    Util::Config::Node config("Global");
    config.Set("InputAutoTrigger", true);
    gun.autoTrigger = false;
    gun.ReadFromConfig(config);
    EXPECT_TRUE(gun.autoTrigger);
    Util::Config::Node missing("Global");
    gun.ReadFromConfig(missing);
    EXPECT_TRUE(gun.autoTrigger);

    Util::Config::Node out("Global");
    gun.WriteToConfig(&out);
    // The option is stored as a boolean, not as text, so it is read back with the typed accessor.
    EXPECT_TRUE(out["InputAutoTrigger"].Value<bool>());
  }

  // ---------------------------------------------------------------------------
  // Polling

  TEST_F(InputTest, SwitchPressedOnlyOnTheFirstPoll)
  {
    CSwitchInput input("Start1", "P1 Start", INPUT_COMMON, "KEY_S");
    input.Initialize(&system);
    system.SetKey("S", true);
    // Pressed reports the change from off to on and not the state, so with the key held for three
    // polls it is true once while the value stays 1.
    std::vector<bool> pressed;
    for (int i = 0; i < 3; ++i)
    {
      input.Poll();
      EXPECT_EQ(input.value, 1);
      pressed.push_back(input.Pressed());
    }
    EXPECT_EQ(pressed, (std::vector<bool>{ true, false, false }));
    system.SetKey("S", false);
    input.Poll();
    EXPECT_EQ(input.value, 0);
    EXPECT_FALSE(input.Pressed());
  }

  // With an off value of 3 instead of 0, this shows that an unmapped switch rests at its own off
  // value, and that Pressed does not mistake a nonzero value for a press.
  TEST_F(InputTest, UnmappedSwitchPollsToOff)
  {
    CSwitchInput input("Start1", "P1 Start", INPUT_COMMON, "NONE", 3, 9);
    input.Initialize(&system);
    for (int i = 0; i < 3; ++i)
    {
      input.Poll();
      EXPECT_EQ(input.value, 3);
      EXPECT_FALSE(input.Pressed());
    }
  }

  // The last two arguments are the off and on values. Negation swaps the key's meaning and not
  // these values: an untouched key gives 0x20, a held one 0x10.
  TEST_F(InputTest, SwitchWithOwnValuesAndNegation)
  {
    CSwitchInput input("Start1", "P1 Start", INPUT_COMMON, "!KEY_A", 0x10, 0x20);
    input.Initialize(&system);
    input.Poll();
    EXPECT_EQ(input.value, 0x20);
    system.SetKey("A", true);
    input.Poll();
    EXPECT_EQ(input.value, 0x10);
  }

  TEST_F(InputTest, AnalogFromAKeyAndFromAJoystickHalf)
  {
    CAnalogInput pedal("Accelerator", "Accelerator Pedal", INPUT_VEHICLE, "KEY_UP");
    pedal.Initialize(&system);
    // Initialize alone puts the value at rest, before any poll.
    EXPECT_EQ(pedal.value, 0);
    system.SetKey("UP", true);
    std::vector<int> values;
    for (int i = 0; i < 5; ++i)
    {
      pedal.Poll();
      values.push_back(pedal.value);
    }
    // A key cannot be half pressed, so the analog value climbs over four polls. The numbers match
    // 255 * n / 4 rounded down: 63, 127, 191, 255. After that it holds at the top.
    EXPECT_EQ(values, (std::vector<int>{ 63, 127, 191, 255, 255 }));

    CAnalogInput brake("Brake", "Brake", INPUT_VEHICLE, "JOY1_YAXIS_NEG", 10, 110);
    brake.Initialize(&system);
    EXPECT_EQ(brake.value, 10);
    // A joystick half gives its position directly, without the climb: full negative travel reaches
    // the maximum of 110 in one poll, and the centre returns to the minimum of 10.
    joy->axes[1] = -32768;
    brake.Poll();
    EXPECT_EQ(brake.value, 110);
    joy->axes[1] = 0;
    brake.Poll();
    EXPECT_EQ(brake.value, 10);
  }

  // Adds a steering axis with two analog halves and a joystick axis of its own. The last three
  // arguments are the values at the left end, at rest and at the right end.
  class AxisTest : public InputTest
  {
  protected:
    CAnalogInput left{ "SteeringLeft", "Steer Left", INPUT_VEHICLE, "NONE" };
    CAnalogInput right{ "SteeringRight", "Steer Right", INPUT_VEHICLE, "NONE" };
    CAxisInput steering{ "Steering", "Full Steering", INPUT_VEHICLE, "JOY1_XAXIS", &left, &right, 0, 128, 255 };

    // Writes the halves' values directly instead of polling them, so they need no mapping or
    // Initialize and a test can choose any strength from 0 to 255.
    void PollAll(uint16_t leftValue, uint16_t rightValue)
    {
      left.value = leftValue;
      right.value = rightValue;
      steering.Poll();
    }
  };

  // A half that is not at rest overrides the joystick, which is held fully left during most of the
  // steps. The halves pull from the rest value in opposite directions, each scaled to its own
  // side.
  TEST_F(AxisTest, HalvesWinOverTheOwnSource)
  {
    steering.Initialize(&system);
    EXPECT_EQ(steering.value, 128);
    joy->axes[0] = -32768;
    PollAll(0, 0);
    EXPECT_EQ(steering.value, 0) << "both halves at rest: the own source";
    PollAll(0, 255);
    EXPECT_EQ(steering.value, 255);
    PollAll(255, 255);
    // Both halves at full strength: 128 + 127 - 128 = 127. The result is one below the rest value
    // because the two sides of 128 are not equally long.
    EXPECT_EQ(steering.value, 127);
    PollAll(255, 0);
    EXPECT_EQ(steering.value, 0);
    PollAll(128, 0);
    // Half strength to the left: 128 * 128 / 255 is 64 in whole numbers, and 128 - 64 = 64.
    EXPECT_EQ(steering.value, 64);
    joy->axes[0] = 0;
    PollAll(0, 0);
    EXPECT_EQ(steering.value, 128);
  }

  // The joystick is pushed fully right although the axis no longer maps to it. Reading 128 proves
  // that the old source is gone and that the rest value is used instead.
  TEST_F(AxisTest, UnmappedAxisRestsAtItsOffValue)
  {
    steering.Initialize(&system);
    steering.SetMapping("NONE");
    joy->axes[0] = 32767;
    PollAll(0, 0);
    EXPECT_EQ(steering.value, 128);
  }

  // Here the range runs downwards, from 255 through 128 to 0. The first half still pulls towards
  // the first value and the second towards the last, so nothing may assume that the minimum is the
  // smaller number.
  TEST_F(InputTest, InvertedAxis)
  {
    CAnalogInput up("SkiLeft", "L", INPUT_SKI, "NONE");
    CAnalogInput down("SkiRight", "R", INPUT_SKI, "NONE");
    CAxisInput ski("SkiX", "Ski Champ X-Axis", INPUT_SKI, "JOY1_XAXIS", &up, &down, 255, 128, 0);
    ski.Initialize(&system);
    down.value = 255;
    ski.Poll();
    EXPECT_EQ(ski.value, 0);
    down.value = 0;
    up.value = 255;
    ski.Poll();
    EXPECT_EQ(ski.value, 255);
    up.value = 0;
    joy->axes[0] = 32767;
    ski.Poll();
    EXPECT_EQ(ski.value, 0) << "the own source reads the inverted range";
  }

  // The rest value is not the exact middle: there are 250 steps below 400 and 251 above. Both ends
  // must still be reached exactly, 400 + 251 = 651 and 400 - 250 = 150.
  TEST_F(InputTest, GunAxisRange)
  {
    CAnalogInput l("GunLeft", "L", INPUT_GUN1, "NONE");
    CAnalogInput r("GunRight", "R", INPUT_GUN1, "NONE");
    CAxisInput gun("GunX", "P1 Gun X-Axis", INPUT_GUN1, "NONE", &l, &r, 150, 400, 651);
    gun.Initialize(&system);
    EXPECT_EQ(gun.value, 400);
    r.value = 255;
    gun.Poll();
    EXPECT_EQ(gun.value, 651);
    r.value = 0;
    l.value = 255;
    gun.Poll();
    EXPECT_EQ(gun.value, 150);
  }

  // The shifter remembers its gear between polls, with 0 for neutral and 1 to 4 for the gears. It
  // takes the gear from seven switches and has no mapping of its own.
  TEST_F(InputTest, GearShifter)
  {
    CSwitchInput s1("GearShift1", "1", INPUT_SHIFT4, "KEY_1");
    CSwitchInput s2("GearShift2", "2", INPUT_SHIFT4, "KEY_2");
    CSwitchInput s3("GearShift3", "3", INPUT_SHIFT4, "KEY_3");
    CSwitchInput s4("GearShift4", "4", INPUT_SHIFT4, "KEY_4");
    CSwitchInput sn("GearShiftN", "N", INPUT_SHIFT4, "KEY_N");
    CSwitchInput su("GearShiftUp", "Up", INPUT_VEHICLE, "KEY_U");
    CSwitchInput sd("GearShiftDown", "Down", INPUT_VEHICLE, "KEY_D");
    CGearShift4Input gear("GearShift", "Gear Shift", INPUT_SHIFT4, &s1, &s2, &s3, &s4, &sn, &su, &sd);
    // The constructor marks the input as virtual whatever flags it is given; INPUT_SHIFT4 is
    // passed as the group.
    EXPECT_EQ(gear.flags, unsigned(INPUT_FLAGS_VIRTUAL));
    CSwitchInput *all[] = { &s1, &s2, &s3, &s4, &sn, &su, &sd };
    for (CSwitchInput *s : all)
      s->Initialize(&system);
    gear.Initialize(&system);

    // Plays one frame: sets exactly the listed keys, polls the seven switches and then the
    // shifter. The shifter must come last, since it works from what the switches hold after their
    // own poll.
    auto poll = [&](std::vector<const char *> keys) {
      system.ReleaseAllKeys();
      for (const char *k : keys)
        system.SetKey(k, true);
      for (CSwitchInput *s : all)
        s->Poll();
      gear.Poll();
      return int(gear.value);
    };
    EXPECT_EQ(gear.value, 1);
    struct Step
    {
      std::vector<const char *> keys;
      int gear;
    };
    // The steps form one sequence, each starting from the gear the last one left. The empty steps
    // release the keys, without which the next "U" or "D" would not count as a new press. In the
    // last step gear 1 is taken first and then lowered to 0.
    const Step steps[] = {
      { {}, 1 },
      { { "U" }, 2 },
      { { "U" }, 2 },        // held: no new press
      { {}, 2 },
      { { "U" }, 3 },
      { {}, 3 },
      { { "4" }, 4 },
      { {}, 4 },
      { { "U" }, 4 },        // up in gear 4 stays 4
      { {}, 4 },
      { { "N" }, 0 },
      { {}, 0 },
      { { "D" }, 0 },        // down in neutral stays 0
      { {}, 0 },
      { { "N", "3" }, 0 },   // neutral wins over a gear
      { {}, 0 },
      { { "2", "U" }, 3 },   // a gear and a step combine
      { {}, 3 },
      { { "1", "D" }, 0 },
    };
    for (const Step &s : steps)
      EXPECT_EQ(poll(s.keys), s.gear);
  }

  class TriggerTest : public InputTest
  {
  protected:
    CSwitchInput trig{ "Trigger", "P1 Trigger", INPUT_GUN1, "KEY_T" };
    CSwitchInput off{ "Offscreen", "P1 Point Off-screen", INPUT_GUN1, "KEY_O" };
    CTriggerInput gun{ "AutoTrigger", "P1 Auto Trigger", INPUT_GUN1, &trig, &off };

    // The base setup has to run first, because the inputs can only be initialized on a host that
    // is ready.
    void SetUp() override
    {
      InputTest::SetUp();
      trig.Initialize(&system);
      off.Initialize(&system);
      gun.Initialize(&system);
    }

    // Both switches are polled before the gun, which derives its trigger and off-screen values
    // from them. In the other order the gun would lag one frame behind.
    void Poll(bool trigger, bool offscreen)
    {
      system.SetKey("T", trigger);
      system.SetKey("O", offscreen);
      trig.Poll();
      off.Poll();
      gun.Poll();
    }
  };

  // The option is off by default. Each output then copies its switch in the same poll, including
  // the case where both are on.
  TEST_F(TriggerTest, WithoutTheOptionBothFollowTheirSwitches)
  {
    const bool steps[][2] = { { false, false }, { true, false }, { true, true }, { false, true }, { false, false } };
    for (const auto &s : steps)
    {
      Poll(s[0], s[1]);
      EXPECT_EQ(gun.value, s[0] ? 1 : 0);
      EXPECT_EQ(gun.offscreenValue, s[1] ? 1 : 0);
    }
  }

  // With the option on, a new press of the off-screen switch starts a fixed sequence that runs to
  // its end without regard to the switches. Pointing off-screen lasts 11 polls: the one with the
  // press and the ten after it.
  TEST_F(TriggerTest, OnePressOfTheOffscreenSwitchReloads)
  {
    gun.autoTrigger = true;
    Poll(true, false);
    EXPECT_EQ(gun.value, 1);
    EXPECT_EQ(gun.offscreenValue, 0);

    Poll(true, true);  // the press
    EXPECT_EQ(gun.value, 1);
    EXPECT_EQ(gun.offscreenValue, 1);

    std::vector<int> values;
    for (int i = 0; i < 10; ++i)
    {
      Poll(i % 2 == 0, true);  // whatever the player does meanwhile
      values.push_back(gun.value);
      EXPECT_EQ(gun.offscreenValue, 1);
    }
    // The trigger is let go for six polls and then pulled for four while the gun still points
    // off-screen. The alternating trigger of the player leaves no trace in these values.
    EXPECT_EQ(values, (std::vector<int>{ 0, 0, 0, 0, 0, 0, 1, 1, 1, 1 }));

    // The sequence is over, so the trigger follows its switch again. The held off-screen switch
    // gives 0, since with the option on only a new press counts.
    Poll(false, true);  // still held: no new press
    EXPECT_EQ(gun.value, 0);
    EXPECT_EQ(gun.offscreenValue, 0);
    Poll(true, false);
    EXPECT_EQ(gun.value, 1);
    EXPECT_EQ(gun.offscreenValue, 0);
    Poll(false, true);  // pressed anew
    EXPECT_EQ(gun.offscreenValue, 1);
  }

  // ---------------------------------------------------------------------------
  // Force feedback and groups

  TEST_F(InputTest, ForceFeedbackGoesThroughTheSource)
  {
    CAnalogInput l("SteeringLeft", "L", INPUT_VEHICLE, "NONE");
    CAnalogInput r("SteeringRight", "R", INPUT_VEHICLE, "NONE");
    CAxisInput steering("Steering", "Full Steering", INPUT_VEHICLE, "NONE", &l, &r);
    steering.Initialize(&system);
    const ForceFeedbackCommand cmd{ FFConstantForce, 0.75f };
    // Without a source there is nothing to send the command to, which the false result reports to
    // the caller.
    EXPECT_FALSE(steering.ForwardForceFeedback(cmd)) << "unmapped";
    EXPECT_TRUE(system.ffCalls.empty());

    steering.SetMapping("JOY1_YAXIS");
    EXPECT_TRUE(steering.ForwardForceFeedback(cmd));
    ASSERT_EQ(system.ffCalls.size(), 1u);
    EXPECT_EQ(system.ffCalls[0].axisNum, 1);
    EXPECT_EQ(system.ffCalls[0].cmd.type, FFConstantForce);
    EXPECT_FLOAT_EQ(system.ffCalls[0].cmd.force, 0.75f);

    // A mapping with two axes passes the command on to both, so one stop command makes two calls.
    // The list is cleared first to leave the earlier call out of the count.
    steering.SetMapping("JOY1_XAXIS,JOY1_ZAXIS");
    system.ffCalls.clear();
    EXPECT_TRUE(steering.ForwardForceFeedback({ FFStop, 0.0f }));
    EXPECT_EQ(system.ffCalls.size(), 2u);
  }

  // Needs no host, as the title depends on the group value alone. The last two cases show that the
  // value is compared as a whole: an unknown bit or two known groups together give "Misc", not the
  // title of one of them.
  TEST(InputGroups, Titles)
  {
    struct Case
    {
      uint32_t group;
      const char *title;
    };
    const Case cases[] = {
      { 0, "User Interface Controls" }, { INPUT_COMMON, "Common Controls" },
      { INPUT_VEHICLE, "Racing Game Steering Controls" }, { INPUT_JOYSTICK1, "4-Way Joysticks" },
      { INPUT_JOYSTICK2, "4-Way Joysticks" }, { INPUT_FIGHTING, "Fighting Game Buttons" },
      { INPUT_VR4, "Racing Game 4 VR View Buttons" }, { INPUT_VIEWCHANGE, "Racing Game View Change" },
      { INPUT_SHIFT4, "Racing Game Gear 4-Way Shift" }, { INPUT_SHIFTUPDOWN, "Racing Game Gear Up/Down Shift" },
      { INPUT_HANDBRAKE, "Racing Game Handbrake" }, { INPUT_HARLEY, "Harley Davidson Controls" },
      { INPUT_GUN1, "Light Guns" }, { INPUT_GUN2, "Light Guns" }, { INPUT_ANALOG_JOYSTICK, "Analog Joystick" },
      { INPUT_TWIN_JOYSTICKS, "Virtual On Controls" }, { INPUT_SOCCER, "Virtua Striker Buttons" },
      { INPUT_SPIKEOUT, "Spikeout Buttons" }, { INPUT_ANALOG_GUN1, "Analog Guns" },
      { INPUT_ANALOG_GUN2, "Analog Guns" }, { INPUT_SKI, "Ski Controls" },
      { INPUT_MAGTRUCK, "Magical Truck Controls" }, { INPUT_FISHING, "Fishing Controls" },
      { 0x400000, "Misc" }, { INPUT_COMMON | INPUT_VEHICLE, "Misc" },
    };
    for (const Case &c : cases)
    {
      EXPECT_STREQ(CInput::GroupTitle(c.group), c.title);
      CSwitchInput input("X", "X", c.group, "NONE");
      EXPECT_STREQ(input.GetGroupTitle(), c.title);
    }
  }
}

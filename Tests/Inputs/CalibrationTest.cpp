// Joystick calibration on the console, driven by a scripted back end: key
// presses, axis detection and the three-step calibration of one axis.

#include "Inputs/InputSystem.h"
#include "Fakes/FakeInputSystem.h"
#include "Util/NewConfig.h"
#include "Util/TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace
{
  // Each test first queues a script of polls on the fake, one entry per poll, and then makes the
  // blocking call that plays it back. The script has to match the call poll for poll: a surplus or
  // missing entry shifts the later keys and readings. Results are judged by the printed text, the
  // stored settings record and the number of entries left over.
  class CalibrationTest : public ::testing::Test
  {
  protected:
    // The joystick is added before Initialize, and it has three axes, numbers 0 to 2, which the
    // tests for missing axes rely on. A failed assertion here makes googletest skip the test body.
    void SetUp() override
    {
      joy = &system.AddJoystick("Wheel", 3, 0, 4);
      ASSERT_TRUE(system.Initialize());
    }

    // A key pressed and released (three polls of a key read).
    void Key(const char *key)
    {
      // The empty poll in front makes the key count as newly pressed, and the empty one behind
      // releases it so that it is not still down for whatever is read next.
      system.ThenKeys({}).ThenKeys({ key }).ThenKeys({});
    }

    // The 180 samples of one step, cycling through the readings.
    void Hold(int axis, std::vector<int> readings)
    {
      // The readings repeat in turn, so three values give 60 samples each. The list must not be
      // empty, because the index is taken modulo its size.
      for (size_t i = 0; i < 180; ++i)
      {
        const int v = readings[i % readings.size()];
        // The values are captured by copy, since the lambda runs during a later poll when the
        // locals of this loop are gone.
        system.Then([=](FakeInputSystem &f) { f.joysticks[0].axes[axis] = v; });
      }
    }

    // Return, then the step's readings.
    void Step(int axis, std::vector<int> readings)
    {
      Key("RETURN");
      Hold(axis, std::move(readings));
    }

    // Runs the calibration against the script queued so far and returns what it wrote to
    // descriptor 1, the standard output. The outcome goes through the reference, so a test can
    // start it at the opposite value and see that it was set. The text is fetched while the
    // capture is still alive.
    std::string Calibrate(bool &result, int joyNum = 0, int axis = 0)
    {
      TestSupport::CaptureFd out(1);
      result = system.CalibrateAxis(joyNum, axis, "KEY_ESCAPE", "KEY_RETURN");
      return out.Text();
    }

    static bool Contains(const std::string &text, const std::string &part)
    {
      return text.find(part) != std::string::npos;
    }

    // Googletest builds a new fixture for each test, so neither the script nor the settings carry
    // over from one test to the next.
    FakeInputSystem system;
    FakeInputSystem::Joystick *joy = nullptr;
  };

  TEST_F(CalibrationTest, ReadKeyPressGivesTheKeyMapping)
  {
    Key("Y");
    char key[50];
    ASSERT_TRUE(system.ReadKeyPress(key, sizeof(key), "KEY_ESCAPE"));
    EXPECT_STREQ(key, "KEY_Y");

    // The button goes down and up again in two polls ahead of the key. Had it been accepted, the
    // call would have ended with a button mapping and not with KEY_N.
    joy->buttons[0] = false;
    system.ThenKeys({});
    system.Then([](FakeInputSystem &f) { f.joysticks[0].buttons[0] = true; });
    system.Then([](FakeInputSystem &f) { f.joysticks[0].buttons[0] = false; });
    Key("N");
    ASSERT_TRUE(system.ReadKeyPress(key, sizeof(key), "KEY_ESCAPE"));
    EXPECT_STREQ(key, "KEY_N") << "joystick buttons are not looked at";

    // The key passed as the third argument ends the read with false instead of being returned as a
    // mapping.
    Key("ESCAPE");
    EXPECT_FALSE(system.ReadKeyPress(key, sizeof(key), "KEY_ESCAPE"));
  }

  TEST_F(CalibrationTest, ReadKeyPressIsCutAt49Characters)
  {
    // Four keys held together are joined with plus signs. With a KEY_ prefix on each, the names
    // come to 16, 15, 18 and 16 characters, and three plus signs make 68, well over the 49 that
    // are kept.
    system.ThenKeys({}).ThenKeys({ "KEYPADMULTIPLY", "KEYPADDIVIDE", "KEYPADPERIOD", "KEYPADMINUS" }).ThenKeys({});
    // The buffer is far larger than the result, so the cut at 49 does not come from the size
    // passed in.
    char key[256];
    ASSERT_TRUE(system.ReadKeyPress(key, sizeof(key), "KEY_ESCAPE"));
    EXPECT_EQ(std::string(key).size(), 49u);
    // The period key comes first although it is third in the scripted list, so the order of the
    // names does not follow the script. The 17 characters compared are the 16 of that name and its
    // plus sign.
    EXPECT_EQ(std::string(key).substr(0, 17), "KEY_KEYPADPERIOD+");
  }

  TEST_F(CalibrationTest, AcceptedCalibrationIsStoredAndUsed)
  {
    // Step 1 supplies the maximum, step 2 the minimum and step 3 the rest position. The second
    // reading in the first two steps is less extreme, which shows that the extreme sample is kept
    // and not the last one.
    Step(0, { 32767, 32000 });
    Step(0, { -32768, -30000 });
    // Rest readings between -200 and 300 lie close enough to zero for the off value to be stored
    // as exactly 0.
    Step(0, { -200, 300, 0 });
    Key("Y");
    bool ok = false;
    const std::string text = Calibrate(ok);
    ASSERT_TRUE(ok) << text;
    EXPECT_TRUE(Contains(text, "Calibrating X-Axis of joystick 'Wheel'.\n\nStep 1:\n"));
    EXPECT_TRUE(Contains(text, " - for a horizontal joystick axis, push it all the way to the right.\n"));
    EXPECT_FALSE(Contains(text, "vertical"));
    EXPECT_TRUE(Contains(text, "\nPress Return when done (or press Esc to cancel): Calibrating... Done\n\n"));
    EXPECT_TRUE(Contains(text, "Calibrated Axis Settings:\n\n"
                               " Min Value        = -32768\n"
                               " Center/Off Value = 0\n"
                               " Max Value        = 32767\n"
                               " Dead Zone        = 1 %\n"
                               "\nAccept these settings: y/n? Accepted\n"));

    // No settings were configured, so the single record is the one that the calibration made for
    // this joystick.
    ASSERT_EQ(system.JoySettingsList().size(), 1u);
    const JoySettings *s = system.GetJoySettings(0);
    EXPECT_EQ(s->joyNum, 0);
    EXPECT_EQ(s->axisMinVals[0], -32768);
    EXPECT_EQ(s->axisOffVals[0], 0);
    EXPECT_EQ(s->axisMaxVals[0], 32767);
    EXPECT_EQ(s->deadZones[0], 1u);
    EXPECT_EQ(s->saturations[0], 100u);

    auto *axis = dynamic_cast<CInputSystem::CJoyAxisInputSource *>(system.GetJoySource(0, 0));
    ASSERT_NE(axis, nullptr);
    // One percent of 32767 is 327.67, cut to 327. The value is read from the source and not from
    // the record, which proves that the new dead zone reached the input side.
    EXPECT_EQ(axis->PosDeadZone(), 327) << "sources are made anew with the calibration";
    // Three steps of 183 polls and one answer of 3 make 552 entries. An empty script means the
    // calibration polled at least that often, so no sample or key was left unread.
    EXPECT_EQ(system.script.size(), 0u);
  }

  TEST_F(CalibrationTest, RestReadingsAwayFromZero)
  {
    Step(0, { 32767 });
    Step(0, { -32768 });
    // Rest readings of 100 and 500 give 300, the middle of the two. This is far enough from zero
    // to be kept, unlike the small offset in the accepted calibration above.
    Step(0, { 100, 500 });
    Key("Y");
    bool ok = false;
    Calibrate(ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(system.GetJoySettings(0)->axisOffVals[0], 300);
    EXPECT_EQ(system.GetJoySettings(0)->deadZones[0], 1u);
  }

  TEST_F(CalibrationTest, DeadZoneFromTheRestRange)
  {
    Step(1, { 30000 });
    Step(1, { -30000 });
    // A wobble of 3000 either side of zero, set against a travel of 30000, gives the dead zone of
    // 10 percent.
    Step(1, { -3000, 3000 });
    Key("Y");
    bool ok = false;
    const std::string text = Calibrate(ok, 0, 1);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(Contains(text, " - for a vertical joystick axis, push it all the way downwards.\n"));
    EXPECT_EQ(system.GetJoySettings(0)->deadZones[1], 10u);
  }

  // Pressing this pedal lowers the reading. The steps decide which end is which, so the fully
  // pressed value -32768 becomes the maximum, and the two ends are not swapped to put them in
  // numerical order.
  TEST_F(CalibrationTest, PedalPressedLowGetsAMinimumAboveItsMaximum)
  {
    Step(2, { -32768 });
    Step(2, { 32767 });
    Step(2, { 32767 });
    Key("Y");
    bool ok = false;
    Calibrate(ok, 0, 2);
    ASSERT_TRUE(ok);
    const JoySettings *s = system.GetJoySettings(0);
    EXPECT_EQ(s->axisMinVals[2], 32767);
    EXPECT_EQ(s->axisOffVals[2], 32767);
    EXPECT_EQ(s->axisMaxVals[2], -32768);

    CInputSource *pedal = system.ParseSource("JOY1_ZAXIS_POS", false);
    ASSERT_NE(pedal, nullptr);
    // The source is acquired before it is read and released at the end, so the calls have to stay
    // paired.
    pedal->Acquire();
    joy->axes[2] = -32768;
    int value = 0;
    // The reading at the calibrated maximum maps to 255, the top of the requested range, even
    // though it is the lowest raw value.
    ASSERT_TRUE(pedal->ReadAsAnalog(value, 0, 0, 255));
    EXPECT_EQ(value, 255);
    joy->axes[2] = 32767;
    // At the off value the source reports no input by returning false, so the value is not checked
    // here.
    EXPECT_FALSE(pedal->ReadAsAnalog(value, 0, 0, 255));
    pedal->Release();
  }

  TEST_F(CalibrationTest, AnAxisThatBarelyMovesFailsAndOffersARetry)
  {
    // A travel from -1000 to 1000 is refused, whereas the retry test gets through with 20000
    // either way.
    Step(0, { 1000 });
    Step(0, { -1000 });
    Step(0, { 0 });
    // Keys other than y and n neither answer the question nor print anything, so the prompt stays
    // open for the N that follows.
    Key("A");  // ignored
    Key("N");
    bool ok = true;
    const std::string text = Calibrate(ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(Contains(text, "There was a problem calibrating the axis.  This may be because the steps\n"
                               "were not followed correctly or the joystick is sending invalid data.\n"
                               "\nTry calibrating again: y/n? [Cancelled]\n"));
    EXPECT_TRUE(system.JoySettingsList().empty());
  }

  TEST_F(CalibrationTest, RetryStartsAgain)
  {
    Step(0, { 1000 });
    Step(0, { -1000 });
    Step(0, { 0 });
    // This Y answers the retry question after the failed round. The later one accepts the settings
    // of the second round.
    Key("Y");
    Step(0, { 20000 });
    Step(0, { -20000 });
    Step(0, { 0 });
    Key("Y");
    bool ok = false;
    const std::string text = Calibrate(ok);
    ASSERT_TRUE(ok);
    size_t first = text.find("Calibrating X-Axis of joystick");
    ASSERT_NE(first, std::string::npos);
    // The heading has to occur a second time, which shows that the retry goes back to step 1. The
    // stored maximum of 20000 then comes from the second round alone.
    EXPECT_NE(text.find("Calibrating X-Axis of joystick", first + 1), std::string::npos);
    EXPECT_EQ(system.GetJoySettings(0)->axisMaxVals[0], 20000);
  }

  TEST_F(CalibrationTest, OffValueOutsideTheTravelFails)
  {
    // The first two steps span 10000 to 20000, and the rest reading of -5000 lies below both ends,
    // so no valid centre exists even though the axis moved.
    Step(0, { 20000 });
    Step(0, { 10000 });
    Step(0, { -5000 });
    Key("N");
    bool ok = true;
    const std::string text = Calibrate(ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(Contains(text, "There was a problem calibrating the axis."));
  }

  TEST_F(CalibrationTest, DecliningKeepsTheCopiedRecordUnchanged)
  {
    Util::Config::Node config("Global");
    // A key without a joystick number fills the common record. The value 7 differs from what the
    // calibration would be expected to leave, so it can be recognised in the copy.
    config.Set("InputJoyXDeadZone", 7u);
    system.ReadFromConfig(config);
    Step(0, { 32767 });
    Step(0, { -32768 });
    Step(0, { 0 });
    Key("N");
    bool ok = true;
    const std::string text = Calibrate(ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(Contains(text, "Accept these settings: y/n? [Cancelled]\n"));
    // One record is the common one and the other belongs to joystick 0. That second record exists
    // although the answer was no, but it carries the common values and not the measured ones.
    ASSERT_EQ(system.JoySettingsList().size(), 2u);
    const JoySettings *own = system.GetJoySettings(0);
    EXPECT_EQ(own->joyNum, 0);
    EXPECT_EQ(own->deadZones[0], 7u) << "a copy of the common record";
    EXPECT_EQ(own->axisMaxVals[0], 32767);
  }

  TEST_F(CalibrationTest, EscapeCancels)
  {
    Key("ESCAPE");
    bool ok = true;
    std::string text = Calibrate(ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(Contains(text, "(or press Esc to cancel): [Cancelled]\n"));

    // The second run gets past the prompt and then through 20 unchanged samples, so Esc arrives in
    // the middle of the 180 and not at a question.
    Key("RETURN");
    for (int i = 0; i < 20; ++i)
      system.Then([](FakeInputSystem &) {});
    system.ThenKeys({ "ESCAPE" });
    text = Calibrate(ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(Contains(text, "Calibrating... [Cancelled]\n"));
    EXPECT_TRUE(system.JoySettingsList().empty());
  }

  TEST_F(CalibrationTest, QuitCancels)
  {
    Key("RETURN");
    // Return uses polls 1 to 3, so poll 10 falls among the samples of step 1. Nothing else is
    // scripted; the quit alone has to end the call.
    system.quitAtPoll = 10;
    bool ok = true;
    const std::string text = Calibrate(ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(Contains(text, "Calibrating... [Cancelled]\n"));
  }

  TEST_F(CalibrationTest, ShiftShowsTheSamples)
  {
    Key("RETURN");
    // Shift is down for the first sample only, so one line of values is printed. Both limits are 5
    // because -7 has not been read yet, and the second sample prints nothing since Shift is up
    // again.
    system.Then([](FakeInputSystem &f) { f.joysticks[0].axes[0] = 5; f.SetKey("LEFTSHIFT", true); });
    system.Then([](FakeInputSystem &f) { f.joysticks[0].axes[0] = -7; f.ReleaseAllKeys(); });
    // With the two samples above this makes 180 and completes step 1. Esc then cancels at the
    // prompt of step 2.
    for (int i = 0; i < 178; ++i)
      system.Then([](FakeInputSystem &) {});
    Key("ESCAPE");
    bool ok;
    const std::string text = Calibrate(ok);
    EXPECT_TRUE(Contains(text, "Calibrating... \n [value: 5, min: 5, max: 5]\nDone\n"));
  }

  TEST_F(CalibrationTest, NoSuchAxisOrJoystick)
  {
    struct Case
    {
      int joyNum, axis;
    };
    // Axis 3 is one past the last axis of this joystick and 8 is one past the eight axis slots.
    // The remaining cases are a negative axis, a joystick beyond the only one, and a negative
    // joystick.
    for (const Case &c : { Case{ 0, 3 }, Case{ 0, 8 }, Case{ 0, -1 }, Case{ 1, 0 }, Case{ -1, 0 } })
    {
      bool ok = true;
      EXPECT_EQ(Calibrate(ok, c.joyNum, c.axis), "No such axis or joystick!\n");
      EXPECT_FALSE(ok);
    }
    // The numbers are checked before any key is read, so a bad call cannot block waiting for
    // input.
    EXPECT_EQ(system.polls, 0);
  }

  TEST_F(CalibrationTest, SliderInstructions)
  {
    // The fixture's joystick has no sliders, so a second fake with all eight axes is set up. Index
    // 6 is the first slider, after X, Y, Z, RX, RY and RZ.
    FakeInputSystem other;
    other.AddJoystick("Throttle", 8, 0, 0);
    ASSERT_TRUE(other.Initialize());
    other.ThenKeys({}).ThenKeys({ "ESCAPE" }).ThenKeys({});
    TestSupport::CaptureFd out(1);
    other.CalibrateAxis(0, 6, "KEY_ESCAPE", "KEY_RETURN");
    const std::string text = out.Text();
    EXPECT_TRUE(Contains(text, "Calibrating Slider1 of joystick 'Throttle'."));
    EXPECT_TRUE(Contains(text, " - for a joystick slider, push it all the way to its extreme.\n"
                               " - for a steering wheel, turn it all the way to the right.\n"
                               " - for a pedal, press it all the way to the floor.\n"));
    EXPECT_FALSE(Contains(text, "horizontal"));
  }

  // ---------------------------------------------------------------------------
  // Axis detection

  class DetectAxisTest : public CalibrationTest
  {
  protected:
    // Each frame is one poll and sets all three axes at once. The lambda holds its own copy of the
    // frame, because the vector is gone by the time the poll happens.
    void Move(std::vector<std::array<int, 3>> frames)
    {
      for (const auto &f : frames)
        system.Then([=](FakeInputSystem &s) {
          for (int a = 0; a < 3; ++a)
            s.joysticks[0].axes[a] = f[size_t(a)];
        });
    }

    // The axis is passed by reference so that a test can also check that a failed detection leaves
    // it untouched.
    bool Detect(int &axis, std::string &text)
    {
      TestSupport::CaptureFd out(1);
      const bool ok = system.DetectAxis(0, axis, "KEY_ESCAPE", "KEY_RETURN");
      text = out.Text();
      return ok;
    }
  };

  TEST_F(DetectAxisTest, TheAxisWithTheLargestSpan)
  {
    // The spans are 200, 40000 and 1000, so the second axis wins. What counts is the distance
    // between the lowest and highest reading, as every axis is back at 0 when Return is pressed.
    Move({ { 0, 0, 0 }, { 100, -20000, 500 }, { -100, 20000, -500 }, { 0, 0, 0 } });
    system.ThenKeys({ "RETURN" }).ThenKeys({});
    int axis = -1;
    std::string text;
    ASSERT_TRUE(Detect(axis, text));
    EXPECT_EQ(axis, 1);
    EXPECT_EQ(text, "Move axis around and then press Return (or press Esc to cancel): Detected Y-Axis\n");
  }

  TEST_F(DetectAxisTest, TiesGoToTheLowestAxisAndSmallSpansAreNotDetected)
  {
    // The first and third axes both span 4000, and the lower number is chosen. A span of 4000 is
    // enough for detection, while the 3000 further down is not.
    Move({ { 4000, 0, 4000 }, { 0, 0, 0 } });
    system.ThenKeys({ "RETURN" }).ThenKeys({});
    int axis = -1;
    std::string text;
    ASSERT_TRUE(Detect(axis, text));
    EXPECT_EQ(axis, 0);

    Move({ { 3000, 0, 0 }, { 0, 0, 0 } });
    system.ThenKeys({ "RETURN" }).ThenKeys({});
    // Starting from 2, a value the detection would not give here, shows that the caller's variable
    // is not written when nothing is detected.
    axis = 2;
    EXPECT_FALSE(Detect(axis, text));
    EXPECT_EQ(axis, 2);
    EXPECT_EQ(text, "Move axis around and then press Return (or press Esc to cancel): Not Detected\n");
  }

  TEST_F(DetectAxisTest, EscapeQuitAndNoJoystick)
  {
    system.ThenKeys({ "ESCAPE" });
    int axis = 0;
    std::string text;
    EXPECT_FALSE(Detect(axis, text));
    EXPECT_EQ(text, "Move axis around and then press Return (or press Esc to cancel): [Cancelled]\n");

    // Esc is still down from the first call. Without this release the second call could end on
    // Esc, and the quit would go untested.
    system.ReleaseAllKeys();
    system.quitAtPoll = system.polls + 3;
    EXPECT_FALSE(Detect(axis, text));

    TestSupport::CaptureFd out(1);
    EXPECT_FALSE(system.DetectAxis(4, axis, "KEY_ESCAPE", "KEY_RETURN"));
    EXPECT_EQ(out.Text(), "No such joystick!\n");
  }

  TEST_F(DetectAxisTest, ShiftShowsAllEightReadings)
  {
    system.Then([](FakeInputSystem &f) {
      f.joysticks[0].axes[0] = 12;
      f.joysticks[0].axes[1] = -3;
      f.SetKey("RIGHTSHIFT", true);
    });
    // The empty poll lets go of Shift, so the readings are printed once. All eight axes appear
    // although the joystick has three, the others as 0.
    system.ThenKeys({}).ThenKeys({ "RETURN" }).ThenKeys({});
    int axis = 0;
    std::string text;
    Detect(axis, text);
    EXPECT_EQ(text, "Move axis around and then press Return (or press Esc to cancel): \n"
                    " [X: 12, Y: -3, Z: 0, RX: 0, RY: 0, RZ: 0, S1: 0, S2: 0]\n"
                    "Not Detected\n");
  }
}

// Input sources: reference counting, combinations, negation, the value
// mapping helpers and the device sources read through a scripted back end.

#include "Inputs/InputSource.h"
#include "Inputs/InputSystem.h"
#include "Fakes/FakeInputSystem.h"
#include "Inputs/StubSource.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
  // ---------------------------------------------------------------------------
  // Reference counting

  TEST(InputSourceRefCount, LastReleaseDestroys)
  {
    // A new source starts at a count of zero, so creating one does not make the creator a holder.
    // The count here goes 0, 2, 1, 0, and the object deletes itself on the step back to zero, so s
    // must not be used after the second Release.
    int destroyed = 0;
    auto *s = new StubSource(SourceSwitch, &destroyed);
    EXPECT_EQ(s->RefCount(), 0);
    s->Acquire();
    s->Acquire();
    s->Release();
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(s->RefCount(), 1);
    s->Release();
    EXPECT_EQ(destroyed, 1);
  }

  // The combination acquires its members when it gets its first holder and releases them when it
  // loses its last. That keeps each member at one count per combination, however many inputs share
  // the combination.
  TEST(InputSourceRefCount, CombinationHoldsMembersWhileHeld)
  {
    int destroyed = 0;
    auto *a = new StubSource(SourceSwitch, &destroyed);
    auto *b = new StubSource(SourceSwitch, &destroyed);
    b->Acquire();  // b has another holder
    auto *multi = new CMultiInputSource(true, { a, b });
    EXPECT_EQ(a->RefCount(), 0) << "members are not acquired by the constructor";

    multi->Acquire();
    EXPECT_EQ(a->RefCount(), 1);
    EXPECT_EQ(b->RefCount(), 2);
    multi->Acquire();  // a second holder of the combination does not acquire members again
    EXPECT_EQ(a->RefCount(), 1);
    multi->Release();
    EXPECT_EQ(destroyed, 0);

    // This Release destroys the combination and passes one release to each member. Member a falls
    // from 1 to 0 and goes with it, while b falls from 2 to 1 because of the Acquire made before
    // the combination existed.
    multi->Release();  // last holder: members released, a destroyed, b survives
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(b->RefCount(), 1);
    b->Release();
    EXPECT_EQ(destroyed, 2);
  }

  // The negation follows the same rule as a combination with one member: its first Acquire takes
  // the wrapped source and its last Release lets it go, which here destroys a.
  TEST(InputSourceRefCount, NegationHoldsItsSource)
  {
    int destroyed = 0;
    auto *a = new StubSource(SourceSwitch, &destroyed);
    auto *neg = new CNegInputSource(a);
    neg->Acquire();
    EXPECT_EQ(a->RefCount(), 1);
    neg->Release();
    EXPECT_EQ(destroyed, 1);
  }

  // One member can be reached by several paths, and each path counts. The inner combination lists
  // a twice and the negation holds it once, which gives 3. A single Release of the outer
  // combination has to unwind all three, and destroyed must end at 1, so a is deleted once and not
  // once per path.
  TEST(InputSourceRefCount, SharedMemberOfNestedCombinations)
  {
    int destroyed = 0;
    auto *a = new StubSource(SourceSwitch, &destroyed);
    auto *inner = new CMultiInputSource(false, { a, a });
    auto *outer = new CMultiInputSource(true, { inner, new CNegInputSource(a) });
    outer->Acquire();
    EXPECT_EQ(a->RefCount(), 3);
    outer->Release();
    EXPECT_EQ(destroyed, 1);
  }

  // ---------------------------------------------------------------------------
  // Kinds of combinations

  TEST(InputSourceType, CombinedTypes)
  {
    struct Case
    {
      std::vector<ESourceType> members;
      ESourceType expected;
    };
    // The rows fix an order of precedence. A switch gives way to either kind of axis, but a half
    // axis and a full axis together are invalid in any order. An empty member overrides a switch
    // yet gives way to a half axis, and an invalid member makes the whole combination invalid.
    const Case cases[] = {
      { {}, SourceEmpty },
      { { SourceSwitch }, SourceSwitch },
      { { SourceSwitch, SourceSwitch }, SourceSwitch },
      { { SourceSwitch, SourceHalfAxis }, SourceHalfAxis },
      { { SourceSwitch, SourceFullAxis }, SourceFullAxis },
      { { SourceFullAxis, SourceFullAxis }, SourceFullAxis },
      { { SourceHalfAxis, SourceFullAxis }, SourceInvalid },
      { { SourceFullAxis, SourceSwitch, SourceHalfAxis }, SourceInvalid },
      { { SourceSwitch, SourceInvalid }, SourceInvalid },
      { { SourceEmpty }, SourceEmpty },
      { { SourceSwitch, SourceEmpty }, SourceEmpty },
      { { SourceHalfAxis, SourceEmpty }, SourceHalfAxis },
    };
    for (const Case &c : cases)
    {
      EXPECT_EQ(CMultiInputSource::CombinedType(c.members), c.expected);
      std::vector<CInputSource *> members;
      for (ESourceType t : c.members)
        members.push_back(new StubSource(t));
      auto *multi = new CMultiInputSource(true, members);
      EXPECT_EQ(multi->type, c.expected);
      // The constructor takes no references, so this pair is what frees the combination and its
      // stubs. Acquire raises the counts to one and Release brings them back to zero.
      multi->Acquire();
      multi->Release();
    }
  }

  // ---------------------------------------------------------------------------
  // Combination reads

  struct Members
  {
    // Plain pointers for setting the stubs up and reading their counters. The combination holds
    // the references, so they are valid only until the destructor releases it.
    std::vector<StubSource *> stubs;
    CMultiInputSource *multi;

    // Builds one stub per type, in the given order, so stubs[i] is the member at position i. The
    // same pointers go into a second vector because the combination takes base class pointers.
    Members(bool isOr, std::vector<ESourceType> types)
    {
      std::vector<CInputSource *> members;
      for (ESourceType t : types)
      {
        stubs.push_back(new StubSource(t));
        members.push_back(stubs.back());
      }
      multi = new CMultiInputSource(isOr, members);
      // The only reference to the combination. It keeps the stubs alive during the test, and the
      // matching Release in the destructor frees everything.
      multi->Acquire();
    }
    ~Members() { multi->Release(); }
  };

  TEST(MultiInputSource, SwitchReadsOfOrAndAnd)
  {
    struct Case
    {
      bool isOr;
      std::vector<bool> active;
      bool expected;
    };
    // An AND without members reads as off, although "all of none" could be taken as true.
    // Otherwise a mapping with no sources would be permanently pressed.
    const Case cases[] = {
      { true, {}, false },
      { true, { false, false }, false },
      { true, { false, true }, true },
      { true, { true, true }, true },
      { false, {}, false },
      { false, { true, false }, false },
      { false, { true, true }, true },
    };
    for (const Case &c : cases)
    {
      Members m(c.isOr, std::vector<ESourceType>(c.active.size(), SourceSwitch));
      for (size_t i = 0; i < c.active.size(); ++i)
        m.stubs[i]->active = c.active[i];
      bool on = false;
      EXPECT_EQ(m.multi->ReadAsSwitch(on), c.expected);
      // The flag is checked only after a successful read. When the read returns false, the result
      // alone says that the combination is off.
      if (c.expected)
      {
        EXPECT_TRUE(on);
      }
    }
  }

  // Members are asked in order and the first active one decides. The third stub must not be read
  // at all once the second is on. For analog reads this means position wins over size: 77 from the
  // second stub is returned although the third offers 99.
  TEST(MultiInputSource, OrStopsAtTheFirstActiveMember)
  {
    Members m(true, { SourceSwitch, SourceSwitch, SourceSwitch });
    m.stubs[1]->active = true;
    bool on = false;
    EXPECT_TRUE(m.multi->ReadAsSwitch(on));
    EXPECT_EQ(m.stubs[2]->switchReads, 0);

    m.stubs[1]->analogActive = true;
    m.stubs[1]->analogValue = 77;
    m.stubs[2]->analogActive = true;
    m.stubs[2]->analogValue = 99;
    int value = 0;
    EXPECT_TRUE(m.multi->ReadAsAnalog(value, 0, 0, 255));
    EXPECT_EQ(value, 77);
  }

  // In a mixed AND the switches act as a gate and the axis supplies the value. With the gate
  // closed the axis is not even read, so its count stays at 0. With the gate open the result is
  // the axis value 200, not the 255 reported by the switch.
  TEST(MultiInputSource, AndGivesTheAxisOnlyWhileTheSwitchesAreOn)
  {
    Members m(false, { SourceSwitch, SourceHalfAxis });
    m.stubs[1]->analogActive = true;
    m.stubs[1]->analogValue = 200;
    int value = 5;
    EXPECT_FALSE(m.multi->ReadAsAnalog(value, 0, 0, 255)) << "shift not held";
    EXPECT_EQ(m.stubs[1]->analogReads, 0);

    // The gate is opened through the stub's analog state while its active flag stays false, so an
    // analog read of the combination judges its switches by their analog reads.
    m.stubs[0]->analogActive = true;
    m.stubs[0]->analogValue = 255;
    EXPECT_TRUE(m.multi->ReadAsAnalog(value, 0, 0, 255));
    EXPECT_EQ(value, 200);

    m.stubs[1]->analogActive = false;  // axis at rest: a mixed AND is at rest
    EXPECT_FALSE(m.multi->ReadAsAnalog(value, 0, 0, 255));
  }

  // With no axis among the members, the value comes from the switches, here the full 255, and one
  // member at rest puts the whole combination at rest. An AND without members is at rest for
  // analog reads too, as it is for switch reads.
  TEST(MultiInputSource, AndOfSwitchesReadAsAnalog)
  {
    Members m(false, { SourceSwitch, SourceSwitch });
    m.stubs[0]->analogActive = m.stubs[1]->analogActive = true;
    m.stubs[0]->analogValue = m.stubs[1]->analogValue = 255;
    int value = 0;
    EXPECT_TRUE(m.multi->ReadAsAnalog(value, 0, 0, 255));
    EXPECT_EQ(value, 255);
    m.stubs[1]->analogActive = false;
    EXPECT_FALSE(m.multi->ReadAsAnalog(value, 0, 0, 255));

    Members none(false, {});
    EXPECT_FALSE(none.multi->ReadAsAnalog(value, 0, 0, 255));
  }

  // Unlike reads, a command does not stop at the first member that accepts it. The second stub
  // accepts, yet the third still gets the command. The combined result is true if at least one
  // member accepted and false once none does.
  TEST(MultiInputSource, ForceFeedbackReachesEveryMember)
  {
    Members m(true, { SourceFullAxis, SourceFullAxis, SourceFullAxis });
    m.stubs[1]->ffResult = true;
    ForceFeedbackCommand cmd{ FFConstantForce, 0.5f };
    EXPECT_TRUE(m.multi->ForwardForceFeedback(cmd));
    for (StubSource *s : m.stubs)
    {
      EXPECT_EQ(s->ffCount, 1);
      EXPECT_FLOAT_EQ(s->lastCmd.force, 0.5f);
    }
    m.stubs[1]->ffResult = false;
    EXPECT_FALSE(m.multi->ForwardForceFeedback(cmd));
  }

  // With the wrapped source at rest, the negation reads as on and gives the maximum of the output
  // range, 255. With it active, the negation reports rest whatever the analog value is, so 100
  // does not turn into 155.
  TEST(NegInputSource, ActiveWhileTheWrappedSourceIsNot)
  {
    auto *a = new StubSource(SourceSwitch);
    auto *neg = new CNegInputSource(a);
    neg->Acquire();
    EXPECT_EQ(neg->type, SourceSwitch);

    bool on = false;
    EXPECT_TRUE(neg->ReadAsSwitch(on));
    EXPECT_TRUE(on);
    int value = 3;
    EXPECT_TRUE(neg->ReadAsAnalog(value, 0, 0, 255));
    EXPECT_EQ(value, 255);

    a->active = true;
    a->analogActive = true;
    a->analogValue = 100;
    // Reset because the earlier read left it true. The wrapped source turns the flag on during the
    // next read, and only a false starting value shows that the negation put it back. The 3 stored
    // in value below does the same job for the analog read.
    on = false;
    EXPECT_FALSE(neg->ReadAsSwitch(on));
    EXPECT_FALSE(on) << "on is restored";
    value = 3;
    EXPECT_FALSE(neg->ReadAsAnalog(value, 0, 0, 255));
    EXPECT_EQ(value, 3) << "value is restored";

    // The wrapped source would accept the command, so a false result and a count of 0 show that
    // the negation itself does not forward force feedback.
    a->ffResult = true;
    EXPECT_FALSE(neg->ForwardForceFeedback({ FFVibrate, 1.0f }));
    EXPECT_EQ(a->ffCount, 0);
    neg->Release();
  }

  // ---------------------------------------------------------------------------
  // Value mapping helpers

  TEST(ValueMapping, ClampValue)
  {
    EXPECT_EQ(ClampValue(5, 0, 10), 5);
    EXPECT_EQ(ClampValue(-1, 0, 10), 0);
    EXPECT_EQ(ClampValue(11, 0, 10), 10);
  }

  TEST(ValueMapping, MapDeviceValue)
  {
    struct Case
    {
      int v, devMin, devCentre, devMax, minVal, offVal, maxVal, expected;
    };
    // Each side of the centre is scaled on its own, and the offset is cut towards zero before the
    // off value is added. For example, 2500 of 10000 gives 63.75, so 63. In the backwards range,
    // 20000 of 32767 gives an offset of -78.1, cut to -78, and 128 - 78 is 50.
    const Case cases[] = {
      { 2500, 0, 0, 10000, 0, 0, 255, 63 },
      { 10000, 0, 0, 10000, 0, 0, 255, 255 },
      { 20000, 0, 0, 10000, 0, 0, 255, 255 },           // clamped to the device range
      { 0, 0, 0, 10000, 0, 128, 255, 128 },              // at the centre
      { 5, 7, 7, 7, 0, 128, 255, 128 },                  // empty device range
      { 16384, -32768, 0, 32767, 0, 128, 255, 191 },
      { -16384, -32768, 0, 32767, 0, 128, 255, 64 },
      { -32768, -32768, 0, 32767, 0, 128, 255, 0 },
      { 32767, -32768, 0, 32767, 255, 128, 0, 0 },       // inverted output range
      { -32768, -32768, 0, 32767, 255, 128, 0, 255 },
      { -20000, 32767, 0, -32768, 0, 128, 255, 205 },    // device range runs backwards
      { 20000, 32767, 0, -32768, 0, 128, 255, 50 },
      { 150, 100, 100, 300, 0, 0, 1000, 250 },
      { 50, 100, 100, 300, 0, 0, 1000, 0 },              // below a one-sided range
    };
    for (const Case &c : cases)
      EXPECT_EQ(MapDeviceValue(c.v, c.devMin, c.devCentre, c.devMax, c.minVal, c.offVal, c.maxVal), c.expected)
        << "v=" << c.v << " device " << c.devMin << "/" << c.devCentre << "/" << c.devMax;
  }

  // In the second call the output span from the off value to the minimum is -4294967295, which
  // does not fit in a 32-bit int, so the helper has to calculate in something wider. The smallest
  // int is written as a subtraction because 2147483648 is not an int literal.
  TEST(ValueMapping, MapDeviceValueSaturatesOnExtremeRanges)
  {
    EXPECT_EQ(MapDeviceValue(1, 0, 0, 1, 0, 0, 2147483647), 2147483647);
    EXPECT_EQ(MapDeviceValue(-1, -1, 0, 1, -2147483647 - 1, 2147483647, 2147483647), -2147483647 - 1);
  }

  TEST(ValueMapping, MapHalfDeviceValue)
  {
    struct Case
    {
      int v, start, end, offVal, maxVal, expected;
    };
    // Start and end give the direction of travel, so the device range may rise or fall, and an
    // empty range gives the off value. Half way from 0 to 255 is 127.5, cut to 127. Half way from
    // 255 down to 0 is an offset of -127, which gives 128.
    const Case cases[] = {
      { 0, 0, 100, 0, 255, 0 },
      { -5, 0, 100, 0, 255, 0 },     // beyond the start, away from the end
      { 50, 0, 100, 0, 255, 127 },
      { 150, 0, 100, 0, 255, 255 },  // clamped at the end
      { 50, 100, 0, 0, 255, 127 },   // a reading that falls as it moves
      { 120, 100, 0, 0, 255, 0 },
      { 7, 7, 7, 10, 255, 10 },
      { 50, 0, 100, 255, 0, 128 },   // output towards a lower maximum
    };
    for (const Case &c : cases)
      EXPECT_EQ(MapHalfDeviceValue(c.v, c.start, c.end, c.offVal, c.maxVal), c.expected) << "v=" << c.v;
  }

  // ---------------------------------------------------------------------------
  // Device sources

  class DeviceSourceTest : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      // The arguments after the name are 8 axes, 2 hats, 12 buttons and force feedback present.
      // The joystick is added before Initialize because start-up takes the device counts and sizes
      // the source caches from them.
      joy = &system.AddJoystick("Pad", 8, 2, 12, true);
      ASSERT_TRUE(system.Initialize());
    }

    // Returns -999 when the source is at rest, whatever was written to value. The number lies
    // outside the output ranges used in these tests, so a source at rest can be told from one that
    // is active and reports its off value.
    int ReadAnalog(CInputSource *s, int minVal, int offVal, int maxVal, bool *active = nullptr)
    {
      int value = -999;
      const bool result = s->ReadAsAnalog(value, minVal, offVal, maxVal);
      if (active)
        *active = result;
      return result ? value : -999;
    }

    bool Switch(CInputSource *s)
    {
      bool on = false;
      return s->ReadAsSwitch(on) && on;
    }

    FakeInputSystem system;
    FakeInputSystem::Joystick *joy = nullptr;
  };

  // Every analog read is one poll and moves the ramp one step. Pressed, the key climbs by 2500 of
  // 10000, so 2500, 5000 and 7500 read as 63, 127 and 191. Released, it falls by 1250 from 7500,
  // and the sixth read reaches zero and reports rest. Reading over 0 to 10000 shows the ramp value
  // unscaled.
  TEST_F(DeviceSourceTest, KeyRampsUpAndDown)
  {
    CInputSource *key = system.GetKeySource(-1, system.KeyIndex("A"));
    system.SetKey("A", true);
    EXPECT_TRUE(Switch(key));
    std::vector<int> values;
    for (int i = 0; i < 3; ++i)
      values.push_back(ReadAnalog(key, 0, 0, 255));
    EXPECT_EQ(values, (std::vector<int>{ 63, 127, 191 }));

    system.SetKey("A", false);
    // The switch reading follows the key at once, while the analog value is still on its way down.
    // Switch reads do not move the ramp, otherwise the values below would start lower.
    EXPECT_FALSE(Switch(key));
    values.clear();
    for (int i = 0; i < 6; ++i)
      values.push_back(ReadAnalog(key, 0, 0, 10000));
    EXPECT_EQ(values, (std::vector<int>{ 6250, 5000, 3750, 2500, 1250, -999 }));
  }

  // Four steps of 2500 reach 10000, which maps to 255. The extra poll shows that the ramp stops
  // there and does not climb past its maximum.
  TEST_F(DeviceSourceTest, KeyReachesItsMaximumAfterFourPolls)
  {
    CInputSource *key = system.GetKeySource(-1, system.KeyIndex("B"));
    system.SetKey("B", true);
    int last = 0;
    for (int i = 0; i < 4; ++i)
      last = ReadAnalog(key, 0, 0, 255);
    EXPECT_EQ(last, 255);
    EXPECT_EQ(ReadAnalog(key, 0, 0, 255), 255);
  }

  TEST(KeySource, RampStepsFromClampedSettings)
  {
    FakeInputSystem system;
    struct Case
    {
      unsigned sensitivity, decay;
      int incr, decr;
    };
    // Sensitivity is kept within 1 to 100 and decay within 1 to 200, both as percentages. The rise
    // is that share of 10000 and the fall is a share of the rise: 25 and 50 give 2500 and 1250,
    // while 0 and 0 become 1 and 1, giving 100 and 1.
    const Case cases[] = {
      { 25, 50, 2500, 1250 }, { 0, 0, 100, 1 }, { 500, 500, 10000, 20000 }, { 100, 200, 10000, 20000 },
    };
    for (const Case &c : cases)
    {
      // Lives on the stack and is never acquired, because the last Release of a source deletes it.
      CInputSystem::CKeyInputSource key(&system, -1, 0, c.sensitivity, c.decay);
      EXPECT_EQ(key.IncrVal(), c.incr);
      EXPECT_EQ(key.DecrVal(), c.decr);
    }
  }

  TEST_F(DeviceSourceTest, JoystickAxisWithDefaultSettings)
  {
    auto *full = dynamic_cast<CInputSystem::CJoyAxisInputSource *>(system.GetJoySource(0, 0));
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->type, SourceFullAxis);
    // The default dead zone is 3 percent of each side: 983.01 of 32767 and 983.04 of 32768, both
    // cut to 983. Saturation is at 100 percent, the calibrated ends themselves.
    EXPECT_EQ(full->PosDeadZone(), 983);
    EXPECT_EQ(full->NegDeadZone(), -983);
    EXPECT_EQ(full->PosSaturation(), 32767);
    EXPECT_EQ(full->NegSaturation(), -32768);

    struct Case
    {
      int pos;
      int full, inverted, posHalf, negHalf;   // -999: at rest
      bool fullSwitch, invertedSwitch, posSwitch, negSwitch;
    };
    // Travel is measured from the edge of the dead zone. At 22800 it is 21817 of 31784, or 0.686,
    // which gives 128 + 87 = 215 for the full axis and 175 for the half axis. At 21000 it is 0.63,
    // still active as an axis but short of the point where the switch turns on.
    const Case cases[] = {
      { 0, -999, -999, -999, -999, false, false, false, false },
      { 900, -999, -999, -999, -999, false, false, false, false },      // inside the dead zone
      { -900, -999, -999, -999, -999, false, false, false, false },
      { 32767, 255, 0, 255, -999, true, false, true, false },
      { -32768, 0, 255, -999, 255, false, true, false, true },
      { 22800, 215, 41, 175, -999, true, false, true, false },
      { 21000, 207, 48, 160, -999, false, false, false, false },
      { -22800, 41, 215, -999, 175, false, true, false, true },
    };
    // Each axis has four consecutive parts: full, inverted, positive half and negative half. Parts
    // 0 to 3 therefore all read the first axis, and part 4 starts the second.
    CInputSource *inverted = system.GetJoySource(0, 1);
    CInputSource *posHalf = system.GetJoySource(0, 2);
    CInputSource *negHalf = system.GetJoySource(0, 3);
    EXPECT_EQ(inverted->type, SourceFullAxis);
    EXPECT_EQ(posHalf->type, SourceHalfAxis);
    for (const Case &c : cases)
    {
      joy->axes[0] = c.pos;
      EXPECT_EQ(ReadAnalog(full, 0, 128, 255), c.full) << c.pos;
      EXPECT_EQ(ReadAnalog(inverted, 0, 128, 255), c.inverted) << c.pos;
      EXPECT_EQ(ReadAnalog(posHalf, 0, 0, 255), c.posHalf) << c.pos;
      EXPECT_EQ(ReadAnalog(negHalf, 0, 0, 255), c.negHalf) << c.pos;
      EXPECT_EQ(Switch(full), c.fullSwitch) << c.pos;
      EXPECT_EQ(Switch(inverted), c.invertedSwitch) << c.pos;
      EXPECT_EQ(Switch(posHalf), c.posSwitch) << c.pos;
      EXPECT_EQ(Switch(negHalf), c.negSwitch) << c.pos;
    }
  }

  TEST(JoyAxisSource, InvertedCalibrationReadsBelowTheOffValueAsPositive)
  {
    FakeInputSystem system;
    auto &joy = system.AddJoystick("Pedal", 1, 0, 0);
    ASSERT_TRUE(system.Initialize());
    // The calibration runs from 32767 through 0 to -32768, so positive means towards the
    // calibrated maximum and not towards larger numbers. Dead zone and saturation take the sign of
    // that side: 3 percent of -32768 is -983.
    CInputSystem::CJoyAxisInputSource pos(&system, 0, 0, AxisDirPos, 32767, 0, -32768, 3, 100);
    EXPECT_EQ(pos.PosDeadZone(), -983);
    EXPECT_EQ(pos.PosSaturation(), -32768);
    int value = 0;
    joy.axes[0] = -32768;
    EXPECT_TRUE(pos.ReadAsAnalog(value, 0, 0, 255));
    EXPECT_EQ(value, 255);
    joy.axes[0] = 32767;
    EXPECT_FALSE(pos.ReadAsAnalog(value, 0, 0, 255));

    CInputSystem::CJoyAxisInputSource full(&system, 0, 0, AxisDirFull, 32767, 0, -32768, 3, 100);
    joy.axes[0] = -32768;
    ASSERT_TRUE(full.ReadAsAnalog(value, 0, 128, 255));
    EXPECT_EQ(value, 255);
    joy.axes[0] = 32767;
    ASSERT_TRUE(full.ReadAsAnalog(value, 0, 128, 255));
    EXPECT_EQ(value, 0);
  }

  TEST(JoyAxisSource, SaturationAndDeadZoneAreClamped)
  {
    FakeInputSystem system;
    struct Case
    {
      unsigned dz, sat;
      int posDZ, posSat;
    };
    // The dead zone is limited to 99 percent and the saturation to 200, and the saturation stays
    // at least one percent above the dead zone. So 150 and 0 become 99 and 100, giving 9900 and
    // 10000, while 0 and 0 give a saturation of 1 percent, or 100.
    const Case cases[] = {
      { 10, 50, 1000, 5000 }, { 150, 0, 9900, 10000 }, { 5, 300, 500, 20000 }, { 0, 0, 0, 100 },
    };
    for (const Case &c : cases)
    {
      CInputSystem::CJoyAxisInputSource s(&system, 0, 0, AxisDirFull, -10000, 0, 10000, c.dz, c.sat);
      EXPECT_EQ(s.PosDeadZone(), c.posDZ) << c.dz << "/" << c.sat;
      EXPECT_EQ(s.PosSaturation(), c.posSat) << c.dz << "/" << c.sat;
    }
  }

  TEST(JoyAxisSource, ExtremeCalibrationDoesNotOverflow)
  {
    FakeInputSystem system;
    // A saturation of 200 percent would put both ends at twice the int limits. They have to stop
    // at the limits, since a wrapped value would change sign and swap the direction of the axis.
    CInputSystem::CJoyAxisInputSource s(&system, 0, 0, AxisDirFull, -2147483647 - 1, 0, 2147483647, 50, 200);
    EXPECT_EQ(s.PosSaturation(), 2147483647);
    EXPECT_EQ(s.NegSaturation(), -2147483647 - 1);
  }

  TEST_F(DeviceSourceTest, JoystickSaturationReachesTheEndEarly)
  {
    system.ClearSourceCaches(false);
    // Saturation at 50 percent puts the end of travel at 16383, half of 32767 cut down. That
    // position already gives 255, and 8191 is half way there, giving 127.
    CInputSystem::CJoyAxisInputSource s(&system, 0, 1, AxisDirPos, -32768, 0, 32767, 0, 50);
    joy->axes[1] = 16383;
    int value = 0;
    ASSERT_TRUE(s.ReadAsAnalog(value, 0, 0, 255));
    EXPECT_EQ(value, 255);
    joy->axes[1] = 8191;
    ASSERT_TRUE(s.ReadAsAnalog(value, 0, 0, 255));
    EXPECT_EQ(value, 127);
  }

  TEST_F(DeviceSourceTest, ButtonsAndHats)
  {
    CInputSource *button = system.GetJoySource(0, JoyFirstButtonPart + 3);
    // Each hat takes four parts, one per direction, so adding 4 selects the second hat, which is
    // hats[1] in the fake device. Button parts are consecutive, one per button.
    CInputSource *hatLeft = system.GetJoySource(0, JoyFirstPOVPart + 4 + POVDirLeft);
    EXPECT_EQ(button->type, SourceSwitch);
    EXPECT_FALSE(Switch(button));
    EXPECT_EQ(ReadAnalog(button, 0, 0, 255), -999);
    joy->buttons[3] = true;
    joy->hats[1][POVDirLeft] = true;
    EXPECT_TRUE(Switch(button));
    // A pressed switch has no value of its own and gives the maximum of whatever range the caller
    // asks for, here 200 and below 99.
    EXPECT_EQ(ReadAnalog(button, 0, 0, 200), 200);
    EXPECT_TRUE(Switch(hatLeft));
    EXPECT_EQ(ReadAnalog(hatLeft, 10, 10, 99), 99);
    EXPECT_FALSE(Switch(system.GetJoySource(0, JoyFirstPOVPart + 4 + POVDirRight)));

    system.mice[0].buttons[2] = true;
    CInputSource *right = system.GetMouseSource(-1, MouseButtonRight);
    EXPECT_TRUE(Switch(right));
    EXPECT_EQ(ReadAnalog(right, 0, 0, 255), 255);
    EXPECT_FALSE(Switch(system.GetMouseSource(-1, MouseButtonLeft)));
  }

  TEST_F(DeviceSourceTest, MouseXHalfOnA496PixelDisplay)
  {
    system.SetDisplayGeom(0, 0, 496, 384);
    // Drops sources that may already be cached, so the four fetched below are made after the
    // display size is set.
    system.ClearSourceCaches(false);
    CInputSource *pos = system.GetMouseSource(-1, MouseXAxisPos);
    CInputSource *neg = system.GetMouseSource(-1, MouseXAxisNeg);
    CInputSource *full = system.GetMouseSource(-1, MouseXAxis);
    CInputSource *inv = system.GetMouseSource(-1, MouseXAxisInv);

    system.mice[0].x = 248;  // the centre
    EXPECT_EQ(ReadAnalog(pos, 0, 0, 255), -999);
    EXPECT_EQ(ReadAnalog(full, 0, 128, 255), -999);

    // The last pixel column is 495, only 247 from the centre, while the left edge is 248 away.
    // Each side is scaled by its own length so that both edges give the full value.
    system.mice[0].x = 495;
    EXPECT_EQ(ReadAnalog(pos, 0, 0, 255), 255);
    EXPECT_EQ(ReadAnalog(neg, 0, 0, 255), -999);
    EXPECT_EQ(ReadAnalog(full, 0, 128, 255), 255);
    EXPECT_EQ(ReadAnalog(inv, 0, 128, 255), 0);
    EXPECT_TRUE(Switch(pos));
    EXPECT_TRUE(Switch(full));
    EXPECT_FALSE(Switch(inv));
    EXPECT_FALSE(Switch(neg));

    system.mice[0].x = 0;
    EXPECT_EQ(ReadAnalog(neg, 0, 0, 255), 255);
    EXPECT_EQ(ReadAnalog(full, 0, 128, 255), 0);
    EXPECT_TRUE(Switch(neg));
    EXPECT_TRUE(Switch(inv));
    EXPECT_FALSE(Switch(full));

    system.mice[0].x = 248 + 124;  // half way to the right edge: not two thirds
    EXPECT_FALSE(Switch(pos));
    // 170 of 247 pixels is 0.69 of the way and turns the switch on, while the 124 above is only
    // 0.50.
    system.mice[0].x = 248 + 170;
    EXPECT_TRUE(Switch(pos));
  }

  TEST(MouseAxisSource, DisplayOriginAndDeadZone)
  {
    FakeInputSystem system;
    system.SetDisplayGeom(100, 50, 400, 300);
    CInputSystem::CMseAxisInputSource y(&system, -1, 1, AxisDirPos, 20);
    EXPECT_EQ(y.DeadZone(), 60);  // 20% of the height
    int value = 0;
    // Positions include the display origin: the centre row is 50 + 150 and the last row is 50 +
    // 299. Without subtracting the origin, both readings would be 50 rows off.
    system.mice[0].y = 50 + 150 + 29;  // inside the lower half of the dead zone
    EXPECT_FALSE(y.ReadAsAnalog(value, 0, 0, 255));
    system.mice[0].y = 50 + 299;
    ASSERT_TRUE(y.ReadAsAnalog(value, 0, 0, 255));
    EXPECT_EQ(value, 255);

    CInputSystem::CMseAxisInputSource big(&system, -1, 0, AxisDirPos, 500);
    EXPECT_EQ(big.DeadZone(), 396) << "the percentage is clamped to 99";

    // With a width of zero there is no range to scale the position by, so the source must report
    // rest even for a pointer position of 1000.
    system.SetDisplayGeom(0, 0, 0, 0);
    system.mice[0].x = 1000;
    CInputSystem::CMseAxisInputSource x(&system, -1, 0, AxisDirFull, 0);
    EXPECT_FALSE(x.ReadAsAnalog(value, 0, 128, 255)) << "no display: at rest";
  }

  TEST_F(DeviceSourceTest, WheelIsActiveOnlyInThePollOfTheStep)
  {
    CInputSource *full = system.GetMouseSource(-1, MouseZAxis);
    CInputSource *inv = system.GetMouseSource(-1, MouseZAxisInv);
    CInputSource *up = system.GetMouseSource(-1, MouseZAxisPos);
    CInputSource *down = system.GetMouseSource(-1, MouseZAxisNeg);
    // The switch readings follow the step of the current poll and its sign. The test sets the step
    // by hand, and setting it back to 0 stands for the next poll, in which the wheel did not move.
    system.mice[0].wheelStep = 1;
    EXPECT_TRUE(Switch(full));
    EXPECT_TRUE(Switch(up));
    EXPECT_FALSE(Switch(inv));
    EXPECT_FALSE(Switch(down));
    system.mice[0].wheelStep = -1;
    EXPECT_FALSE(Switch(full));
    EXPECT_TRUE(Switch(inv));
    EXPECT_TRUE(Switch(down));
    system.mice[0].wheelStep = 0;
    EXPECT_FALSE(Switch(up));
    EXPECT_FALSE(Switch(down));

    system.mice[0].z = 50;  // the wheel position reads as an axis of -100..100
    // 50 of 100 is half of 255, cut to 127. The step is 0 at this point, so the analog reading
    // depends on the wheel position alone.
    EXPECT_EQ(ReadAnalog(up, 0, 0, 255), 127);
  }

  TEST_F(DeviceSourceTest, EmptySourceIsNeverActive)
  {
    CInputSource *empty = system.GetEmptySource();
    EXPECT_EQ(empty->type, SourceEmpty);
    bool on = false;
    EXPECT_FALSE(empty->ReadAsSwitch(on));
    int value = 0;
    EXPECT_FALSE(empty->ReadAsAnalog(value, 0, 0, 255));
    EXPECT_FALSE(empty->ForwardForceFeedback({ FFConstantForce, 1.0f }));
  }

  TEST_F(DeviceSourceTest, JoystickAxisForwardsForceFeedback)
  {
    // Part 4 is the first part of the second axis, so the command must arrive with axis number 1.
    // The button below refuses its command without calling the back end, which is why the number
    // of recorded calls stays at 1.
    CInputSource *axis = system.GetJoySource(0, 4);
    EXPECT_TRUE(axis->ForwardForceFeedback({ FFSelfCenter, 0.25f }));
    ASSERT_EQ(system.ffCalls.size(), 1u);
    EXPECT_EQ(system.ffCalls[0].joyNum, 0);
    EXPECT_EQ(system.ffCalls[0].axisNum, 1);
    EXPECT_EQ(system.ffCalls[0].cmd.type, FFSelfCenter);
    EXPECT_FLOAT_EQ(system.ffCalls[0].cmd.force, 0.25f);
    EXPECT_FALSE(system.GetJoySource(0, JoyFirstButtonPart)->ForwardForceFeedback({ FFStop, 0 }));
    EXPECT_EQ(system.ffCalls.size(), 1u);
  }
}

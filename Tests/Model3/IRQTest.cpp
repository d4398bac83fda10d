// The interrupt controller: mask, pending bits and the line it drives, the
// PowerPC's own line, and the "IRQ" state block.

#include "Model3/IRQ.h"

#include "CPU/PowerPC/PPC.h"
#include "Model3/SystemDevicesTestSupport.h"
#include "Util/RecordingLogger.h"

#include <gtest/gtest.h>

using namespace SystemDevicesTest;

namespace
{
  enum class Op { Mask, Assert, Deassert };

  struct Step
  {
    Op op;
    uint32_t value;
    // 1 is a raise and 0 a drop; an empty list means the step must not drive the line at all.
    std::vector<int> calls;  // line levels driven by this step
  };

  struct Case
  {
    const char *name;
    std::vector<Step> steps;
    uint8_t pending;  // ReadPendingBits at the end
    uint8_t mask;     // ReadEnableMask at the end
  };

  // Assert looks at everything pending, not just the new bits, and drives the line once for
  // enabled bits 0-7 and once for bits above 7. With mask 0x02, asserting 0x102 therefore gives {
  // 1, 1 }, and so does asserting 0x02 while 0x100 is pending. Deassert drives 0 only when neither
  // group has anything left to hold the line.
  const Case kCases[] = {
    { "enabled bit raises and drops the line",
      { { Op::Mask, 0x02, {} }, { Op::Assert, 0x02, { 1 } }, { Op::Deassert, 0x02, { 0 } } }, 0x00, 0x02 },
    { "bit above 7 ignores the mask and is invisible",
      { { Op::Mask, 0x00, {} }, { Op::Assert, 0x100, { 1 } }, { Op::Deassert, 0x100, { 0 } } }, 0x00, 0x00 },
    { "masked bit leaves the line; enabling it later does not re-evaluate",
      { { Op::Mask, 0x00, {} }, { Op::Assert, 0x02, {} }, { Op::Mask, 0x02, {} } }, 0x02, 0x02 },
    { "newly enabled pending bit takes effect at the next assert",
      { { Op::Assert, 0x02, {} }, { Op::Mask, 0x02, {} }, { Op::Assert, 0x40, { 1 } } }, 0x42, 0x02 },
    { "mask keeps only bits 0-7",
      { { Op::Mask, 0x1FF, {} }, { Op::Assert, 0x01, { 1 } } }, 0x01, 0xFF },
    { "unmaskable bit keeps the line when a maskable one goes",
      { { Op::Mask, 0x02, {} }, { Op::Assert, 0x100, { 1 } }, { Op::Assert, 0x02, { 1, 1 } },
        { Op::Deassert, 0x02, {} } }, 0x00, 0x02 },
    { "enabled bit keeps the line when an unmaskable one goes",
      { { Op::Mask, 0x02, {} }, { Op::Assert, 0x102, { 1, 1 } }, { Op::Deassert, 0x100, {} },
        { Op::Deassert, 0x02, { 0 } } }, 0x00, 0x02 },
    { "a pending but masked bit does not hold the line",
      { { Op::Mask, 0x02, {} }, { Op::Assert, 0x06, { 1 } }, { Op::Deassert, 0x02, { 0 } } }, 0x04, 0x02 },
    { "deassert of nothing pending drops the line",
      { { Op::Deassert, 0x01, { 0 } } }, 0x00, 0x00 },
  };

  class IRQCases : public ::testing::TestWithParam<Case> {};
}

TEST_P(IRQCases, LineAndRegisters)
{
  const Case &c = GetParam();
  SCOPED_TRACE(c.name);
  CRecordingLine line;
  CIRQController irq(&line);
  irq.Reset();
  for (size_t i = 0; i < c.steps.size(); i++)
  {
    const Step &s = c.steps[i];
    // Cleared before every step so that the comparison covers this step's calls alone.
    line.calls.clear();
    switch (s.op)
    {
    case Op::Mask: irq.WriteEnableMask(s.value); break;
    case Op::Assert: irq.Assert(s.value); break;
    case Op::Deassert: irq.Deassert(s.value); break;
    }
    EXPECT_EQ(s.calls, line.calls) << "step " << i;
  }
  EXPECT_EQ(c.pending, irq.ReadPendingBits());
  EXPECT_EQ(c.mask, irq.ReadEnableMask());
}

// Test names may hold only letters, digits and underscores, so the index is used here and the
// readable name goes into the trace.
INSTANTIATE_TEST_SUITE_P(Table, IRQCases, ::testing::ValuesIn(kCases),
  [](const ::testing::TestParamInfo<Case> &info) { return "Case" + std::to_string(info.index); });

TEST(IRQController, ResetClearsWithoutTouchingTheLine)
{
  CRecordingLine line;
  CIRQController irq(&line);
  irq.WriteEnableMask(0xFF);
  irq.Assert(0x1FF);
  line.calls.clear();
  irq.Reset();
  EXPECT_TRUE(line.calls.empty());
  EXPECT_EQ(0, irq.ReadPendingBits());
  EXPECT_EQ(0, irq.ReadEnableMask());
  // The unmaskable bit went with the reset as well.
  irq.Deassert(0);
  // Deasserting 0 removes nothing but still evaluates the line. A leftover 0x100, which
  // ReadPendingBits cannot show, would hold the line and leave this list empty.
  EXPECT_EQ(std::vector<int>{ 0 }, line.calls);
}

TEST(IRQController, LifeCycleMessages)
{
  // Declared outside the inner scope so that it is still recording when the controller's
  // destructor logs.
  ScopedRecordingLogger log;
  {
    CRecordingLine line;
    CIRQController irq(&line);
  }
  EXPECT_EQ((std::vector<std::string>{ "Built IRQ controller\n", "Destroyed IRQ controller\n" }), log->debug);
}

// The default controller drives the PowerPC core: with external interrupts
// enabled, raising the line makes the core take the interrupt at once.
TEST(IRQController, DrivesThePowerPCLine)
{
  PPCInit(PPCConfig{ 0x00070100, 0x25, 7 });
  PPCReset();
  // 0x8000 is the MSR's external interrupt enable. Taking an interrupt saves the MSR in SRR1 and
  // clears that bit, which is how the checks below tell whether one was taken.
  PPCWriteMSR(0x40 | 0x8000);
  CIRQController irq;
  irq.Reset();
  irq.Assert(0x02);  // masked: nothing taken
  EXPECT_EQ(0x8000u, PPCReadMSR() & 0x8000);
  irq.WriteEnableMask(0x02);
  // Changing the mask does not evaluate the line, so the bit has to be asserted again although it
  // is already pending.
  irq.Assert(0x02);
  EXPECT_EQ(0u, PPCReadMSR() & 0x8000) << "external interrupt not taken";
  EXPECT_EQ(0x40u | 0x8000u, PPCReadSPR(27) & 0xFFFF) << "SRR1 keeps the old MSR";
  // The core is reached through free functions and outlives irq, so the line is lowered before the
  // test ends.
  irq.Deassert(0x02);
}

class IRQState : public ::testing::Test
{
protected:
  CRecordingLine line;
  CStateRoundTrip file;
};

TEST_F(IRQState, SaveLoadContinuesIdentically)
{
  CIRQController a(&line);
  a.Reset();
  a.WriteEnableMask(0x42);
  // One bit of each kind: 0x40 is enabled, 0x04 is masked and 0x100 ignores the mask.
  a.Assert(0x40 | 0x04 | 0x100);
  file.Save([&](CStateFile *f) { a.SaveState(f); });

  // Two little-endian 32-bit words, the mask and then the pending bits. The second needs more than
  // a byte to keep 0x100: 0x40 + 0x04 + 0x100 = 0x144.
  std::vector<uint8_t> block = file.Block("IRQ", 8);
  ASSERT_EQ(8u, block.size());
  EXPECT_EQ(0x42u, LE32(block, 0));
  EXPECT_EQ(0x144u, LE32(block, 4));

  // A line of its own keeps the calls made by b apart from those a has already made.
  CRecordingLine line2;
  CIRQController b(&line2);
  b.Reset();
  ASSERT_EQ(OK, b.LoadState(&file.Load()));
  EXPECT_TRUE(line2.calls.empty()) << "loading touched the line";

  for (CIRQController *irq : { &a, &b })
  {
    EXPECT_EQ(0x44, irq->ReadPendingBits());
    EXPECT_EQ(0x42, irq->ReadEnableMask());
    irq->Deassert(0x100);  // the enabled 0x40 holds the line
    irq->Deassert(0x40);   // 0x04 is not enabled: the line drops
  }
  // A single 0 shows that the first deassert left the line alone. Had the load lost 0x40, that
  // deassert would have dropped it already.
  EXPECT_EQ((std::vector<int>{ 0 }), line2.calls);
  EXPECT_EQ(0x04, b.ReadPendingBits());
}

TEST_F(IRQState, MissingBlock)
{
  ScopedRecordingLogger log;
  file.SaveRaw("Other", { 1, 2, 3 });
  CIRQController irq(&line);
  // A mask other than zero, so that a failed load which cleared it would be noticed.
  irq.WriteEnableMask(0x11);
  EXPECT_EQ(FAIL, irq.LoadState(&file.Load()));
  EXPECT_EQ(std::vector<std::string>{ "Unable to load IRQ controller state. Save state file is corrupt." }, log->errors);
  EXPECT_EQ(0x11, irq.ReadEnableMask());
}

TEST_F(IRQState, ShortOrOutOfRangeBlockChangesNothing)
{
  // Both blocks carry a pending word of 0x02 and a mask unlike 0x11, so a load that stored either
  // value before failing would show in the checks below. The second mask reads as 0x0102.
  const std::vector<std::vector<uint8_t>> blocks = {
    { 0x02, 0, 0, 0, 0x02, 0, 0 },              // one byte short
    { 0x02, 0x01, 0, 0, 0x02, 0, 0, 0 },        // mask bit above 7
  };
  for (const auto &bytes : blocks)
  {
    ScopedRecordingLogger log;
    file.SaveRaw("IRQ", bytes);
    CIRQController irq(&line);
    irq.Reset();
    irq.WriteEnableMask(0x11);
    CStateFile in;
    ASSERT_EQ(OK, in.Load(file.Path()));
    EXPECT_EQ(FAIL, irq.LoadState(&in));
    EXPECT_EQ(1u, log->errors.size());
    EXPECT_EQ(0x11, irq.ReadEnableMask());
    EXPECT_EQ(0, irq.ReadPendingBits());
  }
}

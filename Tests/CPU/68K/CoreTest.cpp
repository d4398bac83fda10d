// The 68000 core itself: run loop and budgets, interrupts and their
// acknowledge results, STOP, exceptions, reset, registers by number,
// addressing details and the dispatch tables.

#include "CPU/68K/Core68KOps.h"
#include "M68KTestSupport.h"

#include <set>

using namespace M68KTest;

namespace
{
  // ---- Acknowledge callback used by the interrupt tests ----

  int g_ackResult = -1;
  // When true, the callback drops the interrupt line as an acknowledged device would. The level 7
  // edge test turns it off to hold the line up.
  bool g_ackClearsLine = true;
  std::vector<int> g_ackLevels;

  // Runs inside the core's interrupt acknowledge, so lowering the line here calls Cpu68KSetIrq
  // again before the outer call has returned. The result picks the vector: -1 the autovector, -2
  // the spurious vector 24, and a number such as 0x40 that vector itself.
  int RecordingAck(int level)
  {
    g_ackLevels.push_back(level);
    if (g_ackClearsLine)
      Cpu68KSetIrq(0);
    return g_ackResult;
  }

  class Core68KTest : public CCoreFixture
  {
  protected:
    void SetUp() override
    {
      // The acknowledge settings are globals that outlive a test, so they go back to their
      // defaults here; otherwise one test's result or recorded levels would leak into the next.
      CCoreFixture::SetUp();
      g_ackResult = -1;
      g_ackClearsLine = true;
      g_ackLevels.clear();
    }

    // Checks the 6-byte frame at A7 and returns nothing.
    void ExpectFrame(uint32_t stackedSR, uint32_t stackedPC, uint32_t stackBefore)
    {
      // The SR word lies at A7 and the PC long word at A7 + 2. stackBefore is the supervisor stack
      // pointer before the exception, even when the code ran in user mode.
      EXPECT_EQ(A(7), stackBefore - 6);
      EXPECT_EQ(bus.Peek16(A(7)), stackedSR);
      EXPECT_EQ(bus.Peek32(A(7) + 2), stackedPC);
    }
  };

  // ---- Run loop ----

  TEST_F(Core68KTest, BudgetOfZeroOrLessRunsExactlyOneInstruction)
  {
    Program({ 0x4E71, 0x4E71, 0x4E71 });
    // The budget is tested after an instruction, not before it, so one NOP of 4 cycles runs even
    // when nothing is left to spend.
    EXPECT_EQ(Cpu68KRun(0), 4);
    EXPECT_EQ(PC(), ResetPC + 2);
    EXPECT_EQ(Cpu68KRun(-100), 4);
    EXPECT_EQ(PC(), ResetPC + 4);
  }

  TEST_F(Core68KTest, RunReturnsBudgetPlusOvershoot)
  {
    // MOVE.L D0,D1 (4), MULU D0,D1 (54), NOPs
    Program({ 0x2200, 0xC2C0, 0x4E71, 0x4E71 });
    // The move leaves 6 of the 10 cycles, so MULU still starts and overshoots by 48: 10 + 48 = 58.
    // The NOPs behind it are not reached.
    EXPECT_EQ(Cpu68KRun(10), 58);
    EXPECT_EQ(PC(), ResetPC + 4);
    Program({ 0x4E71, 0x4E71, 0x4E71, 0x4E71 });
    SetReg(Core68KRegPC, ResetPC);
    // Two NOPs use up the 8 cycles exactly. A budget that reaches zero ends the run, so the third
    // NOP must not execute.
    EXPECT_EQ(Cpu68KRun(8), 8);
    EXPECT_EQ(PC(), ResetPC + 4);
  }

  TEST_F(Core68KTest, InterruptCyclesTakenBetweenRunsComeOffTheNextBudget)
  {
    // Mask 0 lets level 3 in. The handler is filled with NOPs so that the cycles left in the
    // budget can be read off the PC.
    SetSR(0x2000);
    std::vector<uint16_t> nops(64, 0x4E71);
    for (unsigned i = 0; i < nops.size(); i++)
      bus.Poke16(HandlerOf(27) + 2 * i, nops[i]);
    // The exception is taken within this call, outside any run, so its 44 cycles have to wait for
    // the next Cpu68KRun to be charged.
    ASSERT_EQ(Cpu68KSetIrq(3), OK);
    EXPECT_EQ(PC(), HandlerOf(27));
    // 100 - 44 leaves 56 cycles: 14 NOPs.
    EXPECT_EQ(Cpu68KRun(100), 100);
    EXPECT_EQ(PC(), HandlerOf(27) + 28);
  }

  TEST_F(Core68KTest, StoppedRunReturnsBudgetAndDropsPendingInterruptCycles)
  {
    Program({ 0x4E72, 0x2000 }); // STOP #0x2000
    EXPECT_EQ(Step(), 4);
    // Pending cycles are planted by hand. The stopped run must return 500, not 544, clear them,
    // and fetch nothing from the bus.
    Core68K::live.intCycles = 44;
    bus.accesses.clear();
    EXPECT_EQ(Cpu68KRun(500), 500);
    EXPECT_TRUE(bus.accesses.empty());
    EXPECT_EQ(Core68K::live.intCycles, 0u);
    EXPECT_EQ(PC(), ResetPC + 4);
  }

  // ---- Exceptions ----

  struct IllegalCase
  {
    uint16_t opcode;
    unsigned vector;
  };

  class IllegalOpcodes : public Core68KTest, public ::testing::WithParamInterface<IllegalCase>
  {
  };

  TEST_P(IllegalOpcodes, RaiseTheirVectorWithTheOpcodeAddressPushed)
  {
    const IllegalCase &c = GetParam();
    // Starting in user mode shows that the exception switches stacks: the frame goes below ResetSP
    // while the user stack pointer survives in USP. SR turns from 0x001F into 0x201F, gaining the
    // supervisor bit and keeping the flags.
    UserMode(0x001F); // every flag set
    Program({ c.opcode, 0x4E71 });
    EXPECT_EQ(Step(), 34);
    EXPECT_EQ(PC(), HandlerOf(c.vector));
    EXPECT_EQ(SR(), 0x201Fu);
    ExpectFrame(0x001F, ResetPC, ResetSP);
    EXPECT_EQ(Reg(Core68KRegUSP), UserSP);
  }

  // Opcodes beginning with A take vector 10, those beginning with F vector 11, and the others
  // listed vector 4. Some are real instructions on later members of the family, such as 0x49C0
  // (EXTB.L) and 0x4E7A (MOVEC), but count as illegal on this core.
  INSTANTIATE_TEST_SUITE_P(Table, IllegalOpcodes,
                           ::testing::Values(IllegalCase{ 0x4AFB, 4 }, IllegalCase{ 0x4AFC, 4 }, IllegalCase{ 0x62FF, 4 },
                                             IllegalCase{ 0x60FF, 4 }, IllegalCase{ 0x4808, 4 }, IllegalCase{ 0x49C0, 4 },
                                             IllegalCase{ 0x4A48, 4 }, IllegalCase{ 0x4100, 4 }, IllegalCase{ 0x4E7A, 4 },
                                             IllegalCase{ 0x083C, 4 }, IllegalCase{ 0x0008, 4 }, IllegalCase{ 0x0C7A, 4 },
                                             IllegalCase{ 0x10C8, 4 }, IllegalCase{ 0x7100, 4 }, IllegalCase{ 0xC180, 4 },
                                             IllegalCase{ 0xA123, 10 }, IllegalCase{ 0xF200, 11 },
                                             IllegalCase{ 0xF080, 11 }, IllegalCase{ 0xFFFF, 11 }));

  TEST_F(Core68KTest, PrivilegeViolationChangesNothingButTheFrame)
  {
    UserMode(0x0000);
    // The privilege check has to come before the operand is fetched; otherwise the postincrement
    // would leave A0 at 0x2002 and restarting the instruction would read the wrong word.
    SetA(0, 0x2000);
    Program({ 0x46D8 }); // MOVE (A0)+,SR
    EXPECT_EQ(Step(), 34);
    EXPECT_EQ(A(0), 0x2000u);
    EXPECT_EQ(PC(), HandlerOf(8));
    ExpectFrame(0x0000, ResetPC, ResetSP);
  }

  TEST_F(Core68KTest, TrapPushesTheNextAddress)
  {
    // TRAP #n uses vector 32 + n, here 32 + 15 = 47. The stacked PC is past the opcode so that RTE
    // continues after the trap, whereas illegal and privileged opcodes stack their own address.
    Program({ 0x4E4F }); // TRAP #15
    EXPECT_EQ(Step(), 38);
    EXPECT_EQ(PC(), HandlerOf(47));
    ExpectFrame(0x2700, ResetPC + 2, ResetSP);
  }

  TEST_F(Core68KTest, DivideByZeroTrapsAfterStepping)
  {
    SetSR(0x2701); // C set
    // Nothing is stored at 0x3000, so the test relies on that word reading as zero. The operand is
    // read before the trap, which is why A0 has moved on by 2, and the stacked SR shows C already
    // cleared.
    SetA(0, 0x3000);
    SetD(1, 0x12345678);
    Program({ 0x82D8 }); // DIVU (A0)+,D1
    EXPECT_EQ(Step(), 144 + 38);
    EXPECT_EQ(A(0), 0x3002u);
    EXPECT_EQ(D(1), 0x12345678u);
    EXPECT_EQ(PC(), HandlerOf(5));
    ExpectFrame(0x2700, ResetPC + 2, ResetSP);

    // The first frame is still on the stack, so this half looks at A7 as it stands instead of
    // comparing with ResetSP. The return address also has to skip the immediate word, giving
    // ResetPC + 4.
    SetSR(0x2700);
    SetD(2, 0x80000000);
    bus.Load(ResetPC, { 0x85FC, 0x0000 }); // DIVS #0,D2
    SetReg(Core68KRegPC, ResetPC);
    EXPECT_EQ(Step(), 162 + 38);
    EXPECT_EQ(D(2), 0x80000000u);
    EXPECT_EQ(bus.Peek32(A(7) + 2), ResetPC + 4);
  }

  // ---- Interrupts ----

  struct IrqCase
  {
    int level;
    uint32_t mask;  // SR interrupt mask before
    int ackResult;  // what the board's callback returns
    bool taken;     // an exception is taken
    unsigned vector;
  };

  class InterruptLevels : public Core68KTest, public ::testing::WithParamInterface<IrqCase>
  {
  };

  TEST_P(InterruptLevels, TakeOrIgnore)
  {
    const IrqCase &c = GetParam();
    // The Z flag is set as a marker that must survive. For level 4 at mask 3, SR is 0x2304 before,
    // which is what gets stacked, and 0x2404 afterwards, with the mask raised to the level taken.
    SetSR(0x2000 | (c.mask << 8) | 0x04);
    g_ackResult = c.ackResult;
    Cpu68KSetIrqCallback(RecordingAck);
    ASSERT_EQ(Cpu68KSetIrq(c.level), OK);
    if (!c.taken)
    {
      EXPECT_EQ(PC(), ResetPC);
      EXPECT_EQ(A(7), ResetSP);
      EXPECT_EQ(SR(), 0x2004u | (c.mask << 8));
      // A masked level must not reach the callback at all. The result 300 is the exception: there
      // the level is acknowledged first and then dropped, because 300 is no valid vector number.
      if (c.ackResult != 300)
      {
        EXPECT_TRUE(g_ackLevels.empty());
      }
      return;
    }
    ASSERT_EQ(g_ackLevels.size(), 1u);
    EXPECT_EQ(g_ackLevels[0], c.level);
    EXPECT_EQ(PC(), HandlerOf(c.vector));
    EXPECT_EQ(SR(), 0x2004u | (static_cast<uint32_t>(c.level) << 8));
    ExpectFrame(0x2004 | (c.mask << 8), ResetPC, ResetSP);
    // The handler's NOP plus the exception's cycles.
    EXPECT_EQ(Cpu68KRun(0), 4 + Core68K::exceptionCycleTable[c.vector]);
  }

  // A level must be above the mask, so 3 at mask 3 is ignored, but 7 gets through even at mask 7.
  // Autovectors are 24 + level, so level 3 gives 27; results of 0x40 and 2 are used as vectors
  // directly.
  INSTANTIATE_TEST_SUITE_P(Table, InterruptLevels,
                           ::testing::Values(IrqCase{ 3, 0, -1, true, 27 }, IrqCase{ 4, 0, -1, true, 28 },
                                             IrqCase{ 4, 0, -2, true, 24 }, IrqCase{ 4, 3, 0x40, true, 64 },
                                             IrqCase{ 4, 0, 300, false, 0 }, IrqCase{ 3, 3, -1, false, 0 },
                                             IrqCase{ 2, 3, -1, false, 0 }, IrqCase{ 0, 0, -1, false, 0 },
                                             IrqCase{ 7, 7, -1, true, 31 }, IrqCase{ 7, 0, -2, true, 24 },
                                             IrqCase{ 6, 5, 2, true, 2 }));

  TEST_F(Core68KTest, WithoutBoardCallbackTheAutovectorIsTakenAndTheLineCleared)
  {
    SetSR(0x2000);
    // No callback is there to lower the line, so the core does it itself. Left up, level 3 would
    // be pending again as soon as the handler restored the old mask.
    ASSERT_EQ(Cpu68KSetIrq(3), OK);
    EXPECT_EQ(PC(), HandlerOf(27));
    EXPECT_EQ(Core68K::live.intLevel, 0u);
  }

  TEST_F(Core68KTest, LevelSevenIsAnEdge)
  {
    // The callback leaves the line at 7, so what is tested is the change of level. Repeating 7 is
    // no change and is ignored; going through 0 first makes a new edge, which is taken although
    // the mask is 7.
    g_ackClearsLine = false;
    Cpu68KSetIrqCallback(RecordingAck);
    ASSERT_EQ(Cpu68KSetIrq(7), OK);
    EXPECT_EQ(g_ackLevels.size(), 1u);
    EXPECT_EQ(PC(), HandlerOf(31));
    // Held at 7 with mask 7: nothing more.
    ASSERT_EQ(Cpu68KSetIrq(7), OK);
    EXPECT_EQ(g_ackLevels.size(), 1u);
    // A new edge is taken again.
    ASSERT_EQ(Cpu68KSetIrq(0), OK);
    ASSERT_EQ(Cpu68KSetIrq(7), OK);
    EXPECT_EQ(g_ackLevels.size(), 2u);
  }

  TEST_F(Core68KTest, ZeroVectorEntryUsesTheUninitialisedVector)
  {
    SetSR(0x2000);
    // Vector 27's entry lies at 4 * 27 = 108. With zero there the core goes through vector 15
    // instead, and the cost remains the interrupt's 44 cycles plus 4 for the handler's NOP.
    bus.Poke32(4 * 27, 0);
    ASSERT_EQ(Cpu68KSetIrq(3), OK);
    EXPECT_EQ(PC(), HandlerOf(15));
    EXPECT_EQ(Cpu68KRun(0), 4 + 44);
  }

  // An instruction that lowers the mask takes the pending interrupt after
  // itself, pushing the new SR.
  struct MaskCase
  {
    const char *name;
    std::vector<uint16_t> code;
    // SR as the instruction leaves it, not as it was before.
    uint32_t stackedSR;
    uint32_t stackedPC;
  };

  class MaskLowering : public Core68KTest, public ::testing::WithParamInterface<MaskCase>
  {
  };

  TEST_P(MaskLowering, TakesThePendingLevel)
  {
    const MaskCase &c = GetParam();
    Cpu68KSetIrqCallback(RecordingAck);
    // Mask 7 from reset holds level 3 back, so the empty list below proves it is still pending
    // when the instruction under test runs.
    ASSERT_EQ(Cpu68KSetIrq(3), OK);
    EXPECT_TRUE(g_ackLevels.empty());
    for (unsigned i = 0; i < c.code.size(); i++)
      bus.Poke16(ResetPC + 2 * i, c.code[i]);
    // RTE's frame: SR 0x2000, return to 0x2000.
    bus.Poke16(ResetSP, 0x2000);
    // The frame is planted for every case, but RTE alone pops it. The others push below ResetSP;
    // RTE first moves A7 up by 6, so its new frame lands on the old one. Reading relative to A7
    // covers both.
    bus.Poke32(ResetSP + 2, 0x2000);
    Step();
    ASSERT_EQ(g_ackLevels.size(), 1u) << c.name;
    EXPECT_EQ(g_ackLevels[0], 3);
    EXPECT_EQ(PC(), HandlerOf(27));
    EXPECT_EQ(bus.Peek16(A(7)), c.stackedSR) << c.name;
    EXPECT_EQ(bus.Peek32(A(7) + 2), c.stackedPC) << c.name;
  }

  // SR starts at 0x2700: ANDI with 0xF8FF gives 0x2000 and EORI with 0x0600 gives 0x2100, both low
  // enough for level 3. RTE stacks the address it has just returned to; the rest stack the address
  // after their two words.
  INSTANTIATE_TEST_SUITE_P(Table, MaskLowering,
                           ::testing::Values(MaskCase{ "MOVE to SR", { 0x46FC, 0x2000 }, 0x2000, ResetPC + 4 },
                                             MaskCase{ "ANDI to SR", { 0x027C, 0xF8FF }, 0x2000, ResetPC + 4 },
                                             MaskCase{ "EORI to SR", { 0x0A7C, 0x0600 }, 0x2100, ResetPC + 4 },
                                             MaskCase{ "RTE", { 0x4E73 }, 0x2000, 0x2000 },
                                             MaskCase{ "STOP", { 0x4E72, 0x2200 }, 0x2200, ResetPC + 4 }));

  // ---- STOP ----

  TEST_F(Core68KTest, StopWaitsForAnInterruptAboveTheMask)
  {
    Program({ 0x4E72, 0x2000 }); // STOP #0x2000
    EXPECT_EQ(Cpu68KRun(100), 104); // the rest of the budget and STOP's own 4
    EXPECT_EQ(Core68K::live.stopped, 1u);
    // Once stopped, a run consumes exactly its budget and the PC stays behind STOP. That address
    // is also what the waking interrupt stacks, so RTE resumes with the next instruction.
    EXPECT_EQ(Cpu68KRun(100), 100);
    EXPECT_EQ(PC(), ResetPC + 4);
    ASSERT_EQ(Cpu68KSetIrq(4), OK);
    EXPECT_EQ(Core68K::live.stopped, 0u);
    EXPECT_EQ(PC(), HandlerOf(28));
    EXPECT_EQ(bus.Peek32(A(7) + 2), ResetPC + 4);
    EXPECT_EQ(Cpu68KRun(0), 44 + 4);
  }

  TEST_F(Core68KTest, StopWithAPendingLevelTakesItAndEndsTheRun)
  {
    // STOP lowers the mask to 0 and so lets the waiting level in at once. The run still ends
    // there, returning the whole budget plus 4 for STOP and 44 for the interrupt, with no handler
    // instruction executed.
    ASSERT_EQ(Cpu68KSetIrq(4), OK); // mask 7: waits
    Program({ 0x4E72, 0x2000, 0x4E71 });
    EXPECT_EQ(Cpu68KRun(1000), 1000 + 4 + 44);
    EXPECT_EQ(Core68K::live.stopped, 0u);
    EXPECT_EQ(PC(), HandlerOf(28));
  }

  TEST_F(Core68KTest, StopAtMaskSevenWakesOnlyOnTheLevelSevenEdge)
  {
    Program({ 0x4E72, 0x2700 });
    Step();
    // Level 4 is not above the mask of 7 that STOP loaded, so the core sleeps on and the next run
    // merely uses up its budget.
    ASSERT_EQ(Cpu68KSetIrq(4), OK);
    EXPECT_EQ(Core68K::live.stopped, 1u);
    EXPECT_EQ(Cpu68KRun(10), 10);
    ASSERT_EQ(Cpu68KSetIrq(7), OK);
    EXPECT_EQ(Core68K::live.stopped, 0u);
    EXPECT_EQ(PC(), HandlerOf(31));
  }

  TEST_F(Core68KTest, ResetClearsStop)
  {
    Program({ 0x4E72, 0x2000 });
    Step();
    ASSERT_EQ(Cpu68KReset(), OK);
    EXPECT_EQ(Core68K::live.stopped, 0u);
    // A core still stopped would return the budget of 0. The 4 cycles come from the STOP at
    // ResetPC being executed again.
    EXPECT_EQ(Cpu68KRun(0), 4);
  }

  // ---- Reset ----

  TEST_F(Core68KTest, ResetLoadsStackAndPCAndKeepsTheFlags)
  {
    SetSR(0x001B); // user mode, X N V C
    // Written in user mode, so this value has to turn up in USP once reset has entered supervisor
    // mode.
    SetReg(Core68KRegSP, 0x5554);
    SetD(3, 0xDEADBEEF);
    // A non-zero vector base shows that reset ignores it: the two reads expected below are at
    // addresses 0 and 4, not 0x400 and 0x404.
    SetReg(Core68KRegVBR, 0x400);
    bus.accesses.clear();
    ASSERT_EQ(Cpu68KReset(), OK);
    EXPECT_EQ(SR(), 0x271Bu);
    EXPECT_EQ(A(7), ResetSP);
    EXPECT_EQ(PC(), ResetPC);
    EXPECT_EQ(Reg(Core68KRegUSP), 0x5554u);
    EXPECT_EQ(Reg(Core68KRegVBR), 0u);
    EXPECT_EQ(D(3), 0xDEADBEEFu);
    std::vector<Access> expected = { { false, 4, 0, ResetSP }, { false, 4, 4, ResetPC } };
    EXPECT_EQ(bus.accesses, expected);
    EXPECT_EQ(logger->debug.back(), "68K reset\n");
  }

  // ---- Registers by number ----

  TEST_F(Core68KTest, RegisterAccessByNumber)
  {
    // SR written by number does not switch stacks.
    SetReg(Core68KRegSP, 0x7000);
    // Clearing the supervisor bit this way leaves A7 at 0x7000, and the same value now reads as
    // USP. The instruction below exchanges the pointers instead: A7 becomes 0x6000 and 0x7000 is
    // kept as ISP.
    SetReg(Core68KRegSR, 0x0000);
    EXPECT_EQ(A(7), 0x7000u);
    EXPECT_EQ(Reg(Core68KRegUSP), 0x7000u);
    SetReg(Core68KRegSR, 0x2700);

    // MOVE to SR does.
    SetReg(Core68KRegUSP, 0x6000);
    Program({ 0x46FC, 0x0000 });
    Step();
    EXPECT_EQ(A(7), 0x6000u);
    EXPECT_EQ(Reg(Core68KRegISP), 0x7000u);

    // Writes to the prefetch data are ignored. The writes after it are cut to the register's
    // width: IR keeps 16 bits, and SFC and DFC keep 3, so 0x0D becomes 5.
    uint32_t prefetch = Reg(Core68KRegPrefetchData);
    SetReg(Core68KRegPrefetchData, prefetch + 1);
    EXPECT_EQ(Reg(Core68KRegPrefetchData), prefetch);
    SetReg(Core68KRegIR, 0x12345678);
    EXPECT_EQ(Reg(Core68KRegIR), 0x5678u);
    SetReg(Core68KRegSFC, 0xFF);
    SetReg(Core68KRegDFC, 0x0D);
    EXPECT_EQ(Reg(Core68KRegSFC), 7u);
    EXPECT_EQ(Reg(Core68KRegDFC), 5u);
    // The bits that stick are trace, supervisor, the three mask bits and the five flags: 0xA71F.
    SetReg(Core68KRegSR, 0xFFFF);
    EXPECT_EQ(SR(), 0xA71Fu);
    EXPECT_EQ(Reg(Core68KRegCPUType), 1u);
    EXPECT_EQ(Reg(32), 0u);
    EXPECT_EQ(Reg(-1), 0u);
    SetReg(40, 5); // ignored
  }

  // ---- Addressing ----

  TEST_F(Core68KTest, ByteAccessesThroughA7StepByTwo)
  {
    SetD(0, 0x12345678);
    SetA(0, 0x3000);
    // A byte pushed through A7 takes a whole word so the stack stays even; it goes to the lower
    // address of that word. Other address registers step by 1, as A0 shows.
    Program({ 0x1F00, 0x101F, 0x1218 }); // MOVE.B D0,-(A7); MOVE.B (A7)+,D0; MOVE.B (A0)+,D1
    Step();
    EXPECT_EQ(A(7), ResetSP - 2);
    EXPECT_EQ(bus.Peek8(ResetSP - 2), 0x78);
    Step();
    EXPECT_EQ(A(7), ResetSP);
    Step();
    EXPECT_EQ(A(0), 0x3001u);
  }

  TEST_F(Core68KTest, IndexRegisterIsSignExtendedWordOrLong)
  {
    SetA(0, 0x100000);
    // The value differs as word and long: D1.W is 0x8000, which extends to -0x8000 and gives
    // 0xF8000, while D1.L adds 0x18000 and gives 0x118000. In the third case bits 8-10 must have
    // no effect, leaving 0xF7FFE.
    SetD(1, 0x18000);
    // LEA (0,A0,D1.W),A2; LEA (0,A0,D1.L),A3; LEA (-2,A0,D1.W) with bits 8-10 set
    Program({ 0x45F0, 0x1000, 0x47F0, 0x1800, 0x49F0, 0x17FE });
    Step();
    EXPECT_EQ(A(2), 0x100000u - 0x8000);
    Step();
    EXPECT_EQ(A(3), 0x100000u + 0x18000);
    Step();
    EXPECT_EQ(A(4), 0x100000u - 0x8000 - 2);
  }

  TEST_F(Core68KTest, PCRelativeReadsAreMaskedTo24Bits)
  {
    bus.Load(0x2000, { 0x303A, 0x0010 }); // MOVE.W (16,PC),D0
    bus.Poke16(0x2012, 0xBEEF);
    // The top byte stays in the PC register but must not appear on the bus. The displacement
    // counts from the extension word, so the operand is at 0x2002 + 16 = 0x2012.
    SetReg(Core68KRegPC, 0x5F002000);
    bus.accesses.clear();
    Step();
    EXPECT_EQ(D(0) & 0xFFFF, 0xBEEFu);
    EXPECT_EQ(PC(), 0x5F002004u);
    for (const Access &a : bus.accesses)
      EXPECT_LT(a.address, 0x1000000u) << a;
    EXPECT_TRUE(bus.Touched(0x2012));
  }

  // ---- Tables ----

  TEST(Core68KTables, EntriesAreOrderedFromGeneralToSpecificAndWellFormed)
  {
    std::vector<Core68K::OpcodeInfo> table = Core68K::OpcodeInfoTable();
    int group = 0;
    for (const Core68K::OpcodeInfo &e : table)
    {
      // Group numbers may repeat but not fall from one entry to the next; an unexpected mask, with
      // group 10 or above, ends the test at once.
      int g = Core68K::MaskGroup(e.mask);
      ASSERT_LT(g, 10) << std::hex << "mask 0x" << e.mask << " match 0x" << e.match;
      EXPECT_GE(g, group);
      group = g;
      // A match bit outside the mask could never equal a masked opcode, so such an entry would be
      // unreachable.
      EXPECT_EQ(e.match & ~e.mask & 0xFFFF, 0) << std::hex << "match 0x" << e.match;
    }
  }

  TEST(Core68KTables, EntriesOfOneMaskAreDisjoint)
  {
    std::vector<Core68K::OpcodeInfo> table = Core68K::OpcodeInfoTable();
    // An opcode ANDed with one mask gives one value, so two entries with the same mask can overlap
    // only if their match values are equal too. Looking for repeated pairs is therefore enough.
    std::set<std::pair<uint16_t, uint16_t>> seen;
    for (const Core68K::OpcodeInfo &e : table)
      EXPECT_TRUE(seen.insert({ e.mask, e.match }).second) << std::hex << "mask 0x" << e.mask << " match 0x" << e.match;
  }

  struct CycleCase
  {
    uint16_t opcode;
    unsigned cycles;
  };

  class TableCycles : public ::testing::TestWithParam<CycleCase>
  {
  };

  TEST_P(TableCycles, Match)
  {
    // This suite does not use the core fixture, so it builds the tables itself before looking at
    // them.
    Core68KInitialise();
    EXPECT_EQ(Core68K::cycleTable[GetParam().opcode], GetParam().cycles) << std::hex << GetParam().opcode;
  }

  // These are costs known from the opcode alone. A shift count in the opcode is included: LSL.W #8
  // is 6 + 2 * 8 = 22, its count field of 0 meaning 8. A count held in a register is not, so LSL.L
  // D1,D0 shows its base of 8, and MOVEM shows its cost before any registers are moved.
  INSTANTIATE_TEST_SUITE_P(
    Table, TableCycles,
    ::testing::Values(
      CycleCase{ 0xE148, 22 },  // LSL.W #8,D0
      CycleCase{ 0xE280, 10 },  // ASR.L #1,D0
      CycleCase{ 0xE3A8, 8 },   // LSL.L D1,D0: counted at run time
      CycleCase{ 0xE2D0, 12 },  // LSR.W (A0)
      CycleCase{ 0xE0F9, 20 },  // ASR.W (xxx).L
      CycleCase{ 0x1200, 4 },   // MOVE.B D0,D1
      CycleCase{ 0x2100, 12 },  // MOVE.L D0,-(A0)
      CycleCase{ 0x23F9, 36 },  // MOVE.L (xxx).L,(xxx).L
      CycleCase{ 0xD081, 8 },   // ADD.L D1,D0
      CycleCase{ 0xD0BC, 16 },  // ADD.L #imm,D0
      CycleCase{ 0xD090, 14 },  // ADD.L (A0),D0
      CycleCase{ 0xB081, 6 },   // CMP.L D1,D0
      CycleCase{ 0xD0C0, 8 },   // ADDA.W D0,A0
      CycleCase{ 0xB0C0, 6 },   // CMPA.W D0,A0
      CycleCase{ 0xD1FC, 16 },  // ADDA.L #imm,A0
      CycleCase{ 0x0680, 16 },  // ADDI.L #imm,D0
      CycleCase{ 0x0C80, 14 },  // CMPI.L #imm,D0
      CycleCase{ 0x0C10, 12 },  // CMPI.B #imm,(A0)
      CycleCase{ 0x5248, 8 },   // ADDQ.W #1,A0
      CycleCase{ 0x5390, 20 },  // SUBQ.L #1,(A0)
      CycleCase{ 0xD189, 30 },  // ADDX.L -(A1),-(A0)
      CycleCase{ 0xB188, 20 },  // CMPM.L
      CycleCase{ 0x4480, 6 },   // NEG.L D0
      CycleCase{ 0x4410, 12 },  // NEG.B (A0)
      CycleCase{ 0x4A90, 12 },  // TST.L (A0)
      CycleCase{ 0x0280, 14 },  // ANDI.L #imm,D0
      CycleCase{ 0x0080, 16 },  // ORI.L #imm,D0
      CycleCase{ 0x0A80, 16 },  // EORI.L #imm,D0
      CycleCase{ 0xC081, 8 },   // AND.L D1,D0
      CycleCase{ 0xC090, 14 },  // AND.L (A0),D0
      CycleCase{ 0xB380, 8 },   // EOR.L D1,D0
      CycleCase{ 0x4690, 20 },  // NOT.L (A0)
      CycleCase{ 0x0039, 24 },  // ORI.B #imm,(xxx).L
      CycleCase{ 0x0300, 6 },   // BTST D1,D0
      CycleCase{ 0x083A, 16 },  // BTST #n,(d16,PC)
      CycleCase{ 0x0880, 14 },  // BCLR #n,D0
      CycleCase{ 0x0350, 12 },  // BCHG D1,(A0)
      CycleCase{ 0x4AD0, 18 },  // TAS (A0)
      CycleCase{ 0x4AF9, 26 },  // TAS (xxx).L
      CycleCase{ 0x4CD8, 12 },  // MOVEM.L (A0)+,list
      CycleCase{ 0x4890, 8 },   // MOVEM.W list,(A0)
      CycleCase{ 0xC0FC, 58 },  // MULU #imm,D0
      CycleCase{ 0x81E0, 164 }, // DIVS -(A0),D0
      CycleCase{ 0x4190, 14 },  // CHK (A0),D0
      CycleCase{ 0x4810, 12 },  // NBCD (A0)
      CycleCase{ 0x51C8, 12 },  // DBF
      CycleCase{ 0x50C0, 6 },   // ST D0
      CycleCase{ 0x51C0, 4 },   // SF D0
      CycleCase{ 0x4EBB, 22 },  // JSR (d8,PC,Xn)
      CycleCase{ 0x4E70, 0 },   // RESET: charged by the handler
      CycleCase{ 0x4AFB, 0 }    // no entry
      ));
}

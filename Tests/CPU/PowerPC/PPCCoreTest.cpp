// PowerPC core: configuration, reset, slices, timebase and decrementer,
// external interrupts and fetch regions.

#include "PPCEncode.h"
#include "PPCTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace PPCEncode;
using PPCTest::CoreFixture;

namespace
{
  // A program of n nops followed by a branch to itself.
  std::vector<uint32_t> Nops(unsigned n)
  {
    // The closing branch to itself keeps the core inside loaded words however long the slice runs.
    // Nops(0) is just that one-instruction loop, which the tests also load as an interrupt handler
    // so that npc stays at the vector.
    std::vector<uint32_t> words(n, NOP());
    words.push_back(B(0));
    return words;
  }

  class Core : public CoreFixture
  {
  protected:
    // Sets npc as well as RAM, so the next PPCExecute starts at addr. Registers and pending
    // interrupts keep what an earlier step left in them.
    void NopProgram(uint32_t addr, unsigned n)
    {
      ram.Load(addr, Nops(n));
      s.npc = addr;
    }
  };
}

TEST(PPCInit, BoardConfigurations)
{
  struct Case
  {
    PPCConfig config;
    uint32_t hid1;
    uint32_t clock;
    // Doubled so that half steps stay whole: 5 stands for a multiplier of 2.5.
    int twiceMultiplier;
  };
  // The two hex digits of the multiplier read as units and tenths, so 0x25 is 2.5 and 0x60 is 6.0.
  // In the first row a 66 MHz bus times 2.5 gives the 165 MHz core clock.
  const Case cases[] = {
    { { 0x71202, 0x25, 7 }, 0x60000000, 165000000, 5 },  // steppings 2.0 and 2.1
    { { 0x60103, 0x15, 7 }, 0xC0000000, 99000000, 3 },   // 1.5
    { { 0x71202, 0x10, 7 }, 0xF0000000, 66000000, 2 },   // 1.0: unsupported PLL combination
    { { 0x70000, 0x20, 8 }, 0x40000000, 150000000, 4 },
    { { 0x60103, 0x10, 0 }, 0x20000000, 16000000, 2 },
    { { 0x60103, 0x10, 7 }, 0x00000000, 66000000, 2 },   // PLL_CFG 0 is a real setting
    { { 0x71202, 0x60, 3 }, 0xD0000000, 198000000, 12 },
    { { 0x12345, 0x25, 7 }, 0x00000000, 165000000, 5 },  // unknown version: no PLL table
  };
  for (const auto &c : cases)
  {
    SCOPED_TRACE(testing::Message() << std::hex << c.config.pvr << " x" << c.config.busFrequencyMultiplier << " bus " << c.config.busFrequency);
    PPCInit(c.config);
    EXPECT_EQ(c.hid1, PPCReadSPR(1009));
    EXPECT_EQ(c.config.pvr, PPCReadSPR(287));
    EXPECT_EQ(c.clock, PPCGetCoreClock());
    EXPECT_EQ(c.twiceMultiplier, PPCGetMultiplier());
    // The timebase ticks once in four bus cycles. At 2.5 core cycles per bus cycle that makes 10
    // core cycles per tick, twice the doubled multiplier.
    EXPECT_EQ(2 * c.twiceMultiplier, PPCGetTimebaseDivisor());
  }
}

TEST(PPCInit, DescriptorListHolds139Instructions)
{
  size_t n = PPCIntegerDescriptors().size() + PPCBranchDescriptors().size() + PPCLoadStoreDescriptors().size() +
             PPCSystemDescriptors().size();
  // Only the total is checked, so an entry dropped from one list and another added elsewhere would
  // cancel out.
  EXPECT_EQ(139u, n);
}

TEST(PPCInit, RotateAndFieldMasks)
{
  PPCInit(PPCTest::kConfig20);
  // The index is MB * 32 + ME, with bit 0 as the most significant bit. MB = 8 and ME = 23 thus
  // select the middle 16 bits, 0x00FFFF00.
  EXPECT_EQ(0xFFFFFFFFu, ppcRotateMask[0 * 32 + 31]);
  EXPECT_EQ(0x80000000u, ppcRotateMask[0 * 32 + 0]);
  EXPECT_EQ(0x00000001u, ppcRotateMask[31 * 32 + 31]);
  EXPECT_EQ(0x00FFFF00u, ppcRotateMask[8 * 32 + 23]);
  EXPECT_EQ(0xFF0000FFu, ppcRotateMask[24 * 32 + 7]);   // wraps around
  EXPECT_EQ(0xFFFFFFFFu, ppcRotateMask[1 * 32 + 0]);    // MB = ME + 1: all ones
  // Each bit of the 8-bit index widens to four mask bits, highest first: 0xA1 is 1010 0001, which
  // gives F0F0000F.
  EXPECT_EQ(0xF0000000u, ppcFieldMask[0x80]);
  EXPECT_EQ(0x0000000Fu, ppcFieldMask[0x01]);
  EXPECT_EQ(0xF0F0000Fu, ppcFieldMask[0xA1]);
  EXPECT_EQ(0xFFFFFFFFu, ppcFieldMask[0xFF]);
}

TEST_F(Core, ResetStartsFromTheResetVector)
{
  rom.Load(0x100, { LI(3, 5), B(0) });
  // Cleared, like hid0 below, so that the values checked later have to come from the program and
  // from PPCReset.
  s.gpr[3] = 0;
  s.hid0 = 0;
  PPCReset();
  EXPECT_EQ(0x40u, s.msr);
  EXPECT_EQ(1u, s.hid0);
  EXPECT_EQ(0xFFFFFFFFu, PPCReadSPR(22));
  EXPECT_EQ(1, PPCExecute(1));
  EXPECT_EQ(5u, s.gpr[3]);
  // After a slice PPCGetPC still names the instruction that ran last, not the next one, which
  // would be 0xFFF00104.
  EXPECT_EQ(0xFFF00100u, PPCGetPC());
  EXPECT_EQ(1u, PPCGetTotalCycles());
}

TEST_F(Core, NoDecrementerExceptionAfterResetUntilWritten)
{
  NopProgram(0x1000, 0);
  ram.Load(0x900, { LI(31, 1), B(0) });
  s.msr = MSR_EE;
  EXPECT_EQ(100000, PPCExecute(100000));
  EXPECT_EQ(0u, s.gpr[31]);
  EXPECT_EQ(0u, s.pending);
  // DEC has been negative since reset, and counting further down from there is no event; only the
  // step from 0 to -1 is. The 100000 cycles make 10000 ticks and leave 0xFFFFD8EF.
  EXPECT_EQ(0xFFFFFFFFu - 100000 / 10, PPCReadSPR(22));
}

TEST_F(Core, TimebaseCarriesTheRemainderAcrossSlices)
{
  NopProgram(0x1000, 0);
  PPCSetTimebaseDivisor(10);
  EXPECT_EQ(25, PPCExecute(25));
  EXPECT_EQ(2u, s.tb);
  EXPECT_EQ(5, s.tbRemainder);
  // The 5 cycles left over join these 25 to make 30, which is three whole ticks. Dropping the
  // remainder at the slice boundary would leave tb at 4.
  EXPECT_EQ(25, PPCExecute(25));
  EXPECT_EQ(5u, s.tb);
  EXPECT_EQ(0, s.tbRemainder);
  EXPECT_EQ(50u, PPCGetTotalCycles());
}

TEST_F(Core, DecrementerEventAtItsTrigger)
{
  // DEC = 3, divisor 10, slice 100: DEC passes from 0 to -1 after 40 cycles.
  PPCSetTimebaseDivisor(10);
  PPCWriteSPR(22, 3);
  NopProgram(0x1000, 200);
  // Four ticks of ten cycles take DEC from 3 to -1. With EE clear the event merely stays pending
  // and the nops go on to the end of the slice.
  EXPECT_EQ(100, PPCExecute(100));
  EXPECT_EQ(PPC_PENDING_DECREMENTER, s.pending);
  EXPECT_EQ(0xFFFFFFF9u, s.dec);   // 3 - 10

  // The same with MSR[EE]: the exception is entered after the 40th instruction.
  PPCReset();
  s.msr = MSR_EE;
  PPCSetTimebaseDivisor(10);
  PPCWriteSPR(22, 3);
  NopProgram(0x1000, 200);
  ram.Load(0x900, Nops(0));
  PPCExecute(100);
  EXPECT_EQ(0x1000u + 40 * 4, s.srr0);
  EXPECT_EQ(MSR_EE, s.srr1);
  EXPECT_EQ(0x900u, s.npc);
  // Entering the decrementer exception uses up its pending bit, unlike the external interrupt,
  // which follows the level of its line.
  EXPECT_EQ(0u, s.pending);
  EXPECT_EQ(0u, s.msr & MSR_EE);
}

TEST_F(Core, DecrementerWrittenInsideASlice)
{
  // mtdec at the second instruction, one cycle into the slice: the partial tick
  // carries over, so DEC = 4 reaches -1 when the remaining count is 150.
  PPCSetTimebaseDivisor(10);
  s.msr = MSR_EE;
  std::vector<uint32_t> program = { LI(3, 4), MTSPR(22, 3) };
  for (int i = 0; i < 200; i++)
    program.push_back(NOP());
  ram.Load(0x1000, program);
  ram.Load(0x900, Nops(0));
  s.npc = 0x1000;
  PPCExecute(200);
  // The five ticks from 4 to -1 end at cycles 10, 20, 30, 40 and 50 of the slice, so srr0 is
  // 0x10C8. If the write restarted the tick, the exception would come later.
  EXPECT_EQ(0x1000u + 50 * 4, s.srr0);
  EXPECT_EQ(0x900u, s.npc);
}

TEST_F(Core, DecrementerUnderflowOnWrite)
{
  struct Case
  {
    uint32_t before;
    uint32_t written;
    bool signalled;
  };
  const Case cases[] = {
    { 5, 0xFFFFFFFF, true },             // live DEC >= 0, negative written
    { 0, 0x80000000, true },
    { 0xFFFFFFF0, 0xFFFFFFFF, false },   // already negative
    { 5, 0x7FFFFFFF, false },            // positive written
  };
  for (const auto &c : cases)
  {
    SCOPED_TRACE(testing::Message() << std::hex << c.before << " <- " << c.written);
    // Cleared for each case, or the bit signalled by the first two would still be set in the cases
    // that expect none.
    s.pending = 0;
    // Set directly rather than through PPCWriteSPR, so that putting the starting value in place
    // cannot itself signal an underflow.
    s.dec = c.before;
    PPCWriteSPR(22, c.written);
    EXPECT_EQ(c.signalled ? PPC_PENDING_DECREMENTER : 0u, s.pending);
    EXPECT_EQ(c.written, PPCReadSPR(22));
  }

  // With MSR[EE] the exception is entered by the mtdec itself.
  s.pending = 0;
  s.dec = 100;
  s.msr = MSR_EE;
  s.gpr[3] = 0xFFFFFFFF;
  ram.Load(0x900, Nops(0));
  Program(0x1000, { MTSPR(22, 3), NOP() });
  PPCExecute(1);
  // srr0 names the instruction after the mtdec: the write has completed and must not run again on
  // return.
  EXPECT_EQ(0x1004u, s.srr0);
  EXPECT_EQ(0x900u, s.npc);
}

TEST_F(Core, TimebaseReadsAndWrites)
{
  PPCSetTimebaseDivisor(4);
  // One tick below a carry out of the low word, so a read that combined halves from different
  // moments would show up.
  s.tb = 0x00000001FFFFFFFFull;
  s.gpr[5] = 0x100;
  std::vector<uint32_t> program(8, NOP());
  // Eight nops come first, so this list starts at cycle 8. Reads of the low word use number 268,
  // while writes use 284.
  for (uint32_t w : { MFTB(3, 268), MFSPR(4, 285), MTSPR(284, 5), NOP(), NOP(), NOP(), NOP(), MFTB(6, 268), MFTB(7, 269) })
    program.push_back(w);
  program.push_back(B(0));
  ram.Load(0x1000, program);
  s.npc = 0x1000;
  PPCExecute(100);
  // After 8 cycles two ticks have passed: the low word carries into the high word.
  EXPECT_EQ(0x00000001u, s.gpr[3]);
  EXPECT_EQ(0x00000002u, s.gpr[4]);
  // TBL written 10 cycles in (2 cycles toward the next tick kept); 5 cycles later one tick.
  EXPECT_EQ(0x00000101u, s.gpr[6]);
  EXPECT_EQ(0x00000001u, s.gpr[7]);

  // TBU write keeps the live low word.
  PPCWriteSPR(285, 0xABCD);
  EXPECT_EQ(0x0000ABCDu, PPCReadSPR(285));
  EXPECT_EQ((uint32_t)s.tb, PPCReadSPR(284));
}

TEST_F(Core, DivisorOfZeroIsClampedToOne)
{
  PPCSetTimebaseDivisor(0);
  EXPECT_EQ(1, PPCGetTimebaseDivisor());
  PPCSetTimebaseDivisor(-3);
  EXPECT_EQ(1, PPCGetTimebaseDivisor());
  NopProgram(0x1000, 0);
  PPCExecute(5);
  // With a divisor of 1 each cycle is a tick and no remainder is left.
  EXPECT_EQ(5u, s.tb);
}

TEST_F(Core, ExternalInterruptWaitsForEE)
{
  struct Case
  {
    const char *name;
    uint32_t newMsr;
    uint32_t vector;
  };
  const Case cases[] = {
    { "without prefix", MSR_EE, 0x500 },
    { "with the exception prefix", MSR_EE | MSR_IP, 0xFFF00500 },
  };
  for (const auto &c : cases)
  {
    SCOPED_TRACE(c.name);
    PPCReset();
    s.msr = 0;
    // Both possible vectors get a handler loop: 0x500 lies in RAM, and with the prefix set
    // 0xFFF00500 lies in ROM.
    ram.Load(0x500, Nops(0));
    rom.Load(0x500, Nops(0));
    s.gpr[3] = c.newMsr;
    Program(0x1000, { NOP(), MTMSR(3), NOP(), B(0) });
    PPCSetIRQLine(1);  // EE clear: nothing is entered
    EXPECT_EQ(0x1000u, s.npc);
    PPCExecute(1);
    EXPECT_EQ(0x1004u, s.npc);
    PPCExecute(1);     // the mtmsr enters the interrupt at once
    EXPECT_EQ(0x1008u, s.srr0);
    EXPECT_EQ(c.newMsr & MSR_SRR1_MASK, s.srr1);
    EXPECT_EQ(c.vector, s.npc);
    // Entry clears EE but keeps IP. With EE clear, the line that is still raised cannot interrupt
    // the handler again.
    EXPECT_EQ(c.newMsr & MSR_IP, s.msr);
    EXPECT_EQ(PPC_PENDING_EXTERNAL, s.pending);  // a level: stays until the line drops
    PPCSetIRQLine(0);
    EXPECT_EQ(0u, s.pending);
  }
}

TEST_F(Core, RfiEntersAPendingInterruptWithTheTarget)
{
  ram.Load(0x500, Nops(0));
  s.srr0 = 0x2000;
  s.srr1 = MSR_EE;
  Program(0x1000, { RFI() });
  PPCSetIRQLine(1);
  PPCExecute(1);
  // The rfi first sets the target and restores EE from srr1, and only then is the interrupt taken.
  // No instruction at 0x2000 runs, so srr0 holds the target and not the address after the rfi.
  EXPECT_EQ(0x2000u, s.srr0);
  EXPECT_EQ(MSR_EE, s.srr1);
  EXPECT_EQ(0x500u, s.npc);

  // Without a pending interrupt rfi just returns.
  PPCSetIRQLine(0);
  s.srr0 = 0x2000;
  s.srr1 = MSR_EE;
  ram.Load(0x2000, { LI(3, 9), B(0) });
  Program(0x1000, { RFI() });
  PPCExecute(2);
  EXPECT_EQ(9u, s.gpr[3]);
  EXPECT_EQ(MSR_EE, s.msr);
}

TEST_F(Core, InterruptAtTheStartOfASlice)
{
  ram.Load(0x500, { LI(3, 1), B(0) });
  Program(0x1000, Nops(0));
  s.msr = MSR_EE;
  s.pending = PPC_PENDING_DECREMENTER | PPC_PENDING_EXTERNAL;
  PPCExecute(1);
  // The single cycle goes to the handler's own li: entering the interrupt before the slice's first
  // instruction costs no cycle.
  EXPECT_EQ(1u, s.gpr[3]);       // external first
  EXPECT_EQ(0x1000u, s.srr0);
  // The decrementer stays pending because entering the external interrupt cleared EE; the external
  // bit stays because it is a level.
  EXPECT_EQ(PPC_PENDING_DECREMENTER | PPC_PENDING_EXTERNAL, s.pending);
}

TEST_F(Core, InterruptRaisedByAStoreLetsTheInstructionFinish)
{
  // The interrupt controller raises the line from inside the first store.
  ram.onWrite = [](uint32_t addr, int) {
    if (addr == 0x8000)
      PPCSetIRQLine(1);
  };
  ram.Load(0x500, Nops(0));
  s.msr = MSR_EE;
  s.gpr[10] = 0x8000;
  s.gpr[29] = 0x11111111;
  s.gpr[30] = 0x22222222;
  s.gpr[31] = 0x33333333;
  Program(0x1000, { STMW(29, 10, 0), NOP() });
  PPCExecute(1);
  // The line rises during this first word, yet the other two are still stored. Stopping midway
  // would leave the stmw half done while srr0 already points past it.
  EXPECT_EQ(0x11111111u, ram.Word(0x8000));
  EXPECT_EQ(0x22222222u, ram.Word(0x8004));
  EXPECT_EQ(0x33333333u, ram.Word(0x8008));
  EXPECT_EQ(0x1004u, s.srr0);
  EXPECT_EQ(0x500u, s.npc);

  // An update form still writes rA.
  PPCSetIRQLine(0);
  // The first interrupt cleared EE, so it has to be set again. The base 0x7FFC plus 4 hits 0x8000
  // and raises the line once more.
  s.msr = MSR_EE;
  s.gpr[10] = 0x7FFC;
  Program(0x1000, { STWU(31, 10, 4), NOP() });
  PPCExecute(1);
  EXPECT_EQ(0x8000u, s.gpr[10]);
  EXPECT_EQ(0x1004u, s.srr0);
  EXPECT_EQ(0x500u, s.npc);
}

TEST_F(Core, BusAccessSeesProgressOfTheSlice)
{
  uint64_t cyclesSeen = 0;
  uint32_t pcSeen = 0;
  ram.onWrite = [&](uint32_t, int) {
    cyclesSeen = PPCGetTotalCycles();
    pcSeen = PPCGetPC();
  };
  NopProgram(0x1000, 20);
  PPCExecute(7);
  ram.Load(0x100C, { STW(0, 0, 0x4000) });
  s.npc = 0x1000;
  PPCExecute(10);
  // The 7 cycles of the first slice plus the three nops before the store; the store itself is not
  // counted yet while its bus write is in progress.
  EXPECT_EQ(7u + 3, cyclesSeen);
  EXPECT_EQ(0x100Cu, pcSeen);
  EXPECT_EQ(17u, PPCGetTotalCycles());
}

TEST_F(Core, BranchOutsideEveryRegionHalts)
{
  NopProgram(0x2000, 0);
  Program(0x1000, { B(0x00200000 - 0x1000) });
  // The branch itself completes and counts as one cycle. The halt then ends the slice, leaving the
  // other nine unused.
  EXPECT_EQ(1, PPCExecute(10));
  EXPECT_TRUE(s.halted);
  EXPECT_TRUE(PPCTest::Logged(log.Debug(), "Invalid PC 00200000, previous PC 00001000\n"));
  EXPECT_TRUE(PPCTest::Logged(log.Errors(), "PowerPC is out of bounds. Halting emulation until reset."));

  // Halted: no cycles run and time stands still until reset.
  uint64_t tb = s.tb;
  uint32_t dec = s.dec;
  EXPECT_EQ(0, PPCExecute(1000));
  EXPECT_EQ(tb, s.tb);
  EXPECT_EQ(dec, s.dec);
  EXPECT_EQ(1u, PPCGetTotalCycles());
  // Reset goes to the ROM vector, so a loop must be there for the five cycles that show the core
  // running again.
  rom.Load(0x100, Nops(0));
  PPCReset();
  EXPECT_FALSE(s.halted);
  EXPECT_EQ(5, PPCExecute(5));
}

TEST_F(Core, SequentialFetchCrossesIntoTheNextRegion)
{
  PPCTest::CFlatRAMBus low(0x1000), high(0x1000);
  high.guestBase = 0x1000;
  // Region ends are inclusive, and an entry with a null pointer closes the table. Loads into high
  // use offsets from its start, so offset 0 is fetched at 0x1000.
  PPCFetchRegion table[] = { { 0, 0xFFF, low.Words() }, { 0x1000, 0x1FFF, high.Words() }, { 0, 0, nullptr } };
  PPCSetFetchRegions(table);
  low.Load(0xFF8, { LI(3, 1), LI(4, 2) });
  high.Load(0x0, { LI(5, 3), B(0) });
  s.npc = 0xFF8;
  EXPECT_EQ(4, PPCExecute(4));
  EXPECT_EQ(3u, s.gpr[5]);
  EXPECT_FALSE(s.halted);

  // With nothing after the region the core halts instead of reading past it.
  PPCFetchRegion lowOnly[] = { { 0, 0xFFF, low.Words() }, { 0, 0, nullptr } };
  PPCSetFetchRegions(lowOnly);
  low.Load(0xFFC, { LI(6, 4) });
  s.npc = 0xFFC;
  // The li at 0xFFC, the last word of the region, still runs and counts; the core halts on the
  // fetch from 0x1000.
  EXPECT_EQ(1, PPCExecute(10));
  EXPECT_EQ(4u, s.gpr[6]);
  EXPECT_TRUE(s.halted);
  EXPECT_TRUE(PPCTest::Logged(log.Debug(), "Invalid PC 00001000, previous PC 00000FFC\n"));
}

TEST_F(Core, FetchWrapsFromTheTopOfMemoryToZero)
{
  PPCTest::CFlatRAMBus top(0x1000);
  top.guestBase = 0xFFFFF000;
  // The inclusive end lets a region reach 0xFFFFFFFF; an exclusive one would overflow to 0.
  PPCFetchRegion table[] = { { 0, kRamSize - 1, ram.Words() }, { 0xFFFFF000, 0xFFFFFFFF, top.Words() }, { 0, 0, nullptr } };
  PPCSetFetchRegions(table);
  top.Load(0xFFC, { LI(3, 7) });
  ram.Load(0, { LI(4, 8), B(0) });
  s.npc = 0xFFFFFFFC;
  EXPECT_EQ(3, PPCExecute(3));
  EXPECT_EQ(7u, s.gpr[3]);
  EXPECT_EQ(8u, s.gpr[4]);
}

TEST_F(Core, NewFetchRegionsReplaceTheCachedOne)
{
  Program(0x1000, { LI(3, 1), B(0) });
  PPCExecute(2);
  EXPECT_EQ(1u, s.gpr[3]);

  PPCTest::CFlatRAMBus other(0x2000);
  other.Load(0x1000, { LI(3, 2), B(0) });
  // The same address now maps to other words, so running the old li would leave r3 at 1.
  PPCFetchRegion table[] = { { 0, 0x1FFF, other.Words() }, { 0, 0, nullptr } };
  PPCSetFetchRegions(table);
  s.npc = 0x1000;
  PPCExecute(2);
  EXPECT_EQ(2u, s.gpr[3]);
}

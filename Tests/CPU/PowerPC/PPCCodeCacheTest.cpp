// Decoded instructions: each way memory can change under code that already
// ran makes the core run the new instructions, and the direct RAM path
// serves aligned RAM accesses while every other access reaches the bus.

#include "PPCEncode.h"
#include "PPCTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace PPCEncode;
using PPCTest::CoreFixture;

namespace
{
  class CodeCache : public CoreFixture
  {
  protected:
    // Puts a word into RAM behind the core's back, as memory whose owner does
    // not report the change would.
    void PokeWord(uint32_t addr, uint32_t word)
    {
      std::memcpy(ram.HostBytes() + addr, &word, 4);
    }
  };

  struct StoreCase
  {
    const char *name;
    uint32_t store;   // stores r4 (or f4, or r4 onwards) over the word at 0x1000
    uint32_t r4;      // value it stores
  };
}

// The program at 0x1000 overwrites its own first instruction (li r3,1 with
// li r3,2) and branches back to it: the second pass runs the new one.
TEST_F(CodeCache, StoresOfTheCoreOverCodeThatRanAreRunAnew)
{
  const uint32_t li2 = LI(3, 2);
  const StoreCase cases[] = {
    { "stw", STW(4, 5, 0), li2 },
    { "stb into the low byte", STB(4, 5, 3), li2 & 0xFF },
    { "sth", D(44, 4, 5, 2), li2 & 0xFFFF },
    { "stwbrx", X(31, 4, 0, 5, 662), __builtin_bswap32(li2) },
    { "stmw", STMW(30, 5, 0), 0 },
    { "stfd", STFD(4, 5, 0), 0 },
    { "stswi", LSWI(0, 0, 0) /* replaced below */, 0 },
  };
  for (bool direct : { false, true })
  {
    for (const StoreCase &c : cases)
    {
      SCOPED_TRACE(std::string(c.name) + (direct ? " (direct RAM)" : " (bus)"));
      PPCReset();
      s.msr = 0;
      if (direct)
        PPCSetDirectRAM(ram.HostBytes(), kRamSize);
      uint32_t store = c.store;
      if (std::string(c.name) == "stswi")
        store = X(31, 30, 5, 4, 725);   // stswi r30,r5,4
      s.gpr[4] = c.r4;
      s.gpr[5] = 0x1000;
      s.gpr[30] = li2;
      s.gpr[31] = LI(0, 0);
      s.fpr[4] = (uint64_t)li2 << 32 | LI(0, 0);
      Program(0x1000, { LI(3, 1), store, B(-8) });
      PPCExecute(4);
      EXPECT_EQ(2u, s.gpr[3]);
      EXPECT_EQ(li2, ram.Word(0x1000));
    }
  }
}

// A store to a decoded word further on in the same run is seen when the run
// reaches it.
TEST_F(CodeCache, StoreAheadInTheSameRunIsSeen)
{
  s.gpr[4] = LI(3, 1);
  Program(0x1000, { STW(4, 0, 0x1008), NOP(), LI(3, 1), B(0) });
  PPCExecute(4);
  EXPECT_EQ(1u, s.gpr[3]);
  s.gpr[4] = LI(3, 9);
  s.npc = 0x1000;
  PPCExecute(3);
  EXPECT_EQ(9u, s.gpr[3]);
}

TEST_F(CodeCache, HostChangesRunOnlyOnceReported)
{
  Program(0x2000, { LI(3, 1), B(0) });
  PPCExecute(2);
  EXPECT_EQ(1u, s.gpr[3]);

  // Unreported, the decoded instruction still runs.
  PokeWord(0x2000, LI(3, 2));
  s.npc = 0x2000;
  PPCExecute(2);
  EXPECT_EQ(1u, s.gpr[3]);

  // Reported through any range that covers it, the new one runs.
  PPCInvalidateCode(0x1FFE, 4);
  s.npc = 0x2000;
  PPCExecute(2);
  EXPECT_EQ(2u, s.gpr[3]);

  // A range over several pages reaches every page.
  PokeWord(0x2000, LI(3, 3));
  PokeWord(0x5000, LI(3, 4));
  ram.Load(0x5004, { B(0) });
  s.npc = 0x5000;
  PPCExecute(2);
  PPCInvalidateCode(0x1000, 0x5000);
  s.npc = 0x2000;
  PPCExecute(1);
  EXPECT_EQ(3u, s.gpr[3]);
  s.npc = 0x5000;
  PPCExecute(1);
  EXPECT_EQ(4u, s.gpr[3]);

  // A range that wraps past the top of memory is not lost.
  PokeWord(0x2000, LI(3, 5));
  PPCInvalidateCode(0xFFFFFF00, 0x2200);
  s.npc = 0x2000;
  PPCExecute(1);
  EXPECT_EQ(5u, s.gpr[3]);
}

TEST_F(CodeCache, ResetAndNewRegionsForgetDecodedCode)
{
  Program(0x2000, { LI(3, 1), B(0) });
  PPCExecute(2);
  PokeWord(0x2000, LI(3, 2));
  PPCSetFetchRegions(regions);
  s.npc = 0x2000;
  PPCExecute(2);
  EXPECT_EQ(2u, s.gpr[3]);

  PokeWord(0x2000, LI(3, 3));
  PPCReset();
  s.msr = 0;
  s.npc = 0x2000;
  PPCExecute(2);
  EXPECT_EQ(3u, s.gpr[3]);
}

// A bus write that replaces the fetch regions (a bank switch) ends the run
// at once: the next instruction comes from the new memory.
TEST_F(CodeCache, RegionsReplacedInsideAStoreTakeEffectAtTheNextInstruction)
{
  PPCTest::CFlatRAMBus other(kRamSize);
  other.Load(0x1004, { LI(3, 7), B(0) });
  PPCFetchRegion table[] = { { 0, kRamSize - 1, other.Words() }, { 0, 0, nullptr } };
  ram.onWrite = [&](uint32_t addr, int) {
    if (addr == 0x4000)
      PPCSetFetchRegions(table);
  };
  Program(0x1000, { STW(0, 0, 0x4000), LI(3, 1), B(0) });
  EXPECT_EQ(2, PPCExecute(2));
  EXPECT_EQ(7u, s.gpr[3]);
}

TEST_F(CodeCache, DirectRAMServesAlignedAccessesAndTheBusTheRest)
{
  PPCSetDirectRAM(ram.HostBytes(), 0x10000);
  std::vector<uint32_t> busBytes;
  ram.onAccess = [&](uint32_t addr, bool) { busBytes.push_back(addr); };
  ram.Load(0x100, { 0x11223344, 0x55667788 });
  ram.Load(0xFFF8, { 0xAABBCCDD, 0xEEFF0011 });
  ram.Load(0x10000, { 0x99887766 });
  struct Case
  {
    const char *name;
    uint32_t load;
    uint32_t ea;
    uint32_t expected;
    bool viaBus;
  };
  const Case cases[] = {
    { "lbz", LBZ(3, 6, 0), 0x101, 0x22, false },
    { "lhz", D(40, 3, 6, 0), 0x102, 0x3344, false },
    { "lhz misaligned", D(40, 3, 6, 0), 0x103, 0x4455, true },
    { "lha", D(42, 3, 6, 0), 0x104, 0x5566, false },
    { "lwz", LWZ(3, 6, 0), 0x104, 0x55667788, false },
    { "lwz misaligned", LWZ(3, 6, 0), 0x102, 0x33445566, true },
    { "lwz last word", LWZ(3, 6, 0), 0xFFFC, 0xEEFF0011, false },
    { "lwz beyond", LWZ(3, 6, 0), 0x10000, 0x99887766, true },
    { "lwbrx", X(31, 3, 0, 6, 534), 0x100, 0x44332211, false },
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    busBytes.clear();
    s.gpr[6] = c.ea;
    Program(0x1000, { c.load, B(0) });
    PPCExecute(1);
    EXPECT_EQ(c.expected, s.gpr[3]);
    EXPECT_EQ(c.viaBus, !busBytes.empty());
  }

  // lfd across the end of the direct RAM goes to the bus; inside it does not.
  busBytes.clear();
  s.gpr[6] = 0xFFF8;
  Program(0x1000, { LFD(1, 6, 0), B(0) });
  PPCExecute(1);
  EXPECT_EQ(0xAABBCCDDEEFF0011ull, s.fpr[1]);
  EXPECT_TRUE(busBytes.empty());
  s.gpr[6] = 0xFFFC;
  Program(0x1000, { LFD(1, 6, 0), B(0) });
  PPCExecute(1);
  EXPECT_EQ(0xEEFF001199887766ull, s.fpr[1]);
  EXPECT_FALSE(busBytes.empty());

  // Stores: aligned ones land without the bus, a misaligned one through it.
  busBytes.clear();
  s.gpr[4] = 0x01020304;
  s.gpr[6] = 0x200;
  Program(0x1000, { STW(4, 6, 0), STB(4, 6, 5), D(44, 4, 6, 6), B(0) });
  PPCExecute(3);
  EXPECT_EQ(0x01020304u, ram.Word(0x200));
  EXPECT_EQ(0x00040304u, ram.Word(0x204));
  EXPECT_TRUE(busBytes.empty());
  Program(0x1000, { STW(4, 6, 9), B(0) });
  PPCExecute(1);
  EXPECT_EQ(0x01020304u, ram.Word(0x208) << 8 | ram.Word(0x20C) >> 24);
  EXPECT_EQ(4u, busBytes.size());

  // Attaching a bus drops the direct RAM.
  PPCAttachBus(&ram);
  busBytes.clear();
  s.gpr[6] = 0x100;
  Program(0x1000, { LWZ(3, 6, 0), B(0) });
  PPCExecute(1);
  EXPECT_EQ(4u, busBytes.size());
}

// Runs that go on across taken branches still end on the instruction after
// which the decrementer triggers: DEC = 3 with divisor 10 triggers after the
// 40th instruction of a two-instruction loop, wherever in the loop that is.
TEST_F(CodeCache, BranchesInsideARunStopAtTheDecrementerTrigger)
{
  for (uint32_t start : { 0x1000u, 0x1004u })
  {
    SCOPED_TRACE(start);
    PPCReset();
    s.msr = MSR_EE;
    PPCSetTimebaseDivisor(10);
    PPCWriteSPR(22, 3);
    s.gpr[3] = 0;
    ram.Load(0x900, { B(0) });
    Program(0x1000, { ADDI(3, 3, 1), B(-4) });
    s.npc = start;
    EXPECT_EQ(100, PPCExecute(100));
    EXPECT_EQ(20u, s.gpr[3]);
    EXPECT_EQ(start, s.srr0);   // 40 instructions on: the same place in the loop
    EXPECT_EQ(0x900u, s.npc);
  }
}

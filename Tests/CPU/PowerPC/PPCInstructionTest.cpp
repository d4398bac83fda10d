// PowerPC integer, branch, load and store instructions: the cases where the
// core fixes what the architecture leaves open, and forms that the external
// vectors do not reach.

#include "PPCEncode.h"
#include "PPCTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace PPCEncode;
using PPCTest::CoreFixture;

namespace
{
  // One general register by number, used both to set inputs and to state expected values.
  struct Reg
  {
    unsigned n;
    uint32_t v;
  };
  // One aligned memory word. The core is big-endian, so the top byte of word is the one at addr:
  // 0xAB000000 at address 0 makes a byte load from 0 return 0xAB.
  struct Mem
  {
    uint32_t addr;
    uint32_t word;
  };

  // A short program with its starting state and expected results. Expectations left out are not
  // compared, and zero can still be demanded through the optionals. Rows name their fields in
  // declaration order, as C++ requires of designated initializers.
  struct Case
  {
    const char *name = "";
    std::vector<uint32_t> program = {};  // each word runs once, in order
    std::vector<Reg> gprIn = {};
    uint32_t xerIn = 0;
    uint32_t ctrIn = 0;
    std::vector<Mem> memIn = {};
    std::vector<Reg> gprOut = {};
    std::optional<uint32_t> xerOut = {};
    std::optional<uint32_t> crOut = {};
    std::optional<uint32_t> ctrOut = {};
    std::optional<uint32_t> lrOut = {};
    // The address of the next instruction once the program has run, which shows whether a branch
    // was taken and where to.
    std::optional<uint32_t> npcOut = {};
    std::vector<Mem> memOut = {};
  };

  // Runs a row's program on the shared core state and RAM. Since rows in a test follow one another
  // on that state, Check resets what they depend on beforehand and clears the listed memory
  // afterwards.
  class Instructions : public CoreFixture
  {
  protected:
    // A taken branch must be the last word of a program. The instruction count equals the number
    // of words, so execution stops at the branch and npc holds its target before anything there
    // runs.
    void Check(const Case &c)
    {
      SCOPED_TRACE(c.name);
      // Recognizable filler that differs per register. The string loads rely on it: r13 must still
      // read 0xDEAD000D after a 32-byte lswi into r5 to r12.
      for (unsigned i = 0; i < 32; i++)
        s.gpr[i] = 0xDEAD0000 + i;
      for (const Reg &r : c.gprIn)
        s.gpr[r.n] = r.v;
      s.xer = c.xerIn;
      s.ctr = c.ctrIn;
      // An arbitrary LR value that no row expects, so a missing link update shows up.
      s.lr = 0x4C4C4C4C;
      SetCRWord(0);
      // Drops a reservation that an earlier row may have left, which could let a stwcx. succeed
      // without its own lwarx.
      s.reserved = 0;
      for (const Mem &m : c.memIn)
        ram.SetWord(m.addr, m.word);
      std::vector<uint32_t> program = c.program;
      // The closing branch to itself is not counted in the PPCExecute argument, which uses the
      // size of c.program.
      program.push_back(B(0));
      Program(0x1000, program);
      PPCExecute((int)c.program.size());
      EXPECT_FALSE(s.halted);
      for (const Reg &r : c.gprOut)
        EXPECT_EQ(r.v, s.gpr[r.n]) << "r" << r.n;
      if (c.xerOut)
      {
        EXPECT_EQ(*c.xerOut, s.xer) << "xer";
      }
      if (c.crOut)
      {
        EXPECT_EQ(*c.crOut, GetCR()) << "cr";
      }
      if (c.ctrOut)
      {
        EXPECT_EQ(*c.ctrOut, s.ctr) << "ctr";
      }
      if (c.lrOut)
      {
        EXPECT_EQ(*c.lrOut, s.lr) << "lr";
      }
      if (c.npcOut)
      {
        EXPECT_EQ(*c.npcOut, s.npc) << "npc";
      }
      for (const Mem &m : c.memOut)
        EXPECT_EQ(m.word, ram.Word(m.addr)) << std::hex << m.addr;
      // Zeroes the words that the row listed, as inputs or as results, so the next row starts
      // without them. A row whose store appears in neither list leaves that word behind for later
      // rows. The loop goes over pointers to avoid copying the vectors.
      for (const auto *list : { &c.memIn, &c.memOut })
      {
        for (const Mem &m : *list)
          ram.SetWord(m.addr, 0);
      }
    }
  };

  // These are XER bits. SO has a different position in CR field 0 (0x10000000), hence the separate
  // CR0_SO below; SO and LT have the same value but belong to different registers.
  constexpr uint32_t SO = 0x80000000, OV = 0x40000000, CA = 0x20000000;
  constexpr uint32_t LT = 0x80000000, GT = 0x40000000, EQ = 0x20000000, CR0_SO = 0x10000000;
}

// Division that has no defined quotient gives the dividend's sign spread over the word: 5 / 0 is
// 0, while -5 / 0 and 0x80000000 / -1 are 0xFFFFFFFF. Without the overflow option XER is
// untouched, even CA.
TEST_F(Instructions, Arithmetic)
{
  // OV reflects the latest operation, while SO stays set: -7 / 2 gives -3 and turns SO | OV into
  // SO. Record forms must see the new SO, so 0x7FFFFFFF + 1 gives LT | CR0_SO. subfme computes ~rA
  // + CA - 1: for 0xFFFFFFFF that is 0xFFFFFFFF without carry in, and 0 with carry out when CA was
  // set.
  const Case cases[] = {
    { .name = "addi with rA = 0 ignores GPR 0", .program = { ADDI(3, 0, -1) }, .gprIn = { { 0, 0x1234 } },
      .gprOut = { { 3, 0xFFFFFFFF } } },
    { .name = "addis with rA = 0", .program = { ADDIS(3, 0, 0x8001) }, .gprIn = { { 0, 0x1234 } },
      .gprOut = { { 3, 0x80010000 } } },
    { .name = "addic reads GPR 0", .program = { ADDIC(3, 0, -1) }, .gprIn = { { 0, 1 } },
      .gprOut = { { 3, 0 } }, .xerOut = CA },
    { .name = "divw 5 / 0", .program = { DIVW(3, 4, 5) }, .gprIn = { { 4, 5 }, { 5, 0 } }, .xerIn = CA,
      .gprOut = { { 3, 0 } }, .xerOut = CA },
    { .name = "divw -5 / 0", .program = { DIVW(3, 4, 5) }, .gprIn = { { 4, 0xFFFFFFFB }, { 5, 0 } },
      .gprOut = { { 3, 0xFFFFFFFF } }, .xerOut = 0 },
    { .name = "divw 0x80000000 / -1", .program = { DIVW(3, 4, 5) }, .gprIn = { { 4, 0x80000000 }, { 5, 0xFFFFFFFF } },
      .gprOut = { { 3, 0xFFFFFFFF } }, .xerOut = 0 },
    { .name = "divwo. 5 / 0", .program = { DIVW(3, 4, 5, 1, 1) }, .gprIn = { { 4, 5 }, { 5, 0 } },
      .gprOut = { { 3, 0 } }, .xerOut = SO | OV, .crOut = EQ | CR0_SO },
    { .name = "divwo. -5 / 0", .program = { DIVW(3, 4, 5, 1, 1) }, .gprIn = { { 4, 0xFFFFFFFB }, { 5, 0 } },
      .gprOut = { { 3, 0xFFFFFFFF } }, .xerOut = SO | OV, .crOut = LT | CR0_SO },
    { .name = "divwo. 0x80000000 / -1", .program = { DIVW(3, 4, 5, 1, 1) }, .gprIn = { { 4, 0x80000000 }, { 5, 0xFFFFFFFF } },
      .gprOut = { { 3, 0xFFFFFFFF } }, .xerOut = SO | OV, .crOut = LT | CR0_SO },
    { .name = "divwo clears OV and keeps SO", .program = { DIVW(3, 4, 5, 1, 0) }, .gprIn = { { 4, 0xFFFFFFF9 }, { 5, 2 } },
      .xerIn = SO | OV, .gprOut = { { 3, 0xFFFFFFFD } }, .xerOut = SO },
    { .name = "divwu by 0", .program = { DIVWU(3, 4, 5) }, .gprIn = { { 4, 0xFFFFFFFF }, { 5, 0 } },
      .gprOut = { { 3, 0 } }, .xerOut = 0 },
    { .name = "divwuo by 0", .program = { DIVWU(3, 4, 5, 1, 0) }, .gprIn = { { 4, 7 }, { 5, 0 } },
      .gprOut = { { 3, 0 } }, .xerOut = SO | OV },
    { .name = "nego. of 0x80000000", .program = { NEG(3, 4, 1, 1) }, .gprIn = { { 4, 0x80000000 } },
      .gprOut = { { 3, 0x80000000 } }, .xerOut = SO | OV, .crOut = LT | CR0_SO },
    { .name = "nego of another value clears OV, keeps SO", .program = { NEG(3, 4, 1, 0) }, .gprIn = { { 4, 5 } },
      .xerIn = SO | OV, .gprOut = { { 3, 0xFFFFFFFB } }, .xerOut = SO },
    { .name = "subfme of 0xFFFFFFFF without carry", .program = { SUBFME(3, 4) }, .gprIn = { { 4, 0xFFFFFFFF } },
      .gprOut = { { 3, 0xFFFFFFFF } }, .xerOut = 0 },
    { .name = "subfme of 0xFFFFFFFF with carry", .program = { SUBFME(3, 4) }, .gprIn = { { 4, 0xFFFFFFFF } }, .xerIn = CA,
      .gprOut = { { 3, 0 } }, .xerOut = CA },
    { .name = "addo. records SO after its own overflow", .program = { ADD(3, 4, 5, 1, 1) },
      .gprIn = { { 4, 0x7FFFFFFF }, { 5, 1 } }, .gprOut = { { 3, 0x80000000 } }, .xerOut = SO | OV, .crOut = LT | CR0_SO },
    { .name = "mullwo overflow", .program = { MULLW(3, 4, 5, 1, 0) }, .gprIn = { { 4, 0x10000 }, { 5, 0x10000 } },
      .gprOut = { { 3, 0 } }, .xerOut = SO | OV },
  };
  for (const auto &c : cases)
    Check(c);
}

// Shift counts use six bits, so 0x41 shifts by 1 and counts from 32 to 63 empty the word, or fill
// it with the sign for sraw. sraw sets CA if the value is negative and a one bit was shifted out:
// 0xFFFFFF00 by 8 loses just zeros and clears it.
TEST_F(Instructions, LogicShiftAndCompare)
{
  // rlwinm rotates 0x12345678 left by 8 to 0x34567812; the mask from bit 28 round to bit 3 is
  // 0xF000000F, leaving 0x30000002. Code 540 is 512 + 28, and 28 is the code of and. In cmp, -1 <
  // 1 with SO set gives 9 in field 2, or 0x00900000. mcrxr moves the top four XER bits to CR and
  // clears them.
  const Case cases[] = {
    { .name = "slw by 32", .program = { SLW(3, 4, 5) }, .gprIn = { { 4, 0xFFFFFFFF }, { 5, 32 } }, .gprOut = { { 3, 0 } } },
    { .name = "slw uses six bits of rB", .program = { SLW(3, 4, 5) }, .gprIn = { { 4, 1 }, { 5, 0x41 } }, .gprOut = { { 3, 2 } } },
    { .name = "srw by 32", .program = { SRW(3, 4, 5) }, .gprIn = { { 4, 0xFFFFFFFF }, { 5, 32 } }, .gprOut = { { 3, 0 } } },
    { .name = "sraw negative by 40", .program = { SRAW(3, 4, 5) }, .gprIn = { { 4, 0x80000000 }, { 5, 40 } },
      .gprOut = { { 3, 0xFFFFFFFF } }, .xerOut = CA },
    { .name = "sraw positive by 40", .program = { SRAW(3, 4, 5) }, .gprIn = { { 4, 0x7FFFFFFF }, { 5, 40 } }, .xerIn = CA,
      .gprOut = { { 3, 0 } }, .xerOut = 0 },
    { .name = "sraw negative, only zeros shifted out", .program = { SRAW(3, 4, 5) }, .gprIn = { { 4, 0xFFFFFF00 }, { 5, 8 } },
      .xerIn = CA, .gprOut = { { 3, 0xFFFFFFFF } }, .xerOut = 0 },
    { .name = "srawi by 0 clears CA", .program = { SRAWI(3, 4, 0) }, .gprIn = { { 4, 0x80000001 } }, .xerIn = CA,
      .gprOut = { { 3, 0x80000001 } }, .xerOut = 0 },
    { .name = "extended code 540 runs and", .program = { X(31, 4, 3, 5, 540, 1) }, .gprIn = { { 4, 0xF0F0 }, { 5, 0x0FF0 } },
      .gprOut = { { 3, 0x00F0 } }, .crOut = GT },
    { .name = "rlwinm with wrapping mask", .program = { RLWINM(3, 4, 8, 28, 3) }, .gprIn = { { 4, 0x12345678 } },
      .gprOut = { { 3, 0x30000002 } } },
    { .name = "cmp with L set compares words", .program = { CMP(2, 1, 4, 5) }, .gprIn = { { 4, 0xFFFFFFFF }, { 5, 1 } },
      .xerIn = SO, .crOut = 0x00900000 },
    { .name = "cmp without L", .program = { CMP(2, 0, 4, 5) }, .gprIn = { { 4, 0xFFFFFFFF }, { 5, 1 } },
      .xerIn = SO, .crOut = 0x00900000 },
    { .name = "mcrxr", .program = { X(31, 3 << 2, 0, 0, 512) }, .xerIn = 0xE000007F, .xerOut = 0x0000007F,
      .crOut = 0x000E0000 },
  };
  for (const auto &c : cases)
    Check(c);
}

// The counter is decremented before it is tested, so CTR = 1 ends a bdnz loop, and CTR = 0 wraps
// to 0xFFFFFFFF and a bdz falls through.
TEST_F(Instructions, Branches)
{
  // Check clears CR, so the bcl that needs the EQ bit is not taken. The bclrl is the third word,
  // at 0x1008: it must read the target 0x2000 from LR before replacing it with 0x100C. With BO =
  // 16, bcctr decrements 0x2005 to 0x2004 and jumps there.
  const Case cases[] = {
    { .name = "bdnz with CTR = 1 falls through", .program = { BDNZ(-0x100) }, .ctrIn = 1, .ctrOut = 0, .npcOut = 0x1004 },
    { .name = "bdnz with CTR = 2 branches", .program = { BDNZ(-0x100) }, .ctrIn = 2, .ctrOut = 1, .npcOut = 0xF00 },
    { .name = "bdz with CTR = 0 wraps and falls through", .program = { BC(18, 0, 0x40) }, .ctrIn = 0,
      .ctrOut = 0xFFFFFFFF, .npcOut = 0x1004 },
    { .name = "bcl not taken still writes LR", .program = { BC(12, 2, 0x40, 0, 1) }, .lrOut = 0x1004, .npcOut = 0x1004 },
    { .name = "bl", .program = { B(0x100, 0, 1) }, .lrOut = 0x1004, .npcOut = 0x1100 },
    { .name = "ba", .program = { B(0x2000, 1, 0) }, .npcOut = 0x2000 },
    { .name = "bclrl branches to the old LR", .program = { LI(3, 0x2000), MTSPR(8, 3), BCLR(20, 0, 1) },
      .lrOut = 0x100C, .npcOut = 0x2000 },
    { .name = "bcctr ignores the low two bits", .program = { LI(3, 0x2003), MTSPR(9, 3), BCCTR(20, 0) }, .npcOut = 0x2000 },
    { .name = "bcctr with BO[2] clear branches to the decremented CTR", .program = { LI(3, 0x2005), MTSPR(9, 3), BCCTR(16, 0) },
      .ctrOut = 0x2004, .npcOut = 0x2004 },
  };
  for (const auto &c : cases)
    Check(c);
}

// These rows mostly settle the order of reads and writes when one register is both base and data.
// The address is formed from the old rA, and stwu also stores the old value.
TEST_F(Instructions, LoadsAndStores)
{
  // lswi fills registers from the top byte and zeroes the rest, so the last 2 of 10 bytes become
  // 0x090A0000. An A field of 0 means address zero for lbz but GPR 0 for lbzu. In the last row
  // mfcr saves the CR of the first stwcx. in r0, before the second, with the reservation used up,
  // clears EQ; 0x4020 must stay 0.
  const Case cases[] = {
    { .name = "lwzu r3,4(r3): EA wins over the loaded value", .program = { LWZU(3, 3, 4) }, .gprIn = { { 3, 0x4000 } },
      .memIn = { { 0x4004, 0x11223344 } }, .gprOut = { { 3, 0x4004 } } },
    { .name = "lwz misaligned", .program = { LWZ(3, 4, 1) }, .gprIn = { { 4, 0x4000 } },
      .memIn = { { 0x4000, 0x11223344 }, { 0x4004, 0x55667788 } }, .gprOut = { { 3, 0x22334455 } } },
    { .name = "lbz r3,0(0) reads address 0", .program = { LBZ(3, 0, 0) }, .gprIn = { { 0, 0x4000 } },
      .memIn = { { 0x0000, 0xAB000000 }, { 0x4000, 0xCD000000 } }, .gprOut = { { 3, 0xAB } } },
    { .name = "lbzu with rA field 0 uses GPR 0", .program = { LBZU(3, 0, 1) }, .gprIn = { { 0, 0x4000 } },
      .memIn = { { 0x4000, 0x00EF0000 } }, .gprOut = { { 3, 0xEF }, { 0, 0x4001 } } },
    { .name = "stwu stores rS before rA changes", .program = { STWU(3, 3, 4) }, .gprIn = { { 3, 0x4000 } },
      .gprOut = { { 3, 0x4004 } }, .memOut = { { 0x4004, 0x4000 } } },
    { .name = "lswi r30,r4,10 wraps into r0", .program = { LSWI(30, 4, 10) }, .gprIn = { { 4, 0x4000 } },
      .memIn = { { 0x4000, 0x01020304 }, { 0x4004, 0x05060708 }, { 0x4008, 0x090A0B0C } },
      .gprOut = { { 30, 0x01020304 }, { 31, 0x05060708 }, { 0, 0x090A0000 } } },
    { .name = "lswi with NB 0 moves 32 bytes", .program = { LSWI(5, 4, 0) }, .gprIn = { { 4, 0x4000 } },
      .memIn = { { 0x4000, 0x01020304 }, { 0x401C, 0xAABBCCDD } },
      .gprOut = { { 5, 0x01020304 }, { 12, 0xAABBCCDD }, { 13, 0xDEAD000D } } },
    { .name = "lswx with a count of 0 changes nothing", .program = { LSWX(5, 4, 6) }, .gprIn = { { 4, 0x4000 }, { 6, 0 } },
      .xerIn = 0, .memIn = { { 0x4000, 0x01020304 } }, .gprOut = { { 5, 0xDEAD0005 } } },
    { .name = "lmw overwrites an rA inside its range", .program = { LMW(29, 30, 0) }, .gprIn = { { 30, 0x4000 } },
      .memIn = { { 0x4000, 1 }, { 0x4004, 2 }, { 0x4008, 3 } }, .gprOut = { { 29, 1 }, { 30, 2 }, { 31, 3 } } },
    { .name = "stwcx. stores at another address while reserved, then fails",
      .program = { LWARX(3, 0, 4), STWCX(5, 0, 6), X(31, 0, 0, 0, 19) /* mfcr r0 */, STWCX(5, 0, 7) },
      .gprIn = { { 4, 0x4000 }, { 5, 0x99 }, { 6, 0x4010 }, { 7, 0x4020 } }, .xerIn = SO,
      .memIn = { { 0x4000, 0x77 } },
      .gprOut = { { 3, 0x77 }, { 0, EQ | CR0_SO } }, .crOut = CR0_SO,
      .memOut = { { 0x4010, 0x99 }, { 0x4020, 0 } } },
  };
  for (const auto &c : cases)
    Check(c);
}

// PowerPC floating point: the opcode slots, the reduced FPSCR, single
// rounding, the two-rounding multiply-add, the full-precision estimates,
// integer conversion with its rounding modes and clamps, select, compare, the
// FPSCR instructions and the floating-point loads and stores.

#include "PPCEncode.h"
#include "PPCTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <optional>
#include <vector>

using namespace PPCEncode;
using PPCTest::CoreFixture;

namespace
{
  // Expected values are compared as raw 64-bit patterns, because == on doubles would treat -0.0
  // and +0.0 as equal and could not match any NaN.
  constexpr uint64_t Bits(double d) { return std::bit_cast<uint64_t>(d); }

  // The two signalling patterns have bit 51, the quiet bit, clear and a nonzero fraction; they
  // differ in sign and payload, so a result shows which operand it came from. ORing
  // 0x0008000000000000 into kSNaN gives its quiet form.
  constexpr uint64_t kSNaN = 0x7FF0000000000001ull;
  constexpr uint64_t kSNaN2 = 0xFFF4000000000000ull;
  constexpr uint64_t kQNaN = 0x7FF8000000000000ull;

  // One floating-point register by number, with its contents as raw bits, so that integers and NaN
  // payloads can be listed as easily as doubles.
  struct FReg
  {
    unsigned n;
    uint64_t v;
  };

  // One instruction with its starting state and expected results. The tables use designated
  // initializers, which C++ requires in declaration order, so a new field must be placed where the
  // existing rows can still name their fields in sequence.
  struct FCase
  {
    const char *name = "";
    uint32_t word = 0;
    uint32_t fpscrIn = 0;
    std::vector<FReg> in = {};
    std::vector<FReg> out = {};
    // An empty optional means that the register is not compared. This keeps "expect zero"
    // (.fpscrOut = 0) distinct from "not stated".
    std::optional<uint32_t> fpscrOut = {};
    std::optional<uint32_t> crOut = {};
  };

  // Runs table rows on the fixture's core state s. Rows in one test share that state, so Check
  // sets up again the registers that a row depends on before it runs the word.
  class Float : public CoreFixture
  {
  protected:
    // Loads the row's state, runs its single word at 0x1000 and compares what the row lists.
    // Registers missing from c.out are not checked.
    void Check(const FCase &c)
    {
      SCOPED_TRACE(c.name);
      // Each register starts with a different value, so reading the wrong operand changes the
      // result. In the fmul row f3 is left at 103.0: using frB in place of frC would give 309.0,
      // not -6.0. This fill must come before the row's own inputs, which overwrite it.
      for (unsigned i = 0; i < 32; i++)
        s.fpr[i] = Bits(100.0 + i);
      for (const FReg &r : c.in)
        s.fpr[r.n] = r.v;
      s.fpscr = c.fpscrIn;
      // With CR cleared first, crOut describes the whole register: an instruction that writes a
      // second field by mistake fails too.
      SetCRWord(0);
      // The branch to itself gives the core a defined instruction after the tested word; the count
      // of 1 below stops before it runs.
      Program(0x1000, { c.word, B(0) });
      PPCExecute(1);
      EXPECT_FALSE(s.halted);
      for (const FReg &r : c.out)
        EXPECT_EQ(r.v, s.fpr[r.n]) << "f" << r.n << std::hex << " = " << s.fpr[r.n];
      if (c.fpscrOut)
      {
        EXPECT_EQ(*c.fpscrOut, s.fpscr) << "fpscr";
      }
      if (c.crOut)
      {
        EXPECT_EQ(*c.crOut, GetCR()) << "cr";
      }
    }
  };

  // Opcode-63 and opcode-59 A-form words: frD = 1, frA = 2, frB = 3, frC = 4.
  constexpr uint32_t F63(unsigned xo, unsigned rc = 0) { return FA(63, xo, 1, 2, 3, 4, rc); }
  // The same register layout as F63, so a row can switch between double and single by changing the
  // helper. The multiply-add forms compute frA * frC + frB, which is f2 * f4 + f3 here.
  constexpr uint32_t F59(unsigned xo, unsigned rc = 0) { return FA(59, xo, 1, 2, 3, 4, rc); }
  // The forms that must have frC = 0.
  constexpr uint32_t F63B(unsigned xo, unsigned rc = 0) { return FA(63, xo, 1, 2, 3, 0, rc); }
  // With frC = 0 the ten-bit extended code is just xo. A nonzero frC would select a different
  // table slot, which is invalid for these instructions.
  constexpr uint32_t F59B(unsigned xo, unsigned rc = 0) { return FA(59, xo, 1, 2, 3, 0, rc); }
}

// Most rows also pin the result class in FPSCR bits 0x1F000: 0x4000 is a positive normal, 0x8000 a
// negative normal, 0x2000 +0, 0x9000 -infinity, 0x14000 a positive denormal and 0x11000 a quiet
// NaN. A signalling operand adds FX (0x80000000) and no VXSNAN, while dividing by zero or taking
// the root of -4.0 leaves just the class.
TEST_F(Float, Arithmetic)
{
  // 2^-30 is far below half a unit in the last place of a single 1.0 (2^-24), so fadds drops it,
  // but a double still holds it. That separates the two precisions with the same operands.
  const double tiny = std::ldexp(1.0, -30);
  // (1 + 2^-52) * (1 - 2^-52) is 1 - 2^-104, which rounds to 1.0 as a double. Adding -1.0 then
  // gives exactly 0; a fused multiply-add with one rounding would give -2^-104.
  const double e52 = std::ldexp(1.0, -52);
  // Record forms copy the top four FPSCR bits to CR field 1, so 0x80011000 gives 0x08000000. Both
  // frsp rows are ties: 1 + 2^-24 goes down to 1.0, while 1 + 3 * 2^-24 lies midway between 1 +
  // 2^-23 and 1 + 2^-22 and goes up to the latter, whose last bit is even. fres sits under opcode
  // 59 yet must return 1/3 unrounded to single.
  const FCase cases[] = {
    { .name = "fadd of two signalling NaNs", .word = F63B(21), .in = { { 2, kSNaN }, { 3, kSNaN2 } },
      .out = { { 1, kSNaN | 0x0008000000000000ull } }, .fpscrOut = 0x80000000 | 0x11000 },
    { .name = "fadd. records CR1 with FX", .word = F63B(21, 1), .in = { { 2, kSNaN }, { 3, Bits(1.0) } },
      .fpscrOut = 0x80011000, .crOut = 0x08000000 },
    { .name = "fadds rounds to single", .word = F59B(21), .in = { { 2, Bits(1.0) }, { 3, Bits(tiny) } },
      .out = { { 1, Bits(1.0) } }, .fpscrOut = 0x4000 },
    { .name = "fadd keeps double precision", .word = F63B(21), .in = { { 2, Bits(1.0) }, { 3, Bits(tiny) } },
      .out = { { 1, Bits(1.0 + tiny) } }, .fpscrOut = 0x4000 },
    { .name = "fsub to +zero", .word = F63B(20), .in = { { 2, Bits(2.0) }, { 3, Bits(2.0) } },
      .out = { { 1, Bits(0.0) } }, .fpscrOut = 0x2000 },
    { .name = "fmul uses frC", .word = F63(25), .in = { { 2, Bits(3.0) }, { 4, Bits(-2.0) } },
      .out = { { 1, Bits(-6.0) } }, .fpscrOut = 0x8000 },
    { .name = "fmul underflows to a denormal", .word = F63(25), .in = { { 2, Bits(std::ldexp(1.0, -1000)) }, { 4, Bits(std::ldexp(1.0, -30)) } },
      .out = { { 1, Bits(std::ldexp(1.0, -1030)) } }, .fpscrOut = 0x14000 },
    { .name = "fmuls overflows to infinity", .word = F59(25), .in = { { 2, Bits(1e30) }, { 4, Bits(-1e30) } },
      .out = { { 1, Bits(-INFINITY) } }, .fpscrOut = 0x9000 },
    { .name = "fdiv by zero sets nothing", .word = F63B(18), .in = { { 2, Bits(1.0) }, { 3, Bits(-0.0) } },
      .out = { { 1, Bits(-INFINITY) } }, .fpscrOut = 0x9000 },
    { .name = "fmadd rounds the product first", .word = F63(29), .in = { { 2, Bits(1.0 + e52) }, { 4, Bits(1.0 - e52) }, { 3, Bits(-1.0) } },
      .out = { { 1, Bits(0.0) } }, .fpscrOut = 0x2000 },
    { .name = "fmsub", .word = F63(28), .in = { { 2, Bits(2.0) }, { 4, Bits(3.0) }, { 3, Bits(1.0) } },
      .out = { { 1, Bits(5.0) } }, .fpscrOut = 0x4000 },
    { .name = "fnmadd", .word = F63(31), .in = { { 2, Bits(2.0) }, { 4, Bits(3.0) }, { 3, Bits(1.0) } },
      .out = { { 1, Bits(-7.0) } }, .fpscrOut = 0x8000 },
    { .name = "fnmsubs", .word = F59(30), .in = { { 2, Bits(2.0) }, { 4, Bits(3.0) }, { 3, Bits(1.0) } },
      .out = { { 1, Bits(-5.0) } }, .fpscrOut = 0x8000 },
    { .name = "fmadd with a signalling frC sets FX", .word = F63(29), .in = { { 4, kSNaN } }, .fpscrOut = 0x80011000 },
    { .name = "fres is a full-precision reciprocal", .word = F59B(24), .in = { { 3, Bits(3.0) } },
      .out = { { 1, Bits(1.0 / 3.0) } }, .fpscrOut = 0x4000 },
    { .name = "frsqrte is a full-precision estimate", .word = F63B(26), .in = { { 3, Bits(2.0) } },
      .out = { { 1, Bits(1.0 / std::sqrt(2.0)) } }, .fpscrOut = 0x4000 },
    { .name = "fsqrt of a negative number is a NaN", .word = F63B(22), .in = { { 3, Bits(-4.0) } }, .fpscrOut = 0x11000 },
    { .name = "fsqrts", .word = F59B(22), .in = { { 3, Bits(2.0) } },
      .out = { { 1, Bits((double)(float)std::sqrt(2.0)) } }, .fpscrOut = 0x4000 },
    { .name = "frsp rounds a tie to even", .word = FX63(12, 1, 0, 3), .in = { { 3, Bits(1.0 + std::ldexp(1.0, -24)) } },
      .out = { { 1, Bits(1.0) } }, .fpscrOut = 0x4000 },
    { .name = "frsp rounds up past the tie", .word = FX63(12, 1, 0, 3), .in = { { 3, Bits(1.0 + 3 * std::ldexp(1.0, -24)) } },
      .out = { { 1, Bits(1.0 + std::ldexp(1.0, -22)) } }, .fpscrOut = 0x4000 },
    { .name = "arithmetic keeps the other FPSCR bits", .word = F63B(21), .fpscrIn = 0x2F0000FB,
      .in = { { 2, Bits(1.0) }, { 3, Bits(1.0) } }, .fpscrOut = 0x2F0040FB },
  };
  for (const auto &c : cases)
    Check(c);
}

// The result is a 32-bit integer in the low word with the high word zero, so -3 is expected as
// 0x00000000FFFFFFFD, not sign-extended. The conversions leave the class bits as they were.
TEST_F(Float, ConversionToInteger)
{
  // fctiw takes its mode from the low two FPSCR bits: 0 nearest, 1 toward zero, 2 toward
  // +infinity, 3 toward -infinity. fctiwz truncates by itself.
  auto fctiw = [](unsigned rc = 0) { return FX63(14, 1, 0, 3, rc); };
  auto fctiwz = [] { return FX63(15, 1, 0, 3); };
  // In nearest mode a tie goes away from zero: 2.5 gives 3 and -2.5 gives -3. Values out of range
  // clamp to the nearer limit, so 3e9 becomes 0x7FFFFFFF and -3e9 becomes 0x80000000; a NaN also
  // gives 0x80000000. The signalling NaN row starts with class 0x4000 to show that just FX is
  // added.
  const FCase cases[] = {
    { .name = "2.5 to nearest", .word = fctiw(), .in = { { 3, Bits(2.5) } }, .out = { { 1, 3 } }, .fpscrOut = 0 },
    { .name = "-2.5 to nearest", .word = fctiw(), .in = { { 3, Bits(-2.5) } }, .out = { { 1, 0xFFFFFFFD } } },
    { .name = "2.1 toward +infinity", .word = fctiw(), .fpscrIn = 2, .in = { { 3, Bits(2.1) } }, .out = { { 1, 3 } } },
    { .name = "-2.1 toward -infinity", .word = fctiw(), .fpscrIn = 3, .in = { { 3, Bits(-2.1) } }, .out = { { 1, 0xFFFFFFFD } } },
    { .name = "-2.9 toward zero by RN", .word = fctiw(), .fpscrIn = 1, .in = { { 3, Bits(-2.9) } }, .out = { { 1, 0xFFFFFFFE } } },
    { .name = "fctiwz of -2.9", .word = fctiwz(), .fpscrIn = 2, .in = { { 3, Bits(-2.9) } }, .out = { { 1, 0xFFFFFFFE } } },
    { .name = "3e9 clamps", .word = fctiw(), .in = { { 3, Bits(3e9) } }, .out = { { 1, 0x7FFFFFFF } } },
    { .name = "-3e9 clamps", .word = fctiw(), .in = { { 3, Bits(-3e9) } }, .out = { { 1, 0x80000000 } } },
    { .name = "NaN", .word = fctiw(), .in = { { 3, kQNaN } }, .out = { { 1, 0x80000000 } }, .fpscrOut = 0 },
    { .name = "+infinity", .word = fctiw(), .in = { { 3, Bits(INFINITY) } }, .out = { { 1, 0x7FFFFFFF } } },
    { .name = "-infinity", .word = fctiwz(), .in = { { 3, Bits(-INFINITY) } }, .out = { { 1, 0x80000000 } } },
    { .name = "signalling NaN sets FX, FPRF stays", .word = fctiw(1), .fpscrIn = 0x4000,
      .in = { { 3, kSNaN } }, .out = { { 1, 0x80000000 } }, .fpscrOut = 0x80004000, .crOut = 0x08000000 },
  };
  for (const auto &c : cases)
    Check(c);
}

// The select and move rows handle operands as plain bits: fmr and fneg keep a signalling NaN
// signalling and raise nothing. Compares put their result both in the chosen CR field and in FPSCR
// bits 0xF000.
TEST_F(Float, SelectMoveAndCompare)
{
  // Compare words pass the CR field as crfD << 2, since it fills the top three bits of the
  // five-bit D slot; field 3 unordered is therefore 0x00010000. A signalling NaN sets FX and
  // VXSNAN (0x81000000). fcmpo adds VXVC (0x00080000) when FEX is clear; with FEX set, the row
  // with a number beside the signalling NaN has no VXVC, and the row with a quiet NaN has it.
  const FCase cases[] = {
    { .name = "fsel with -0.0 selects frC", .word = F63(23), .in = { { 2, Bits(-0.0) }, { 3, 0xB }, { 4, 0xC } },
      .out = { { 1, 0xC } }, .fpscrOut = 0 },
    { .name = "fsel with a NaN selects frB", .word = F63(23), .in = { { 2, kQNaN }, { 3, 0xB }, { 4, 0xC } },
      .out = { { 1, 0xB } } },
    { .name = "fsel with a negative selects frB", .word = F63(23), .in = { { 2, Bits(-1.0) }, { 3, 0xB }, { 4, 0xC } },
      .out = { { 1, 0xB } } },
    { .name = "fneg. flips a NaN's sign and records CR1", .word = FX63(40, 1, 0, 3, 1), .fpscrIn = 0xA0000000,
      .in = { { 3, kSNaN } }, .out = { { 1, kSNaN | 0x8000000000000000ull } }, .fpscrOut = 0xA0000000, .crOut = 0x0A000000 },
    { .name = "fabs", .word = FX63(264, 1, 0, 3), .in = { { 3, Bits(-2.0) } }, .out = { { 1, Bits(2.0) } } },
    { .name = "fnabs", .word = FX63(136, 1, 0, 3), .in = { { 3, Bits(2.0) } }, .out = { { 1, Bits(-2.0) } } },
    { .name = "fmr", .word = FX63(72, 1, 0, 3), .in = { { 3, kSNaN } }, .out = { { 1, kSNaN } }, .fpscrOut = 0 },
    { .name = "fcmpu quiet NaN: unordered, nothing raised", .word = FX63(0, 3 << 2, 2, 3), .fpscrIn = 0x4000,
      .in = { { 2, kQNaN }, { 3, Bits(1.0) } }, .fpscrOut = 0x1000, .crOut = 0x00010000 },
    { .name = "fcmpo quiet NaN: nothing raised", .word = FX63(32, 3 << 2, 2, 3),
      .in = { { 2, kQNaN }, { 3, Bits(1.0) } }, .fpscrOut = 0x1000, .crOut = 0x00010000 },
    { .name = "fcmpu less", .word = FX63(0, 7 << 2, 2, 3), .in = { { 2, Bits(-1.0) }, { 3, Bits(1.0) } },
      .fpscrOut = 0x8000, .crOut = 0x00000008 },
    { .name = "fcmpu -0 equals +0", .word = FX63(0, 0, 2, 3), .in = { { 2, Bits(-0.0) }, { 3, Bits(0.0) } },
      .fpscrOut = 0x2000, .crOut = 0x20000000 },
    { .name = "fcmpu signalling NaN", .word = FX63(0, 0, 2, 3), .in = { { 2, kSNaN }, { 3, Bits(1.0) } },
      .fpscrOut = 0x81001000, .crOut = 0x10000000 },
    { .name = "fcmpo signalling NaN", .word = FX63(32, 0, 2, 3), .in = { { 2, kSNaN }, { 3, Bits(1.0) } },
      .fpscrOut = 0x81081000, .crOut = 0x10000000 },
    { .name = "fcmpo signalling NaN with FEX already set", .word = FX63(32, 0, 2, 3), .fpscrIn = 0x40000000,
      .in = { { 2, kSNaN }, { 3, Bits(1.0) } }, .fpscrOut = 0xC1001000 },
    { .name = "fcmpo signalling and quiet NaN with FEX set", .word = FX63(32, 0, 2, 3), .fpscrIn = 0x40000000,
      .in = { { 2, kSNaN }, { 3, kQNaN } }, .fpscrOut = 0xC1081000 },
  };
  for (const auto &c : cases)
    Check(c);
}

// FEX and VX (0x60000000) do not respond to the bit instructions. For mcrfs, CR receives the field
// as it was before clearing, and just the exception bits of that field are cleared.
TEST_F(Float, StatusAndControl)
{
  // Immediates and masks are split across register slots. mtfsfi puts its four-bit value in the
  // upper bits of the B slot, hence << 1. The mtfsf mask straddles D and A: 0x01 becomes 0 and 2,
  // and 0x80 becomes 8 and 0. Writing all ones through mask 0x80 gives 0x90000000, because FX and
  // OX are taken and FEX and VX end up clear. mcrfs 3 turns 0x000FF000 into 0x0007F000, dropping
  // VXVC and keeping its three neighbours.
  const FCase cases[] = {
    { .name = "mffs. zero-extends", .word = FX63(583, 1, 0, 0, 1), .fpscrIn = 0x9A0000F1,
      .out = { { 1, 0x9A0000F1 } }, .fpscrOut = 0x9A0000F1, .crOut = 0x09000000 },
    { .name = "mtfsfi 7,1 sets RN only", .word = FX63(134, 7 << 2, 0, 1 << 1), .fpscrIn = 0x12345678,
      .fpscrOut = 0x12345671 },
    { .name = "mtfsfi 0 writes field 0", .word = FX63(134, 0, 0, 0x9 << 1, 1), .fpscrIn = 0x62345678,
      .fpscrOut = 0x92345678, .crOut = 0x09000000 },
    { .name = "mtfsfi 1 writes field 1 only", .word = FX63(134, 1 << 2, 0, 0xA << 1), .fpscrIn = 0x92345678,
      .fpscrOut = 0x9A345678 },
    { .name = "mtfsb1 1 changes nothing", .word = FX63(38, 1, 0, 0), .fpscrIn = 0, .fpscrOut = 0 },
    { .name = "mtfsb0 2 changes nothing", .word = FX63(70, 2, 0, 0), .fpscrIn = 0x20000000, .fpscrOut = 0x20000000 },
    { .name = "mtfsb1 0 sets FX", .word = FX63(38, 0, 0, 0, 1), .fpscrIn = 0, .fpscrOut = 0x80000000, .crOut = 0x08000000 },
    { .name = "mtfsb0 31 clears the low bit", .word = FX63(70, 31, 0, 0), .fpscrIn = 0xFFFFFFFF, .fpscrOut = 0xFFFFFFFE },
    { .name = "mtfsf 0x01 changes only the low field", .word = X(63, 0x01 >> 4, 0x01 << 1 & 0x1F, 3, 711),
      .fpscrIn = 0x12345678, .in = { { 3, 0xFFFFFFFFFFFFFFFFull } }, .fpscrOut = 0x1234567F },
    { .name = "mtfsf 0x80 clears FEX and VX", .word = X(63, 0x80 >> 4, 0x80 << 1 & 0x1F, 3, 711),
      .fpscrIn = 0x00000000, .in = { { 3, 0xFFFFFFFF } }, .fpscrOut = 0x90000000 },
    { .name = "mcrfs 1,1 clears UX ZX XX VXSNAN", .word = X(63, 1 << 2, 1 << 2, 0, 64), .fpscrIn = 0xFFFFFFFF,
      .fpscrOut = 0xF0FFFFFF, .crOut = 0x0F000000 },
    { .name = "mcrfs 0 clears FX and OX", .word = X(63, 7 << 2, 0, 0, 64), .fpscrIn = 0xF0000000,
      .fpscrOut = 0x60000000, .crOut = 0x0000000F },
    { .name = "mcrfs 3 clears VXVC", .word = X(63, 0, 3 << 2, 0, 64), .fpscrIn = 0x000FF000,
      .fpscrOut = 0x0007F000, .crOut = 0xF0000000 },
    { .name = "mcrfs 4 clears nothing", .word = X(63, 0, 4 << 2, 0, 64), .fpscrIn = 0x0000F000,
      .fpscrOut = 0x0000F000, .crOut = 0xF0000000 },
    { .name = "mcrfs 5 clears VXSOFT VXSQRT VXCVI", .word = X(63, 0, 5 << 2, 0, 64), .fpscrIn = 0x00000F00,
      .fpscrOut = 0x00000800, .crOut = 0xF0000000 },
  };
  for (const auto &c : cases)
    Check(c);
}

// The class of an arithmetic result is what every FPSCR reader or writer in
// the same slice sees: fadd f3 = 1.0 + (-3.0) (negative normal, class 0x08000)
// then the instruction under test, with FPSCR 0 before.
TEST_F(Float, ResultClassIsSeenByTheNextFPSCRInstruction)
{
  // The columns are expected values after both instructions. All three are compared in each row,
  // so an instruction that should leave f4 or CR alone is held to that.
  struct Case
  {
    const char *name;
    uint32_t word;
    uint64_t f4;      // FPR 4 afterwards
    uint32_t fpscr;
    uint32_t cr;
  };
  // 1.0 + (-3.0) is -2.0, so the instruction under test starts from 0x8000. mtfsb1 31 adds the low
  // bit to it, giving 0x8001. The later fadd computes 1.0 + 1.0 = 2.0 and must replace the class
  // with 0x4000 rather than merge the two into 0xC000.
  const Case cases[] = {
    { "mffs", FX63(583, 4, 0, 0), 0x8000, 0x8000, 0 },
    { "mcrfs 4", X(63, 0, 4 << 2, 0, 64), 0, 0x8000, 0x80000000 },
    { "mtfsb1 31 keeps the class", FX63(38, 31, 0, 0), 0, 0x8001, 0 },
    { "mtfsfi 4 replaces it", FX63(134, 4 << 2, 0, 0x4 << 1), 0, 0x4000, 0 },
    { "fcmpu replaces it", FX63(0, 0, 1, 1), 0, 0x2000, 0x20000000 },
    { "fadd again: the last class", FA(63, 21, 5, 1, 1), 0, 0x4000, 0 },
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    // The state carries over from row to row, so the FPSCR, CR and f4 left by the previous
    // instruction have to be cleared here.
    s.fpscr = 0;
    SetCRWord(0);
    s.fpr[1] = std::bit_cast<uint64_t>(1.0);
    s.fpr[2] = std::bit_cast<uint64_t>(-3.0);
    s.fpr[4] = 0;
    Program(0x1000, { FA(63, 21, 3, 1, 2), c.word, B(0) });
    // Both words must run in the same call. With two calls of one instruction each, the second
    // would start from the FPSCR as it stands between slices, which is the separate check after
    // the loop.
    PPCExecute(2);
    EXPECT_EQ(c.f4, s.fpr[4]);
    EXPECT_EQ(c.fpscr, s.fpscr);
    EXPECT_EQ(c.cr, GetCR());
  }

  // Between slices the FPSCR holds the class.
  s.fpscr = 0;
  // f1 and f2 still hold 1.0 and -3.0 from the last pass, since none of the tested words writes
  // them.
  Program(0x1000, { FA(63, 21, 3, 1, 2), B(0) });
  PPCExecute(1);
  EXPECT_EQ(0x8000u, s.fpscr);
}

// Multiply forms use frC as an operand, and its five bits overlap the upper half of the ten-bit
// extended code. Their handler therefore has to appear at 32 indexes, while other forms have one
// valid index.
TEST(PPCFloatSlots, FrcFormsFillAll32SlotsAndTheOthersOnlyTheirOwn)
{
  // This test has no fixture, so it initializes the core itself before reading the opcode tables.
  PPCInit(PPCTest::kConfig20);
  struct Slot
  {
    const char *name;
    PPCHandler *table;
    unsigned code;    // low five bits of the extended code
    // AllFrc expects the same handler for frC 0 to 31, FrcZero a handler at frC 0 and the invalid
    // handler elsewhere, and Nowhere the invalid handler at all 32 indexes.
    enum { AllFrc, FrcZero, Nowhere } fill;
  };
  const Slot slots[] = {
    { "fsel", ppcTable63, 23, Slot::AllFrc },      { "fmul", ppcTable63, 25, Slot::AllFrc },
    { "fmsub", ppcTable63, 28, Slot::AllFrc },     { "fmadd", ppcTable63, 29, Slot::AllFrc },
    { "fnmsub", ppcTable63, 30, Slot::AllFrc },    { "fnmadd", ppcTable63, 31, Slot::AllFrc },
    { "fmuls", ppcTable59, 25, Slot::AllFrc },     { "fmsubs", ppcTable59, 28, Slot::AllFrc },
    { "fmadds", ppcTable59, 29, Slot::AllFrc },    { "fnmsubs", ppcTable59, 30, Slot::AllFrc },
    { "fnmadds", ppcTable59, 31, Slot::AllFrc },
    { "fdiv", ppcTable63, 18, Slot::FrcZero },     { "fsub", ppcTable63, 20, Slot::FrcZero },
    { "fadd", ppcTable63, 21, Slot::FrcZero },     { "fsqrt", ppcTable63, 22, Slot::FrcZero },
    { "frsqrte", ppcTable63, 26, Slot::FrcZero },  { "fdivs", ppcTable59, 18, Slot::FrcZero },
    { "fsubs", ppcTable59, 20, Slot::FrcZero },    { "fadds", ppcTable59, 21, Slot::FrcZero },
    { "fsqrts", ppcTable59, 22, Slot::FrcZero },   { "fres", ppcTable59, 24, Slot::FrcZero },
    { "no single fsel", ppcTable59, 23, Slot::Nowhere }, { "no double fres", ppcTable63, 24, Slot::Nowhere },
    { "no single frsqrte", ppcTable59, 26, Slot::Nowhere },
  };
  for (const Slot &slot : slots)
  {
    SCOPED_TRACE(slot.name);
    PPCHandler own = slot.table[slot.code];
    // This covers frC 0. It also keeps an AllFrc row from passing merely because its 32 slots all
    // hold the invalid handler and so agree with each other.
    EXPECT_EQ(slot.fill == Slot::Nowhere, own == PPCInvalidInstruction);
    for (unsigned frc = 1; frc < 32; frc++)
    {
      // The index is frC above the low five bits: fmul with frC = 4 is at (4 << 5) | 25 = 153.
      PPCHandler h = slot.table[(frc << 5) | slot.code];
      if (slot.fill == Slot::AllFrc)
        EXPECT_EQ(own, h) << "frC " << frc;
      else
        EXPECT_EQ(PPCInvalidInstruction, h) << "frC " << frc;
    }
  }
}

// Singles change format on their way to and from the 64-bit registers, so the expected values are
// the converted bit patterns.
TEST_F(Float, LoadsAndStores)
{
  s.gpr[4] = 0x4000;
  // lfs of a signalling NaN arrives quiet; a denormal single widens exactly.
  ram.SetWord(0x4000, 0x7F800001);
  // The smallest single denormal is 2^-149, which is a normal number as a double. The signalling
  // NaN above has fraction 1, which moves up 29 places to 0x20000000 and gains the quiet bit.
  ram.SetWord(0x4004, 0x00000001);
  Program(0x1000, { D(48, 1, 4, 0), D(48, 2, 4, 4), B(0) });
  PPCExecute(2);
  EXPECT_EQ(0x7FF8000020000000ull, s.fpr[1]);
  EXPECT_EQ(Bits(std::ldexp(1.0, -149)), s.fpr[2]);

  // stfs rounds to nearest even; a signalling NaN keeps its bits; stfiwx stores the low word.
  s.fpr[5] = Bits(1.0 + std::ldexp(1.0, -24) + std::ldexp(1.0, -40));
  // Fraction bit 50 lands on bit 21 of the single, giving 0x7FA00000 with the quiet bit (bit 22)
  // still clear, unlike in the load above.
  s.fpr[6] = 0x7FF4000000000000ull;
  s.fpr[7] = 0x123456789ABCDEF0ull;
  // A nonzero marker to detect any change to the status bits. Its low two bits are 0, so the mode
  // stays round to nearest.
  s.fpscr = 0x1234;
  // stfdu has to come last: it moves r4 from 0x4000 to 0x4020, and the two stfs words address
  // memory relative to the old value. stfiwx has A = 0, so its address is r8 alone.
  Program(0x1000, { D(52, 5, 4, 0x10), D(52, 6, 4, 0x14), X(31, 7, 0, 8, 983), D(55, 7, 4, 0x20), B(0) });
  s.gpr[8] = 0x4018;
  PPCExecute(4);
  EXPECT_EQ(0x3F800001u, ram.Word(0x4010));
  EXPECT_EQ(0x7FA00000u, ram.Word(0x4014));
  EXPECT_EQ(0x9ABCDEF0u, ram.Word(0x4018));
  EXPECT_EQ(0x12345678u, ram.Word(0x4020));   // stfdu
  EXPECT_EQ(0x9ABCDEF0u, ram.Word(0x4024));
  EXPECT_EQ(0x4020u, s.gpr[4]);
  EXPECT_EQ(0x1234u, s.fpscr);                // loads and stores leave FPSCR alone
}

// Integer arithmetic, compare, logical, rotate and shift instructions.

#include "CPU/PowerPC/PPCHotOps.h"

#include <array>

namespace
{
  using namespace PPCHot;

  // Immediate arithmetic.

  void addic(uint32_t w)
  {
    // The immediate is sign-extended, so adding -1 adds 0xFFFFFFFF. A wrapped sum is smaller than
    // either operand: rA = 1 plus -1 gives 0 and sets CA, rA = 0 gives 0xFFFFFFFF and clears it.
    uint32_t imm = FieldSIMM(w);
    uint32_t r = RA(w) + imm;
    SetCA(r < imm);
    RD(w) = r;
  }

  void addic_rc(uint32_t w)
  {
    // The call must come first: CR0 is taken from the sum it leaves in rD.
    addic(w);
    SetCR0(RD(w));
  }

  void subfic(uint32_t w)
  {
    uint32_t imm = FieldSIMM(w);
    uint32_t a = RA(w);
    // For subtraction CA means "no borrow": 5 - 3 gives 2 with CA set, 3 - 5 gives 0xFFFFFFFE with
    // CA clear.
    SetCA(imm >= a);
    RD(w) = imm - a;
  }

  // Multiplies in 64 bits, since signed 32-bit overflow is undefined in C++, and keeps the low
  // word. CA and CR0 stay as they were.
  void mulli(uint32_t w) { RD(w) = (uint32_t)((int32_t)RA(w) * (int64_t)(int32_t)FieldSIMM(w)); }

  // Register arithmetic.

  void addc(uint32_t w)
  {
    uint32_t a = RA(w), b = RB(w), r = a + b;
    SetCA(r < a);
    FinishXO(w, r, AddOverflow(a, b, r));
  }

  void adde(uint32_t w)
  {
    uint32_t a = RA(w), b = RB(w), ca = GetCA();
    // The carry is added in its own step because either addition can wrap. With b = 0xFFFFFFFF and
    // CA set, t becomes 0 and r equals a, so only t < b reveals the carry.
    uint32_t t = b + ca;
    uint32_t r = t + a;
    SetCA(t < b || r < a);
    FinishXO(w, r, AddOverflow(a, b, r));
  }

  void addme(uint32_t w)
  {
    uint32_t a = RA(w), ca = GetCA();
    uint32_t r = a + ca - 1;
    // Adding -1 means adding 0xFFFFFFFF, which carries out unless a + CA is zero.
    SetCA(a != 0 || ca != 0);
    FinishXO(w, r, a == 0x80000000 && ca == 0);
  }

  void addze(uint32_t w)
  {
    uint32_t a = RA(w), ca = GetCA();
    uint32_t r = a + ca;
    SetCA(r < a);
    // Overflows only for 0x7FFFFFFF + 1, where a non-negative operand gives a negative result.
    FinishXO(w, r, (int32_t)a >= 0 && (int32_t)r < 0);
  }

  void subfc(uint32_t w)
  {
    uint32_t a = RA(w), b = RB(w), r = b - a;
    SetCA(b >= a);
    FinishXO(w, r, SubOverflow(a, b, r));
  }

  void subfe(uint32_t w)
  {
    uint32_t a = RA(w), b = RB(w), ca = GetCA();
    // b - a is formed as ~a + CA + b. The first step wraps only when a is 0 and CA is set: t is
    // then 0, below ca.
    uint32_t t = ~a + ca;
    uint32_t r = t + b;
    SetCA(t < ca || r < b);
    FinishXO(w, r, SubOverflow(a, b, r));
  }

  void subfme(uint32_t w)
  {
    uint32_t a = RA(w), ca = GetCA();
    uint32_t r = ~a + ca - 1;
    // The sum ~a + CA + 0xFFFFFFFF carries unless ~a and CA are both zero.
    SetCA(!(a == 0xFFFFFFFF && ca == 0));
    FinishXO(w, r, (int32_t)a >= 0 && (int32_t)r >= 0);
  }

  void subfze(uint32_t w)
  {
    uint32_t a = RA(w), ca = GetCA();
    uint32_t r = ~a + ca;
    SetCA(a == 0 && ca != 0);
    // ~0x80000000 is 0x7FFFFFFF, the one value that a carry in pushes past the signed range.
    FinishXO(w, r, a == 0x80000000 && ca != 0);
  }

  void neg(uint32_t w)
  {
    uint32_t a = RA(w);
    // 0x80000000 has no positive counterpart in 32 bits: it negates to itself and counts as
    // overflow.
    FinishXO(w, 0 - a, a == 0x80000000);
  }

  void mullw(uint32_t w)
  {
    int64_t p = (int64_t)(int32_t)RA(w) * (int32_t)RB(w);
    uint32_t r = (uint32_t)p;
    // Overflow when sign-extending the low word doesn't give the product back: 0x10000 * 0x10000
    // leaves a low word of 0.
    FinishXO(w, r, p != (int64_t)(int32_t)r);
  }

  void mulhw(uint32_t w)
  {
    int64_t p = (int64_t)(int32_t)RA(w) * (int32_t)RB(w);
    uint32_t r = (uint32_t)((uint64_t)p >> 32);
    RD(w) = r;
    // The high-word multiplies have no overflow form, so they store the result and handle the Rc
    // bit themselves.
    if (HasRc(w))
      SetCR0(r);
  }

  void mulhwu(uint32_t w)
  {
    uint64_t p = (uint64_t)RA(w) * RB(w);
    uint32_t r = (uint32_t)(p >> 32);
    RD(w) = r;
    if (HasRc(w))
      SetCR0(r);
  }

  void divw(uint32_t w)
  {
    int32_t a = (int32_t)RA(w), b = (int32_t)RB(w);
    // Both cases are undefined in C++ and can trap on the host, so they are caught before the
    // division. The result is then all ones for a negative dividend and 0 otherwise.
    if (b == 0 || (a == INT32_MIN && b == -1))
      FinishXO(w, a < 0 ? 0xFFFFFFFF : 0, true);
    else
      FinishXO(w, (uint32_t)(a / b), false);
  }

  void divwu(uint32_t w)
  {
    uint32_t a = RA(w), b = RB(w);
    if (b == 0)
      FinishXO(w, 0, true);
    else
      FinishXO(w, a / b, false);
  }

  // Compare.

  // Logical.

  void orc(uint32_t w) { FinishLogical(w, RS(w) | ~RB(w)); }
  void nand(uint32_t w) { FinishLogical(w, ~(RS(w) & RB(w))); }
  void nor(uint32_t w) { FinishLogical(w, ~(RS(w) | RB(w))); }
  void eqv(uint32_t w) { FinishLogical(w, ~(RS(w) ^ RB(w))); }
  void extsb(uint32_t w) { FinishLogical(w, (uint32_t)(int32_t)(int8_t)RS(w)); }
  void extsh(uint32_t w) { FinishLogical(w, (uint32_t)(int32_t)(int16_t)RS(w)); }
  // A zero operand gives 32, which std::countl_zero defines.
  void cntlzw(uint32_t w) { FinishLogical(w, (uint32_t)std::countl_zero(RS(w))); }

  void andis_rc(uint32_t w)
  {
    // This form has no Rc bit to test: CR0 is set on every execution.
    uint32_t r = RS(w) & (FieldUIMM(w) << 16);
    s.gpr[FieldA(w)] = r;
    SetCR0(r);
  }

  void xori(uint32_t w) { s.gpr[FieldA(w)] = RS(w) ^ FieldUIMM(w); }
  void xoris(uint32_t w) { s.gpr[FieldA(w)] = RS(w) ^ (FieldUIMM(w) << 16); }

  // Rotate and shift.

  void rlwnm(uint32_t w) { FinishLogical(w, Rotl(RS(w), RB(w) & 0x1F) & Mask(w)); }

  void rlwimi(uint32_t w)
  {
    uint32_t m = Mask(w);
    // Bits under the mask come from the rotated rS, the others keep their rA value. With mask
    // 0x0000FF00 only the second lowest byte of rA is replaced.
    FinishLogical(w, (Rotl(RS(w), FieldB(w)) & m) | (RA(w) & ~m));
  }

  void slw(uint32_t w)
  {
    // Six bits of rB count, so shifts of 32 to 63 are possible and must give 0; a C++ shift that
    // wide would be undefined.
    uint32_t n = RB(w) & 0x3F;
    FinishLogical(w, n >= 32 ? 0 : RS(w) << n);
  }

  void srw(uint32_t w)
  {
    uint32_t n = RB(w) & 0x3F;
    FinishLogical(w, n >= 32 ? 0 : RS(w) >> n);
  }

  // Takes n from 0 to 63. CA is set when a negative value loses one bits: -5 shifted by 1 gives -3
  // with CA set, and adding CA then gives -2, the quotient rounded towards zero.
  inline void ShiftRightAlgebraic(uint32_t w, uint32_t n)
  {
    int32_t v = (int32_t)RS(w);
    uint32_t r;
    bool carry;
    if (n >= 32)
    {
      r = v < 0 ? 0xFFFFFFFF : 0;
      carry = v < 0;
    }
    else
    {
      r = (uint32_t)(v >> n);
      // The mask covers the n bits shifted out; for n = 0 it is empty and CA is cleared.
      carry = v < 0 && ((uint32_t)v & ((1u << n) - 1)) != 0;
    }
    SetCA(carry);
    FinishLogical(w, r);
  }

  void sraw(uint32_t w) { ShiftRightAlgebraic(w, RB(w) & 0x3F); }
  // The five-bit field limits the count to 31, so the wide-shift branch is never taken from here.
  void srawi(uint32_t w) { ShiftRightAlgebraic(w, FieldB(w)); }

  // Extended opcodes include the OE bit as 512, so instructions with an overflow form appear
  // twice, as addc does at 10 and 522.
  const PPCInstructionDescriptor descriptors[] = {
    { 14, -1, addi }, { 15, -1, addis }, { 12, -1, addic }, { 13, -1, addic_rc },
    { 8, -1, subfic }, { 7, -1, mulli },
    { 31, 266, add }, { 31, 778, add },
    { 31, 10, addc }, { 31, 522, addc },
    { 31, 138, adde }, { 31, 650, adde },
    { 31, 234, addme }, { 31, 746, addme },
    { 31, 202, addze }, { 31, 714, addze },
    { 31, 40, subf }, { 31, 552, subf },
    { 31, 8, subfc }, { 31, 520, subfc },
    { 31, 136, subfe }, { 31, 648, subfe },
    { 31, 232, subfme }, { 31, 744, subfme },
    { 31, 200, subfze }, { 31, 712, subfze },
    { 31, 104, neg }, { 31, 616, neg },
    { 31, 235, mullw }, { 31, 747, mullw },
    { 31, 75, mulhw }, { 31, 11, mulhwu },
    { 31, 491, divw }, { 31, 1003, divw },
    { 31, 459, divwu }, { 31, 971, divwu },
    { 31, 0, cmp }, { 31, 32, cmpl }, { 11, -1, cmpi }, { 10, -1, cmpli },
    { 31, 28, and_ }, { 31, 540, and_ }, { 31, 60, andc }, { 31, 444, or_ }, { 31, 412, orc },
    { 31, 316, xor_ }, { 31, 476, nand }, { 31, 124, nor }, { 31, 284, eqv },
    { 31, 954, extsb }, { 31, 922, extsh }, { 31, 26, cntlzw },
    { 28, -1, andi_rc }, { 29, -1, andis_rc }, { 24, -1, ori }, { 25, -1, oris },
    { 26, -1, xori }, { 27, -1, xoris },
    { 20, -1, rlwimi }, { 21, -1, rlwinm }, { 23, -1, rlwnm },
    { 31, 24, slw }, { 31, 536, srw }, { 31, 792, sraw }, { 31, 824, srawi },
  };
}

std::span<const PPCInstructionDescriptor> PPCIntegerDescriptors()
{
  return descriptors;
}

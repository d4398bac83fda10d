// Floating-point instructions: arithmetic in double and single precision,
// multiply-add (two roundings), square root and reciprocal estimates, rounding
// and conversion to integer, select and move, compare, and the FPSCR
// instructions. Arithmetic is the host's IEEE double arithmetic in
// round-to-nearest-even; the FPSCR keeps the result class, the compare code,
// FX for signalling-NaN operands and what software writes. The result class
// of the last arithmetic result is worked out only when something reads or
// changes the FPSCR (PPCSettleFPSCR). No floating-point
// exception is raised. This file is compiled without floating-point
// contraction, so a multiply-add is never fused.

#include "CPU/PowerPC/PPCInternal.h"

#include <cmath>

namespace
{
  PPCCoreState &s = ppcState;

  constexpr uint32_t FPSCR_FX = 0x80000000;
  constexpr uint32_t FPSCR_FEX = 0x40000000;
  constexpr uint32_t FPSCR_VXSNAN = 0x01000000;
  constexpr uint32_t FPSCR_VXVC = 0x00080000;
  constexpr uint32_t FPSCR_FPRF = 0x0001F000;
  constexpr uint32_t FPSCR_RN = 0x00000003;

  constexpr uint64_t EXP_MASK = 0x7FF0000000000000ULL;
  constexpr uint64_t FRAC_MASK = 0x000FFFFFFFFFFFFFULL;
  constexpr uint64_t QUIET_BIT = 0x0008000000000000ULL;
  constexpr uint64_t SIGN_BIT = 0x8000000000000000ULL;

  inline bool IsNaN(uint64_t v) { return (v & EXP_MASK) == EXP_MASK && (v & FRAC_MASK) != 0; }
  inline bool IsSNaN(uint64_t v) { return IsNaN(v) && !(v & QUIET_BIT); }
  inline bool IsQNaN(uint64_t v) { return IsNaN(v) && (v & QUIET_BIT); }

  // Result class (FPRF) of a double.
  uint32_t Classify(uint64_t v)
  {
    bool negative = (v & SIGN_BIT) != 0;
    uint64_t exp = v & EXP_MASK, frac = v & FRAC_MASK;
    if (exp == EXP_MASK)
    {
      if (frac)
        return 0x11000;
      return negative ? 0x09000 : 0x05000;
    }
    if (exp == 0)
    {
      if (frac)
        return negative ? 0x18000 : 0x14000;
      return negative ? 0x12000 : 0x02000;
    }
    return negative ? 0x08000 : 0x04000;
  }

  inline uint64_t FR(unsigned r) { return s.fpr[r]; }
  inline double FD(unsigned r) { return FPRDouble(r); }

  inline void RecordCR1(uint32_t w)
  {
    if (HasRc(w))
      s.cr[1] = (uint8_t)(s.fpscr >> 28);
  }

  inline void CheckSNaN(uint64_t a)
  {
    if (IsSNaN(a))
      s.fpscr |= FPSCR_FX;
  }

  inline void CheckSNaN(uint64_t a, uint64_t b)
  {
    if (IsSNaN(a) || IsSNaN(b))
      s.fpscr |= FPSCR_FX;
  }

  inline void CheckSNaN(uint64_t a, uint64_t b, uint64_t c)
  {
    if (IsSNaN(a) || IsSNaN(b) || IsSNaN(c))
      s.fpscr |= FPSCR_FX;
  }

  // Stores an arithmetic result into frD, its class to be set when the FPSCR
  // is next read, and the optional CR1 record (which takes no class bit).
  inline void SetResult(uint32_t w, double d)
  {
    uint64_t bits = std::bit_cast<uint64_t>(d);
    s.fpr[FieldD(w)] = bits;
    s.fprfResult = bits;
    s.fprfPending = 1;
    RecordCR1(w);
  }

  inline double RoundSingle(double d) { return (double)(float)d; }

  // A NaN operand gives its own quiet NaN, frA before frB before frC, whatever
  // order the host would pick. Only a NaN result needs the check.
  inline double PropagateNaN(double r, uint64_t a, uint64_t b)
  {
    if (!std::isnan(r))
      return r;
    if (IsNaN(a))
      return std::bit_cast<double>(a | QUIET_BIT);
    if (IsNaN(b))
      return std::bit_cast<double>(b | QUIET_BIT);
    return r;
  }

  inline double PropagateNaN(double r, uint64_t a, uint64_t b, uint64_t c)
  {
    if (std::isnan(r) && !IsNaN(a) && !IsNaN(b) && IsNaN(c))
      return std::bit_cast<double>(c | QUIET_BIT);
    return PropagateNaN(r, a, b);
  }

  // One test for a NaN among the operands: shifted left past the sign, a NaN
  // is above an infinity.
  inline bool AnyNaN(uint64_t a, uint64_t b)
  {
    return ((a << 1) > (EXP_MASK << 1)) | ((b << 1) > (EXP_MASK << 1));
  }

  inline bool AnyNaN(uint64_t a, uint64_t b, uint64_t c)
  {
    return AnyNaN(a, b) | ((c << 1) > (EXP_MASK << 1));
  }

  // The result of an operation on operands a and b (and c): FX for a
  // signalling NaN among them and a NaN operand passed on; nothing to do
  // when none is a NaN.
  inline double Checked(double r, uint64_t a, uint64_t b)
  {
    if (AnyNaN(a, b)) [[unlikely]]
    {
      CheckSNaN(a, b);
      return PropagateNaN(r, a, b);
    }
    return r;
  }

  inline double Checked(double r, uint64_t a, uint64_t b, uint64_t c)
  {
    if (AnyNaN(a, b, c)) [[unlikely]]
    {
      CheckSNaN(a, b, c);
      return PropagateNaN(r, a, b, c);
    }
    return r;
  }

  // Arithmetic: one template per shape, instantiated for double and single results.

  template <bool Single>
  inline double Precision(double d) { return Single ? RoundSingle(d) : d; }

  template <bool Single>
  void fadd(uint32_t w)
  {
    uint64_t a = FR(FieldA(w)), b = FR(FieldB(w));
    SetResult(w, Precision<Single>(Checked(FD(FieldA(w)) + FD(FieldB(w)), a, b)));
  }

  template <bool Single>
  void fsub(uint32_t w)
  {
    uint64_t a = FR(FieldA(w)), b = FR(FieldB(w));
    SetResult(w, Precision<Single>(Checked(FD(FieldA(w)) - FD(FieldB(w)), a, b)));
  }

  template <bool Single>
  void fmul(uint32_t w)
  {
    uint64_t a = FR(FieldA(w)), c = FR(FieldC(w));
    SetResult(w, Precision<Single>(Checked(FD(FieldA(w)) * FD(FieldC(w)), a, c)));
  }

  template <bool Single>
  void fdiv(uint32_t w)
  {
    uint64_t a = FR(FieldA(w)), b = FR(FieldB(w));
    SetResult(w, Precision<Single>(Checked(FD(FieldA(w)) / FD(FieldB(w)), a, b)));
  }

  // Multiply-add family: the product is rounded to double before the addend
  // is applied. Negate and Subtract select fmadd, fmsub, fnmadd, fnmsub.
  template <bool Single, bool Subtract, bool Negate>
  void fmadd(uint32_t w)
  {
    uint64_t a = FR(FieldA(w)), b = FR(FieldB(w)), c = FR(FieldC(w));
    double product = FD(FieldA(w)) * FD(FieldC(w));
    double r = Subtract ? product - FD(FieldB(w)) : product + FD(FieldB(w));
    r = Precision<Single>(Checked(r, a, b, c));
    SetResult(w, Negate ? -r : r);
  }

  template <bool Single>
  void fsqrt(uint32_t w)
  {
    CheckSNaN(FR(FieldB(w)));
    SetResult(w, Precision<Single>(std::sqrt(FD(FieldB(w)))));
  }

  void fres(uint32_t w)
  {
    CheckSNaN(FR(FieldB(w)));
    SetResult(w, 1.0 / FD(FieldB(w)));
  }

  void frsqrte(uint32_t w)
  {
    CheckSNaN(FR(FieldB(w)));
    SetResult(w, 1.0 / std::sqrt(FD(FieldB(w))));
  }

  void frsp(uint32_t w)
  {
    CheckSNaN(FR(FieldB(w)));
    SetResult(w, RoundSingle(FD(FieldB(w))));
  }

  // Conversion to a 32-bit integer, rounding by FPSCR[RN] or toward zero. A
  // NaN stays a NaN through the rounding and gives 0x80000000.

  uint32_t ClampToWord(double x)
  {
    if (std::isnan(x))
      return 0x80000000;
    if (x > 2147483647.0)
      return 0x7FFFFFFF;
    if (x < -2147483648.0)
      return 0x80000000;
    return (uint32_t)(int32_t)x;
  }

  double RoundByMode(double x, uint32_t mode)
  {
    switch (mode)
    {
    case 0: return x >= 0.0 ? std::trunc(x + 0.5) : -std::trunc(0.5 - x);
    case 1: return std::trunc(x);
    case 2: return std::fabs(x) < 4503599627370496.0 ? std::ceil(x) : x;
    default: return std::fabs(x) < 4503599627370496.0 ? std::floor(x) : x;
    }
  }

  void fctiw(uint32_t w)
  {
    uint64_t b = FR(FieldB(w));
    CheckSNaN(b);
    double x = std::bit_cast<double>(b);
    uint32_t r = ClampToWord(RoundByMode(x, s.fpscr & FPSCR_RN));
    s.fpr[FieldD(w)] = r;
    RecordCR1(w);
  }

  void fctiwz(uint32_t w)
  {
    uint64_t b = FR(FieldB(w));
    CheckSNaN(b);
    double x = std::bit_cast<double>(b);
    uint32_t r = ClampToWord(std::trunc(x));
    s.fpr[FieldD(w)] = r;
    RecordCR1(w);
  }

  // Select and move: bit operations, FPSCR untouched.

  void fsel(uint32_t w)
  {
    s.fpr[FieldD(w)] = FD(FieldA(w)) >= 0.0 ? FR(FieldC(w)) : FR(FieldB(w));
    RecordCR1(w);
  }

  void fmr(uint32_t w) { s.fpr[FieldD(w)] = FR(FieldB(w)); RecordCR1(w); }
  void fneg(uint32_t w) { s.fpr[FieldD(w)] = FR(FieldB(w)) ^ SIGN_BIT; RecordCR1(w); }
  void fabs_(uint32_t w) { s.fpr[FieldD(w)] = FR(FieldB(w)) & ~SIGN_BIT; RecordCR1(w); }
  void fnabs(uint32_t w) { s.fpr[FieldD(w)] = FR(FieldB(w)) | SIGN_BIT; RecordCR1(w); }

  // Compare.

  uint32_t CompareCode(uint64_t a, uint64_t b)
  {
    if (IsNaN(a) || IsNaN(b))
      return 1;
    double x = std::bit_cast<double>(a), y = std::bit_cast<double>(b);
    return x < y ? 8 : (x > y ? 4 : 2);
  }

  // The compare code replaces the whole class field, a pending class included.
  inline void SetCompareResult(uint32_t w, uint32_t code)
  {
    s.cr[FieldCrfD(w)] = (uint8_t)code;
    s.fprfPending = 0;
    s.fpscr = (s.fpscr & ~FPSCR_FPRF) | (code << 12);
  }

  void fcmpu(uint32_t w)
  {
    uint64_t a = FR(FieldA(w)), b = FR(FieldB(w));
    if (IsSNaN(a) || IsSNaN(b))
      s.fpscr |= FPSCR_FX | FPSCR_VXSNAN;
    SetCompareResult(w, CompareCode(a, b));
  }

  void fcmpo(uint32_t w)
  {
    uint64_t a = FR(FieldA(w)), b = FR(FieldB(w));
    if (IsSNaN(a) || IsSNaN(b))
    {
      bool fexBefore = (s.fpscr & FPSCR_FEX) != 0;
      s.fpscr |= FPSCR_FX | FPSCR_VXSNAN;
      if (!(fexBefore && !IsQNaN(a) && !IsQNaN(b)))
        s.fpscr |= FPSCR_VXVC;
    }
    SetCompareResult(w, CompareCode(a, b));
  }

  // FPSCR instructions.

  void mffs(uint32_t w)
  {
    PPCSettleFPSCR();
    s.fpr[FieldD(w)] = s.fpscr;
    RecordCR1(w);
  }

  void mtfsf(uint32_t w)
  {
    PPCSettleFPSCR();
    uint32_t m = ppcFieldMask[(w >> 17) & 0xFF];
    s.fpscr = (s.fpscr & ~m) | ((uint32_t)FR(FieldB(w)) & m & ~0x60000000u);
    RecordCR1(w);
  }

  void mtfsfi(uint32_t w)
  {
    PPCSettleFPSCR();
    unsigned shift = (7 - FieldCrfD(w)) * 4;
    uint32_t imm = (w >> 12) & 0xF;
    s.fpscr = (s.fpscr & ~(0xFu << shift)) | (imm << shift);
    RecordCR1(w);
  }

  void mtfsb0(uint32_t w)
  {
    PPCSettleFPSCR();
    unsigned bit = FieldD(w);
    if (bit != 1 && bit != 2)
      s.fpscr &= ~(0x80000000u >> bit);
    RecordCR1(w);
  }

  void mtfsb1(uint32_t w)
  {
    PPCSettleFPSCR();
    unsigned bit = FieldD(w);
    if (bit != 1 && bit != 2)
      s.fpscr |= 0x80000000u >> bit;
    RecordCR1(w);
  }

  void mcrfs(uint32_t w)
  {
    PPCSettleFPSCR();
    unsigned field = FieldCrfS(w);
    s.cr[FieldCrfD(w)] = (uint8_t)((s.fpscr >> (28 - field * 4)) & 0xF);
    static constexpr uint32_t cleared[8] = { 0x90000000, 0x0F000000, 0x00F00000, 0x00080000, 0, 0x00000700, 0, 0 };
    s.fpscr &= ~cleared[field];
  }

  // An A-form instruction that uses FRC fills all 32 slots of its low five bits.
  void InstallAllC(PPCHandler *table, unsigned code, PPCHandler h)
  {
    for (unsigned c = 0; c < 32; c++)
      table[(c << 5) | code] = h;
  }
}

void PPCSettleFPSCR()
{
  if (s.fprfPending)
  {
    s.fpscr = (s.fpscr & ~FPSCR_FPRF) | Classify(s.fprfResult);
    s.fprfPending = 0;
  }
}

void PPCInstallFloatHandlers()
{
  PPCHandler *t63 = ppcTable63;
  PPCHandler *t59 = ppcTable59;

  t63[21] = fadd<false>;
  t63[20] = fsub<false>;
  InstallAllC(t63, 25, fmul<false>);
  t63[18] = fdiv<false>;
  InstallAllC(t63, 29, fmadd<false, false, false>);
  InstallAllC(t63, 28, fmadd<false, true, false>);
  InstallAllC(t63, 31, fmadd<false, false, true>);
  InstallAllC(t63, 30, fmadd<false, true, true>);

  t59[21] = fadd<true>;
  t59[20] = fsub<true>;
  InstallAllC(t59, 25, fmul<true>);
  t59[18] = fdiv<true>;
  InstallAllC(t59, 29, fmadd<true, false, false>);
  InstallAllC(t59, 28, fmadd<true, true, false>);
  InstallAllC(t59, 31, fmadd<true, false, true>);
  InstallAllC(t59, 30, fmadd<true, true, true>);

  t63[22] = fsqrt<false>;
  t59[22] = fsqrt<true>;
  t59[24] = fres;
  t63[26] = frsqrte;

  t63[12] = frsp;
  t63[14] = fctiw;
  t63[15] = fctiwz;

  InstallAllC(t63, 23, fsel);
  t63[72] = fmr;
  t63[40] = fneg;
  t63[264] = fabs_;
  t63[136] = fnabs;

  t63[0] = fcmpu;
  t63[32] = fcmpo;

  t63[583] = mffs;
  t63[711] = mtfsf;
  t63[134] = mtfsfi;
  t63[70] = mtfsb0;
  t63[38] = mtfsb1;
  t63[64] = mcrfs;
}

// 68000 multiply, divide, packed decimal and bounds check: MULU, MULS, DIVU,
// DIVS, ABCD, SBCD, NBCD and CHK.

#include "CPU/68K/Core68KOps.h"

namespace Core68K
{
  namespace
  {
    // Passed to RaiseTrap by DIVU and DIVS when the divisor word is zero, before any division is
    // done.
    constexpr unsigned ZeroDivideVector = 5;
    constexpr unsigned ChkVector = 6;

    // ---- MULU, MULS ----

    template <bool Signed, EaMode M> void Mul()
    {
      // The source is copied out before dn is overwritten, so a form that multiplies a register by
      // itself still works. The unsigned branch uses s unmasked and so needs ReadEa to return a
      // word with clear upper bits.
      uint32_t s = ReadEa<M, 2>(RegY());
      uint32_t &dn = DReg(RegX());
      uint32_t product;
      // Only the low word of dn is a factor, but the product replaces all 32 bits. With s = 0xFFFF
      // and dn = 2 the signed form gives 0xFFFFFFFE (-2) and the unsigned form 0x0001FFFE.
      if constexpr (Signed)
        product = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(s)) * static_cast<int16_t>(dn));
      else
        product = s * (dn & 0xFFFF);
      dn = product;
      // N is kept in bit 7 of flagN, so the shift brings bit 31 down there. A 16 by 16 product
      // always fits 32 bits, hence V is 0.
      live.flagN = product >> 24;
      live.flagNotZ = product;
      live.flagV = 0;
      live.flagC = 0;
    }

    // ---- DIVU, DIVS ----

    inline void DivideOverflow()
    {
      // N, Z and X keep their earlier values. The callers return right after this, so the
      // destination register is left unchanged too.
      live.flagV = 0x80;
      live.flagC = 0;
    }

    template <EaMode M> void DivU()
    {
      uint32_t s = ReadEa<M, 2>(RegY());
      // This must precede the host division. The operand has already been read, so any side effect
      // of its addressing mode stands, while dn keeps its value.
      if (s == 0)
      {
        live.flagC = 0;
        RaiseTrap(ZeroDivideVector);
        return;
      }
      uint32_t &dn = DReg(RegX());
      uint32_t q = dn / s;
      uint32_t r = dn % s;
      // Example: 0x00020000 / 2 is 0x10000, one more than a word holds. The remainder needs no
      // test because it is smaller than the 16-bit divisor.
      if (q > 0xFFFF)
      {
        DivideOverflow();
        return;
      }
      // Remainder goes in the high word, quotient in the low one: 0x00010003 / 2 gives q = 0x8001,
      // r = 1 and dn = 0x00018001. N is then set, since q >> 8 moves bit 15 to bit 7.
      dn = (r << 16) | q;
      live.flagN = q >> 8;
      live.flagNotZ = q;
      live.flagV = 0;
      live.flagC = 0;
    }

    template <EaMode M> void DivS()
    {
      int32_t s = static_cast<int16_t>(ReadEa<M, 2>(RegY()));
      if (s == 0)
      {
        live.flagC = 0;
        RaiseTrap(ZeroDivideVector);
        return;
      }
      uint32_t &dn = DReg(RegX());
      // 0x80000000 / -1 is +2^31, which does not fit 16 bits: the chip
      // reports an overflow. Deciding it first also keeps the host from
      // dividing the most negative value by -1.
      if (dn == 0x80000000u && s == -1)
      {
        DivideOverflow();
        return;
      }
      int32_t d = static_cast<int32_t>(dn);
      // C++ truncates towards zero and gives the remainder the sign of the dividend, which is also
      // the 68000 rule: -7 / 2 gives q = -3, r = -1 and dn = 0xFFFFFFFD.
      int32_t q = d / s;
      int32_t r = d % s;
      if (q < -32768 || q > 32767)
      {
        DivideOverflow();
        return;
      }
      // Without the mask the sign bits of a negative quotient would overwrite the remainder in the
      // high word.
      uint32_t uq = static_cast<uint32_t>(q) & 0xFFFF;
      dn = ((static_cast<uint32_t>(r) & 0xFFFF) << 16) | uq;
      live.flagN = uq >> 8;
      live.flagNotZ = uq;
      live.flagV = 0;
      live.flagC = 0;
    }

    // ---- CHK ----

    template <EaMode M> void Chk()
    {
      int32_t bound = static_cast<int16_t>(ReadEa<M, 2>(RegY()));
      uint32_t dn = DReg(RegX());
      int32_t v = static_cast<int16_t>(dn);
      // The flags are written before RaiseTrap, so they are already in place when the trap is
      // entered. N is written only when the trap is taken.
      live.flagV = 0;
      live.flagC = 0;
      live.flagNotZ = dn & 0xFFFF;
      // With a bound of 10, 10 passes, 11 traps with N clear and 0xFFFF (-1) traps with N set. A
      // negative bound makes every value trap.
      if (v < 0 || v > bound)
      {
        live.flagN = v < 0 ? 0x80 : 0;
        RaiseTrap(ChkVector);
      }
    }

    // Registers one entry per addressing mode. Mask 0xF1C0 leaves the Dn field (bits 11-9) and the
    // mode bits free, so MULU into D3 starts at 0xC6C0. The cycle counts are fixed per form and do
    // not depend on the operands.
    template <EaMode... Ms> void AddWordSourceForms(COpcodeInfoList &list, EaList<Ms...>)
    {
      (list.AddEa(Ms, &Mul<false, Ms>, 0xF1C0, 0xC0C0, 54 + EaTime(Ms, false)), ...);
      (list.AddEa(Ms, &Mul<true, Ms>, 0xF1C0, 0xC1C0, 54 + EaTime(Ms, false)), ...);
      (list.AddEa(Ms, &DivU<Ms>, 0xF1C0, 0x80C0, 140 + EaTime(Ms, false)), ...);
      (list.AddEa(Ms, &DivS<Ms>, 0xF1C0, 0x81C0, 158 + EaTime(Ms, false)), ...);
      (list.AddEa(Ms, &Chk<Ms>, 0xF1C0, 0x4180, 10 + EaTime(Ms, false)), ...);
      // CHK.L is a later-processor form.
      (list.AddEa(Ms, &RaiseIllegal, 0xF1C0, 0x4100, 0), ...);
    }

    // ---- ABCD, SBCD, NBCD ----

    uint32_t Abcd(uint32_t d, uint32_t s)
    {
      uint32_t lo = (s & 0x0F) + (d & 0x0F) + XBit();
      // Adding 6 carries a low digit above 9 into the high digit: 0x19 + 0x28 has lo = 0x11,
      // adjusted to 0x17, and ends as 0x47.
      uint32_t r = lo > 9 ? lo + 6 : lo;
      r += (s & 0xF0) + (d & 0xF0);
      // Example: 0x75 + 0x50 reaches 0xC5, so C and X are set and 0x25 remains.
      if (r > 0x99)
      {
        live.flagC = live.flagX = 0x100;
        r -= 0xA0;
      }
      else
        live.flagC = live.flagX = 0;
      live.flagV = ~lo & r;
      live.flagN = r;
      r &= 0xFF;
      // Z can only be cleared here, never set, so after a chain of bytes it tells whether the
      // whole number was zero. The program must set Z before the first byte.
      live.flagNotZ |= r;
      return r;
    }

    uint32_t Sbcd(uint32_t d, uint32_t s)
    {
      int32_t lo = static_cast<int32_t>(d & 0x0F) - static_cast<int32_t>(s & 0x0F) - static_cast<int32_t>(XBit());
      // A borrow makes lo negative, which is a huge unsigned number and so passes the > 9 test.
      // 0x42 - 0x15 has lo = -3, adjusted to -9, and 0x30 - 9 is 0x27.
      int32_t r = static_cast<uint32_t>(lo) > 9 ? lo - 6 : lo;
      r += static_cast<int32_t>(d & 0xF0) - static_cast<int32_t>(s & 0xF0);
      // The unsigned compare catches a negative r as well: 0x10 - 0x20 gives -0x10, and adding
      // 0xA0 leaves 0x90 with the borrow in C and X.
      if (static_cast<uint32_t>(r) > 0x99)
      {
        live.flagC = live.flagX = 0x100;
        r += 0xA0;
      }
      else
        live.flagC = live.flagX = 0;
      uint32_t result = static_cast<uint32_t>(r) & 0xFF;
      live.flagV = ~static_cast<uint32_t>(lo) & result;
      live.flagN = result;
      live.flagNotZ |= result;
      return result;
    }

    template <bool Subtract> void BcdRegister()
    {
      unsigned dx = RegX();
      uint32_t s = DReg(RegY()) & 0xFF;
      uint32_t d = DReg(dx) & 0xFF;
      SetDReg<1>(dx, Subtract ? Sbcd(d, s) : Abcd(d, s));
    }

    template <bool Subtract, EaMode Src, EaMode Dst> void BcdMemory()
    {
      // The source address is formed and read before the destination address, so with the same
      // register on both sides the two decrements happen in that order. The destination address is
      // formed once and reused for the write, or the register would move twice.
      uint32_t s = ReadByte(EaAddress<Src, 1>(RegY()));
      uint32_t a = EaAddress<Dst, 1>(RegX());
      uint32_t d = ReadByte(a);
      WriteByte(a, Subtract ? Sbcd(d, s) : Abcd(d, s));
    }

    template <bool Subtract> void AddBcdForms(COpcodeInfoList &list, uint16_t base)
    {
      // Register 7 has its own entries because a byte predecrement of A7 steps by 2. 0xCF0F
      // matches all four memory entries of base 0xC100; BuildTables applies mask 0xFFFF last, so
      // the A7, A7 handler wins.
      list.Add(&BcdRegister<Subtract>, 0xF1F8, base, 6);
      list.Add(&BcdMemory<Subtract, EaPD, EaPD>, 0xF1F8, static_cast<uint16_t>(base | 0x0008), 18);
      list.Add(&BcdMemory<Subtract, EaPD7, EaPD>, 0xF1FF, static_cast<uint16_t>(base | 0x000F), 18);
      list.Add(&BcdMemory<Subtract, EaPD, EaPD7>, 0xFFF8, static_cast<uint16_t>(base | 0x0E08), 18);
      list.Add(&BcdMemory<Subtract, EaPD7, EaPD7>, 0xFFFF, static_cast<uint16_t>(base | 0x0E0F), 18);
    }

    // Returns whether the result is to be written, and the result.
    bool Nbcd(uint32_t d, uint32_t &result)
    {
      // Subtracts from 100 written as 0x9A: 0x25 gives 0x75 directly, while 0x20 gives 0x7A, whose
      // low digit of ten is carried below to make 0x80. With X set, zero gives 0x99.
      uint32_t r = (0x9A - d - XBit()) & 0xFF;
      if (r == 0x9A)
      {
        // Zero minus zero: nothing to store.
        live.flagV = 0;
        live.flagC = live.flagX = 0;
        live.flagN = r;
        return false;
      }
      uint32_t r2 = (r & 0x0F) == 0x0A ? ((r & 0xF0) + 0x10) & 0xFF : r;
      live.flagV = ~r & r2;
      live.flagNotZ |= r2;
      live.flagC = live.flagX = 0x100;
      live.flagN = r2;
      result = r2;
      return true;
    }

    template <EaMode M> void NbcdOp()
    {
      uint32_t result = 0;
      if constexpr (M == EaD)
      {
        unsigned dy = RegY();
        if (Nbcd(DReg(dy) & 0xFF, result))
          SetDReg<1>(dy, result);
      }
      else
      {
        uint32_t a = EaAddress<M, 1>(RegY());
        if (Nbcd(ReadByte(a), result))
          WriteByte(a, result);
      }
    }

    template <EaMode... Ms> void AddNbcd(COpcodeInfoList &list, EaList<Ms...>)
    {
      (list.AddEa(Ms, &NbcdOp<Ms>, 0xFFC0, 0x4800, Ms == EaD ? 6 : 8 + EaTime(Ms, false)), ...);
    }
  }

  void AddMulDivBcdOps(COpcodeInfoList &list)
  {
    // Within one mask the table keeps the order of registration, so a later entry would override
    // an earlier one that covers the same opcode.
    AddWordSourceForms(list, DataModesWordLong{});
    AddBcdForms<false>(list, 0xC100);
    AddBcdForms<true>(list, 0x8100);
    AddNbcd(list, DataAlterableByte{});
  }
}

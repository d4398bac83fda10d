// 68000 shifts and rotates (ASL, ASR, LSL, LSR, ROL, ROR, ROXL, ROXR), the
// single-bit operations BTST, BCHG, BCLR and BSET, and TAS.

#include "CPU/68K/Core68KOps.h"

namespace Core68K
{
  namespace
  {
    // The tt field of the shift opcodes.
    enum ShiftKind : int
    {
      // The values are shifted into the opcode patterns by AddRegisterShift and AddShiftKind, so
      // they cannot be renumbered.
      Arithmetic = 0,
      Logical = 1,
      RotateExtend = 2,
      Rotate = 3
    };

    // Shifts or rotates d (masked to the size) by c >= 1 places in one step;
    // sets the flags and returns the result.
    template <ShiftKind Kind, bool Left, int Size> uint32_t Shift(uint32_t d, unsigned c)
    {
      constexpr unsigned w = Size * 8;
      constexpr uint32_t mask = SizeMask<Size>;
      constexpr uint32_t top = 1u << (w - 1);
      uint32_t r;

      if constexpr (Kind == Arithmetic || Kind == Logical)
      {
        uint32_t carry;
        if constexpr (Left)
        {
          // Register counts reach 63, and shifting a 32-bit host value by 32 or more is undefined,
          // so counts of at least the width are handled apart.
          if (c < w)
          {
            r = (d << c) & mask;
            // The carry is the last bit pushed out: byte 0x81 shifted left once gives 0x02 with
            // carry 1. At c == w that last bit is bit 0, and beyond it only zeros leave.
            carry = (d >> (w - c)) & 1;
          }
          else
          {
            r = 0;
            carry = c == w ? d & 1 : 0;
          }
          if constexpr (Kind == Arithmetic)
          {
            // V: the top bit changes at some step, i.e. the top c + 1 bits
            // are not all equal.
            if (c < w)
            {
              // The mask is widened to 64 bits because c + 1 is 32 for a long shifted by 31. For a
              // byte with c = 2, topBits is 0xE0: 0x60 sets V, 0xE0 does not.
              uint32_t topBits = mask & ~static_cast<uint32_t>(static_cast<uint64_t>(mask) >> (c + 1));
              uint32_t t = d & topBits;
              live.flagV = (t != 0 && t != topBits) ? 0x80 : 0;
            }
            else
              live.flagV = d != 0 ? 0x80 : 0;
          }
          else
            live.flagV = 0;
        }
        else
        {
          bool negative = Kind == Arithmetic && (d & top) != 0;
          if (c < w)
          {
            // An arithmetic shift refills the vacated top bits with the sign: byte 0x84 by 2 gives
            // 0x21, and or-ing in 0xC0 makes 0xE1.
            r = d >> c;
            if (negative)
              r |= mask & ~(mask >> c);
            // Relies on c >= 1; ShiftRegister therefore deals with a zero count itself.
            carry = (d >> (c - 1)) & 1;
          }
          else
          {
            // Past the width only copies of the sign are left, and the last bit out is one of
            // them. A logical shift gives 0, with the top bit as carry just when c == w.
            r = negative ? mask : 0;
            if constexpr (Kind == Arithmetic)
              carry = negative ? 1 : 0;
            else
              carry = c == w ? (d >> (w - 1)) & 1 : 0;
          }
          live.flagV = 0;
        }
        // C and X are kept in bit 8 of their fields. Shifts write both, whereas plain rotates
        // below leave X alone.
        live.flagC = live.flagX = carry << 8;
      }
      else if constexpr (Kind == Rotate)
      {
        // Whole turns cancel, and k == 0 is split off because w - k would then be a shift by the
        // full width. C is still set from the result in that case.
        unsigned k = c % w;
        if (k == 0)
          r = d;
        else if constexpr (Left)
          r = ((d << k) | (d >> (w - k))) & mask;
        else
          r = ((d >> k) | (d << (w - k))) & mask;
        // The last bit rotated out is the one that came in at the other end: bit 0 for a left
        // rotate, the top bit for a right one. Byte 0x81 left by 1 gives 0x03 with C set.
        live.flagC = Left ? (r & 1) << 8 : ((r >> (w - 1)) & 1) << 8;
        live.flagV = 0;
      }
      else
      {
        // Rotate the (w + 1)-bit value X:d.
        constexpr uint64_t wideMask = (static_cast<uint64_t>(1) << (w + 1)) - 1;
        // X takes part in the cycle, so a byte repeats after 9 places, not 8.
        unsigned k = c % (w + 1);
        // X sits just above the operand, which needs 33 bits for a long. Byte 0x80 with X = 1,
        // left by 1, goes from 0x180 to 0x101: the result is 0x01 and X stays 1.
        uint64_t v = (static_cast<uint64_t>(XBit()) << w) | d;
        if (k != 0)
        {
          if constexpr (Left)
            v = ((v << k) | (v >> (w + 1 - k))) & wideMask;
          else
            v = ((v >> k) | (v << (w + 1 - k))) & wideMask;
        }
        r = static_cast<uint32_t>(v) & mask;
        live.flagC = live.flagX = static_cast<uint32_t>(v >> w) << 8;
        live.flagV = 0;
      }

      SetNZ<Size>(r);
      return r;
    }

    template <ShiftKind Kind, bool Left, int Size, bool RegisterCount> void ShiftRegister()
    {
      unsigned c;
      unsigned y = RegY();
      if constexpr (RegisterCount)
      {
        c = DReg(RegX()) & 63;
        // A zero count still sets N and Z and clears V, but X is untouched. C is cleared, except
        // that the rotates through X copy X into it.
        if (c == 0)
        {
          uint32_t d = DReg(y) & SizeMask<Size>;
          SetNZ<Size>(d);
          live.flagV = 0;
          live.flagC = Kind == RotateExtend ? live.flagX : 0;
          return;
        }
        // The count is known only at run time, so its cycles are charged here. cycShiftPerBit is a
        // shift amount: a value of 1 charges 2 cycles per place. Immediate counts are already
        // charged in cycleTable by BuildTables and must not be charged again.
        remainingCycles -= static_cast<int32_t>(c << live.cycShiftPerBit);
      }
      else
      {
        c = (live.ir >> 9) & 7;
        if (c == 0)
          c = 8;
      }
      SetDReg<Size>(y, Shift<Kind, Left, Size>(DReg(y) & SizeMask<Size>, c));
    }

    template <ShiftKind Kind, bool Left, EaMode M> void ShiftMemory()
    {
      // Memory forms work on a word and move it by exactly one place.
      ModifyEa<M, 2>(RegY(), [](uint32_t d) { return Shift<Kind, Left, 2>(d, 1); });
    }

    template <ShiftKind Kind, bool Left, int Size> void AddRegisterShift(COpcodeInfoList &list)
    {
      uint16_t match = static_cast<uint16_t>(0xE000 | (Left ? 0x100 : 0) | SizeBits<Size> | (Kind << 3));
      unsigned cycles = Size == 4 ? 8 : 6;
      // BuildTables recognises the immediate form by mask 0xF1F8 with bit 5 clear and adds its
      // cycles per place. Another mask here would lose them.
      list.Add(&ShiftRegister<Kind, Left, Size, false>, 0xF1F8, match, cycles);
      list.Add(&ShiftRegister<Kind, Left, Size, true>, 0xF1F8, static_cast<uint16_t>(match | 0x20), cycles);
    }

    template <ShiftKind Kind, bool Left, EaMode... Ms> void AddShiftKind(COpcodeInfoList &list, EaList<Ms...>)
    {
      // The memory pattern below has both size bits set, which keeps it apart from these register
      // forms. A left Rotate in memory, for example, is 0xE0C0 | 0x600 | 0x100 = 0xE7C0.
      AddRegisterShift<Kind, Left, 1>(list);
      AddRegisterShift<Kind, Left, 2>(list);
      AddRegisterShift<Kind, Left, 4>(list);
      (list.AddEa(Ms, &ShiftMemory<Kind, Left, Ms>, 0xFFC0,
                  static_cast<uint16_t>(0xE0C0 | (Kind << 9) | (Left ? 0x100 : 0)), 8 + EaTime(Ms, false)),
       ...);
    }

    // ---- BTST, BCHG, BCLR, BSET ----

    enum BitOp : int
    {
      // The values go into bits 7-6 of the opcode through Op << 6.
      Test = 0,
      Change = 1,
      Clear = 2,
      Set = 3
    };

    template <BitOp Op> uint32_t ApplyBit(uint32_t v, uint32_t bit)
    {
      // Z reports the bit as it was before the change, so this comes before the new value is
      // formed. No other flag is touched.
      live.flagNotZ = v & bit;
      if constexpr (Op == Change)
        return v ^ bit;
      else if constexpr (Op == Clear)
        return v & ~bit;
      else if constexpr (Op == Set)
        return v | bit;
      else
        return v;
    }

    // The bit number comes from Dd (Dynamic) or from a fetched word, which
    // precedes the extension words of the effective address.
    template <BitOp Op, bool Dynamic, EaMode M> void BitOperation()
    {
      uint32_t number = Dynamic ? DReg(RegX()) : FetchWord();
      if constexpr (M == EaD)
      {
        uint32_t &dn = DReg(RegY());
        // A register operand takes the bit number modulo 32, a memory byte modulo 8: number 42
        // means bit 10 of a register but bit 2 in memory.
        uint32_t r = ApplyBit<Op>(dn, 1u << (number & 31));
        if constexpr (Op != Test)
          dn = r;
      }
      else if constexpr (Op == Test)
      {
        // A test reads without writing back, which also lets it take operands that cannot be
        // written, such as an immediate.
        ApplyBit<Op>(ReadEa<M, 1>(RegY()), 1u << (number & 7));
      }
      else
      {
        ModifyEa<M, 1>(RegY(), [number](uint32_t v) { return ApplyBit<Op>(v, 1u << (number & 7)); });
      }
    }

    // The #n forms; BTST #n has no immediate operand form.
    template <BitOp Op, EaMode M> void AddStaticBitForm(COpcodeInfoList &list, unsigned onRegister)
    {
      if constexpr (M != EaIMM)
        list.AddEa(M, &BitOperation<Op, false, M>, 0xFFC0, static_cast<uint16_t>(0x0800 | (Op << 6)),
                   M == EaD ? onRegister : (Op == Test ? 8 : 12) + EaTime(M, false));
    }

    template <BitOp Op, EaMode... Ms> void AddBitForms(COpcodeInfoList &list, EaList<Ms...>)
    {
      // Register counts: BTST 6/10, BCHG and BSET 8/12, BCLR 10/14.
      constexpr unsigned dynamicOnRegister = Op == Test ? 6 : Op == Clear ? 10 : 8;
      // The #n forms cost 4 cycles more than these for the extra word they fetch: 8 against 4 for
      // a test in memory, 12 against 8 for the rest.
      constexpr unsigned dynamicBase = Op == Test ? 4 : 8;
      (list.AddEa(Ms, &BitOperation<Op, true, Ms>, 0xF1C0, static_cast<uint16_t>(0x0100 | (Op << 6)),
                  Ms == EaD ? dynamicOnRegister : dynamicBase + EaTime(Ms, false)),
       ...);
      (AddStaticBitForm<Op, Ms>(list, dynamicOnRegister + 4), ...);
    }

    // ---- TAS ----

    template <EaMode M> void Tas()
    {
      // The flags describe the byte as it was read; bit 7 is set only in the value written back.
      ModifyEa<M, 1>(RegY(), [](uint32_t v) {
        SetLogicFlags<1>(v);
        return v | 0x80;
      });
    }

    template <EaMode... Ms> void AddTas(COpcodeInfoList &list, EaList<Ms...>)
    {
      (list.AddEa(Ms, &Tas<Ms>, 0xFFC0, 0x4AC0, Ms == EaD ? 4 : 14 + EaTime(Ms, false)), ...);
    }
  }

  void AddShiftBitOps(COpcodeInfoList &list)
  {
    AddShiftKind<Arithmetic, false>(list, MemoryAlterableWordLong{});
    AddShiftKind<Arithmetic, true>(list, MemoryAlterableWordLong{});
    AddShiftKind<Logical, false>(list, MemoryAlterableWordLong{});
    AddShiftKind<Logical, true>(list, MemoryAlterableWordLong{});
    AddShiftKind<RotateExtend, false>(list, MemoryAlterableWordLong{});
    AddShiftKind<RotateExtend, true>(list, MemoryAlterableWordLong{});
    AddShiftKind<Rotate, false>(list, MemoryAlterableWordLong{});
    AddShiftKind<Rotate, true>(list, MemoryAlterableWordLong{});

    // Only the test accepts the full set of modes; the other three write their operand and need an
    // alterable one.
    AddBitForms<Test>(list, AllModesByte{});
    AddBitForms<Change>(list, DataAlterableByte{});
    AddBitForms<Clear>(list, DataAlterableByte{});
    AddBitForms<Set>(list, DataAlterableByte{});
    AddTas(list, DataAlterableByte{});
  }
}

// 68000 data movement: MOVE, MOVEA, MOVEQ, MOVEM, MOVEP, EXG, SWAP, EXT, LEA,
// PEA, LINK, UNLK, CLR and MOVE to/from USP.

#include "CPU/68K/Core68KOps.h"

namespace Core68K
{
  namespace
  {
    // ---- MOVE, MOVEA, MOVEQ ----

    template <int Size, EaMode Src, EaMode Dst> void Move()
    {
      // The source is finished before the destination is resolved, because its extension words
      // come first and its register step must be visible: MOVE.W (A0)+,(A0) writes to the
      // incremented address.
      uint32_t v = ReadEa<Src, Size>(RegY());
      unsigned dr = RegX();
      if constexpr (Dst == EaD)
        SetDReg<Size>(dr, v);
      else if constexpr (Size == 4 && Dst == EaPD)
      {
        // A long to a predecrement destination is two word writes, low word
        // first.
        uint32_t a = AReg(dr) -= 4;
        // With A0 = 0x1008, the low word goes to 0x1006 and then the high word to 0x1004.
        WriteWord(a + 2, v & 0xFFFF);
        WriteWord(a, v >> 16);
      }
      else
        WriteData<Size>(EaAddress<Dst, Size>(dr), v);
      SetLogicFlags<Size>(v);
    }

    template <int Size, EaMode Src> void MoveA()
    {
      uint32_t v = ReadEa<Src, Size>(RegY());
      // A word is widened to the full register, so 0x8000 loads 0xFFFF8000, and no flags change.
      // Storing after the read lets the loaded value replace the increment in MOVEA.L (A0)+,A0.
      AReg(RegX()) = SignExtend<Size>(v);
    }

    void MoveQ()
    {
      // The data is the low byte of the opcode, and the whole register is written: 0x70FF sets D0
      // to 0xFFFFFFFF.
      uint32_t v = SignExtend8(live.ir);
      DReg(RegX()) = v;
      SetLogicFlags<4>(v);
    }

    // Destination field of MOVE: mode in bits 6-8, register in bits 9-11.
    constexpr uint16_t MoveDstBits(EaMode m)
    {
      // The destination has its mode and register fields in the reverse order of a source.
      // Absolute long, mode 7 and register 1 (0x39), becomes 7 << 6 | 1 << 9 = 0x03C0.
      uint16_t bits = EaBits(m);
      return static_cast<uint16_t>(((bits >> 3) & 7) << 6 | (bits & 7) << 9);
    }

    constexpr unsigned MoveDstTime(EaMode m, bool isLong)
    {
      // -(An) costs as (An) for a destination.
      return (m == EaPD || m == EaPD7) ? EaTime(EaAI, isLong) : EaTime(m, isLong);
    }

    // MOVE encodes its size in bits 12-13 with codes of its own, 1, 3 and 2 for byte, word and
    // long, so SizeBits does not apply.
    template <int Size> constexpr uint16_t MoveSizeBits = Size == 1 ? 0x1000 : Size == 2 ? 0x3000 : 0x2000;

    template <int Size, EaMode Dst, EaMode... Srcs> void AddMoveRow(COpcodeInfoList &list, EaList<Srcs...>)
    {
      // If the destination register is free, just the mode in bits 6-8 is tested; otherwise bits
      // 9-11 are part of the encoding and must match as well.
      constexpr uint16_t dstMask = EaRegisterFree(Dst) ? 0x01C0 : 0x0FC0;
      (list.AddEa(Srcs, &Move<Size, Srcs, Dst>, static_cast<uint16_t>(0xF000 | dstMask),
                  static_cast<uint16_t>(MoveSizeBits<Size> | MoveDstBits(Dst)),
                  4 + EaTime(Srcs, Size == 4) + MoveDstTime(Dst, Size == 4)),
       ...);
    }

    // Together with AddMoveRow this forms the cross product: the fold here walks the destinations,
    // and the one there walks the sources for one destination.
    template <int Size, class SrcList, EaMode... Dsts> void AddMove(COpcodeInfoList &list, EaList<Dsts...>)
    {
      (AddMoveRow<Size, Dsts>(list, SrcList{}), ...);
    }

    // MOVEA is MOVE with destination mode 1, hence 0x0040.
    template <int Size, EaMode... Srcs> void AddMoveA(COpcodeInfoList &list, EaList<Srcs...>)
    {
      (list.AddEa(Srcs, &MoveA<Size, Srcs>, 0xF1C0, static_cast<uint16_t>(MoveSizeBits<Size> | 0x0040),
                  4 + EaTime(Srcs, Size == 4)),
       ...);
    }

    // ---- MOVEM ----

    template <int Size, EaMode M> void MovemToMemory()
    {
      // The register list precedes the extension words of the address, so it must be fetched
      // before EaAddress is called.
      uint32_t list = FetchWord();
      unsigned reg = RegY();
      unsigned count = 0;
      if constexpr (M == EaPD)
      {
        // Bit 0 is A7; registers are stored from A7 down to D0, An keeping
        // its starting value until the end.
        uint32_t a = AReg(reg);
        for (unsigned i = 0; i < 16; i++)
        {
          if ((list & (1u << i)) == 0)
            continue;
          uint32_t v = live.regs[15 - i];
          if constexpr (Size == 2)
          {
            a -= 2;
            WriteWord(a, v);
          }
          else
          {
            // Longs are written low word first, moving downwards as in the predecrement case of
            // Move.
            WriteWord(a - 2, v & 0xFFFF);
            WriteWord(a - 4, v >> 16);
            a -= 4;
          }
          count++;
        }
        AReg(reg) = a;
      }
      else
      {
        // Here bit 0 is D0 and addresses rise; the base register is not changed.
        uint32_t a = EaAddress<M, Size>(reg);
        for (unsigned i = 0; i < 16; i++)
        {
          if ((list & (1u << i)) == 0)
            continue;
          WriteData<Size>(a, live.regs[i]);
          a += Size;
          count++;
        }
      }
      // The table holds the base cost. The count is shifted because the cost per register is a
      // power of two: with a shift of 2, three registers add 12 cycles.
      remainingCycles -= static_cast<int32_t>(count << (Size == 2 ? live.cycMovemWord : live.cycMovemLong));
    }

    template <int Size, EaMode M> void MovemToRegisters()
    {
      uint32_t list = FetchWord();
      unsigned reg = RegY();
      uint32_t a;
      // Postincrement is handled by hand, since the register has to advance by the size of the
      // whole block and not by one operand.
      if constexpr (M == EaPI)
        a = AReg(reg);
      else
        a = EaAddress<M, Size>(reg);
      unsigned count = 0;
      for (unsigned i = 0; i < 16; i++)
      {
        if ((list & (1u << i)) == 0)
          continue;
        uint32_t v;
        // PC-relative operands are read as program space on the 68000, not as data.
        if constexpr (M == EaPCDI || M == EaPCIX)
          v = ReadProgram<Size>(a);
        else
          v = ReadData<Size>(a);
        // Words are sign-extended to 32 bits, for data registers too, so 0x8000 loads as
        // 0xFFFF8000.
        live.regs[i] = SignExtend<Size>(v);
        a += Size;
        count++;
      }
      // Written after the loop, so if the base register is itself in the list, the final address
      // replaces the value loaded into it.
      if constexpr (M == EaPI)
        AReg(reg) = a;
      remainingCycles -= static_cast<int32_t>(count << (Size == 2 ? live.cycMovemWord : live.cycMovemLong));
    }

    template <int Size, EaMode... Ms> void AddMovemToMemory(COpcodeInfoList &list, EaList<Ms...>)
    {
      // Indexed by mode value; zeros belong to modes that the lists in AddMoveOps leave out.
      constexpr unsigned base[] = { 0, 0, 8, 0, 8, 12, 14, 12, 16 };
      (list.AddEa(Ms, &MovemToMemory<Size, Ms>, 0xFFC0, Size == 2 ? 0x4880 : 0x48C0, base[Ms]), ...);
    }

    template <int Size, EaMode... Ms> void AddMovemToRegisters(COpcodeInfoList &list, EaList<Ms...>)
    {
      constexpr unsigned base[] = { 0, 0, 12, 12, 0, 16, 18, 16, 20, 16, 18 };
      (list.AddEa(Ms, &MovemToRegisters<Size, Ms>, 0xFFC0, Size == 2 ? 0x4C80 : 0x4CC0, base[Ms]), ...);
    }

    // ---- MOVEP ----

    template <int Size> void MovepToRegister()
    {
      // MOVEP uses every second byte address, high byte first, as for an 8-bit device on one half
      // of the bus. From 0x1001, the word form reads 0x1001 and 0x1003. No flags change.
      uint32_t a = AReg(RegY()) + SignExtend16(FetchWord());
      unsigned dx = RegX();
      if constexpr (Size == 2)
      {
        uint32_t hi = ReadByte(a);
        uint32_t lo = ReadByte(a + 2);
        SetDReg<2>(dx, (hi << 8) | lo);
      }
      else
      {
        uint32_t b3 = ReadByte(a);
        uint32_t b2 = ReadByte(a + 2);
        uint32_t b1 = ReadByte(a + 4);
        uint32_t b0 = ReadByte(a + 6);
        DReg(dx) = (b3 << 24) | (b2 << 16) | (b1 << 8) | b0;
      }
    }

    template <int Size> void MovepToMemory()
    {
      uint32_t a = AReg(RegY()) + SignExtend16(FetchWord());
      uint32_t v = DReg(RegX());
      if constexpr (Size == 2)
      {
        WriteByte(a, v >> 8);
        WriteByte(a + 2, v);
      }
      else
      {
        WriteByte(a, v >> 24);
        WriteByte(a + 2, v >> 16);
        WriteByte(a + 4, v >> 8);
        WriteByte(a + 6, v);
      }
    }

    // ---- EXG, SWAP, EXT ----

    void ExgDD()
    {
      // EXG swaps 32 bits and leaves the flags alone. With the same register twice, the value ends
      // up unchanged.
      uint32_t t = DReg(RegX());
      DReg(RegX()) = DReg(RegY());
      DReg(RegY()) = t;
    }

    void ExgAA()
    {
      uint32_t t = AReg(RegX());
      AReg(RegX()) = AReg(RegY());
      AReg(RegY()) = t;
    }

    void ExgDA()
    {
      uint32_t t = DReg(RegX());
      DReg(RegX()) = AReg(RegY());
      AReg(RegY()) = t;
    }

    void Swap()
    {
      uint32_t &d = DReg(RegY());
      d = (d >> 16) | (d << 16);
      SetLogicFlags<4>(d);
    }

    void ExtW()
    {
      uint32_t &d = DReg(RegY());
      d = (d & 0xFFFF0000) | (SignExtend8(d) & 0xFFFF);
      // The shift brings the sign of the word, bit 15, to bit 7, the bit in which the sign is
      // kept.
      live.flagN = d >> 8;
      // flagNotZ is inverted: zero here means that Z is set. The upper half of Dn is left out
      // because EXT.W tests the word alone.
      live.flagNotZ = d & 0xFFFF;
      live.flagV = 0;
      live.flagC = 0;
    }

    void ExtL()
    {
      uint32_t &d = DReg(RegY());
      d = SignExtend16(d);
      live.flagN = (d & 0x80000000) != 0 ? 0xFF : 0;
      live.flagNotZ = d;
      live.flagV = 0;
      live.flagC = 0;
    }

    // ---- LEA, PEA, LINK, UNLK ----

    template <EaMode M> void Lea()
    {
      AReg(RegX()) = EaAddress<M, 4>(RegY());
    }

    template <EaMode M> void Pea()
    {
      // The address is computed before the push, so PEA (A7) pushes the old stack pointer.
      PushLong(EaAddress<M, 4>(RegY()));
    }

    template <EaMode... Ms> void AddLeaPea(COpcodeInfoList &list, EaList<Ms...>)
    {
      constexpr unsigned lea[] = { 0, 0, 4, 0, 0, 8, 12, 8, 12, 8, 12 };
      (list.AddEa(Ms, &Lea<Ms>, 0xF1C0, 0x41C0, lea[Ms]), ...);
      (list.AddEa(Ms, &Pea<Ms>, 0xFFC0, 0x4840, lea[Ms] + 8), ...);
    }

    void Link()
    {
      // Saves An, makes it the frame pointer and moves A7 by the displacement. With A7 = 0x1000,
      // LINK A6,#-8 stores the old A6 at 0x0FFC, sets A6 to 0x0FFC and A7 to 0x0FF4.
      uint32_t &an = AReg(RegY());
      PushLong(an);
      an = live.regs[15];
      live.regs[15] += SignExtend16(FetchWord());
    }

    void LinkA7()
    {
      // With A7 as the frame register, the value stored is the already lowered pointer, which the
      // general handler would not give.
      live.regs[15] -= 4;
      uint32_t lowered = live.regs[15];
      WriteLong(lowered, lowered);
      live.regs[15] = lowered + SignExtend16(FetchWord());
    }

    void Unlk()
    {
      uint32_t &an = AReg(RegY());
      // An is copied first, as it supplies both the address to read and the new A7 before being
      // overwritten.
      uint32_t old = an;
      live.regs[15] = old + 4;
      an = ReadLong(old);
    }

    void UnlkA7()
    {
      // The loaded value is the final A7; adding 4 as in Unlk would spoil it.
      live.regs[15] = ReadLong(live.regs[15]);
    }

    // ---- CLR ----

    template <int Size, EaMode M> void Clr()
    {
      if constexpr (M == EaD)
        SetDReg<Size>(RegY(), 0);
      else
        WriteData<Size>(EaAddress<M, Size>(RegY()), 0);
      live.flagN = 0;
      // Zero in flagNotZ sets Z, the fixed outcome of CLR. X is not touched.
      live.flagNotZ = 0;
      live.flagV = 0;
      live.flagC = 0;
    }

    template <int Size, EaMode... Ms> void AddClr(COpcodeInfoList &list, EaList<Ms...>)
    {
      (list.AddEa(Ms, &Clr<Size, Ms>, 0xFFC0, 0x4200 | SizeBits<Size>,
                  Ms == EaD ? (Size == 4 ? 6 : 4) : (Size == 4 ? 12 : 8) + EaTime(Ms, Size == 4)),
       ...);
    }

    // ---- MOVE to/from USP ----

    void MoveToUsp()
    {
      if (live.flagS == 0)
      {
        RaisePrivilegeViolation();
        return;
      }
      // Past the privilege test A7 is the supervisor stack pointer, so the user one is reached
      // through its bank entry.
      live.stackBank[0] = AReg(RegY());
    }

    void MoveFromUsp()
    {
      if (live.flagS == 0)
      {
        RaisePrivilegeViolation();
        return;
      }
      AReg(RegY()) = live.stackBank[0];
    }
  }

  void AddMoveOps(COpcodeInfoList &list)
  {
    AddMove<1, AllModesByte>(list, DataAlterableByte{});
    AddMove<2, AllModesWordLong>(list, DataAlterableWordLong{});
    AddMove<4, AllModesWordLong>(list, DataAlterableWordLong{});
    AddMoveA<2>(list, AllModesWordLong{});
    AddMoveA<4>(list, AllModesWordLong{});
    list.Add(&MoveQ, 0xF100, 0x7000, 4);

    // The lists are written out because the directions differ: predecrement is valid for storing,
    // while postincrement and PC-relative modes are valid for loading.
    AddMovemToMemory<2>(list, EaList<EaAI, EaPD, EaDI, EaIX, EaAW, EaAL>{});
    AddMovemToMemory<4>(list, EaList<EaAI, EaPD, EaDI, EaIX, EaAW, EaAL>{});
    AddMovemToRegisters<2>(list, EaList<EaAI, EaPI, EaDI, EaIX, EaAW, EaAL, EaPCDI, EaPCIX>{});
    AddMovemToRegisters<4>(list, EaList<EaAI, EaPI, EaDI, EaIX, EaAW, EaAL, EaPCDI, EaPCIX>{});

    list.Add(&MovepToRegister<2>, 0xF1F8, 0x0108, 16);
    list.Add(&MovepToRegister<4>, 0xF1F8, 0x0148, 24);
    list.Add(&MovepToMemory<2>, 0xF1F8, 0x0188, 16);
    list.Add(&MovepToMemory<4>, 0xF1F8, 0x01C8, 24);

    list.Add(&ExgDD, 0xF1F8, 0xC140, 6);
    list.Add(&ExgAA, 0xF1F8, 0xC148, 6);
    list.Add(&ExgDA, 0xF1F8, 0xC188, 6);
    // SWAP uses the data register encoding that PEA leaves free, and the two EXT forms do the same
    // with storing MOVEM.
    list.Add(&Swap, 0xFFF8, 0x4840, 4);
    list.Add(&ExtW, 0xFFF8, 0x4880, 4);
    list.Add(&ExtL, 0xFFF8, 0x48C0, 4);

    AddLeaPea(list, ControlModes{});
    list.Add(&Link, 0xFFF8, 0x4E50, 16);
    // The general LINK entry matches 0x4E57 as well, so the exact mask must win; the same holds
    // for UNLK and 0x4E5F.
    list.Add(&LinkA7, 0xFFFF, 0x4E57, 16);
    list.Add(&Unlk, 0xFFF8, 0x4E58, 12);
    list.Add(&UnlkA7, 0xFFFF, 0x4E5F, 12);

    AddClr<1>(list, DataAlterableByte{});
    AddClr<2>(list, DataAlterableWordLong{});
    AddClr<4>(list, DataAlterableWordLong{});

    list.Add(&MoveToUsp, 0xFFF8, 0x4E60, 4);
    list.Add(&MoveFromUsp, 0xFFF8, 0x4E68, 4);

    // Later-processor forms: LINK.L and EXTB.L.
    list.Add(&RaiseIllegal, 0xFFF8, 0x4808, 0);
    list.Add(&RaiseIllegal, 0xFFFF, 0x480F, 0);
    list.Add(&RaiseIllegal, 0xFFF8, 0x49C0, 0);
  }
}

// 68000 integer arithmetic: ADD, ADDA, ADDI, ADDQ, ADDX, SUB, SUBA, SUBI,
// SUBQ, SUBX, CMP, CMPA, CMPI, CMPM, NEG, NEGX and TST.

#include "CPU/68K/Core68KOps.h"

namespace Core68K
{
  namespace
  {
    // Passed as the Op argument of the handler templates, so one body of ToRegister, ToMemory,
    // Immediate or Quick serves both addition and subtraction, with the choice made at compile
    // time.
    struct AddOp
    {
      template <int Size> static uint32_t Apply(uint32_t d, uint32_t s) { return AddWithFlags<Size>(d, s); }
    };

    // The result is d - s, so handlers have to pass the destination first; swapped arguments would
    // go unnoticed with AddOp but give a wrong result here.
    struct SubOp
    {
      template <int Size> static uint32_t Apply(uint32_t d, uint32_t s) { return SubWithFlags<Size>(d, s); }
    };

    // ---- ADD, SUB, CMP with a data register ----

    template <class Op, int Size, EaMode M> void ToRegister()
    {
      uint32_t s = ReadEa<M, Size>(RegY());
      unsigned dx = RegX();
      // A byte or word operation on the 68000 leaves the upper bits of Dx alone, hence the masked
      // input and the sized store.
      SetDReg<Size>(dx, Op::template Apply<Size>(DReg(dx) & SizeMask<Size>, s));
    }

    // The callback receives the old memory operand and returns the value to store, setting the
    // flags on the way. The source is taken from Dx beforehand and captured by value.
    template <class Op, int Size, EaMode M> void ToMemory()
    {
      uint32_t s = DReg(RegX()) & SizeMask<Size>;
      ModifyEa<M, Size>(RegY(), [s](uint32_t d) { return Op::template Apply<Size>(d, s); });
    }

    // A subtraction whose result is dropped. The third template argument, true in the compare
    // handlers and left out by the subtracting ones, marks the difference from SUB: a 68000
    // compare must leave X unchanged.
    template <int Size, EaMode M> void Cmp()
    {
      uint32_t s = ReadEa<M, Size>(RegY());
      SubWithFlags<Size, false, true>(DReg(RegX()) & SizeMask<Size>, s);
    }

    // Adds one table entry per addressing mode in Ms. Mask 0xF1C0 leaves bits 9-11 open for Dx and
    // tests bits 6-8, where a clear bit 8 makes the register the destination.
    template <class Op, int Size, EaMode... Ms> void AddToRegister(COpcodeInfoList &list, uint16_t base, EaList<Ms...>)
    {
      (list.AddEa(Ms, &ToRegister<Op, Size, Ms>, 0xF1C0, static_cast<uint16_t>(base | SizeBits<Size>),
                  (Size == 4 ? LongBase(Ms) : 4) + EaTime(Ms, Size == 4)),
       ...);
    }

    // Bit 8 reverses the direction. Ms must hold no register modes, because with bit 8 set those
    // encodings belong to ADDX and SUBX, which AddExtendForms registers from 0xD100 and 0x9100.
    template <class Op, int Size, EaMode... Ms> void AddToMemory(COpcodeInfoList &list, uint16_t base, EaList<Ms...>)
    {
      (list.AddEa(Ms, &ToMemory<Op, Size, Ms>, 0xF1C0, static_cast<uint16_t>(base | 0x100 | SizeBits<Size>),
                  (Size == 4 ? 12 : 8) + EaTime(Ms, Size == 4)),
       ...);
    }

    template <int Size, EaMode... Ms> void AddCmp(COpcodeInfoList &list, EaList<Ms...>)
    {
      (list.AddEa(Ms, &Cmp<Size, Ms>, 0xF1C0, static_cast<uint16_t>(0xB000 | SizeBits<Size>),
                  (Size == 4 ? 6 : 4) + EaTime(Ms, Size == 4)),
       ...);
    }

    // ---- ADDA, SUBA, CMPA ----

    template <bool Subtract, int Size, EaMode M> void AddSubA()
    {
      // A word source is widened first because the whole of An takes part whatever the size:
      // ADDA.W with 0xFFFE turns 0x1000 into 0x0FFE. No flags change. Reading the source first
      // also means that ADDA.L (A0)+,A0 adds to the already incremented A0.
      uint32_t s = SignExtend<Size>(ReadEa<M, Size>(RegY()));
      uint32_t &an = AReg(RegX());
      an = Subtract ? an - s : an + s;
    }

    template <int Size, EaMode M> void CmpA()
    {
      // The comparison is done in 32 bits even for a word source, so CMPA.W with 0x8000 compares
      // An with 0xFFFF8000, and An = 0x00008000 is not equal.
      uint32_t s = SignExtend<Size>(ReadEa<M, Size>(RegY()));
      SubWithFlags<4, false, true>(AReg(RegX()), s);
    }

    template <int Size, EaMode... Ms> void AddAddressForms(COpcodeInfoList &list, EaList<Ms...>)
    {
      // Both values set bits 6 and 7, a size code that plain ADD, SUB and CMP do not use; bit 8
      // then selects word or long.
      constexpr uint16_t sizeBit = Size == 2 ? 0x00C0 : 0x01C0;
      (list.AddEa(Ms, &AddSubA<false, Size, Ms>, 0xF1C0, 0xD000 | sizeBit, (Size == 4 ? LongBase(Ms) : 8) + EaTime(Ms, Size == 4)), ...);
      (list.AddEa(Ms, &AddSubA<true, Size, Ms>, 0xF1C0, 0x9000 | sizeBit, (Size == 4 ? LongBase(Ms) : 8) + EaTime(Ms, Size == 4)), ...);
      (list.AddEa(Ms, &CmpA<Size, Ms>, 0xF1C0, 0xB000 | sizeBit, 6 + EaTime(Ms, Size == 4)), ...);
    }

    // ---- ADDI, SUBI, CMPI ----

    template <class Op, int Size, EaMode M> void Immediate()
    {
      // The immediate follows the opcode directly, ahead of any extension words of the operand
      // address, so it must be fetched before ModifyEa resolves the address.
      uint32_t s = FetchImmediate<Size>();
      ModifyEa<M, Size>(RegY(), [s](uint32_t d) { return Op::template Apply<Size>(d, s); });
    }

    template <int Size, EaMode M> void CmpI()
    {
      uint32_t s = FetchImmediate<Size>();
      uint32_t d = ReadEa<M, Size>(RegY());
      SubWithFlags<Size, false, true>(d, s);
    }

    template <int Size, EaMode... Ms> void AddImmediateForms(COpcodeInfoList &list, EaList<Ms...>)
    {
      // In the cycle expressions + binds tighter than ?:, so EaTime is added in the memory case
      // and not for a data register: ADDI.L costs 16 on Dn, but 20 plus the address time in
      // memory.
      constexpr bool isLong = Size == 4;
      (list.AddEa(Ms, &Immediate<AddOp, Size, Ms>, 0xFFC0, 0x0600 | SizeBits<Size>,
                  Ms == EaD ? (isLong ? 16 : 8) : (isLong ? 20 : 12) + EaTime(Ms, isLong)),
       ...);
      (list.AddEa(Ms, &Immediate<SubOp, Size, Ms>, 0xFFC0, 0x0400 | SizeBits<Size>,
                  Ms == EaD ? (isLong ? 16 : 8) : (isLong ? 20 : 12) + EaTime(Ms, isLong)),
       ...);
      (list.AddEa(Ms, &CmpI<Size, Ms>, 0xFFC0, 0x0C00 | SizeBits<Size>,
                  Ms == EaD ? (isLong ? 14 : 8) : (isLong ? 12 : 8) + EaTime(Ms, isLong)),
       ...);
    }

    // ---- ADDQ, SUBQ ----

    inline uint32_t QuickData()
    {
      // The count sits in bits 9-11, where 0 stands for 8: opcode 0x5240 yields 1, while 0x5040
      // yields 0 and so returns 8.
      uint32_t q = (live.ir >> 9) & 7;
      return q != 0 ? q : 8;
    }

    template <class Op, int Size, EaMode M> void Quick()
    {
      uint32_t q = QuickData();
      ModifyEa<M, Size>(RegY(), [q](uint32_t d) { return Op::template Apply<Size>(d, q); });
    }

    // With an address register as destination the full 32 bits change and no flags are set, so one
    // handler serves both the word and the long opcode.
    template <bool Subtract> void QuickAddress()
    {
      uint32_t q = QuickData();
      uint32_t &an = AReg(RegY());
      an = Subtract ? an - q : an + q;
    }

    template <int Size, EaMode... Ms> void AddQuickForms(COpcodeInfoList &list, EaList<Ms...>)
    {
      constexpr bool isLong = Size == 4;
      (list.AddEa(Ms, &Quick<AddOp, Size, Ms>, 0xF1C0, 0x5000 | SizeBits<Size>,
                  Ms == EaD ? (isLong ? 8 : 4) : (isLong ? 12 : 8) + EaTime(Ms, isLong)),
       ...);
      (list.AddEa(Ms, &Quick<SubOp, Size, Ms>, 0xF1C0, 0x5100 | SizeBits<Size>,
                  Ms == EaD ? (isLong ? 8 : 4) : (isLong ? 12 : 8) + EaTime(Ms, isLong)),
       ...);
      // The 68000 has no byte operations on address registers, so the An forms exist for word and
      // long.
      if constexpr (Size != 1)
      {
        list.AddEa(EaA, &QuickAddress<false>, 0xF1C0, 0x5000 | SizeBits<Size>, 8);
        list.AddEa(EaA, &QuickAddress<true>, 0xF1C0, 0x5100 | SizeBits<Size>, 8);
      }
    }

    // ---- ADDX, SUBX ----

    template <bool Subtract, int Size> void ExtendRegister()
    {
      unsigned dx = RegX();
      uint32_t s = DReg(RegY()) & SizeMask<Size>;
      uint32_t d = DReg(dx) & SizeMask<Size>;
      // XBit() is evaluated before the call, so it is the X left by the previous operation. This
      // carries long sums along: for 0x00000000FFFFFFFF + 1, ADD.L on the low halves gives 0 with
      // a carry, and ADDX.L then makes the high half 0 + 0 + 1 = 1.
      uint32_t r = Subtract ? SubWithFlags<Size, true>(d, s, XBit()) : AddWithFlags<Size, true>(d, s, XBit());
      SetDReg<Size>(dx, r);
    }

    template <bool Subtract, int Size, EaMode Src, EaMode Dst> void ExtendMemory()
    {
      // The source register is stepped and read before the destination register. The order shows
      // when both are the same: with A0 = 0x1008, the long form reads its source at 0x1004 and its
      // destination at 0x1000.
      uint32_t s = ReadData<Size>(EaAddress<Src, Size>(RegY()));
      // The address is kept for the write below, since a second EaAddress call would decrement Ax
      // again.
      uint32_t a = EaAddress<Dst, Size>(RegX());
      uint32_t d = ReadData<Size>(a);
      uint32_t r = Subtract ? SubWithFlags<Size, true>(d, s, XBit()) : AddWithFlags<Size, true>(d, s, XBit());
      WriteData<Size>(a, r);
    }

    // Entries of a two-register memory form (-(Ay),-(Ax) or (Ay)+,(Ax)+):
    // byte forms have A7 entries for either register.
    template <int Size, EaMode General, EaMode A7Form, template <int, EaMode, EaMode> class H>
    void AddPairForms(COpcodeInfoList &list, uint16_t match, unsigned cycles)
    {
      // This entry matches any register pair. For bytes, the three narrower ones below overlap it,
      // and they must take precedence because A7 moves by 2 on a byte access to stay even. Opcode
      // 0xDF0F (ADDX.B with A7 twice) matches all four.
      list.Add(&H<Size, General, General>::Run, 0xF1F8, match, cycles);
      if constexpr (Size == 1)
      {
        list.Add(&H<Size, A7Form, General>::Run, 0xF1FF, static_cast<uint16_t>(match | 7), cycles);
        list.Add(&H<Size, General, A7Form>::Run, 0xFFF8, static_cast<uint16_t>(match | 0x0E00), cycles);
        list.Add(&H<Size, A7Form, A7Form>::Run, 0xFFFF, static_cast<uint16_t>(match | 0x0E07), cycles);
      }
    }

    // AddPairForms needs a class template for its parameter H, and a function template cannot be
    // passed there, so the handler is wrapped in a struct with a static Run.
    template <int Size, EaMode Src, EaMode Dst> struct AddXMemory
    {
      static void Run() { ExtendMemory<false, Size, Src, Dst>(); }
    };

    template <int Size, EaMode Src, EaMode Dst> struct SubXMemory
    {
      static void Run() { ExtendMemory<true, Size, Src, Dst>(); }
    };

    // ---- CMPM ----

    template <int Size, EaMode Src, EaMode Dst> struct CmpM
    {
      static void Run()
      {
        // Ay is stepped before Ax is used, so CMPM.W (A0)+,(A0)+ compares the word at A0 as source
        // with the next word as destination and leaves A0 advanced by 4.
        uint32_t s = ReadData<Size>(EaAddress<Src, Size>(RegY()));
        uint32_t d = ReadData<Size>(EaAddress<Dst, Size>(RegX()));
        SubWithFlags<Size, false, true>(d, s);
      }
    };

    template <int Size> void AddExtendForms(COpcodeInfoList &list)
    {
      constexpr bool isLong = Size == 4;
      list.Add(&ExtendRegister<false, Size>, 0xF1F8, 0xD100 | SizeBits<Size>, isLong ? 8 : 4);
      list.Add(&ExtendRegister<true, Size>, 0xF1F8, 0x9100 | SizeBits<Size>, isLong ? 8 : 4);
      AddPairForms<Size, EaPD, EaPD7, AddXMemory>(list, 0xD108 | SizeBits<Size>, isLong ? 30 : 18);
      AddPairForms<Size, EaPD, EaPD7, SubXMemory>(list, 0x9108 | SizeBits<Size>, isLong ? 30 : 18);
      AddPairForms<Size, EaPI, EaPI7, CmpM>(list, 0xB108 | SizeBits<Size>, isLong ? 20 : 12);
    }

    // ---- NEG, NEGX, TST ----

    template <int Size, EaMode M> void Neg()
    {
      // Negation is 0 - d, which gives the right flags without special cases: byte 0x01 becomes
      // 0xFF with a borrow, and 0x80 stays 0x80 with overflow.
      ModifyEa<M, Size>(RegY(), [](uint32_t d) { return SubWithFlags<Size>(0, d); });
    }

    template <int Size, EaMode M> void NegX()
    {
      // X is read when the callback runs, before SubWithFlags updates the flags. A zero byte with
      // X set gives 0 - 0 - 1 = 0xFF.
      ModifyEa<M, Size>(RegY(), [](uint32_t d) { return SubWithFlags<Size, true>(0, d, XBit()); });
    }

    template <int Size, EaMode M> void Tst()
    {
      SetLogicFlags<Size>(ReadEa<M, Size>(RegY()));
    }

    template <int Size, EaMode... Ms> void AddUnaryForms(COpcodeInfoList &list, EaList<Ms...>)
    {
      constexpr bool isLong = Size == 4;
      (list.AddEa(Ms, &Neg<Size, Ms>, 0xFFC0, 0x4400 | SizeBits<Size>,
                  Ms == EaD ? (isLong ? 6 : 4) : (isLong ? 12 : 8) + EaTime(Ms, isLong)),
       ...);
      (list.AddEa(Ms, &NegX<Size, Ms>, 0xFFC0, 0x4000 | SizeBits<Size>,
                  Ms == EaD ? (isLong ? 6 : 4) : (isLong ? 12 : 8) + EaTime(Ms, isLong)),
       ...);
      (list.AddEa(Ms, &Tst<Size, Ms>, 0xFFC0, 0x4A00 | SizeBits<Size>, 4 + EaTime(Ms, isLong)), ...);
    }

    template <int Size> void AddSize(COpcodeInfoList &list)
    {
      // The list objects are passed for their type alone, from which the compiler deduces the
      // modes Ms.
      AddToRegister<AddOp, Size>(list, 0xD000, AllModes<Size>{});
      AddToRegister<SubOp, Size>(list, 0x9000, AllModes<Size>{});
      AddToMemory<AddOp, Size>(list, 0xD000, MemoryAlterable<Size>{});
      AddToMemory<SubOp, Size>(list, 0x9000, MemoryAlterable<Size>{});
      AddCmp<Size>(list, AllModes<Size>{});
      AddImmediateForms<Size>(list, DataAlterable<Size>{});
      AddQuickForms<Size>(list, DataAlterable<Size>{});
      AddExtendForms<Size>(list);
      AddUnaryForms<Size>(list, DataAlterable<Size>{});
    }
  }

  void AddArithmeticOps(COpcodeInfoList &list)
  {
    AddSize<1>(list);
    AddSize<2>(list);
    AddSize<4>(list);
    AddAddressForms<2>(list, AllModesWordLong{});
    AddAddressForms<4>(list, AllModesWordLong{});

    // Later-processor forms: CMPI with PC-relative operands, TST with An,
    // PC-relative and immediate operands.
    for (uint16_t size = 0; size < 3; size++)
    {
      // Sizes stop at 2 because 3 is not a size code here: it would turn 0x4A3C into 0x4AFC, the
      // ILLEGAL opcode that AddControlOps registers.
      uint16_t sizeBits = static_cast<uint16_t>(size << 6);
      list.Add(&RaiseIllegal, 0xFFFF, static_cast<uint16_t>(0x0C3A | sizeBits), 0);
      list.Add(&RaiseIllegal, 0xFFFF, static_cast<uint16_t>(0x0C3B | sizeBits), 0);
      list.Add(&RaiseIllegal, 0xFFFF, static_cast<uint16_t>(0x4A3A | sizeBits), 0);
      list.Add(&RaiseIllegal, 0xFFFF, static_cast<uint16_t>(0x4A3B | sizeBits), 0);
      list.Add(&RaiseIllegal, 0xFFFF, static_cast<uint16_t>(0x4A3C | sizeBits), 0);
    }
    list.Add(&RaiseIllegal, 0xFFF8, 0x4A48, 0);
    list.Add(&RaiseIllegal, 0xFFF8, 0x4A88, 0);
  }
}

// 68000 logical operations: AND, ANDI, OR, ORI, EOR, EORI and NOT. The forms
// to CCR and SR are in OpControl.cpp.

#include "CPU/68K/Core68KOps.h"

namespace Core68K
{
  namespace
  {
    // Unlike the arithmetic operations, Apply returns the bare result and leaves the flags to the
    // handler, which calls SetLogicFlags itself.
    struct AndOp
    {
      static uint32_t Apply(uint32_t d, uint32_t s) { return d & s; }
    };

    struct OrOp
    {
      static uint32_t Apply(uint32_t d, uint32_t s) { return d | s; }
    };

    struct EorOp
    {
      static uint32_t Apply(uint32_t d, uint32_t s) { return d ^ s; }
    };

    template <class Op, int Size, EaMode M> void ToRegister()
    {
      uint32_t s = ReadEa<M, Size>(RegY());
      unsigned dx = RegX();
      // Dx is combined at full width and masked afterwards. OR.B of 0x01 into 0x12345678 gives
      // 0x12345679, of which 0x79 sets the flags and is stored.
      uint32_t r = Op::Apply(DReg(dx), s) & SizeMask<Size>;
      SetDReg<Size>(dx, r);
      SetLogicFlags<Size>(r);
    }

    // Serves AND and OR with a memory destination, and EOR for data registers as well, because EOR
    // has no form with Dx as the destination of an operand read from memory.
    template <class Op, int Size, EaMode M> void ToEa()
    {
      uint32_t s = DReg(RegX()) & SizeMask<Size>;
      ModifyEa<M, Size>(RegY(), [s](uint32_t d) {
        uint32_t r = Op::Apply(d, s);
        SetLogicFlags<Size>(r);
        return r;
      });
    }

    template <class Op, int Size, EaMode M> void Immediate()
    {
      // Fetched first because the immediate words come before the extension words of the
      // destination address.
      uint32_t s = FetchImmediate<Size>();
      ModifyEa<M, Size>(RegY(), [s](uint32_t d) {
        uint32_t r = Op::Apply(d, s);
        SetLogicFlags<Size>(r);
        return r;
      });
    }

    template <int Size, EaMode M> void Not()
    {
      ModifyEa<M, Size>(RegY(), [](uint32_t d) {
        // The complement also sets the bits above the operand size, so they are masked off before
        // the flags are taken: for a byte, 0x0F becomes 0xFFFFFFF0 and then 0xF0.
        uint32_t r = ~d & SizeMask<Size>;
        SetLogicFlags<Size>(r);
        return r;
      });
    }

    // A data register has a flat cost, while a memory operand adds its address time to the base.
    constexpr unsigned RegisterOrMemory(EaMode m, unsigned onRegister, unsigned memoryBase, bool isLong)
    {
      return m == EaD ? onRegister : memoryBase + EaTime(m, isLong);
    }

    template <class Op, int Size, EaMode... Ms> void AddToRegister(COpcodeInfoList &list, uint16_t base, EaList<Ms...>)
    {
      (list.AddEa(Ms, &ToRegister<Op, Size, Ms>, 0xF1C0, static_cast<uint16_t>(base | SizeBits<Size>),
                  (Size == 4 ? LongBase(Ms) : 4) + EaTime(Ms, Size == 4)),
       ...);
    }

    // Memory modes are required here: with bit 8 set, register modes mean other instructions, such
    // as EXG at 0xC140 and 0xC148.
    template <class Op, int Size, EaMode... Ms> void AddToMemory(COpcodeInfoList &list, uint16_t base, EaList<Ms...>)
    {
      (list.AddEa(Ms, &ToEa<Op, Size, Ms>, 0xF1C0, static_cast<uint16_t>(base | 0x100 | SizeBits<Size>),
                  (Size == 4 ? 12 : 8) + EaTime(Ms, Size == 4)),
       ...);
    }

    template <int Size, EaMode... Ms> void AddDataAlterableForms(COpcodeInfoList &list, EaList<Ms...>)
    {
      // Address registers must stay out of Ms, since EOR with that mode is the encoding of CMPM
      // (0xB108). ANDI.L on a register costs 14, against 16 for ORI.L and EORI.L.
      constexpr bool isLong = Size == 4;
      (list.AddEa(Ms, &ToEa<EorOp, Size, Ms>, 0xF1C0, 0xB100 | SizeBits<Size>,
                  RegisterOrMemory(Ms, isLong ? 8 : 4, isLong ? 12 : 8, isLong)),
       ...);
      (list.AddEa(Ms, &Immediate<AndOp, Size, Ms>, 0xFFC0, 0x0200 | SizeBits<Size>,
                  RegisterOrMemory(Ms, isLong ? 14 : 8, isLong ? 20 : 12, isLong)),
       ...);
      (list.AddEa(Ms, &Immediate<OrOp, Size, Ms>, 0xFFC0, 0x0000 | SizeBits<Size>,
                  RegisterOrMemory(Ms, isLong ? 16 : 8, isLong ? 20 : 12, isLong)),
       ...);
      (list.AddEa(Ms, &Immediate<EorOp, Size, Ms>, 0xFFC0, 0x0A00 | SizeBits<Size>,
                  RegisterOrMemory(Ms, isLong ? 16 : 8, isLong ? 20 : 12, isLong)),
       ...);
      (list.AddEa(Ms, &Not<Size, Ms>, 0xFFC0, 0x4600 | SizeBits<Size>,
                  RegisterOrMemory(Ms, isLong ? 6 : 4, isLong ? 12 : 8, isLong)),
       ...);
    }

    template <int Size> void AddSize(COpcodeInfoList &list)
    {
      // The source list is DataModes rather than the AllModes used for ADD, as AND and OR cannot
      // take an address register.
      AddToRegister<AndOp, Size>(list, 0xC000, DataModes<Size>{});
      AddToRegister<OrOp, Size>(list, 0x8000, DataModes<Size>{});
      AddToMemory<AndOp, Size>(list, 0xC000, MemoryAlterable<Size>{});
      AddToMemory<OrOp, Size>(list, 0x8000, MemoryAlterable<Size>{});
      AddDataAlterableForms<Size>(list, DataAlterable<Size>{});
    }
  }

  void AddLogicOps(COpcodeInfoList &list)
  {
    AddSize<1>(list);
    AddSize<2>(list);
    AddSize<4>(list);
  }
}

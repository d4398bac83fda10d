#ifndef INCLUDED_CPU_68K_CORE68KOPS_H
#define INCLUDED_CPU_68K_CORE68KOPS_H

// Internal to the 68000 core: the memory operations, operand access,
// effective addresses, condition codes and exception entry that the
// instruction handlers (Op*.cpp) are written with, and the opcode-info list
// from which the dispatch table is built (OpcodeTable.cpp).

#include "CPU/68K/Core68K.h"
#include "Util/BusInterface.h"

#include <cstdint>
#include <vector>

// Module state of the board interface (68K.cpp) that the memory operations
// go to.
namespace Cpu68K
{
  extern IBus *attachedBus;
}

namespace Core68K
{
  using Handler = void (*)();

  // One entry of the opcode-info table: covers every opcode w with
  // (w & mask) == match.
  struct OpcodeInfo
  {
    Handler handler;
    uint16_t mask;
    uint16_t match;
    uint8_t cycles;
  };

  // Effective-address forms. PI7/PD7 are (A7)+ and -(A7) with their own
  // entries, stepping A7 by 2 for byte accesses.
  enum EaMode : int
  {
    EaD, EaA, EaAI, EaPI, EaPD, EaDI, EaIX, EaAW, EaAL, EaPCDI, EaPCIX, EaIMM, EaPI7, EaPD7
  };

  // The 6-bit mode/register field of a form (register 0 when it is free).
  constexpr uint16_t EaBits(EaMode m)
  {
    constexpr uint16_t bits[] = { 0x00, 0x08, 0x10, 0x18, 0x20, 0x28, 0x30, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x1F, 0x27 };
    return bits[m];
  }

  // Whether the register field of a form is left free in its entry.
  constexpr bool EaRegisterFree(EaMode m)
  {
    return m <= EaIX;
  }

  // Effective-address calculation time of the User's Manual.
  constexpr unsigned EaTime(EaMode m, bool isLong)
  {
    constexpr unsigned wordTime[] = { 0, 0, 4, 4, 6, 8, 10, 8, 12, 8, 10, 4, 4, 6 };
    return wordTime[m] + (isLong && m > EaA ? 4 : 0);
  }

  // Base time of the long forms of ADD, SUB, AND and OR to a data register:
  // 2 cycles more with a register or immediate source.
  constexpr unsigned LongBase(EaMode m)
  {
    return (m == EaD || m == EaA || m == EaIMM) ? 8 : 6;
  }

  template <EaMode... Ms> struct EaList {};

  // Mode lists of the forms. The byte lists carry the A7 forms of (An)+ and
  // -(An); byte operations have no An form.
  using AllModesByte = EaList<EaD, EaAI, EaPI, EaPD, EaDI, EaIX, EaAW, EaAL, EaPCDI, EaPCIX, EaIMM, EaPI7, EaPD7>;
  using AllModesWordLong = EaList<EaD, EaA, EaAI, EaPI, EaPD, EaDI, EaIX, EaAW, EaAL, EaPCDI, EaPCIX, EaIMM>;
  using DataModesWordLong = EaList<EaD, EaAI, EaPI, EaPD, EaDI, EaIX, EaAW, EaAL, EaPCDI, EaPCIX, EaIMM>;
  using MemoryAlterableByte = EaList<EaAI, EaPI, EaPD, EaDI, EaIX, EaAW, EaAL, EaPI7, EaPD7>;
  using MemoryAlterableWordLong = EaList<EaAI, EaPI, EaPD, EaDI, EaIX, EaAW, EaAL>;
  using DataAlterableByte = EaList<EaD, EaAI, EaPI, EaPD, EaDI, EaIX, EaAW, EaAL, EaPI7, EaPD7>;
  using DataAlterableWordLong = EaList<EaD, EaAI, EaPI, EaPD, EaDI, EaIX, EaAW, EaAL>;
  using ControlModes = EaList<EaAI, EaDI, EaIX, EaAW, EaAL, EaPCDI, EaPCIX>;

  template <bool B, class T, class F> struct Choose { using Type = T; };
  template <class T, class F> struct Choose<false, T, F> { using Type = F; };
  // Source modes of an operation that reads any operand (data modes for bytes).
  template <int Size> using AllModes = typename Choose<Size == 1, AllModesByte, AllModesWordLong>::Type;
  template <int Size> using DataModes = typename Choose<Size == 1, AllModesByte, DataModesWordLong>::Type;
  template <int Size> using MemoryAlterable = typename Choose<Size == 1, MemoryAlterableByte, MemoryAlterableWordLong>::Type;
  template <int Size> using DataAlterable = typename Choose<Size == 1, DataAlterableByte, DataAlterableWordLong>::Type;

  // Size field in bits 6-7.
  template <int Size> constexpr uint16_t SizeBits = Size == 1 ? 0x00 : Size == 2 ? 0x40 : 0x80;

  // The opcode-info list that the handler files fill.
  class COpcodeInfoList
  {
  public:
    void Add(Handler handler, uint16_t mask, uint16_t match, unsigned cycles)
    {
      entries.push_back({ handler, mask, match, static_cast<uint8_t>(cycles) });
    }

    // An entry whose effective address sits in bits 0-5; mask and match hold
    // the rest of the form.
    void AddEa(EaMode m, Handler handler, uint16_t mask, uint16_t match, unsigned cycles)
    {
      Add(handler, static_cast<uint16_t>(mask | (EaRegisterFree(m) ? 0x38 : 0x3F)), static_cast<uint16_t>(match | EaBits(m)), cycles);
    }

    std::vector<OpcodeInfo> entries;
  };

  // Handler groups, one per file.
  void AddMoveOps(COpcodeInfoList &list);       // OpMove.cpp
  void AddArithmeticOps(COpcodeInfoList &list); // OpArithmetic.cpp
  void AddMulDivBcdOps(COpcodeInfoList &list);  // OpMulDivBcd.cpp
  void AddLogicOps(COpcodeInfoList &list);      // OpLogic.cpp
  void AddShiftBitOps(COpcodeInfoList &list);   // OpShiftBit.cpp
  void AddControlOps(COpcodeInfoList &list);    // OpControl.cpp

  // The opcode-info table in application order, and the rank of a mask in
  // that order (OpcodeTable.cpp).
  std::vector<OpcodeInfo> OpcodeInfoTable();
  int MaskGroup(uint16_t mask);

  extern Handler dispatchTable[65536];
  extern uint8_t cycleTable[65536];
  extern const uint8_t exceptionCycleTable[256];

  // Exception entry and status register (Core68K.cpp).
  uint32_t BeginException();
  void PushExceptionFrame(uint32_t pcToPush, uint32_t sr);
  void RaiseTrap(unsigned vector);
  void RaiseIllegalVector(unsigned vector);
  void RaiseIllegal();
  void RaiseLineA();
  void RaiseLineF();
  void RaisePrivilegeViolation();
  void SetSR(uint32_t value);

  // Memory operations; every address is masked to the bus width here.
  inline uint32_t ReadProgramByte(uint32_t a) { return Cpu68K::attachedBus->Read8(a & live.addressMask); }
  inline uint32_t ReadProgramWord(uint32_t a) { return Cpu68K::attachedBus->Read16(a & live.addressMask); }
  inline uint32_t ReadProgramLong(uint32_t a) { return Cpu68K::attachedBus->Read32(a & live.addressMask); }
  inline uint32_t ReadByte(uint32_t a) { return Cpu68K::attachedBus->Read8(a & live.addressMask); }
  inline uint32_t ReadWord(uint32_t a) { return Cpu68K::attachedBus->Read16(a & live.addressMask); }
  inline uint32_t ReadLong(uint32_t a) { return Cpu68K::attachedBus->Read32(a & live.addressMask); }
  inline void WriteByte(uint32_t a, uint32_t v) { Cpu68K::attachedBus->Write8(a & live.addressMask, static_cast<uint8_t>(v)); }
  inline void WriteWord(uint32_t a, uint32_t v) { Cpu68K::attachedBus->Write16(a & live.addressMask, static_cast<uint16_t>(v)); }
  inline void WriteLong(uint32_t a, uint32_t v) { Cpu68K::attachedBus->Write32(a & live.addressMask, v); }

  template <int Size> constexpr uint32_t SizeMask = Size == 1 ? 0xFFu : Size == 2 ? 0xFFFFu : 0xFFFFFFFFu;
  // Right shift that brings the top bit of a result of this size to bit 7.
  template <int Size> constexpr int TopShift = Size * 8 - 8;

  template <int Size> inline uint32_t ReadData(uint32_t a)
  {
    if constexpr (Size == 1) return ReadByte(a);
    else if constexpr (Size == 2) return ReadWord(a);
    else return ReadLong(a);
  }

  template <int Size> inline uint32_t ReadProgram(uint32_t a)
  {
    if constexpr (Size == 1) return ReadProgramByte(a);
    else if constexpr (Size == 2) return ReadProgramWord(a);
    else return ReadProgramLong(a);
  }

  template <int Size> inline void WriteData(uint32_t a, uint32_t v)
  {
    if constexpr (Size == 1) WriteByte(a, v);
    else if constexpr (Size == 2) WriteWord(a, v);
    else WriteLong(a, v);
  }

  inline uint32_t FetchWord()
  {
    uint32_t v = ReadProgramWord(live.pc);
    live.pc += 2;
    return v;
  }

  inline uint32_t FetchLong()
  {
    uint32_t v = ReadProgramLong(live.pc);
    live.pc += 4;
    return v;
  }

  // Pushes a long onto the active stack.
  inline void PushLong(uint32_t v)
  {
    live.regs[15] -= 4;
    WriteLong(live.regs[15], v);
  }

  template <int Size> inline uint32_t FetchImmediate()
  {
    if constexpr (Size == 1) return FetchWord() & 0xFF;
    else if constexpr (Size == 2) return FetchWord();
    else return FetchLong();
  }

  inline uint32_t SignExtend8(uint32_t v) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(v))); }
  inline uint32_t SignExtend16(uint32_t v) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v))); }

  template <int Size> inline uint32_t SignExtend(uint32_t v)
  {
    if constexpr (Size == 1) return SignExtend8(v);
    else if constexpr (Size == 2) return SignExtend16(v);
    else return v;
  }

  // (d8,An,Xn) and (d8,PC,Xn): brief extension word only.
  inline uint32_t IndexedAddress(uint32_t base)
  {
    uint32_t ext = FetchWord();
    uint32_t index = live.regs[ext >> 12];
    if ((ext & 0x800) == 0)
      index = SignExtend16(index);
    return base + index + SignExtend8(ext);
  }

  inline unsigned RegY() { return live.ir & 7; }
  inline unsigned RegX() { return (live.ir >> 9) & 7; }

  inline uint32_t &DReg(unsigned n) { return live.regs[n]; }
  inline uint32_t &AReg(unsigned n) { return live.regs[8 + n]; }

  // Byte and word writes to a data register replace only the low bits.
  template <int Size> inline void SetDReg(unsigned n, uint32_t v)
  {
    if constexpr (Size == 4)
      live.regs[n] = v;
    else
      live.regs[n] = (live.regs[n] & ~SizeMask<Size>) | (v & SizeMask<Size>);
  }

  // Address of a memory form; steps (An)+ and -(An).
  template <EaMode M, int Size> inline uint32_t EaAddress(unsigned reg)
  {
    constexpr uint32_t step7 = Size == 1 ? 2 : Size;
    if constexpr (M == EaAI)
      return AReg(reg);
    else if constexpr (M == EaPI)
    {
      uint32_t a = AReg(reg);
      AReg(reg) = a + Size;
      return a;
    }
    else if constexpr (M == EaPI7)
    {
      uint32_t a = live.regs[15];
      live.regs[15] = a + step7;
      return a;
    }
    else if constexpr (M == EaPD)
      return AReg(reg) -= Size;
    else if constexpr (M == EaPD7)
      return live.regs[15] -= step7;
    else if constexpr (M == EaDI)
    {
      uint32_t base = AReg(reg);
      return base + SignExtend16(FetchWord());
    }
    else if constexpr (M == EaIX)
      return IndexedAddress(AReg(reg));
    else if constexpr (M == EaAW)
      return SignExtend16(FetchWord());
    else if constexpr (M == EaAL)
      return FetchLong();
    else if constexpr (M == EaPCDI)
    {
      uint32_t base = live.pc;
      return base + SignExtend16(FetchWord());
    }
    else if constexpr (M == EaPCIX)
      return IndexedAddress(live.pc);
    else
      static_assert(M == EaAI, "no address for this form");
  }

  // Reads an operand (zero-extended to 32 bits).
  template <EaMode M, int Size> inline uint32_t ReadEa(unsigned reg)
  {
    if constexpr (M == EaD)
      return DReg(reg) & SizeMask<Size>;
    else if constexpr (M == EaA)
      return AReg(reg) & SizeMask<Size>;
    else if constexpr (M == EaIMM)
      return FetchImmediate<Size>();
    else if constexpr (M == EaPCDI || M == EaPCIX)
      return ReadProgram<Size>(EaAddress<M, Size>(reg));
    else
      return ReadData<Size>(EaAddress<M, Size>(reg));
  }

  // Read-modify-write of a data register or a memory operand: one read and
  // one write at the same address. op takes the operand and returns the
  // result.
  template <EaMode M, int Size, class F> inline void ModifyEa(unsigned reg, F op)
  {
    if constexpr (M == EaD)
    {
      uint32_t r = op(DReg(reg) & SizeMask<Size>);
      SetDReg<Size>(reg, r);
    }
    else
    {
      uint32_t a = EaAddress<M, Size>(reg);
      uint32_t r = op(ReadData<Size>(a));
      WriteData<Size>(a, r);
    }
  }

  // Flags in the unnormalised form.
  template <int Size> inline void SetNZ(uint32_t r)
  {
    live.flagN = r >> TopShift<Size>;
    live.flagNotZ = r & SizeMask<Size>;
  }

  template <int Size> inline void SetLogicFlags(uint32_t r)
  {
    SetNZ<Size>(r);
    live.flagV = 0;
    live.flagC = 0;
  }

  // d + s + x; sets N, Z (sticky when Sticky), V, C, X; returns the result.
  template <int Size, bool Sticky = false> inline uint32_t AddWithFlags(uint32_t d, uint32_t s, uint32_t x = 0)
  {
    uint64_t wide = static_cast<uint64_t>(d) + s + x;
    uint32_t r = static_cast<uint32_t>(wide) & SizeMask<Size>;
    live.flagN = r >> TopShift<Size>;
    if constexpr (Sticky)
      live.flagNotZ |= r;
    else
      live.flagNotZ = r;
    live.flagV = ((s ^ r) & (d ^ r)) >> TopShift<Size>;
    live.flagC = live.flagX = static_cast<uint32_t>(wide >> TopShift<Size>);
    return r;
  }

  // d - s - x; sets N, Z (sticky when Sticky), V, C and, unless Compare, X.
  template <int Size, bool Sticky = false, bool Compare = false> inline uint32_t SubWithFlags(uint32_t d, uint32_t s, uint32_t x = 0)
  {
    uint64_t wide = static_cast<uint64_t>(d) - s - x;
    uint32_t r = static_cast<uint32_t>(wide) & SizeMask<Size>;
    live.flagN = r >> TopShift<Size>;
    if constexpr (Sticky)
      live.flagNotZ |= r;
    else
      live.flagNotZ = r;
    live.flagV = ((s ^ d) & (r ^ d)) >> TopShift<Size>;
    live.flagC = static_cast<uint32_t>(wide >> TopShift<Size>) & 0x100;
    if constexpr (!Compare)
      live.flagX = live.flagC;
    return r;
  }

  inline uint32_t XBit() { return (live.flagX >> 8) & 1; }

  inline uint32_t GetCCR()
  {
    return ((live.flagX >> 4) & 0x10) | ((live.flagN >> 4) & 8) | (live.flagNotZ == 0 ? 4 : 0) |
           ((live.flagV >> 6) & 2) | ((live.flagC >> 8) & 1);
  }

  inline uint32_t GetSR()
  {
    return live.traceT1 | live.traceT0 | (live.flagS << 11) | (live.flagM << 11) | live.intMask | GetCCR();
  }

  inline void SetCCR(uint32_t v)
  {
    live.flagX = (v << 4) & 0x100;
    live.flagN = (v << 4) & 0x80;
    live.flagNotZ = (v & 4) == 0 ? 1 : 0;
    live.flagV = (v << 6) & 0x80;
    live.flagC = (v << 8) & 0x100;
  }

  // Condition tests; cc is opcode bits 8-11.
  template <int CC> inline bool Condition()
  {
    if constexpr (CC == 0) return true;
    else if constexpr (CC == 1) return false;
    else if constexpr (CC == 2) return (live.flagC & 0x100) == 0 && live.flagNotZ != 0;
    else if constexpr (CC == 3) return (live.flagC & 0x100) != 0 || live.flagNotZ == 0;
    else if constexpr (CC == 4) return (live.flagC & 0x100) == 0;
    else if constexpr (CC == 5) return (live.flagC & 0x100) != 0;
    else if constexpr (CC == 6) return live.flagNotZ != 0;
    else if constexpr (CC == 7) return live.flagNotZ == 0;
    else if constexpr (CC == 8) return (live.flagV & 0x80) == 0;
    else if constexpr (CC == 9) return (live.flagV & 0x80) != 0;
    else if constexpr (CC == 10) return (live.flagN & 0x80) == 0;
    else if constexpr (CC == 11) return (live.flagN & 0x80) != 0;
    else if constexpr (CC == 12) return ((live.flagN ^ live.flagV) & 0x80) == 0;
    else if constexpr (CC == 13) return ((live.flagN ^ live.flagV) & 0x80) != 0;
    else if constexpr (CC == 14) return ((live.flagN ^ live.flagV) & 0x80) == 0 && live.flagNotZ != 0;
    else return ((live.flagN ^ live.flagV) & 0x80) != 0 || live.flagNotZ == 0;
  }
}

#endif

#ifndef INCLUDED_CPU_POWERPC_PPCHOTOPS_H
#define INCLUDED_CPU_POWERPC_PPCHOTOPS_H

// The most frequent instructions of game code and their helpers, shared by
// the opcode tables (PPCInteger.cpp, PPCLoadStore.cpp, PPCBranch.cpp) and the
// execution loop, which runs them inline instead of through their handler.

#include "CPU/PowerPC/PPCInternal.h"

#include <bit>
#include <cstring>

namespace PPCHot
{
  inline PPCCoreState &s = ppcState;

  // Integer helpers and instructions.

  inline uint32_t &RD(uint32_t w) { return s.gpr[FieldD(w)]; }
  inline uint32_t RA(uint32_t w) { return s.gpr[FieldA(w)]; }
  inline uint32_t RB(uint32_t w) { return s.gpr[FieldB(w)]; }
  inline uint32_t RS(uint32_t w) { return s.gpr[FieldD(w)]; }

  // Overflow of a + b (+ carry) giving r: both operands of one sign, the result of the other.
  inline bool AddOverflow(uint32_t a, uint32_t b, uint32_t r) { return ((a ^ r) & (b ^ r)) >> 31; }
  // Overflow of b - a giving r.
  inline bool SubOverflow(uint32_t a, uint32_t b, uint32_t r) { return ((a ^ b) & (b ^ r)) >> 31; }

  // Writes rD of an XO-form instruction and applies OE and Rc.
  inline void FinishXO(uint32_t w, uint32_t result, bool overflow)
  {
    RD(w) = result;
    if (HasOE(w))
      SetOV(overflow);
    if (HasRc(w))
      SetCR0(result);
  }

  // Writes rA of a logical instruction and applies Rc.
  inline void FinishLogical(uint32_t w, uint32_t result)
  {
    s.gpr[FieldA(w)] = result;
    if (HasRc(w))
      SetCR0(result);
  }

  inline uint32_t Rotl(uint32_t v, unsigned n) { return (v << (n & 31)) | (v >> ((32 - n) & 31)); }

  // addi and addis with the immediate already shifted; rA 0 reads as 0.
  inline void AddImmediate(unsigned d, unsigned a, uint32_t imm) { s.gpr[d] = (a ? s.gpr[a] : 0) + imm; }
  inline void addi(uint32_t w) { AddImmediate(FieldD(w), FieldA(w), FieldSIMM(w)); }
  inline void addis(uint32_t w) { AddImmediate(FieldD(w), FieldA(w), FieldUIMM(w) << 16); }

  inline void add(uint32_t w)
  {
    uint32_t a = RA(w), b = RB(w), r = a + b;
    FinishXO(w, r, AddOverflow(a, b, r));
  }

  inline void subf(uint32_t w)
  {
    uint32_t a = RA(w), b = RB(w), r = b - a;
    FinishXO(w, r, SubOverflow(a, b, r));
  }

  inline uint8_t CompareSigned(int32_t a, int32_t b)
  {
    return (a < b ? CR_LT : (a > b ? CR_GT : CR_EQ)) | (uint8_t)(s.xer >> 31);
  }

  inline uint8_t CompareUnsigned(uint32_t a, uint32_t b)
  {
    return (a < b ? CR_LT : (a > b ? CR_GT : CR_EQ)) | (uint8_t)(s.xer >> 31);
  }

  template <bool Signed>
  inline void Compare(unsigned crf, uint32_t a, uint32_t b)
  {
    s.cr[crf] = Signed ? CompareSigned((int32_t)a, (int32_t)b) : CompareUnsigned(a, b);
  }
  inline void cmp(uint32_t w) { Compare<true>(FieldCrfD(w), RA(w), RB(w)); }
  inline void cmpl(uint32_t w) { Compare<false>(FieldCrfD(w), RA(w), RB(w)); }
  inline void cmpi(uint32_t w) { Compare<true>(FieldCrfD(w), RA(w), FieldSIMM(w)); }
  inline void cmpli(uint32_t w) { Compare<false>(FieldCrfD(w), RA(w), FieldUIMM(w)); }

  inline void and_(uint32_t w) { FinishLogical(w, RS(w) & RB(w)); }
  inline void andc(uint32_t w) { FinishLogical(w, RS(w) & ~RB(w)); }
  inline void or_(uint32_t w) { FinishLogical(w, RS(w) | RB(w)); }
  inline void xor_(uint32_t w) { FinishLogical(w, RS(w) ^ RB(w)); }
  inline void AndImmediateRecord(unsigned a, unsigned rs, uint32_t imm)
  {
    uint32_t r = s.gpr[rs] & imm;
    s.gpr[a] = r;
    SetCR0(r);
  }
  inline void andi_rc(uint32_t w) { AndImmediateRecord(FieldA(w), FieldD(w), FieldUIMM(w)); }

  // ori and oris with the immediate already shifted.
  inline void OrImmediate(unsigned a, unsigned rs, uint32_t imm) { s.gpr[a] = s.gpr[rs] | imm; }
  inline void ori(uint32_t w) { OrImmediate(FieldA(w), FieldD(w), FieldUIMM(w)); }
  inline void oris(uint32_t w) { OrImmediate(FieldA(w), FieldD(w), FieldUIMM(w) << 16); }
  inline uint32_t Mask(uint32_t w) { return ppcRotateMask[FieldC(w) * 32 + ((w >> 1) & 0x1F)]; }

  // rlwinm with its mask looked up.
  inline void RotateAndMask(unsigned rs, unsigned a, unsigned sh, uint32_t mask, bool rc)
  {
    uint32_t r = Rotl(s.gpr[rs], sh) & mask;
    s.gpr[a] = r;
    if (rc)
      SetCR0(r);
  }
  inline void rlwinm(uint32_t w) { RotateAndMask(FieldD(w), FieldA(w), FieldB(w), Mask(w), HasRc(w)); }
  // Loads and stores.

  // Register rA (0 for field 0) plus a displacement.
  inline uint32_t EffectiveAddress(unsigned a, uint32_t disp) { return (a ? s.gpr[a] : 0) + disp; }
  inline uint32_t EA_D(uint32_t w) { return EffectiveAddress(FieldA(w), FieldSIMM(w)); }
  inline uint32_t EA_X(uint32_t w) { return RegA0(w) + s.gpr[FieldB(w)]; }
  // Update forms always use GPR rA, field 0 included.
  inline uint32_t EA_DU(uint32_t w) { return s.gpr[FieldA(w)] + FieldSIMM(w); }
  inline uint32_t EA_XU(uint32_t w) { return s.gpr[FieldA(w)] + s.gpr[FieldB(w)]; }

  // Accesses of every width: aligned ones inside the direct RAM reach it
  // without the bus, every other one goes to the bus. Instructions decoded
  // from bytes a store writes are decoded again.
  constexpr uint32_t kByteLane = std::endian::native == std::endian::little ? 3 : 0;
  constexpr uint32_t kHalfLane = std::endian::native == std::endian::little ? 2 : 0;

  // An access at `ea` whose address bits under alignMask are 0 reaches the
  // direct RAM when it starts there.
  inline bool InDirectRAM(uint32_t ea, uint32_t alignMask) { return ea < s.ramSize && (ea & alignMask) == 0; }

  template <typename T>
  inline T LoadRAM(uint32_t offset)
  {
    T v;
    std::memcpy(&v, s.ram + offset, sizeof(T));
    return v;
  }

  template <typename T>
  inline void StoreRAM(uint32_t offset, T v)
  {
    std::memcpy(s.ram + offset, &v, sizeof(T));
  }

  inline uint8_t Read8(uint32_t ea)
  {
    if (InDirectRAM(ea, 0))
      return s.ram[ea ^ kByteLane];
    return s.bus->Read8(ea);
  }
  inline uint16_t Read16(uint32_t ea)
  {
    if (InDirectRAM(ea, 1))
      return LoadRAM<uint16_t>(ea ^ kHalfLane);
    return s.bus->Read16(ea);
  }
  inline uint32_t Read32(uint32_t ea)
  {
    if (InDirectRAM(ea, 3))
      return LoadRAM<uint32_t>(ea);
    return s.bus->Read32(ea);
  }
  inline uint64_t Read64(uint32_t ea)
  {
    if (ea < s.ramSize && s.ramSize - ea >= 8 && (ea & 3) == 0)
      return (uint64_t)LoadRAM<uint32_t>(ea) << 32 | LoadRAM<uint32_t>(ea + 4);
    return s.bus->Read64(ea);
  }

  inline void Write8(uint32_t ea, uint8_t v)
  {
    if (InDirectRAM(ea, 0))
      s.ram[ea ^ kByteLane] = v;
    else
      s.bus->Write8(ea, v);
    PPCCodeStored(ea, 1);
  }
  inline void Write16(uint32_t ea, uint16_t v)
  {
    if (InDirectRAM(ea, 1))
      StoreRAM<uint16_t>(ea ^ kHalfLane, v);
    else
      s.bus->Write16(ea, v);
    PPCCodeStored(ea, 2);
  }
  inline void Write32(uint32_t ea, uint32_t v)
  {
    if (InDirectRAM(ea, 3))
      StoreRAM<uint32_t>(ea, v);
    else
      s.bus->Write32(ea, v);
    PPCCodeStored(ea, 4);
  }
  inline void Write64(uint32_t ea, uint64_t v)
  {
    if (ea < s.ramSize && s.ramSize - ea >= 8 && (ea & 3) == 0)
    {
      StoreRAM<uint32_t>(ea, (uint32_t)(v >> 32));
      StoreRAM<uint32_t>(ea + 4, (uint32_t)v);
    }
    else
    {
      s.bus->Write64(ea, v);
    }
    PPCCodeStored(ea, 8);
  }

  // The four addressing forms of a load or store, built from one access that
  // takes the instruction word and the effective address.
  template <void (*Access)(uint32_t, uint32_t)>
  inline void FormD(uint32_t w) { Access(w, EA_D(w)); }
  template <void (*Access)(uint32_t, uint32_t)>
  inline void FormX(uint32_t w) { Access(w, EA_X(w)); }
  template <void (*Access)(uint32_t, uint32_t)>
  inline void FormDU(uint32_t w)
  {
    uint32_t ea = EA_DU(w);
    Access(w, ea);
    s.gpr[FieldA(w)] = ea;
  }
  template <void (*Access)(uint32_t, uint32_t)>
  inline void FormXU(uint32_t w)
  {
    uint32_t ea = EA_XU(w);
    Access(w, ea);
    s.gpr[FieldA(w)] = ea;
  }

  // Integer accesses.
  inline void LoadByte(uint32_t w, uint32_t ea) { s.gpr[FieldD(w)] = Read8(ea); }
  inline void LoadHalf(uint32_t w, uint32_t ea) { s.gpr[FieldD(w)] = Read16(ea); }
  inline void LoadHalfAlgebraic(uint32_t w, uint32_t ea) { s.gpr[FieldD(w)] = (uint32_t)(int32_t)(int16_t)Read16(ea); }
  inline void LoadWord(uint32_t w, uint32_t ea) { s.gpr[FieldD(w)] = Read32(ea); }
  inline void StoreByte(uint32_t w, uint32_t ea) { Write8(ea, (uint8_t)s.gpr[FieldD(w)]); }
  inline void StoreHalf(uint32_t w, uint32_t ea) { Write16(ea, (uint16_t)s.gpr[FieldD(w)]); }
  inline void StoreWord(uint32_t w, uint32_t ea) { Write32(ea, s.gpr[FieldD(w)]); }

  // Branches.

  // Decrements CTR unless BO says not to, and tells whether both the CTR and
  // the condition tests pass.
  inline bool BranchCondition(unsigned bo, unsigned bi)
  {
    if (!(bo & 0x04))
      s.ctr--;
    bool ctrOk = (bo & 0x04) || ((s.ctr != 0) != ((bo & 0x02) != 0));
    bool condOk = (bo & 0x10) || (GetCRBit(bi) == ((bo & 0x08) != 0));
    return ctrOk && condOk;
  }
  inline bool BranchCondition(uint32_t w) { return BranchCondition(FieldD(w), FieldA(w)); }

  // Target of b and bc: the displacement, from CIA unless AA is set.
  inline uint32_t BranchTarget(uint32_t w, uint32_t cia)
  {
    uint32_t disp = (w >> 26) == 18 ? (uint32_t)((int32_t)(w << 6) >> 6) : FieldSIMM(w);
    return (disp & ~3u) + ((w & 2) ? 0 : cia);
  }

  inline void Branch(uint32_t target, bool link)
  {
    if (link)
      s.lr = s.cia + 4;
    BranchTo(target);
  }
  inline void b(uint32_t w) { Branch(BranchTarget(w, s.cia), w & 1); }

  inline void BranchConditional(unsigned bo, unsigned bi, uint32_t target, bool link)
  {
    bool taken = BranchCondition(bo, bi);
    if (link)
      s.lr = s.cia + 4;
    if (taken)
      BranchTo(target);
  }
  inline void bc(uint32_t w) { BranchConditional(FieldD(w), FieldA(w), BranchTarget(w, s.cia), w & 1); }

  inline void bclr(uint32_t w)
  {
    uint32_t target = s.lr & ~3u;
    bool taken = BranchCondition(w);
    if (w & 1)
      s.lr = s.cia + 4;
    if (taken)
      BranchTo(target);
  }

  inline void bcctr(uint32_t w)
  {
    bool taken = BranchCondition(w);
    uint32_t target = s.ctr & ~3u;
    if (w & 1)
      s.lr = s.cia + 4;
    if (taken)
      BranchTo(target);
  }
}

// The instructions the execution loop runs inline, by the slot's op code
// (PPC_HOT_CALL: through the slot's handler).
enum PPCHotOp : uint8_t
{
  PPC_HOT_CALL,
  // No effect beyond registers.
  PPC_HOT_ADDI, PPC_HOT_ADDIS, PPC_HOT_ADD, PPC_HOT_SUBF, PPC_HOT_CMP, PPC_HOT_CMPL, PPC_HOT_CMPI,
  PPC_HOT_CMPLI, PPC_HOT_AND, PPC_HOT_OR, PPC_HOT_XOR, PPC_HOT_ANDI, PPC_HOT_ORI, PPC_HOT_ORIS,
  PPC_HOT_RLWINM,
  // Branches: they read CIA.
  PPC_HOT_B, PPC_HOT_BC, PPC_HOT_BCLR, PPC_HOT_BCCTR,
  // Loads and stores: a bus access may read CIA, NPC and the cycle count.
  PPC_HOT_LWZ, PPC_HOT_LWZX, PPC_HOT_LBZ, PPC_HOT_LHZ, PPC_HOT_STW, PPC_HOT_STWU, PPC_HOT_STWX,
  PPC_HOT_STB, PPC_HOT_STBX, PPC_HOT_STH,
};

struct PPCHotHandler
{
  PPCHandler handler;
  PPCHotOp op;
};

inline constexpr PPCHotHandler ppcHotHandlers[] = {
  { PPCHot::addi, PPC_HOT_ADDI }, { PPCHot::addis, PPC_HOT_ADDIS }, { PPCHot::add, PPC_HOT_ADD },
  { PPCHot::subf, PPC_HOT_SUBF }, { PPCHot::cmp, PPC_HOT_CMP }, { PPCHot::cmpl, PPC_HOT_CMPL },
  { PPCHot::cmpi, PPC_HOT_CMPI }, { PPCHot::cmpli, PPC_HOT_CMPLI }, { PPCHot::and_, PPC_HOT_AND },
  { PPCHot::or_, PPC_HOT_OR }, { PPCHot::xor_, PPC_HOT_XOR }, { PPCHot::andi_rc, PPC_HOT_ANDI },
  { PPCHot::ori, PPC_HOT_ORI }, { PPCHot::oris, PPC_HOT_ORIS }, { PPCHot::rlwinm, PPC_HOT_RLWINM },
  { PPCHot::b, PPC_HOT_B }, { PPCHot::bc, PPC_HOT_BC }, { PPCHot::bclr, PPC_HOT_BCLR },
  { PPCHot::bcctr, PPC_HOT_BCCTR },
  { PPCHot::FormD<PPCHot::LoadWord>, PPC_HOT_LWZ }, { PPCHot::FormX<PPCHot::LoadWord>, PPC_HOT_LWZX },
  { PPCHot::FormD<PPCHot::LoadByte>, PPC_HOT_LBZ }, { PPCHot::FormD<PPCHot::LoadHalf>, PPC_HOT_LHZ },
  { PPCHot::FormD<PPCHot::StoreWord>, PPC_HOT_STW }, { PPCHot::FormDU<PPCHot::StoreWord>, PPC_HOT_STWU },
  { PPCHot::FormX<PPCHot::StoreWord>, PPC_HOT_STWX }, { PPCHot::FormD<PPCHot::StoreByte>, PPC_HOT_STB },
  { PPCHot::FormX<PPCHot::StoreByte>, PPC_HOT_STBX }, { PPCHot::FormD<PPCHot::StoreHalf>, PPC_HOT_STH },
};

// The slot's imm of an inline instruction at `address`.
inline uint32_t PPCHotImmediate(PPCHotOp op, uint32_t word, uint32_t address)
{
  switch (op)
  {
  case PPC_HOT_ADDI:
  case PPC_HOT_CMPI:
  case PPC_HOT_LWZ:
  case PPC_HOT_LBZ:
  case PPC_HOT_LHZ:
  case PPC_HOT_STW:
  case PPC_HOT_STWU:
  case PPC_HOT_STB:
  case PPC_HOT_STH: return FieldSIMM(word);
  case PPC_HOT_CMPLI:
  case PPC_HOT_ANDI:
  case PPC_HOT_ORI: return FieldUIMM(word);
  case PPC_HOT_ADDIS:
  case PPC_HOT_ORIS: return FieldUIMM(word) << 16;
  case PPC_HOT_RLWINM: return PPCHot::Mask(word);
  case PPC_HOT_B:
  case PPC_HOT_BC: return PPCHot::BranchTarget(word, address);
  default: return 0;
  }
}

#endif

/*
 * Supplies the operations from which Z80 instruction handlers are built and declares the tables
 * that pick a handler for an opcode byte. CZ80::Run fetches a byte and calls through kBaseOps;
 * prefix handlers fetch a further byte and call through their own table. A handler reads operands
 * with Fetch or the register templates, passes them to an ALU helper that writes the flags into
 * the low byte of AF, and returns its cycles. The state lives in the CZ80 passed in, so cores do
 * not affect each other here. CZ80::Init must have attached a bus before anything is fetched, read
 * or written.
 */
#ifndef INCLUDED_CPU_Z80_Z80EXEC_H
#define INCLUDED_CPU_Z80_Z80EXEC_H

// Internal to the Z80 core: flag tables, register access, bus and ALU helpers
// shared by the instruction files, and the handler tables they define.
// Handlers take the core and return the instruction's cycle count.

#include "CPU/Z80/Z80.h"
#include "Util/BusInterface.h"

#include <array>
#include <cstdint>

namespace Z80Flags
{
  // These are the bit positions within F, and the ALU formulas depend on them: H is bit 4, where
  // the carry out of bit 3 appears in a ^ v ^ r, and C is bit 0, where bit 8 of a result lands
  // after a shift by 8.
  inline constexpr uint8_t S = 0x80;
  inline constexpr uint8_t Z = 0x40;
  inline constexpr uint8_t Y = 0x20;   // undocumented copy of bit 5
  inline constexpr uint8_t H = 0x10;
  inline constexpr uint8_t X = 0x08;   // undocumented copy of bit 3
  inline constexpr uint8_t V = 0x04;   // parity / overflow
  inline constexpr uint8_t N = 0x02;
  inline constexpr uint8_t C = 0x01;
  inline constexpr uint8_t XY = X | Y;
}

namespace Z80Tables
{
  constexpr std::array<uint8_t, 256> MakeParity()
  {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; i++)
    {
      int bits = 0;
      for (int b = 0; b < 8; b++)
        bits += (i >> b) & 1;
      // V is set for an even number of one bits, so 0x00 and 0x03 give V and 0x01 gives 0.
      t[i] = (bits & 1) ? 0 : Z80Flags::V;
    }
    return t;
  }

  // S, Z and bits 5 and 3 of a result byte.
  constexpr std::array<uint8_t, 256> MakeSZXY()
  {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; i++)
      t[i] = (i & (Z80Flags::S | Z80Flags::XY)) | (i == 0 ? Z80Flags::Z : 0);
    return t;
  }

  // Used by operations where V means parity. Add8 and Sub8 use kSZXY instead, because there V
  // means overflow.
  constexpr std::array<uint8_t, 256> MakeSZXYP()
  {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; i++)
      t[i] = MakeSZXY()[i] | MakeParity()[i];
    return t;
  }

  inline constexpr std::array<uint8_t, 256> kParity = MakeParity();
  inline constexpr std::array<uint8_t, 256> kSZXY = MakeSZXY();
  inline constexpr std::array<uint8_t, 256> kSZXYP = MakeSZXYP();
}

// CZ80 names this class as a friend, so its members can reach the private registers. Free
// functions in the instruction files have no such access and must go through these helpers.
class CZ80Exec
{
public:
  using Handler = int (*)(CZ80 &z);
  using IndexCBHandler = int (*)(CZ80 &z, uint16_t addr);

  // Index register selector: HL for unprefixed code, IX after DD, IY after FD.
  enum : int { HL = 0, IX = 1, IY = 2 };

  // Handler tables, built at compile time by the instruction files.
  static const std::array<Handler, 256> kBaseOps;    // Z80Main.cpp
  static const std::array<Handler, 256> kDDOps;      // Z80Main.cpp
  static const std::array<Handler, 256> kFDOps;      // Z80Main.cpp
  static const std::array<Handler, 256> kCBOps;      // Z80CB.cpp
  static const std::array<IndexCBHandler, 256> kIndexCBOps;  // Z80CB.cpp
  static const std::array<Handler, 256> kEDOps;      // Z80ED.cpp

  static int PrefixCB(CZ80 &z);                      // Z80CB.cpp
  template <int IDX> static int PrefixIndexCB(CZ80 &z);  // Z80CB.cpp
  static int PrefixED(CZ80 &z);                      // Z80ED.cpp

  // Opcodes that a DD or FD prefix applies to; for any other byte the prefix
  // is skipped on its own.
  static constexpr bool IsIndexOpcode(unsigned x)
  {
    if (x >= 0x40 && x < 0x80)
    {
      // LD r,r' where either side is H, L or (HL); 0x76 is HALT.
      unsigned dst = (x >> 3) & 7, src = x & 7;
      // 0x44 (LD B,H) has source 4 and takes the prefix; 0x41 (LD B,C) has neither side in 4 to 6
      // and does not.
      return x != 0x76 && (dst == 4 || dst == 5 || dst == 6 || src == 4 || src == 5 || src == 6);
    }
    if (x >= 0x80 && x < 0xC0)
    {
      // In this range the low three bits are the operand and the middle three the ALU operation,
      // so only the operand matters.
      unsigned src = x & 7;
      return src == 4 || src == 5 || src == 6;
    }
    // EX DE,HL (0xEB) is absent from the list, so it still exchanges HL after a DD or FD prefix.
    switch (x)
    {
    case 0x09: case 0x19: case 0x29: case 0x39:
    case 0x21: case 0x22: case 0x23: case 0x24: case 0x25: case 0x26:
    case 0x2A: case 0x2B: case 0x2C: case 0x2D: case 0x2E:
    case 0x34: case 0x35: case 0x36:
    case 0xCB: case 0xE1: case 0xE3: case 0xE5: case 0xE9: case 0xF9:
      return true;
    default:
      return false;
    }
  }

  // ---- Registers ---------------------------------------------------------

  static uint16_t &PC(CZ80 &z) { return z.m_pc; }
  // The accessors that return a reference give the live register, so an assignment through them
  // changes the core directly.
  static uint16_t &SP(CZ80 &z) { return z.m_sp; }
  static uint16_t &BC(CZ80 &z) { return z.m_bc; }
  static uint16_t &DE(CZ80 &z) { return z.m_de; }
  static uint16_t &AF(CZ80 &z) { return z.m_af; }
  static uint16_t &IR(CZ80 &z) { return z.m_ir; }
  static uint8_t &IFF(CZ80 &z) { return z.m_iff; }
  static uint8_t &IM(CZ80 &z) { return z.m_im; }


  static uint8_t A(const CZ80 &z) { return uint8_t(z.m_af >> 8); }
  static uint8_t F(const CZ80 &z) { return uint8_t(z.m_af); }
  // F is preserved here and A in SetF, so a handler can set the two in either order.
  static void SetA(CZ80 &z, uint8_t v) { z.m_af = uint16_t((z.m_af & 0x00FF) | (v << 8)); }
  static void SetF(CZ80 &z, uint8_t v) { z.m_af = uint16_t((z.m_af & 0xFF00) | v); }
  static void SetHi(uint16_t &pair, uint8_t v) { pair = uint16_t((pair & 0x00FF) | (v << 8)); }
  static void SetLo(uint16_t &pair, uint8_t v) { pair = uint16_t((pair & 0xFF00) | v); }

  template <int IDX> static uint16_t &Idx(CZ80 &z)
  {
    if constexpr (IDX == HL)
      return z.m_hl;
    else if constexpr (IDX == IX)
      return z.m_ix;
    else
      return z.m_iy;
  }

  // Register pair by its code: 0 BC, 1 DE, 2 HL (IX, IY), 3 SP; with AF for 3
  // in PUSH and POP.
  template <int P, int IDX = HL, bool WITH_AF = false> static uint16_t &Pair(CZ80 &z)
  {
    if constexpr (P == 0) return z.m_bc;
    else if constexpr (P == 1) return z.m_de;
    else if constexpr (P == 2) return Idx<IDX>(z);
    else if constexpr (WITH_AF) return z.m_af;
    else return z.m_sp;
  }

  // 8-bit register by its code (0 B, 1 C, 2 D, 3 E, 4 H, 5 L, 7 A); with an
  // index prefix, codes 4 and 5 name the halves of IX or IY.
  template <int R, int IDX = HL> static uint8_t Get8(CZ80 &z)
  {
    // Code 6 means the memory operand (HL) or (IX+d), which has no register. Callers must handle
    // it before instantiating this template.
    static_assert(R != 6 && R >= 0 && R < 8);
    if constexpr (R == 0) return uint8_t(z.m_bc >> 8);
    else if constexpr (R == 1) return uint8_t(z.m_bc);
    else if constexpr (R == 2) return uint8_t(z.m_de >> 8);
    else if constexpr (R == 3) return uint8_t(z.m_de);
    else if constexpr (R == 4) return uint8_t(Idx<IDX>(z) >> 8);
    else if constexpr (R == 5) return uint8_t(Idx<IDX>(z));
    else return A(z);
  }

  template <int R, int IDX = HL> static void Set8(CZ80 &z, uint8_t v)
  {
    static_assert(R != 6 && R >= 0 && R < 8);
    if constexpr (R == 0) SetHi(z.m_bc, v);
    else if constexpr (R == 1) SetLo(z.m_bc, v);
    else if constexpr (R == 2) SetHi(z.m_de, v);
    else if constexpr (R == 3) SetLo(z.m_de, v);
    else if constexpr (R == 4) SetHi(Idx<IDX>(z), v);
    else if constexpr (R == 5) SetLo(Idx<IDX>(z), v);
    else SetA(z, v);
  }

  // Condition code (0 NZ, 1 Z, 2 NC, 3 C, 4 PO, 5 PE, 6 P, 7 M).
  template <int CC> static bool Cond(const CZ80 &z)
  {
    // The upper two bits of the code choose the flag and the lowest the wanted state. PO is code
    // 4: it picks V and is true when V is clear.
    constexpr uint8_t masks[4] = { Z80Flags::Z, Z80Flags::C, Z80Flags::V, Z80Flags::S };
    bool set = (F(z) & masks[CC >> 1]) != 0;
    return (CC & 1) ? set : !set;
  }

  // ---- Bus ---------------------------------------------------------------

  static uint8_t Read(CZ80 &z, uint16_t addr) { return z.m_bus->Read8(addr); }
  static void Write(CZ80 &z, uint16_t addr, uint8_t v) { z.m_bus->Write8(addr, v); }
  // Ports are 8 bits wide here; callers pass C or another byte, and the upper address half is not
  // given to the bus.
  static uint8_t In(CZ80 &z, uint8_t port) { return z.m_bus->IORead8(port); }
  static void Out(CZ80 &z, uint8_t port, uint8_t v) { z.m_bus->IOWrite8(port, v); }

  static uint8_t Fetch(CZ80 &z)
  {
    // The read comes before the increment, so GetPC called from within the bus access returns the
    // address being read. After 0xFFFF the counter wraps to 0.
    uint8_t v = z.m_bus->Read8(z.m_pc);
    z.m_pc = uint16_t(z.m_pc + 1);
    return v;
  }

  static uint16_t Fetch16(CZ80 &z)
  {
    // The two fetches are separate statements because C++ does not fix the order of the operands
    // of |. In one expression the bytes could be swapped.
    uint8_t lo = Fetch(z);
    uint8_t hi = Fetch(z);
    return uint16_t(lo | (hi << 8));
  }

  static uint16_t Read16(CZ80 &z, uint16_t addr)
  {
    uint8_t lo = Read(z, addr);
    // The second address wraps, so a word at 0xFFFF takes its high byte from address 0.
    uint8_t hi = Read(z, uint16_t(addr + 1));
    return uint16_t(lo | (hi << 8));
  }

  static void Write16(CZ80 &z, uint16_t addr, uint16_t v)
  {
    Write(z, addr, uint8_t(v));
    Write(z, uint16_t(addr + 1), uint8_t(v >> 8));
  }

  // The high byte goes to the higher address, matching Read16 in Pop. With SP = 0xF000 and v =
  // 0x1234, 0x12 goes to 0xEFFF and 0x34 to 0xEFFE, and SP becomes 0xEFFE.
  static void Push(CZ80 &z, uint16_t v)
  {
    Write(z, uint16_t(z.m_sp - 1), uint8_t(v >> 8));
    Write(z, uint16_t(z.m_sp - 2), uint8_t(v));
    z.m_sp = uint16_t(z.m_sp - 2);
  }

  static uint16_t Pop(CZ80 &z)
  {
    uint16_t v = Read16(z, z.m_sp);
    z.m_sp = uint16_t(z.m_sp + 2);
    return v;
  }

  // Address of (IX+d) / (IY+d), reading d.
  template <int IDX> static uint16_t IndexAddr(CZ80 &z)
  {
    // The displacement is signed: 0xFE is -2, so IX = 0x1000 gives 0x0FFE. The call moves PC past
    // the byte, so it must be made once per instruction.
    int8_t d = int8_t(Fetch(z));
    return uint16_t(Idx<IDX>(z) + d);
  }

  // ---- ALU ---------------------------------------------------------------

  static void Add8(CZ80 &z, uint8_t v, unsigned carry)
  {
    unsigned a = A(z);
    unsigned r = a + v + carry;
    // H is the carry out of bit 3. Overflow needs both operands to differ in sign from the result,
    // and 0x80 >> 5 moves that bit to V. 0x7F + 1 gives 0x80 with S, H and V set, so F is 0x94.
    uint8_t f = Z80Tables::kSZXY[r & 0xFF] | ((a ^ v ^ r) & Z80Flags::H) |
                (((a ^ r) & (v ^ r) & 0x80) >> 5) | ((r >> 8) & Z80Flags::C);
    z.m_af = uint16_t(((r & 0xFF) << 8) | f);
  }

  // r must be passed unmasked: the unsigned subtraction wraps, so bit 8 is set exactly when there
  // was a borrow. For 0 - 1 the result is N, H and C, or 0x13. Overflow needs a and v to differ in
  // sign and the result to differ from a.
  static uint8_t SubFlags(unsigned a, unsigned v, unsigned r)
  {
    return Z80Flags::N | ((a ^ v ^ r) & Z80Flags::H) | (((a ^ v) & (a ^ r) & 0x80) >> 5) |
           ((r >> 8) & Z80Flags::C);
  }

  static void Sub8(CZ80 &z, uint8_t v, unsigned carry)
  {
    unsigned a = A(z);
    unsigned r = a - v - carry;
    uint8_t f = Z80Tables::kSZXY[r & 0xFF] | SubFlags(a, v, r);
    z.m_af = uint16_t(((r & 0xFF) << 8) | f);
  }

  static void Cp8(CZ80 &z, uint8_t v)
  {
    unsigned a = A(z);
    unsigned r = a - v;
    // Bits 5 and 3 come from the operand rather than the difference, and A is left alone, which is
    // why Sub8 cannot be used here.
    uint8_t f = (Z80Tables::kSZXY[r & 0xFF] & ~Z80Flags::XY) | (v & Z80Flags::XY) | SubFlags(a, v, r);
    SetF(z, f);
  }

  static void And8(CZ80 &z, uint8_t v)
  {
    uint8_t r = A(z) & v;
    // AND sets H, while XOR and OR clear it. All three clear N and C by building F from nothing
    // but the table.
    z.m_af = uint16_t((r << 8) | Z80Tables::kSZXYP[r] | Z80Flags::H);
  }

  static void Xor8(CZ80 &z, uint8_t v)
  {
    uint8_t r = A(z) ^ v;
    z.m_af = uint16_t((r << 8) | Z80Tables::kSZXYP[r]);
  }

  static void Or8(CZ80 &z, uint8_t v)
  {
    uint8_t r = A(z) | v;
    z.m_af = uint16_t((r << 8) | Z80Tables::kSZXYP[r]);
  }

  // ALU operation by its code (0 ADD, 1 ADC, 2 SUB, 3 SBC, 4 AND, 5 XOR, 6 OR, 7 CP).
  template <int OP> static void Alu(CZ80 &z, uint8_t v)
  {
    if constexpr (OP == 0) Add8(z, v, 0);
    else if constexpr (OP == 1) Add8(z, v, F(z) & Z80Flags::C);
    else if constexpr (OP == 2) Sub8(z, v, 0);
    else if constexpr (OP == 3) Sub8(z, v, F(z) & Z80Flags::C);
    else if constexpr (OP == 4) And8(z, v);
    else if constexpr (OP == 5) Xor8(z, v);
    else if constexpr (OP == 6) Or8(z, v);
    else Cp8(z, v);
  }

  static uint8_t Inc8(CZ80 &z, uint8_t v)
  {
    uint8_t r = uint8_t(v + 1);
    // C must survive, so it is taken from the old F. Overflow occurs only for 0x7F to 0x80, and H
    // is set when the low digit wraps to 0.
    uint8_t f = (F(z) & Z80Flags::C) | Z80Tables::kSZXY[r] | (r == 0x80 ? Z80Flags::V : 0) |
                ((r & 0x0F) == 0 ? Z80Flags::H : 0);
    SetF(z, f);
    return r;
  }

  static uint8_t Dec8(CZ80 &z, uint8_t v)
  {
    uint8_t r = uint8_t(v - 1);
    // The mirror of Inc8: overflow only for 0x80 to 0x7F, and H when the low digit wraps from 0 to
    // F.
    uint8_t f = (F(z) & Z80Flags::C) | Z80Flags::N | Z80Tables::kSZXY[r] | (r == 0x7F ? Z80Flags::V : 0) |
                ((r & 0x0F) == 0x0F ? Z80Flags::H : 0);
    SetF(z, f);
    return r;
  }

  static uint16_t Add16(CZ80 &z, uint16_t d, uint16_t v)
  {
    unsigned r = unsigned(d) + v;
    // S, Z and V are kept, unlike in Adc16. H is the carry out of bit 11: 0x0FFF + 1 gives 0x1000
    // with H set. The sum is returned, not stored, so the caller decides which register receives
    // it.
    uint8_t f = (F(z) & (Z80Flags::S | Z80Flags::Z | Z80Flags::V)) | ((r >> 8) & Z80Flags::XY) |
                (((d ^ v ^ r) >> 8) & Z80Flags::H) | ((r >> 16) & Z80Flags::C);
    SetF(z, f);
    return uint16_t(r);
  }

  static void Adc16(CZ80 &z, uint16_t v)
  {
    unsigned hl = z.m_hl;
    unsigned r = hl + v + (F(z) & Z80Flags::C);
    // Z tests all 16 bits, not the high byte alone. The overflow bit is 0x8000, and the shift by
    // 13 brings it to V.
    uint8_t f = ((r >> 8) & (Z80Flags::S | Z80Flags::XY)) | ((r & 0xFFFF) == 0 ? Z80Flags::Z : 0) |
                (((hl ^ v ^ r) >> 8) & Z80Flags::H) | (((hl ^ r) & (v ^ r) & 0x8000) >> 13) |
                ((r >> 16) & Z80Flags::C);
    z.m_hl = uint16_t(r);
    SetF(z, f);
  }

  static void Sbc16(CZ80 &z, uint16_t v)
  {
    unsigned hl = z.m_hl;
    unsigned r = hl - v - (F(z) & Z80Flags::C);
    // With HL = 0, v = 1 and no carry, HL becomes 0xFFFF and F becomes 0xBB: S, Y, H, X, N and C.
    // The full-width r is needed for the borrow in bit 16.
    uint8_t f = Z80Flags::N | ((r >> 8) & (Z80Flags::S | Z80Flags::XY)) |
                ((r & 0xFFFF) == 0 ? Z80Flags::Z : 0) | (((hl ^ v ^ r) >> 8) & Z80Flags::H) |
                (((hl ^ v) & (hl ^ r) & 0x8000) >> 13) | ((r >> 16) & Z80Flags::C);
    z.m_hl = uint16_t(r);
    SetF(z, f);
  }

  // CB rotate and shift group by its code (0 RLC, 1 RRC, 2 RL, 3 RR, 4 SLA,
  // 5 SRA, 6 SLL, 7 SRL); sets the flags and returns the result.
  template <int OP> static uint8_t Rot(CZ80 &z, uint8_t v)
  {
    unsigned c;
    uint8_t r;
    // The old carry is saved before SetF replaces it, since RL and RR shift it in. RR of 0x01 with
    // carry set gives 0x80 and carry set again.
    unsigned oldC = F(z) & Z80Flags::C;
    if constexpr (OP == 0) { c = v >> 7; r = uint8_t((v << 1) | c); }
    else if constexpr (OP == 1) { c = v & 1; r = uint8_t((v >> 1) | (c << 7)); }
    else if constexpr (OP == 2) { c = v >> 7; r = uint8_t((v << 1) | oldC); }
    else if constexpr (OP == 3) { c = v & 1; r = uint8_t((v >> 1) | (oldC << 7)); }
    else if constexpr (OP == 4) { c = v >> 7; r = uint8_t(v << 1); }
    else if constexpr (OP == 5) { c = v & 1; r = uint8_t((v >> 1) | (v & 0x80)); }
    else if constexpr (OP == 6) { c = v >> 7; r = uint8_t((v << 1) | 1); }
    else { c = v & 1; r = uint8_t(v >> 1); }
    SetF(z, Z80Tables::kSZXYP[r] | uint8_t(c));
    return r;
  }

  // BIT n: bits 5 and 3 come from xySource (the operand for a register, 0 for memory).
  template <int BIT> static void Bit(CZ80 &z, uint8_t v, uint8_t xySource)
  {
    uint8_t f = (F(z) & Z80Flags::C) | Z80Flags::H | (xySource & Z80Flags::XY);
    if (v & (1u << BIT))
      f |= (BIT == 7) ? Z80Flags::S : 0;
    else
      f |= Z80Flags::Z | Z80Flags::V;
    SetF(z, f);
  }

  static void Daa(CZ80 &z)
  {
    uint8_t a = A(z), f = F(z);
    unsigned lo = a & 0x0F;
    uint8_t corr = 0;
    if ((f & Z80Flags::H) || lo > 9)
      corr |= 0x06;
    // The test uses A before correction. For 0x9A after an addition both corrections apply, giving
    // 0x00 with carry. 0x15 + 0x27 leaves 0x3C, where only 0x06 is added, giving 0x42. An earlier
    // carry is kept, so multi-byte BCD sums can chain.
    bool carry = (f & Z80Flags::C) || a > 0x99;
    if (carry)
      corr |= 0x60;
    uint8_t r;
    uint8_t h;
    if (f & Z80Flags::N)
    {
      r = uint8_t(a - corr);
      // After a subtraction H stays set only if taking 6 from the low digit borrows again, that is
      // when H was set and the digit is below 6.
      h = ((f & Z80Flags::H) && lo < 6) ? Z80Flags::H : 0;
    }
    else
    {
      r = uint8_t(a + corr);
      h = lo > 9 ? Z80Flags::H : 0;
    }
    uint8_t nf = Z80Tables::kSZXYP[r] | h | (f & Z80Flags::N) | (carry ? Z80Flags::C : 0);
    z.m_af = uint16_t((r << 8) | nf);
  }

  // ---- Register sets -----------------------------------------------------

  static void Exx(CZ80 &z)
  {
    // The working copies are stored before the index flips, or the current values would be lost.
    // The index must be 0 or 1 for 1 - i to toggle it. The newly current entry goes stale as the
    // working copies change, until SyncEntries or another exchange stores them.
    int i = z.m_bankIndex;
    z.m_bank[i][0] = z.m_bc;
    z.m_bank[i][1] = z.m_de;
    z.m_bank[i][2] = z.m_hl;
    i = 1 - i;
    z.m_bankIndex = i;
    z.m_bc = z.m_bank[i][0];
    z.m_de = z.m_bank[i][1];
    z.m_hl = z.m_bank[i][2];
  }

  static void ExAF(CZ80 &z)
  {
    // AF has its own index, so this exchange and Exx are independent of each other.
    int i = z.m_afIndex;
    z.m_afPair[i] = z.m_af;
    i = 1 - i;
    z.m_afIndex = i;
    z.m_af = z.m_afPair[i];
  }

  // The result is 0 or 1, so RETN can OR it straight into the IFF1 bit.
  static uint8_t IFF2(const CZ80 &z) { return (z.m_iff >> 1) & 1; }
  static uint8_t I(const CZ80 &z) { return uint8_t(z.m_ir >> 8); }
  static uint8_t R(const CZ80 &z) { return uint8_t(z.m_ir); }
};

#endif

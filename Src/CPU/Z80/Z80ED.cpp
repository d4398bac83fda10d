// ED instructions: port I/O through (C), 16-bit ADC/SBC and loads, NEG,
// RETN/RETI, interrupt modes, I and R transfers, RRD/RLD and the block
// transfer, compare and I/O instructions. A block repeat runs to completion
// as one instruction. An undefined ED pair in 0x40-0x7F skips the ED byte
// alone; any other undefined pair is skipped whole.

#include "CPU/Z80/Z80Cycles.h"
#include "CPU/Z80/Z80Exec.h"

#include <utility>

namespace
{
  using X = CZ80Exec;
  namespace Fl = Z80Flags;
  namespace Tb = Z80Tables;

  // In 0xA0-0xBF only columns 0 to 3 of each row of eight are defined, hence the test of bit 2. In
  // 0x40-0x7F columns 0 to 3 are fully defined and the others only for the listed opcodes. ED uses
  // the answer at compile time, so Defined is not instantiated for the rest.
  constexpr bool IsDefinedED(unsigned op)
  {
    if (op >= 0xA0 && op < 0xC0)
      return (op & 0x04) == 0;
    if (op < 0x40 || op >= 0x80)
      return false;
    switch (op & 7)
    {
    case 4: return op == 0x44;
    case 5: return op == 0x45 || op == 0x4D;
    case 6: return op == 0x46 || op == 0x56 || op == 0x5E;
    case 7: return op < 0x70;
    default: return true;
    }
  }

  // The cast wraps at 16 bits, so 0xFFFF steps up to 0 and 0 steps down to 0xFFFF.
  template <int DIR> void Step(uint16_t &reg)
  {
    reg = uint16_t(reg + DIR);
  }

  // LDI / LDD.
  template <int DIR> void Ldi(CZ80 &z)
  {
    uint16_t &hl = X::Idx<X::HL>(z);
    uint8_t n = X::Read(z, hl);
    X::Write(z, X::DE(z), n);
    Step<DIR>(hl);
    Step<DIR>(X::DE(z));
    X::BC(z) = uint16_t(X::BC(z) - 1);
    // Bits 3 and 5 of F come from bits 3 and 1 of A + n: with A = 1 and n = 1 the sum is 2, so Y
    // is set. V is tested after BC was decremented, so it tells whether bytes remain.
    unsigned t = X::A(z) + n;
    uint8_t f = (X::F(z) & (Fl::S | Fl::Z | Fl::C)) | (t & Fl::X) | ((t << 4) & Fl::Y) |
                (X::BC(z) != 0 ? Fl::V : 0);
    X::SetF(z, f);
  }

  // CPI / CPD; returns true when A equalled the byte.
  template <int DIR> bool Cpi(CZ80 &z)
  {
    uint16_t &hl = X::Idx<X::HL>(z);
    uint8_t a = X::A(z);
    uint8_t n = X::Read(z, hl);
    uint8_t d = uint8_t(a - n);
    // The XOR exposes the borrow out of bit 3. For A = 0x10 and n = 0x01, d is 0x0F and H is set;
    // t is then 0x0E, which sets both X and Y. S and Z still come from d, and carry is kept.
    uint8_t h = (a ^ n ^ d) & Fl::H;
    Step<DIR>(hl);
    X::BC(z) = uint16_t(X::BC(z) - 1);
    unsigned t = unsigned(d) - (h ? 1 : 0);
    uint8_t f = (X::F(z) & Fl::C) | Fl::N | (Tb::kSZXY[d] & (Fl::S | Fl::Z)) | h | (t & Fl::X) |
                ((t << 4) & Fl::Y) | (X::BC(z) != 0 ? Fl::V : 0);
    X::SetF(z, f);
    return d == 0;
  }

  // B = 0 wraps to 255, so a repeating form entered with B = 0 makes 256 transfers. Only Z and N
  // change in F.
  void CountDownB(CZ80 &z)
  {
    uint8_t b = uint8_t((X::BC(z) >> 8) - 1);
    X::SetHi(X::BC(z), b);
    X::SetF(z, (X::F(z) & ~Fl::Z) | Fl::N | (b == 0 ? Fl::Z : 0));
  }

  // INI / IND.
  template <int DIR> void Ini(CZ80 &z)
  {
    uint16_t &hl = X::Idx<X::HL>(z);
    uint8_t v = X::In(z, uint8_t(X::BC(z)));
    X::Write(z, hl, v);
    Step<DIR>(hl);
    CountDownB(z);
  }

  // OUTI / OUTD.
  template <int DIR> void Outi(CZ80 &z)
  {
    uint16_t &hl = X::Idx<X::HL>(z);
    uint8_t v = X::Read(z, hl);
    X::Out(z, uint8_t(X::BC(z)), v);
    Step<DIR>(hl);
    CountDownB(z);
  }

  // Bit 3 gives the direction, bit 4 the repeat and the low two bits the kind: 0xB9 is a repeating
  // compare stepping down (CPDR).
  template <unsigned OP> void Block(CZ80 &z)
  {
    constexpr int dir = (OP & 0x08) ? -1 : 1;
    constexpr bool repeat = (OP & 0x10) != 0;
    constexpr int kind = OP & 3;
    if constexpr (kind == 0)
    {
      // The body runs before the test, so BC = 0 wraps to 0xFFFF and the repeating form moves
      // 65536 bytes. Without repeat it runs once.
      do
        Ldi<dir>(z);
      while (repeat && X::BC(z) != 0);
    }
    else if constexpr (kind == 1)
    {
      bool equal;
      // The flags left are those of the last step: Z tells a match, V tells that BC had not
      // reached 0.
      do
        equal = Cpi<dir>(z);
      while (repeat && !equal && X::BC(z) != 0);
    }
    else if constexpr (kind == 2)
    {
      do
        Ini<dir>(z);
      while (repeat && (X::BC(z) >> 8) != 0);
    }
    else
    {
      do
        Outi<dir>(z);
      while (repeat && (X::BC(z) >> 8) != 0);
    }
  }

  // The opcode is cut into row y and column r, with y split into pair p and direction q. For 0x5B,
  // y = 3, r = 3, p = 1 and q = 1, so DE is loaded from the address in the next two bytes.
  template <unsigned OP> void Defined(CZ80 &z)
  {
    constexpr int y = (OP >> 3) & 7;
    constexpr int r = OP & 7;
    constexpr int p = y >> 1;
    constexpr int q = y & 1;

    if constexpr (OP >= 0xA0)
      Block<OP>(z);
    else if constexpr (r == 0)
    {
      uint8_t v = X::In(z, uint8_t(X::BC(z)));
      X::SetF(z, (X::F(z) & Fl::C) | Tb::kSZXYP[v]);
      // Code 6 names no register, so that form only sets the flags.
      if constexpr (y != 6)
        X::Set8<y>(z, v);
    }
    else if constexpr (r == 1)
    {
      if constexpr (y == 6)
        X::Out(z, uint8_t(X::BC(z)), 0);
      else
        X::Out(z, uint8_t(X::BC(z)), X::Get8<y>(z));
    }
    else if constexpr (r == 2)
    {
      if constexpr (q == 0)
        X::Sbc16(z, X::Pair<p>(z));
      else
        X::Adc16(z, X::Pair<p>(z));
    }
    else if constexpr (r == 3)
    {
      uint16_t nn = X::Fetch16(z);
      if constexpr (q == 0)
        X::Write16(z, nn, X::Pair<p>(z));
      else
        X::Pair<p>(z) = X::Read16(z, nn);
    }
    else if constexpr (r == 4)
    {
      // NEG is done as 0 - A, which lets Sub8 set the flags: A = 0x01 gives 0xFF with carry, and A
      // = 0x80 stays 0x80 with V set.
      uint8_t v = X::A(z);
      X::SetA(z, 0);
      X::Sub8(z, v, 0);
    }
    else if constexpr (r == 5)
    {
      X::PC(z) = X::Pop(z);
      // IFF2 is ORed into bit 0. An NMI taken with interrupts enabled leaves m_iff at 2, and this
      // turns it into 3. After a maskable interrupt m_iff is 0 and stays 0, so RETI alone does not
      // enable interrupts.
      X::IFF(z) = uint8_t(X::IFF(z) | X::IFF2(z));
    }
    else if constexpr (r == 6)
      X::IM(z) = OP == 0x46 ? 0 : OP == 0x56 ? 1 : 2;
    else if constexpr (y == 0)
      X::SetHi(X::IR(z), X::A(z));
    else if constexpr (y == 1)
      X::SetLo(X::IR(z), X::A(z));
    else if constexpr (y == 2 || y == 3)
    {
      uint8_t v = y == 2 ? X::I(z) : X::R(z);
      // V receives IFF2, which lets a program test whether interrupts were enabled.
      uint8_t f = (X::F(z) & (Fl::C | Fl::XY)) | (Tb::kSZXY[v] & (Fl::S | Fl::Z)) |
                  (X::IFF2(z) ? Fl::V : 0);
      X::AF(z) = uint16_t((v << 8) | f);
    }
    else
    {
      uint16_t hl = X::Idx<X::HL>(z);
      uint8_t m = X::Read(z, hl);
      uint8_t a = X::A(z);
      // Three nibbles rotate through A and memory, and the high half of A stays. With A = 0x12 and
      // memory 0x34, RRD leaves A = 0x14 and memory 0x23; RLD leaves A = 0x13 and memory 0x42.
      if constexpr (y == 4)
      {
        X::Write(z, hl, uint8_t((a << 4) | (m >> 4)));
        a = uint8_t((a & 0xF0) | (m & 0x0F));
      }
      else
      {
        X::Write(z, hl, uint8_t((m << 4) | (a & 0x0F)));
        a = uint8_t((a & 0xF0) | (m >> 4));
      }
      X::AF(z) = uint16_t((a << 8) | (X::F(z) & Fl::C) | Tb::kSZXYP[a]);
    }
  }

  // PC is already past both bytes when this runs. For ED 4C at 0x1000 it is 0x1002 and steps back
  // to 0x1001, so 4C then executes as LD C,H.
  template <unsigned OP> int ED(CZ80 &z)
  {
    if constexpr (IsDefinedED(OP))
      Defined<OP>(z);
    else if constexpr (OP >= 0x40 && OP < 0x80)
      X::PC(z) = uint16_t(X::PC(z) - 1);   // the second byte runs on its own
    // The cost is one table entry per opcode, so a repeating form returns the same number however
    // many steps it made.
    return Z80Cycles::kEDCycles[OP];
  }

  template <std::size_t... OPS> constexpr std::array<X::Handler, 256> MakeED(std::index_sequence<OPS...>)
  {
    return { &ED<unsigned(OPS)>... };
  }
}

constinit const std::array<CZ80Exec::Handler, 256> CZ80Exec::kEDOps = MakeED(std::make_index_sequence<256>());

int CZ80Exec::PrefixED(CZ80 &z)
{
  return kEDOps[Fetch(z)](z);
}

// Unprefixed Z80 instructions and their DD / FD forms, which use IX or IY in
// place of HL, the halves of IX or IY in place of H and L, and (IX+d) or
// (IY+d) in place of (HL). One handler is instantiated per opcode and index
// register; the tables at the end map opcode bytes onto them.

#include "CPU/Z80/Z80Cycles.h"
#include "CPU/Z80/Z80Exec.h"

#include <utility>

namespace
{
  using X = CZ80Exec;
  namespace Fl = Z80Flags;

  // OP is a template constant, so this lookup runs at compile time and every handler returns a
  // ready number.
  template <int IDX> constexpr int Cost(unsigned op)
  {
    return IDX == X::HL ? Z80Cycles::kBaseCycles[op] : Z80Cycles::kIndexCycles[op];
  }

  // Address of the memory operand: (HL), or (IX+d) / (IY+d) reading d.
  template <int IDX> uint16_t MemAddr(CZ80 &z)
  {
    // For IX and IY this consumes the displacement byte, so a handler must call it once per
    // instruction, and before it fetches an immediate that follows d.
    if constexpr (IDX == X::HL)
      return X::Idx<X::HL>(z);
    else
      return X::IndexAddr<IDX>(z);
  }

  void JumpRelative(CZ80 &z, bool taken)
  {
    // The displacement is fetched even when the jump is not taken, because PC must move past it.
    // It counts from the byte after the instruction: a two-byte jump at 0x1000 with 0xFE has PC at
    // 0x1002, adds -2 and lands on 0x1000 again.
    int8_t e = int8_t(X::Fetch(z));
    if (taken)
      X::PC(z) = uint16_t(X::PC(z) + e);
  }

  // Runs one opcode whose own byte has already been fetched, so PC points at its operands if it
  // has some. The decoding is done with if constexpr, so an instantiation holds just the code of
  // its own opcode.
  template <int IDX, unsigned OP> int Main(CZ80 &z)
  {
    // The opcode splits into x (bits 7-6), y (bits 5-3) and r (bits 2-0), and y again into p and
    // q. For example, 0x5E is 01 011 110, so x = 1, y = 3 and r = 6: LD E,(HL).
    constexpr int x = OP >> 6;
    constexpr int y = (OP >> 3) & 7;
    constexpr int r = OP & 7;
    constexpr int p = y >> 1;
    constexpr int q = y & 1;
    constexpr int cycles = Cost<IDX>(OP);

    if constexpr (x == 0)
    {
      if constexpr (r == 0)
      {
        if constexpr (y == 1)
          X::ExAF(z);
        else if constexpr (y == 2)
        {
          // DJNZ leaves the flags alone, so B is decremented here and not through Dec8. B = 0
          // wraps to 255, which gives 256 passes.
          uint8_t b = uint8_t(X::Get8<0>(z) - 1);
          X::Set8<0>(z, b);
          JumpRelative(z, b != 0);
        }
        else if constexpr (y == 3)
          JumpRelative(z, true);
        else if constexpr (y >= 4)
          JumpRelative(z, X::Cond<y - 4>(z));
        // y == 0: NOP
      }
      else if constexpr (r == 1)
      {
        if constexpr (q == 0)
          X::Pair<p, IDX>(z) = X::Fetch16(z);
        else
          X::Idx<IDX>(z) = X::Add16(z, X::Idx<IDX>(z), X::Pair<p, IDX>(z));
      }
      else if constexpr (r == 2)
      {
        if constexpr (p == 0 || p == 1)
        {
          uint16_t addr = X::Pair<p, IDX>(z);
          if constexpr (q == 0)
            X::Write(z, addr, X::A(z));
          else
            X::SetA(z, X::Read(z, addr));
        }
        else
        {
          uint16_t addr = X::Fetch16(z);
          // p == 2 moves a 16-bit register and p == 3 moves A. For example, 0x3A has p = 3 and q =
          // 1: LD A,(nn).
          if constexpr (p == 2 && q == 0)
            X::Write16(z, addr, X::Idx<IDX>(z));
          else if constexpr (p == 2)
            X::Idx<IDX>(z) = X::Read16(z, addr);
          else if constexpr (q == 0)
            X::Write(z, addr, X::A(z));
          else
            X::SetA(z, X::Read(z, addr));
        }
      }
      else if constexpr (r == 3)
      {
        // A reference, so the assignment below updates the register itself. The 16-bit INC and DEC
        // set no flags and wrap between 0xFFFF and 0.
        uint16_t &rp = X::Pair<p, IDX>(z);
        rp = uint16_t(q == 0 ? rp + 1 : rp - 1);
      }
      else if constexpr (r == 4 || r == 5 || r == 6)
      {
        if constexpr (y == 6)
        {
          // Taken once and reused for both the read and the write, since a second call would fetch
          // another byte as d. In LD (IX+d),n the d byte comes before n, so the address must also
          // be formed before the Fetch below.
          uint16_t addr = MemAddr<IDX>(z);
          if constexpr (r == 4)
            X::Write(z, addr, X::Inc8(z, X::Read(z, addr)));
          else if constexpr (r == 5)
            X::Write(z, addr, X::Dec8(z, X::Read(z, addr)));
          else
            X::Write(z, addr, X::Fetch(z));
        }
        else if constexpr (r == 4)
          X::Set8<y, IDX>(z, X::Inc8(z, X::Get8<y, IDX>(z)));
        else if constexpr (r == 5)
          X::Set8<y, IDX>(z, X::Dec8(z, X::Get8<y, IDX>(z)));
        else
          X::Set8<y, IDX>(z, X::Fetch(z));
      }
      else
      {
        uint8_t a = X::A(z);
        uint8_t f = X::F(z);
        // The accumulator rotates leave S, Z and P/V as they were; H and N are cleared by being
        // left out of the mask. CCF, the last case, moves the old carry into H and stores its
        // inverse in C.
        constexpr uint8_t keepSZP = Fl::S | Fl::Z | Fl::V;
        if constexpr (y == 0)
        {
          // The bit rotated out of bit 7 is now bit 0, the place of the carry flag, so a & Fl::C
          // yields the new carry: 0x81 becomes 0x03 with carry set.
          a = uint8_t((a << 1) | (a >> 7));
          X::AF(z) = uint16_t((a << 8) | (f & keepSZP) | (a & Fl::XY) | (a & Fl::C));
        }
        else if constexpr (y == 1)
        {
          uint8_t c = a & 1;
          a = uint8_t((a >> 1) | (c << 7));
          X::AF(z) = uint16_t((a << 8) | (f & keepSZP) | (a & Fl::XY) | c);
        }
        else if constexpr (y == 2)
        {
          // The outgoing bit is saved first, as the shift drops it and brings the old carry in at
          // bit 0.
          uint8_t c = a >> 7;
          a = uint8_t((a << 1) | (f & Fl::C));
          X::AF(z) = uint16_t((a << 8) | (f & keepSZP) | (a & Fl::XY) | c);
        }
        else if constexpr (y == 3)
        {
          uint8_t c = a & 1;
          a = uint8_t((a >> 1) | ((f & Fl::C) << 7));
          X::AF(z) = uint16_t((a << 8) | (f & keepSZP) | (a & Fl::XY) | c);
        }
        else if constexpr (y == 4)
          X::Daa(z);
        else if constexpr (y == 5)
        {
          a = uint8_t(~a);
          X::AF(z) = uint16_t((a << 8) | (f & (keepSZP | Fl::C)) | Fl::H | Fl::N | (a & Fl::XY));
        }
        else if constexpr (y == 6)
          X::SetF(z, (f & keepSZP) | Fl::C | (a & Fl::XY));
        else
          X::SetF(z, (f & keepSZP) | ((f & Fl::C) ? Fl::H : Fl::C) | (a & Fl::XY));
      }
    }
    else if constexpr (x == 1)
    {
      // 0x76 sits where LD (HL),(HL) would be. Entry must keep it away from Main for IX and IY
      // too, or the build stops here.
      static_assert(OP != 0x76, "HALT has its own handler");
      // With a memory operand the register is taken without IDX: DD 66 d loads H, not the high
      // half of IX. The halves stand in only when both operands are registers.
      if constexpr (y == 6)
        X::Write(z, MemAddr<IDX>(z), X::Get8<r>(z));
      else if constexpr (r == 6)
        X::Set8<y>(z, X::Read(z, MemAddr<IDX>(z)));
      else
        X::Set8<y, IDX>(z, X::Get8<r, IDX>(z));
    }
    else if constexpr (x == 2)
    {
      if constexpr (r == 6)
        X::Alu<y>(z, X::Read(z, MemAddr<IDX>(z)));
      else
        X::Alu<y>(z, X::Get8<r, IDX>(z));
    }
    else
    {
      if constexpr (r == 0)
      {
        if (X::Cond<y>(z))
          X::PC(z) = X::Pop(z);
      }
      else if constexpr (r == 1)
      {
        // The true argument selects the PUSH and POP register set, in which p == 3 means AF and
        // not SP.
        if constexpr (q == 0)
          X::Pair<p, IDX, true>(z) = X::Pop(z);
        else if constexpr (p == 0)
          X::PC(z) = X::Pop(z);
        else if constexpr (p == 1)
          X::Exx(z);
        else if constexpr (p == 2)
          X::PC(z) = X::Idx<IDX>(z);
        else
          X::SP(z) = X::Idx<IDX>(z);
      }
      else if constexpr (r == 2)
      {
        // Fetched before the condition is tested, so that PC passes the operand when the jump is
        // not taken.
        uint16_t nn = X::Fetch16(z);
        if (X::Cond<y>(z))
          X::PC(z) = nn;
      }
      else if constexpr (r == 3)
      {
        if constexpr (y == 0)
          X::PC(z) = X::Fetch16(z);
        else if constexpr (y == 1)
        {
          // The prefix handlers decode further bytes and return their own cycle count, so `cycles`
          // is not used on these paths.
          if constexpr (IDX == X::HL)
            return X::PrefixCB(z);
          else
            return X::PrefixIndexCB<IDX>(z);
        }
        else if constexpr (y == 2)
          X::Out(z, X::Fetch(z), X::A(z));
        else if constexpr (y == 3)
          X::SetA(z, X::In(z, X::Fetch(z)));
        else if constexpr (y == 4)
        {
          uint16_t sp = X::SP(z);
          uint16_t v = X::Read16(z, sp);
          uint16_t &reg = X::Idx<IDX>(z);
          // reg still holds the old value here and must reach the stack before v replaces it. SP
          // itself does not change.
          X::Write(z, uint16_t(sp + 1), uint8_t(reg >> 8));
          X::Write(z, sp, uint8_t(reg));
          reg = v;
        }
        else if constexpr (y == 5)
          std::swap(X::DE(z), X::Idx<X::HL>(z));
        else if constexpr (y == 6)
          X::IFF(z) = 0;
        else
          X::IFF(z) = 3;
      }
      else if constexpr (r == 4)
      {
        uint16_t nn = X::Fetch16(z);
        if (X::Cond<y>(z))
        {
          // PC is already past the operand, so a CALL at 0x2000 pushes 0x2003.
          X::Push(z, X::PC(z));
          X::PC(z) = nn;
        }
      }
      else if constexpr (r == 5)
      {
        if constexpr (q == 0)
          X::Push(z, X::Pair<p, IDX, true>(z));
        else if constexpr (p == 0)
        {
          uint16_t nn = X::Fetch16(z);
          X::Push(z, X::PC(z));
          X::PC(z) = nn;
        }
        else if constexpr (p == 1)
          return X::kDDOps[X::Fetch(z)](z);
        else if constexpr (p == 2)
          return X::PrefixED(z);
        else
          return X::kFDOps[X::Fetch(z)](z);
      }
      else if constexpr (r == 6)
        X::Alu<y>(z, X::Fetch(z));
      else
      {
        X::Push(z, X::PC(z));
        // y gives one of eight fixed addresses, 0x00 to 0x38: 0xFF has y = 7 and goes to 0x38.
        X::PC(z) = uint16_t(y * 8);
      }
    }
    return cycles;
  }

  // HALT: the run loop recognises the opcode and ends the run.
  int Halt(CZ80 &)
  {
    return Z80Cycles::kBaseCycles[0x76];
  }

  // A DD or FD byte that does not apply to the opcode after it: step back so
  // that the opcode runs on its own, at no cost.
  int SkipPrefix(CZ80 &z)
  {
    // PC has passed the opcode by now. With the prefix at 0x100 and the opcode at 0x101, PC goes
    // from 0x102 back to 0x101.
    X::PC(z) = uint16_t(X::PC(z) - 1);
    return 0;
  }

  template <int IDX, unsigned OP> constexpr X::Handler Entry()
  {
    if constexpr (IDX == X::HL && OP == 0x76)
      return &Halt;
    else if constexpr (IDX == X::HL || X::IsIndexOpcode(OP))
      return &Main<IDX, OP>;
    else
      return &SkipPrefix;
  }

  // The pack expands in ascending order, so the element at index n is the handler for opcode n.
  template <int IDX, std::size_t... OPS> constexpr std::array<X::Handler, 256> MakeTable(std::index_sequence<OPS...>)
  {
    return { Entry<IDX, unsigned(OPS)>()... };
  }
}

// constinit makes the compiler reject a table that needs run-time initialisation, so the handlers
// are in place before other static objects are constructed.
constinit const std::array<CZ80Exec::Handler, 256> CZ80Exec::kBaseOps =
  MakeTable<CZ80Exec::HL>(std::make_index_sequence<256>());
constinit const std::array<CZ80Exec::Handler, 256> CZ80Exec::kDDOps =
  MakeTable<CZ80Exec::IX>(std::make_index_sequence<256>());
constinit const std::array<CZ80Exec::Handler, 256> CZ80Exec::kFDOps =
  MakeTable<CZ80Exec::IY>(std::make_index_sequence<256>());

// CB instructions (rotates, shifts, BIT, RES, SET) and their DD CB d / FD CB d
// forms. The indexed forms work on (IX+d) / (IY+d) when the operand code is 6,
// and otherwise on the named register alone, as the plain CB instruction would.

#include "CPU/Z80/Z80Cycles.h"
#include "CPU/Z80/Z80Exec.h"

#include <utility>

namespace
{
  using X = CZ80Exec;

  // The opcode splits into group x, bit or operation y, and register r: 0x7C gives x = 1, y = 7, r
  // = 4, which is BIT 7,H. OP must not have r = 6, because Get8 rejects it at compile time; CB and
  // IndexCB send that code to OnMemory.
  template <unsigned OP> void OnRegister(CZ80 &z)
  {
    constexpr int x = OP >> 6;
    constexpr int y = (OP >> 3) & 7;
    constexpr int r = OP & 7;
    uint8_t v = X::Get8<r>(z);
    if constexpr (x == 0)
      X::Set8<r>(z, X::Rot<y>(z, v));
    else if constexpr (x == 1)
      X::Bit<y>(z, v, v);
    else if constexpr (x == 2)
      X::Set8<r>(z, uint8_t(v & ~(1u << y)));
    else
      X::Set8<r>(z, uint8_t(v | (1u << y)));
  }

  // One read is followed by one write to the same address, except for BIT, which only sets flags
  // and must not touch memory.
  template <unsigned OP> void OnMemory(CZ80 &z, uint16_t addr)
  {
    constexpr int x = OP >> 6;
    constexpr int y = (OP >> 3) & 7;
    uint8_t v = X::Read(z, addr);
    if constexpr (x == 0)
      X::Write(z, addr, X::Rot<y>(z, v));
    else if constexpr (x == 1)
      X::Bit<y>(z, v, 0);
    else if constexpr (x == 2)
      X::Write(z, addr, uint8_t(v & ~(1u << y)));
    else
      X::Write(z, addr, uint8_t(v | (1u << y)));
  }

  template <unsigned OP> int CB(CZ80 &z)
  {
    if constexpr ((OP & 7) == 6)
      OnMemory<OP>(z, X::Idx<X::HL>(z));
    else
      OnRegister<OP>(z);
    return Z80Cycles::kCBCycles[OP];
  }

  // addr goes unused when r is not 6. OnRegister has no index selector, so codes 4 and 5 mean H
  // and L here, not the halves of IX or IY.
  template <unsigned OP> int IndexCB(CZ80 &z, uint16_t addr)
  {
    if constexpr ((OP & 7) == 6)
      OnMemory<OP>(z, addr);
    else
      OnRegister<OP>(z);
    return Z80Cycles::kIndexCBCycles[OP];
  }

  // The pack expands in order, so entry n holds CB<n> and the opcode byte can index the table
  // directly.
  template <std::size_t... OPS> constexpr std::array<X::Handler, 256> MakeCB(std::index_sequence<OPS...>)
  {
    return { &CB<unsigned(OPS)>... };
  }

  template <std::size_t... OPS> constexpr std::array<X::IndexCBHandler, 256> MakeIndexCB(std::index_sequence<OPS...>)
  {
    return { &IndexCB<unsigned(OPS)>... };
  }
}

constinit const std::array<CZ80Exec::Handler, 256> CZ80Exec::kCBOps = MakeCB(std::make_index_sequence<256>());
constinit const std::array<CZ80Exec::IndexCBHandler, 256> CZ80Exec::kIndexCBOps =
  MakeIndexCB(std::make_index_sequence<256>());

int CZ80Exec::PrefixCB(CZ80 &z)
{
  return kCBOps[Fetch(z)](z);
}

template <int IDX> int CZ80Exec::PrefixIndexCB(CZ80 &z)
{
  // The displacement comes before the final opcode byte, so IndexAddr must run before Fetch. DD CB
  // 05 C6 reads 05 first, then C6, and performs SET 0,(IX+5).
  uint16_t addr = IndexAddr<IDX>(z);
  return kIndexCBOps[Fetch(z)](z, addr);
}

// The header only declares this template, so both versions are instantiated here for other files
// to link against.
template int CZ80Exec::PrefixIndexCB<CZ80Exec::IX>(CZ80 &z);
template int CZ80Exec::PrefixIndexCB<CZ80Exec::IY>(CZ80 &z);

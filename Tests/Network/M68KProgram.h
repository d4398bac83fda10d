#ifndef INCLUDED_TESTS_NETWORK_M68KPROGRAM_H
#define INCLUDED_TESTS_NETWORK_M68KPROGRAM_H

// Hand-assembled 68000 instructions for the network board's test programs.
// Each returns its words; addresses are absolute longs.

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace M68K
{
  using Words = std::vector<uint16_t>;

  inline uint16_t Hi(uint32_t a) { return uint16_t(a >> 16); }
  inline uint16_t Lo(uint32_t a) { return uint16_t(a); }

  inline Words Program(std::initializer_list<Words> parts)
  {
    Words out;
    for (const Words &p : parts)
      out.insert(out.end(), p.begin(), p.end());
    return out;
  }

  inline Words MoveToSR(uint16_t v) { return { 0x46FC, v }; }                               // MOVE.W #v,SR
  inline Words MoveB(uint8_t v, uint32_t a) { return { 0x13FC, v, Hi(a), Lo(a) }; }        // MOVE.B #v,a
  inline Words MoveW(uint16_t v, uint32_t a) { return { 0x33FC, v, Hi(a), Lo(a) }; }       // MOVE.W #v,a
  inline Words CopyB(uint32_t s, uint32_t d) { return { 0x13F9, Hi(s), Lo(s), Hi(d), Lo(d) }; }  // MOVE.B s,d
  inline Words CopyW(uint32_t s, uint32_t d) { return { 0x33F9, Hi(s), Lo(s), Hi(d), Lo(d) }; }  // MOVE.W s,d
  inline Words Inc(uint32_t a) { return { 0x5279, Hi(a), Lo(a) }; }                        // ADDQ.W #1,a
  inline Words CmpW(uint16_t v, uint32_t a) { return { 0x0C79, v, Hi(a), Lo(a) }; }        // CMPI.W #v,a
  inline Words Bne(int8_t disp) { return { uint16_t(0x6600 | uint8_t(disp)) }; }           // BNE.S
  inline Words Halt() { return { 0x60FE }; }                                                // BRA.S *
  inline Words Rte() { return { 0x4E73 }; }
}

#endif

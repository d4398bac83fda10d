#ifndef INCLUDED_BENCHMARKS_POWERPC_PPCRAMBUS_H
#define INCLUDED_BENCHMARKS_POWERPC_PPCRAMBUS_H

// RAM for the PowerPC benchmarks: a power-of-two size of bytes at address 0
// (mirrored above), held as host-order 32-bit words like the board's RAM, so
// that it also serves as a fetch region and as the core's direct RAM.

#include "Util/BusInterface.h"

#include <cstdint>
#include <vector>

class CBenchmarkRAMBus : public IBus
{
public:
  explicit CBenchmarkRAMBus(uint32_t bytes)
    : words(bytes / 4, 0), m_mask(bytes - 1)
  {
  }

  std::vector<uint32_t> words;

  uint8_t Read8(uint32_t a) override { return (uint8_t)(Word(a) >> (24 - 8 * (a & 3))); }
  uint16_t Read16(uint32_t a) override
  {
    if (a & 1)
      return (uint16_t)(Read8(a) << 8 | Read8(a + 1));
    return (uint16_t)(Word(a) >> (16 - 8 * (a & 2)));
  }
  uint32_t Read32(uint32_t a) override
  {
    if (a & 3)
      return (uint32_t)Read16(a) << 16 | Read16(a + 2);
    return Word(a);
  }
  uint64_t Read64(uint32_t a) override { return (uint64_t)Read32(a) << 32 | Read32(a + 4); }
  void Write8(uint32_t a, uint8_t d) override
  {
    uint32_t shift = 24 - 8 * (a & 3);
    uint32_t &w = words[(a & m_mask) >> 2];
    w = (w & ~(0xFFu << shift)) | ((uint32_t)d << shift);
  }
  void Write16(uint32_t a, uint16_t d) override
  {
    Write8(a, (uint8_t)(d >> 8));
    Write8(a + 1, (uint8_t)d);
  }
  void Write32(uint32_t a, uint32_t d) override
  {
    if (a & 3)
    {
      Write16(a, (uint16_t)(d >> 16));
      Write16(a + 2, (uint16_t)d);
      return;
    }
    words[(a & m_mask) >> 2] = d;
  }
  void Write64(uint32_t a, uint64_t d) override
  {
    Write32(a, (uint32_t)(d >> 32));
    Write32(a + 4, (uint32_t)d);
  }

private:
  uint32_t Word(uint32_t a) const { return words[(a & m_mask) >> 2]; }

  uint32_t m_mask;
};

#endif

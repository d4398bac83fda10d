#ifndef INCLUDED_TESTS_FAKES_FAKEBUS_H
#define INCLUDED_TESTS_FAKES_FAKEBUS_H

// A recording 32-bit IBus for device tests: one RAM window of host-order
// words at a base address; other addresses read through `unmappedRead`
// (all ones by default) and drop their writes. Every 32-bit access is
// counted and, while `record` is on, kept in order; `onWrite32` sees every
// 32-bit write (after it was stored), so a test can route writes to the
// device under test. Header-only.

#include "Util/BusInterface.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class FakeBus : public IBus
{
public:
  struct Access
  {
    bool write;
    uint32_t addr;
    uint32_t data;
    bool operator==(const Access &) const = default;
  };

  explicit FakeBus(uint32_t base = 0, size_t words = 0x10000)
    : ram(words, 0)
    , m_base(base)
  {
  }

  uint32_t Read32(uint32_t addr) override
  {
    reads32++;
    const uint32_t value = InRAM(addr) ? ram[(addr - m_base) / 4] : unmappedRead(addr);
    if (record)
      accesses.push_back({false, addr, value});
    return value;
  }

  void Write32(uint32_t addr, uint32_t data) override
  {
    writes32++;
    if (record)
      accesses.push_back({true, addr, data});
    if (InRAM(addr))
      ram[(addr - m_base) / 4] = data;
    if (onWrite32)
      onWrite32(addr, data);
  }

  // The word at a bus address inside the RAM window.
  uint32_t &Word(uint32_t addr) { return ram.at((addr - m_base) / 4); }

  bool InRAM(uint32_t addr) const { return addr - m_base < ram.size() * 4; }

  std::vector<uint32_t> ram;
  std::function<uint32_t(uint32_t)> unmappedRead = [](uint32_t) { return 0xFFFFFFFFu; };
  std::function<void(uint32_t, uint32_t)> onWrite32;
  bool record = true;
  std::vector<Access> accesses;
  uint64_t reads32 = 0;
  uint64_t writes32 = 0;

private:
  uint32_t m_base;
};

#endif

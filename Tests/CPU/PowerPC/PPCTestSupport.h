#ifndef INCLUDED_TESTS_CPU_POWERPC_PPCTESTSUPPORT_H
#define INCLUDED_TESTS_CPU_POWERPC_PPCTESTSUPPORT_H

// Helpers of the PowerPC tests: a flat RAM bus that also serves as the fetch
// region, a look-up in the recorded log, and a fixture that sets the core up
// on them with the log recorded.

#include "CPU/PowerPC/PPC.h"
#include "CPU/PowerPC/PPCInternal.h"
#include "Util/BusInterface.h"
#include "Util/RecordingLogger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace PPCTest
{
  // RAM at address 0, held as host-order 32-bit words like the board's memory;
  // accesses of any width and alignment see it big-endian. Reads beyond the end
  // return all ones and writes there are dropped; both are counted.
  class CFlatRAMBus : public IBus
  {
  public:
    explicit CFlatRAMBus(uint32_t bytes)
      : m_words(bytes / 4, 0)
    {
    }

    uint32_t Size() const { return (uint32_t)m_words.size() * 4; }
    const uint32_t *Words() const { return m_words.data(); }
    // The words as bytes, for the core's direct RAM.
    uint8_t *HostBytes() { return reinterpret_cast<uint8_t *>(m_words.data()); }

    uint8_t Byte(uint32_t addr) const { return (uint8_t)(m_words[addr >> 2] >> (24 - 8 * (addr & 3))); }
    // Writes a byte as the memory's owner: the core decodes instructions
    // from it again (at the guest address guestBase + addr).
    void SetByte(uint32_t addr, uint8_t v)
    {
      uint32_t shift = 24 - 8 * (addr & 3);
      uint32_t &w = m_words[addr >> 2];
      w = (w & ~(0xFFu << shift)) | ((uint32_t)v << shift);
      PPCInvalidateCode(guestBase + addr, 1);
    }
    uint32_t Word(uint32_t addr) const
    {
      return (uint32_t)Byte(addr) << 24 | (uint32_t)Byte(addr + 1) << 16 | (uint32_t)Byte(addr + 2) << 8 | Byte(addr + 3);
    }
    void SetWord(uint32_t addr, uint32_t v)
    {
      for (int i = 0; i < 4; i++)
        SetByte(addr + i, (uint8_t)(v >> (24 - 8 * i)));
    }
    void Load(uint32_t addr, std::initializer_list<uint32_t> words)
    {
      for (uint32_t w : words)
      {
        SetWord(addr, w);
        addr += 4;
      }
    }
    void Load(uint32_t addr, const std::vector<uint32_t> &words)
    {
      for (uint32_t w : words)
      {
        SetWord(addr, w);
        addr += 4;
      }
    }

    // Called for every byte read or written through the bus (not for fetches).
    std::function<void(uint32_t addr, bool write)> onAccess;
    // Called after every write through the bus, with the address and width.
    std::function<void(uint32_t addr, int bytes)> onWrite;
    unsigned outOfRange = 0;
    // Guest address of the first byte where the memory serves as a fetch region.
    uint32_t guestBase = 0;

    uint8_t Read8(uint32_t a) override { return (uint8_t)ReadBytes(a, 1); }
    uint16_t Read16(uint32_t a) override { return (uint16_t)ReadBytes(a, 2); }
    uint32_t Read32(uint32_t a) override { return (uint32_t)ReadBytes(a, 4); }
    uint64_t Read64(uint32_t a) override { return ReadBytes(a, 8); }
    void Write8(uint32_t a, uint8_t d) override { WriteBytes(a, d, 1); }
    void Write16(uint32_t a, uint16_t d) override { WriteBytes(a, d, 2); }
    void Write32(uint32_t a, uint32_t d) override { WriteBytes(a, d, 4); }
    void Write64(uint32_t a, uint64_t d) override { WriteBytes(a, d, 8); }

  private:
    uint64_t ReadBytes(uint32_t a, int n)
    {
      uint64_t v = 0;
      for (int i = 0; i < n; i++)
      {
        uint32_t addr = a + (uint32_t)i;
        if (onAccess)
          onAccess(addr, false);
        if (addr >= Size())
        {
          outOfRange++;
          v = (v << 8) | 0xFF;
        }
        else
        {
          v = (v << 8) | Byte(addr);
        }
      }
      return v;
    }

    void WriteBytes(uint32_t a, uint64_t d, int n)
    {
      for (int i = 0; i < n; i++)
      {
        uint32_t addr = a + (uint32_t)i;
        if (onAccess)
          onAccess(addr, true);
        if (addr >= Size())
          outOfRange++;
        else
          SetByte(addr, (uint8_t)(d >> (8 * (n - 1 - i))));
      }
      if (onWrite)
        onWrite(a, n);
    }

    std::vector<uint32_t> m_words;
  };

  // True when the log of one level holds this exact message.
  inline bool Logged(const std::vector<std::string> &messages, const std::string &text)
  {
    return std::find(messages.begin(), messages.end(), text) != messages.end();
  }

  constexpr PPCConfig kConfig20 = { 0x71202, 0x25, 7 };

  // A core on 1 MB of RAM at 0 plus 64 KB of "ROM" at 0xFFF00000 (the reset
  // vector), with the log recorded. MSR is cleared after reset so programs
  // run from RAM without the exception prefix.
  class CoreFixture : public ::testing::Test
  {
  protected:
    static constexpr uint32_t kRamSize = 0x100000;
    static constexpr uint32_t kRomBase = 0xFFF00000;
    static constexpr uint32_t kRomSize = 0x10000;

    CoreFixture()
      : ram(kRamSize), rom(kRomSize)
    {
      regions[0] = { 0, kRamSize - 1, ram.Words() };
      regions[1] = { kRomBase, kRomBase + kRomSize - 1, rom.Words() };
      regions[2] = { 0, 0, nullptr };
      rom.guestBase = kRomBase;
      PPCInit(kConfig20);
      PPCAttachBus(&ram);
      PPCSetFetchRegions(regions);
      PPCReset();
      ppcState.msr = 0;
    }

    // Places a program in RAM and points the core at it.
    void Program(uint32_t addr, std::initializer_list<uint32_t> words)
    {
      ram.Load(addr, words);
      ppcState.npc = addr;
    }
    void Program(uint32_t addr, const std::vector<uint32_t> &words)
    {
      ram.Load(addr, words);
      ppcState.npc = addr;
    }

    PPCCoreState &s = ppcState;
    CLogCapture log;
    CFlatRAMBus ram;
    CFlatRAMBus rom;
    PPCFetchRegion regions[3];
  };
}

#endif

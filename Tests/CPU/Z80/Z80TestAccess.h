#ifndef INCLUDED_TESTS_CPU_Z80_Z80TESTACCESS_H
#define INCLUDED_TESTS_CPU_Z80_Z80TESTACCESS_H

// Test-side access to a CZ80's registers (the class names this one as a
// friend), and a plain 64 KB memory bus with 256 ports for the Z80 tests.

#include "CPU/Z80/Z80.h"
#include "Util/BusInterface.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

// Every register of the core; "current" pairs are the ones the program sees,
// the primed ones the other entries.
struct Z80Regs
{
  uint16_t af = 0, bc = 0, de = 0, hl = 0;
  uint16_t af_ = 0, bc_ = 0, de_ = 0, hl_ = 0;
  uint16_t ix = 0, iy = 0, sp = 0, pc = 0;
  uint8_t i = 0, r = 0;
  bool iff1 = false, iff2 = false;
  uint8_t im = 0;
  int32_t bankIndex = 0, afIndex = 0;
  bool nmiPending = false, intLine = false;

  uint8_t A() const { return uint8_t(af >> 8); }
  uint8_t F() const { return uint8_t(af); }
  uint8_t B() const { return uint8_t(bc >> 8); }
  uint8_t C() const { return uint8_t(bc); }
};

class CZ80TestAccess
{
public:
  static Z80Regs Get(const CZ80 &z)
  {
    Z80Regs r;
    int b = z.m_bankIndex, a = z.m_afIndex;
    r.bankIndex = b;
    r.afIndex = a;
    r.af = z.m_af;
    r.bc = z.m_bc;
    r.de = z.m_de;
    r.hl = z.m_hl;
    r.af_ = z.m_afPair[1 - a];
    r.bc_ = z.m_bank[1 - b][0];
    r.de_ = z.m_bank[1 - b][1];
    r.hl_ = z.m_bank[1 - b][2];
    r.ix = z.m_ix;
    r.iy = z.m_iy;
    r.sp = z.m_sp;
    r.pc = z.m_pc;
    r.i = uint8_t(z.m_ir >> 8);
    r.r = uint8_t(z.m_ir);
    r.iff1 = (z.m_iff & 1) != 0;
    r.iff2 = (z.m_iff & 2) != 0;
    r.im = z.m_im;
    r.nmiPending = z.m_nmiPending;
    r.intLine = z.m_intLine;
    return r;
  }

  // Sets every register; the indexes must be 0 or 1.
  static void Set(CZ80 &z, const Z80Regs &r)
  {
    int b = r.bankIndex & 1, a = r.afIndex & 1;
    z.m_bankIndex = b;
    z.m_afIndex = a;
    z.m_af = r.af;
    z.m_bc = r.bc;
    z.m_de = r.de;
    z.m_hl = r.hl;
    z.m_afPair[1 - a] = r.af_;
    z.m_bank[1 - b][0] = r.bc_;
    z.m_bank[1 - b][1] = r.de_;
    z.m_bank[1 - b][2] = r.hl_;
    z.SyncEntries();
    z.m_ix = r.ix;
    z.m_iy = r.iy;
    z.m_sp = r.sp;
    z.m_pc = r.pc;
    z.m_ir = uint16_t((r.i << 8) | r.r);
    z.m_iff = uint8_t((r.iff1 ? 1 : 0) | (r.iff2 ? 2 : 0));
    z.m_im = r.im;
    z.m_nmiPending = r.nmiPending;
    z.m_intLine = r.intLine;
  }

  // Register entries by number, as the state block stores them.
  static uint16_t BankEntry(CZ80 &z, int bank, int pair)
  {
    z.SyncEntries();
    return z.m_bank[bank][pair];
  }

  static uint16_t AFEntry(CZ80 &z, int entry)
  {
    z.SyncEntries();
    return z.m_afPair[entry];
  }
};

// 64 KB of RAM and 256 ports. Port reads answer the port's preset byte; every
// port access and every address outside the processor's range is recorded.
class CZ80TestBus : public IBus
{
public:
  std::array<uint8_t, 0x10000> mem{};
  std::array<uint8_t, 256> portIn{};
  std::vector<std::pair<uint32_t, uint8_t>> portWrites;
  std::vector<uint32_t> portReads;
  std::vector<uint32_t> memWrites;
  bool badAddress = false;
  uint64_t memReads = 0;

  uint8_t Read8(uint32_t addr) override
  {
    memReads++;
    badAddress |= addr > 0xFFFF;
    return mem[addr & 0xFFFF];
  }

  void Write8(uint32_t addr, uint8_t data) override
  {
    badAddress |= addr > 0xFFFF;
    memWrites.push_back(addr);
    mem[addr & 0xFFFF] = data;
  }

  uint8_t IORead8(uint32_t port) override
  {
    badAddress |= port > 0xFF;
    portReads.push_back(port);
    return portIn[port & 0xFF];
  }

  void IOWrite8(uint32_t port, uint8_t data) override
  {
    badAddress |= port > 0xFF;
    portWrites.emplace_back(port, data);
  }

  // Copies bytes into memory from addr on.
  void Load(uint16_t addr, std::initializer_list<uint8_t> bytes)
  {
    for (uint8_t b : bytes)
      mem[addr++] = b;
  }
};

#endif

#ifndef INCLUDED_TESTS_CPU_68K_M68KTESTSUPPORT_H
#define INCLUDED_TESTS_CPU_68K_M68KTESTSUPPORT_H

// Shared pieces of the 68000 tests: a 16 MiB bus that records every access,
// and a fixture with a freshly initialised and reset core whose exception
// vectors point to distinct handlers and whose messages are recorded.

#include "CPU/68K/68K.h"
#include "Util/BusInterface.h"
#include "Util/Logger.h"
#include "Util/RecordingLogger.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace M68KTest
{
  struct Access
  {
    bool write;
    int size; // 1, 2 or 4 bytes
    uint32_t address;
    uint32_t value;

    bool operator==(const Access &o) const
    {
      return write == o.write && size == o.size && address == o.address && value == o.value;
    }
  };

  inline std::ostream &operator<<(std::ostream &os, const Access &a)
  {
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%s%d(0x%06X)=0x%X", a.write ? "W" : "R", a.size * 8, a.address, a.value);
    return os << buf;
  }

  // Big-endian RAM over the whole 24-bit space. Every access is logged;
  // onWrite, when set, runs after each write (nested runs use it).
  class CRecordingBus : public IBus
  {
  public:
    CRecordingBus() : ram(1u << 24, 0) {}

    uint8_t Read8(uint32_t addr) override
    {
      uint8_t v = Peek8(addr);
      Log(false, 1, addr, v);
      return v;
    }
    uint16_t Read16(uint32_t addr) override
    {
      uint16_t v = Peek16(addr);
      Log(false, 2, addr, v);
      return v;
    }
    uint32_t Read32(uint32_t addr) override
    {
      uint32_t v = Peek32(addr);
      Log(false, 4, addr, v);
      return v;
    }
    void Write8(uint32_t addr, uint8_t data) override
    {
      Poke8(addr, data);
      Log(true, 1, addr, data);
      if (onWrite)
        onWrite(addr, data, 1);
    }
    void Write16(uint32_t addr, uint16_t data) override
    {
      Poke16(addr, data);
      Log(true, 2, addr, data);
      if (onWrite)
        onWrite(addr, data, 2);
    }
    void Write32(uint32_t addr, uint32_t data) override
    {
      Poke32(addr, data);
      Log(true, 4, addr, data);
      if (onWrite)
        onWrite(addr, data, 4);
    }

    uint8_t Peek8(uint32_t a) const { return ram[a & 0xFFFFFF]; }
    uint16_t Peek16(uint32_t a) const { return static_cast<uint16_t>(Peek8(a) << 8 | Peek8(a + 1)); }
    uint32_t Peek32(uint32_t a) const { return static_cast<uint32_t>(Peek16(a)) << 16 | Peek16(a + 2); }
    void Poke8(uint32_t a, uint8_t v) { ram[a & 0xFFFFFF] = v; }
    void Poke16(uint32_t a, uint16_t v)
    {
      Poke8(a, static_cast<uint8_t>(v >> 8));
      Poke8(a + 1, static_cast<uint8_t>(v));
    }
    void Poke32(uint32_t a, uint32_t v)
    {
      Poke16(a, static_cast<uint16_t>(v >> 16));
      Poke16(a + 2, static_cast<uint16_t>(v));
    }

    void Load(uint32_t addr, std::initializer_list<uint16_t> words)
    {
      for (uint16_t w : words)
      {
        Poke16(addr, w);
        addr += 2;
      }
    }

    std::vector<Access> Writes() const
    {
      std::vector<Access> w;
      for (const Access &a : accesses)
        if (a.write)
          w.push_back(a);
      return w;
    }

    bool Touched(uint32_t addr) const
    {
      for (const Access &a : accesses)
        if (a.address == addr)
          return true;
      return false;
    }

    std::vector<uint8_t> ram;
    std::vector<Access> accesses;
    std::function<void(uint32_t, uint32_t, int)> onWrite;

  private:
    void Log(bool write, int size, uint32_t addr, uint32_t value)
    {
      accesses.push_back({ write, size, addr, value });
    }
  };

  constexpr uint32_t ResetSP = 0x00F000;
  constexpr uint32_t ResetPC = 0x001000;
  constexpr uint32_t UserSP = 0x00E000;

  // Handler of exception vector v.
  constexpr uint32_t HandlerOf(unsigned v)
  {
    return 0x100000 + v * 0x100;
  }

  // A core with its own context, reset, with every exception vector pointing
  // to HandlerOf(v) (which holds NOPs) and the logger recording.
  class CCoreFixture : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      previousLogger = GetLogger();
      SetLogger(logger);
      bus.Poke32(0, ResetSP);
      bus.Poke32(4, ResetPC);
      for (unsigned v = 2; v < 256; v++)
      {
        bus.Poke32(4 * v, HandlerOf(v));
        bus.Load(HandlerOf(v), { 0x4E71, 0x4E71 });
      }
      context = Cpu68KContext{};
      Cpu68KRestoreContext(&context);
      Cpu68KInit();
      Cpu68KAttachBus(&bus);
      Cpu68KSetIrqCallback(nullptr);
      Cpu68KReset();
      Core68KSetRegister(Core68KRegSR, 0x2700);
      Core68KSetRegister(Core68KRegUSP, UserSP);
      bus.accesses.clear();
    }

    void TearDown() override
    {
      SetLogger(previousLogger);
    }

    // Places the words at the reset PC.
    void Program(std::initializer_list<uint16_t> words)
    {
      bus.Load(ResetPC, words);
    }

    static uint32_t Reg(int n) { return Core68KGetRegister(n); }
    static void SetReg(int n, uint32_t v) { Core68KSetRegister(n, v); }
    static uint32_t D(int n) { return Reg(Core68KRegD0 + n); }
    static uint32_t A(int n) { return Reg(Core68KRegA0 + n); }
    static uint32_t PC() { return Reg(Core68KRegPC); }
    static uint32_t SR() { return Reg(Core68KRegSR); }
    static void SetD(int n, uint32_t v) { SetReg(Core68KRegD0 + n, v); }
    static void SetA(int n, uint32_t v) { SetReg(Core68KRegA0 + n, v); }
    static void SetSR(uint32_t v) { SetReg(Core68KRegSR, v); }
    static uint32_t CCR() { return SR() & 0x1F; }

    // Switches to user mode with A7 = UserSP and the supervisor stack pointer
    // at ResetSP (SR written by number does not switch stacks itself).
    static void UserMode(uint32_t sr)
    {
      SetReg(Core68KRegSR, sr & ~0x2000u);
      SetReg(Core68KRegSP, UserSP);
      SetReg(Core68KRegISP, ResetSP);
    }

    // Runs exactly one instruction; returns its cycles.
    static int Step() { return Cpu68KRun(0); }

    CRecordingBus bus;
    std::shared_ptr<CRecordingLogger> logger = std::make_shared<CRecordingLogger>();
    std::shared_ptr<CLogger> previousLogger;
    Cpu68KContext context{};
  };

  // Condition-code bits.
  constexpr uint32_t C = 0x01, V = 0x02, Z = 0x04, N = 0x08, X = 0x10;
}

#endif

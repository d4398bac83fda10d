// Instructions per second of the 68000 core on a mixed loop: memory moves
// with post-increment, register arithmetic, a shift, an immediate AND, a
// compare and conditional branch, an indexed byte read and DBF, all through
// a RAM bus with a virtual call per access, as the boards use it.

#include "CPU/68K/68K.h"
#include "Util/BusInterface.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace
{
  class CRamBus : public IBus
  {
  public:
    CRamBus() : m_ram(1u << 20, 0) {}

    uint8_t Read8(uint32_t a) override { return m_ram[a & Mask]; }
    uint16_t Read16(uint32_t a) override { return static_cast<uint16_t>(m_ram[a & Mask] << 8 | m_ram[(a + 1) & Mask]); }
    uint32_t Read32(uint32_t a) override { return static_cast<uint32_t>(Read16(a)) << 16 | Read16(a + 2); }
    void Write8(uint32_t a, uint8_t d) override { m_ram[a & Mask] = d; }
    void Write16(uint32_t a, uint16_t d) override
    {
      m_ram[a & Mask] = static_cast<uint8_t>(d >> 8);
      m_ram[(a + 1) & Mask] = static_cast<uint8_t>(d);
    }
    void Write32(uint32_t a, uint32_t d) override
    {
      Write16(a, static_cast<uint16_t>(d >> 16));
      Write16(a + 2, static_cast<uint16_t>(d));
    }

    void Load(uint32_t a, std::initializer_list<uint16_t> words)
    {
      for (uint16_t w : words)
      {
        Write16(a, w);
        a += 2;
      }
    }

  private:
    static constexpr uint32_t Mask = 0xFFFFF;
    std::vector<uint8_t> m_ram;
  };

  void SetUpCore(CRamBus &bus, Cpu68KContext &context)
  {
    bus.Write32(0, 0x000F0000); // SSP
    bus.Write32(4, 0x00001000); // PC
    bus.Load(0x1000, {
      0x41F9, 0x0000, 0x8000, // outer: LEA $8000.L,A0
      0x43F9, 0x0000, 0x9000, //        LEA $9000.L,A1
      0x303C, 0x00FF,         //        MOVE.W #255,D0
      0x2218,                 // loop:  MOVE.L (A0)+,D1
      0xD481,                 //        ADD.L D1,D2
      0x32C2,                 //        MOVE.W D2,(A1)+
      0xE589,                 //        LSL.L #2,D1
      0x0241, 0x00FF,         //        ANDI.W #$FF,D1
      0xB681,                 //        CMP.L D1,D3
      0x6702,                 //        BEQ.S skip
      0x5244,                 //        ADDQ.W #1,D4
      0x1A30, 0x1000,         // skip:  MOVE.B (0,A0,D1.W),D5
      0x51C8, 0xFFE8,         //        DBF D0,loop
      0x60D4,                 //        BRA outer
    });
    uint32_t x = 0x12345678;
    for (uint32_t a = 0x8000; a < 0x8400; a += 4)
    {
      x = x * 1664525 + 1013904223;
      bus.Write32(a, x);
    }
    context = Cpu68KContext{};
    Cpu68KRestoreContext(&context);
    Cpu68KInit();
    Cpu68KAttachBus(&bus);
    Cpu68KReset();
  }

  // Average instructions per cycle of the loop, from single steps.
  double InstructionsPerCycle()
  {
    CRamBus bus;
    Cpu68KContext context;
    SetUpCore(bus, context);
    long cycles = 0;
    const long steps = 100000;
    for (long i = 0; i < steps; i++)
      cycles += Cpu68KRun(0);
    return static_cast<double>(steps) / static_cast<double>(cycles);
  }

  void BM_MixedLoop(benchmark::State &state)
  {
    static const double ratio = InstructionsPerCycle();
    CRamBus bus;
    Cpu68KContext context;
    SetUpCore(bus, context);
    const int budget = static_cast<int>(state.range(0));
    int64_t cycles = 0;
    for (auto _ : state)
      cycles += Cpu68KRun(budget);
    state.counters["instructions/s"] =
      benchmark::Counter(static_cast<double>(cycles) * ratio, benchmark::Counter::kIsRate);
    state.counters["cycles/s"] = benchmark::Counter(static_cast<double>(cycles), benchmark::Counter::kIsRate);
  }

  BENCHMARK(BM_MixedLoop)->Arg(1000)->Arg(100000);
}

// Speed of the Z80 interpreter: a loop mixing loads, ALU operations, CB and
// indexed instructions, stack traffic and calls, run in frame-sized slices
// (66,666 cycles, the Digital Sound Board's frame at 4 MHz) over a plain RAM
// bus. Reports instructions per second.

#include "CPU/Z80/Z80.h"
#include "Util/BusInterface.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <initializer_list>

namespace
{
  class RamBus : public IBus
  {
  public:
    uint8_t Read8(uint32_t addr) override { return m_mem[addr & 0xFFFF]; }
    void Write8(uint32_t addr, uint8_t data) override { m_mem[addr & 0xFFFF] = data; }
    uint8_t IORead8(uint32_t) override { return 0; }
    void IOWrite8(uint32_t, uint8_t) override {}

    void Load(uint16_t addr, std::initializer_list<uint8_t> bytes)
    {
      for (uint8_t b : bytes)
        m_mem[addr++] = b;
    }

  private:
    std::array<uint8_t, 0x10000> m_mem{};
  };

  void LoadProgram(RamBus &bus)
  {
    bus.Load(0x0000, {
      0x31, 0x00, 0xF0,   // LD SP,F000h
      0xDD, 0x21, 0x00, 0x60,   // LD IX,6000h
      0xFD, 0x21, 0x00, 0x70,   // LD IY,7000h
      // start (0x000B)
      0x21, 0x00, 0x40,   // LD HL,4000h
      0x11, 0x00, 0x50,   // LD DE,5000h
      0x06, 0x10,         // LD B,16
      // loop (0x0013)
      0x7E,               // LD A,(HL)
      0x80,               // ADD A,B
      0xEE, 0x5A,         // XOR 5Ah
      0x12,               // LD (DE),A
      0x23,               // INC HL
      0x13,               // INC DE
      0xCB, 0x01,         // RLC C
      0xCB, 0x5F,         // BIT 3,A
      0xDD, 0x77, 0x02,   // LD (IX+2),A
      0xFD, 0x86, 0x01,   // ADD A,(IY+1)
      0xC5,               // PUSH BC
      0xCD, 0x40, 0x00,   // CALL 0040h
      0xC1,               // POP BC
      0x10, 0xE8,         // DJNZ loop
      0xC3, 0x0B, 0x00,   // JP start
    });
    bus.Load(0x0040, {
      0xEB,               // EX DE,HL
      0xED, 0x52,         // SBC HL,DE
      0x19,               // ADD HL,DE
      0xEB,               // EX DE,HL
      0xC9,               // RET
    });
  }

  // Average cost of one instruction of the program, found by stepping it.
  double CyclesPerInstruction()
  {
    RamBus bus;
    LoadProgram(bus);
    CZ80 cpu;
    cpu.Init(&bus, nullptr);
    cpu.Reset();
    constexpr int kSteps = 100000;
    int64_t cycles = 0;
    for (int i = 0; i < kSteps; i++)
      cycles += cpu.Run(1);   // one instruction each: the program has no zero-cost steps
    return double(cycles) / kSteps;
  }

  void BM_MixedLoop(benchmark::State &state)
  {
    static const double cyclesPerInstruction = CyclesPerInstruction();
    RamBus bus;
    LoadProgram(bus);
    CZ80 cpu;
    cpu.Init(&bus, nullptr);
    cpu.Reset();
    int64_t cycles = 0;
    for (auto _ : state)
    {
      cycles += cpu.Run(66666);
      benchmark::ClobberMemory();
    }
    state.counters["instructions/s"] =
      benchmark::Counter(double(cycles) / cyclesPerInstruction, benchmark::Counter::kIsRate);
    state.counters["emulated MHz"] = benchmark::Counter(double(cycles) / 1e6, benchmark::Counter::kIsRate);
  }
}

BENCHMARK(BM_MixedLoop);

// Instructions per second of the PowerPC interpreter on two loops: a mix of
// integer arithmetic, loads, stores and branches, and a floating-point loop.
// The bus serves 1 MB of RAM behind the bus interface.

#include "CPU/PowerPC/PPC.h"
#include "CPU/PowerPC/PPCInternal.h"
#include "CPU/PowerPC/PPCEncode.h"
#include "PPCRAMBus.h"

#include <benchmark/benchmark.h>

#include <bit>
#include <vector>

using namespace PPCEncode;

namespace
{
  constexpr uint32_t kRamSize = 0x100000;

  class CRamBus : public CBenchmarkRAMBus
  {
  public:
    CRamBus() : CBenchmarkRAMBus(kRamSize) {}
  };

  // Sets the core up on the RAM with the loop at 0x1000, r10 = 0x10000 (data)
  // and CTR large enough never to run out.
  void SetUp(CRamBus &bus, PPCFetchRegion (&regions)[3], const std::vector<uint32_t> &loop)
  {
    // RAM, and a page holding the reset vector.
    static const std::vector<uint32_t> resetPage(0x400, 0);
    regions[0] = { 0, kRamSize - 1, bus.words.data() };
    regions[1] = { 0xFFF00000, 0xFFF00FFF, resetPage.data() };
    regions[2] = { 0, 0, nullptr };
    PPCInit({ 0x71202, 0x25, 7 });
    PPCAttachBus(&bus);
    PPCSetFetchRegions(regions);
    PPCReset();
    PPCWriteMSR(0);
    for (size_t i = 0; i < loop.size(); i++)
      bus.words[(0x1000 >> 2) + i] = loop[i];
    PPCWriteGPR(10, 0x10000);
    PPCWriteSPR(9, 0x7FFFFFFF);
    ppcState.npc = 0x1000;
  }

  void Run(benchmark::State &state, CRamBus &bus)
  {
    int64_t instructions = 0;
    for (auto _ : state)
      instructions += PPCExecute(1000000);
    benchmark::DoNotOptimize(bus.words.data());
    state.SetItemsProcessed(instructions);
    if (ppcState.halted)
      state.SkipWithError("the core halted");
  }

  void IntegerLoadStoreBranch(benchmark::State &state)
  {
    CRamBus bus;
    PPCFetchRegion regions[3];
    SetUp(bus, regions, {
      LWZ(3, 10, 0), ADDI(3, 3, 1), STW(3, 10, 0), RLWINM(4, 3, 3, 0, 28),
      ADD(5, 5, 4), XOR(6, 6, 5), CMP(1, 0, 5, 6), ADDI(11, 11, 4),
      D(28, 11, 11, 0xFFC) /* andi. r11,r11,0xFFC */, X(31, 7, 10, 11, 23) /* lwzx */,
      X(31, 7, 10, 11, 215) /* stbx */, BC(12, 4, 8) /* blt cr1,+8 */, SUBF(8, 7, 8),
      BDNZ(-13 * 4), B(-14 * 4),
    });
    Run(state, bus);
  }

  void FloatingPoint(benchmark::State &state)
  {
    CRamBus bus;
    PPCFetchRegion regions[3];
    SetUp(bus, regions, {
      LFD(1, 10, 0), FA(63, 29, 2, 1, 2, 3) /* fmadd f2,f1,f3,f2 */, FA(63, 25, 4, 2, 0, 5) /* fmul f4,f2,f5 */,
      FA(63, 21, 6, 6, 4) /* fadd */, FA(63, 20, 7, 6, 1) /* fsub */, FA(63, 18, 8, 7, 3) /* fdiv */,
      FA(59, 21, 9, 8, 1) /* fadds */, STFD(8, 10, 8), FX63(0, 1 << 2, 6, 7) /* fcmpu cr1 */,
      BDNZ(-9 * 4), B(-10 * 4),
    });
    uint64_t one = std::bit_cast<uint64_t>(1.0);
    bus.words[0x10000 >> 2] = (uint32_t)(one >> 32);
    PPCWriteFPR(3, std::bit_cast<uint64_t>(0.999));
    PPCWriteFPR(5, std::bit_cast<uint64_t>(0.5));
    Run(state, bus);
  }
}

BENCHMARK(IntegerLoadStoreBranch)->Unit(benchmark::kMillisecond);
BENCHMARK(FloatingPoint)->Unit(benchmark::kMillisecond);

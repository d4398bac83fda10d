// One frame of both SCSP chips with every slot playing (enveloped, looping,
// with LFOs, some with FM) and both DSPs running a 128-step program.

#include "Sound/SCSP.h"
#include "Util/NewConfig.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
  // Both callbacks do nothing, so the measured time holds no 68000 emulation.
  int Run68K(int) { return 0; }
  void SetIrq(int) {}

  void SlotWrite(int chip, int slot, unsigned offset, uint16_t value)
  {
    // Slots lie 0x20 bytes apart: slot 31 at offset 0x16 is address 0x3F6, still below the 0x402
    // register written at the end of the setup.
    ScspChipWrite16(chip, uint32_t(slot * 0x20 + offset), value);
  }

  void BM_RenderFrame(benchmark::State &state)
  {
    Util::Config::Node config("Global");
    config.Set("MultiThreaded", true);
    config.Set("Balance", std::string("0.0"));
    config.Set("LegacySoundDSP", false);

    std::vector<uint8_t> ram[2] = { std::vector<uint8_t>(0x100000), std::vector<uint8_t>(0x100000) };
    std::vector<float> out[4];
    // 735 samples per buffer. The count given to ScspSetOutputBuffers and the one in
    // SetItemsProcessed must change along with it.
    for (auto &b : out)
      b.resize(735);
    ScspSetOutputBuffers(out[0].data(), out[1].data(), out[2].data(), out[3].data(), 735);
    ScspSetCallbacks(Run68K, SetIrq);
    if (ScspStartup(config, 2) != OK)
    {
      state.SkipWithError("start-up failed");
      return;
    }

    // A fixed seed gives the same sample data on every run.
    uint32_t seed = 12345;
    for (int c = 0; c < 2; ++c)
    {
      ScspAttachRAM(c, ram[c].data());
      for (size_t i = 0; i < 0x40000; ++i)
      {
        seed = seed * 1103515245u + 12345u;
        // Bits 16-23 are used because the low bits of this kind of generator repeat after short
        // periods.
        ram[c][i] = uint8_t(seed >> 16);
      }
      for (int n = 0; n < 32; ++n)
      {
        SlotWrite(c, n, 0x00, uint16_t(0x20 | ((n & 1) << 4)));  // looping, 8 or 16-bit
        // The cast keeps 16 bits, so slots 16-31 repeat the values of slots 0-15: n = 17 gives
        // 0x1000.
        SlotWrite(c, n, 0x02, uint16_t(n * 0x1000));
        SlotWrite(c, n, 0x04, 0x0100);
        SlotWrite(c, n, 0x06, 0x0F00);
        SlotWrite(c, n, 0x08, 0x001C);                            // AR 28, no decay
        SlotWrite(c, n, 0x0A, 0x0000);
        SlotWrite(c, n, 0x0C, uint16_t(n & 7));
        // Slots 3, 7, 11 and so on get 0x8FFE, the others 0.
        SlotWrite(c, n, 0x0E, (n % 4 == 3) ? uint16_t((8 << 12) | (63 << 6) | 62) : 0);
        // n * 53 is at most 1643, below 1 << 11, so it never runs into the field above it. Slot 5
        // gets 0x0800 | 265 = 0x0909.
        SlotWrite(c, n, 0x10, uint16_t(((n % 4) << 11) | (n * 53)));
        SlotWrite(c, n, 0x12, uint16_t((20 << 10) | ((n % 3) << 8) | (3 << 5) | ((n % 3) << 3) | 2));
        SlotWrite(c, n, 0x14, uint16_t(((n & 15) << 3) | 4));
        SlotWrite(c, n, 0x16, uint16_t(0xC000 | ((n % 16) << 8) | 0xA0));
      }
      // Key on: a first KYONEX puts every slot in release, the second starts them.
      SlotWrite(c, 0, 0x00, 0x1020);
      // These writes set the key-on bit 0x0800 without the execute bit 0x1000, so nothing starts
      // until the last write to slot 0. That write, 0x1820, is slot 0's own 0x0820 plus the
      // execute bit.
      for (int n = 0; n < 32; ++n)
        SlotWrite(c, n, 0x00, uint16_t(0x0820 | ((n & 1) << 4)));
      SlotWrite(c, 0, 0x00, 0x1820);

      // 128 steps mixing inputs, TEMP and delay-line memory.
      for (unsigned step = 0; step < 128; ++step)
      {
        // A step is four 16-bit words, 8 bytes, so step 127 ends with the word at 0xBFE. The
        // differing moduli vary the mix of operations from step to step.
        const uint16_t i0 = uint16_t(((step * 7) & 0x7F) << 8 | 0x80 | (step & 0x7F));
        const uint16_t i1 = uint16_t(((step & 1) << 15) | ((step % 4) << 13) | ((0x20 + step % 16) << 6) | ((step % 8 == 5) ? 0x20 | (step & 0x1F) : 0));
        const uint16_t i2 = uint16_t(((step % 5 == 1) ? 0x4000 : 0) | ((step % 5 == 3) ? 0x2000 : 0) | ((step % 9 == 0) ? 0x1000 | ((step & 15) << 8) : 0) | ((step % 4) << 4) | (step & 1));
        const uint16_t i3 = uint16_t(((step & 3) ? 0x8000 : 0) | ((step % 64) << 9) | ((step % 32) << 2));
        ScspChipWrite16(c, 0x800 + step * 8, i0);
        ScspChipWrite16(c, 0x802 + step * 8, i1);
        ScspChipWrite16(c, 0x804 + step * 8, i2);
        ScspChipWrite16(c, 0x806 + step * 8, uint16_t(i3 | 1));
      }
      for (unsigned i = 0; i < 64; ++i)
        ScspChipWrite16(c, 0x700 + 2 * i, uint16_t(i * 0x1234));
      for (unsigned i = 0; i < 32; ++i)
        ScspChipWrite16(c, 0x780 + 2 * i, uint16_t(i * 0x321));
      // Writes the first word of step 126 back unchanged. The program stays the same, and the
      // write comes after the program and both tables are in place.
      ScspChipWrite16(c, 0xBF0, ScspChipRead16(c, 0xBF0));
      ScspChipWrite16(c, 0x402, uint16_t((3 << 7) | 0x40));
    }

    for (auto _ : state)
    {
      ScspRenderFrame();
      // Together with ClobberMemory this makes the compiler treat the rendered samples as used.
      benchmark::DoNotOptimize(out[0].data());
      benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 735);
    // Shut down while ram and out still exist, since the chips were given pointers into them.
    ScspShutdown();
  }
}

BENCHMARK(BM_RenderFrame)->Unit(benchmark::kMicrosecond);

// Speed of the whole board object against real time: a game whose PowerPC
// program is a tight loop of integer work with loads and stores to RAM runs
// for a number of frames unthrottled on one thread, with renderers that draw
// nothing and the sound and drive boards off, at 50 and 166 MHz (the clock
// of the stepping 2.x boards). Prints the emulated time over the host time.
//
//   board_benchmark [frames] [--rounds N]

#include "CPU/PowerPC/PPCEncode.h"
#include "Graphics/IRender3D.h"
#include "Graphics/Render2D.h"
#include "Model3/Board/BoardConfig.h"
#include "Model3/Model3.h"
#include "ROMs/Game.h"
#include "ROMs/ROMSet.h"
#include "Util/NewConfig.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace PPCEncode;

namespace
{
  constexpr double kFrameRate = 57.52416;

  class CNullRender2D final : public IRender2D
  {
  public:
    void AttachRegisters(const uint32_t *) override {}
    void AttachPalette(const uint32_t *const[2]) override {}
    void AttachVRAM(const uint32_t *) override {}
    void BeginFrame() override {}
    void BeginLayerFrame() override {}
    void DrawBottomLayers() override {}
    void DrawTopLayers() override {}
    void EndFrame() override {}
  };

  class CNullRender3D final : public IRender3D
  {
  public:
    void RenderFrame() override {}
    void BeginFrame() override {}
    void EndFrame() override {}
    void UploadTextures(unsigned, unsigned, unsigned, unsigned, unsigned) override {}
    void AttachMemory(const uint32_t *, const uint32_t *, const uint32_t *, const uint32_t *, const uint16_t *) override {}
    void SetStep(int) override {}
    Result Init(unsigned, unsigned, unsigned, unsigned, unsigned, unsigned) override { return OK; }
    void SetSunClamp(bool) override {}
    void SetSignedShading(bool) override {}
    float ReadLineOfSight(int) override { return 0.0f; }
  };

  Util::Config::Node MakeConfig(unsigned mhz)
  {
    Util::Config::Node config = BoardTest::MakeConfig();
    config.Set("PowerPCFrequency", mhz);
    config.Set("SimulateNet", false);
    config.Set("EmulateSound", false);
    config.Set("EmulateDSB", false);
    return config;
  }

  // The program at the reset vector (CROM offset 0x700100): r10 points at RAM
  // data, then the loop counts, hashes and walks a 4 KB table with loads and
  // stores, with a compare and a conditional branch.
  std::vector<uint32_t> Program()
  {
    return {
      ADDIS(10, 0, 0x0010), LI(11, 0), LI(5, 0), LI(6, 0),
      // loop:
      LWZ(3, 10, 0), ADDI(3, 3, 1), STW(3, 10, 0), RLWINM(4, 3, 3, 0, 28),
      ADD(5, 5, 4), XOR(6, 6, 5), CMP(1, 0, 5, 6), ADDI(11, 11, 4),
      D(28, 11, 11, 0xFFC) /* andi. r11,r11,0xFFC */, X(31, 7, 10, 11, 23) /* lwzx r7,r10,r11 */,
      X(31, 6, 10, 11, 215) /* stbx r6,r10,r11 */, BC(12, 4, 8) /* blt cr1,+8 */, SUBF(8, 7, 8),
      B(-13 * 4),
    };
  }

  ROMSet MakeROMSet()
  {
    ROM crom;
    crom.size = 0x800000;
    crom.data = std::shared_ptr<uint8_t[]>(new uint8_t[crom.size]());
    std::vector<uint32_t> program = Program();
    for (size_t i = 0; i < program.size(); i++)
    {
      for (int b = 0; b < 4; b++)
        crom.data[0x700100 + 4 * i + (size_t)b] = (uint8_t)(program[i] >> (24 - 8 * b));
    }
    ROMSet set;
    set.rois["crom"] = crom;
    return set;
  }

  Game MakeGame()
  {
    Game game;
    game.name = "benchmark";
    game.title = "Board benchmark";
    game.manufacturer = "Velmorante";
    game.year = 2026;
    game.stepping = "2.1";
    return game;
  }

  // Seconds for `frames` frames at `mhz`, or a negative value on failure.
  double RunFrames(unsigned mhz, int frames)
  {
    Util::Config::Node config = MakeConfig(mhz);
    CNullRender2D render2D;
    CNullRender3D render3D;
    auto board = std::make_unique<CModel3>(config);
    board->SetFramePresentation([] { return true; }, [] {});
    if (board->Init() != OK || board->LoadGame(MakeGame(), MakeROMSet()) != OK)
      return -1.0;
    board->AttachRenderers(&render2D, &render3D);
    board->Reset();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; i++)
      board->RunFrame();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
}

int main(int argc, char **argv)
{
  int frames = 600;
  int rounds = 3;
  for (int i = 1; i < argc; i++)
  {
    if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc)
      rounds = std::max(1, std::atoi(argv[++i]));
    else if (argv[i][0] != '-')
      frames = std::max(1, std::atoi(argv[i]));
    else
    {
      std::fprintf(stderr, "usage: %s [frames] [--rounds N]\n", argv[0]);
      return 2;
    }
  }

  std::printf("%-8s %8s %10s %14s\n", "PowerPC", "frames", "seconds", "x real time");
  for (unsigned mhz : { 50u, 166u })
  {
    double best = -1.0;
    for (int r = 0; r < rounds; r++)
    {
      const double t = RunFrames(mhz, frames);
      if (t < 0)
      {
        std::fprintf(stderr, "the board did not start\n");
        return 1;
      }
      if (best < 0 || t < best)
        best = t;
    }
    std::printf("%4u MHz %8d %10.3f %14.2f\n", mhz, frames, best, frames / kFrameRate / best);
    std::fflush(stdout);
  }
  return 0;
}

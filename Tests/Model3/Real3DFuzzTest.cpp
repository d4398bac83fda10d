// Random FIFO packets, texture-port words, frame hand-overs and DMA copies
// over a bus that routes the Real3D's own windows back into the device, as
// the board does. Nothing may crash or touch memory out of bounds (the
// sanitizer build checks the latter), the FIFO and the upload queue stay
// within their limits, and every rectangle the renderer hears of lies inside
// the sheet. Bounded in operations and in time.

#include "Model3/Real3DMemory.h"
#include "Real3DTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>

using namespace Real3DTest;

namespace
{
  uint32_t Rev(uint32_t v) { return __builtin_bswap32(v); }

  // The board's decode of the Real3D windows, over 256 KB of RAM at 0.
  class CRoutingBus : public IBus
  {
  public:
    explicit CRoutingBus(std::mt19937 &rng)
      : ram(0x10000)
    {
      for (uint32_t &w : ram)
        w = rng();
    }

    uint32_t Read32(uint32_t addr) override
    {
      if (addr < ram.size() * 4)
        return ram[addr / 4];
      switch (addr >> 24)
      {
      case 0x84: return Rev(real3D->ReadRegister(addr & 0x3F));
      case 0xC2: return Rev(real3D->ReadDMARegister32(addr & 0xFF));
      default: return 0xFFFFFFFF;
      }
    }

    void Write32(uint32_t addr, uint32_t data) override
    {
      if (addr < ram.size() * 4)
      {
        ram[addr / 4] = data;
        return;
      }
      switch (addr >> 24)
      {
      case 0x88: real3D->Flush(); break;
      case 0x8C: real3D->WriteLowCullingRAM(addr & 0x3FFFFF, Rev(data)); break;
      case 0x8E: real3D->WriteHighCullingRAM(addr & 0xFFFFF, Rev(data)); break;
      case 0x90: real3D->WriteTexturePort(addr & 0xFF, Rev(data)); break;
      case 0x94: real3D->WriteFIFO(Rev(data)); break;
      case 0x98: real3D->WritePolygonRAM(addr & 0x3FFFFF, Rev(data)); break;
      case 0xC2: real3D->WriteDMARegister32(addr & 0xFF, Rev(data)); break;
      default: break;
      }
    }

    std::vector<uint32_t> ram;
    CReal3D *real3D = nullptr;
  };

  // Counts messages without keeping them.
  class CCountingLogger : public CLogger
  {
  public:
    void DebugLog(const char *, va_list) override { debug++; }
    void InfoLog(const char *, va_list) override {}
    void ErrorLog(const char *, va_list) override { errors++; }
    uint64_t debug = 0, errors = 0;
  };

  // A texture header that does something: types 0-2 (now and then any), most
  // textures small, a few up to 4096 texels on a side.
  uint32_t RandomHeader(std::mt19937 &rng)
  {
    uint32_t h = rng() & 0x00FFFFFF;
    const uint32_t big = (rng() % 16 == 0) ? 7 : 2;
    h = (h & ~(0x3Fu << 14)) | ((rng() % (big + 1)) << 14) | ((rng() % (big + 1)) << 17);
    const uint32_t type = (rng() % 10 == 0) ? (rng() & 0xFF) : (rng() % 3);
    return h | type << 24;
  }

  uint32_t RandomLength(std::mt19937 &rng)
  {
    switch (rng() % 10)
    {
    case 0: return rng();          // anything
    case 1: return rng() % 8;      // too short
    default: return rng() % 0x8000;
    }
  }

  uint32_t RandomAddress(std::mt19937 &rng)
  {
    static const uint32_t kBases[] = {0x00000000, 0x84000000, 0x88000000, 0x8C000000, 0x8E000000,
                                      0x90000000, 0x94000000, 0x98000000, 0xC2000000, 0x50000000};
    if (rng() % 8 == 0)
      return rng();
    return kBases[rng() % std::size(kBases)] + (rng() % 0x1000) * 4;
  }

  void CheckInvariants(const CDevice &d)
  {
    ASSERT_LE(d.real3D.FIFOCount(), Real3DMemory::kFIFOWords);
    ASSERT_LE(d.real3D.PendingUploads().size(), CReal3D::kMaxPendingUploads);
    for (const Real3DUpload &u : d.real3D.PendingUploads())
    {
      ASSERT_LE(u.x + u.width, 2048u);
      ASSERT_LE(u.y + u.height, 2048u);
    }
  }

  void RunFuzz(uint32_t seed, bool copies, int operations)
  {
    SCOPED_TRACE(testing::Message() << "seed " << seed << (copies ? " with copies" : ""));
    std::mt19937 rng(seed);
    CDevice d(copies, 0x20);
    CRoutingBus bus(rng);
    bus.real3D = &d.real3D;
    ASSERT_EQ(OK, d.real3D.Init(d.vrom.data(), &bus, &d.irq, 0x100));
    d.real3D.ConnectRenderer(&d.renderer);
    d.real3D.Reset();
    for (uint32_t i = 0; i < 4096; i++)
      d.SetVROM(rng() & 0xFFFFFF, (rng() % 2) ? RandomHeader(rng) : rng());
    const uint32_t steps[] = {0x10, 0x15, 0x20, 0x21, 0x16};

    for (int op = 0; op < operations; op++)
    {
      switch (rng() % 12)
      {
      case 0:
      case 1:
      {
        // A packet: its length, header and some data, sometimes short.
        const uint32_t length = RandomLength(rng);
        d.real3D.WriteFIFO(length);
        d.real3D.WriteFIFO(RandomHeader(rng));
        const uint32_t words = std::min<uint32_t>(length / 8 + 1, 0x2000) * (rng() % 3) / 2;
        for (uint32_t i = 0; i < words; i++)
          d.real3D.WriteFIFO(rng());
        break;
      }
      case 2:
        d.real3D.Flush();
        break;
      case 3:
        d.real3D.WriteTexturePort(rng() & 0xFF, (rng() % 2) ? RandomHeader(rng) : rng());
        break;
      case 4:
        d.real3D.SetStepping(steps[rng() % std::size(steps)], rng());
        break;
      case 5:
      {
        // A DMA copy. Long ones go to plain memory, so that a copy into a
        // texture port cannot start millions of uploads.
        const uint32_t kind = rng() % 100;
        uint32_t length = rng() % 64;
        uint32_t dest = RandomAddress(rng);
        if (kind < 10)
          length = rng() % 4096;
        if (kind == 0)
        {
          length = 0x400000 + rng() % 0x100000;
          dest = 0x50000000;
        }
        if (length > 4096 && (dest >> 24) != 0x50)
          dest = 0x50000000;
        d.real3D.WriteDMARegister8(0x0E, uint8_t(rng()));
        d.real3D.WriteDMARegister32(0x00, RandomAddress(rng));
        d.real3D.WriteDMARegister32(0x04, dest);
        d.real3D.WriteDMARegister32(0x08, length);
        break;
      }
      case 6:
        d.real3D.WriteDMARegister32(rng() & 0xFF, rng());
        d.real3D.WriteDMARegister8(rng() & 0xFF, uint8_t(rng()));
        (void)d.real3D.ReadDMARegister32(rng() & 0xFF);
        (void)d.real3D.ReadDMARegister8(rng() & 0xFF);
        break;
      case 7:
        (void)d.real3D.ReadRegister(rng() & 0x3F);
        d.real3D.WriteJTAGRegister((rng() % 2) ? 0x3FFFFFD1FFFFULL : 0x3FFFFFFE8FFFULL, rng());
        break;
      case 8:
        d.real3D.WriteLowCullingRAM(rng(), rng());
        d.real3D.WriteHighCullingRAM(rng(), rng());
        d.real3D.WritePolygonRAM(rng(), rng());
        break;
      case 9:
        d.real3D.StartVerticalBlank(int32_t(rng() % 10000));
        d.real3D.FinishVerticalBlank();
        break;
      default:
        d.real3D.RefreshSnapshots();
        d.real3D.BeginFrame();
        d.real3D.RenderFrame();
        d.real3D.EndFrame();
        break;
      }
      ASSERT_NO_FATAL_FAILURE(CheckInvariants(d));
    }

    for (const FakeRender3D::Upload &u : d.renderer.Uploads())
    {
      ASSERT_LE(u.x + u.width, 2048u);
      ASSERT_LE(u.y + u.height, 2048u);
    }

    // The state it ended in survives a round trip.
    CStateScratch scratch;
    scratch.Save([&](CStateFile *f) { d.real3D.SaveState(f); });
    CDevice e(!copies, 0x20);
    ASSERT_EQ(OK, e.real3D.LoadState(&scratch.Load()));
    EXPECT_EQ(0, std::memcmp(d.real3D.TextureSheet(), e.real3D.TextureSheet(), Real3DMemory::kTextureSheetBytes));
    EXPECT_EQ(d.real3D.FIFOCount(), e.real3D.FIFOCount());
  }
}

TEST(Real3DFuzz, RandomPacketsPortWordsAndDMA)
{
  const int operations = 3000;
  auto previous = GetLogger();
  auto logger = std::make_shared<CCountingLogger>();
  SetLogger(logger);
  for (uint32_t seed : {1u, 2u, 3u})
  {
    RunFuzz(seed, seed % 2 == 0, operations);
    if (testing::Test::HasFatalFailure())
      break;
  }
  SetLogger(previous);
  EXPECT_GT(logger->debug, 0u);
}

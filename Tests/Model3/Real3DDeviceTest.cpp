// Real3D device: life cycle, stepping and JTAG ID codes, PCI configuration
// reads, renderer connection, memory writes with their dirty pages, the
// hand-over to the render-side copies and the frame calls.

#include "Model3/Real3DMemory.h"
#include "Real3DTestSupport.h"
#include "Util/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>

using namespace Real3DTest;
using Op = FakeRender3D::Op;

namespace
{
  using WriteFn = void (CReal3D::*)(uint32_t, uint32_t);
}

TEST(Real3DLifeCycle, DebugLinesAndAllocationSize)
{
  for (bool copies : {false, true})
  {
    CLogCapture log;
    {
      // The config is declared before the device and so outlives it. The inner scope ends before
      // the last checks, which need the destructor's line in the log.
      auto config = MakeConfig(copies);
      CReal3D real3D(*config);
      EXPECT_TRUE(log.Has('D', "Built Real3D\n"));
      EXPECT_EQ(copies, real3D.RenderCopiesOn());
      EXPECT_EQ(nullptr, real3D.LiveMemory(Real3DRegion::PolygonRAM));
      ASSERT_EQ(OK, real3D.Init(nullptr, nullptr, nullptr, 0x100));
      // The 17 MB between the two sizes match a second set of the four regions: 4 MB of low and 1
      // MB of high culling RAM, 4 MB of polygon RAM and an 8 MB texture sheet.
      EXPECT_TRUE(log.Has('D', copies ? "Initialized Real3D (allocated 35.0 MB)\n"
                                      : "Initialized Real3D (allocated 18.0 MB)\n"));
      real3D.Reset();
      EXPECT_TRUE(log.Has('D', "Real3D reset\n"));
      EXPECT_EQ(copies, real3D.RenderCopy(Real3DRegion::TextureSheet) != nullptr);
      EXPECT_EQ(copies, real3D.DirtyPages(Real3DRegion::TextureSheet) != nullptr);
    }
    EXPECT_TRUE(log.Has('D', "Destroyed Real3D\n"));
    EXPECT_EQ(0u, log.CountLevel('E'));
  }
}

TEST(Real3DLifeCycle, MissingMultiThreadedKeyThrows)
{
  Util::Config::Node config("Global");
  EXPECT_THROW({ CReal3D real3D(config); }, std::range_error);
}

TEST(Real3DLifeCycle, DestroyedBeforeInitWritesNoDumps)
{
  TestSupport::TempDir dir;
  const auto previous = std::filesystem::current_path();
  // The dump files are looked for in the temporary directory, so the test makes it the current one
  // while the device is destroyed, and goes back before the directory object itself ends.
  std::filesystem::current_path(dir.Root());
  {
    auto config = MakeConfig(false);
    config->Set("DumpTextures", true);
    CReal3D real3D(*config);
  }
  std::filesystem::current_path(previous);
  EXPECT_FALSE(std::filesystem::exists(dir.Path("textures_rgba4.bmp")));
}

TEST(Real3DLifeCycle, DumpsTheSheetOnDestructionOnlyWhenAsked)
{
  for (bool dump : {false, true})
  {
    TestSupport::TempDir dir;
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.Root());
    {
      // Declared before the device, so it still captures standard output while the device's
      // destructor runs. The option is set after construction and still takes effect, so the
      // destructor's behaviour follows the config as it stands by then.
      TestSupport::CaptureFd out(1);
      CDevice d(false);
      d.config->Set("DumpTextures", dump);
    }
    std::filesystem::current_path(previous);
    EXPECT_EQ(dump, std::filesystem::exists(dir.Path("textures_t1rgb5_contour.bmp")));
    EXPECT_EQ(dump, std::filesystem::exists(dir.Path("textures_rgba4.bmp")));
  }
}

TEST(Real3DStepping, StepsIdentifiersAndIDCodes)
{
  struct Case
  {
    uint32_t step;
    // The step the device ends up with: an unknown one falls back to 0x10. The high digit is the
    // major and the low digit the minor number, so 0x15 is step 1.5.
    uint32_t usedStep;
    // Indexed by ASIC number. Only the top hex digit depends on the step: for ASIC 4 it is 1, 3
    // and 4 at steps 1.0, 1.5 and 2.0, and step 2.1 repeats the codes of 2.0.
    uint32_t codes[5];
  };
  const Case cases[] = {
    {0x10, 0x10, {0x216C3057, 0x116C4057, 0x216C5057, 0x116C6057, 0x116C7057}},
    {0x15, 0x15, {0x316C3057, 0x216C4057, 0x316C5057, 0x216C6057, 0x316C7057}},
    {0x20, 0x20, {0x416C3057, 0x316C4057, 0x416C5057, 0x316C6057, 0x416C7057}},
    {0x21, 0x21, {0x416C3057, 0x316C4057, 0x416C5057, 0x316C6057, 0x416C7057}},
    {0x16, 0x10, {0x216C3057, 0x116C4057, 0x216C5057, 0x116C6057, 0x116C7057}},
    {0x00, 0x10, {0x216C3057, 0x116C4057, 0x216C5057, 0x116C6057, 0x116C7057}},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.step);
    // Starts at a step and an identifier other than the fallback 0x10 and 0x12345678, so neither
    // can be left over from the construction.
    CDevice d(false, 0x21, 0x1);
    CLogCapture log;
    d.real3D.SetStepping(c.step, 0x12345678);
    EXPECT_EQ(c.usedStep, d.real3D.GetStep());
    EXPECT_EQ(0x12345678u, d.real3D.GetPCIIdentifier());
    for (uint32_t asic = 0; asic < 5; asic++)
      EXPECT_EQ(c.codes[asic], d.real3D.GetASICIDCode(asic)) << asic;
    EXPECT_EQ(0u, d.real3D.GetASICIDCode(5));
    EXPECT_EQ(0u, d.real3D.GetASICIDCode(0xFFFFFFFF));
    // The renderer is told once, and hears the step in use: for a request of 0x16 it gets 0x10.
    ASSERT_EQ(1u, d.renderer.Count(Op::SetStep));
    EXPECT_EQ(int(c.usedStep), d.renderer.step);
    const bool known = c.step == c.usedStep;
    char unrecognised[64];
    snprintf(unrecognised, sizeof(unrecognised), "Real3D: Unrecognized stepping: %d.%d\n", int(c.step >> 4),
             int(c.step & 0xF));
    // This line names the step asked for, the next one the step used: a request of 0x16 logs 1.6
    // here and 1.0 there.
    EXPECT_EQ(!known, log.Has('D', unrecognised));
    char set[64];
    snprintf(set, sizeof(set), "Real3D set to Step %d.%d\n", int(c.usedStep >> 4), int(c.usedStep & 0xF));
    EXPECT_TRUE(log.Has('D', set));
  }
}

TEST(Real3DStepping, WithoutRendererNothingIsCalled)
{
  // A bare device, neither initialised nor connected, so the step must be kept without memory or a
  // renderer.
  auto config = MakeConfig(false);
  CReal3D real3D(*config);
  real3D.SetStepping(0x15, 0x16C311DB);
  EXPECT_EQ(0x15u, real3D.GetStep());
}

TEST(Real3DPCI, ConfigurationReads)
{
  CSpinningPPC ppc;
  CDevice d(false, 0x20, 0x178611DB);
  struct Case
  {
    uint32_t reg, bits, offset, result;
    // Null means that the log is not checked for that case.
    const char *message;
  };
  // The identifier reads back with its bytes reversed, 0x178611DB as DB 11 86 17. A 16-bit read
  // takes two bytes from its offset on: 1 gives 1186 and 2 gives 8617. Offset 3 gives 8617 as
  // well, since no byte follows the last. 8-bit reads and other registers give 0.
  const Case cases[] = {
    {0, 16, 2, 0x8617, "Real3D: PCI ID read. Returning 8617 (16-bits). PC=FFF00100, LR=00000000\n"},
    {0, 16, 0, 0xDB11, "Real3D: PCI ID read. Returning DB11 (16-bits). PC=FFF00100, LR=00000000\n"},
    {0, 16, 1, 0x1186, nullptr},
    {0, 16, 3, 0x8617, nullptr},
    {0, 32, 0, 0xDB118617, "Real3D: PCI ID read. Returning DB118617 (32-bits). PC=FFF00100, LR=00000000\n"},
    {0, 8, 0, 0, "Real3D: 8-bit PCI read request for reg=00\n"},
    {4, 32, 0, 0, "Real3D: PCI read request for reg=04 (32-bit)\n"},
    {0x3C, 16, 2, 0, "Real3D: PCI read request for reg=3C (16-bit)\n"},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.reg << "/" << c.bits << "/" << c.offset);
    CLogCapture log;
    EXPECT_EQ(c.result, d.real3D.PCIConfigRead(13, c.reg, c.bits, c.offset));
    if (c.message != nullptr)
    {
      EXPECT_TRUE(log.Has('D', c.message));
    }
  }
}

TEST(Real3DPCI, WritesAreOnlyLogged)
{
  CDevice d(false);
  CLogCapture log;
  d.real3D.PCIConfigWrite(13, 0x10, 32, 0, 0xDEADBEEF);
  EXPECT_TRUE(log.Has('D', "Real3D: PCI 32-bit write request for reg=10, data=DEADBEEF\n"));
  EXPECT_EQ(0xDB118617u, d.real3D.PCIConfigRead(13, 0, 32, 0));
}

TEST(Real3DRenderer, AttachesCopiesOrLiveMemoriesAndTheBoardsVROM)
{
  for (bool copies : {false, true})
  {
    SCOPED_TRACE(copies);
    CDevice d(copies, 0x15);
    CLogCapture log;
    FakeRender3D other;
    d.real3D.ConnectRenderer(&other);
    // The second renderer gets both calls on connection, memory first, without waiting for the
    // next SetStepping or frame.
    EXPECT_EQ((std::vector<Op>{Op::AttachMemory, Op::SetStep}), other.Ops());
    EXPECT_EQ(0x15, other.step);
    EXPECT_TRUE(log.Has('D', "Real3D attached a Render3D object\n"));
    // With copies on, the renderer must be handed the render-side memory, because the live regions
    // go on changing while it draws. Without them it reads the live regions directly.
    auto expected = [&](Real3DRegion r) {
      return copies ? d.real3D.RenderCopy(r) : d.real3D.LiveMemory(r);
    };
    EXPECT_EQ(expected(Real3DRegion::CullingRAMLow), reinterpret_cast<const uint8_t *>(other.cullingRAMLow));
    EXPECT_EQ(expected(Real3DRegion::CullingRAMHigh), reinterpret_cast<const uint8_t *>(other.cullingRAMHigh));
    EXPECT_EQ(expected(Real3DRegion::PolygonRAM), reinterpret_cast<const uint8_t *>(other.polygonRAM));
    EXPECT_EQ(expected(Real3DRegion::TextureSheet), reinterpret_cast<const uint8_t *>(other.textureRAM));
    // The VROM has no render-side copy: in both modes the renderer gets the very pointer the board
    // supplied.
    EXPECT_EQ(d.vrom.data(), other.vrom);
  }
}

TEST(Real3DRenderer, NullRendererIsNeverCalled)
{
  for (bool copies : {false, true})
  {
    CDevice d(copies, 0x20);
    // Replaces the fixture's renderer. The calls below take the paths that would otherwise reach
    // it (step, texture upload, shading, register reads, DMA and frames), and the final check
    // shows that the old renderer is no longer used either.
    d.real3D.ConnectRenderer(nullptr);
    d.real3D.SetStepping(0x21, 1);
    d.real3D.WriteTexturePort(0, 0);
    d.real3D.WriteTexturePort(0, 0x00800000);
    d.real3D.WriteTexturePort(0, 0);
    d.real3D.WriteJTAGRegister(0x3FFFFFD1FFFFULL, 1);
    EXPECT_EQ(0u, d.real3D.ReadRegister(20));
    d.real3D.WriteDMARegister32(0x10, 0x80000014);
    EXPECT_EQ(0u, d.real3D.ReadDMARegister32(0x14));
    d.real3D.RefreshSnapshots();
    d.real3D.BeginFrame();
    d.real3D.RenderFrame();
    d.real3D.EndFrame();
    EXPECT_TRUE(d.renderer.Calls().empty());
  }
}

TEST(Real3DMemoryWrites, StoreWordsAndMarkTheirPages)
{
  struct Case
  {
    const char *name;
    WriteFn write;
    Real3DRegion region;
    uint32_t offset;
    // Where the page's dirty bit lies. The page is the offset divided by 4096, the byte is the
    // page divided by 8 and the bit is the remainder: offset 0x11004 is page 17, so byte 2, bit 1.
    size_t bitmapByte;
    unsigned bit;
  };
  const Case cases[] = {
    {"culling low first", &CReal3D::WriteLowCullingRAM, Real3DRegion::CullingRAMLow, 0, 0, 0},
    {"culling low last", &CReal3D::WriteLowCullingRAM, Real3DRegion::CullingRAMLow, 0x3FFFFC, 127, 7},
    {"culling low page 9", &CReal3D::WriteLowCullingRAM, Real3DRegion::CullingRAMLow, 0x9FFC, 1, 1},
    {"culling high last", &CReal3D::WriteHighCullingRAM, Real3DRegion::CullingRAMHigh, 0xFFFFC, 31, 7},
    {"culling high page 3", &CReal3D::WriteHighCullingRAM, Real3DRegion::CullingRAMHigh, 0x3000, 0, 3},
    {"polygon last", &CReal3D::WritePolygonRAM, Real3DRegion::PolygonRAM, 0x3FFFFC, 127, 7},
    {"polygon page 17", &CReal3D::WritePolygonRAM, Real3DRegion::PolygonRAM, 0x11004, 2, 1},
  };
  for (bool copies : {false, true})
  {
    for (const Case &c : cases)
    {
      SCOPED_TRACE(testing::Message() << c.name << (copies ? " with copies" : ""));
      // A new device for each case, so that the bitmap holds no bit but the one this write sets.
      CDevice d(copies);
      (d.real3D.*c.write)(c.offset, 0xCAFEF00D);
      EXPECT_EQ(0xCAFEF00Du, Word(d.real3D.LiveMemory(c.region), c.offset / 4));
      if (!copies)
        continue;
      const uint8_t *bits = d.real3D.DirtyPages(c.region);
      // One bit per 4096-byte page: 1 MB has 256 pages and needs 32 bytes, 4 MB has 1024 pages and
      // needs 128.
      const size_t bitmapBytes = (c.region == Real3DRegion::CullingRAMHigh) ? 32 : 128;
      for (size_t i = 0; i < bitmapBytes; i++)
        EXPECT_EQ(i == c.bitmapByte ? (1u << c.bit) : 0u, bits[i]) << i;
      // The write must stay out of the copy until RefreshSnapshots, which brings the dirty page
      // over and clears its bit. The bitmap is cleared in place, so the pointer taken above still
      // serves.
      EXPECT_EQ(0u, Word(d.real3D.RenderCopy(c.region), c.offset / 4));
      d.real3D.RefreshSnapshots();
      EXPECT_EQ(0xCAFEF00Du, Word(d.real3D.RenderCopy(c.region), c.offset / 4));
      for (size_t i = 0; i < bitmapBytes; i++)
        EXPECT_EQ(0u, bits[i]) << i;
    }
  }
}

TEST(Real3DMemoryWrites, OffsetsStayInsideTheirRegion)
{
  CDevice d(true);
  d.real3D.WriteHighCullingRAM(0x100000, 0x11111111);  // past the 1 MB: wraps to 0
  d.real3D.WriteLowCullingRAM(0xFFFFFFFC, 0x22222222); // wraps to the last word
  EXPECT_EQ(0x11111111u, Word(d.real3D.LiveMemory(Real3DRegion::CullingRAMHigh), 0));
  EXPECT_EQ(0x22222222u, Word(d.real3D.LiveMemory(Real3DRegion::CullingRAMLow), 0xFFFFF));
  EXPECT_EQ(0u, Word(d.real3D.LiveMemory(Real3DRegion::PolygonRAM), 0));
}

TEST(Real3DPages, DirtyPageCopiesFourBytesOfTheNextPageExceptTheLast)
{
  constexpr size_t kPages = 16;
  constexpr size_t kBytes = kPages * Real3DMemory::kPageBytes;
  // The 16 bytes past the region are a guard: they hold 0xAA in the source, so a copy running over
  // the end would show in the destination.
  std::vector<uint8_t> live(kBytes + 16, 0xAA), copy(kBytes + 16, 0x00);
  uint8_t bitmap[2] = {0, 0};

  Real3DMemory::MarkDirty(bitmap, 0x0FFF);                     // page 0
  Real3DMemory::MarkDirty(bitmap, uint32_t(kBytes - 1));       // the last page
  EXPECT_EQ(0x01, bitmap[0]);
  EXPECT_EQ(0x80, bitmap[1]);
  // Page 0 brings 4096 + 4 bytes. The last page brings 4096, because the four bytes after it would
  // lie outside the region.
  EXPECT_EQ(4100u + 4096u, Real3DMemory::CopyDirtyPages(copy.data(), live.data(), bitmap, kBytes));
  EXPECT_EQ(0, bitmap[0]);
  EXPECT_EQ(0, bitmap[1]);
  for (size_t i = 0; i < kBytes + 16; i++)
  {
    // Bytes 4096 to 4099 belong to page 1, which is not dirty itself; they come along with page 0.
    const bool copied = i < 4100 || (i >= kBytes - 4096 && i < kBytes);
    ASSERT_EQ(copied ? 0xAA : 0x00, copy[i]) << i;
  }
}

TEST(Real3DHandOver, UploadsQueuedReplayedInOrderThenBeginFrame)
{
  CDevice d(true, 0x20);
  // Two level-0-only 16-bit textures through the texture port.
  const uint32_t headers[] = {0x01800000, 0x01800001};
  for (uint32_t h : headers)
  {
    // An upload takes three port words, with the header as the second.
    d.real3D.WriteTexturePort(0, 0);
    d.real3D.WriteTexturePort(0, h);
    d.real3D.WriteTexturePort(0, 0);
  }
  // With copies on, the port only queues the upload. RefreshSnapshots moves the queue to the
  // replay list, and BeginFrame replays that list before it calls the renderer's own BeginFrame,
  // so the frame is drawn with its textures announced.
  EXPECT_TRUE(d.renderer.Calls().empty());
  const std::vector<Real3DUpload> expected = {{0, 0, 0, 32, 32}, {0, 32, 0, 32, 32}};
  EXPECT_EQ(expected, d.real3D.PendingUploads());

  d.real3D.RefreshSnapshots();
  EXPECT_TRUE(d.real3D.PendingUploads().empty());
  EXPECT_EQ(expected, d.real3D.UploadsToReplay());

  d.real3D.BeginFrame();
  d.real3D.RenderFrame();
  d.real3D.EndFrame();
  EXPECT_EQ((std::vector<Op>{Op::UploadTextures, Op::UploadTextures, Op::BeginFrame, Op::RenderFrame, Op::EndFrame}),
            d.renderer.Ops());
  EXPECT_EQ((std::vector<FakeRender3D::Upload>{{0, 0, 0, 32, 32}, {0, 32, 0, 32, 32}}), d.renderer.Uploads());
  EXPECT_TRUE(d.real3D.UploadsToReplay().empty());

  // Nothing new: the next frame replays nothing.
  d.renderer.Clear();
  d.real3D.RefreshSnapshots();
  d.real3D.BeginFrame();
  EXPECT_EQ((std::vector<Op>{Op::BeginFrame}), d.renderer.Ops());
}

TEST(Real3DHandOver, ReplayListIsReplacedNotAppended)
{
  CDevice d(true, 0x20);
  auto upload = [&](uint32_t header) {
    d.real3D.WriteTexturePort(0, 0);
    d.real3D.WriteTexturePort(0, header);
    d.real3D.WriteTexturePort(0, 0);
  };
  upload(0x01800000);
  d.real3D.RefreshSnapshots();
  upload(0x01800002);
  d.real3D.RefreshSnapshots();  // no frame was drawn in between
  d.real3D.BeginFrame();
  // The second refresh replaced the list, so the entry at x = 0 is gone and only the one at x =
  // 64, from header 0x01800002, is replayed.
  EXPECT_EQ((std::vector<FakeRender3D::Upload>{{0, 64, 0, 32, 32}}), d.renderer.Uploads());
}

TEST(Real3DHandOver, WithoutCopiesUploadsGoAtOnceAndRefreshOnlyClearsFlush)
{
  CDevice d(false, 0x20);
  d.real3D.WriteTexturePort(0, 0);
  d.real3D.WriteTexturePort(0, 0x01800000);
  d.real3D.WriteTexturePort(0, 0);
  // Without copies the renderer has heard of the upload by the time the third word is written; no
  // refresh or frame is needed.
  EXPECT_EQ((std::vector<FakeRender3D::Upload>{{0, 0, 0, 32, 32}}), d.renderer.Uploads());
  d.real3D.Flush();
  EXPECT_TRUE(d.real3D.FlushWritten());
  d.real3D.RefreshSnapshots();
  EXPECT_FALSE(d.real3D.FlushWritten());
  EXPECT_TRUE(d.real3D.PendingUploads().empty());
  d.renderer.Clear();
  d.real3D.BeginFrame();
  EXPECT_EQ((std::vector<Op>{Op::BeginFrame}), d.renderer.Ops());
}

TEST(Real3DHandOver, SheetRowsOfATextureAreCopied)
{
  CDevice d(true, 0x20);
  // A 32-bit VROM word holds two texels, and the high half comes first on the sheet: 0xBEEF goes
  // to x = 0 and 0x1234 to x = 1.
  d.SetVROM(0, 0xBEEF1234);  // units 0 and 1
  d.real3D.WriteTexturePort(0, 0);
  d.real3D.WriteTexturePort(0, 0x01800000 | (3 << 7));  // 32 x 32 at y = 96
  d.real3D.WriteTexturePort(0, 0);
  const uint8_t *dirty = d.real3D.DirtyPages(Real3DRegion::TextureSheet);
  // A sheet row is 2048 texels of two bytes, exactly one 4096-byte page, so bit n of the bitmap
  // stands for row n. Rows 96 to 127 fill bytes 12 to 15.
  for (unsigned row = 0; row < 2048; row++)
    ASSERT_EQ(row >= 96 && row < 128, ((dirty[row >> 3] >> (row & 7)) & 1) != 0) << row;
  const uint16_t *copy = reinterpret_cast<const uint16_t *>(d.real3D.RenderCopy(Real3DRegion::TextureSheet));
  EXPECT_EQ(0x1234, SheetTexel(d.real3D, 1, 96));
  EXPECT_EQ(0, copy[96 * 2048 + 1]);
  d.real3D.RefreshSnapshots();
  EXPECT_EQ(0x1234, copy[96 * 2048 + 1]);
  EXPECT_EQ(0xBEEF, copy[96 * 2048 + 0]);
  // Comparing the whole sheet also shows that the rows not marked dirty were already equal.
  EXPECT_EQ(0, std::memcmp(copy, d.real3D.TextureSheet(), 2048 * 2048 * 2));
}

TEST(Real3DReset, ClearsStateKeepsStepRendererAndShading)
{
  // The step and identifier are chosen to be recognisable afterwards, since Reset must keep both.
  // The writes that follow give it state to clear.
  CDevice d(true, 0x15, 0xABCD);
  d.real3D.WriteJTAGRegister(0x3FFFFFD1FFFFULL, 1);  // signed shading off
  d.real3D.WritePolygonRAM(0x40, 7);
  d.real3D.WriteFIFO(1);
  d.real3D.WriteTexturePort(0, 0);
  d.real3D.WriteTexturePort(0, 0x01800000);
  d.real3D.WriteTexturePort(0, 0);
  d.real3D.WriteDMARegister8(0x0E, 0x81);
  // Brings the polygon word into the render copy as well; otherwise the later check that Reset
  // clears the copy would pass without proving anything.
  d.real3D.RefreshSnapshots();
  d.real3D.BeginFrame();
  d.renderer.Clear();

  d.real3D.Reset();
  EXPECT_TRUE(d.renderer.Calls().empty());
  // The frame before Reset had already told the renderer to turn signed shading off. Reset calls
  // nothing on the renderer, so that setting stays until a later frame.
  EXPECT_FALSE(d.renderer.signedShading);
  EXPECT_EQ(0u, d.real3D.FIFOCount());
  EXPECT_TRUE(d.real3D.UploadsToReplay().empty());
  EXPECT_EQ(0, d.real3D.ReadDMARegister8(0x0E));
  // Byte offset 0x40 is word 0x10.
  EXPECT_EQ(0u, Word(d.real3D.LiveMemory(Real3DRegion::PolygonRAM), 0x10));
  EXPECT_EQ(0u, Word(d.real3D.RenderCopy(Real3DRegion::PolygonRAM), 0x10));
  EXPECT_EQ(0x15u, d.real3D.GetStep());
  EXPECT_EQ(0xABCDu, d.real3D.GetPCIIdentifier());
  EXPECT_EQ(0x316C3057u, d.real3D.GetASICIDCode(0));

  // The configuration words are zero again: the next configuration write
  // with an unknown instruction reports the defaults.
  d.real3D.WriteJTAGRegister(0, 0);
  // With copies on, the shading setting reaches the renderer through a refresh and the next
  // BeginFrame, so both are needed before the check.
  d.real3D.RefreshSnapshots();
  d.real3D.BeginFrame();
  EXPECT_TRUE(d.renderer.signedShading);
}

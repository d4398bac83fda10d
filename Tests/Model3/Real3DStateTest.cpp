// The "Real3D" state block: its layout, a save-then-load round trip that
// continues identically (render-side copies on and off, and across), and
// damaged or missing blocks.

#include "Model3/Real3DMemory.h"
#include "Real3DTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Real3DTest;
using Op = FakeRender3D::Op;

namespace
{
  constexpr size_t kLive = Real3DMemory::kLiveBytes;
  // The 98 bytes after the memories hold the registers: eight 32-bit words (32), DMA status and
  // control (2), two 64-bit configuration words (16), the flush flag (1), a reserved word (4), 39
  // zero bytes and the texture-port count (4).
  constexpr size_t kBlockBytes = kLive + 98;

  // Builds the value byte by byte because the tail has fields at unaligned offsets, such as kLive
  // + 51, and so that the check does not depend on the host's byte order. at() throws if the block
  // is too short.
  uint32_t LE32(const std::vector<uint8_t> &b, size_t at)
  {
    return uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8 | uint32_t(b.at(at + 2)) << 16 |
           uint32_t(b.at(at + 3)) << 24;
  }

  uint64_t LE64(const std::vector<uint8_t> &b, size_t at)
  {
    return uint64_t(LE32(b, at)) | uint64_t(LE32(b, at + 4)) << 32;
  }

  // Puts the device in the middle of things: scene memory written, a FIFO
  // packet half sent, one texture-port word collected, a DMA copy done with
  // its interrupt pending, both configuration words written, the flush port
  // written once.
  void Prepare(CDevice &d)
  {
    d.real3D.WriteLowCullingRAM(0x10, 0x11111111);
    d.real3D.WriteHighCullingRAM(0xFFFFC, 0x22222222);
    d.real3D.WritePolygonRAM(0x2000, 0x33333333);
    d.real3D.WriteFIFO(0x0C);
    d.real3D.WriteFIFO(0x01800000);
    // Has to come before the half-sent packet, since a flush empties the FIFO. The two words so
    // far are dropped and the FIFO count starts again at 0.
    d.real3D.Flush();  // too short: only marks the flush
    d.real3D.WriteFIFO(0x4004);
    d.real3D.WriteFIFO(0x01800081);  // 32 x 32 at (32, 32)
    for (uint32_t i = 0; i < 300; i++)
      d.real3D.WriteFIFO(0x00010001 * i);
    // The first of the three writes an upload needs at this stepping; Continue sends the other
    // two.
    d.real3D.WriteTexturePort(0, 0x80);
    for (uint32_t i = 0; i < 16; i++)
      d.bus.Word(0x1000 + 4 * i) = 0xA0000000 + i;
    d.real3D.WriteDMARegister8(0x0E, 0x81);
    d.real3D.WriteDMARegister32(0x00, 0x1000);
    d.real3D.WriteDMARegister32(0x04, 0x2000);
    d.real3D.WriteDMARegister32(0x08, 4);
    // The identifier command puts a recognizable value into the DMA data register, which would
    // otherwise hold all ones.
    d.real3D.WriteDMARegister32(0x10, 0x20000000);
    d.real3D.WriteJTAGRegister(0x3FFFFFD1FFFFULL, (1u << 23) | 1);
    d.real3D.WriteJTAGRegister(0x3FFFFFFE8FFFULL, 1u << 22);
  }

  // What the game does next; afterwards the hand-over and one drawn frame.
  void Continue(CDevice &d)
  {
    // Completes the packet: 2 words and 0x7FF data words make the 0x801 words that length 0x4004
    // stands for.
    for (uint32_t i = 300; i < 0x7FF; i++)
      d.real3D.WriteFIFO(0x00020002 * i);
    d.real3D.Flush();
    d.real3D.WriteTexturePort(0, 0x01800002);
    d.real3D.WriteTexturePort(0, 0);  // uploads from VROM word 0x80
    // Only the length is written, so the copy depends on the source and destination restored from
    // the block.
    d.real3D.WriteDMARegister32(0x08, 4);  // continues after the first copy
    d.real3D.WriteDMARegister8(0x0D, 1);
    d.real3D.WritePolygonRAM(0x3000, 0x44444444);
    d.real3D.RefreshSnapshots();
    d.real3D.BeginFrame();
    d.real3D.RenderFrame();
    d.real3D.EndFrame();
  }

  void ExpectSameMemories(const CDevice &a, const CDevice &b)
  {
    const struct
    {
      Real3DRegion region;
      size_t bytes;
    } regions[] = {
      {Real3DRegion::CullingRAMLow, Real3DMemory::kCullingRAMLowBytes},
      {Real3DRegion::CullingRAMHigh, Real3DMemory::kCullingRAMHighBytes},
      {Real3DRegion::PolygonRAM, Real3DMemory::kPolygonRAMBytes},
      {Real3DRegion::TextureSheet, Real3DMemory::kTextureSheetBytes},
    };
    for (const auto &r : regions)
    {
      EXPECT_EQ(0, std::memcmp(a.real3D.LiveMemory(r.region), b.real3D.LiveMemory(r.region), r.bytes));
      // Loading must also fill the render-side copies, or the first frame would draw from old
      // memory.
      if (b.real3D.RenderCopiesOn())
      {
        EXPECT_EQ(0, std::memcmp(b.real3D.RenderCopy(r.region), b.real3D.LiveMemory(r.region), r.bytes));
      }
    }
    EXPECT_EQ(0, std::memcmp(a.real3D.FIFO(), b.real3D.FIFO(), Real3DMemory::kFIFOBytes));
    EXPECT_EQ(a.real3D.FIFOCount(), b.real3D.FIFOCount());
  }
}

TEST(Real3DState, BlockLayout)
{
  CDevice d(false, 0x20, 0x178611DB);
  Prepare(d);
  CStateScratch scratch;
  scratch.Save([&](CStateFile *f) { d.real3D.SaveState(f); });
  // The limit is 16 bytes above the expected size, so a block that had grown would fail the size
  // check instead of being cut to fit.
  const std::vector<uint8_t> b = scratch.Block("Real3D", uint32_t(kBlockBytes + 16));
  ASSERT_EQ(kBlockBytes, b.size());

  EXPECT_EQ(0x11111111u, LE32(b, 0x10));
  EXPECT_EQ(0x22222222u, LE32(b, 0x400000 + 0xFFFFC));
  EXPECT_EQ(0x33333333u, LE32(b, 0x500000 + 0x2000));
  EXPECT_EQ(0x4004u, LE32(b, 0x1100000));         // the FIFO
  EXPECT_EQ(0x01800081u, LE32(b, 0x1100000 + 4));
  // Word 301 is the last one sent: two packet words come first, then data words 0 to 299.
  EXPECT_EQ(299u * 0x00010001, LE32(b, 0x1100000 + 4 * 301));
  EXPECT_EQ(302u, LE32(b, kLive + 0));            // FIFO count
  EXPECT_EQ(0x80u, LE32(b, kLive + 4));           // texture-port word 0
  EXPECT_EQ(0u, LE32(b, kLive + 8));              // texture-port word 1
  // Both addresses have moved on by the four words copied: 0x1000 + 16 and 0x2000 + 16.
  EXPECT_EQ(0x1010u, LE32(b, kLive + 12));        // DMA source
  EXPECT_EQ(0x2010u, LE32(b, kLive + 16));        // DMA destination
  EXPECT_EQ(0u, LE32(b, kLive + 20));             // DMA length
  EXPECT_EQ(0x178611DBu, LE32(b, kLive + 24));    // DMA data: the identifier
  EXPECT_EQ(0u, LE32(b, kLive + 28));             // reserved
  EXPECT_EQ(0x01, b[kLive + 32]);                 // DMA status
  EXPECT_EQ(0x81, b[kLive + 33]);                 // DMA control
  EXPECT_EQ((1ULL << 23) | 1, LE64(b, kLive + 34));
  EXPECT_EQ(1ULL << 22, LE64(b, kLive + 42));
  EXPECT_EQ(1, b[kLive + 50]);                    // flush written
  EXPECT_EQ(0u, LE32(b, kLive + 51));             // reserved
  for (size_t i = 0; i < 39; i++)
    EXPECT_EQ(0, b[kLive + 55 + i]);
  EXPECT_EQ(1u, LE32(b, kLive + 94));             // texture-port count
}

TEST(Real3DState, RoundTripContinuesIdentically)
{
  for (bool savedWithCopies : {false, true})
  {
    for (bool loadedWithCopies : {false, true})
    {
      SCOPED_TRACE(testing::Message() << "saved " << savedWithCopies << ", loaded " << loadedWithCopies);
      CDevice a(savedWithCopies, 0x20);
      // 512 words are the 1024 texels of the 32 x 32 texture that Continue uploads through the
      // port. The VROM is shared, so device b reads the same data.
      for (uint32_t i = 0; i < 512; i++)
        a.SetVROM(0x80 + i, 0x00070007 * i);
      Prepare(a);
      CStateScratch scratch;
      scratch.Save([&](CStateFile *f) { a.real3D.SaveState(f); });

      CDevice b(loadedWithCopies, 0x20);
      // The bus memory is not part of the Real3D block, so b gets it by hand; otherwise the second
      // DMA copy would read different words.
      b.bus.ram = a.bus.ram;
      // The opposite of what the saved words ask for, so the checks below pass only if loading
      // hands both options to the renderer.
      b.renderer.sunClamp = b.renderer.signedShading = true;
      ASSERT_EQ(OK, b.real3D.LoadState(&scratch.Load()));
      const auto calls = b.renderer.Calls();
      // One upload of the whole sheet, since the renderer has seen none of the loaded texels, and
      // the two shading options.
      ASSERT_EQ(3u, calls.size());
      EXPECT_EQ(Op::UploadTextures, calls[0].op);
      EXPECT_EQ((FakeRender3D::Upload{0, 0, 0, 2048, 2048}), b.renderer.Uploads()[0]);
      EXPECT_FALSE(b.renderer.sunClamp);
      EXPECT_FALSE(b.renderer.signedShading);
      EXPECT_EQ(0x01, b.real3D.ReadDMARegister8(0x0C));
      EXPECT_EQ(0x81, b.real3D.ReadDMARegister8(0x0E));
      EXPECT_EQ(0x178611DBu, b.real3D.ReadDMARegister32(0x14));
      EXPECT_TRUE(b.real3D.FlushWritten());
      ExpectSameMemories(a, b);
      if (loadedWithCopies)
      {
        const uint8_t *bits = b.real3D.DirtyPages(Real3DRegion::PolygonRAM);
        // The copies were already filled by the load, so no page may still be marked for the next
        // hand-over.
        for (size_t i = 0; i < 128; i++)
          ASSERT_EQ(0, bits[i]) << i;
      }

      // Both go on the same way.
      a.renderer.Clear();
      b.renderer.Clear();
      a.bus.accesses.clear();
      b.bus.accesses.clear();
      a.line.calls.clear();
      b.line.calls.clear();
      Continue(a);
      Continue(b);
      EXPECT_EQ(a.renderer.Uploads(), b.renderer.Uploads());
      // One upload comes from the completed FIFO packet and one from the texture port.
      EXPECT_EQ(2u, b.renderer.Uploads().size());
      EXPECT_EQ(a.bus.accesses, b.bus.accesses);
      EXPECT_EQ(0x1010u, b.bus.accesses.at(0).addr);
      EXPECT_EQ(a.line.calls, b.line.calls);
      EXPECT_EQ(0, b.real3D.ReadDMARegister8(0x0C));
      ExpectSameMemories(a, b);
      // Unit 4 opens the second 2 x 2 block of the tile, and each word's texels are swapped, so it
      // lands at x = 32 + 2 + 1 = 35, y = 32.
      EXPECT_EQ(2, SheetTexel(b.real3D, 35, 32));  // unit 4: low half of the packet's third data word
    }
  }
}

TEST(Real3DState, MissingBlockChangesNothing)
{
  CDevice d(true);
  d.real3D.WritePolygonRAM(0, 0x12345678);
  CStateScratch scratch;
  // The file itself is valid but has no "Real3D" block, so the load fails at finding it.
  scratch.SaveRaw("Something else", {1, 2, 3});
  CLogCapture log;
  EXPECT_EQ(FAIL, d.real3D.LoadState(&scratch.Load()));
  EXPECT_EQ(1u, log.Count('E', "Unable to load Real3D GPU state. Save state file is corrupt."));
  EXPECT_TRUE(d.renderer.Calls().empty());
  EXPECT_EQ(0x12345678u, Word(d.real3D.LiveMemory(Real3DRegion::PolygonRAM), 0));
}

TEST(Real3DState, DamagedBlocksAreRefusedWithoutChange)
{
  CDevice source(false, 0x20);
  source.real3D.WritePolygonRAM(0, 0xFEEDFACE);
  source.real3D.WriteFIFO(1);
  CStateScratch scratch;
  scratch.Save([&](CStateFile *f) { source.real3D.SaveState(f); });
  const std::vector<uint8_t> good = scratch.Block("Real3D", uint32_t(kBlockBytes));
  ASSERT_EQ(kBlockBytes, good.size());

  struct Case
  {
    const char *name;
    size_t size;      // bytes kept
    size_t patchAt;   // SIZE_MAX: none
    uint32_t value;
  };
  // The bad counts lie just past what can occur: the FIFO holds 0x40000 words, and the texture
  // port keeps at most 2 because the third write starts the upload. A larger count would index
  // past the stored words.
  const Case cases[] = {
    {"one byte short", kBlockBytes - 1, SIZE_MAX, 0},
    {"memories only", kLive, SIZE_MAX, 0},
    {"FIFO count past the FIFO", kBlockBytes, kLive + 0, 0x40001},
    {"texture-port count of 3", kBlockBytes, kLive + 94, 3},
    {"texture-port count huge", kBlockBytes, kLive + 94, 0xFFFFFFFF},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes(good.begin(), good.begin() + ptrdiff_t(c.size));
    if (c.patchAt != SIZE_MAX)
    {
      // Patches the value in little-endian order, as the block stores it.
      for (int i = 0; i < 4; i++)
        bytes[c.patchAt + size_t(i)] = uint8_t(c.value >> (8 * i));
    }
    scratch.SaveRaw("Real3D", bytes);
    CDevice d(true, 0x20);
    d.real3D.WritePolygonRAM(0, 0x12345678);
    CLogCapture log;
    EXPECT_EQ(FAIL, d.real3D.LoadState(&scratch.Load()));
    EXPECT_EQ(1u, log.Count('E', "Unable to load Real3D GPU state. Save state file is corrupt."));
    EXPECT_TRUE(d.renderer.Calls().empty());
    // The damage may sit in the last bytes, after intact memories, so the whole block has to be
    // checked before live memory is changed. The FIFO count also stays 0 and does not become the
    // saved 1.
    EXPECT_EQ(0x12345678u, Word(d.real3D.LiveMemory(Real3DRegion::PolygonRAM), 0));
    EXPECT_EQ(0u, d.real3D.FIFOCount());
  }

  // The good block itself loads.
  scratch.SaveRaw("Real3D", good);
  CDevice d(true, 0x20);
  EXPECT_EQ(OK, d.real3D.LoadState(&scratch.Load()));
  // Reads the render-side copy without a RefreshSnapshots, so the load itself must have filled it.
  EXPECT_EQ(0xFEEDFACEu, Word(d.real3D.RenderCopy(Real3DRegion::PolygonRAM), 0));
  EXPECT_EQ(1u, d.real3D.FIFOCount());
}

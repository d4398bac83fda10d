// Real3D texture upload: header decoding, the 8 x 8 tile order, mip-level
// placement, 8-bit textures, FIFO packets and overflow, the texture port,
// and textures or data that reach past the sheet, the FIFO or the VROM.

#include "Model3/Real3DTexture.h"
#include "Real3DTestSupport.h"

#include <gtest/gtest.h>

using namespace Real3DTest;
using Upload = FakeRender3D::Upload;

namespace
{
  // Distinct values for data units: unit u of a texture's data.
  uint16_t UnitValue(uint32_t u) { return uint16_t(0x8000 | ((u * 7 + 3) & 0x7FFF)); }

  // Puts `units` data units starting at VROM word `index`.
  void FillVROMUnits(CDevice &d, uint32_t index, uint32_t units, uint16_t (*value)(uint32_t) = UnitValue)
  {
    for (uint32_t w = 0; w < (units + 1) / 2; w++)
      d.SetVROM(index + w, uint32_t(value(2 * w)) | uint32_t(value(2 * w + 1)) << 16);
  }

  // Step 2.0 and later: a VROM word index, a header and the write that
  // starts the upload.
  void PortUpload(CDevice &d, uint32_t vromIndex, uint32_t header)
  {
    d.real3D.WriteTexturePort(0, vromIndex);
    d.real3D.WriteTexturePort(0, header);
    d.real3D.WriteTexturePort(0, 0);
  }
}

TEST(Real3DTextureHeader, Fields)
{
  using Real3DTexture::DecodeHeader;
  const uint32_t everything = 0x80000000 | 0x00400000 | 0x00200000 | 0x00100000 | (5u << 17) | (7u << 14) |
                              (3u << 12) | (0x1Fu << 7) | 0x40 | 0x3F;
  struct Case
  {
    uint32_t header;
    Real3DTexture::Header expected;
  };
  const Case cases[] = {
    {0x00800000, {0, 0, 32, 32, 0, false, false, true, 0}},
    {0x01800000 | (2u << 14) | (1u << 17) | 5 | (9u << 7), {160, 288, 128, 64, 0, false, false, true, 1}},
    {everything, {2016, 992, 4096, 1024, 1024, true, true, false, 0x80}},
    {0x02200000, {0, 0, 32, 32, 0, true, false, false, 2}},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.header);
    const Real3DTexture::Header h = DecodeHeader(c.header);
    EXPECT_EQ(c.expected.x, h.x);
    EXPECT_EQ(c.expected.y, h.y);
    EXPECT_EQ(c.expected.width, h.width);
    EXPECT_EQ(c.expected.height, h.height);
    EXPECT_EQ(c.expected.page, h.page);
    EXPECT_EQ(c.expected.lowByte, h.lowByte);
    EXPECT_EQ(c.expected.highByte, h.highByte);
    EXPECT_EQ(c.expected.sixteenBit, h.sixteenBit);
    EXPECT_EQ(c.expected.type, h.type);
  }
}

TEST(Real3DTextureUnits, HalvesOrderAndBounds)
{
  const uint32_t words[3] = {0x22221111, 0x44443333, 0x66665555};
  const Real3DTexture::CTexelUnits units(words, 3, 2);
  EXPECT_EQ(0x3333, units.At(0));
  EXPECT_EQ(0x4444, units.At(1));
  EXPECT_EQ(0x2222, units.At(-1));
  EXPECT_EQ(0x1111, units.At(-2));
  EXPECT_EQ(0, units.At(-3));
  EXPECT_EQ(0x6666, units.At(3));
  EXPECT_EQ(0, units.At(4));
  EXPECT_EQ(0x5555, units.Advanced(2).At(0));
  EXPECT_EQ(0, Real3DTexture::CTexelUnits(nullptr, 100, 0).At(0));
}

TEST(Real3DTextureStore, TileOrderOfSixteenBitTexels)
{
  CDevice d(false, 0x20);
  FillVROMUnits(d, 0, 1024);
  PortUpload(d, 0, 0x01800000);  // 32 x 32, level 0 only
  for (uint32_t u = 0; u < 64; u++)
  {
    // 2 x 2 blocks, four across, four rows of them; each word's texels swapped.
    const uint32_t block = u >> 2;
    const uint32_t x = (block & 3) * 2 + ((u & 1) ^ 1);
    const uint32_t y = (block >> 2) * 2 + ((u >> 1) & 1);
    EXPECT_EQ(UnitValue(u), SheetTexel(d.real3D, x, y)) << u;
  }
  // Tiles go across first: the second tile starts at unit 64, the fifth
  // (the second row of tiles) at unit 256.
  EXPECT_EQ(UnitValue(64), SheetTexel(d.real3D, 9, 0));
  EXPECT_EQ(UnitValue(256), SheetTexel(d.real3D, 1, 8));
  EXPECT_EQ(UnitValue(1023), SheetTexel(d.real3D, 30, 31));
  EXPECT_EQ(0, SheetTexel(d.real3D, 32, 0));
  EXPECT_EQ(0, SheetTexel(d.real3D, 0, 32));
  EXPECT_EQ((std::vector<Upload>{{0, 0, 0, 32, 32}}), d.renderer.Uploads());
}

TEST(Real3DTextureStore, FullMipChainOfA32By32Texture)
{
  CDevice d(false, 0x20);
  FillVROMUnits(d, 0, 1365);
  PortUpload(d, 0, 0x00800000);
  EXPECT_EQ((std::vector<Upload>{{0, 0, 0, 32, 32},
                                 {1, 1024, 512, 16, 16},
                                 {2, 1536, 768, 8, 8},
                                 {3, 1792, 896, 4, 4},
                                 {4, 1920, 960, 2, 2},
                                 {5, 1984, 992, 1, 1},
                                 {6, 2016, 1008, 0, 0}}),
            d.renderer.Uploads());
  struct Texel
  {
    unsigned x, y;
    uint32_t unit;
  };
  const Texel texels[] = {
    {1025, 512, 1024},  // level 1 starts after level 0's 1024 units
    {1024, 512, 1025},
    {1795, 898, 1356},  // level 3 (4 x 4) from unit 1344: row 2, column 3
    {1920, 960, 1361},  // level 4 (2 x 2) from unit 1360
    {1921, 960, 1360},
    {1920, 961, 1363},
    {1921, 961, 1362},
    {1984, 992, 1363},  // level 5 (1 x 1) from unit 1364, moved back by 2
  };
  for (const Texel &t : texels)
    EXPECT_EQ(UnitValue(t.unit), SheetTexel(d.real3D, t.x, t.y)) << t.x << "," << t.y;
  EXPECT_EQ(0, SheetTexel(d.real3D, 1040, 512));
  EXPECT_EQ(0, SheetTexel(d.real3D, 1985, 992));
  EXPECT_EQ(0, SheetTexel(d.real3D, 2016, 1008));
}

TEST(Real3DTextureStore, UploadTypes)
{
  struct Case
  {
    const char *name;
    uint32_t header;
    std::vector<Upload> uploads;
    unsigned x, y;  // a texel and the unit expected there
    uint32_t unit;
    const char *message;
  };
  const Case cases[] = {
    {"level 0 only", 0x01800000, {{0, 0, 0, 32, 32}}, 1, 0, 0, nullptr},
    {"mipmaps only",
     0x02800000,
     {{1, 1024, 512, 16, 16},
      {2, 1536, 768, 8, 8},
      {3, 1792, 896, 4, 4},
      {4, 1920, 960, 2, 2},
      {5, 1984, 992, 1, 1},
      {6, 2016, 1008, 0, 0}},
     1025,
     512,
     0,
     nullptr},
    {"page bit", 0x01900000, {{0, 0, 1024, 32, 32}}, 1, 1024, 0, nullptr},
    {"page bit, mipmaps", 0x02900000, {}, 1025, 1536, 0, nullptr},
    {"nothing", 0x80800000, {}, 0, 0, 0, nullptr},
    {"unknown", 0x03800000, {}, 0, 0, 0, "Unknown texture format 03\n"},
    {"unknown 0x81", 0x81800000, {}, 0, 0, 0, "Unknown texture format 81\n"},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    CDevice d(false, 0x21);
    FillVROMUnits(d, 0, 1400);
    CLogCapture log;
    PortUpload(d, 0, c.header);
    const auto uploads = d.renderer.Uploads();
    if (std::string(c.name) == "page bit, mipmaps")
    {
      ASSERT_EQ(6u, uploads.size());
      EXPECT_EQ((Upload{1, 1024, 1536, 16, 16}), uploads[0]);
    }
    else
      EXPECT_EQ(c.uploads, uploads);
    if (c.uploads.empty() && std::string(c.name) != "page bit, mipmaps")
    {
      for (unsigned y = 0; y < 64; y++)
        for (unsigned x = 0; x < 64; x++)
          ASSERT_EQ(0, SheetTexel(d.real3D, x, y));
    }
    else
      EXPECT_EQ(UnitValue(c.unit), SheetTexel(d.real3D, c.x, c.y));
    if (c.message != nullptr)
    {
      EXPECT_TRUE(log.Has('D', c.message));
    }
  }
}

TEST(Real3DTextureStore, EightBitTexturesWriteTheirBytes)
{
  struct Case
  {
    const char *name;
    uint32_t byteBits;
    uint16_t (*expected)(uint16_t old, uint8_t byte);
  };
  const Case cases[] = {
    {"low byte", 0x00200000, [](uint16_t old, uint8_t b) { return uint16_t((old & 0xFF00) | b); }},
    {"high byte", 0x00400000, [](uint16_t old, uint8_t b) { return uint16_t((old & 0x00FF) | b << 8); }},
    {"both bytes", 0x00600000, [](uint16_t, uint8_t b) { return uint16_t(b | b << 8); }},
    {"no byte", 0x00000000, [](uint16_t old, uint8_t) { return old; }},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    CDevice d(false, 0x20);
    // First a 16-bit texture of 0xABCD everywhere (levels 0 and 1).
    FillVROMUnits(d, 0x1000, 1365, [](uint32_t) { return uint16_t(0xABCD); });
    PortUpload(d, 0x1000, 0x00800000);
    FillVROMUnits(d, 0, 1024);
    d.renderer.Clear();
    CLogCapture log;
    PortUpload(d, 0, c.byteBits);  // type 0, 8-bit
    EXPECT_EQ(c.byteBits == 0x00600000, log.Has('I', "Observed 8-bit texture with byte_select=3!"));
    ASSERT_EQ(7u, d.renderer.Uploads().size());
    EXPECT_EQ((Upload{0, 0, 0, 32, 32}), d.renderer.Uploads()[0]);

    struct Texel
    {
      unsigned x, y;
      uint32_t unit;
      bool high;
    };
    // Each unit holds two texels of a row, the even column in its high byte;
    // a tile's units come in the mirrored order of the 16-bit layout.
    const Texel texels[] = {
      {0, 0, 1, true}, {1, 0, 1, false}, {2, 0, 3, true}, {0, 1, 0, true}, {1, 1, 0, false},
      {8, 0, 33, true},      // the second tile starts at unit 32
      {1024, 512, 513, true} // level 1 starts after half of level 0's texels
    };
    for (const Texel &t : texels)
    {
      const uint16_t unit = UnitValue(t.unit);
      const uint8_t byte = t.high ? uint8_t(unit >> 8) : uint8_t(unit);
      EXPECT_EQ(c.expected(0xABCD, byte), SheetTexel(d.real3D, t.x, t.y)) << t.x << "," << t.y;
    }
  }
}

TEST(Real3DTextureStore, MipChainEndsAtLevelTen)
{
  struct Case
  {
    uint32_t header;
    size_t records;
    Upload last;
  };
  const Case cases[] = {
    {0x00800000 | (5u << 14) | (5u << 17), 11, {10, 2046, 1023, 1, 1}},  // 1024 x 1024
    {0x00800000 | (6u << 14) | (6u << 17), 11, {10, 2046, 1023, 2, 2}},  // 2048 x 2048
    {0x00800000 | (7u << 14) | (7u << 17), 11, {10, 2046, 1023, 2, 4}},  // 4096 x 4096, clipped
    {0x00800000 | (6u << 14), 7, {6, 2016 + 0, 1008, 32, 0}},            // 2048 x 32
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.header);
    CDevice d(false, 0x20);
    PortUpload(d, 0, c.header);
    const auto uploads = d.renderer.Uploads();
    ASSERT_EQ(c.records, uploads.size());
    EXPECT_EQ(c.last, uploads.back());
    for (size_t i = 0; i < uploads.size(); i++)
      EXPECT_EQ(i, uploads[i].level);
  }
}

TEST(Real3DTextureStore, RectanglesPastTheSheetAreClipped)
{
  struct Case
  {
    const char *name;
    uint32_t header;
    Upload level0;
    unsigned x, y;  // first texel of level 0
  };
  const Case cases[] = {
    {"4096 wide at x 2016", 0x01800000 | (7u << 14) | 0x3F, {0, 2016, 0, 32, 32}, 2016, 0},
    {"4096 tall at y 2016", 0x01900000 | (7u << 17) | (0x1Fu << 7), {0, 0, 2016, 32, 32}, 0, 2016},
    {"both", 0x01900000 | (7u << 14) | (7u << 17) | (0x1Fu << 7) | 0x3F, {0, 2016, 2016, 32, 32}, 2016, 2016},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    CDevice d(true, 0x20);
    FillVROMUnits(d, 0, 64);
    PortUpload(d, 0, c.header);
    ASSERT_EQ(1u, d.real3D.PendingUploads().size());
    const Real3DUpload &u = d.real3D.PendingUploads()[0];
    EXPECT_EQ(c.level0, (Upload{u.level, u.x, u.y, u.width, u.height}));
    EXPECT_EQ(UnitValue(1), SheetTexel(d.real3D, c.x, c.y));
    EXPECT_EQ(UnitValue(0), SheetTexel(d.real3D, c.x + 1, c.y));
    // Nothing wrapped round to the next row, nor ran past the sheet into
    // the FIFO behind it.
    if (c.x == 2016)
    {
      EXPECT_EQ(0, SheetTexel(d.real3D, 0, c.y + 1));
    }
    for (uint32_t i = 0; i < 0x10000; i++)
      ASSERT_EQ(0u, d.real3D.FIFO()[i]) << i;
  }
}

TEST(Real3DTextureStore, DataPastTheVROMReadsAsZero)
{
  CDevice d(false, 0x20);
  FillVROMUnits(d, 0xFFFFF0, 32);  // the last 16 words
  PortUpload(d, 0xFFFFF0, 0x01800000);
  EXPECT_EQ(UnitValue(1), SheetTexel(d.real3D, 0, 0));
  EXPECT_EQ(UnitValue(31), SheetTexel(d.real3D, 6, 3));  // block 7, row 1, column 0
  EXPECT_EQ(0, SheetTexel(d.real3D, 8, 0));              // unit 65: past the VROM
}

TEST(Real3DFIFO, PacketsAreWalkedByTheirLength)
{
  CSpinningPPC ppc;
  CDevice d(false, 0x20);
  // First packet: length 0x4004, 0x801 words in all.
  d.real3D.WriteFIFO(0x4004);
  d.real3D.WriteFIFO(0x01800000);
  for (uint32_t i = 2; i < 0x801; i++)
    d.real3D.WriteFIFO(0x00010001 * i);
  // Second packet at FIFO[0x801]: length 0x804, 0x101 words.
  d.real3D.WriteFIFO(0x804);
  d.real3D.WriteFIFO(0x01800001);
  for (uint32_t i = 2; i < 0x101; i++)
    d.real3D.WriteFIFO(0x12340000 | i);
  EXPECT_EQ(0x902u, d.real3D.FIFOCount());

  CLogCapture log;
  d.real3D.Flush();
  EXPECT_TRUE(log.Has('D', "Real3D 88000000 written @ PC=FFF00100\n"));
  EXPECT_TRUE(log.Has('D', "Real3D: Texture upload completed: 2004 bytes (4004)\n"));
  EXPECT_TRUE(log.Has('D', "Real3D: Texture upload completed: 404 bytes (804)\n"));
  EXPECT_EQ((std::vector<Upload>{{0, 0, 0, 32, 32}, {0, 32, 0, 32, 32}}), d.renderer.Uploads());
  EXPECT_EQ(0x0002, SheetTexel(d.real3D, 1, 0));   // low half of FIFO[2]
  EXPECT_EQ(0x0002, SheetTexel(d.real3D, 0, 0));   // its high half
  EXPECT_EQ(0x0002, SheetTexel(d.real3D, 33, 0));  // low half of FIFO[0x803]
  EXPECT_EQ(0x1234, SheetTexel(d.real3D, 32, 0));
  EXPECT_EQ(0u, d.real3D.FIFOCount());
  EXPECT_TRUE(d.real3D.FlushWritten());
}

TEST(Real3DFIFO, ShortFIFOAndZeroLengthPackets)
{
  CSpinningPPC ppc;
  {
    CDevice d(false);
    d.real3D.WriteFIFO(0x4004);
    d.real3D.WriteFIFO(0x01800000);
    d.real3D.Flush();
    EXPECT_EQ(0u, d.real3D.FIFOCount());
    EXPECT_TRUE(d.renderer.Uploads().empty());
    EXPECT_TRUE(d.real3D.FlushWritten());
  }
  {
    // A valid packet, then one whose length is below 4: the rest is dropped.
    CDevice d(false);
    d.real3D.WriteFIFO(0x0C);  // n = 8: two words, header only
    d.real3D.WriteFIFO(0x01800000);
    d.real3D.WriteFIFO(3);
    d.real3D.WriteFIFO(0x01800001);
    d.real3D.WriteFIFO(0xDEADBEEF);
    d.real3D.WriteFIFO(0x4004);
    d.real3D.WriteFIFO(0x01800002);
    d.real3D.WriteFIFO(0);
    CLogCapture log;
    d.real3D.Flush();
    EXPECT_TRUE(log.Has('D', "Real3D: 0-length texture upload @ PC=FFF00100 (00000003 01800001 DEADBEEF)\n"));
    EXPECT_EQ((std::vector<Upload>{{0, 0, 0, 32, 32}}), d.renderer.Uploads());
    EXPECT_EQ(0u, d.real3D.FIFOCount());
  }
}

TEST(Real3DFIFO, DataPastTheFIFOReadsAsZero)
{
  CDevice d(false, 0x20);
  // A packet of 0x3FFFC words that uploads nothing, then one whose texture
  // needs far more data than the two words left in the FIFO.
  const uint32_t fillerLength = (0x3FFFC * 4 - 2) * 2;
  d.real3D.WriteFIFO(fillerLength);
  d.real3D.WriteFIFO(0x80000000);
  for (uint32_t i = 2; i < 0x3FFFC; i++)
    d.real3D.WriteFIFO(0xFFFFFFFF);
  d.real3D.WriteFIFO(0x4004);
  d.real3D.WriteFIFO(0x01800000);
  d.real3D.WriteFIFO(0x22221111);
  d.real3D.WriteFIFO(0x44443333);
  ASSERT_EQ(0x40000u, d.real3D.FIFOCount());
  d.real3D.Flush();
  EXPECT_EQ((std::vector<Upload>{{0, 0, 0, 32, 32}}), d.renderer.Uploads());
  EXPECT_EQ(0x2222, SheetTexel(d.real3D, 0, 0));
  EXPECT_EQ(0x1111, SheetTexel(d.real3D, 1, 0));
  EXPECT_EQ(0x4444, SheetTexel(d.real3D, 0, 1));
  EXPECT_EQ(0, SheetTexel(d.real3D, 2, 0));
  EXPECT_EQ(0, SheetTexel(d.real3D, 31, 31));
}

TEST(Real3DFIFO, OverflowIsReportedOncePerFrame)
{
  CDevice d(false);
  CLogCapture log;
  for (uint32_t i = 0; i < 0x40000; i++)
    d.real3D.WriteFIFO(i);
  EXPECT_EQ(0u, log.CountLevel('E'));
  d.real3D.WriteFIFO(0xAAAA);
  d.real3D.WriteFIFO(0xBBBB);
  EXPECT_EQ(1u, log.Count('E', "Overflow in Real3D texture FIFO!"));
  EXPECT_EQ(0x40000u, d.real3D.FIFOCount());
  EXPECT_EQ(0x3FFFFu, d.real3D.FIFO()[0x3FFFF]);
  d.real3D.FinishVerticalBlank();
  d.real3D.WriteFIFO(0xCCCC);
  EXPECT_EQ(2u, log.Count('E', "Overflow in Real3D texture FIFO!"));
}

TEST(Real3DTexturePort, StepOnePushesAVROMPacketIntoTheFIFO)
{
  CSpinningPPC ppc;
  CDevice d(false, 0x10);
  d.SetVROM(0x100, 0x4004);
  d.SetVROM(0x101, 0x01800000);
  for (uint32_t i = 2; i < 0x801; i++)
    d.SetVROM(0x100 + i, 0x00050005);
  d.real3D.WriteTexturePort(0x04, 0xAB000100);  // the top byte is not part of the index
  EXPECT_EQ(0x801u, d.real3D.FIFOCount());
  EXPECT_EQ(0x4004u, d.real3D.FIFO()[0]);
  EXPECT_TRUE(d.renderer.Uploads().empty());
  d.real3D.Flush();
  EXPECT_EQ((std::vector<Upload>{{0, 0, 0, 32, 32}}), d.renderer.Uploads());
  EXPECT_EQ(0x0005, SheetTexel(d.real3D, 31, 31));

  CLogCapture log;
  d.real3D.WriteTexturePort(0, 0x2000);  // VROM[0x2000] is 0
  EXPECT_TRUE(log.Has('D', "Real3D: 0-length VROM texture upload @ PC=FFF00100 (00002000)\n"));
  EXPECT_EQ(0u, d.real3D.FIFOCount());
}

TEST(Real3DTexturePort, StepOneIndexWrapsAndEnormousPacketsFillTheFIFO)
{
  CDevice d(false, 0x10);
  d.SetVROM(0xFFFFFF, 0x1C);  // n = 0x10: four words
  d.SetVROM(0, 0x01800000);
  d.SetVROM(1, 0x11);
  d.SetVROM(2, 0x22);
  d.real3D.WriteTexturePort(0, 0xFFFFFF);
  ASSERT_EQ(4u, d.real3D.FIFOCount());
  EXPECT_EQ(0x1Cu, d.real3D.FIFO()[0]);
  EXPECT_EQ(0x01800000u, d.real3D.FIFO()[1]);
  EXPECT_EQ(0x22u, d.real3D.FIFO()[3]);

  d.SetVROM(0x300, 0xFFFFFFFF);  // 0x20000000 words
  CLogCapture log;
  d.real3D.WriteTexturePort(0, 0x300);
  EXPECT_EQ(0x40000u, d.real3D.FIFOCount());
  EXPECT_EQ(1u, log.Count('E', "Overflow in Real3D texture FIFO!"));
  EXPECT_EQ(0xFFFFFFFFu, d.real3D.FIFO()[4]);
}

TEST(Real3DTexturePort, LaterStepsUploadOnEveryThirdWrite)
{
  CDevice d(false, 0x20);
  FillVROMUnits(d, 0x40, 1024);
  d.real3D.WriteTexturePort(0, 0xFF000040);  // the top byte is not part of the index
  d.real3D.WriteTexturePort(0, 0x01800000);
  EXPECT_TRUE(d.renderer.Uploads().empty());
  d.real3D.WriteTexturePort(0, 0x01800005);  // starts the upload, not kept
  EXPECT_EQ((std::vector<Upload>{{0, 0, 0, 32, 32}}), d.renderer.Uploads());
  EXPECT_EQ(UnitValue(1), SheetTexel(d.real3D, 0, 0));
  EXPECT_EQ(0u, d.real3D.FIFOCount());

  // The next write starts a new triple.
  d.real3D.WriteTexturePort(0, 0x40);
  d.real3D.WriteTexturePort(0, 0x01800001);
  EXPECT_EQ(1u, d.renderer.Uploads().size());
  d.real3D.WriteTexturePort(0, 0);
  EXPECT_EQ((std::vector<Upload>{{0, 0, 0, 32, 32}, {0, 32, 0, 32, 32}}), d.renderer.Uploads());
}

TEST(Real3DTextureQueue, LongQueueBecomesOneWholeSheetUpload)
{
  CDevice d(true, 0x20);
  // 8-bit textures with neither byte selected: six records each, no texels.
  const size_t uploads = CReal3D::kMaxPendingUploads / 6 + 2;
  for (size_t i = 0; i < uploads; i++)
    PortUpload(d, 0, 0x02000000);
  ASSERT_EQ(1u, d.real3D.PendingUploads().size());
  EXPECT_EQ((Real3DUpload{0, 0, 0, 2048, 2048}), d.real3D.PendingUploads()[0]);
  d.real3D.RefreshSnapshots();
  PortUpload(d, 0, 0x01000000);  // the next frame queues normally again
  EXPECT_EQ(1u, d.real3D.PendingUploads().size());
  d.real3D.BeginFrame();
  EXPECT_EQ((std::vector<Upload>{{0, 0, 0, 2048, 2048}}), d.renderer.Uploads());
}

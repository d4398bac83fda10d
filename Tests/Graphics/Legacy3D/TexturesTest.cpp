// Texture conversion into sheets and the per-block records that decide when
// a texture is converted again; the texture-reference sets of cached models.

#include "Graphics/Legacy3D/TextureRefSet.h"
#include "Graphics/Legacy3D/Textures.h"
#include "Graphics/Real3DFormat/TexelFormat.h"

#include "Graphics/LogCapture.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace Legacy3D;

namespace
{
  // One WriteTexels call as the tests see it. The texels are held by value, so a record stays
  // readable whatever the caller later does with its buffer.
  struct Write
  {
    unsigned map, x, y, width, height;
    std::vector<float> rgba;
  };

  // Takes the place of the real map writer, so conversions can be counted and inspected without a
  // GL context.
  class CRecordingWriter : public ITextureMapWriter
  {
  public:
    void WriteTexels(unsigned map, unsigned x, unsigned y, unsigned width, unsigned height,
                     const float *rgba) override
    {
      // Four floats per texel. The cast to size_t comes first so that the whole product is
      // computed in that type.
      writes.push_back({ map, x, y, width, height, std::vector<float>(rgba, rgba + size_t(width) * height * 4) });
    }

    std::vector<Write> writes;
  };

  // Each test starts with a decode buffer, zeroed texture RAM and the recording writer, but with
  // no sheets. A test has to call AssignSheets before it can expect a conversion.
  class TexturesTest : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      // A fatal failure here keeps the test body from running without a decode buffer.
      ASSERT_EQ(OK, textures.AllocateDecodeBuffer());
      textures.AttachTextureRAM(ram.data());
      textures.AttachWriter(&writer);
    }

    // Returns the number of writes since the records were last cleared and clears them, so
    // successive calls count separate steps. It discards the texels: tests that inspect them read
    // writer.writes directly.
    size_t Conversions()
    {
      const size_t n = writer.writes.size();
      writer.writes.clear();
      return n;
    }

    // Attached by raw pointer, so tests may change elements but must not resize the vector.
    std::vector<uint16_t> ram = std::vector<uint16_t>(Real3DFormat::kSheetTexels);
    CLegacyTextures textures;
    CRecordingWriter writer;
  };
}

TEST_F(TexturesTest, EveryTexelOfEveryFormatConvertsAsTheReferenceDecoder)
{
  // Texels 0 to 65535 in a 256 x 256 texture at (512, 256).
  for (unsigned y = 0; y < 256; y++)
    for (unsigned x = 0; x < 256; x++)
      ram[Real3DFormat::SheetTexelIndex(512 + x, 256 + y)] = uint16_t(y * 256 + x);
  // With eight sheets each format has its own, so converting one format at this corner does not
  // make the next one current. The loop below therefore needs no upload between formats.
  ASSERT_EQ(OK, textures.AssignSheets(8, 3));

  for (unsigned format = 0; format < 8; format++)
  {
    SCOPED_TRACE(format);
    textures.UnpackTexture(format, 512, 256, 256, 256);
    ASSERT_EQ(1u, writer.writes.size());
    const Write &w = writer.writes[0];
    for (unsigned t = 0; t < 65536; t++)
    {
      const Real3DFormat::RGBA expected = Real3DFormat::DecodeTexel(format, uint16_t(t));
      // The output is row by row without gaps, and the texture is as wide as the pattern, so the
      // texel value is also its index: value 258 was stored at x = 2, y = 1 and comes out as texel
      // 258.
      const float *got = &w.rgba[size_t(t) * 4];
      // Compared exactly, without a tolerance: both decoders must arrive at the same float.
      ASSERT_EQ(expected.r, got[0]) << "texel " << t;
      ASSERT_EQ(expected.g, got[1]) << "texel " << t;
      ASSERT_EQ(expected.b, got[2]) << "texel " << t;
      ASSERT_EQ(expected.a, got[3]) << "texel " << t;
    }
    writer.writes.clear();
  }
}

TEST_F(TexturesTest, TexelTableCases)
{
  // Expected colours written out by hand, independent of the reference decoder. In format 6, for
  // example, 0x12FF gives 0x12 = 18, so 18 / 255 in each colour channel, and the low byte has no
  // effect.
  struct Case
  {
    unsigned format;
    uint16_t texel;
    float r, g, b, a;
  } cases[] = {
    { 0, 0x8000, 0, 0, 0, 0 },
    { 0, 0x7FFF, 1, 1, 1, 1 },
    { 5, 0x12FF, 1, 1, 1, 0 },
    { 6, 0x12FF, 18 / 255.0f, 18 / 255.0f, 18 / 255.0f, 1 },
    { 7, 0xF00F, 1, 0, 0, 1 },
  };
  ASSERT_EQ(OK, textures.AssignSheets(8, 3));
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.format);
    std::fill(ram.begin(), ram.begin() + 32, c.texel);
    // Format 0 occurs twice at the same corner. Without this upload the second case would find its
    // texture current and write nothing.
    textures.UploadTextures(0, 0, 2048, 2048);
    textures.UnpackTexture(c.format, 0, 0, 32, 32);
    ASSERT_EQ(1u, writer.writes.size());
    const float *got = writer.writes[0].rgba.data();
    EXPECT_FLOAT_EQ(c.r, got[0]);
    EXPECT_FLOAT_EQ(c.g, got[1]);
    EXPECT_FLOAT_EQ(c.b, got[2]);
    EXPECT_FLOAT_EQ(c.a, got[3]);
    writer.writes.clear();
  }
}

TEST_F(TexturesTest, RowsComeFromTheirOwnLinesOfTextureRAM)
{
  ASSERT_EQ(OK, textures.AssignSheets(8, 3));
  for (unsigned y = 0; y < 64; y++)
    for (unsigned x = 0; x < 32; x++)
      ram[Real3DFormat::SheetTexelIndex(96 + x, 1024 + y)] = uint16_t((x << 8) | y); // format 6: L = x
  textures.UnpackTexture(6, 96, 1024, 32, 64);
  ASSERT_EQ(1u, writer.writes.size());
  const Write &w = writer.writes[0];
  for (unsigned y = 0; y < 64; y++)
    for (unsigned x = 0; x < 32; x++)
      ASSERT_EQ(float(x) / 255.0f, w.rgba[(size_t(y) * 32 + x) * 4]) << x << "," << y;
}

TEST_F(TexturesTest, SheetsAreLaidOutOverTheMaps)
{
  // The extent is the number of sheets along one side of a map, each sheet 2048 texels square.
  // Sheet 7 at extent 2: 7 / 4 = map 1, remainder 3, so column 1 and row 1, which is (2048, 2048).
  // At extent 3 it is in map 0, column 1, row 2.
  struct Layout
  {
    unsigned sheets, extent;
    unsigned sheet, map, x, y;
  } layouts[] = {
    { 8, 3, 0, 0, 0, 0 },
    { 8, 3, 4, 0, 2048, 2048 },
    { 8, 3, 7, 0, 2048, 4096 },
    { 8, 2, 5, 1, 2048, 0 },
    { 8, 2, 7, 1, 2048, 2048 },
    { 8, 1, 6, 6, 0, 0 },
    { 1, 1, 0, 0, 0, 0 },
  };
  for (const Layout &l : layouts)
  {
    SCOPED_TRACE(testing::Message() << l.sheets << " sheets, extent " << l.extent << ", sheet " << l.sheet);
    ASSERT_EQ(OK, textures.AssignSheets(l.sheets, l.extent));
    ASSERT_EQ(l.sheets, textures.SheetCount());
    const TextureSheet &s = textures.Sheet(l.sheet);
    EXPECT_EQ(l.sheet, s.sheetNumber);
    EXPECT_EQ(l.map, s.mapNumber);
    EXPECT_EQ(l.x, s.xOffset);
    EXPECT_EQ(l.y, s.yOffset);
    // Format f uses sheet f modulo the sheet count.
    EXPECT_EQ(&textures.Sheet(l.sheet % l.sheets), textures.FormatSheet(l.sheet));
  }

  // A texture converts to its sheet's place in its map.
  ASSERT_EQ(OK, textures.AssignSheets(8, 2));
  // Format 5 uses sheet 5, which at extent 2 starts at (2048, 0) of map 1. The texture's own
  // position is added to that.
  textures.UnpackTexture(5, 64, 96, 32, 32);
  ASSERT_EQ(1u, writer.writes.size());
  EXPECT_EQ(1u, writer.writes[0].map);
  EXPECT_EQ(2048u + 64, writer.writes[0].x);
  EXPECT_EQ(96u, writer.writes[0].y);
}

// Records are kept per 32-texel block, at the block holding the texture's corner, here column 128
// / 32 = 4. The expected counts fit an upload whose two edges are both rounded down to blocks: 112
// to 144 flags column 3 only, 144 to 176 flags column 4, and 128 to 144 flags none. The steps
// build on each other, so their order matters.
TEST_F(TexturesTest, ConvertedTexturesStayCurrentUntilUploadedOver)
{
  ASSERT_EQ(OK, textures.AssignSheets(8, 3));
  textures.UnpackTexture(1, 128, 64, 128, 128);
  EXPECT_EQ(1u, Conversions());

  // Smaller at the same corner and format: current.
  textures.UnpackTexture(1, 128, 64, 64, 64);
  EXPECT_EQ(0u, Conversions());
  textures.UnpackTexture(1, 128, 64, 128, 128);
  EXPECT_EQ(0u, Conversions());
  // Larger: converted again, and then current at that size.
  textures.UnpackTexture(1, 128, 64, 256, 256);
  EXPECT_EQ(1u, Conversions());
  textures.UnpackTexture(1, 128, 64, 256, 128);
  EXPECT_EQ(0u, Conversions());

  // An upload too small to cover a whole block flags nothing.
  textures.UploadTextures(128, 64, 16, 16);
  textures.UnpackTexture(1, 128, 64, 256, 256);
  EXPECT_EQ(0u, Conversions());
  // One that starts inside the block before flags only that block.
  textures.UploadTextures(112, 64, 32, 32);
  textures.UnpackTexture(1, 128, 64, 256, 256);
  EXPECT_EQ(0u, Conversions());
  textures.UploadTextures(144, 64, 32, 32);
  textures.UnpackTexture(1, 128, 64, 256, 256);
  EXPECT_EQ(1u, Conversions());
  // Zero-sized uploads change nothing.
  textures.UploadTextures(128, 64, 0, 512);
  textures.UploadTextures(128, 64, 512, 0);
  textures.UnpackTexture(1, 128, 64, 256, 256);
  EXPECT_EQ(0u, Conversions());
  // Only the corner block carries the record: an upload over the rest of
  // the texture leaves it current.
  textures.UploadTextures(160, 64, 224, 256);
  textures.UnpackTexture(1, 128, 64, 256, 256);
  EXPECT_EQ(0u, Conversions());
  textures.UploadTextures(0, 0, 2048, 2048);
  textures.UnpackTexture(1, 128, 64, 256, 256);
  EXPECT_EQ(1u, Conversions());
}

TEST_F(TexturesTest, UploadsFlagOnlyBlocksCoveredFromTheirStart)
{
  ASSERT_EQ(OK, textures.AssignSheets(8, 3));
  textures.UnpackTexture(0, 0, 0, 32, 32);
  textures.UnpackTexture(0, 32, 0, 32, 32);
  EXPECT_EQ(2u, Conversions());
  textures.UploadTextures(0, 0, 16, 16);
  textures.UnpackTexture(0, 0, 0, 32, 32);
  textures.UnpackTexture(0, 32, 0, 32, 32);
  EXPECT_EQ(0u, Conversions());
  // Columns 16 to 48 round down to blocks 0 to 1, end excluded. Block 0 is flagged although its
  // first half was not uploaded, and block 1 is not, although its first half was.
  textures.UploadTextures(16, 0, 32, 32);
  textures.UnpackTexture(0, 0, 0, 32, 32);
  EXPECT_EQ(1u, Conversions());
  textures.UnpackTexture(0, 32, 0, 32, 32);
  EXPECT_EQ(0u, Conversions());
}

TEST_F(TexturesTest, UploadRectanglesPastTheSheetAreClampedToIt)
{
  ASSERT_EQ(OK, textures.AssignSheets(8, 3));
  textures.UnpackTexture(3, 2016, 2016, 32, 32);
  EXPECT_EQ(1u, Conversions());
  // In 32 bits 2016 + 0xFFFFFFF0 wraps to 2000, which is before the start. The size has to be
  // limited without relying on that sum, or the last block would not be flagged.
  textures.UploadTextures(2016, 2016, 0xFFFFFFF0u, 0xFFFFFFF0u);
  textures.UnpackTexture(3, 2016, 2016, 32, 32);
  EXPECT_EQ(1u, Conversions());
  // A start beyond the sheet must flag nothing. It must not be pulled back onto the last block,
  // which is still current.
  textures.UploadTextures(4000, 4000, 64, 64);
  textures.UnpackTexture(3, 2016, 2016, 32, 32);
  EXPECT_EQ(0u, Conversions());
}

TEST_F(TexturesTest, TexturesPastTheSheetOrTooLargeAreNeverConverted)
{
  ASSERT_EQ(OK, textures.AssignSheets(8, 3));
  // The largest side accepted is 1024, so 1056 is refused. A texture must also end within the
  // sheet: 2000 + 64 = 2064 is past 2048. An empty texture writes nothing.
  const struct
  {
    unsigned x, y, width, height;
    size_t conversions;
  } cases[] = {
    { 0, 0, 2048, 32, 0 },
    { 2000, 0, 64, 32, 0 },
    { 0, 2000, 32, 64, 0 },
    { 0, 0, 1024, 1024, 1 },
    { 0, 0, 1056, 32, 0 },
    { 0, 0, 32, 4096, 0 },
    { 0, 0, 0, 32, 0 },
    { 2048 + 64, 4096 + 32, 32, 32, 1 }, // positions wrap at 2048
  };
  for (const auto &c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.width << "x" << c.height);
    // Makes everything stale, so that a count of 0 can only come from the position or size and not
    // from a record left by an earlier case.
    textures.UploadTextures(0, 0, 2048, 2048);
    textures.UnpackTexture(0, c.x, c.y, c.width, c.height);
    ASSERT_EQ(c.conversions, writer.writes.size());
    if (c.conversions)
    {
      EXPECT_EQ(c.x % 2048, writer.writes[0].x);
      EXPECT_EQ(c.y % 2048, writer.writes[0].y);
    }
    writer.writes.clear();
  }
}

TEST_F(TexturesTest, FormatsSharingASheetReplaceEachOther)
{
  // One sheet for all eight formats.
  ASSERT_EQ(OK, textures.AssignSheets(1, 1));
  // Formats 1 and 5 both map to sheet 0 here and share a corner block. Converting format 5
  // replaces the record of format 1, which must then be converted again.
  textures.UnpackTexture(1, 0, 0, 64, 64);
  textures.UnpackTexture(5, 0, 0, 64, 64);
  EXPECT_EQ(2u, Conversions());
  textures.UnpackTexture(1, 0, 0, 64, 64);
  EXPECT_EQ(1u, Conversions());

  // With a sheet per format both stay current.
  ASSERT_EQ(OK, textures.AssignSheets(8, 3));
  textures.UnpackTexture(1, 0, 0, 64, 64);
  textures.UnpackTexture(5, 0, 0, 64, 64);
  EXPECT_EQ(2u, Conversions());
  textures.UnpackTexture(1, 0, 0, 64, 64);
  textures.UnpackTexture(5, 0, 0, 64, 64);
  EXPECT_EQ(0u, Conversions());
}

TEST_F(TexturesTest, NothingIsConvertedBeforeSheetsOrTextureRAMExist)
{
  // SetUp has attached the RAM, so only the sheets are missing at this point. Further down it is
  // the other way round.
  textures.UnpackTexture(0, 0, 0, 32, 32);
  textures.UploadTextures(0, 0, 2048, 2048);
  EXPECT_EQ(0u, Conversions());
  ASSERT_EQ(OK, textures.AssignSheets(8, 3));
  textures.AttachTextureRAM(nullptr);
  textures.UnpackTexture(0, 0, 0, 32, 32);
  EXPECT_EQ(0u, Conversions());
}

// ---- Texture-reference sets ------------------------------------------------

namespace
{
  // Distinct references: texture i at x = 32 (i mod 64), y = 32 (i / 64).
  void InsertDistinct(CTextureRefSet &set, unsigned from, unsigned to)
  {
    // The positions differ as long as i stays below 64 x 64 = 4096. For i = 70 the format is 6, x
    // is 192 and y is 32.
    for (unsigned i = from; i < to; i++)
      ASSERT_TRUE(set.Insert(i % 8, 32 * (i % 64), 32 * ((i / 64) % 64), 32, 64));
  }
}

TEST(TextureRefSet, KeysPackEachPartMaskedToItsWidth)
{
  // Positions and sizes are stored in units of 32 texels, six bits each, below three bits of
  // format: 2016 / 32 = 63 fills a field, and 3 + 4 x 6 = 27 bits are set.
  EXPECT_EQ(0x07FFFFFFu, CTextureRefSet::MakeKey(7, 2016, 2016, 2016, 2016));
  EXPECT_EQ((5u << 24) | (3u << 18) | (2u << 12) | (4u << 6) | 8u, CTextureRefSet::MakeKey(5, 96, 64, 128, 256));
  // Sizes of 2048 and more wrap to 0 in the key; formats to 3 bits.
  EXPECT_EQ(CTextureRefSet::MakeKey(1, 0, 0, 0, 32), CTextureRefSet::MakeKey(9, 0, 0, 2048, 32));
}

TEST(TextureRefSet, TwelveStayInPlaceTheThirteenthMakesATable)
{
  CTextureRefSet set;
  InsertDistinct(set, 0, 12);
  EXPECT_EQ(12u, set.Count());
  EXPECT_EQ(0u, set.BucketCount());
  // Present already: nothing changes.
  EXPECT_TRUE(set.Insert(3, 96, 0, 32, 64));
  // Insert also returns true for a reference already held, so its result does not tell whether the
  // set grew.
  EXPECT_EQ(12u, set.Count());

  InsertDistinct(set, 12, 13);
  EXPECT_EQ(13u, set.Count());
  EXPECT_EQ(47u, set.BucketCount());
  // The twelve references held in place must have been carried over into the new table.
  for (unsigned i = 0; i < 13; i++)
    EXPECT_TRUE(set.Contains(CTextureRefSet::MakeKey(i % 8, 32 * i, 0, 32, 64))) << i;
  EXPECT_TRUE(set.Insert(12 % 8, 32 * 12, 0, 32, 64));
  EXPECT_EQ(13u, set.Count());

  // Clearing also gives up the table, so the set is back to holding its references in place.
  set.Clear();
  EXPECT_EQ(0u, set.Count());
  EXPECT_EQ(0u, set.BucketCount());
  EXPECT_FALSE(set.Contains(CTextureRefSet::MakeKey(0, 0, 0, 32, 64)));
}

TEST(TextureRefSet, TableGrowsAsItFills)
{
  CTextureRefSet set;
  // The table grows when the count reaches the number of buckets, not after: 46 references fit in
  // 47 buckets, the 47th brings 89. Each step inserts only the references not yet present.
  const struct
  {
    unsigned count, buckets;
  } steps[] = { { 46, 47 }, { 47, 89 }, { 88, 89 }, { 89, 179 }, { 178, 179 }, { 179, 359 }, { 359, 719 } };
  unsigned inserted = 0;
  for (const auto &s : steps)
  {
    InsertDistinct(set, inserted, s.count);
    inserted = s.count;
    EXPECT_EQ(s.count, set.Count());
    EXPECT_EQ(s.buckets, set.BucketCount()) << "at " << s.count;
  }
  for (unsigned i = 0; i < inserted; i++)
    ASSERT_TRUE(set.Contains(CTextureRefSet::MakeKey(i % 8, 32 * (i % 64), 32 * ((i / 64) % 64), 32, 64))) << i;
}

TEST_F(TexturesTest, DecodeAllConvertsEveryReferencedTextureThatIsStale)
{
  ASSERT_EQ(OK, textures.AssignSheets(8, 3));
  // Five references are held in place and 300 in a table, so both ways of walking the set are
  // covered.
  for (unsigned count : { 5u, 300u })
  {
    SCOPED_TRACE(count);
    CTextureRefSet set;
    InsertDistinct(set, 0, count);
    textures.UploadTextures(0, 0, 2048, 2048);
    set.DecodeAll(textures);
    std::set<std::tuple<unsigned, unsigned, unsigned>> seen;
    for (const Write &w : writer.writes)
    {
      EXPECT_EQ(32u, w.width);
      EXPECT_EQ(64u, w.height);
      seen.insert({ w.map, w.x, w.y });
    }
    // The two counts together show that no reference was left out and none was converted twice.
    EXPECT_EQ(count, writer.writes.size());
    EXPECT_EQ(count, seen.size());
    writer.writes.clear();
    // Now all current.
    set.DecodeAll(textures);
    // Textures i and i + 64 share a format and overlap, being 64 high but only 32 apart. They
    // still stay current, because each has its own corner block.
    EXPECT_EQ(0u, Conversions());
  }
}

/*
 * Checks how raw scene words decode into addresses, pointers, numbers, fog settings, matrices and
 * culling nodes. Most tests run a table of hand-made inputs, with SCOPED_TRACE identifying the
 * failing row. Tests that need memory fill a SceneFixture, take a view with Memory(), resolve an
 * address to a WordRef and pass that to the decoder. The view keeps raw pointers and sizes from
 * the moment of the call, so the fixture must outlive it and its vectors must not be resized
 * afterwards.
 */
#include "Graphics/Real3DFormat/Real3DFormat.h"
#include "Graphics/Real3DFormat/SceneFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace Real3DFormat;

namespace
{
  enum class Region { None, CullingLow, CullingHigh, Polygon, VROM };

  // Finds the region by pointer identity: a reference belongs to the vector whose start plus
  // Index() equals Data(). None covers both an invalid reference and one that matches no vector,
  // so a wrong base pointer fails the test too.
  Region RegionOf(const SceneFixture &f, const WordRef &ref)
  {
    if (!ref)
      return Region::None;
    const uint32_t *p = ref.Data();
    if (p == f.cullingLow.data() + ref.Index()) return Region::CullingLow;
    if (p == f.cullingHigh.data() + ref.Index()) return Region::CullingHigh;
    if (p == f.polygon.data() + ref.Index()) return Region::Polygon;
    if (p == f.vrom.data() + ref.Index()) return Region::VROM;
    return Region::None;
  }
}

// The rows sit on both sides of each region boundary. Culling high indices count from 0x800000, so
// 0x812345 gives 0x12345, while VROM keeps the whole 24-bit address as its index: model address
// 0x100000 is VROM word 0x100000, not word 0.
TEST(Real3DAddress, CullingAndModelAddressesResolveToTheirRegions)
{
  // Full-size regions, so every in-range address is inside its memory.
  SceneFixture f(kCullingRAMLowWords, kCullingRAMHighWords, kPolygonRAMWords, kVROMWords);
  const SceneMemory m = f.Memory();

  struct Case { bool model; uint32_t address; Region region; size_t index; };
  const Case cases[] = {
    { false, 0x800000, Region::CullingHigh, 0 },
    { false, 0x83FFFF, Region::CullingHigh, 0x3FFFF },
    { false, 0x812345, Region::CullingHigh, 0x12345 },
    { false, 0x840000, Region::None, 0 },
    { false, 0x8FFFFF, Region::None, 0 },
    { false, 0x000000, Region::CullingLow, 0 },
    { false, 0x0FFFFF, Region::CullingLow, 0xFFFFF },
    { false, 0x100000, Region::None, 0 },
    { false, 0x7FFFFF, Region::None, 0 },
    { false, 0x900000, Region::None, 0 },
    { false, 0x01800004, Region::CullingHigh, 4 },   // type bits are not part of the address
    { true, 0x000000, Region::Polygon, 0 },
    { true, 0x0FFFFF, Region::Polygon, 0xFFFFF },
    { true, 0x100000, Region::VROM, 0x100000 },
    { true, 0xFFFFFF, Region::VROM, 0xFFFFFF },
    { true, 0x01234567, Region::VROM, 0x234567 },
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(testing::Message() << (c.model ? "model " : "culling ") << std::hex << c.address);
    const WordRef ref = c.model ? m.ResolveModel(c.address) : m.ResolveCulling(c.address);
    EXPECT_EQ(RegionOf(f, ref), c.region);
    if (c.region != Region::None)
    {
      EXPECT_EQ(ref.Index(), c.index);
    }
  }
}

TEST(Real3DAddress, AddressesPastASmallerRegionAreInvalidAndReadsPastTheEndGiveZero)
{
  // With 8 high words the last valid address is 0x800007, and with 16 low words 0x000010 is the
  // first one past the end. Both bounds therefore come from the attached sizes and not from the
  // full hardware sizes.
  SceneFixture f(16, 8, 16, 16);
  f.cullingHigh[7] = 0xAABBCCDD;
  const SceneMemory m = f.Memory();
  EXPECT_FALSE(m.ResolveCulling(0x800008));
  EXPECT_FALSE(m.ResolveCulling(0x000010));
  const WordRef last = m.ResolveCulling(0x800007);
  ASSERT_TRUE(last);
  EXPECT_EQ(last.Word(0), 0xAABBCCDDu);
  EXPECT_EQ(last.Word(1), 0u);
  EXPECT_EQ(last.WordsLeft(), 1u);
  EXPECT_FALSE(last.Offset(1));
  EXPECT_EQ(WordRef().Word(0), 0u);

  SceneMemory detached;  // nothing attached: everything resolves to nothing
  EXPECT_FALSE(detached.ResolveCulling(0x800000));
  EXPECT_FALSE(detached.ResolveModel(0x000100));
}

// An unknown step such as 0x16 must act as 0x10 in all three functions, giving factor 1/128 and
// word offset 2. The factors are powers of two, so comparing floats exactly is sound.
TEST(Real3DAddress, StepsOtherThanTheFourKnownOnesAreStepOne)
{
  struct Case { int step; int normalised; float factor; unsigned offset; };
  const Case cases[] = {
    { 0x10, 0x10, 1.0f / 128, 2 }, { 0x15, 0x15, 1.0f / 2048, 0 }, { 0x20, 0x20, 1.0f / 2048, 0 },
    { 0x21, 0x21, 1.0f / 2048, 0 }, { 0x16, 0x10, 1.0f / 128, 2 }, { 0x30, 0x10, 1.0f / 128, 2 },
    { 0, 0x10, 1.0f / 128, 2 },
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.step);
    EXPECT_EQ(NormaliseStep(c.step), c.normalised);
    EXPECT_EQ(VertexFactor(c.step), c.factor);
    EXPECT_EQ(NodeWordOffset(c.step), c.offset);
  }
}

// Bit 24 alone means a model, bit 26 alone a list, neither a node, and both together nothing. A
// zero 24-bit address gives None whatever the type bits say.
TEST(Real3DPointers, KindsByBits24And26)
{
  struct Case { uint32_t word; PointerKind kind; };
  const Case cases[] = {
    { 0x00800100, PointerKind::Node },
    { 0x01000200, PointerKind::Model },
    { 0x04800010, PointerKind::List },
    { 0x05800010, PointerKind::None },
    { 0x00000000, PointerKind::None },
    { 0x01000000, PointerKind::None },  // address 0
    { 0x04000000, PointerKind::None },
    { 0x02800100, PointerKind::Node },  // bit 25 is not a kind bit
    { 0x08000010, PointerKind::Node },  // neither are bits 27-31
    { 0xFB000010, PointerKind::Model },
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(testing::Message() << std::hex << c.word);
    EXPECT_EQ(ClassifyPointer(c.word), c.kind);
    EXPECT_EQ(PointerAddress(c.word), c.word & 0xFFFFFF);
    EXPECT_EQ(PointerType(c.word), c.word >> 24);
  }
}

TEST(Real3DPointers, ListLengthEndsAtBit24BeforeAndBit25AfterTheWord)
{
  struct Case { std::vector<uint32_t> words; size_t length; };
  const Case cases[] = {
    { { 0x01000000, 0x00800010 }, 0 },
    { { 0x02800010, 0x00800020 }, 1 },
    { { 0x00800010, 0x00800020, 0x02800030, 0x00800040 }, 3 },
    { { 0x00800010, 0x00000000, 0x01000000 }, 2 },   // address 0 is an entry
    { { 0x00800010, 0x03800020 }, 1 },               // bit 24 wins over bit 25
    { { 0x00800010, 0x00800020, 0x00800030 }, 3 },   // unterminated: stops at the region's end
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.words.size());
    SceneFixture f(4, c.words.size(), 4, 4);
    // Memory() has to come after this assignment, because it copies the vector's data pointer and
    // size.
    f.cullingHigh = c.words;
    EXPECT_EQ(PointerListLength(f.Memory().ResolveCulling(0x800000)), c.length);
  }
  EXPECT_EQ(PointerListLength(WordRef()), 0u);
}

// The upper six bits are a signed exponent and the lower ten a fraction with an implied leading
// one. 0xFC00 has exponent -1 and gives 0.5; 0x0001 gives 1 + 1/1024. Zero input is therefore 1.0,
// and 0x8000 is 2 to the power -32, not a negative number.
TEST(Real3DNumbers, Float16AndFixedPoint)
{
  struct Case { uint16_t value; uint32_t bits; };
  const Case cases[] = {
    { 0x0000, 0x3F800000 },  // 1.0
    { 0x0400, 0x40000000 },  // 2.0
    { 0xFC00, 0x3F000000 },  // 0.5
    { 0x7FFF, 0x4F7FE000 },  // about 4.29e9
    { 0x8000, 0x2F800000 },
    { 0x0001, 0x3F802000 },
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(FloatWord(Real3DFloat16(c.value)), c.bits);
  }
  EXPECT_NEAR(Real3DFloat16(0x7FFF), 4.29e9f, 0.01e9f);

  EXPECT_EQ(Fixed14_2(496 * 4 + 3), 496.75f);
  // 0xFFFF reads as 65535/16, so this format is unsigned, whereas Fixed13_3 is signed: 0xFF9C is
  // -100, and -100/8 is -12.5.
  EXPECT_EQ(Fixed12_4(0xFFFF), 4095.9375f);
  EXPECT_EQ(Fixed13_3(0xFF9C), -12.5f);
  EXPECT_EQ(Fixed13_3(0x0322), 100.25f);

  struct Colour { unsigned index; float r, g, b; };
  // Bit 2 is red, bit 1 green and bit 0 blue, so index 5 is red plus blue.
  const Colour colours[] = { { 0, 0, 0, 0 }, { 1, 0, 0, 1 }, { 2, 0, 1, 0 }, { 4, 1, 0, 0 },
                             { 5, 1, 0, 1 }, { 7, 1, 1, 1 } };
  for (const Colour &c : colours)
  {
    const RGB rgb = ThreeBitColour(c.index);
    EXPECT_EQ(rgb.r, c.r);
    EXPECT_EQ(rgb.g, c.g);
    EXPECT_EQ(rgb.b, c.b);
  }
}

// A non-finite density must clear start and colour as well as density, so no NaN or infinity gets
// through. A finite negative density keeps its magnitude, and start and colour are divided by 255:
// -255 becomes -1 and 51 becomes 0.2.
TEST(Real3DViewport, FogIsSwitchedOffByAnInfiniteOrNaNDensity)
{
  struct Case { float density; bool on; };
  const Case cases[] = {
    { 0.5f, true }, { -0.5f, true }, { 0.0f, true },
    { std::numeric_limits<float>::infinity(), false },
    { -std::numeric_limits<float>::infinity(), false },
    { std::numeric_limits<float>::quiet_NaN(), false },
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.density);
    ViewportNode vp;
    vp.fogRed = 255;
    vp.fogGreen = 51;
    vp.fogBlue = 0;
    vp.fogStart = -255;
    vp.fogDensity = c.density;
    const FogParams fog = ViewportFog(vp);
    EXPECT_EQ(fog.density, c.on ? std::fabs(c.density) : 0.0f);
    EXPECT_EQ(fog.start, c.on ? -1.0f : 0.0f);
    EXPECT_EQ(fog.colour.r, c.on ? 1.0f : 0.0f);
    EXPECT_EQ(fog.colour.g, c.on ? 0.2f : 0.0f);
  }
}

TEST(Real3DMatrix, MatrixIndexPastTheRegionReadsAsZeroAndIsReported)
{
  SceneFixture f(4, 30, 4, 4);
  // Each word holds its index plus one, so a result tells which word it came from. Matrix 1 starts
  // at word 12: its first word, 13, lands in m[12] as translation, and its fourth, 16, in m[0].
  for (size_t i = 0; i < 30; i++)
    f.cullingHigh[i] = FloatWord(float(i + 1));
  const WordRef table = f.Memory().ResolveCulling(0x800000);
  float m[16];
  EXPECT_TRUE(ReadMatrix(table, 1, m));
  EXPECT_EQ(m[12], 13.0f);
  EXPECT_EQ(m[0], 16.0f);

  // Matrix 2 covers words 24-35; only 24-29 exist.
  EXPECT_FALSE(ReadMatrix(table, 2, m));
  EXPECT_EQ(m[12], 25.0f);  // w0
  EXPECT_EQ(m[13], 26.0f);  // w1
  EXPECT_EQ(m[0], 28.0f);   // w3
  EXPECT_EQ(m[8], 30.0f);   // w5
  EXPECT_EQ(m[1], 0.0f);    // w6, past the end
  EXPECT_EQ(m[10], 0.0f);   // w11
  // This element is a constant of the expanded matrix, not a table word, so it stays 1 even when
  // words are missing.
  EXPECT_EQ(m[15], 1.0f);

  EXPECT_FALSE(ReadMatrix(table, 0xFFF, m));
  EXPECT_EQ(m[0], 0.0f);
  EXPECT_FALSE(ReadMatrix(WordRef(), 0, m));
}

TEST(Real3DCullingNode, ColourTableAddressAndIndirectChild)
{
  SceneFixture f(64, 64, 4, 4);
  // Node at culling low 0x10, step 2.0: colour table address 0xABCDE.
  const uint32_t address = 0xABCDE;
  uint32_t *node = &f.cullingLow[0x10];
  node[0] = 0x0D;                               // bits 0 and 2 (sets table), 3 (indirect)
  // The 20-bit address is split: bits 0-12 here, 13-16 in word 7 and 17-19 in word 8. The flag
  // 0x20000000 overlaps address bit 10, which 0xABCDE already has set; an address with that bit
  // clear would not read back equal.
  node[3] = (address & 0x1FFF) << 19 | 0x20000000 | 5;
  node[7] = ((address >> 13) & 0xF) << 28 | 0x00800020;
  node[8] = ((address >> 17) & 7) << 25;
  f.cullingHigh[0x20] = 0xFF000030;             // the indirect word: child address 0x30
  const SceneMemory m = f.Memory();
  const CullingNode n = DecodeCullingNode(m.ResolveCulling(0x10), 0x20);
  EXPECT_TRUE(n.SetsColourTable());
  EXPECT_TRUE(n.IndirectChild());
  EXPECT_EQ(n.ColourTableAddress(), address);
  EXPECT_TRUE(n.IndirectChildIsNode());
  EXPECT_EQ(n.MatrixIndex(), 5u);
  EXPECT_EQ(ReadIndirectChild(m, n), std::optional<uint32_t>(0x30));

  CullingNode unresolved = n;
  // Culling address 0x900000 lies in no region, so the result must be empty rather than a child
  // address of 0.
  unresolved.word7 = 0x00900000;
  EXPECT_EQ(ReadIndirectChild(m, unresolved), std::nullopt);
}

// A node is ignored when bits 0 and 1 are both clear, even if bit 2 is set. The sibling is
// suppressed only with bits 1 and 2 set and bit 0 clear: 0x06 does so, 0x02 and 0x07 do not.
TEST(Real3DCullingNode, NodeFlags)
{
  struct Case { uint32_t word0; bool ignored, siblingSuppressed, colourTable, indirect, translation; };
  const Case cases[] = {
    { 0x00, true, false, false, false, false },
    { 0x04, true, false, true, false, false },
    { 0x01, false, false, false, false, false },
    { 0x02, false, false, false, false, false },
    { 0x06, false, true, true, false, false },
    { 0x0E, false, true, true, true, false },
    { 0x07, false, false, true, false, false },
    { 0x13, false, false, false, false, true },
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.word0);
    CullingNode n;
    n.word0 = c.word0;
    EXPECT_EQ(n.Ignored(), c.ignored);
    EXPECT_EQ(n.SiblingSuppressed(), c.siblingSuppressed);
    EXPECT_EQ(n.SetsColourTable(), c.colourTable);
    EXPECT_EQ(n.IndirectChild(), c.indirect);
    EXPECT_EQ(n.TranslationOnly(), c.translation);
  }
}

#include "Graphics/Real3DFormat/Real3DFormat.h"
#include "Graphics/Real3DFormat/SceneFixture.h"

#include <gtest/gtest.h>

using namespace Real3DFormat;

TEST(Real3DModel, WrapModeTable)
{
  struct Case { bool mirror, repeat, alphaTest; WrapMode mode; };
  const Case cases[] = {
    { false, false, false, WrapClamp }, { false, false, true, WrapClamp },
    { false, true, false, WrapRepeat }, { false, true, true, WrapClamp },
    { true, false, false, WrapMirrorClamp }, { true, false, true, WrapMirrorClamp },
    { true, true, false, WrapMirror }, { true, true, true, WrapMirrorClamp },
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.mirror << c.repeat << c.alphaTest);
    EXPECT_EQ(WrapModeOf(c.mirror, c.repeat, c.alphaTest), c.mode);
    // The same through the header bits: u from word 2 bit 1 and word 3 bit 7,
    // v from word 2 bit 0 and word 3 bit 6.
    PolygonHeader u, v;
    u.word[2] = c.mirror ? 0x02 : 0;
    u.word[3] = c.repeat ? 0x80 : 0;
    v.word[2] = c.mirror ? 0x01 : 0;
    v.word[3] = c.repeat ? 0x40 : 0;
    u.word[6] = v.word[6] = c.alphaTest ? 0x80000000 : 0;
    EXPECT_EQ(u.WrapModeU(), c.mode);
    EXPECT_EQ(v.WrapModeV(), c.mode);
  }
}

TEST(Real3DModel, HeaderFieldsOfWordSix)
{
  struct Case { uint32_t word6; unsigned format, effective; bool inverted, textureAlpha; };
  const Case cases[] = {
    { 1u << 7, 1, 1, false, false },
    { 0x80000000 | 1u << 7, 1, 8, false, false },
    { 0x80000000 | 4u << 7, 4, 11, false, false },
    { 0x80000000 | 5u << 7, 5, 5, false, false },
    { 0x80000000 | 7u << 7, 7, 7, false, false },
    { 0x80000000, 0, 0, false, false },
    { 0x02000000, 0, 0, true, false },
    { 0x82000000, 0, 0, true, false },   // bit 31 is not part of the inversion field
    { 0x06000000, 0, 0, false, false },
    { 0x00000004, 0, 0, false, true },
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(testing::Message() << std::hex << c.word6);
    PolygonHeader h;
    h.word[6] = c.word6;
    EXPECT_EQ(h.TextureFormat(), c.format);
    EXPECT_EQ(h.EffectiveTextureFormat(), c.effective);
    EXPECT_EQ(h.TextureInverted(), c.inverted);
    EXPECT_EQ(h.TextureAlpha(), c.textureAlpha);
  }
}

TEST(Real3DModel, ShadingAndVertexConversions)
{
  PolygonHeader h;
  h.word[1] = 0x20;                 // fixed shading alone
  EXPECT_TRUE(h.FixedShading());
  h.word[1] = 0x28;                 // with smooth shading it does not apply
  EXPECT_FALSE(h.FixedShading());
  EXPECT_TRUE(h.SmoothShading());
  h.word[1] = 0;
  EXPECT_EQ(h.TexCoordScale(), 0.125f);

  EXPECT_EQ(VertexNormalComponent(127), 1.0f);
  EXPECT_EQ(VertexNormalComponent(-128), -1.0f);
  EXPECT_EQ(VertexNormalComponent(0), 1.0f / 255.0f);
  EXPECT_EQ(ShadeValue(int8_t(0xFF), true), -1.0f / 255.0f);
  EXPECT_EQ(ShadeValue(int8_t(0xFF), false), 1.0f);
  EXPECT_EQ(ShadeValue(int8_t(0x80), false), 128.0f / 255.0f);

  EXPECT_EQ(FaceNormalComponent(0x80000000), -2.0f);  // -0x800000 x 2^-22
  EXPECT_EQ(Signed24(0xFFFFFF00), -1);
  EXPECT_EQ(Signed24(0x7FFFFFFF), 0x7FFFFF);

  struct Micro { unsigned n, x, y; };
  const Micro micro[] = { { 0, 0, 0 }, { 1, 0, 128 }, { 2, 128, 0 }, { 3, 128, 128 },
                          { 4, 0, 256 }, { 5, 0, 384 }, { 6, 128, 256 }, { 7, 128, 384 } };
  for (const Micro &m : micro)
  {
    EXPECT_EQ(MicroTexturePosition(m.n).x, m.x) << m.n;
    EXPECT_EQ(MicroTexturePosition(m.n).y, m.y) << m.n;
  }
}

TEST(Real3DModel, ColourTableEntriesPastPolygonRAMReadAsZero)
{
  SceneFixture f(4, 4, 1100, 4);
  f.polygon[1024 + 5] = 0x00102030;
  f.polygon[1099] = 0x00FFFFFF;
  const SceneMemory m = f.Memory();
  EXPECT_EQ(ColourTableEntry(m, kInitialColourTableAddress, 5), 0x00102030u);
  EXPECT_EQ(ColourTableEntry(m, kInitialColourTableAddress, 75), 0x00FFFFFFu);
  EXPECT_EQ(ColourTableEntry(m, kInitialColourTableAddress, 76), 0u);
  EXPECT_EQ(ColourTableEntry(m, 0xFFFFF, 0xFFF), 0u);

  PolygonHeader h;
  h.word[4] = 0xFFF00 | 0xAB000000;
  EXPECT_EQ(h.ColourTableIndex(), 0xFFFu);
}

TEST(Real3DModel, ReaderStopsAtEndMarkerZeroWordSixOrRegionEnd)
{
  // Three triangles, the third marked last: the reader visits exactly three.
  {
    SceneFixture f(4, 4, 64, 4);
    for (unsigned p = 0; p < 3; p++)
    {
      f.polygon[p * 19 + 6] = 0x800000;
      if (p == 2)
        f.polygon[p * 19 + 1] = 0x04;
    }
    CModelReader r(f.Memory().ResolveModel(0));
    unsigned count = 1;
    while (r.Next())
      count++;
    EXPECT_EQ(count, 3u);
  }
  // A header whose word 6 is zero is not a polygon.
  {
    SceneFixture f(4, 4, 64, 4);
    f.polygon[6] = 0x800000;
    CModelReader r(f.Memory().ResolveModel(0));
    EXPECT_TRUE(r.AtPolygon());
    EXPECT_FALSE(r.Next());
    SceneFixture empty(4, 4, 64, 4);
    EXPECT_FALSE(CModelReader(empty.Memory().ResolveModel(0)).AtPolygon());
  }
  // A model without an end marker that runs to the end of VROM stops there.
  {
    SceneFixture f(4, 4, 4, 0x100000 + 7 * 19 + 10);
    for (size_t i = 0x100000; i < f.vrom.size(); i++)
      f.vrom[i] = 0x00800000;         // every word 6 non-zero, no last bit, triangles
    CModelReader r(f.Memory().ResolveModel(0x100000));
    unsigned count = 1;
    while (r.Next())
      count++;
    // Headers at 0, 19, 38, ...: the last whole header starts at 19 x 7 = 133.
    EXPECT_EQ(count, 8u);
    EXPECT_EQ(r.NewVertex(0).x, 0);
  }
  // A triangle that claims four shared vertices stores none.
  {
    PolygonHeader h;
    h.word[0] = 0xF;
    EXPECT_EQ(h.SharedCount(), 4u);
    EXPECT_EQ(h.NewVertexCount(), 0u);
    h.word[0] = 0x4F;
    EXPECT_EQ(h.NewVertexCount(), 0u);
    h.word[0] = 0x45;
    EXPECT_EQ(h.NewVertexCount(), 2u);
  }
}

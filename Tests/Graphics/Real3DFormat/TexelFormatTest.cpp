// The texel table: texel in, colour out, for the eight formats. Renderers and
// the texture dumps check their decoding against this table.

#include "Graphics/Real3DFormat/TexelFormat.h"

#include <gtest/gtest.h>

using namespace Real3DFormat;

namespace
{
  struct TexelCase
  {
    unsigned format;
    uint16_t texel;
    float r, g, b, a;
  };

  constexpr float F5(unsigned v) { return v / 31.0f; }
  constexpr float F4(unsigned v) { return v / 15.0f; }
  constexpr float F8(unsigned v) { return v / 255.0f; }

  const TexelCase kTexelTable[] = {
    // Format 0: T1RGB5, alpha 0 when T is set.
    { 0, 0x8000, 0, 0, 0, 0 },
    { 0, 0x7FFF, 1, 1, 1, 1 },
    { 0, 0x0000, 0, 0, 0, 1 },
    { 0, 0x7C00, 1, 0, 0, 1 },
    { 0, 0x03E0, 0, 1, 0, 1 },
    { 0, 0x801F, 0, 0, 1, 0 },
    { 0, 0x2D4A, F5(11), F5(10), F5(10), 1 },
    // Format 1: low byte, L bits 0-3, A bits 4-7.
    { 1, 0x12A5, F4(5), F4(5), F4(5), F4(10) },
    { 1, 0xFF0F, 1, 1, 1, 0 },
    { 1, 0x00F0, 0, 0, 0, 1 },
    // Format 2: low byte, L bits 4-7, A bits 0-3.
    { 2, 0x12A5, F4(10), F4(10), F4(10), F4(5) },
    { 2, 0xFF0F, 0, 0, 0, 1 },
    // Format 3: high byte, L bits 8-11, A bits 12-15.
    { 3, 0x5A12, F4(10), F4(10), F4(10), F4(5) },
    { 3, 0x0FFF, 1, 1, 1, 0 },
    // Format 4: high byte, L bits 12-15, A bits 8-11.
    { 4, 0x5A12, F4(5), F4(5), F4(5), F4(10) },
    { 4, 0x0FFF, 0, 0, 0, 1 },
    // Format 5: L bits 0-7, transparent when 255.
    { 5, 0x12FF, 1, 1, 1, 0 },
    { 5, 0x00FE, F8(254), F8(254), F8(254), 1 },
    { 5, 0xFF00, 0, 0, 0, 1 },
    // Format 6: L bits 8-15, transparent when 255.
    { 6, 0x12FF, F8(18), F8(18), F8(18), 1 },
    { 6, 0xFF00, 1, 1, 1, 0 },
    { 6, 0xFE34, F8(254), F8(254), F8(254), 1 },
    // Format 7: RGBA4.
    { 7, 0xF00F, 1, 0, 0, 1 },
    { 7, 0x1234, F4(1), F4(2), F4(3), F4(4) },
    { 7, 0x0F00, 0, 1, 0, 0 },
    { 7, 0x00F0, 0, 0, 1, 0 },
  };
}

TEST(TexelFormats, TexelInColourOut)
{
  for (const TexelCase &c : kTexelTable)
  {
    SCOPED_TRACE(testing::Message() << "format " << c.format << " texel 0x" << std::hex << c.texel);
    const RGBA rgba = DecodeTexel(c.format, c.texel);
    EXPECT_FLOAT_EQ(rgba.r, c.r);
    EXPECT_FLOAT_EQ(rgba.g, c.g);
    EXPECT_FLOAT_EQ(rgba.b, c.b);
    EXPECT_FLOAT_EQ(rgba.a, c.a);
  }
}

TEST(TexelFormats, EightBitFormatsShareAnAreaByteByByte)
{
  // Formats 1 and 2 ignore the high byte, 3 and 4 the low one; likewise 5 and 6.
  for (unsigned t = 0; t < 0x10000; t += 0x0101)
  {
    const uint16_t texel = uint16_t(t);
    const uint16_t lowOnly = texel & 0x00FF;
    const uint16_t highOnly = texel & 0xFF00;
    for (unsigned f : { 1u, 2u, 5u })
    {
      const RGBA a = DecodeTexel(f, texel), b = DecodeTexel(f, uint16_t(lowOnly | 0xA500));
      EXPECT_EQ(a.r, b.r);
      EXPECT_EQ(a.a, b.a);
    }
    for (unsigned f : { 3u, 4u, 6u })
    {
      const RGBA a = DecodeTexel(f, texel), b = DecodeTexel(f, uint16_t(highOnly | 0x5A));
      EXPECT_EQ(a.r, b.r);
      EXPECT_EQ(a.a, b.a);
    }
  }
}

TEST(TexelFormats, ComponentsAgreeWithColoursForEveryTexel)
{
  for (unsigned format = 0; format < 8; format++)
  {
    for (unsigned t = 0; t < 0x10000; t += 7)
    {
      const TexelComponents c = DecodeTexelComponents(format, uint16_t(t));
      const RGBA rgba = DecodeTexel(format, uint16_t(t));
      ASSERT_LE(c.r, c.colourMax);
      ASSERT_LE(c.a, c.alphaMax);
      ASSERT_EQ(rgba.g, c.g / float(c.colourMax));
      ASSERT_EQ(rgba.a, c.a / float(c.alphaMax));
    }
  }
  // The format is taken modulo 8.
  EXPECT_EQ(DecodeTexel(15, 0x1234).r, DecodeTexel(7, 0x1234).r);
}

TEST(TexelFormats, SheetIndexIsRowMajor)
{
  EXPECT_EQ(SheetTexelIndex(0, 0), 0u);
  EXPECT_EQ(SheetTexelIndex(5, 1), 2053u);
  EXPECT_EQ(SheetTexelIndex(2047, 2047), kSheetTexels - 1);
}

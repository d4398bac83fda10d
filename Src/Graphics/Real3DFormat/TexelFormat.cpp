/*
 * Splits 16-bit texels into integer components and scales them to RGBA. DecodeTexelComponents
 * picks the bit fields by format, and DecodeTexel divides its result by the full-scale values it
 * carries, so both give the same texel.
 */
#include "Graphics/Real3DFormat/TexelFormat.h"

namespace Real3DFormat
{
  namespace
  {
    // Keeps just the low four bits of each argument, so callers only shift: texel 0x00A3 as
    // TexelA4L4Low gives luminance 3 and alpha 10.
    TexelComponents Luminance4(unsigned l, unsigned a)
    {
      TexelComponents c;
      c.r = c.g = c.b = uint8_t(l & 0xF);
      c.a = uint8_t(a & 0xF);
      c.colourMax = 15;
      c.alphaMax = 15;
      return c;
    }

    TexelComponents Luminance8(unsigned l)
    {
      TexelComponents c;
      c.r = c.g = c.b = uint8_t(l);
      // The value 255 is the transparency key, yet the colour components still hold 255.
      c.a = (l & 0xFF) == 0xFF ? 0 : 1;
      c.colourMax = 255;
      c.alphaMax = 1;
      return c;
    }
  }

  TexelComponents DecodeTexelComponents(unsigned format, uint16_t t)
  {
    switch (format & 7)
    {
    case TexelT1RGB5:
    default:
    {
      TexelComponents c;
      c.r = uint8_t((t >> 10) & 31);
      c.g = uint8_t((t >> 5) & 31);
      c.b = uint8_t(t & 31);
      // The T bit means transparent, so alpha is its inverse: 0x7C00 is opaque full red and 0xFC00
      // the same red with alpha 0.
      c.a = (t & 0x8000) ? 0 : 1;
      c.colourMax = 31;
      c.alphaMax = 1;
      return c;
    }
    case TexelA4L4Low:
      return Luminance4(t, t >> 4);
    case TexelL4A4Low:
      return Luminance4(t >> 4, t);
    case TexelA4L4High:
      return Luminance4(t >> 8, t >> 12);
    case TexelL4A4High:
      return Luminance4(t >> 12, t >> 8);
    case TexelL8Low:
      return Luminance8(t & 0xFF);
    case TexelL8High:
      return Luminance8(t >> 8);
    case TexelRGBA4:
    {
      TexelComponents c;
      c.r = uint8_t(t >> 12);
      c.g = uint8_t((t >> 8) & 0xF);
      c.b = uint8_t((t >> 4) & 0xF);
      c.a = uint8_t(t & 0xF);
      c.colourMax = 15;
      c.alphaMax = 15;
      return c;
    }
    }
  }

  RGBA DecodeTexel(unsigned format, uint16_t texel)
  {
    const TexelComponents c = DecodeTexelComponents(format, texel);
    const float cm = float(c.colourMax);
    const float am = float(c.alphaMax);
    return RGBA{ c.r / cm, c.g / cm, c.b / cm, c.a / am };
  }

  SheetPosition MicroTexturePosition(unsigned n)
  {
    // For example, n = 5 gives (0, 384) and n = 6 gives (128, 256).
    n &= 7;
    // x alternates 0, 0, 128, 128; y steps 0, 128 within each half of the set,
    // the second four lying 256 texels lower.
    return SheetPosition{ (n & 2) ? 128u : 0u, ((n & 1) ? 128u : 0u) + ((n & 4) ? 256u : 0u) };
  }
}

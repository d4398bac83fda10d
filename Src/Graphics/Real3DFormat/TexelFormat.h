#ifndef INCLUDED_GRAPHICS_REAL3DFORMAT_TEXELFORMAT_H
#define INCLUDED_GRAPHICS_REAL3DFORMAT_TEXELFORMAT_H

// The texture sheet (2048 x 2048 16-bit texels, row by row) and the eight
// texel formats named by a polygon's texture format field. DecodeTexel is the
// reference conversion to RGBA that every texture decoder follows;
// DecodeTexelComponents gives the same texel as integer components with
// their full-scale values, for converters that work in integers.

#include <cstddef>
#include <cstdint>

namespace Real3DFormat
{
  constexpr unsigned kSheetWidth = 2048;
  constexpr unsigned kSheetHeight = 2048;
  constexpr unsigned kTexturePageHeight = 1024;
  constexpr size_t kSheetTexels = size_t(kSheetWidth) * kSheetHeight;

  // Texel (x, y) of the sheet.
  constexpr size_t SheetTexelIndex(unsigned x, unsigned y) { return size_t(y) * kSheetWidth + x; }

  enum TexelFormat : unsigned
  {
    TexelT1RGB5 = 0,   // bit 15 T, 10-14 R, 5-9 G, 0-4 B
    TexelA4L4Low = 1,  // low byte: bits 0-3 L, 4-7 A
    TexelL4A4Low = 2,  // low byte: bits 4-7 L, 0-3 A
    TexelA4L4High = 3, // high byte: bits 8-11 L, 12-15 A
    TexelL4A4High = 4, // high byte: bits 12-15 L, 8-11 A
    TexelL8Low = 5,    // bits 0-7 L, transparent when 255
    TexelL8High = 6,   // bits 8-15 L, transparent when 255
    TexelRGBA4 = 7     // bits 12-15 R, 8-11 G, 4-7 B, 0-3 A
  };

  // Integer components of a texel; colour components run from 0 to
  // colourMax, alpha from 0 to alphaMax (1 for the formats whose alpha is a
  // transparency bit or key).
  struct TexelComponents
  {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    uint8_t colourMax = 1;
    uint8_t alphaMax = 1;
  };

  struct RGBA
  {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
  };

  // Format is taken modulo 8.
  TexelComponents DecodeTexelComponents(unsigned format, uint16_t texel);
  RGBA DecodeTexel(unsigned format, uint16_t texel);

  // Offset of micro-texture n (0 to 7, 128 x 128 texels) from the start of
  // the page that holds it.
  struct SheetPosition
  {
    unsigned x = 0;
    unsigned y = 0;
  };

  SheetPosition MicroTexturePosition(unsigned n);
}

#endif

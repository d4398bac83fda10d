/*
 * Draws the enabled tile layers on the CPU into a bottom and a top surface. For each surface,
 * DrawSurface goes from layer 3 down to layer 0, so lower numbers end up in front, and picks a
 * DrawLayer variant by colour depth and by whether the layer is the first. That first layer writes
 * every pixel, which is why the surfaces are not cleared beforehand. DrawLayer then works line by
 * line, applying scroll, line mask and palette.
 */
#include "Graphics/Render2DLayers.h"

namespace
{
  constexpr unsigned kLayerConfigReg = 0x20 / 4;
  constexpr unsigned kLayerReg = 0x60 / 4;
  constexpr unsigned kLineScrollWord = 0xF6000 / 4;
  constexpr unsigned kLineScrollLayerWords = 0x400 / 4;
  constexpr unsigned kLineMaskWord = 0xF7000 / 4;
  constexpr unsigned kNameTableWord = 0xF8000 / 4;
  constexpr unsigned kNameTableLayerWords = 0x2000 / 4;

  // The 8 pixels of one tile line as colour indices, leftmost first.
  struct TileLine
  {
    uint64_t pattern;     // 4-bit: 8 nibbles in bits 0-31; 8-bit: 8 bytes
    unsigned paletteBase;
  };

  template <bool FourBit>
  inline TileLine FetchTileLine(const uint32_t *vram, unsigned entry, unsigned line)
  {
    if constexpr (FourBit)
    {
      // Bit 15 of the entry becomes the lowest bit of the tile number: 0x8003 gives tile 7, whose
      // eight lines take one word each from word 56.
      const unsigned tile = ((entry & 0x3FFF) << 1) | (entry >> 15);
      return { vram[tile * 8 + line], entry & 0x7FF0 };
    }
    else
    {
      // A tile takes 16 words, two per line, the first holding the four leftmost pixels.
      const unsigned word = (entry & 0x3FFF) * 16 + line * 2;
      return { uint64_t(vram[word]) << 32 | vram[word + 1], entry & 0x7F00 };
    }
  }

  // The leftmost pixel sits in the highest bits. The palette base has its low 4 or 8 bits clear,
  // so the sum stays at or below 0x7FFF.
  template <bool FourBit>
  inline unsigned PixelIndex(const TileLine &t, unsigned pixel)
  {
    if constexpr (FourBit)
      return t.paletteBase + unsigned((t.pattern >> (28 - 4 * pixel)) & 0xF);
    else
      return t.paletteBase + unsigned((t.pattern >> (56 - 8 * pixel)) & 0xFF);
  }

  template <bool Opaque, bool FourBit>
  void DrawLayer(const TileLayerSources &src, unsigned layer, uint32_t *surface)
  {
    const uint32_t *vram = src.vram;
    const uint32_t *palette = src.palette[layer >> 1];
    const uint32_t reg = src.regs[kLayerReg + layer];
    const uint32_t *lineScroll = vram + kLineScrollWord + kLineScrollLayerWords * layer;
    const uint32_t *lineMask = vram + kLineMaskWord;
    const uint32_t *nameTable = vram + kNameTableWord + kNameTableLayerWords * layer;
    const bool perLineScroll = (reg & 0x8000) != 0;
    const unsigned vScroll = (reg >> 16) & 0x1FF;
    // Layers 0 and 1 share the upper half of a mask word, 2 and 3 the lower. The odd layer of each
    // pair inverts it, so the two show in complementary strips.
    const unsigned maskShift = layer < 2 ? 16 : 0;
    const unsigned maskInvert = (layer & 1) ? 0xFFFF : 0;

    for (unsigned y = 0; y < kTileSurfaceHeight; y++)
    {
      // Each scroll word serves two lines: the even one uses the low half, the odd one the high
      // half.
      const unsigned hScroll = perLineScroll ? (lineScroll[y / 2] >> ((y & 1) * 16)) & 0x1FF : reg & 0x1FF;
      const unsigned ty = vScroll + y;
      const uint32_t *rowEntries = nameTable + ((ty / 8) & 63) * 32;
      const unsigned tileLine = ty & 7;
      const unsigned mask = ((lineMask[y] >> maskShift) & 0xFFFF) ^ maskInvert;
      uint32_t *out = surface + y * kTileSurfaceWidth;

      unsigned x = 0;
      unsigned tx = hScroll;
      while (x < kTileSurfaceWidth)
      {
        const unsigned column = (tx / 8) & 63;
        // Unlike the line scroll values, the even column is in the high half of the word.
        const unsigned entry = (rowEntries[column / 2] >> ((column & 1) ? 0 : 16)) & 0xFFFF;
        const TileLine t = FetchTileLine<FourBit>(vram, entry, tileLine);
        // Only the first tile can start partway: a scroll of 5 draws its pixels 5 to 7, and later
        // tiles start at 0. The test on x cuts off the last tile at the surface edge.
        for (unsigned pixel = tx & 7; pixel < 8 && x < kTileSurfaceWidth; pixel++, x++, tx++)
        {
          // Each mask bit covers 32 pixels, from bit 15 at the left; x = 495 uses bit 0.
          const bool shown = (mask >> (15 - x / 32)) & 1;
          const uint32_t colour = palette[PixelIndex<FourBit>(t, pixel)];
          // The first layer stores 0 where it is masked, erasing the previous frame. Later layers
          // must skip masked and zero-alpha pixels to keep what lies behind them.
          if constexpr (Opaque)
            out[x] = shown ? colour : 0;
          else if (shown && (colour >> 24) != 0)
            out[x] = colour;
        }
      }
    }
  }

  // Draws the enabled layers of one surface; true when there was any.
  bool DrawSurface(const TileLayerSources &src, bool top, uint32_t *surface)
  {
    const uint32_t config = src.regs[kLayerConfigReg];
    bool first = true;
    for (int layer = 3; layer >= 0; layer--)
    {
      if ((src.regs[kLayerReg + layer] & 0x80000000) == 0)
        continue;
      // Bits 8-11 assign each layer to a surface, a set bit meaning the top one.
      if (((config >> (8 + layer)) & 1) != unsigned(top))
        continue;
      const bool fourBit = (config >> (12 + layer)) & 1;
      if (first)
        fourBit ? DrawLayer<true, true>(src, layer, surface) : DrawLayer<true, false>(src, layer, surface);
      else
        fourBit ? DrawLayer<false, true>(src, layer, surface) : DrawLayer<false, false>(src, layer, surface);
      first = false;
    }
    // When no layer was drawn, the surface still holds its older pixels, so the caller must heed
    // this result.
    return !first;
  }
}

TileLayerContent DrawTileLayers(const TileLayerSources &sources, uint32_t *topSurface, uint32_t *bottomSurface)
{
  TileLayerContent content;
  // If any source or surface is missing, neither surface is touched and the default content is
  // returned.
  if (!sources.regs || !sources.vram || !sources.palette[0] || !sources.palette[1] || !topSurface || !bottomSurface)
    return content;
  content.bottom = DrawSurface(sources, false, bottomSurface);
  content.top = DrawSurface(sources, true, topSurface);
  return content;
}

#ifndef INCLUDED_GRAPHICS_RENDER2DLAYERS_H
#define INCLUDED_GRAPHICS_RENDER2DLAYERS_H

// The tile generator's layers drawn on the CPU (Render2DLayers.cpp).
//
// Registers and VRAM as drawn (byte offsets; registers and VRAM read as
// host-order 32-bit words):
//   register 0x20           bits 8-11: layer 0-3 goes to the top surface (else
//                           the bottom); bits 12-15: layer 0-3 has 4-bit tiles
//                           (else 8-bit)
//   register 0x60 + 4 * n   layer n: bit 31 enabled, bit 15 per-line horizontal
//                           scroll, bits 0-8 horizontal and 16-24 vertical scroll
//   VRAM 0xF6000 + 0x400 n  line scroll table: 16 bits per line, line y in the
//                           low half of word y / 2 for even y, the high half
//                           for odd y; bits 0-8 the horizontal scroll
//   VRAM 0xF7000 + 4 * y    line mask: bits 16-31 layers 0/1, bits 0-15 layers
//                           2/3; bit 15 - x / 32 shows pixel x (inverted for
//                           layers 1 and 3)
//   VRAM 0xF8000 + 0x2000 n name table: 64 x 64 16-bit entries; column n of a
//                           row is the high half of word n / 2 for even n, the
//                           low half for odd n
//   4-bit tiles             word (tile * 8 + line), tile = (entry & 0x3FFF) * 2
//                           + entry bit 15; leftmost pixel in bits 28-31;
//                           colour (entry & 0x7FF0) + nibble
//   8-bit tiles             words (entry & 0x3FFF) * 16 + line * 2 and the next;
//                           leftmost pixel in bits 24-31 of the first; colour
//                           (entry & 0x7F00) + byte
// Layers 0 and 1 take their colours from palette A, layers 2 and 3 from
// palette B. The map wraps at 512 x 512 pixels.

#include <cstdint>

constexpr unsigned kTileSurfaceWidth = 496;
constexpr unsigned kTileSurfaceHeight = 384;
constexpr unsigned kTileSurfacePixels = kTileSurfaceWidth * kTileSurfaceHeight;

struct TileLayerSources
{
  const uint32_t *regs = nullptr;     // 64 registers
  const uint32_t *vram = nullptr;     // 0x120000 bytes
  const uint32_t *palette[2] = { nullptr, nullptr };  // A, B: 0x8000 colours each
};

// Which surfaces got at least one layer this frame.
struct TileLayerContent
{
  bool top = false;
  bool bottom = false;
};

// Draws the enabled layers, 3 down to 0, into the bottom surface (layers
// whose top bit is clear) and the top surface (top bit set). In each surface
// the first layer drawn replaces every pixel (0 where its mask hides it); the
// following ones write only shown pixels whose colour has a non-zero alpha.
// A surface that gets no layer is left as it was. Each surface holds
// kTileSurfacePixels colours, row 0 at the top.
TileLayerContent DrawTileLayers(const TileLayerSources &sources, uint32_t *topSurface, uint32_t *bottomSurface);

#endif

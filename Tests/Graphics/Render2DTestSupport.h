#ifndef INCLUDED_TESTS_GRAPHICS_RENDER2DTESTSUPPORT_H
#define INCLUDED_TESTS_GRAPHICS_RENDER2DTESTSUPPORT_H

// A tile generator's memories as the 2D renderer reads them, with setters in
// the layout the renderer draws: layer registers, name tables, tile patterns,
// line scroll and line mask tables, and the two palettes.

#include "Graphics/Render2DLayers.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Render2DTest
{
  class CTileScene
  {
  public:
    CTileScene()
      : regs(64, 0)
      , vram(0x120000 / 4, 0)
      , paletteA(0x8000, 0)
      , paletteB(0x8000, 0)
    {
      // Layers 0 and 2 shown on every line, so their partners 1 and 3 hidden,
      // unless a test masks them otherwise.
      for (unsigned y = 0; y < 384; y++)
        SetLineMask(y, 0xFFFFFFFF);
    }

    TileLayerSources Sources() const
    {
      TileLayerSources s;
      s.regs = regs.data();
      s.vram = vram.data();
      s.palette[0] = paletteA.data();
      s.palette[1] = paletteB.data();
      return s;
    }

    // Layer register: enabled, scrolls, per-line scroll.
    void EnableLayer(unsigned layer, unsigned hScroll = 0, unsigned vScroll = 0, bool perLine = false)
    {
      regs[0x60 / 4 + layer] = 0x80000000u | (vScroll & 0x1FF) << 16 | (perLine ? 0x8000u : 0) | (hScroll & 0x1FF);
    }
    void SetTop(unsigned layer, bool top) { SetConfigBit(8 + layer, top); }
    void Set4Bit(unsigned layer, bool fourBit) { SetConfigBit(12 + layer, fourBit); }

    void SetEntry(unsigned layer, unsigned row, unsigned column, uint16_t entry)
    {
      uint32_t &word = vram[0xF8000 / 4 + 0x800 * layer + row * 32 + column / 2];
      const unsigned shift = (column & 1) ? 0 : 16;
      word = (word & ~(0xFFFFu << shift)) | uint32_t(entry) << shift;
    }
    void FillLayer(unsigned layer, uint16_t entry)
    {
      for (unsigned row = 0; row < 64; row++)
        for (unsigned column = 0; column < 64; column++)
          SetEntry(layer, row, column, entry);
    }

    // 4-bit tile number (entry & 0x3FFF) * 2 + entry bit 15.
    void Set4BitLine(unsigned tile, unsigned line, const std::array<uint8_t, 8> &nibbles)
    {
      uint32_t word = 0;
      for (unsigned p = 0; p < 8; p++)
        word |= uint32_t(nibbles[p] & 0xF) << (28 - 4 * p);
      vram[tile * 8 + line] = word;
    }
    void Set4BitTile(unsigned tile, uint8_t nibble)
    {
      for (unsigned line = 0; line < 8; line++)
        Set4BitLine(tile, line, { nibble, nibble, nibble, nibble, nibble, nibble, nibble, nibble });
    }
    // 8-bit tile number entry & 0x3FFF.
    void Set8BitLine(unsigned tile, unsigned line, const std::array<uint8_t, 8> &bytes)
    {
      uint32_t w0 = 0, w1 = 0;
      for (unsigned p = 0; p < 4; p++)
      {
        w0 |= uint32_t(bytes[p]) << (24 - 8 * p);
        w1 |= uint32_t(bytes[p + 4]) << (24 - 8 * p);
      }
      vram[tile * 16 + line * 2] = w0;
      vram[tile * 16 + line * 2 + 1] = w1;
    }
    void Set8BitTile(unsigned tile, uint8_t byte)
    {
      for (unsigned line = 0; line < 8; line++)
        Set8BitLine(tile, line, { byte, byte, byte, byte, byte, byte, byte, byte });
    }

    void SetLineScroll(unsigned layer, unsigned y, uint16_t value)
    {
      uint32_t &word = vram[(0xF6000 + 0x400 * layer) / 4 + y / 2];
      const unsigned shift = (y & 1) ? 16 : 0;
      word = (word & ~(0xFFFFu << shift)) | uint32_t(value) << shift;
    }
    void SetLineMask(unsigned y, uint32_t value) { vram[0xF7000 / 4 + y] = value; }
    void SetAllLineMasks(uint32_t value)
    {
      for (unsigned y = 0; y < 384; y++)
        SetLineMask(y, value);
    }

    std::vector<uint32_t> regs, vram, paletteA, paletteB;

  private:
    void SetConfigBit(unsigned bit, bool on)
    {
      uint32_t &config = regs[0x20 / 4];
      config = on ? config | (1u << bit) : config & ~(1u << bit);
    }
  };
}

#endif

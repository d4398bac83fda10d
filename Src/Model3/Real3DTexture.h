#ifndef INCLUDED_MODEL3_REAL3DTEXTURE_H
#define INCLUDED_MODEL3_REAL3DTEXTURE_H

// Texture headers, the 8 x 8 tile order of incoming texel data, the mip-level
// placement table and the bounded reader of texel data (Real3DTexture.cpp).

#include <cstddef>
#include <cstdint>

namespace Real3DTexture
{
  // Upload types of a texture header (bits 24-31).
  constexpr uint32_t kTypeAllLevels = 0;
  constexpr uint32_t kTypeLevel0Only = 1;
  constexpr uint32_t kTypeMipmapsOnly = 2;
  constexpr uint32_t kTypeNothing = 0x80;

  // Mip levels 1 to 10 of a texture page. Level i of a 2048 x 1024 page is
  // the page scaled by 1 / 2^i with its corner at (kMipX[i], kMipY[i]); the
  // chain ends at level 10 (2 x 1 texels per page) at the latest.
  constexpr unsigned kMaxMipLevel = 10;
  constexpr unsigned kMipX[kMaxMipLevel + 1] = {0, 1024, 1536, 1792, 1920, 1984, 2016, 2032, 2040, 2044, 2046};
  constexpr unsigned kMipY[kMaxMipLevel + 1] = {0, 512, 768, 896, 960, 992, 1008, 1016, 1020, 1022, 1023};

  struct Header
  {
    uint32_t x = 0;        // texels
    uint32_t y = 0;        // texels, page not included
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t page = 0;     // 0 or 1024, added to every y
    bool lowByte = false;  // 8-bit texels: write the low byte
    bool highByte = false; // 8-bit texels: write the high byte
    bool sixteenBit = false;
    uint32_t type = 0;
  };

  Header DecodeHeader(uint32_t header);

  // Index in a tile's incoming data of the texel at row r, column c (both
  // 0 to 7) of a tile `tileWidth` texels wide (8, 4, 2 or 1). The data of a
  // full tile comes in 2 x 2 blocks of texels, four blocks across, then four
  // rows of blocks, the two texels of each 32-bit word in swapped order.
  constexpr unsigned TileOrderIndex(unsigned tileWidth, unsigned r, unsigned c)
  {
    const unsigned r0 = r & 1, r1 = (r >> 1) & 1, r2 = (r >> 2) & 1;
    const unsigned c0 = c & 1, c1 = (c >> 1) & 1, c2 = (c >> 2) & 1;
    switch (tileWidth)
    {
    case 8: return (c0 ^ 1) | r0 << 1 | c1 << 2 | c2 << 3 | r1 << 4 | r2 << 5;
    case 4: return (c0 ^ 1) | r0 << 1 | c1 << 2 | r1 << 3 | r2 << 4;
    case 2: return (c0 ^ 1) | r0 << 1 | r1 << 2 | r2 << 3;
    default:
    {
      constexpr unsigned kOneWide[8] = {1, 3, 0, 2, 5, 7, 4, 6};
      return kOneWide[r & 7];
    }
    }
  }

  // Texel data as consecutive 16-bit units over a buffer of 32-bit words:
  // unit 2k is the low half of word k, unit 2k + 1 its high half. The data
  // starts at unit `start` of the buffer; positions are relative to it and
  // may be negative. A unit outside the buffer reads as 0.
  class CTexelUnits
  {
  public:
    CTexelUnits(const uint32_t *words, size_t wordCount, int64_t start)
      : m_words(words)
      , m_units(words != nullptr ? int64_t(wordCount) * 2 : 0)
      , m_start(start)
    {
    }

    uint16_t At(int64_t position) const
    {
      const int64_t unit = m_start + position;
      if (unit < 0 || unit >= m_units)
        return 0;
      const uint32_t word = m_words[unit >> 1];
      return uint16_t((unit & 1) ? (word >> 16) : word);
    }

    // The data from `units` further on.
    CTexelUnits Advanced(int64_t units) const
    {
      CTexelUnits next(*this);
      next.m_start += units;
      return next;
    }

  private:
    const uint32_t *m_words;
    int64_t m_units;
    int64_t m_start;
  };
}

#endif

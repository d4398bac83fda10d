#ifndef INCLUDED_GRAPHICS_REAL3DFORMAT_SCENEMEMORY_H
#define INCLUDED_GRAPHICS_REAL3DFORMAT_SCENEMEMORY_H

// Bounded access to the four Real3D memories that the 3D renderers read:
// culling RAM (low and high), polygon RAM and VROM, all arrays of host-order
// 32-bit words, and the 16-bit texture sheet. Every read goes through a
// WordRef, which returns 0 for words past the end of its region, so scene
// data written by the game can never make a renderer read outside memory.

#include <bit>
#include <cstddef>
#include <cstdint>

namespace Real3DFormat
{
  // Region sizes as the Real3D device allocates them, in 32-bit words.
  constexpr size_t kCullingRAMLowWords = 0x100000;   // 4 MB
  constexpr size_t kCullingRAMHighWords = 0x40000;   // 1 MB
  constexpr size_t kPolygonRAMWords = 0x100000;      // 4 MB
  constexpr size_t kVROMWords = 0x1000000;           // 64 MB

  // Address of the first viewport of every frame.
  constexpr uint32_t kFirstViewportAddress = 0x800000;

  // A position inside one memory region. Word(n) is the n-th word from that
  // position, or 0 when it lies past the end of the region. A default or
  // unresolved reference is invalid and reads as all zeros.
  class WordRef
  {
  public:
    WordRef() = default;

    // Refers to word `index` of a region of `regionWords` words; invalid when
    // the region is missing or the index lies outside it.
    WordRef(const uint32_t *region, size_t regionWords, size_t index)
    {
      if (region != nullptr && index < regionWords)
      {
        m_region = region;
        m_size = regionWords;
        m_index = index;
      }
    }

    bool IsValid() const { return m_region != nullptr; }
    explicit operator bool() const { return IsValid(); }

    // Words from this position to the end of the region (0 when invalid).
    size_t WordsLeft() const { return m_size - m_index; }

    // True when word n lies inside the region.
    bool Contains(size_t n) const { return n < WordsLeft(); }

    uint32_t Word(size_t n) const { return Contains(n) ? m_region[m_index + n] : 0; }
    float Float(size_t n) const { return std::bit_cast<float>(Word(n)); }

    // The position n words on; invalid when that lies past the region's end.
    WordRef Offset(size_t n) const
    {
      return Contains(n) ? WordRef(m_region, m_size, m_index + n) : WordRef();
    }

    // Word index of this position inside its region.
    size_t Index() const { return m_index; }

    // Direct pointer to the word at this position (null when invalid). Only
    // WordsLeft() words may be read through it.
    const uint32_t *Data() const { return m_region != nullptr ? m_region + m_index : nullptr; }

  private:
    const uint32_t *m_region = nullptr;
    size_t m_size = 0;
    size_t m_index = 0;
  };

  // The memories handed to a renderer by IRender3D::AttachMemory. Sizes
  // default to the device's; tests may use smaller regions.
  struct SceneMemory
  {
    const uint32_t *cullingRAMLow = nullptr;
    const uint32_t *cullingRAMHigh = nullptr;
    const uint32_t *polygonRAM = nullptr;
    const uint32_t *vrom = nullptr;
    const uint16_t *textureRAM = nullptr;
    size_t cullingRAMLowWords = kCullingRAMLowWords;
    size_t cullingRAMHighWords = kCullingRAMHighWords;
    size_t polygonRAMWords = kPolygonRAMWords;
    size_t vromWords = kVROMWords;

    // Culling RAM address (bits 0-23 of the value): 0x800000-0x83FFFF is
    // culling RAM high, 0x000000-0x0FFFFF culling RAM low, anything else
    // nothing (an invalid reference).
    WordRef ResolveCulling(uint32_t address) const;

    // Model address (bits 0-23): VROM when any of bits 20-23 is set, else
    // polygon RAM.
    WordRef ResolveModel(uint32_t address) const;

    // Word `index` of polygon RAM (the colour table lives there).
    WordRef PolygonRAMWord(size_t index) const { return WordRef(polygonRAM, polygonRAMWords, index); }
  };

  // True when a model address lies in VROM (bits 20-23 not all zero).
  constexpr bool IsVROMModelAddress(uint32_t address) { return (address & 0xF00000) != 0; }

  // Board steps. SetStep takes any value other than these four as step 1.0.
  constexpr int kStep10 = 0x10;
  constexpr int kStep15 = 0x15;
  constexpr int kStep20 = 0x20;
  constexpr int kStep21 = 0x21;

  int NormaliseStep(int step);

  // Scale of model vertex coordinates: 1/128 at step 1.0, 1/2048 later.
  float VertexFactor(int step);

  // Culling nodes of step 1.0 lack words 1 and 2: words numbered 3 or more are
  // found this many words earlier.
  unsigned NodeWordOffset(int step);
}

#endif

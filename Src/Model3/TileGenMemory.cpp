/*
 * Keeps VRAM, the two palettes and their render-side copies in step. Each RAM write updates VRAM,
 * marks its page dirty and, in palette RAM, recomputes the entry in both palettes. A colour-offset
 * change is applied later, in RefreshSnapshots, which also copies dirty pages and registers. The
 * RAM accesses use m_vram directly, so Init must have succeeded first.
 */
#include "Model3/TileGen.h"

#include "Util/DirtyPages.h"

#include <algorithm>
#include <cstring>

namespace
{
  constexpr unsigned kColourOffsetAReg = 0x40 / 4;
  // Dirty pages of 1 KB.
  constexpr unsigned kPageShift = 10;

  // One 5-bit component scaled to 0-255 (0, 8, 16, ..., 255).
  inline int Expand5(unsigned v)
  {
    // The mask discards higher components still present in the shifted colour.
    return int((v & 0x1F) * 255 / 31);
  }

  inline uint32_t Offset(int component, uint32_t offsets, unsigned shift)
  {
    // The signed byte counts double: 0xF0 is -16, so a component of 131 becomes 99. Clamping
    // before the shift keeps the sum out of the neighbouring component's bits.
    const int value = component + 2 * int(int8_t(uint8_t(offsets >> shift)));
    return uint32_t(std::clamp(value, 0, 255)) << shift;
  }
}

uint32_t CTileGen::ReadRAM32(uint32_t offset) const
{
  uint32_t value;
  std::memcpy(&value, m_vram + offset, sizeof(value));
  return value;
}

uint16_t CTileGen::ReadRAM16(uint32_t offset) const
{
  uint16_t value;
  std::memcpy(&value, m_vram + offset, sizeof(value));
  return value;
}

uint8_t CTileGen::ReadRAM8(uint32_t offset) const
{
  return m_vram[offset];
}

uint32_t CTileGen::VRAMWord(uint32_t offset) const
{
  return ReadRAM32(offset & ~3u);
}

void CTileGen::SetVRAMWord(uint32_t offset, uint32_t word)
{
  std::memcpy(m_vram + (offset & ~3u), &word, sizeof(word));
}

void CTileGen::MarkDirty(uint32_t offset)
{
  if (!m_gpuMultiThreaded)
    return;
  // Offset 0x101234 lies in VRAM page 1028 and in page 4 of each palette.
  Util::MarkDirtyPage(m_vramDirty, offset, kPageShift);
  if (offset >= kPaletteRAMOffset)
  {
    // Palette entry i lies at byte 4i of its palette, as its word does in
    // the palette RAM: the same page.
    Util::MarkDirtyPage(m_paletteDirty[0], offset - kPaletteRAMOffset, kPageShift);
    Util::MarkDirtyPage(m_paletteDirty[1], offset - kPaletteRAMOffset, kPageShift);
  }
}

void CTileGen::WriteRAM32(uint32_t offset, uint32_t data)
{
  MarkDirty(offset);
  std::memcpy(m_vram + offset, &data, sizeof(data));
  if (offset >= kPaletteRAMOffset)
    WritePalette((offset - kPaletteRAMOffset) >> 2, uint16_t(data));
}

void CTileGen::WriteRAM16(uint32_t offset, uint16_t data)
{
  // Offset 0x100006 gives shift 16, the upper half of entry 1's word, so that entry is recomputed
  // from an unchanged colour.
  const unsigned shift = (offset & 2) * 8;
  const uint32_t word = (VRAMWord(offset) & ~(0xFFFFu << shift)) | uint32_t(data) << shift;
  SetVRAMWord(offset, word);
  MarkDirty(offset);
  if (offset >= kPaletteRAMOffset)
    WritePalette((offset - kPaletteRAMOffset) >> 2, uint16_t(word));
}

void CTileGen::WriteRAM8(uint32_t offset, uint8_t data)
{
  // Offset 0x100005 gives shift 8, the upper byte of entry 1's colour. WritePalette needs the
  // merged word, not just the new byte.
  const unsigned shift = (offset & 3) * 8;
  const uint32_t word = (VRAMWord(offset) & ~(0xFFu << shift)) | uint32_t(data) << shift;
  SetVRAMWord(offset, word);
  MarkDirty(offset);
  if (offset >= kPaletteRAMOffset)
    WritePalette((offset - kPaletteRAMOffset) >> 2, uint16_t(word));
}

void CTileGen::WritePalette(unsigned entry, uint16_t colour)
{
  uint32_t alpha = 0;
  int c16 = 0, c8 = 0, c0 = 0;
  if ((colour & 0x8000) == 0)
  {
    alpha = 0xFF;
    c16 = Expand5(colour >> 10);
    c8 = Expand5(colour >> 5);
    c0 = Expand5(colour);
  }
  // Transparent entries get the offsets too, with alpha 0.
  for (int k = 0; k < 2; k++)
  {
    const uint32_t offsets = m_regs[kColourOffsetAReg + k];
    // With zero offsets, colour 0x7C00 becomes 0xFFFF0000 and 0x8000 becomes 0.
    m_palette[k][entry] = alpha << 24 | Offset(c16, offsets, 16) | Offset(c8, offsets, 8) | Offset(c0, offsets, 0);
  }
}

void CTileGen::RecomputePalettes()
{
  for (unsigned entry = 0; entry < kPaletteEntries; entry++)
    WritePalette(entry, uint16_t(VRAMWord(kPaletteRAMOffset + entry * 4)));
  if (m_gpuMultiThreaded)
  {
    // An offset change can alter any entry, so all 128 pages of each palette are marked, one bit
    // per page in 16 bytes.
    std::memset(m_paletteDirty[0], 0xFF, kPaletteDirtyBytes);
    std::memset(m_paletteDirty[1], 0xFF, kPaletteDirtyBytes);
  }
}

void CTileGen::RefreshSnapshots()
{
  if (!m_memoryPool)
    return;
  if (m_recomputePalettes)
  {
    // Must precede the copying below, or the render side would get the new registers with palettes
    // computed from the old offsets.
    RecomputePalettes();
    m_recomputePalettes = false;
  }
  if (!m_gpuMultiThreaded)
    return;
  for (int k = 0; k < 2; k++)
    Util::CopyDirtyPages(reinterpret_cast<uint8_t *>(m_paletteCopy[k]), reinterpret_cast<const uint8_t *>(m_palette[k]),
                         m_paletteDirty[k], kPaletteBytes, kPageShift);
  Util::CopyDirtyPages(m_vramCopy, m_vram, m_vramDirty, kVRAMSize, kPageShift);
  std::memcpy(m_regsCopy, m_regs, sizeof(m_regs));
}

// LoadState calls this after RecomputePalettes, so the render side has the loaded state without
// waiting for a hand-over. It needs GPUMultiThreaded, since the copy pointers are null otherwise.
void CTileGen::CopyAllToRenderSide()
{
  for (int k = 0; k < 2; k++)
    Util::CopyWholeRegion(reinterpret_cast<uint8_t *>(m_paletteCopy[k]), reinterpret_cast<const uint8_t *>(m_palette[k]),
                          m_paletteDirty[k], kPaletteBytes, kPageShift);
  Util::CopyWholeRegion(m_vramCopy, m_vram, m_vramDirty, kVRAMSize, kPageShift);
  std::memcpy(m_regsCopy, m_regs, sizeof(m_regs));
}

#ifndef INCLUDED_GRAPHICS_LEGACY3D_TEXTURES_H
#define INCLUDED_GRAPHICS_LEGACY3D_TEXTURES_H

// The legacy renderer's texture sheets: each 2048 x 2048 area of a GL texture
// map that holds the converted textures of one or more texel formats, with a
// record per 32 x 32 block of which texture was last converted at that
// corner, so that uploads into texture RAM make converted textures stale.
// Conversion runs on the host (the eight texel formats of
// Real3DFormat/TexelFormat.h) into RGBA floats that an ITextureMapWriter
// puts into the maps; nothing here calls OpenGL itself.

#include "Util/Result.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Legacy3D
{
  constexpr unsigned kSheetSize = 2048;
  constexpr unsigned kBlockSize = 32;
  constexpr unsigned kBlocksPerRow = kSheetSize / kBlockSize;      // 64
  constexpr unsigned kBlockCount = kBlocksPerRow * kBlocksPerRow;  // 4096
  constexpr unsigned kTextureFormats = 8;
  // The largest texture converted in one piece is 1024 x 1024 texels.
  constexpr unsigned kMaxTextureSide = 1024;
  constexpr size_t kDecodeBufferFloats = size_t(kMaxTextureSide) * kMaxTextureSide * 4;

  struct TextureSheet
  {
    uint32_t sheetNumber = 0;
    uint32_t mapNumber = 0;   // GL texture map and texture unit holding the sheet
    uint32_t xOffset = 0;     // place of the sheet in its map, multiples of 2048
    uint32_t yOffset = 0;
    // Per block (index (y / 32) x 64 + x / 32): size and format of the texture
    // last converted with its top-left corner in the block; -1 = stale.
    int32_t blockWidth[kBlockCount];
    int32_t blockHeight[kBlockCount];
    int8_t blockFormat[kBlockCount];
  };

  // Receives converted texels: `width` x `height` RGBA floats, rows of
  // `width`, for the rectangle at (x, y) of texture map `map`.
  class ITextureMapWriter
  {
  public:
    virtual void WriteTexels(unsigned map, unsigned x, unsigned y, unsigned width, unsigned height,
                             const float *rgba) = 0;

  protected:
    ~ITextureMapWriter() = default;
  };

  class CLegacyTextures
  {
  public:
    // Sheet used by each texture format when there is a sheet per format.
    static constexpr unsigned kFormatToSheet[kTextureFormats] = { 0, 1, 2, 3, 4, 5, 6, 7 };
    // Sheets that would give every format its own.
    static constexpr unsigned SheetsNeeded() { return 8; }

    CLegacyTextures() = default;
    CLegacyTextures(const CLegacyTextures &) = delete;
    CLegacyTextures &operator=(const CLegacyTextures &) = delete;

    // The 1024 x 1024-texel buffer of four floats per texel that conversions
    // run through. FAIL (logged) when it cannot be had.
    Result AllocateDecodeBuffer();

    // Lays out `sheetCount` sheets over maps of extent x extent sheets: sheet i
    // in map i / extent^2, column (i mod extent^2) mod extent, row
    // (i mod extent^2) / extent; format f uses sheet (kFormatToSheet[f] mod
    // sheetCount). Every block starts stale. FAIL (logged) when the sheets
    // cannot be allocated.
    Result AssignSheets(unsigned sheetCount, unsigned extent);

    void AttachTextureRAM(const uint16_t *textureRAM) { m_textureRAM = textureRAM; }
    void AttachWriter(ITextureMapWriter *writer) { m_writer = writer; }

    // Flags stale every block (bx, by) of every sheet with x / 32 <= bx <
    // (x + width) / 32 and likewise for y; blocks past the sheet are ignored.
    void UploadTextures(unsigned x, unsigned y, unsigned width, unsigned height);

    // Converts the texture of `format` at (x, y) of texture RAM, width x
    // height texels, into its sheet unless the block under its corner says it
    // is current. Textures that run past the sheet or are larger than 1024 in
    // either direction are never converted.
    void UnpackTexture(unsigned format, unsigned x, unsigned y, unsigned width, unsigned height);

    unsigned SheetCount() const { return m_sheetCount; }
    const TextureSheet &Sheet(unsigned i) const { return m_sheets[i]; }
    // The sheet of a texture format; null before the sheets are assigned.
    const TextureSheet *FormatSheet(unsigned format) const { return m_formatSheet[format & 7]; }

    // Releases the sheets and the decode buffer.
    void Release();

  private:
    void Convert(unsigned format, unsigned x, unsigned y, unsigned width, unsigned height);

    const uint16_t *m_textureRAM = nullptr;
    ITextureMapWriter *m_writer = nullptr;
    unsigned m_sheetCount = 0;
    std::unique_ptr<TextureSheet[]> m_sheets;
    TextureSheet *m_formatSheet[kTextureFormats] = {};
    std::unique_ptr<float[]> m_decodeBuffer;
  };
}

#endif

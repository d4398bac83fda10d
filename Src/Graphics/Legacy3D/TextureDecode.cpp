/*
 * Converts rectangles of texture RAM to float RGBA and passes them to the writer, which places
 * them in the texture maps. Each sheet records per block the format and size last converted there,
 * and UnpackTexture skips work the record already covers. UploadTextures only marks records stale,
 * so changed texels are converted again when next asked for. AllocateDecodeBuffer and AssignSheets
 * must both have succeeded, and texture RAM be attached, before UnpackTexture does anything.
 */
#include "Graphics/Legacy3D/Textures.h"

#include "Graphics/Real3DFormat/TexelFormat.h"
#include "Util/Logger.h"

#include <algorithm>
#include <array>
#include <new>

namespace Legacy3D
{
  namespace
  {
    // Component values of n-bit fields, n / (2^bits - 1), as the reference
    // texel conversion computes them.
    template <unsigned Max>
    constexpr std::array<float, Max + 1> Levels()
    {
      // Computed at compile time; the top value gives exactly 1, and 3 of 15 gives 0.2.
      std::array<float, Max + 1> levels{};
      for (unsigned i = 0; i <= Max; i++)
        levels[i] = float(i) / float(Max);
      return levels;
    }

    constexpr auto kLevels4 = Levels<15>();
    constexpr auto kLevels5 = Levels<31>();
    constexpr auto kLevels8 = Levels<255>();

    inline void Grey(float *out, float l, float a)
    {
      out[0] = out[1] = out[2] = l;
      out[3] = a;
    }

    // Expands one 16-bit texel. Format 0 is 5-5-5 colour whose top bit means transparent, so
    // 0x7C00 is opaque red. Formats 1 to 4 take grey and alpha from the two nibbles of one byte:
    // 0xA3 in format 1 is grey 3/15 with alpha 10/15. Formats 5 and 6 take a grey byte in which
    // 0xFF is transparent, and 7 is 4-4-4-4 with alpha lowest.
    template <unsigned Format>
    inline void DecodeOne(uint16_t t, float *out)
    {
      if constexpr (Format == 0)
      {
        out[0] = kLevels5[(t >> 10) & 31];
        out[1] = kLevels5[(t >> 5) & 31];
        out[2] = kLevels5[t & 31];
        out[3] = (t & 0x8000) ? 0.0f : 1.0f;
      }
      else if constexpr (Format == 1)
        Grey(out, kLevels4[t & 15], kLevels4[(t >> 4) & 15]);
      else if constexpr (Format == 2)
        Grey(out, kLevels4[(t >> 4) & 15], kLevels4[t & 15]);
      else if constexpr (Format == 3)
        Grey(out, kLevels4[(t >> 8) & 15], kLevels4[(t >> 12) & 15]);
      else if constexpr (Format == 4)
        Grey(out, kLevels4[(t >> 12) & 15], kLevels4[(t >> 8) & 15]);
      else if constexpr (Format == 5)
        Grey(out, kLevels8[t & 0xFF], (t & 0xFF) == 0xFF ? 0.0f : 1.0f);
      else if constexpr (Format == 6)
        Grey(out, kLevels8[t >> 8], (t >> 8) == 0xFF ? 0.0f : 1.0f);
      else
      {
        out[0] = kLevels4[t >> 12];
        out[1] = kLevels4[(t >> 8) & 15];
        out[2] = kLevels4[(t >> 4) & 15];
        out[3] = kLevels4[t & 15];
      }
    }

    template <unsigned Format>
    void ConvertRows(const uint16_t *ram, unsigned x, unsigned y, unsigned width, unsigned height, float *out)
    {
      for (unsigned row = 0; row < height; row++)
      {
        // The position is looked up once per row, as texels are consecutive only within a row.
        // Output rows follow each other without padding.
        const uint16_t *src = ram + Real3DFormat::SheetTexelIndex(x, y + row);
        for (unsigned col = 0; col < width; col++, out += 4)
          DecodeOne<Format>(src[col], out);
      }
    }

    using ConvertFunction = void (*)(const uint16_t *, unsigned, unsigned, unsigned, unsigned, float *);

    // Indexed by format; one instantiation for each keeps the choice of format out of the texel
    // loop.
    constexpr ConvertFunction kConverters[kTextureFormats] = {
      ConvertRows<0>, ConvertRows<1>, ConvertRows<2>, ConvertRows<3>,
      ConvertRows<4>, ConvertRows<5>, ConvertRows<6>, ConvertRows<7>,
    };

    // No request can match -1, since formats run from 0 to 7 and sizes are at least 1.
    void MarkStale(TextureSheet &sheet, unsigned block)
    {
      sheet.blockWidth[block] = -1;
      sheet.blockHeight[block] = -1;
      sheet.blockFormat[block] = -1;
    }
  }

  Result CLegacyTextures::AllocateDecodeBuffer()
  {
    // The non-throwing form turns a lack of memory into an error result.
    m_decodeBuffer.reset(new (std::nothrow) float[kDecodeBufferFloats]);
    if (!m_decodeBuffer)
      return ErrorLog("Insufficient memory for texture decode buffer.");
    return OK;
  }

  Result CLegacyTextures::AssignSheets(unsigned sheetCount, unsigned extent)
  {
    // The old sheets and the pointers into them go first, so a failure below leaves null format
    // sheets, which UnpackTexture tests for.
    m_sheets.reset();
    m_sheetCount = 0;
    std::fill(std::begin(m_formatSheet), std::end(m_formatSheet), nullptr);
    if (sheetCount == 0 || extent == 0)
      return ErrorLog("Unable to assign memory for %u texture sheet objects.", sheetCount);
    m_sheets.reset(new (std::nothrow) TextureSheet[sheetCount]);
    if (!m_sheets)
      return ErrorLog("Unable to assign memory for %u texture sheet objects.", sheetCount);
    m_sheetCount = sheetCount;

    // A map holds extent by extent sheets: with an extent of 2, sheet 5 is on map 1 in the second
    // column of the first row.
    const unsigned perMap = extent * extent;
    for (unsigned i = 0; i < sheetCount; i++)
    {
      TextureSheet &sheet = m_sheets[i];
      const unsigned place = i % perMap;
      sheet.sheetNumber = i;
      sheet.mapNumber = i / perMap;
      sheet.xOffset = (place % extent) * kSheetSize;
      sheet.yOffset = (place / extent) * kSheetSize;
      for (unsigned b = 0; b < kBlockCount; b++)
        MarkStale(sheet, b);
    }
    // With fewer sheets than the table expects, the remainder makes several formats share one; the
    // format in each block's record tells them apart.
    for (unsigned f = 0; f < kTextureFormats; f++)
      m_formatSheet[f] = &m_sheets[kFormatToSheet[f] % sheetCount];
    return OK;
  }

  void CLegacyTextures::Release()
  {
    m_sheets.reset();
    m_sheetCount = 0;
    std::fill(std::begin(m_formatSheet), std::end(m_formatSheet), nullptr);
    m_decodeBuffer.reset();
  }

  void CLegacyTextures::UploadTextures(unsigned x, unsigned y, unsigned width, unsigned height)
  {
    // Only blocks wholly or partly covered from their left and top edge on
    // count; the ends are clamped to the sheet so that no record outside it
    // is touched, whatever rectangle is reported.
    const uint64_t bx0 = x / kBlockSize;
    const uint64_t by0 = y / kBlockSize;
    // Summed in 64 bits so that a huge width cannot wrap to a small end. A start beyond the sheet
    // leaves the loops empty.
    const uint64_t bx1 = std::min<uint64_t>((uint64_t(x) + width) / kBlockSize, kBlocksPerRow);
    const uint64_t by1 = std::min<uint64_t>((uint64_t(y) + height) / kBlockSize, kBlocksPerRow);
    // Every sheet is marked, because the same texels may have been converted in several formats.
    for (unsigned s = 0; s < m_sheetCount; s++)
      for (uint64_t by = by0; by < by1; by++)
        for (uint64_t bx = bx0; bx < bx1; bx++)
          MarkStale(m_sheets[s], unsigned(by * kBlocksPerRow + bx));
  }

  void CLegacyTextures::UnpackTexture(unsigned format, unsigned x, unsigned y, unsigned width, unsigned height)
  {
    format &= 7;
    x %= kSheetSize;
    y %= kSheetSize;
    // Only the corner wraps round; a rectangle that then crosses the sheet's edge is refused. The
    // side limits also catch sizes so large that the sums wrap.
    if (x + width > kSheetSize || y + height > kSheetSize || width > kMaxTextureSide || height > kMaxTextureSide)
      return;
    // An empty rectangle holds nothing to convert and must not take over the
    // record of the texture converted at that corner.
    if (width == 0 || height == 0)
      return;
    TextureSheet *sheet = m_formatSheet[format];
    if (sheet == nullptr || m_textureRAM == nullptr || !m_decodeBuffer)
      return;

    const unsigned block = (y / kBlockSize) * kBlocksPerRow + x / kBlockSize;
    // A record of the same format and at least this size counts as converted: 64 by 64 covers a
    // request for 32 by 32.
    if (sheet->blockFormat[block] == int8_t(format) && sheet->blockWidth[block] >= int32_t(width) &&
        sheet->blockHeight[block] >= int32_t(height))
      return;

    Convert(format, x, y, width, height);
    // Written out at once, since the next conversion reuses the buffer. Without a writer the
    // record is still updated.
    if (m_writer != nullptr)
      m_writer->WriteTexels(sheet->mapNumber, x + sheet->xOffset, y + sheet->yOffset, width, height,
                            m_decodeBuffer.get());

    // The record holds only the latest texture, so one in another format on a shared sheet
    // replaces it and the earlier one is converted again on demand.
    sheet->blockFormat[block] = int8_t(format);
    sheet->blockWidth[block] = int32_t(width);
    sheet->blockHeight[block] = int32_t(height);
  }

  // Checks nothing but the format; UnpackTexture has already tested the rectangle, the RAM pointer
  // and the buffer.
  void CLegacyTextures::Convert(unsigned format, unsigned x, unsigned y, unsigned width, unsigned height)
  {
    kConverters[format & 7](m_textureRAM, x, y, width, height, m_decodeBuffer.get());
  }
}

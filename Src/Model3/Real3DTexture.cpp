// Real3D device: the texture FIFO and its packets, the texture port, and the
// storing of textures and their mipmap levels into the texture sheet.
//
// Textures come from the game and may name rectangles beyond the sheet or
// need more data than their buffer holds: texels outside the 2048 x 2048
// sheet are dropped (the data is still consumed as if they were stored),
// units outside the FIFO or VROM read as 0, and the reported rectangles are
// clipped to the sheet.

#include "Model3/Real3D.h"

#include "CPU/PowerPC/PPC.h"
#include "Graphics/IRender3D.h"
#include "Model3/Real3DMemory.h"
#include "Util/Logger.h"

#include <algorithm>

using namespace Real3DTexture;
using Real3DMemory::kFIFOWords;
using Real3DMemory::kVROMWords;

namespace
{
  constexpr uint32_t kSheetSize = Real3DFormat::kSheetWidth;
  static_assert(Real3DFormat::kSheetWidth == Real3DFormat::kSheetHeight);

  // Tile-order indices by tile width (1, 2, 4 or 8), row and column: for
  // 16-bit texels the unit of the texel; for 8-bit texels the unit holding
  // its byte, (index of the mirrored texel) / 2.
  struct TileTables
  {
    uint8_t sixteen[9][8][8] = {};
    uint8_t eight[9][8][8] = {};
  };

  constexpr TileTables MakeTileTables()
  {
    TileTables t;
    for (unsigned tw = 1; tw <= 8; tw <<= 1)
    {
      for (unsigned r = 0; r < 8; r++)
      {
        for (unsigned c = 0; c < tw; c++)
        {
          t.sixteen[tw][r][c] = uint8_t(TileOrderIndex(tw, r, c));
          t.eight[tw][r][c] = uint8_t(TileOrderIndex(tw, r ^ 1, (c ^ 1) & (tw - 1)) >> 1);
        }
      }
    }
    return t;
  }

  constexpr TileTables kTiles = MakeTileTables();
}

namespace Real3DTexture
{
  Header DecodeHeader(uint32_t h)
  {
    Header t;
    t.x = (h & 0x3F) * 32;
    t.y = ((h >> 7) & 0x1F) * 32;
    t.width = 32u << ((h >> 14) & 7);
    t.height = 32u << ((h >> 17) & 7);
    t.page = (h & 0x00100000) ? 1024 : 0;
    t.lowByte = (h & 0x00200000) != 0;
    t.highByte = (h & 0x00400000) != 0;
    t.sixteenBit = (h & 0x00800000) != 0;
    t.type = h >> 24;
    return t;
  }
}

void CReal3D::WriteFIFO(uint32_t data)
{
  if (m_fifoCount >= kFIFOWords)
  {
    if (!m_fifoOverflowReported)
    {
      ErrorLog("Overflow in Real3D texture FIFO!");
      m_fifoOverflowReported = true;
    }
    return;
  }
  m_fifo[m_fifoCount++] = data;
}

// Pushes `count` VROM words from word `index` on (each index wrapping within
// the VROM) as WriteFIFO would, one by one; the words that do not fit are
// dropped at once with a single overflow report.
void CReal3D::PushFIFOWords(const uint32_t *vrom, uint32_t index, uint32_t count)
{
  const uint32_t room = uint32_t(kFIFOWords) - m_fifoCount;
  const uint32_t fit = std::min(count, room);
  for (uint32_t i = 0; i < fit; i++)
    m_fifo[m_fifoCount++] = vrom != nullptr ? vrom[(index + i) & 0xFFFFFF] : 0;
  if (count > fit && !m_fifoOverflowReported)
  {
    ErrorLog("Overflow in Real3D texture FIFO!");
    m_fifoOverflowReported = true;
  }
}

void CReal3D::Flush()
{
  m_flushWritten = true;
  DebugLog("Real3D 88000000 written @ PC=%08X\n", unsigned(PPCGetPC()));
  if (m_fifoCount <= 2)
  {
    m_fifoCount = 0;
    return;
  }

  // Every packet is a length word, a header word and texel data. A packet's
  // data may run on past the packet into the rest of the FIFO.
  uint32_t i = 0;
  do
  {
    const uint32_t length = m_fifo[i];
    const uint32_t header = m_fifo[i + 1];
    const uint32_t n = length / 2 + 2;
    if (n <= 3)
    {
      DebugLog("Real3D: 0-length texture upload @ PC=%08X (%08X %08X %08X)\n", unsigned(PPCGetPC()), unsigned(length),
               unsigned(header), unsigned(m_fifo[i + 2]));
      m_fifoCount = 0;
      return;
    }
    UploadTexture(header, CTexelUnits(m_fifo, kFIFOWords, int64_t(i + 2) * 2));
    DebugLog("Real3D: Texture upload completed: %X bytes (%X)\n", unsigned(n & ~3u), unsigned(length));
    i += n / 4;
  } while (i < m_fifoCount - 2);
  m_fifoCount = 0;
}

void CReal3D::WriteTexturePort(uint32_t reg, uint32_t data)
{
  (void)reg;
  if (m_step == 0x10)
  {
    // A VROM location holding a whole FIFO packet, processed at the next
    // flush.
    const uint32_t index = data & 0xFFFFFF;
    const uint32_t length = m_vrom != nullptr ? m_vrom[index] : 0;
    const uint32_t n = length / 2 + 2;
    if (n <= 3)
    {
      DebugLog("Real3D: 0-length VROM texture upload @ PC=%08X (%08X)\n", unsigned(PPCGetPC()), unsigned(data));
      return;
    }
    PushFIFOWords(m_vrom, index, n / 4);
    return;
  }

  // Later steps: a VROM word index, a header, and a third write that starts
  // the upload.
  if (m_texturePortCount >= m_texturePort.size())
  {
    UploadTexture(m_texturePort[1], CTexelUnits(m_vrom, kVROMWords, int64_t(m_texturePort[0] & 0xFFFFFF) * 2));
    m_texturePortCount = 0;
    return;
  }
  m_texturePort[m_texturePortCount++] = data;
}

void CReal3D::UploadTexture(uint32_t header, const CTexelUnits &data)
{
  const Header t = DecodeHeader(header);
  if (t.type == kTypeNothing)
    return;
  if (t.type > kTypeMipmapsOnly)
  {
    DebugLog("Unknown texture format %02X\n", unsigned(t.type));
    return;
  }

  CTexelUnits units = data;
  if (t.type == kTypeAllLevels || t.type == kTypeLevel0Only)
  {
    const uint32_t used = StoreTexture(0, t.x, t.page + t.y, t.width, t.height, units, t.sixteenBit, t.lowByte,
                                       t.highByte);
    if (t.type == kTypeLevel0Only)
      return;
    units = units.Advanced(used);
  }

  // Each level is the texture's place in its page scaled by 1 / 2^i, moved
  // to that level's corner. The chain ends after the level whose width or
  // height became 0, and after level 10 at the latest.
  uint32_t width = t.width;
  uint32_t height = t.height;
  for (unsigned level = 1; level <= kMaxMipLevel; level++)
  {
    width >>= 1;
    height >>= 1;
    const uint32_t used = StoreTexture(level, (t.x >> level) + kMipX[level], t.page + (t.y >> level) + kMipY[level],
                                       width, height, units, t.sixteenBit, t.lowByte, t.highByte);
    units = units.Advanced(used);
    if (width == 0 || height == 0)
      break;
  }
}

// Stores one level, tile by tile, from data in the 8 x 8 tile order. For
// tiles one texel wide or tall each texel first moves the data position back
// (by the tile's height, resp. width); the moves accumulate within the level,
// so such tiles read units before their own data. Returns the units consumed.
uint32_t CReal3D::StoreTexture(uint32_t level, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                               const CTexelUnits &data, bool sixteenBit, bool lowByte, bool highByte)
{
  if (width == 0 || height == 0)
  {
    ReportUpload(level, x, y, width, height);
    return 0;
  }

  const uint32_t tw = std::min(width, 8u);
  const uint32_t th = std::min(height, 8u);
  const int64_t moveBack = (tw == 1 ? int64_t(th) : 0) + (th == 1 ? int64_t(tw) : 0);
  const bool writes = sixteenBit || lowByte || highByte;
  const uint32_t tileStep = sixteenBit ? tw * th : std::max(tw * th / 2, 1u);

  uint16_t keep = 0;
  bool toLow = false, toHigh = false;
  if (!sixteenBit)
  {
    if (lowByte && highByte)
      InfoLog("Observed 8-bit texture with byte_select=3!");
    toLow = lowByte;
    toHigh = highByte;
    keep = uint16_t((toLow ? 0 : 0x00FF) | (toHigh ? 0 : 0xFF00));
  }

  uint32_t consumed = 0;
  int64_t pos = 0;
  for (uint32_t ty = y; ty < y + height; ty += th)
  {
    for (uint32_t tx = x; tx < x + width; tx += tw)
    {
      if (!writes || tx >= kSheetSize || ty >= kSheetSize)
      {
        // Nothing of this tile lands in the sheet: only the position moves.
        if (writes)
          pos -= moveBack * int64_t(tw * th);
      }
      else
      {
        for (uint32_t r = 0; r < th; r++)
        {
          for (uint32_t c = 0; c < tw; c++)
          {
            pos -= moveBack;
            const uint32_t sx = tx + c;
            const uint32_t sy = ty + r;
            if (sx >= kSheetSize || sy >= kSheetSize)
              continue;
            const uint32_t texel = sy * kSheetSize + sx;
            if (m_copiesOn)
              Real3DMemory::MarkDirty(m_dirtyTextureSheet, texel * 2);
            if (sixteenBit)
              m_textureSheet[texel] = data.At(pos + kTiles.sixteen[tw][r][c]);
            else
            {
              const uint16_t unit = data.At(pos + kTiles.eight[tw][r][c]);
              const uint16_t byte = (c & 1) ? uint16_t(unit & 0xFF) : uint16_t(unit >> 8);
              const uint16_t placed = uint16_t((toLow ? byte : 0) | (toHigh ? byte << 8 : 0));
              m_textureSheet[texel] = uint16_t((m_textureSheet[texel] & keep) | placed);
            }
          }
        }
      }
      pos += tileStep;
      consumed += tileStep;
    }
  }

  ReportUpload(level, x, y, width, height);
  return consumed;
}

// Tells the renderer which rectangle changed, clipped to the sheet: at once,
// or with render-side copies queued for the next frame. A queue that grows
// past kMaxPendingUploads in one frame becomes one upload of the whole sheet.
void CReal3D::ReportUpload(uint32_t level, uint32_t x, uint32_t y, uint32_t width, uint32_t height)
{
  const uint32_t x0 = std::min(x, kSheetSize);
  const uint32_t y0 = std::min(y, kSheetSize);
  const uint32_t x1 = uint32_t(std::min<uint64_t>(uint64_t(x) + width, kSheetSize));
  const uint32_t y1 = uint32_t(std::min<uint64_t>(uint64_t(y) + height, kSheetSize));
  const Real3DUpload upload{level, x0, y0, x1 - x0, y1 - y0};

  if (m_copiesOn)
  {
    if (m_pendingFull)
      return;
    if (m_pendingUploads.size() >= kMaxPendingUploads)
    {
      m_pendingUploads.clear();
      m_pendingUploads.push_back({0, 0, 0, kSheetSize, kSheetSize});
      m_pendingFull = true;
      return;
    }
    m_pendingUploads.push_back(upload);
  }
  else if (m_renderer != nullptr)
    m_renderer->UploadTextures(upload.level, upload.x, upload.y, upload.width, upload.height);
}

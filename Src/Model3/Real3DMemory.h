#ifndef INCLUDED_MODEL3_REAL3DMEMORY_H
#define INCLUDED_MODEL3_REAL3DMEMORY_H

// Layout of the Real3D device's memory pool and the dirty-page bookkeeping of
// its render-side copies (used by Real3D.cpp and Real3DTexture.cpp).
//
// The pool is one block: the live memories first (their order and sizes are
// also the layout of the state block's first field), then, with render-side
// copies on, a copy of each memory but the FIFO and one dirty bit per 4 KB
// page of each copied memory.

#include "Graphics/Real3DFormat/SceneMemory.h"
#include "Graphics/Real3DFormat/TexelFormat.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Real3DMemory
{
  constexpr size_t kCullingRAMLowOffset = 0x0000000;
  constexpr size_t kCullingRAMLowBytes = 0x400000;
  constexpr size_t kCullingRAMHighOffset = 0x0400000;
  constexpr size_t kCullingRAMHighBytes = 0x100000;
  constexpr size_t kPolygonRAMOffset = 0x0500000;
  constexpr size_t kPolygonRAMBytes = 0x400000;
  constexpr size_t kTextureSheetOffset = 0x0900000;
  constexpr size_t kTextureSheetBytes = 0x800000;
  constexpr size_t kFIFOOffset = 0x1100000;
  constexpr size_t kFIFOBytes = 0x100000;
  constexpr size_t kLiveBytes = 0x1200000;

  constexpr size_t kFIFOWords = kFIFOBytes / 4;   // 0x40000
  constexpr size_t kVROMWords = 0x1000000;        // the board's 64 MB VROM

  constexpr size_t kCopyCullingRAMLowOffset = 0x1200000;
  constexpr size_t kCopyCullingRAMHighOffset = 0x1600000;
  constexpr size_t kCopyPolygonRAMOffset = 0x1700000;
  constexpr size_t kCopyTextureSheetOffset = 0x1B00000;
  constexpr size_t kDirtyCullingRAMLowOffset = 0x2300000;
  constexpr size_t kDirtyCullingRAMHighOffset = 0x2300080;
  constexpr size_t kDirtyPolygonRAMOffset = 0x23000A0;
  constexpr size_t kDirtyTextureSheetOffset = 0x2300120;
  constexpr size_t kPoolBytesWithCopies = 0x2300220;

  constexpr size_t kPageBytes = 0x1000;

  // Bytes of the dirty bitmap of a region of that size (one bit per page).
  constexpr size_t BitmapBytes(size_t regionBytes) { return regionBytes / kPageBytes / 8; }

  // The sizes the renderers' scene decoding assumes.
  static_assert(kCullingRAMLowBytes == Real3DFormat::kCullingRAMLowWords * 4);
  static_assert(kCullingRAMHighBytes == Real3DFormat::kCullingRAMHighWords * 4);
  static_assert(kPolygonRAMBytes == Real3DFormat::kPolygonRAMWords * 4);
  static_assert(kTextureSheetBytes == Real3DFormat::kSheetTexels * 2);
  static_assert(kVROMWords == Real3DFormat::kVROMWords);

  static_assert(kCullingRAMLowOffset + kCullingRAMLowBytes == kCullingRAMHighOffset);
  static_assert(kCullingRAMHighOffset + kCullingRAMHighBytes == kPolygonRAMOffset);
  static_assert(kPolygonRAMOffset + kPolygonRAMBytes == kTextureSheetOffset);
  static_assert(kTextureSheetOffset + kTextureSheetBytes == kFIFOOffset);
  static_assert(kFIFOOffset + kFIFOBytes == kLiveBytes);
  static_assert(kLiveBytes == kCopyCullingRAMLowOffset);
  static_assert(kCopyTextureSheetOffset + kTextureSheetBytes == kDirtyCullingRAMLowOffset);
  static_assert(kDirtyCullingRAMLowOffset + BitmapBytes(kCullingRAMLowBytes) == kDirtyCullingRAMHighOffset);
  static_assert(kDirtyCullingRAMHighOffset + BitmapBytes(kCullingRAMHighBytes) == kDirtyPolygonRAMOffset);
  static_assert(kDirtyPolygonRAMOffset + BitmapBytes(kPolygonRAMBytes) == kDirtyTextureSheetOffset);
  static_assert(kDirtyTextureSheetOffset + BitmapBytes(kTextureSheetBytes) == kPoolBytesWithCopies);

  // Marks the page that holds byte offset `offset` of a region.
  inline void MarkDirty(uint8_t *bitmap, uint32_t offset)
  {
    bitmap[offset >> 15] |= uint8_t(1u << ((offset >> 12) & 7));
  }

  // Copies every dirty page of a region from `live` to `copy` and clears its
  // bit. A dirty page is copied with the first 4 bytes of the following page;
  // the region's last page alone. Returns the number of bytes copied.
  inline size_t CopyDirtyPages(uint8_t *copy, const uint8_t *live, uint8_t *bitmap, size_t regionBytes)
  {
    const size_t pages = regionBytes / kPageBytes;
    size_t copied = 0;
    for (size_t byte = 0; byte < pages / 8; byte++)
    {
      if (bitmap[byte] == 0)
        continue;
      for (unsigned bit = 0; bit < 8; bit++)
      {
        if ((bitmap[byte] & (1u << bit)) == 0)
          continue;
        const size_t page = byte * 8 + bit;
        const size_t start = page * kPageBytes;
        const size_t length = (page + 1 < pages) ? kPageBytes + 4 : kPageBytes;
        std::memcpy(copy + start, live + start, length);
        copied += length;
      }
      bitmap[byte] = 0;
    }
    return copied;
  }

  // Copies a whole region and clears its bitmap.
  inline void CopyWholeRegion(uint8_t *copy, const uint8_t *live, uint8_t *bitmap, size_t regionBytes)
  {
    std::memcpy(copy, live, regionBytes);
    std::memset(bitmap, 0, BitmapBytes(regionBytes));
  }
}

#endif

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
#include "Util/DirtyPages.h"

#include <cstddef>
#include <cstdint>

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

  constexpr unsigned kPageShift = 12;
  constexpr size_t kPageBytes = size_t(1) << kPageShift;

  // Bytes of the dirty bitmap of a region of that size (one bit per page).
  constexpr size_t BitmapBytes(size_t regionBytes) { return Util::DirtyBitmapBytes(regionBytes, kPageShift); }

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

  inline void MarkDirty(uint8_t *bitmap, uint32_t offset)
  {
    Util::MarkDirtyPage(bitmap, offset, kPageShift);
  }

  inline size_t CopyDirtyPages(uint8_t *copy, const uint8_t *live, uint8_t *bitmap, size_t regionBytes)
  {
    return Util::CopyDirtyPages(copy, live, bitmap, regionBytes, kPageShift);
  }

  inline void CopyWholeRegion(uint8_t *copy, const uint8_t *live, uint8_t *bitmap, size_t regionBytes)
  {
    Util::CopyWholeRegion(copy, live, bitmap, regionBytes, kPageShift);
  }
}

#endif

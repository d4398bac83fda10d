#ifndef INCLUDED_UTIL_DIRTYPAGES_H
#define INCLUDED_UTIL_DIRTYPAGES_H

// Dirty-page bookkeeping of the memories that a device keeps twice: the live
// memory its writes change and a copy the drawing side reads. A bitmap holds
// one bit per page (page p is bit p % 8 of byte p / 8); writes mark their
// page, and at the hand-over between frames only the marked pages are copied.
// Page sizes are powers of two, given by their shift.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Util
{
  // Bytes of the bitmap of a region.
  constexpr size_t DirtyBitmapBytes(size_t regionBytes, unsigned pageShift)
  {
    return ((regionBytes >> pageShift) + 7) / 8;
  }

  // Marks the page that holds byte offset `offset` of a region.
  inline void MarkDirtyPage(uint8_t *bitmap, size_t offset, unsigned pageShift)
  {
    bitmap[offset >> (pageShift + 3)] |= uint8_t(1u << ((offset >> pageShift) & 7));
  }

  // Copies every marked page of a region from `live` to `copy` and clears the
  // bitmap. A page is copied with the first 4 bytes of the following page, for
  // a value that straddles the page end; the region's last page alone.
  // Returns the number of bytes copied.
  inline size_t CopyDirtyPages(uint8_t *copy, const uint8_t *live, uint8_t *bitmap, size_t regionBytes,
                               unsigned pageShift)
  {
    const size_t pageBytes = size_t(1) << pageShift;
    const size_t pages = regionBytes >> pageShift;
    size_t copied = 0;
    for (size_t byte = 0; byte < DirtyBitmapBytes(regionBytes, pageShift); byte++)
    {
      if (bitmap[byte] == 0)
        continue;
      for (unsigned bit = 0; bit < 8; bit++)
      {
        const size_t page = byte * 8 + bit;
        if ((bitmap[byte] & (1u << bit)) == 0 || page >= pages)
          continue;
        const size_t start = page * pageBytes;
        const size_t length = page + 1 < pages ? pageBytes + 4 : pageBytes;
        std::memcpy(copy + start, live + start, length);
        copied += length;
      }
      bitmap[byte] = 0;
    }
    return copied;
  }

  // Copies a whole region and clears its bitmap.
  inline void CopyWholeRegion(uint8_t *copy, const uint8_t *live, uint8_t *bitmap, size_t regionBytes,
                              unsigned pageShift)
  {
    std::memcpy(copy, live, regionBytes);
    std::memset(bitmap, 0, DirtyBitmapBytes(regionBytes, pageShift));
  }
}

#endif

/*
 * Copies a region out to the caller's memory and patches that copy, leaving the shared buffer
 * unchanged for other holders.
 */
#include "ROMs/ROMSet.h"

#include "Util/Logger.h"

#include <algorithm>
#include <cstring>

void ROM::CopyTo(uint8_t *dest, size_t destSize, bool applyPatches) const
{
  if (!data || !dest || size == 0 || destSize == 0)
    return;
  size_t bytes = size_t(std::min<uint64_t>(size, destSize));
  memcpy(dest, data.get(), bytes);

  if (!applyPatches)
    return;
  for (const Patch &patch : patches)
  {
    uint64_t count = patch.bits / 8;
    if (uint64_t(patch.offset) + count > destSize)
    {
      ErrorLog("Ignored ROM patch to offset 0x%x in region 0x%llx bytes long.",
               patch.offset, static_cast<unsigned long long>(destSize));
      continue;
    }
    // The highest of the count bytes goes first: value 0x1234 with 16 bits writes 0x12, then 0x34.
    // Where patches overlap, the later one wins.
    for (uint64_t j = 0; j < count; j++)
      dest[patch.offset + j] = uint8_t(patch.value >> (8 * (count - 1 - j)));
  }
}

ROM ROMSet::Get(const std::string &regionName) const
{
  auto it = rois.find(regionName);
  return it == rois.end() ? ROM() : it->second;
}

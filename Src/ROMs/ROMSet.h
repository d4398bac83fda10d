#ifndef INCLUDED_ROMS_ROMSET_H
#define INCLUDED_ROMS_ROMSET_H

// Loaded ROM regions. A ROMSet maps region names ("crom", "vrom", ...) to
// ROMs; copies of a ROM share one buffer, which lives as long as any copy.
// The board copies each region into its own memory with ROM::CopyTo, which
// applies the game's patches.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct ROM
{
  // One patch: the low bits / 8 bytes of value written most significant
  // byte first at offset.
  struct Patch
  {
    uint32_t offset = 0;
    uint64_t value = 0;
    uint32_t bits = 0;  // 8, 16, 32 or 64
  };

  std::shared_ptr<uint8_t[]> data;
  std::vector<Patch> patches;
  uint64_t size = 0;  // bytes of data; 0 without data

  // Copies min(size, destSize) bytes to dest and, when applyPatches is set,
  // writes the patches that fit inside destSize (the others are reported and
  // passed over). Nothing happens without data, without a destination or
  // with a size of 0.
  void CopyTo(uint8_t *dest, size_t destSize, bool applyPatches = true) const;
};

struct ROMSet
{
  std::map<std::string, ROM> rois;

  // A copy of the region of that name (sharing its data), or an empty ROM.
  ROM Get(const std::string &regionName) const;
};

#endif

#ifndef INCLUDED_TESTS_GRAPHICS_REAL3DFORMAT_SCENEFIXTURE_H
#define INCLUDED_TESTS_GRAPHICS_REAL3DFORMAT_SCENEFIXTURE_H

// Scene memories of chosen sizes for the Real3D format tests. Each region is
// its own exactly sized heap block, so AddressSanitizer reports any read past
// its end.

#include "Graphics/Real3DFormat/SceneMemory.h"
#include "Graphics/Real3DFormat/SceneRegions.h"

#include <bit>
#include <cstdint>
#include <vector>

struct SceneFixture
{
  std::vector<uint32_t> cullingLow;
  std::vector<uint32_t> cullingHigh;
  std::vector<uint32_t> polygon;
  std::vector<uint32_t> vrom;

  SceneFixture(size_t lowWords, size_t highWords, size_t polyWords, size_t vromWords)
    : cullingLow(lowWords), cullingHigh(highWords), polygon(polyWords), vrom(vromWords)
  {
  }

  Real3DFormat::SceneMemory Memory() const { return SceneMemoryOf(cullingLow, cullingHigh, polygon, vrom); }
};

inline uint32_t FloatWord(float f) { return std::bit_cast<uint32_t>(f); }

#endif

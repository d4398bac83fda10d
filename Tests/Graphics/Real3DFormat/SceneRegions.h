#ifndef INCLUDED_TESTS_GRAPHICS_REAL3DFORMAT_SCENEREGIONS_H
#define INCLUDED_TESTS_GRAPHICS_REAL3DFORMAT_SCENEREGIONS_H

// The scene memory view over word vectors that stand for the Real3D
// regions, each taken at its own size.

#include "Graphics/Real3DFormat/SceneMemory.h"

#include <cstdint>
#include <vector>

inline Real3DFormat::SceneMemory SceneMemoryOf(const std::vector<uint32_t> &cullingLow,
                                               const std::vector<uint32_t> &cullingHigh,
                                               const std::vector<uint32_t> &polygon, const std::vector<uint32_t> &vrom,
                                               const uint16_t *textureRAM = nullptr)
{
  Real3DFormat::SceneMemory m;
  m.cullingRAMLow = cullingLow.data();
  m.cullingRAMLowWords = cullingLow.size();
  m.cullingRAMHigh = cullingHigh.data();
  m.cullingRAMHighWords = cullingHigh.size();
  m.polygonRAM = polygon.data();
  m.polygonRAMWords = polygon.size();
  m.vrom = vrom.data();
  m.vromWords = vrom.size();
  m.textureRAM = textureRAM;
  return m;
}

#endif

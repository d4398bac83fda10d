/*
 * Maps the addresses found in scene data to bounded word references and picks the vertex scale and
 * node layout for a board step.
 */
#include "Graphics/Real3DFormat/SceneMemory.h"

namespace Real3DFormat
{
  WordRef SceneMemory::ResolveCulling(uint32_t address) const
  {
    // Bits 24-31 are ignored: 0xFF800010 becomes 0x800010 and resolves to word 0x10 of culling RAM
    // high.
    address &= 0xFFFFFF;
    if (address >= 0x800000 && address <= 0x83FFFF)
      return WordRef(cullingRAMHigh, cullingRAMHighWords, address & 0x3FFFF);
    if (address <= 0x0FFFFF)
      return WordRef(cullingRAMLow, cullingRAMLowWords, address);
    return WordRef();
  }

  WordRef SceneMemory::ResolveModel(uint32_t address) const
  {
    address &= 0xFFFFFF;
    if (IsVROMModelAddress(address))
      return WordRef(vrom, vromWords, address);
    // Here bits 20-23 are zero, so the index is at most 0xFFFFF.
    return WordRef(polygonRAM, polygonRAMWords, address);
  }

  int NormaliseStep(int step)
  {
    switch (step)
    {
    case kStep10:
    case kStep15:
    case kStep20:
    case kStep21:
      return step;
    default:
      return kStep10;
    }
  }

  float VertexFactor(int step)
  {
    return NormaliseStep(step) == kStep10 ? 1.0f / 128.0f : 1.0f / 2048.0f;
  }

  unsigned NodeWordOffset(int step)
  {
    return NormaliseStep(step) == kStep10 ? 2 : 0;
  }
}

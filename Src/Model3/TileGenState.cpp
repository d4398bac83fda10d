#include "Model3/TileGen.h"

#include "Util/Logger.h"
#include "Util/StateFile.h"

#include <cstring>
#include <vector>

namespace
{
  const char *kBlockName = "Tile Generator";
  constexpr uint32_t kRegBytes = CTileGen::kNumRegs * 4;
  constexpr uint32_t kBlockSize = CTileGen::kVRAMSize + kRegBytes;

  Result CorruptState()
  {
    return ErrorLog("Unable to load tile generator state. Save state file is corrupt.");
  }
}

// VRAM as its byte image, then the registers as little-endian words. The
// palettes are not saved: loading recomputes them.
void CTileGen::SaveState(CStateFile *state) const
{
  state->NewBlock(kBlockName, "Src/Model3/TileGen");
  if (m_memoryPool)
    state->Write(m_vram, kVRAMSize);
  else
  {
    const std::vector<uint8_t> zeros(kVRAMSize, 0);
    state->Write(zeros.data(), kVRAMSize);
  }
  uint8_t regs[kRegBytes];
  for (unsigned i = 0; i < kNumRegs; i++)
    for (unsigned b = 0; b < 4; b++)
      regs[i * 4 + b] = uint8_t(m_regs[i] >> (8 * b));
  state->Write(regs, kRegBytes);
}

Result CTileGen::LoadState(CStateFile *state, StateLoad mode)
{
  if (state->FindBlock(kBlockName) != OK)
    return CorruptState();
  // The whole block is read first, so that a short one changes nothing.
  std::vector<uint8_t> block(kBlockSize);
  if (state->Read(block.data(), kBlockSize) != kBlockSize || !m_memoryPool)
    return CorruptState();
  if (mode == StateLoad::Check)
    return OK;

  // Each word takes the path of a 32-bit write: dirty pages, palette entries.
  for (uint32_t offset = 0; offset < kVRAMSize; offset += 4)
  {
    uint32_t word;
    std::memcpy(&word, &block[offset], sizeof(word));
    WriteRAM32(offset, word);
  }
  const uint8_t *regs = &block[kVRAMSize];
  for (unsigned i = 0; i < kNumRegs; i++)
    m_regs[i] = uint32_t(regs[i * 4]) | uint32_t(regs[i * 4 + 1]) << 8 | uint32_t(regs[i * 4 + 2]) << 16 |
                uint32_t(regs[i * 4 + 3]) << 24;

  // With the loaded colour offsets.
  RecomputePalettes();
  m_recomputePalettes = false;
  if (m_gpuMultiThreaded)
    CopyAllToRenderSide();
  return OK;
}

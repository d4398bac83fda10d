#include "Model3/TileGen.h"

#include "Util/Logger.h"
#include "Util/StateBlock.h"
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
  Util::CStateBlockWriter regs(kRegBytes);
  for (uint32_t reg : m_regs)
    regs.U32(reg);
  regs.WriteTo(state);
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
  Util::CStateBlockReader regs(&block[kVRAMSize], kRegBytes);
  for (uint32_t &reg : m_regs)
    reg = regs.U32();

  // With the loaded colour offsets.
  RecomputePalettes();
  m_recomputePalettes = false;
  if (m_gpuMultiThreaded)
    CopyAllToRenderSide();
  return OK;
}

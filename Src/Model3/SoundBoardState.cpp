// The sound board's save state: the block "Sound Board" (RAM 1, RAM 2, the
// bank register), the 68000's block "Sound Board 68K", the SCSP block and
// the Digital Sound Board's blocks.

#include "Model3/SoundBoard.h"

#include "Model3/DSB.h"
#include "Sound/SCSP.h"
#include "Util/Logger.h"
#include "Util/StateFile.h"

#include <cstring>
#include <vector>

namespace
{
  constexpr const char *kBlockName = "Sound Board";
  constexpr const char *kProcessorBlockName = "Sound Board 68K";
  constexpr uint32_t kBlockBytes = 2 * CSoundBoard::kRAMSize + 1;
}

void CSoundBoard::SaveState(CStateFile *state)
{
  if (!m_memory)
    return;
  state->NewBlock(kBlockName, "Src/Model3/SoundBoard");
  state->Write(m_ram1, kRAMSize);
  state->Write(m_ram2, kRAMSize);
  state->Write(&m_bank, 1);

  Cpu68KRestoreContext(&m_m68k);
  Cpu68KSaveState(state, kProcessorBlockName);

  ScspSaveBlock(state);

  if (m_dsb)
    m_dsb->SaveState(state);
}

Result CSoundBoard::LoadState(CStateFile *state, StateLoad mode)
{
  // Every block (the board's, read whole, the 68000's, the SCSPs' and the
  // Digital Sound Board's) is checked before anything changes, so a short
  // or refused one leaves the board as it was.
  std::vector<uint8_t> block(kBlockBytes);
  Result result = OK;
  if (!m_memory || state->FindBlock(kBlockName) != OK || state->Read(block.data(), kBlockBytes) != kBlockBytes)
    result = ErrorLog("Unable to load sound board state. Save state file is corrupt.");
  if (Cpu68KLoadState(state, kProcessorBlockName, StateLoad::Check) != OK)
    result = FAIL;
  if (ScspLoadBlock(state, StateLoad::Check) != OK)
    result = FAIL;
  if (m_dsb && m_dsb->LoadState(state, StateLoad::Check) != OK)
    result = FAIL;
  if (result != OK || mode == StateLoad::Check)
    return result;

  std::memcpy(m_ram1, block.data(), kRAMSize);
  std::memcpy(m_ram2, block.data() + kRAMSize, kRAMSize);
  SetBank(block[2 * kRAMSize]);

  Cpu68KRestoreContext(&m_m68k);
  result = Cpu68KLoadState(state, kProcessorBlockName);
  SyncIrqLevel();
  Cpu68KSaveContext(&m_m68k);

  if (ScspLoadBlock(state) != OK)
    result = FAIL;
  if (m_dsb && m_dsb->LoadState(state) != OK)
    result = FAIL;
  return result;
}

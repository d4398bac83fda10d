// CDriveBoard state: the block "DriveBoard.2" and, while the board runs its
// Z80, the processor's block "DriveBoard Z80".
//
//   active (1 byte)              nothing follows when 0
//   simulated (1 byte)           nothing follows when 1
//   RAM (8192 bytes)
//   program ready, interrupt enable, command, reply (1 byte each)
//
// A block is read whole before anything changes, so a short block leaves
// the board as it was (and disabled).

#include "Model3/DriveBoard/DriveBoard.h"

#include "Model3/DriveBoard/StateIO.h"
#include "Util/Logger.h"
#include "Util/StateFile.h"

#include <array>
#include <cstring>

namespace
{
  const char kBlockName[] = "DriveBoard.2";
  const char kBlockComment[] = "Src/Model3/DriveBoard/DriveBoard";
  const char kMissing[] = "Unable to load base drive board state. Save state file is corrupt.";
}

void CDriveBoard::SaveState(CStateFile *file)
{
  using namespace DriveBoardState;
  file->NewBlock(kBlockName, kBlockComment);
  const bool active = IsActive();
  file->Write(active);
  if (!active)
    return;
  file->Write(m_simulated);
  if (m_simulated)
    return;
  file->Write(m_ram.get(), kRAMSize);
  file->Write(m_programReady.load());
  file->Write(m_intEnable);
  PutByte(file, m_command);
  PutByte(file, m_reply);
  m_z80.SaveState(file, kZ80BlockName);
}

Result CDriveBoard::LoadState(CStateFile *file, StateLoad mode)
{
  using namespace DriveBoardState;
  if (file->FindBlock(kBlockName) != OK)
    return Halt(kMissing, mode);

  uint8_t savedActive = 0;
  uint8_t savedSimulated = 0;
  std::array<uint8_t, kRAMSize> ram;
  uint8_t latches[4] = {};
  bool complete = GetByte(file, savedActive);
  if (complete && savedActive != 0)
  {
    complete = GetByte(file, savedSimulated);
    if (complete && savedSimulated == 0)
      complete = GetBytes(file, ram.data(), kRAMSize) && GetBytes(file, latches, sizeof(latches));
  }
  if (!complete)
    return Halt(kMissing, mode);

  const bool active = savedActive != 0;
  if (active != IsActive() || (active && (savedSimulated != 0) != m_simulated))
    return Halt(kStateMismatch, mode);
  if (active && savedSimulated == 0)
    return RestoreProcessorState(ram.data(), latches, file, mode);
  return OK;
}

Result CDriveBoard::RestoreProcessorState(const uint8_t *ram, const uint8_t latches[4], CStateFile *file,
                                          StateLoad mode)
{
  if (m_z80.LoadState(file, kZ80BlockName, StateLoad::Check) != OK)
    return FAIL;
  if (mode == StateLoad::Check)
    return OK;
  std::memcpy(m_ram.get(), ram, kRAMSize);
  m_programReady = latches[0] != 0;
  m_intEnable = latches[1] != 0;
  m_command = latches[2];
  m_reply = latches[3];
  return m_z80.LoadState(file, kZ80BlockName);
}

Result CDriveBoard::Halt(const char *message, StateLoad mode)
{
  if (mode == StateLoad::Apply)
    Disable();
  return ErrorLog("%s", message);
}

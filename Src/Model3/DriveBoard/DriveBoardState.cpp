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

#include "Util/Logger.h"
#include "Util/StateBlock.h"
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
  Util::CStateBlockWriter w;
  const bool active = IsActive();
  w.Bool(active);
  if (active)
    w.Bool(m_simulated);
  const bool processor = active && !m_simulated;
  if (processor)
  {
    w.Bytes(m_ram.get(), kRAMSize);
    w.Bool(m_programReady.load());
    w.Bool(m_intEnable);
    w.U8(m_command);
    w.U8(m_reply);
  }
  file->NewBlock(kBlockName, kBlockComment);
  w.WriteTo(file);
  if (processor)
    m_z80.SaveState(file, kZ80BlockName);
}

Result CDriveBoard::LoadState(CStateFile *file, StateLoad mode)
{
  if (file->FindBlock(kBlockName) != OK)
    return Halt(kMissing, mode);

  Util::CStateBlockReader r;
  r.ReadAtMost(file, 2 + kRAMSize + 4);
  std::array<uint8_t, kRAMSize> ram;
  uint8_t latches[4] = {};
  const uint8_t savedActive = r.U8();
  uint8_t savedSimulated = 0;
  if (savedActive != 0)
  {
    savedSimulated = r.U8();
    if (savedSimulated == 0)
    {
      r.Bytes(ram.data(), kRAMSize);
      r.Bytes(latches, sizeof(latches));
    }
  }
  if (!r.Good())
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

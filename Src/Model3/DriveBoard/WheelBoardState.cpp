// CWheelBoard state. The block "WheelBoard" follows the base blocks:
//
//   simulated (1 byte, always 0)   nothing follows when 1
//   DIP switch 1, DIP switch 2
//   ADC channel (2 bytes, little-endian), ADC bit count
//   vibration word A, vibration word B
//
// Files of an older layout hold instead one block "DriveBoard" with the
// board's whole state; it is still read. The last values of the effects are
// not saved: they describe what the host device was last told, which a load
// does not change.

#include "Model3/DriveBoard/WheelBoard.h"

#include "Util/Logger.h"
#include "Util/StateBlock.h"
#include "Util/StateFile.h"

#include <array>

namespace
{
  const char kBlockName[] = "WheelBoard";
  const char kBlockComment[] = "Src/Model3/DriveBoard/WheelBoard";
  const char kOlderBlockName[] = "DriveBoard";
  const char kMissing[] = "Unable to load wheel drive board state. Save state file is corrupt.";
}

void CWheelBoard::SaveState(CStateFile *file)
{
  CDriveBoard::SaveState(file);
  const uint8_t vibration[2] = { m_vibrationA, m_vibrationB };
  SaveMotorBlock(file, kBlockName, kBlockComment, vibration);
}

Result CWheelBoard::LoadState(CStateFile *file, StateLoad mode)
{
  if (file->FindBlock(kBlockName) != OK)
    return LoadOlderState(file, mode);

  // The kind's block is taken only once the base blocks are.
  MotorBlock block;
  if (ReadMotorBlock(file, kMissing, block, mode) != OK || CDriveBoard::LoadState(file, mode) != OK)
    return FAIL;
  if (mode == StateLoad::Check)
    return OK;
  ApplyMotorBlock(block);
  m_vibrationA = block.own[0];
  m_vibrationB = block.own[1];
  return OK;
}

// One block "DriveBoard": active; simulated; DIP switches 1 and 2; RAM;
// program ready, interrupt enable, command, reply; ADC channel (2 bytes),
// ADC bit count, vibration words A and B. Only the processor's part is
// taken; the rest is read past.
Result CWheelBoard::LoadOlderState(CStateFile *file, StateLoad mode)
{
  if (file->FindBlock(kOlderBlockName) != OK)
    return Halt(kMissing, mode);

  Util::CStateBlockReader r;
  r.ReadAtMost(file, 1 + 1 + 2 + kRAMSize + 4 + 5);
  const uint8_t active = r.U8();
  if (!r.Good())
    return Halt(kMissing, mode);

  std::array<uint8_t, kRAMSize> ram;
  uint8_t latches[4] = {};
  if (active != 0)
  {
    if (LoadNotSimulated(r, kMissing, mode) != OK)
      return FAIL;
    r.Skip(2); // DIP switches
    r.Bytes(ram.data(), kRAMSize);
    r.Bytes(latches, sizeof(latches));
    r.Skip(5); // converter and vibration
    if (!r.Good())
      return Halt(kMissing, mode);
  }

  if ((active != 0) != IsActive())
    return Halt(kStateMismatch, mode);
  if (active != 0)
    return RestoreProcessorState(ram.data(), latches, file, mode);
  return OK;
}

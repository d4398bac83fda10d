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

#include "Model3/DriveBoard/StateIO.h"
#include "Util/Logger.h"
#include "Util/StateFile.h"

#include <array>

namespace
{
  const char kBlockName[] = "WheelBoard";
  const char kBlockComment[] = "Src/Model3/DriveBoard/WheelBoard";
  const char kOlderBlockName[] = "DriveBoard";
  const char kMissing[] = "Unable to load wheel drive board state. Save state file is corrupt.";
  const char kUnexpected[] = "Save state contains unexpected data. Halting drive board emulation.";
  const char kMismatch[] = "Halting drive board emulation due to mismatch in active and restored states.";
}

void CWheelBoard::SaveState(CStateFile *file)
{
  using namespace DriveBoardState;
  CDriveBoard::SaveState(file);

  file->NewBlock(kBlockName, kBlockComment);
  file->Write(m_simulated);
  if (m_simulated)
    return;
  PutByte(file, m_dip1);
  PutByte(file, m_dip2);
  PutWord(file, m_adc.channel);
  PutByte(file, m_adc.bitCount);
  PutByte(file, m_vibrationA);
  PutByte(file, m_vibrationB);
}

Result CWheelBoard::LoadState(CStateFile *file)
{
  using namespace DriveBoardState;
  if (file->FindBlock(kBlockName) != OK)
    return LoadOlderState(file);

  uint8_t simulated = 0;
  if (!GetByte(file, simulated))
  {
    Disable();
    return ErrorLog("%s", kMissing);
  }
  if (simulated != 0)
  {
    Disable();
    return ErrorLog("%s", kUnexpected);
  }

  uint8_t dip1 = 0, dip2 = 0, bitCount = 0, vibrationA = 0, vibrationB = 0;
  uint16_t channel = 0;
  if (!GetByte(file, dip1) || !GetByte(file, dip2) || !GetWord(file, channel) || !GetByte(file, bitCount) ||
      !GetByte(file, vibrationA) || !GetByte(file, vibrationB))
  {
    Disable();
    return ErrorLog("%s", kMissing);
  }
  m_dip1 = dip1;
  m_dip2 = dip2;
  m_adc.channel = channel;
  m_adc.RestoreBitCount(bitCount);
  m_vibrationA = vibrationA;
  m_vibrationB = vibrationB;

  return CDriveBoard::LoadState(file);
}

// One block "DriveBoard": active; simulated; DIP switches 1 and 2; RAM;
// program ready, interrupt enable, command, reply; ADC channel (2 bytes),
// ADC bit count, vibration words A and B. Only the processor's part is
// taken; the rest is read past.
Result CWheelBoard::LoadOlderState(CStateFile *file)
{
  using namespace DriveBoardState;
  if (file->FindBlock(kOlderBlockName) != OK)
  {
    Disable();
    return ErrorLog("%s", kMissing);
  }

  uint8_t active = 0;
  if (!GetByte(file, active))
  {
    Disable();
    return ErrorLog("%s", kMissing);
  }

  std::array<uint8_t, kRAMSize> ram;
  uint8_t latches[4] = {};
  if (active != 0)
  {
    uint8_t simulated = 0;
    if (!GetByte(file, simulated))
    {
      Disable();
      return ErrorLog("%s", kMissing);
    }
    if (simulated != 0)
    {
      Disable();
      return ErrorLog("%s", kUnexpected);
    }
    uint8_t dips[2];
    uint8_t converterAndVibration[5];
    if (!GetBytes(file, dips, sizeof(dips)) || !GetBytes(file, ram.data(), kRAMSize) ||
        !GetBytes(file, latches, sizeof(latches)) ||
        !GetBytes(file, converterAndVibration, sizeof(converterAndVibration)))
    {
      Disable();
      return ErrorLog("%s", kMissing);
    }
  }

  if ((active != 0) != IsActive())
  {
    Disable();
    return ErrorLog("%s", kMismatch);
  }
  if (active != 0)
    RestoreProcessorState(ram.data(), latches, file);
  return OK;
}

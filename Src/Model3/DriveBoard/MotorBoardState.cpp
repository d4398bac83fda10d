// CMotorBoard state: the shape of the wheel's and the joystick's own blocks.
// Each kind names its block, its messages and its two bytes of its own.

#include "Model3/DriveBoard/MotorBoard.h"

#include "Model3/DriveBoard/StateIO.h"
#include "Util/StateFile.h"

namespace
{
  const char kUnexpected[] = "Save state contains unexpected data. Halting drive board emulation.";
}

void CMotorBoard::SaveMotorBlock(CStateFile *file, const char *name, const char *comment, const uint8_t own[2])
{
  using namespace DriveBoardState;
  file->NewBlock(name, comment);
  file->Write(m_simulated);
  if (m_simulated)
    return;
  PutByte(file, m_dip1);
  PutByte(file, m_dip2);
  PutWord(file, m_adc.channel);
  PutByte(file, m_adc.bitCount);
  PutByte(file, own[0]);
  PutByte(file, own[1]);
}

Result CMotorBoard::LoadMotorBlock(CStateFile *file, const char *missing, uint8_t own[2])
{
  using namespace DriveBoardState;
  if (LoadNotSimulated(file, missing) != OK)
    return FAIL;

  uint8_t dip1 = 0, dip2 = 0, bitCount = 0;
  uint16_t channel = 0;
  uint8_t bytes[2] = {};
  if (!GetByte(file, dip1) || !GetByte(file, dip2) || !GetWord(file, channel) || !GetByte(file, bitCount) ||
      !GetBytes(file, bytes, sizeof(bytes)))
    return Halt(missing);
  m_dip1 = dip1;
  m_dip2 = dip2;
  m_adc.channel = channel;
  m_adc.RestoreBitCount(bitCount);
  own[0] = bytes[0];
  own[1] = bytes[1];
  return OK;
}

Result CMotorBoard::LoadNotSimulated(CStateFile *file, const char *missing)
{
  uint8_t simulated = 0;
  if (!DriveBoardState::GetByte(file, simulated))
    return Halt(missing);
  if (simulated != 0)
    return Halt(kUnexpected);
  return OK;
}

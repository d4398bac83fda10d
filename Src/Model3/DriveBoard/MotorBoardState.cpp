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

Result CMotorBoard::ReadMotorBlock(CStateFile *file, const char *missing, MotorBlock &block, StateLoad mode)
{
  using namespace DriveBoardState;
  if (LoadNotSimulated(file, missing, mode) != OK)
    return FAIL;
  if (!GetByte(file, block.dip1) || !GetByte(file, block.dip2) || !GetWord(file, block.adcChannel) ||
      !GetByte(file, block.adcBitCount) || !GetBytes(file, block.own, sizeof(block.own)))
    return Halt(missing, mode);
  return OK;
}

void CMotorBoard::ApplyMotorBlock(const MotorBlock &block)
{
  m_dip1 = block.dip1;
  m_dip2 = block.dip2;
  m_adc.channel = block.adcChannel;
  m_adc.RestoreBitCount(block.adcBitCount);
}

Result CMotorBoard::LoadNotSimulated(CStateFile *file, const char *missing, StateLoad mode)
{
  uint8_t simulated = 0;
  if (!DriveBoardState::GetByte(file, simulated))
    return Halt(missing, mode);
  if (simulated != 0)
    return Halt(kUnexpected, mode);
  return OK;
}

// CMotorBoard state: the shape of the wheel's and the joystick's own blocks.
// Each kind names its block, its messages and its two bytes of its own.

#include "Model3/DriveBoard/MotorBoard.h"

#include "Util/StateBlock.h"
#include "Util/StateFile.h"

namespace
{
  const char kUnexpected[] = "Save state contains unexpected data. Halting drive board emulation.";
}

void CMotorBoard::SaveMotorBlock(CStateFile *file, const char *name, const char *comment, const uint8_t own[2])
{
  Util::CStateBlockWriter w;
  w.Bool(m_simulated);
  if (!m_simulated)
  {
    w.U8(m_dip1);
    w.U8(m_dip2);
    w.U16(m_adc.channel);
    w.U8(m_adc.bitCount);
    w.U8(own[0]);
    w.U8(own[1]);
  }
  file->NewBlock(name, comment);
  w.WriteTo(file);
}

Result CMotorBoard::LoadMotorBlock(CStateFile *file, const char *missing, uint8_t own[2])
{
  Util::CStateBlockReader r;
  r.ReadAtMost(file, 1 + 2 + 2 + 1 + 2);
  if (LoadNotSimulated(r, missing) != OK)
    return FAIL;

  const uint8_t dip1 = r.U8(), dip2 = r.U8();
  const uint16_t channel = r.U16();
  const uint8_t bitCount = r.U8();
  const uint8_t bytes[2] = { r.U8(), r.U8() };
  if (!r.Good())
    return Halt(missing);
  m_dip1 = dip1;
  m_dip2 = dip2;
  m_adc.channel = channel;
  m_adc.RestoreBitCount(bitCount);
  own[0] = bytes[0];
  own[1] = bytes[1];
  return OK;
}

Result CMotorBoard::LoadNotSimulated(Util::CStateBlockReader &in, const char *missing)
{
  const uint8_t simulated = in.U8();
  if (!in.Good())
    return Halt(missing);
  if (simulated != 0)
    return Halt(kUnexpected);
  return OK;
}

// CMotorBoard state: the shape of the wheel's and the joystick's own blocks.
// Each kind names its block, its messages and its two bytes of its own.

#include "Model3/DriveBoard/MotorBoard.h"

#include "Util/StateBlock.h"
#include "Util/StateFile.h"

namespace
{
  const char kUnexpected[] = "Save state contains unexpected data. Halting drive board emulation.";
}

// The order of the writes is the format: ReadMotorBlock takes the fields back in this sequence. A
// simulated board stores its flag alone. The caller gives the meaning of the two own bytes; the
// wheel passes its vibration words.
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

Result CMotorBoard::ReadMotorBlock(CStateFile *file, const char *missing, MotorBlock &block, StateLoad mode)
{
  Util::CStateBlockReader r;
  // Eight bytes is the full block. A shorter one is let through here, so that a block ending after
  // a non-zero flag is reported as unexpected data; missing fields are caught by the check after
  // the last read.
  r.ReadAtMost(file, 1 + 2 + 2 + 1 + 2);
  if (LoadNotSimulated(r, missing, mode) != OK)
    return FAIL;
  block.dip1 = r.U8();
  block.dip2 = r.U8();
  block.adcChannel = r.U16();
  block.adcBitCount = r.U8();
  r.Bytes(block.own, sizeof(block.own));
  if (!r.Good())
    return Halt(missing, mode);
  return OK;
}

void CMotorBoard::ApplyMotorBlock(const MotorBlock &block)
{
  m_dip1 = block.dip1;
  m_dip2 = block.dip2;
  m_adc.channel = block.adcChannel;
  // Goes through the range check, so a stored count of 9 becomes 0.
  m_adc.RestoreBitCount(block.adcBitCount);
}

Result CMotorBoard::LoadNotSimulated(Util::CStateBlockReader &in, const char *missing, StateLoad mode)
{
  const uint8_t simulated = in.U8();
  if (!in.Good())
    return Halt(missing, mode);
  if (simulated != 0)
    return Halt(kUnexpected, mode);
  return OK;
}

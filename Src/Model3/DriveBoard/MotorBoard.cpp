// CMotorBoard: the common ports, the main board's latch, reset and disable
// of the wheel and joystick boards.

#include "Model3/DriveBoard/MotorBoard.h"

#include "Util/Logger.h"

#include <algorithm>

namespace
{
  constexpr uint8_t kRestartCommand = 0xCB;   // the main board's request
}

CMotorBoard::CMotorBoard(const Util::Config::Node &config, uint8_t programReadyReply,
                         const SChannel (&channels)[kChannelCount])
  : CDriveBoard(config),
    m_programReadyReply(programReadyReply)
{
  std::copy(std::begin(channels), std::end(channels), std::begin(m_channels));
  // Bits 2 to 4 of 0xCF hold field 3, which is strength 5, the same as the default that the base
  // Reset writes there.
  m_dip1 = 0xCF;
  m_dip2 = 0xFF;
}

uint8_t CMotorBoard::IORead8(uint32_t portNum)
{
  switch (portNum)
  {
  case 0x20:
    return m_dip1;
  case 0x21:
    return m_dip2;
  case 0x28:
    return m_command;
  case 0x2C:
    return 0;
  default:
    break;
  }

  if (CSerialADC::IsChannelPort(portNum))
  {
    if (!m_adc.Serves(portNum))
    {
      DebugLog("Unhandled Z80 input on ADC port %u (at PC = %04X)\n", portNum, m_z80.GetPC());
      return 0xFF;
    }
    // Ports 0x24 to 0x27 index the table in order, so port 0x25 uses entry 1. Until the program
    // has reported ready, the channel's idle value stands in for the live input.
    const SChannel &channel = m_channels[portNum - CSerialADC::kFirstPort];
    const uint8_t value = channel.hasInput && m_programReady ? ReadInput(channel.input) : channel.idle;
    return m_adc.NextBit(value);
  }

  DebugLog("Unhandled Z80 input on port %u (at PC = %04X)\n", portNum, m_z80.GetPC());
  return 0xFF;
}

void CMotorBoard::IOWrite8(uint32_t portNum, uint8_t data)
{
  switch (portNum)
  {
  case 0x10:
  case 0x1C:
  case 0x1D:
  case 0x1E:
  case 0x1F:
  case 0xF0:
  case 0xF1:
    return;
  case 0x11:
    // Bytes other than 'W' and 'S' leave the interrupt enable as it was.
    if (data == 'W')
      m_intEnable = true;
    else if (data == 'S')
      m_intEnable = false;
    return;
  case 0x20:
  case 0x21:
  case 0x22:
  case 0x23:
    m_outputLatch[portNum - 0x20] = data;
    return;
  case 0x24:
  case 0x25:
  case 0x26:
  case 0x27:
    m_adc.Select(portNum);
    return;
  case 0x29:
    // Each byte written becomes the reply, including the ready byte, which also switches the
    // converter channels to live input.
    m_reply = data;
    if (data == m_programReadyReply)
      m_programReady = true;
    return;
  default:
    DebugLog("Unhandled Z80 output on port %u (at PC = %04X)\n", portNum, m_z80.GetPC());
    return;
  }
}

void CMotorBoard::Write(uint8_t data)
{
  if (!IsActive())
    return;
  m_command = data;
  // Puts the channels back to their idle values until the program writes its ready reply again.
  if (data == kRestartCommand)
    m_programReady = false;
}

// The order matters: the base Reset re-enables an attached board, so the force-feedback check has
// to come after it. Disable stops the effects itself, and the last test covers the board that
// stays active.
void CMotorBoard::Reset()
{
  CDriveBoard::Reset();

  for (auto &latch : m_outputLatch)
    latch = 0xFF;
  m_adc.Clear();
  ClearMotorState();
  m_simulated = false;

  if (!ForceFeedbackEnabled())
    Disable();
  if (IsActive())
    StopEffects();
}

// Effects are stopped on every call, even when the board is already disabled.
void CMotorBoard::Disable()
{
  StopEffects();
  CDriveBoard::Disable();
}

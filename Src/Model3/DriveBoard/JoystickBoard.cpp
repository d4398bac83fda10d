// CJoyBoard: the Z80's ports, the main board's latches, the two-axis motor
// decode and the "JoystickBoard" state block:
//
//   simulated (1 byte, always 0)   nothing follows when 1
//   DIP switch 1, DIP switch 2
//   ADC channel (2 bytes, little-endian), ADC bit count
//   the two reserved bytes
//
// The last forces and the centring state are not saved: they describe what
// the host device was last told, which a load does not change.

#include "Model3/DriveBoard/JoystickBoard.h"

#include "Model3/DriveBoard/StateIO.h"
#include "Util/Logger.h"
#include "Util/StateFile.h"

namespace
{
  constexpr uint8_t kCentre = 0x80;
  constexpr uint8_t kProgramReady = 0xCB;   // the program's answer and the main board's request

  constexpr uint8_t kAxisRest = 0x7F;
  constexpr uint8_t kCentringY = 0x81;

  const char kBlockName[] = "JoystickBoard";
  const char kBlockComment[] = "Src/Model3/DriveBoard/JoystickBoard";
  const char kMissing[] = "Unable to load joystick drive board state. Save state file is corrupt.";
  const char kUnexpected[] = "Save state contains unexpected data. Halting drive board emulation.";
}

CJoyBoard::CJoyBoard(const Util::Config::Node &config)
  : CDriveBoard(config)
{
  m_dip1 = 0xCF;
  m_dip2 = 0xFF;
  DebugLog("Built Drive Board (Joystick)\n");
}

DriveBoardType CJoyBoard::GetType() const
{
  return DriveBoardType::Joystick;
}

uint8_t CJoyBoard::IORead8(uint32_t portNum)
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
    uint8_t value = kCentre;
    if (portNum == 0x24 && m_programReady)
      value = ReadInput(EDriveInput::AnalogJoyY);
    else if (portNum == 0x25 && m_programReady)
      value = ReadInput(EDriveInput::AnalogJoyX);
    return m_adc.NextBit(value);
  }

  DebugLog("Unhandled Z80 input on port %u (at PC = %04X)\n", portNum, m_z80.GetPC());
  return 0xFF;
}

void CJoyBoard::IOWrite8(uint32_t portNum, uint8_t data)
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
    m_reply = data;
    if (data == kProgramReady)
      m_programReady = true;
    return;
  case 0x2A:
    m_dataX = data;
    DecodeMotor();
    return;
  case 0x2D:
    m_dataY = data;
    DecodeMotor();
    return;
  case 0x2E:
    m_mode = data;
    return;
  default:
    DebugLog("Unhandled Z80 output on port %u (at PC = %04X)\n", portNum, m_z80.GetPC());
    return;
  }
}

uint8_t CJoyBoard::Read()
{
  return IsActive() ? m_reply.load() : 0xFF;
}

void CJoyBoard::Write(uint8_t data)
{
  if (!IsActive())
    return;
  m_command = data;
  if (data == kProgramReady)
    m_programReady = false;
}

void CJoyBoard::SendAxisForce(EDriveInput axis, int8_t &lastForce, uint8_t force)
{
  const int8_t b = int8_t(force);
  if (b == lastForce)
    return;
  lastForce = b;
  SendForceFeedback(axis, FFConstantForce, b >= 0 ? float(b) / 127.0f : float(b) / 128.0f);
}

void CJoyBoard::SetCentring(bool on)
{
  const uint8_t state = on ? 0xFF : 0;
  if (m_centring == state)
    return;
  m_centring = state;
  const float force = on ? 1.0f : 0.0f;
  SendForceFeedback(EDriveInput::AnalogJoyX, FFSelfCenter, force);
  SendForceFeedback(EDriveInput::AnalogJoyY, FFSelfCenter, force);
}

void CJoyBoard::DecodeMotor()
{
  const uint8_t x = m_dataX;
  const uint8_t y = m_dataY;
  if (x == m_prevDataX && m_mode == m_prevMode && y == m_prevDataY)
    return;

  switch (m_mode)
  {
  case 0xFF:
    if (x == 0 || y == 0)
    {
      SendStopAll();
      ClearLastValues();
    }
    break;
  case 0xEE:
    // The two axes run in opposite senses; 0x7F releases an axis.
    SendAxisForce(EDriveInput::AnalogJoyX, m_lastForceX, x == kAxisRest ? 0 : uint8_t(2 * x + 2));
    SendAxisForce(EDriveInput::AnalogJoyY, m_lastForceY, y == kAxisRest ? 0 : uint8_t(2 * (127 - y)));
    SetCentring(x == kAxisRest && y == kCentringY);
    break;
  case 0xCE:
    if (x == kAxisRest)
    {
      if (y == kCentringY)
        SetCentring(true);
      else
        SendAxisForce(EDriveInput::AnalogJoyX, m_lastForceX, uint8_t(2 * y));
    }
    break;
  case 0xEC:
    if (y == kCentringY)
    {
      if (x == kAxisRest)
        SetCentring(true);
      else
        SendAxisForce(EDriveInput::AnalogJoyY, m_lastForceY, uint8_t(2 * x));
    }
    break;
  default:
    break;
  }

  m_prevDataX = x;
  m_prevMode = m_mode;
  m_prevDataY = y;
}

void CJoyBoard::SendStopAll()
{
  SendForceFeedback(EDriveInput::AnalogJoyX, FFStop, 0.0f);
  SendForceFeedback(EDriveInput::AnalogJoyY, FFStop, 0.0f);
}

void CJoyBoard::ClearLastValues()
{
  m_lastForceX = 0;
  m_lastForceY = 0;
  m_centring = 0;
}

void CJoyBoard::Reset()
{
  CDriveBoard::Reset();

  for (auto &latch : m_outputLatch)
    latch = 0xFF;
  m_adc.Clear();
  m_dataX = m_mode = m_dataY = 0;
  m_prevDataX = m_prevMode = m_prevDataY = 0;
  m_reserved[0] = m_reserved[1] = 0;
  ClearLastValues();
  m_simulated = false;

  if (!ForceFeedbackEnabled())
    Disable();
  if (IsActive())
  {
    SendStopAll();
    ClearLastValues();
  }
}

void CJoyBoard::RunFrame()
{
  if (IsActive())
    CDriveBoard::RunFrame();
}

void CJoyBoard::Disable()
{
  SendStopAll();
  ClearLastValues();
  CDriveBoard::Disable();
}

void CJoyBoard::SaveState(CStateFile *file)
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
  file->Write(m_reserved, sizeof(m_reserved));
}

Result CJoyBoard::LoadState(CStateFile *file)
{
  using namespace DriveBoardState;
  Result result = CDriveBoard::LoadState(file);

  if (file->FindBlock(kBlockName) != OK)
  {
    Disable();
    return ErrorLog("%s", kMissing);
  }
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

  uint8_t dip1 = 0, dip2 = 0, bitCount = 0;
  uint16_t channel = 0;
  uint8_t reserved[2];
  if (!GetByte(file, dip1) || !GetByte(file, dip2) || !GetWord(file, channel) || !GetByte(file, bitCount) ||
      !GetBytes(file, reserved, sizeof(reserved)))
  {
    Disable();
    return ErrorLog("%s", kMissing);
  }
  m_dip1 = dip1;
  m_dip2 = dip2;
  m_adc.channel = channel;
  m_adc.RestoreBitCount(bitCount);
  m_reserved[0] = reserved[0];
  m_reserved[1] = reserved[1];
  return result;
}

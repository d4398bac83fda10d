// CJoyBoard: the motor ports, the two-axis motor decode and the
// "JoystickBoard" state block:
//
//   simulated (1 byte, always 0)   nothing follows when 1
//   DIP switch 1, DIP switch 2
//   ADC channel (2 bytes, little-endian), ADC bit count
//   the two reserved bytes
//
// The last forces and the centring state are not saved: they describe what
// the host device was last told, which a load does not change.

#include "Model3/DriveBoard/JoystickBoard.h"

#include "Util/Logger.h"
#include "Util/StateFile.h"

namespace
{
  constexpr uint8_t kCentre = 0x80;
  constexpr uint8_t kProgramReady = 0xCB;   // the program's answer

  // Channel 0x24 is the Y axis, 0x25 the X axis; 0x26 and 0x27 read centre.
  constexpr CMotorBoard::SChannel kChannels[] = {
    { true, EDriveInput::AnalogJoyY, kCentre },
    { true, EDriveInput::AnalogJoyX, kCentre },
    { false, EDriveInput::AnalogJoyX, kCentre },
    { false, EDriveInput::AnalogJoyX, kCentre },
  };

  constexpr uint8_t kAxisRest = 0x7F;
  constexpr uint8_t kCentringY = 0x81;

  const char kBlockName[] = "JoystickBoard";
  const char kBlockComment[] = "Src/Model3/DriveBoard/JoystickBoard";
  const char kMissing[] = "Unable to load joystick drive board state. Save state file is corrupt.";
}

CJoyBoard::CJoyBoard(const Util::Config::Node &config)
  : CMotorBoard(config, kProgramReady, kChannels)
{
  DebugLog("Built Drive Board (Joystick)\n");
}

DriveBoardType CJoyBoard::GetType() const
{
  return DriveBoardType::Joystick;
}

void CJoyBoard::IOWrite8(uint32_t portNum, uint8_t data)
{
  switch (portNum)
  {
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
    CMotorBoard::IOWrite8(portNum, data);
    return;
  }
}

void CJoyBoard::SendAxisForce(EDriveInput axis, int8_t &lastForce, uint8_t force)
{
  const int8_t b = int8_t(force);
  if (b == lastForce)
    return;
  lastForce = b;
  SendForceFeedback(axis, FFConstantForce, SignedForce(b));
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
      StopEffects();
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

void CJoyBoard::StopEffects()
{
  SendForceFeedback(EDriveInput::AnalogJoyX, FFStop, 0.0f);
  SendForceFeedback(EDriveInput::AnalogJoyY, FFStop, 0.0f);
  ClearLastValues();
}

void CJoyBoard::ClearLastValues()
{
  m_lastForceX = 0;
  m_lastForceY = 0;
  m_centring = 0;
}

void CJoyBoard::ClearMotorState()
{
  m_dataX = m_mode = m_dataY = 0;
  m_prevDataX = m_prevMode = m_prevDataY = 0;
  m_reserved[0] = m_reserved[1] = 0;
  ClearLastValues();
}

void CJoyBoard::SaveState(CStateFile *file)
{
  CDriveBoard::SaveState(file);
  SaveMotorBlock(file, kBlockName, kBlockComment, m_reserved);
}

Result CJoyBoard::LoadState(CStateFile *file, StateLoad mode)
{
  // The kind's block is taken only once the base blocks are.
  MotorBlock block;
  if (file->FindBlock(kBlockName) != OK)
    return Halt(kMissing, mode);
  if (ReadMotorBlock(file, kMissing, block, mode) != OK || CDriveBoard::LoadState(file, mode) != OK)
    return FAIL;
  if (mode == StateLoad::Check)
    return OK;
  ApplyMotorBlock(block);
  m_reserved[0] = block.own[0];
  m_reserved[1] = block.own[1];
  return OK;
}

// CWheelBoard: the motor ports and the motor decode of the steering-wheel
// board.

#include "Model3/DriveBoard/WheelBoard.h"

#include "Util/Logger.h"

namespace
{
  constexpr uint8_t kCentre = 0x80;
  constexpr uint8_t kProgramReadyReply = 0xCC;   // the program's answer

  constexpr uint8_t kModeConstantForce = 0xFE;
  constexpr uint8_t kModeStop = 0xFF;
  constexpr uint8_t kModeCentringVibration = 0xFC;

  // Channel 0x25 is the wheel's position, 0x26 reads centre, 0x24 and 0x27
  // read 0.
  constexpr CMotorBoard::SChannel kChannels[] = {
    { false, EDriveInput::Steering, 0 },
    { true, EDriveInput::Steering, kCentre },
    { false, EDriveInput::Steering, kCentre },
    { false, EDriveInput::Steering, 0 },
  };
}

CWheelBoard::CWheelBoard(const Util::Config::Node &config)
  : CMotorBoard(config, kProgramReadyReply, kChannels)
{
  DebugLog("Built Drive Board (wheel)\n");
}

DriveBoardType CWheelBoard::GetType() const
{
  return DriveBoardType::Wheel;
}

// The mode write is only stored; the data write triggers the decode. A new mode therefore takes
// effect with the next data byte, and the program has to write the mode first.
void CWheelBoard::IOWrite8(uint32_t portNum, uint8_t data)
{
  switch (portNum)
  {
  case 0x2A:
    m_motorData = data;
    DecodeMotor();
    return;
  case 0x2D:
    return;
  case 0x2E:
    m_motorMode = data;
    return;
  default:
    CMotorBoard::IOWrite8(portNum, data);
    return;
  }
}

void CWheelBoard::DecodeMotor()
{
  // A repeated pair of data and mode is dropped, but the same data under a new mode is decoded
  // again.
  if (m_motorData == m_prevData && m_motorMode == m_prevMode)
    return;

  switch (m_motorMode)
  {
  case kModeConstantForce:
    ConstantForce(m_motorData);
    break;
  case kModeStop:
    if (m_motorData == 0)
      StopEffects();
    break;
  case kModeCentringVibration:
    SelfCentringAndVibration(m_motorData);
    break;
  default:
    break;
  }

  m_prevData = m_motorData;
  m_prevMode = m_motorMode;
}

// The result is positive below the centre and negative above it: 0x40 gives 126, 0x7F to 0x81 give
// 0, and 0xC0 gives -126. Only a changed force is sent.
void CWheelBoard::ConstantForce(uint8_t data)
{
  // Full push one way below 0x40 and the other way above 0xC0, nothing
  // around 0x80, and a proportional push in between.
  int8_t v;
  if (data <= 0x3F)
    v = 127;
  else if (data <= 0x7E)
    v = int8_t(2 * (127 - data));
  else if (data <= 0x81)
    v = 0;
  else if (data <= 0xC0)
    v = int8_t(2 * (129 - data));
  else
    v = -128;

  if (v == m_lastConstForce)
    return;
  m_lastConstForce = v;
  SendForceFeedback(EDriveInput::Steering, FFConstantForce, SignedForce(v));
}

// Bit 2 separates the two uses of the byte: set, it is a self-centring command, with bit 7
// switching the effect off; clear, it is one of four vibration writes.
void CWheelBoard::SelfCentringAndVibration(uint8_t data)
{
  if (data & 0x04)
  {
    if (data & 0x80)
    {
      if (m_lastSelfCentring != 0)
      {
        m_lastSelfCentring = 0;
        SendForceFeedback(EDriveInput::Steering, FFSelfCenter, 0.0f);
      }
      return;
    }
    // Bit 7 is clear here, so doubling stays within a byte: 0x74 gives 0xE8 | 0x0F = 0xEF. The
    // result is at least 0x0F, which leaves 0 to mean that centring is off.
    const uint8_t centring = uint8_t((data * 2) | 0x0F);
    if (centring != m_lastSelfCentring)
    {
      m_lastSelfCentring = centring;
      SendForceFeedback(EDriveInput::Steering, FFSelfCenter, float(centring) / 255.0f);
    }
    return;
  }

  // Vibration: four writes carry two words as high nibbles, the low two bits
  // saying which half of which word.
  switch (data & 3)
  {
  case 0:
    // A high nibble replaces the whole word and a low nibble is merged into it, so each word's
    // high half must be written first.
    m_vibrationA = data & 0xF0;
    // A zero high nibble of word A ends the vibration at once, without waiting for the other three
    // writes.
    if (m_vibrationA == 0 && m_lastVibration != 0)
    {
      m_lastVibration = 0;
      SendForceFeedback(EDriveInput::Steering, FFVibrate, 0.0f);
    }
    break;
  case 1:
    m_vibrationA = uint8_t(m_vibrationA | (data >> 4));
    break;
  case 2:
    m_vibrationB = data & 0xF0;
    break;
  default:
    // This last write completes word B and is the only one that can start or change the vibration.
    m_vibrationB = uint8_t(m_vibrationB | (data >> 4));
    if (m_vibrationA != 0)
    {
      // With A = 0x10 and B = 0x04 this is 16 * (40 + 2 - 40) + 15 = 47.
      const uint8_t strength =
        uint8_t(16 * (5 * (m_vibrationA >> 1) + (m_vibrationB >> 1) - 40) + 15);
      if (strength != m_lastVibration)
      {
        m_lastVibration = strength;
        SendForceFeedback(EDriveInput::Steering, FFVibrate, float(strength) / 255.0f);
      }
    }
    break;
  }
}

void CWheelBoard::StopEffects()
{
  SendForceFeedback(EDriveInput::Steering, FFStop, 0.0f);
  // The stop ends every effect, so the remembered values go too; otherwise the same force asked
  // for again would count as unchanged and not be sent.
  ClearLastValues();
}

void CWheelBoard::ClearLastValues()
{
  m_lastConstForce = 0;
  m_lastSelfCentring = 0;
  m_lastFriction = 0;
  m_lastVibration = 0;
}

// Only clears the variables; no command goes to the host device from here.
void CWheelBoard::ClearMotorState()
{
  m_motorData = 0;
  m_motorMode = 0;
  m_prevData = 0;
  m_prevMode = 0;
  m_vibrationA = 0;
  m_vibrationB = 0;
  ClearLastValues();
}

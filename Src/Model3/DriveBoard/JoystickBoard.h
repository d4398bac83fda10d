#ifndef INCLUDED_MODEL3_DRIVEBOARD_JOYSTICKBOARD_H
#define INCLUDED_MODEL3_DRIVEBOARD_JOYSTICKBOARD_H

// The drive board of games with a force-feedback joystick: one motor per
// axis. Its Z80 program reads both axes through the serial converter
// (channel 0x25 X, 0x24 Y) and writes an X byte (port 0x2A), a Y byte (port
// 0x2D) and a mode byte (port 0x2E); the decode turns them into constant
// forces and self-centring on the inputs "AnalogJoyX" and "AnalogJoyY".
// The common ports come from CMotorBoard; JoystickBoard.cpp implements the
// motor ports, the decode and the "JoystickBoard" state block.

#include "Model3/DriveBoard/MotorBoard.h"

#include <cstdint>

class CJoyBoard : public CMotorBoard
{
public:
  explicit CJoyBoard(const Util::Config::Node &config);

  void IOWrite8(uint32_t portNum, uint8_t data) override;

  DriveBoardType GetType() const override;

  void SaveState(CStateFile *file) override;
  Result LoadState(CStateFile *file, StateLoad mode = StateLoad::Apply) override;

private:
  void StopEffects() override;
  void ClearMotorState() override;
  void DecodeMotor();
  void SendAxisForce(EDriveInput axis, int8_t &lastForce, uint8_t force);
  void SetCentring(bool on);
  void ClearLastValues();

  uint8_t m_dataX = 0;
  uint8_t m_mode = 0;
  uint8_t m_dataY = 0;
  uint8_t m_prevDataX = 0;
  uint8_t m_prevMode = 0;
  uint8_t m_prevDataY = 0;
  uint8_t m_reserved[2] = {};   // kept in the state block, used for nothing
  int8_t m_lastForceX = 0;
  int8_t m_lastForceY = 0;
  uint8_t m_centring = 0;       // 0xFF while self-centring is on
};

#endif

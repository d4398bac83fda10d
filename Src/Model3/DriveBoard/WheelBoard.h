#ifndef INCLUDED_MODEL3_DRIVEBOARD_WHEELBOARD_H
#define INCLUDED_MODEL3_DRIVEBOARD_WHEELBOARD_H

// The drive board of driving games. Its Z80 program reads the steering
// wheel's position through the serial converter (channel 0x25) and drives
// the wheel's motor with a data byte (port 0x2A) in one of three modes
// (port 0x2E): 0xFE constant force, 0xFF stop, 0xFC self-centring and
// vibration. Each change of an effect becomes one force-feedback command on
// the input "Steering".
//
// The common ports come from CMotorBoard; WheelBoard.cpp implements the
// motor ports and the motor decode, WheelBoardState.cpp the "WheelBoard"
// block and the older "DriveBoard" one.

#include "Model3/DriveBoard/MotorBoard.h"

#include <cstdint>

class CWheelBoard : public CMotorBoard
{
public:
  explicit CWheelBoard(const Util::Config::Node &config);

  void IOWrite8(uint32_t portNum, uint8_t data) override;

  DriveBoardType GetType() const override;

  void SaveState(CStateFile *file) override;
  Result LoadState(CStateFile *file, StateLoad mode = StateLoad::Apply) override;

private:
  void StopEffects() override;
  void ClearMotorState() override;
  void DecodeMotor();
  void ConstantForce(uint8_t data);
  void SelfCentringAndVibration(uint8_t data);
  void ClearLastValues();
  Result LoadOlderState(CStateFile *file, StateLoad mode);

  uint8_t m_motorData = 0;
  uint8_t m_motorMode = 0;
  uint8_t m_prevData = 0;
  uint8_t m_prevMode = 0;
  uint8_t m_vibrationA = 0;
  uint8_t m_vibrationB = 0;
  int8_t m_lastConstForce = 0;
  uint8_t m_lastSelfCentring = 0;
  uint8_t m_lastFriction = 0;
  uint8_t m_lastVibration = 0;
};

#endif

#ifndef INCLUDED_MODEL3_DRIVEBOARD_SKIBOARD_H
#define INCLUDED_MODEL3_DRIVEBOARD_SKIBOARD_H

// The ski pad's drive board. It runs no Z80 program: the board answers the
// main board itself (a start-up sequence, then a running counter or its DIP
// switch) and turns the game's vibration commands into vibration of the
// input "SkiX". SkiBoard.cpp implements it; its state is the base block
// alone (active and simulated).

#include "Model3/DriveBoard/DriveBoard.h"

#include <cstdint>

class CSkiBoard : public CDriveBoard
{
public:
  explicit CSkiBoard(const Util::Config::Node &config);

  // No Z80 runs: its memory reads all ones and takes no writes.
  uint8_t Read8(uint32_t addr) override;
  void Write8(uint32_t addr, uint8_t data) override;

  DriveBoardType GetType() const override;
  unsigned GetForceFeedbackStrength() const override;
  void SetForceFeedbackStrength(unsigned strength) override;

  Result LoadState(CStateFile *file, StateLoad mode = StateLoad::Apply) override;

  // The base Init, then the board is simulated whatever Init gave.
  Result Init(const uint8_t *romPtr) override;

  void Reset() override;
  uint8_t Read() override;
  void Write(uint8_t data) override;
  void RunFrame() override;
  void Disable() override;

private:
  void Vibrate(uint8_t strength);

  uint8_t m_lastVibration = 0;
};

#endif

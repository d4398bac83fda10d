#ifndef INCLUDED_MODEL3_DRIVEBOARD_BILLBOARD_H
#define INCLUDED_MODEL3_DRIVEBOARD_BILLBOARD_H

// The billboard: a row of display digits above the screen, driven by a Z80
// program at 8 MHz that takes the main board's command bytes (port 0x21) and
// writes the digits to ports 0x22 to 0x26. Each digit write becomes the
// cabinet output "BillDigit1" to "BillDigit5" and the reply byte. The frame
// interrupts the program through its INT line. BillBoard.cpp implements the
// ports and the "BillBoard" state block (DIP switch 1).

#include "Model3/DriveBoard/DriveBoard.h"

#include <cstdint>

class CBillBoard : public CDriveBoard
{
public:
  explicit CBillBoard(const Util::Config::Node &config);

  uint8_t IORead8(uint32_t portNum) override;
  void IOWrite8(uint32_t portNum, uint8_t data) override;

  DriveBoardType GetType() const override;
  unsigned GetForceFeedbackStrength() const override;
  void SetForceFeedbackStrength(unsigned strength) override;

  void SaveState(CStateFile *file) override;
  Result LoadState(CStateFile *file, StateLoad mode = StateLoad::Apply) override;

  // The billboard reads no inputs.
  void AttachInputs(CInputs *inputs, unsigned gameInputFlags) override;
};

#endif

#ifndef INCLUDED_MODEL3_DRIVEBOARD_DRIVEBOARDINPUTS_H
#define INCLUDED_MODEL3_DRIVEBOARD_DRIVEBOARDINPUTS_H

// What the drive boards use of the emulated inputs: the current value of the
// few inputs their converters read, and the force-feedback path of the inputs
// their motors drive. The boards talk only to this interface; the main
// board's input set is put behind it when the inputs are attached, and tests
// put a recording fake behind it.

#include "Inputs/InputSource.h"

#include <cstdint>
#include <memory>

class CInputs;

enum class EDriveInput : int
{
  Steering,     // the wheel board's converter and motor
  AnalogJoyX,   // the joystick board's two axes
  AnalogJoyY,
  SkiX          // the ski pad's vibration
};

class IDriveBoardInputs
{
public:
  virtual ~IDriveBoardInputs() = default;

  // The input's current value, its low 8 bits.
  virtual uint8_t ReadValue(EDriveInput input) = 0;

  // Hands a command on to the host device the input is mapped to.
  virtual void ForwardForceFeedback(EDriveInput input, ForceFeedbackCommand cmd) = 0;
};

// The named inputs of the input set behind the interface (DriveBoardInputs.cpp);
// null for a null set. The set must outlive the result.
std::unique_ptr<IDriveBoardInputs> MakeDriveBoardInputs(CInputs *inputs);

#endif

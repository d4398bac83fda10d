// The drive boards' view of the main board's input set: the named inputs
// "Steering", "AnalogJoyX", "AnalogJoyY" and "SkiX".

#include "Model3/DriveBoard/DriveBoardInputs.h"

#include "Inputs/Inputs.h"

#include <memory>

namespace
{
  class CInputSetView : public IDriveBoardInputs
  {
  public:
    explicit CInputSetView(CInputs &inputs) : m_inputs(inputs) {}

    uint8_t ReadValue(EDriveInput input) override
    {
      CInput *in = Find(input);
      // Only the low byte is kept, so 0x180 reads as 0x80. An input missing from the set also
      // reads 0x80, the centre.
      return in != nullptr ? uint8_t(in->value & 0xFF) : 0x80;
    }

    void ForwardForceFeedback(EDriveInput input, ForceFeedbackCommand cmd) override
    {
      if (CInput *in = Find(input))
        in->ForwardForceFeedback(cmd);
    }

  private:
    // Looks the pointer up in the set on every call instead of caching it. Both callers must
    // handle null, which a missing input or a value outside the enumeration gives.
    CInput *Find(EDriveInput input) const
    {
      switch (input)
      {
      case EDriveInput::Steering: return m_inputs.steering;
      case EDriveInput::AnalogJoyX: return m_inputs.analogJoyX;
      case EDriveInput::AnalogJoyY: return m_inputs.analogJoyY;
      case EDriveInput::SkiX: return m_inputs.skiX;
      }
      return nullptr;
    }

    CInputs &m_inputs;
  };
}

std::unique_ptr<IDriveBoardInputs> MakeDriveBoardInputs(CInputs *inputs)
{
  if (inputs == nullptr)
    return nullptr;
  // The view keeps a reference to the set, so the null case has to be turned away before this
  // point.
  return std::make_unique<CInputSetView>(*inputs);
}

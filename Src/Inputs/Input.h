#ifndef INCLUDED_INPUTS_INPUT_H
#define INCLUDED_INPUTS_INPUT_H

// Emulated inputs: one control of the cabinet as the board sees it. Each
// input has an identifier, a label, a group, a mapping string and the source
// parsed from it; once a frame it is polled into `value`.
//
// Input.cpp implements the base (mapping, source, configuration, force
// feedback); InputKinds.cpp the five kinds: switch, analog, axis, 4-way gear
// shifter and light-gun trigger.

#include "Inputs/InputSource.h"
#include "ROMs/Game.h"   // GameInputFlags: the groups of the inputs

#include <cstdint>
#include <string>

namespace Util { namespace Config { class Node; } }
class CInputSystem;

// Kind bits of CInput::flags.
#define INPUT_FLAGS_SWITCH 0x0001
#define INPUT_FLAGS_ANALOG 0x0002
#define INPUT_FLAGS_AXIS 0x0004
#define INPUT_FLAGS_VIRTUAL 0x0008   // built from other inputs, no mapping of its own

#define MAX_MAPPING_LENGTH 255

class CInput
{
public:
  CInput(const CInput &) = delete;
  CInput &operator=(const CInput &) = delete;

  virtual ~CInput();

  // The mapping as the configuration key "Input" + id (user-interface and
  // compound inputs are never read or written).
  virtual void ReadFromConfig(const Util::Config::Node &config);
  virtual void WriteToConfig(Util::Config::Node *config);

  virtual void Poll() = 0;

  // Binds the input to the back end and parses its mapping.
  void Initialize(CInputSystem *inputSystem);

  // Rebuilds the source from the mapping; a mapping that cannot be used is
  // reported and replaced by the default.
  void CreateSource();

  void SetMapping(const char *newMapping);
  void ResetToDefault();

  // Lets the user press the host controls for this input; false (mapping
  // unchanged) when cancelled or the host asked to quit, and when an append
  // would make the mapping too long (then *tooLong, if given, is set).
  bool Configure(bool append, const char *escapeMapping, bool *tooLong = nullptr);

  bool ForwardForceFeedback(ForceFeedbackCommand cmd);

  // Title of the input's group.
  const char *GetGroupTitle() const;
  static const char *GroupTitle(uint32_t gameFlags);

  const char *GetMapping() const { return mapping; }
  const char *GetDefaultMapping() const { return defaultMapping; }
  CInputSystem *GetInputSystem() const { return system; }
  CInputSource *GetSource() const { return source; }
  bool IsVirtual() const { return (flags & INPUT_FLAGS_VIRTUAL) != 0; }
  bool IsUIInput() const { return gameFlags == 0; }

protected:
  CInput(const char *inputId, const char *inputLabel, unsigned inputFlags, unsigned inputGameFlags,
         const char *defaultInputMapping, uint16_t initValue);

  // The configuration key of this input.
  std::string ConfigKey() const;

  char mapping[MAX_MAPPING_LENGTH + 1];
  const char *defaultMapping;
  CInputSystem *system = nullptr;
  CInputSource *source = nullptr;

public:
  const char *id;
  const char *label;
  const unsigned flags;
  const unsigned gameFlags;
  uint16_t value;
  uint16_t prevValue;

private:
  void CopyMapping(const char *text);
};

class CSwitchInput : public CInput
{
public:
  CSwitchInput(const char *inputId, const char *inputLabel, unsigned inputGameFlags, const char *defaultInputMapping,
               uint16_t offValue = 0x00, uint16_t onValue = 0x01);

  void Poll() override;

  // True only in the poll in which the switch went on.
  bool Pressed() const;

  uint16_t offVal;
  uint16_t onVal;
};

class CAnalogInput : public CInput
{
public:
  CAnalogInput(const char *inputId, const char *inputLabel, unsigned inputGameFlags, const char *defaultInputMapping,
               uint16_t minValue = 0x00, uint16_t maxValue = 0xFF);

  void Poll() override;

  // Moved away from rest, and how far (0..1).
  bool HasValue() const;
  double ValueAsFraction() const;

  uint16_t minVal;
  uint16_t maxVal;
};

// A full axis: its two halves (other inputs of the set) win over its own
// mapping whenever either of them is moved.
class CAxisInput : public CInput
{
public:
  CAxisInput(const char *inputId, const char *inputLabel, unsigned inputGameFlags, const char *defaultInputMapping,
             CAnalogInput *axisNegInput, CAnalogInput *axisPosInput, uint16_t minValue = 0x00,
             uint16_t offValue = 0x80, uint16_t maxValue = 0xFF);

  void Poll() override;

  CAnalogInput *negInput;
  CAnalogInput *posInput;
  uint16_t minVal;
  uint16_t offVal;
  uint16_t maxVal;
};

// Gear lever with four gears and neutral (0..4), also stepped by up and down
// switches.
class CGearShift4Input : public CInput
{
public:
  CGearShift4Input(const char *inputId, const char *inputLabel, unsigned inputGameFlags, CSwitchInput *shift1Input,
                   CSwitchInput *shift2Input, CSwitchInput *shift3Input, CSwitchInput *shift4Input,
                   CSwitchInput *shiftNInput, CSwitchInput *shiftUpInput, CSwitchInput *shiftDownInput);

  void Poll() override;

  CSwitchInput *shift1;
  CSwitchInput *shift2;
  CSwitchInput *shift3;
  CSwitchInput *shift4;
  CSwitchInput *shiftN;
  CSwitchInput *shiftUp;
  CSwitchInput *shiftDown;
};

// Light-gun trigger with its off-screen switch. With the auto-trigger option
// one press of the off-screen switch reports the gun off screen and pulls the
// trigger for reloading by itself.
class CTriggerInput : public CInput
{
public:
  CTriggerInput(const char *inputId, const char *inputLabel, unsigned inputGameFlags, CSwitchInput *triggerInput,
                CSwitchInput *offscreenInput, uint16_t offValue = 0x00, uint16_t onValue = 0x01);

  void ReadFromConfig(const Util::Config::Node &config) override;
  void WriteToConfig(Util::Config::Node *config) override;
  void Poll() override;

  CSwitchInput *trigger;
  CSwitchInput *offscreen;
  uint16_t offVal;
  uint16_t onVal;
  bool autoTrigger;
  int autoTriggerCount;
  uint16_t offscreenValue;
};

#endif

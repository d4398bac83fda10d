// The five kinds of emulated input and how each one polls.

#include "Inputs/Input.h"
#include "Util/Format.h"
#include "Util/Logger.h"
#include "Util/NewConfig.h"

#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------------------

CSwitchInput::CSwitchInput(const char *inputId, const char *inputLabel, unsigned inputGameFlags,
                           const char *defaultInputMapping, uint16_t offValue, uint16_t onValue)
  : CInput(inputId, inputLabel, INPUT_FLAGS_SWITCH, inputGameFlags, defaultInputMapping, 0),
    offVal(offValue),
    onVal(onValue)
{
}

// Turns the source's state into offVal or onVal; a missing source or an inactive one gives offVal,
// so the input never keeps a stale onVal.
void CSwitchInput::Poll()
{
  // Must be saved before value changes: Pressed compares the two, and would miss the edge
  // otherwise.
  prevValue = value;
  bool on = value != 0;
  if (source && source->ReadAsSwitch(on))
    value = on ? onVal : offVal;
  else
    value = offVal;
}

// True only for the poll in which the value went from offVal to onVal. Holding the switch makes
// both values onVal on the next poll, so one press counts once.
bool CSwitchInput::Pressed() const
{
  return prevValue == offVal && value == onVal;
}

// ---------------------------------------------------------------------------

CAnalogInput::CAnalogInput(const char *inputId, const char *inputLabel, unsigned inputGameFlags,
                           const char *defaultInputMapping, uint16_t minValue, uint16_t maxValue)
  : CInput(inputId, inputLabel, INPUT_FLAGS_ANALOG, inputGameFlags, defaultInputMapping, minValue),
    minVal(minValue),
    maxVal(maxValue)
{
}

// Passes minVal as both the minimum and the rest value, so the source's whole travel maps onto
// minVal..maxVal with no part below rest.
void CAnalogInput::Poll()
{
  prevValue = value;
  int analog = value;
  if (source && source->ReadAsAnalog(analog, minVal, minVal, maxVal))
    value = uint16_t(analog);
  else
    value = minVal;
}

bool CAnalogInput::HasValue() const
{
  return value > minVal;
}

// Distance from minVal as a share of the range: with 0..255, a value of 51 gives 0.2. CAxisInput
// scales its two halves by this.
double CAnalogInput::ValueAsFraction() const
{
  // An empty range would divide by zero below.
  if (maxVal == minVal)
    return 0.0;
  return std::fabs((double(value) - double(minVal)) / (double(maxVal) - double(minVal)));
}

// ---------------------------------------------------------------------------

CAxisInput::CAxisInput(const char *inputId, const char *inputLabel, unsigned inputGameFlags,
                       const char *defaultInputMapping, CAnalogInput *axisNegInput, CAnalogInput *axisPosInput,
                       uint16_t minValue, uint16_t offValue, uint16_t maxValue)
  : CInput(inputId, inputLabel, INPUT_FLAGS_AXIS, inputGameFlags, defaultInputMapping, offValue),
    negInput(axisNegInput),
    posInput(axisPosInput),
    minVal(minValue),
    offVal(offValue),
    maxVal(maxValue)
{
}

// The two analog inputs take precedence over the axis's own source, which is read only while both
// are at rest. Their stored values are used without polling them, so they must be polled earlier
// in the same round to count without a delay.
void CAxisInput::Poll()
{
  prevValue = value;
  const bool negMoved = negInput && negInput->HasValue();
  const bool posMoved = posInput && posInput->HasValue();
  if (negMoved || posMoved)
  {
    const double fN = negInput ? negInput->ValueAsFraction() : 0.0;
    const double fP = posInput ? posInput->ValueAsFraction() : 0.0;
    const int32_t off = offVal;
    int32_t result;
    // Each half is scaled by its own length. With 0/128/255, fP 0.5 adds trunc(63.5) = 63 and fN
    // 0.25 takes off 32, giving 159. The other branch serves axes that run backwards: 255/128/0
    // with the same fractions gives 128 - 64 + 31 = 95.
    if (maxVal > minVal)
      result = off + int32_t(std::trunc((maxVal - off) * fP)) - int32_t(std::trunc((off - minVal) * fN));
    else
      result = off - int32_t(std::trunc((off - maxVal) * fP)) + int32_t(std::trunc((minVal - off) * fN));
    value = uint16_t(result);
    return;
  }
  int analog = value;
  if (source)
    value = source->ReadAsAnalog(analog, minVal, offVal, maxVal) ? uint16_t(analog) : offVal;
  else
    value = offVal;
}

// ---------------------------------------------------------------------------

CGearShift4Input::CGearShift4Input(const char *inputId, const char *inputLabel, unsigned inputGameFlags,
                                   CSwitchInput *shift1Input, CSwitchInput *shift2Input, CSwitchInput *shift3Input,
                                   CSwitchInput *shift4Input, CSwitchInput *shiftNInput, CSwitchInput *shiftUpInput,
                                   CSwitchInput *shiftDownInput)
  : CInput(inputId, inputLabel, INPUT_FLAGS_VIRTUAL, inputGameFlags, "NONE", 0),
    shift1(shift1Input),
    shift2(shift2Input),
    shift3(shift3Input),
    shift4(shift4Input),
    shiftN(shiftNInput),
    shiftUp(shiftUpInput),
    shiftDown(shiftDownInput)
{
  // The gear starts at 1, and prevValue matches so that the first poll does not look like a gear
  // change.
  value = 1;
  prevValue = 1;
}

// Keeps the gear between polls and changes it only on a fresh press, so the shift switches must be
// polled before this input. When several are pressed at once, the first in the chain wins,
// beginning with shiftN.
void CGearShift4Input::Poll()
{
  prevValue = value;
  if (shiftN->Pressed())
    value = 0;
  else if (shift1->Pressed())
    value = 1;
  else if (shift2->Pressed())
    value = 2;
  else if (shift3->Pressed())
    value = 3;
  else if (shift4->Pressed())
    value = 4;

  // Applied on top of the direct choice: shift2 and shiftUp pressed in the same poll give 3. The
  // clamp stops the gear at 0 and 4 instead of wrapping the unsigned value.
  if (shiftUp->Pressed())
    value = uint16_t(std::clamp(int(value) + 1, 0, 4));
  else if (shiftDown->Pressed())
    value = uint16_t(std::clamp(int(value) - 1, 0, 4));
}

// ---------------------------------------------------------------------------

CTriggerInput::CTriggerInput(const char *inputId, const char *inputLabel, unsigned inputGameFlags,
                             CSwitchInput *triggerInput, CSwitchInput *offscreenInput, uint16_t offValue,
                             uint16_t onValue)
  : CInput(inputId, inputLabel, INPUT_FLAGS_VIRTUAL, inputGameFlags, "NONE", 0),
    trigger(triggerInput),
    offscreen(offscreenInput),
    offVal(offValue),
    onVal(onValue),
    autoTrigger(false),
    autoTriggerCount(0),
    offscreenValue(offValue)
{
}

namespace
{
  // A yes/no setting written as text: the words the configuration accepts
  // or a whole number; false (with a message) for anything else.
  bool ReadSwitchSetting(const Util::Config::Node &node, bool &out)
  {
    // A value that is not text is converted as it stands; only text needs checking for its form.
    auto value = node.GetValue();
    if (!value->Is<std::string>())
    {
      out = value->ConvertTo<bool>();
      return true;
    }
    const std::string text = Util::Trim(value->Value<std::string>());
    static const char *const kWords[] = { "true", "on", "yes", "false", "off", "no" };
    bool valid = std::any_of(std::begin(kWords), std::end(kWords),
                             [&](const char *w) { return Util::Stricmp(text.c_str(), w) == 0; });
    if (!valid)
    {
      // Skips one sign, then wants at least one digit and nothing else: "-1" passes, while "+",
      // "1.5" and empty text do not.
      size_t i = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
      valid = i < text.size() && std::all_of(text.begin() + long(i), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    }
    if (!valid)
    {
      ErrorLog("Ignoring input setting %s = '%s': expected true or false.\n", node.Key().c_str(),
               value->Value<std::string>().c_str());
      return false;
    }
    out = value->ConvertTo<bool>();
    return true;
  }
}

void CTriggerInput::ReadFromConfig(const Util::Config::Node &config)
{
  const Util::Config::Node *node = config.FindPath(ConfigKey());
  if (node && node->HasValue())
  {
    bool on;
    if (ReadSwitchSetting(*node, on))
      autoTrigger = on;
  }
}

void CTriggerInput::WriteToConfig(Util::Config::Node *config)
{
  config->Set(ConfigKey(), autoTrigger);
}

// Either copies the two switches or, with autoTrigger on, plays a reload sequence started by the
// offscreen switch. Both switches must be polled first, since their values are read here.
void CTriggerInput::Poll()
{
  prevValue = value;
  if (!autoTrigger)
  {
    value = trigger->value;
    offscreenValue = offscreen->value;
  }
  else if (autoTriggerCount > 0)
  {
    // Off screen throughout; the trigger released, then pulled for the last
    // four polls, which reloads the gun.
    value = autoTriggerCount <= 4 ? 1 : 0;
    --autoTriggerCount;
    offscreenValue = onVal;
  }
  else
  {
    value = trigger->value;
    // Testing the press and not the level means that holding the switch does not start another
    // sequence. The count of 10 then gives six polls released and four pulled, during which the
    // real switches are ignored.
    if (offscreen->Pressed())
    {
      autoTriggerCount = 10;
      offscreenValue = onVal;
    }
    else
      offscreenValue = offVal;
  }
}

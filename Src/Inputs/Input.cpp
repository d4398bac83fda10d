/*
 * Keeps the mapping text of an emulated input and the source parsed from it in step. Changes to
 * the text, whether from the user, the configuration or a reset, go through CopyMapping and are
 * followed by CreateSource, which swaps the source. Initialize has to supply the input system
 * first, since without it no source is made and Configure fails. Polling is left to the derived
 * kinds.
 */
#include "Inputs/Input.h"
#include "Inputs/InputSystem.h"
#include "Util/Format.h"
#include "Util/Logger.h"
#include "Util/NewConfig.h"

#include <cstdio>
#include <cstring>
#include <string>


// Only the text is set here; the source stays null until Initialize. The id, label and default
// mapping are kept as pointers, so those strings must outlive the input.
CInput::CInput(const char *inputId, const char *inputLabel, unsigned inputFlags, unsigned inputGameFlags,
               const char *defaultInputMapping, uint16_t initValue)
  : defaultMapping(defaultInputMapping ? defaultInputMapping : ""),
    id(inputId),
    label(inputLabel),
    flags(inputFlags),
    gameFlags(inputGameFlags),
    value(initValue),
    prevValue(initValue)
{
  CopyMapping(defaultMapping);
}

CInput::~CInput()
{
  if (source)
    source->Release();
}

void CInput::CopyMapping(const char *text)
{
  strncpy(mapping, text ? text : "", MAX_MAPPING_LENGTH);
  // strncpy writes no terminator when the text fills all 255 characters, so the last byte is set
  // here.
  mapping[MAX_MAPPING_LENGTH] = '\0';
}

std::string CInput::ConfigKey() const
{
  return std::string("Input") + id;
}

void CInput::Initialize(CInputSystem *inputSystem)
{
  system = inputSystem;
  CreateSource();
}

void CInput::CreateSource()
{
  // Normally one pass. If the mapping cannot be parsed, a second pass tries the default, and if
  // that fails too the input is left without a source.
  for (;;)
  {
    if (source)
    {
      source->Release();
      source = nullptr;
    }
    // The old source is already released here, so an empty mapping or "NONE" really disconnects
    // the input.
    if (system == nullptr || mapping[0] == '\0' || Util::Stricmp(mapping, "NONE") == 0)
      return;

    CInputSource *parsed = system->ParseSource(mapping, (flags & INPUT_FLAGS_AXIS) != 0);
    if (parsed)
    {
      // This reference is given back by the Release above or by the destructor.
      parsed->Acquire();
      source = parsed;
      return;
    }

    // Unusable: fall back to the default, quietly when this is the default.
    if (Util::Stricmp(mapping, defaultMapping) == 0)
      return;
    ErrorLog("Unable to map input %s to [%s] - switching to default [%s].\n", id, mapping, defaultMapping);
    CopyMapping(defaultMapping);
  }
}

void CInput::SetMapping(const char *newMapping)
{
  CopyMapping(newMapping);
  CreateSource();
}

void CInput::ResetToDefault()
{
  CopyMapping(defaultMapping);
  CreateSource();
}

bool CInput::Configure(bool append, const char *escapeMapping, bool *tooLong)
{
  if (tooLong != nullptr)
    *tooLong = false;
  if (system == nullptr)
    return false;
  // Holds at most 254 characters, so a captured mapping fits into the input's own buffer uncut.
  char captured[MAX_MAPPING_LENGTH];
  if (!system->ReadMapping(captured, sizeof(captured), (flags & INPUT_FLAGS_AXIS) != 0, READ_ALL, escapeMapping))
    return false;

  // Sources are joined with commas: "KEY_A" plus a captured "KEY_B" becomes "KEY_A,KEY_B". An
  // empty or "NONE" mapping is replaced instead.
  if (append && mapping[0] != '\0' && Util::Stricmp(mapping, "NONE") != 0)
  {
    std::string combined(mapping);
    combined += ',';
    combined += captured;
    // A cut-off mapping could name another key ("KEY_F12" cut to "KEY_F1"):
    // an append that does not fit is refused and the mapping kept.
    if (combined.size() > MAX_MAPPING_LENGTH)
    {
      ErrorLog("Unable to append [%s] to the mapping of input %s: it would exceed %d characters.", captured, id,
               MAX_MAPPING_LENGTH);
      if (tooLong != nullptr)
        *tooLong = true;
      return false;
    }
    CopyMapping(combined.c_str());
  }
  else
    CopyMapping(captured);
  CreateSource();
  return true;
}

void CInput::ReadFromConfig(const Util::Config::Node &config)
{
  if (gameFlags != 0 && !(flags & INPUT_FLAGS_VIRTUAL))
  {
    const Util::Config::Node *node = config.FindPath(ConfigKey());
    // A missing key or one without a value keeps the present mapping. The source is rebuilt in
    // either case, also for inputs that are not read from the configuration.
    if (node && node->HasValue())
      CopyMapping(node->GetValue()->ConvertTo<std::string>().c_str());
  }
  CreateSource();
}

void CInput::WriteToConfig(Util::Config::Node *config)
{
  if (gameFlags == 0 || (flags & INPUT_FLAGS_VIRTUAL))
    return;
  config->Set(ConfigKey(), std::string(mapping));
}

bool CInput::ForwardForceFeedback(ForceFeedbackCommand cmd)
{
  // An input without a source reports the command as not handled.
  return source ? source->ForwardForceFeedback(cmd) : false;
}

const char *CInput::GroupTitle(uint32_t groupFlags)
{
  // Matches the whole value and not single bits, so an input belonging to several groups at once
  // gets "Misc".
  switch (groupFlags)
  {
  case 0: return "User Interface Controls";
  case INPUT_COMMON: return "Common Controls";
  case INPUT_VEHICLE: return "Racing Game Steering Controls";
  case INPUT_JOYSTICK1: return "4-Way Joysticks";
  case INPUT_JOYSTICK2: return "4-Way Joysticks";
  case INPUT_FIGHTING: return "Fighting Game Buttons";
  case INPUT_VR4: return "Racing Game 4 VR View Buttons";
  case INPUT_VIEWCHANGE: return "Racing Game View Change";
  case INPUT_SHIFT4: return "Racing Game Gear 4-Way Shift";
  case INPUT_SHIFTUPDOWN: return "Racing Game Gear Up/Down Shift";
  case INPUT_HANDBRAKE: return "Racing Game Handbrake";
  case INPUT_HARLEY: return "Harley Davidson Controls";
  case INPUT_GUN1: return "Light Guns";
  case INPUT_GUN2: return "Light Guns";
  case INPUT_ANALOG_JOYSTICK: return "Analog Joystick";
  case INPUT_TWIN_JOYSTICKS: return "Virtual On Controls";
  case INPUT_SOCCER: return "Virtua Striker Buttons";
  case INPUT_SPIKEOUT: return "Spikeout Buttons";
  case INPUT_ANALOG_GUN1: return "Analog Guns";
  case INPUT_ANALOG_GUN2: return "Analog Guns";
  case INPUT_SKI: return "Ski Controls";
  case INPUT_MAGTRUCK: return "Magical Truck Controls";
  case INPUT_FISHING: return "Fishing Controls";
  default: return "Misc";
  }
}

const char *CInput::GetGroupTitle() const
{
  return GroupTitle(gameFlags);
}

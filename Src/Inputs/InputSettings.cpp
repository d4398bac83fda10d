// Device settings records: which record applies to a device, reading and
// writing them in the configuration, and the settings listing; the
// percentages the back ends read from their configuration.

#include "Inputs/InputSystem.h"
#include "Util/Format.h"
#include "Util/Logger.h"
#include "Util/NewConfig.h"

#include <climits>
#include <cstdio>

namespace
{
  // Indexed by axis number and built into the configuration keys, so the order must match the
  // per-axis arrays, and a changed name would no longer find settings already saved.
  const char *const kMouseAxisKeys[NUM_MOUSE_AXES] = { "X", "Y", "Z" };
  const char *const kJoyAxisKeys[NUM_JOY_AXES] = { "X", "Y", "Z", "RX", "RY", "RZ", "S1", "S2" };

  // Prints the heading of a device list and, when there is no list of
  // devices to follow (none, or the one system device), the line that says
  // so; true when the devices are to be listed one by one.
  bool PrintDeviceHeading(const char *heading, int count, const char *systemDevice)
  {
    puts(heading);
    if (count == 0)
      puts(" None");
    else if (count < 0)
      puts(systemDevice);
    return count > 0;
  }

  // Device numbers count from 0 in the code and from 1 in the keys: "InputKey" with 0 gives
  // "InputKey1", and with -1, the common record, plain "InputKey".
  std::string KeyPrefix(const char *kind, int devNum)
  {
    std::string prefix(kind);
    if (devNum >= 0)
      prefix += std::to_string(devNum + 1);
    return prefix;
  }

  // Strict reading of a whole number written as text: optional sign, then
  // decimal digits or "0x" and hexadecimal digits, nothing else.
  bool ParseWholeNumber(const std::string &text, long long &out)
  {
    // Works on a trimmed copy, so blanks around the number are accepted but blanks inside it are
    // not. For "-0x1F" the sign is noted, the base becomes 16, and the digits give 1 * 16 + 15 =
    // 31, returned as -31.
    const std::string t = Util::Trim(text);
    size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
      negative = t[i++] == '-';
    int base = 10;
    // Only the "0x" prefix changes the base; a plain leading zero does not, so "010" is ten.
    if (i + 1 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X'))
    {
      base = 16;
      i += 2;
    }
    // Catches text with no digits left: empty, a lone sign or a bare "0x".
    if (i >= t.size())
      return false;
    long long value = 0;
    for (; i < t.size(); ++i)
    {
      const char c = t[i];
      int digit;
      if (c >= '0' && c <= '9')
        digit = c - '0';
      else if (base == 16 && c >= 'a' && c <= 'f')
        digit = c - 'a' + 10;
      else if (base == 16 && c >= 'A' && c <= 'F')
        digit = c - 'A' + 10;
      else
        return false;
      value = value * base + digit;
      // Checked after each digit, so the next multiplication starts from at most 2^40 and cannot
      // overflow. The limit lies above UINT_MAX, which leaves the real range check to ReadSetting.
      if (value > (1LL << 40))
        return false;
    }
    out = negative ? -value : value;
    return true;
  }

  // The setting's value as a whole number within [lo, hi]; false, with a
  // message, when it is anything else (settings come from the user's file).
  bool ReadSetting(const Util::Config::Node &node, long long lo, long long hi, long long &out)
  {
    // The value may be held as text or as a typed number, depending on how it was set. The integer
    // types and bool are taken directly; any other type goes through its text form and the same
    // strict parser.
    auto value = node.GetValue();
    long long number = 0;
    bool ok;
    if (value->Is<std::string>())
      ok = ParseWholeNumber(value->Value<std::string>(), number);
    else if (value->Is<int>())
      ok = (number = value->Value<int>(), true);
    else if (value->Is<unsigned int>())
      ok = (number = value->Value<unsigned int>(), true);
    else if (value->Is<bool>())
      ok = (number = value->Value<bool>() ? 1 : 0, true);
    else
      ok = ParseWholeNumber(value->ConvertTo<std::string>(), number);
    // The range test is made in long long, before any narrowing, so that -1 for an unsigned field
    // is refused and does not turn into a huge number.
    if (!ok || number < lo || number > hi)
    {
      ErrorLog("Ignoring input setting %s = '%s': expected a whole number from %lld to %lld.\n", node.Key().c_str(),
               value->ConvertTo<std::string>().c_str(), lo, hi);
      return false;
    }
    out = number;
    return true;
  }

  // Reads the key into the field when it is present and valid; `found` tells
  // whether any key of the record was.
  template <typename Field>
  void ReadField(const Util::Config::Node &config, const std::string &key, Field &field, bool &found)
  {
    const Util::Config::Node *node = config.FindPath(key);
    if (node == nullptr || !node->HasValue())
      return;
    long long number;
    // The limits follow the field's signedness: unsigned percentages take 0 to UINT_MAX, signed
    // axis values the full int range.
    const long long lo = std::is_signed_v<Field> ? INT_MIN : 0;
    const long long hi = std::is_signed_v<Field> ? INT_MAX : UINT_MAX;
    // A refused value leaves both the field and `found` alone: the inherited value stays, and a
    // bad key alone does not create a record.
    if (!ReadSetting(*node, lo, hi, number))
      return;
    field = Field(number);
    found = true;
  }

  template <typename Field>
  void WriteField(Util::Config::Node *config, const std::string &key, Field value, Field reference)
  {
    // Writes only what differs from the record that reading would start from, so inherited values
    // stay inherited and are not copied into every device's keys.
    if (value != reference)
      config->Set(key, value);
  }
}

// ---------------------------------------------------------------------------
// Lookup

template <typename Settings>
const Settings *CInputSystem::FindSettings(const std::vector<std::unique_ptr<Settings>> &list, int devNum)
{
  // Returns the first match, so a list should hold one record per device number; an older
  // duplicate would hide a newer one.
  for (const auto &s : list)
  {
    int number;
    // Chosen at compile time, because each settings type names its number field differently and
    // the other branches would not compile for it.
    if constexpr (std::is_same_v<Settings, KeySettings>)
      number = s->kbdNum;
    else if constexpr (std::is_same_v<Settings, MouseSettings>)
      number = s->mseNum;
    else
      number = s->joyNum;
    if (number == devNum)
      return s.get();
  }
  return nullptr;
}

// Falls back from the device's own record to the common one, numbered -1, and then to the built-in
// defaults, so the result is never null. A pointer to a stored record dangles once ClearSettings
// has run.
const KeySettings *CInputSystem::GetKeySettings(int kbdNum) const
{
  if (const KeySettings *own = FindSettings(m_keySettings, kbdNum))
    return own;
  if (const KeySettings *common = FindSettings(m_keySettings, -1))
    return common;
  return &m_defKeySettings;
}

const MouseSettings *CInputSystem::GetMouseSettings(int mseNum) const
{
  if (const MouseSettings *own = FindSettings(m_mseSettings, mseNum))
    return own;
  if (const MouseSettings *common = FindSettings(m_mseSettings, -1))
    return common;
  return &m_defMseSettings;
}

const JoySettings *CInputSystem::GetJoySettings(int joyNum) const
{
  if (const JoySettings *own = FindSettings(m_joySettings, joyNum))
    return own;
  if (const JoySettings *common = FindSettings(m_joySettings, -1))
    return common;
  return &m_defJoySettings;
}

// Destroys the stored records; until new ones are read, the lookups return the defaults.
void CInputSystem::ClearSettings()
{
  m_keySettings.clear();
  m_mseSettings.clear();
  m_joySettings.clear();
}

// ---------------------------------------------------------------------------
// Configuration

KeySettings *CInputSystem::ReadKeySettings(const Util::Config::Node &config, int kbdNum)
{
  // Starts from a copy of the common record, so keys missing for this device keep the common
  // values.
  auto settings = std::make_unique<KeySettings>(*GetKeySettings(-1));
  // The common record itself starts from the defaults, not from a common record that may already
  // be stored.
  if (kbdNum == -1)
    *settings = m_defKeySettings;
  // Must follow the copies above, which bring along the number of the record they came from.
  settings->kbdNum = kbdNum;
  const std::string prefix = KeyPrefix("InputKey", kbdNum);
  bool found = false;
  ReadField(config, prefix + "Sensitivity", settings->sensitivity, found);
  ReadField(config, prefix + "DecaySpeed", settings->decaySpeed, found);
  // The caller takes ownership of a returned record. Null means no valid key was found, and the
  // lookup then falls back to the common record or the defaults.
  return found ? settings.release() : nullptr;
}

// Works like ReadKeySettings, with one key per axis: mouse 1 and axis 0 read
// "InputMouse2XDeadZone".
MouseSettings *CInputSystem::ReadMouseSettings(const Util::Config::Node &config, int mseNum)
{
  auto settings = std::make_unique<MouseSettings>(*GetMouseSettings(-1));
  if (mseNum == -1)
    *settings = m_defMseSettings;
  settings->mseNum = mseNum;
  const std::string prefix = KeyPrefix("InputMouse", mseNum);
  bool found = false;
  for (int a = 0; a < NUM_MOUSE_AXES; ++a)
    ReadField(config, prefix + kMouseAxisKeys[a] + "DeadZone", settings->deadZones[a], found);
  return found ? settings.release() : nullptr;
}

// Works like ReadKeySettings, with five keys per axis, such as "InputJoy1RXMinVal" for joystick 0.
// Each is read on its own, so one bad value does not discard the rest.
JoySettings *CInputSystem::ReadJoySettings(const Util::Config::Node &config, int joyNum)
{
  auto settings = std::make_unique<JoySettings>(*GetJoySettings(-1));
  if (joyNum == -1)
    *settings = m_defJoySettings;
  settings->joyNum = joyNum;
  const std::string prefix = KeyPrefix("InputJoy", joyNum);
  bool found = false;
  for (int a = 0; a < NUM_JOY_AXES; ++a)
  {
    const std::string axis = prefix + kJoyAxisKeys[a];
    ReadField(config, axis + "MinVal", settings->axisMinVals[a], found);
    ReadField(config, axis + "OffVal", settings->axisOffVals[a], found);
    ReadField(config, axis + "MaxVal", settings->axisMaxVals[a], found);
    ReadField(config, axis + "DeadZone", settings->deadZones[a], found);
    ReadField(config, axis + "Saturation", settings->saturations[a], found);
  }
  return found ? settings.release() : nullptr;
}

void CInputSystem::ReadFromConfig(const Util::Config::Node &config)
{
  // Old records must go first: FindSettings returns the first match, so they would hide the ones
  // read now and also serve as their starting values.
  ClearSettings();
  ClearSourceCaches(false);

  // The common record first, so that each device's record starts from it.
  if (KeySettings *s = ReadKeySettings(config, -1))
    m_keySettings.emplace_back(s);
  // Does not run when the count is negative, the case of a single system device, which leaves that
  // device to the common record.
  for (int k = 0; k < m_numKbds; ++k)
    if (KeySettings *s = ReadKeySettings(config, k))
      m_keySettings.emplace_back(s);
  if (MouseSettings *s = ReadMouseSettings(config, -1))
    m_mseSettings.emplace_back(s);
  for (int m = 0; m < m_numMice; ++m)
    if (MouseSettings *s = ReadMouseSettings(config, m))
      m_mseSettings.emplace_back(s);
  if (JoySettings *s = ReadJoySettings(config, -1))
    m_joySettings.emplace_back(s);
  for (int j = 0; j < m_numJoys; ++j)
    if (JoySettings *s = ReadJoySettings(config, j))
      m_joySettings.emplace_back(s);
}

// The reference mirrors ReadKeySettings: defaults for the common record, the common record for a
// device. With a common sensitivity of 50, a device at 50 writes nothing and a device at 80 writes
// its own key, so reading back gives the same values.
void CInputSystem::WriteKeySettings(Util::Config::Node *config, const KeySettings &s)
{
  const KeySettings &ref = s.kbdNum == -1 ? m_defKeySettings : *GetKeySettings(-1);
  const std::string prefix = KeyPrefix("InputKey", s.kbdNum);
  WriteField(config, prefix + "Sensitivity", s.sensitivity, ref.sensitivity);
  WriteField(config, prefix + "DecaySpeed", s.decaySpeed, ref.decaySpeed);
}

void CInputSystem::WriteMouseSettings(Util::Config::Node *config, const MouseSettings &s)
{
  const MouseSettings &ref = s.mseNum == -1 ? m_defMseSettings : *GetMouseSettings(-1);
  const std::string prefix = KeyPrefix("InputMouse", s.mseNum);
  for (int a = 0; a < NUM_MOUSE_AXES; ++a)
    WriteField(config, prefix + kMouseAxisKeys[a] + "DeadZone", s.deadZones[a], ref.deadZones[a]);
}

// Compares field by field with the same reference that ReadJoySettings starts from; the two must
// keep the same keys, or a saved value would not be found again.
void CInputSystem::WriteJoySettings(Util::Config::Node *config, const JoySettings &s)
{
  const JoySettings &ref = s.joyNum == -1 ? m_defJoySettings : *GetJoySettings(-1);
  const std::string prefix = KeyPrefix("InputJoy", s.joyNum);
  for (int a = 0; a < NUM_JOY_AXES; ++a)
  {
    const std::string axis = prefix + kJoyAxisKeys[a];
    WriteField(config, axis + "MinVal", s.axisMinVals[a], ref.axisMinVals[a]);
    WriteField(config, axis + "OffVal", s.axisOffVals[a], ref.axisOffVals[a]);
    WriteField(config, axis + "MaxVal", s.axisMaxVals[a], ref.axisMaxVals[a]);
    WriteField(config, axis + "DeadZone", s.deadZones[a], ref.deadZones[a]);
    WriteField(config, axis + "Saturation", s.saturations[a], ref.saturations[a]);
  }
}

// Goes through the stored records only; devices that rely on the common record or the defaults
// have none and add no keys.
void CInputSystem::WriteToConfig(Util::Config::Node *config)
{
  for (const auto &s : m_keySettings)
    WriteKeySettings(config, *s);
  for (const auto &s : m_mseSettings)
    WriteMouseSettings(config, *s);
  for (const auto &s : m_joySettings)
    WriteJoySettings(config, *s);
}

// A key that is absent or has no value gives the caller's default.
unsigned CInputSystem::ReadPercent(const Util::Config::Node &config, const char *key, unsigned defaultValue)
{
  const Util::Config::Node *node = config.FindPath(key);
  if (node == nullptr || !node->HasValue())
    return defaultValue;
  return node->ValueAs<unsigned>();
}

// ---------------------------------------------------------------------------
// Listing

void CInputSystem::PrintDevices()
{
  // The heading helper returns false for zero or negative counts, having printed the line that
  // stands for the list. Numbers are shown from 1, matching those in the configuration keys.
  if (PrintDeviceHeading("Keyboards:", m_numKbds, " System Keyboard"))
    for (int k = 0; k < m_numKbds; ++k)
    {
      // A device without a description is still listed, with an empty name, so the numbering stays
      // complete.
      const KeyboardDescription *kbd = KeyboardInfo(k);
      printf(" %d: %s\n", k + 1, kbd ? kbd->name : "");
    }

  if (PrintDeviceHeading("Mice:", m_numMice, " System Mouse"))
    for (int m = 0; m < m_numMice; ++m)
    {
      const MouseDescription *mse = MouseInfo(m);
      printf(" %d: %s\n", m + 1, mse ? mse->name : "");
    }

  if (PrintDeviceHeading("Joysticks:", m_numJoys, " System Joystick"))
    for (int j = 0; j < m_numJoys; ++j)
    {
      const JoystickDescription *joy = JoystickInfo(j);
      if (joy && joy->hasFFeedback)
        printf(" %d: %s [Force Feedback Available]\n", j + 1, joy->name);
      else
        printf(" %d: %s\n", j + 1, joy ? joy->name : "");
    }
}

void CInputSystem::PrintKeySettings(const KeySettings &s)
{
  printf(" Sensitivity = %u %%\n", s.sensitivity);
  printf(" Decay Speed = %u %%\n", s.decaySpeed);
}

void CInputSystem::PrintMouseSettings(const MouseSettings &s)
{
  for (int a = 0; a < NUM_MOUSE_AXES; ++a)
    printf(" %-7s Dead Zone = %u %%\n", GetAxisName(a), s.deadZones[a]);
}

void CInputSystem::PrintJoySettings(int joyNum, const JoySettings &s)
{
  // The common record, -1, belongs to no one joystick, so it has no description and all axes are
  // printed for it. For a real joystick only the axes it has are shown, and none when its
  // description is missing.
  const JoystickDescription *joy = joyNum >= 0 ? JoystickDescriptionOf(joyNum) : nullptr;
  for (int a = 0; a < NUM_JOY_AXES; ++a)
  {
    if (joyNum >= 0 && (joy == nullptr || !joy->hasAxis[a]))
      continue;
    const char *axis = GetAxisName(a);
    printf(" %-7s Min Value        = %d\n", axis, s.axisMinVals[a]);
    printf(" %-7s Center/Off Value = %d\n", axis, s.axisOffVals[a]);
    printf(" %-7s Max Value        = %d\n", axis, s.axisMaxVals[a]);
    printf(" %-7s Dead Zone        = %u %%\n", axis, s.deadZones[a]);
    printf(" %-7s Saturation       = %u %%\n", axis, s.saturations[a]);
  }
}

// Shows the settings in effect, not just the stored ones: each device goes through the lookup with
// its fallbacks, so devices without a record print the common values or the defaults.
void CInputSystem::PrintSettings()
{
  puts("Input System Settings");
  puts("---------------------");
  puts("");
  printf("Input System: %s\n", name);
  puts("");
  PrintDevices();
  puts("");

  // A negative count means one system device, described by the common record; a count of zero
  // prints no settings for that kind.
  if (m_numKbds < 0)
  {
    puts("Common Keyboard Settings:");
    PrintKeySettings(*GetKeySettings(-1));
  }
  for (int k = 0; k < m_numKbds; ++k)
  {
    printf("Keyboard %d Settings:\n", k + 1);
    PrintKeySettings(*GetKeySettings(k));
  }

  if (m_numMice < 0)
  {
    puts("Common Mouse Settings:");
    PrintMouseSettings(*GetMouseSettings(-1));
  }
  for (int m = 0; m < m_numMice; ++m)
  {
    printf("Mouse %d Settings:\n", m + 1);
    PrintMouseSettings(*GetMouseSettings(m));
  }

  if (m_numJoys < 0)
  {
    puts("Common Joystick Settings:");
    PrintJoySettings(-1, *GetJoySettings(-1));
  }
  for (int j = 0; j < m_numJoys; ++j)
  {
    printf("Joystick %d Settings:\n", j + 1);
    PrintJoySettings(j, *GetJoySettings(j));
  }
  puts("");
}

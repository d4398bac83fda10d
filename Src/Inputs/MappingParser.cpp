// Mapping strings to source trees: alternatives joined by ',', combinations
// joined by '+', negation with '!', atoms naming a key, a mouse part or a
// joystick part, optionally on one numbered device. Also the name tables
// that the capture writes from.

#include "Inputs/InputSystem.h"
#include "Util/Format.h"

#include <climits>
#include <cstring>
#include <utility>

namespace
{
  // The position here is the index that ValidKeyName and FindValidKey work with, not the back
  // end's key index, which comes from FindKeyByName. The list must fill all NUM_VALID_KEYS places,
  // since a null entry would reach the string comparison.
  const char *const kValidKeyNames[NUM_VALID_KEYS] = {
    "BACKSPACE", "TAB", "CLEAR", "RETURN", "PAUSE", "ESCAPE", "SPACE", "EXCLAIM", "DBLQUOTE", "HASH", "DOLLAR",
    "AMPERSAND", "QUOTE", "LEFTPAREN", "RIGHTPAREN", "ASTERISK", "PLUS", "COMMA", "MINUS", "PERIOD", "SLASH",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "COLON", "SEMICOLON", "LESS", "EQUALS", "GREATER",
    "QUESTION", "AT", "LEFTBRACKET", "BACKSLASH", "RIGHTBRACKET", "CARET", "UNDERSCORE", "BACKQUOTE",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U",
    "V", "W", "X", "Y", "Z", "DEL", "KEYPAD0", "KEYPAD1", "KEYPAD2", "KEYPAD3", "KEYPAD4", "KEYPAD5", "KEYPAD6",
    "KEYPAD7", "KEYPAD8", "KEYPAD9", "KEYPADPERIOD", "KEYPADDIVIDE", "KEYPADMULTIPLY", "KEYPADMINUS",
    "KEYPADPLUS", "KEYPADENTER", "KEYPADEQUALS", "UP", "DOWN", "RIGHT", "LEFT", "INSERT", "HOME", "END", "PGUP",
    "PGDN", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12", "F13", "F14", "F15",
    "NUMLOCK", "CAPSLOCK", "SCROLLLOCK", "SHIFT", "RIGHTSHIFT", "LEFTSHIFT", "CTRL", "RIGHTCTRL", "LEFTCTRL",
    "ALT", "RIGHTALT", "LEFTALT", "RIGHTMETA", "LEFTMETA", "RIGHTWINDOWS", "LEFTWINDOWS", "ALTGR", "COMPOSE",
    "HELP", "PRINT", "SYSREQ", "BREAK", "MENU", "POWER", "EURO", "UNDO"
  };

  struct PartName
  {
    const char *name;
    // Axis parts are axis * 4 + direction, with directions full, inverted, positive, negative:
    // YAXIS_NEG is 1 * 4 + 3 = 7. Buttons start at 12.
    int part;
  };

  // Several names per part; the first name listed for a part is the one the
  // capture writes.
  const PartName kMouseParts[] = {
    { "XAXIS", 0 }, { "XAXIS_INV", 1 }, { "XAXIS_POS", 2 }, { "XAXIS_NEG", 3 }, { "RIGHT", 2 }, { "LEFT", 3 },
    { "AXIS1", 0 }, { "AXIS1_INV", 1 }, { "AXIS1_POS", 2 }, { "AXIS1_NEG", 3 },
    { "YAXIS", 4 }, { "YAXIS_INV", 5 }, { "YAXIS_POS", 6 }, { "YAXIS_NEG", 7 }, { "DOWN", 6 }, { "UP", 7 },
    { "AXIS2", 4 }, { "AXIS2_INV", 5 }, { "AXIS2_POS", 6 }, { "AXIS2_NEG", 7 },
    { "ZAXIS", 8 }, { "ZAXIS_INV", 9 }, { "ZAXIS_POS", 10 }, { "ZAXIS_NEG", 11 }, { "WHEEL_UP", 10 },
    { "WHEEL_DOWN", 11 }, { "AXIS3", 8 }, { "AXIS3_INV", 9 }, { "AXIS3_POS", 10 }, { "AXIS3_NEG", 11 },
    { "LEFT_BUTTON", 12 }, { "BUTTON1", 12 }, { "MIDDLE_BUTTON", 13 }, { "BUTTON2", 13 },
    { "RIGHT_BUTTON", 14 }, { "BUTTON3", 14 }, { "BUTTONX1", 15 }, { "BUTTON4", 15 }, { "BUTTONX2", 16 },
    { "BUTTON5", 16 }
  };

  // Joystick names in both directions: names maps every accepted spelling to its part, and
  // firstName maps a part back to the one spelling the capture writes.
  struct JoyPartTable
  {
    std::vector<std::pair<std::string, int>> names;
    std::string firstName[NUM_JOY_PARTS];

    JoyPartTable()
    {
      static const char *const kAxisNames[NUM_JOY_AXES] = {
        "XAXIS", "YAXIS", "ZAXIS", "RXAXIS", "RYAXIS", "RZAXIS", "SLIDER1", "SLIDER2"
      };
      static const char *const kSuffixes[4] = { "", "_INV", "_POS", "_NEG" };
      for (int axis = 0; axis < NUM_JOY_AXES; ++axis)
      {
        // These names go in before the aliases so that they become the first names. Part 2 is
        // added as XAXIS_POS, RIGHT and AXIS1_POS, and the capture writes XAXIS_POS.
        for (int dir = 0; dir < 4; ++dir)
          Add(std::string(kAxisNames[axis]) + kSuffixes[dir], axis * 4 + dir);
        if (axis == 0)
        {
          Add("RIGHT", 2);
          Add("LEFT", 3);
        }
        else if (axis == 1)
        {
          Add("DOWN", 6);
          Add("UP", 7);
        }
        for (int dir = 0; dir < 4; ++dir)
          Add("AXIS" + std::to_string(axis + 1) + kSuffixes[dir], axis * 4 + dir);
      }
      static const char *const kPOVDirs[4] = { "UP", "DOWN", "LEFT", "RIGHT" };
      // Each POV takes four parts in the order of kPOVDirs: POV2_LEFT is JoyFirstPOVPart + 1 * 4 +
      // 2.
      for (int pov = 0; pov < NUM_JOY_POVS; ++pov)
        for (int dir = 0; dir < 4; ++dir)
          Add("POV" + std::to_string(pov + 1) + "_" + kPOVDirs[dir], JoyFirstPOVPart + pov * 4 + dir);
      for (int button = 0; button < NUM_JOY_BUTTONS; ++button)
        Add("BUTTON" + std::to_string(button + 1), JoyFirstButtonPart + button);
    }

    void Add(const std::string &name, int part)
    {
      if (firstName[part].empty())
        firstName[part] = name;
      names.emplace_back(name, part);
    }
  };

  const JoyPartTable &JoyParts()
  {
    // Built on first use and kept until the program ends, so the pointers JoyPartName hands out
    // stay valid.
    static const JoyPartTable table;
    return table;
  }

  bool EqualsNoCase(const std::string &a, const char *b)
  {
    return Util::Stricmp(a.c_str(), b) == 0;
  }

  // Index in the key-name list, or -1.
  int FindValidKey(const std::string &name)
  {
    for (int i = 0; i < NUM_VALID_KEYS; ++i)
      if (EqualsNoCase(name, kValidKeyNames[i]))
        return i;
    return -1;
  }

  int FindMousePart(const std::string &name)
  {
    for (const PartName &p : kMouseParts)
      if (EqualsNoCase(name, p.name))
        return p.part;
    return -1;
  }

  int FindJoyPart(const std::string &name)
  {
    for (const auto &p : JoyParts().names)
      if (EqualsNoCase(name, p.first.c_str()))
        return p.second;
    return -1;
  }

  bool IsTrimmed(char c)
  {
    return Util::IsSpace(c) || c == '"';
  }

  std::string TrimElement(const std::string &text)
  {
    // Strips only the ends, quotes included; text made up of nothing else comes back empty.
    size_t first = 0;
    size_t last = text.size();
    while (first < last && IsTrimmed(text[first]))
      ++first;
    while (last > first && IsTrimmed(text[last - 1]))
      --last;
    return text.substr(first, last - first);
  }

  // Matches prefix [digits] '_' rest, where rest is not empty. The device
  // number is one less than written; none, or 0, is any device (-1).
  bool MatchDevicePrefix(const std::string &term, const char *prefix, int &devNum, std::string &rest)
  {
    // JOY2_AXIS1 with prefix JOY gives device 1 and rest AXIS1. The outputs are set only on a
    // match.
    const size_t len = strlen(prefix);
    if (term.size() <= len || Util::Stricmp(term.substr(0, len).c_str(), prefix) != 0)
      return false;
    size_t i = len;
    unsigned long long number = 0;
    bool hasDigits = false;
    while (i < term.size() && term[i] >= '0' && term[i] <= '9')
    {
      number = number * 10 + unsigned(term[i] - '0');
      // Checked after each digit, so the 64-bit number cannot wrap however many digits follow.
      if (number > 0xFFFFFFFFull)
        return false;
      hasDigits = true;
      ++i;
    }
    // KEYPAD5 fails here for the prefix KEY, because P is not an underscore, and is then looked up
    // as a bare key name.
    if (i >= term.size() || term[i] != '_' || i + 1 >= term.size())
      return false;
    rest = term.substr(i + 1);
    if (!hasDigits || number == 0)
      devNum = -1;
    else
      devNum = number - 1 > (unsigned long long)INT_MAX ? INT_MAX : int(number - 1);
    return true;
  }

  // Whether a source of this kind may drive an input that wants (or does not
  // want) a full axis.
  bool Suits(ESourceType type, bool fullAxisOnly)
  {
    // An empty source, standing for a known control that the host lacks, suits either kind of
    // input and so is kept.
    if (type == SourceEmpty)
      return true;
    if (type == SourceInvalid)
      return false;
    return fullAxisOnly ? type == SourceFullAxis : type != SourceFullAxis;
  }

  // Frees a source nobody holds (cached ones stay with their caches).
  void Discard(CInputSource *source)
  {
    source->Acquire();
    source->Release();
  }
}

const char *CInputSystem::ValidKeyName(int index)
{
  if (index < 0 || index >= NUM_VALID_KEYS)
    return nullptr;
  return kValidKeyNames[index];
}

const char *CInputSystem::MousePartName(int mseParts)
{
  // The search runs in table order, which makes the first listed name win: part 2 gives XAXIS_POS,
  // not RIGHT.
  for (const PartName &p : kMouseParts)
    if (p.part == mseParts)
      return p.name;
  return nullptr;
}

const char *CInputSystem::JoyPartName(int joyParts)
{
  if (joyParts < 0 || joyParts >= NUM_JOY_PARTS)
    return nullptr;
  return JoyParts().firstName[joyParts].c_str();
}

// Null means no source at all: no text, NONE, or nothing usable in it. The source is returned
// without being acquired, so a caller that keeps it must do that, as ReadMapping does.
CInputSource *CInputSystem::ParseSource(const char *mapping, bool fullAxisOnly)
{
  if (mapping == nullptr)
    return nullptr;
  return ParseSourceList(mapping, fullAxisOnly, true);
}

// Runs at two levels: the outer call splits at commas and calls itself once per piece to split at
// plus signs, and those pieces are atoms. KEY_A+KEY_B,JOY1_BUTTON1 becomes an either-of source
// holding an all-of pair and a single button.
CInputSource *CInputSystem::ParseSourceList(const std::string &text, bool fullAxisOnly, bool isOr)
{
  if (text.empty() || EqualsNoCase(text, "NONE"))
    return nullptr;

  std::vector<CInputSource *> kept;
  for (const std::string &piece : Util::TextBuilder(text).Split(isOr ? ',' : '+'))
  {
    const std::string element = TrimElement(piece);
    CInputSource *source = isOr ? ParseSourceList(element, fullAxisOnly, false) : ParseSourceAtom(element);
    // Unknown or blank elements are dropped and the rest still counts: with an unknown second
    // name, KEY_A,XYZ is just KEY_A.
    if (source == nullptr)
      continue;
    if (!Suits(source->type, fullAxisOnly))
    {
      Discard(source);
      continue;
    }
    kept.push_back(source);
  }

  if (kept.empty())
    return nullptr;
  // A lone source is returned as it is, without a wrapper, so a plain mapping yields the very
  // source the atom parser gave.
  if (kept.size() == 1)
    return kept.front();
  return new CMultiInputSource(isOr, kept);
}

// Null means the text names nothing known, while m_emptySource means a known key that the back end
// does not have. ParseSourceList drops the first and keeps the second.
CInputSource *CInputSystem::ParseSourceAtom(const std::string &term)
{
  // Each leading '!' (with the spaces after it) negates the rest; counted
  // rather than recursed so that a long run of them cannot exhaust the stack.
  size_t start = 0;
  size_t negations = 0;
  while (start < term.size() && term[start] == '!')
  {
    ++negations;
    ++start;
    while (start < term.size() && term[start] == ' ')
      ++start;
  }
  if (negations > 0)
  {
    // The remaining text cannot start with another '!', so this call goes only one level deep.
    CInputSource *source = ParseSourceAtom(term.substr(start));
    // A part the host lacks never turns on, negated or not.
    if (source == nullptr || source == m_emptySource)
      return source;
    // One wrapper is added per '!', so !!KEY_A is wrapped twice rather than cancelled out.
    for (size_t i = 0; i < negations; ++i)
      source = new CNegInputSource(source);
    return source;
  }

  int devNum = -1;
  std::string rest;

  if (MatchDevicePrefix(term, "KEY", devNum, rest))
  {
    const int valid = FindValidKey(rest);
    if (valid >= 0)
    {
      const char *keyName = kValidKeyNames[valid];
      const int keyIndex = FindKeyByName(keyName);
      if (keyIndex >= 0)
        return GetKeySource(devNum, keyIndex);
      // SHIFT, CTRL and ALT stand for either of the left and right keys.
      if (!strcmp(keyName, "SHIFT") || !strcmp(keyName, "CTRL") || !strcmp(keyName, "ALT"))
      {
        std::vector<CInputSource *> sides;
        for (const char *side : { "LEFT", "RIGHT" })
        {
          const int sideIndex = FindKeyByName((std::string(side) + keyName).c_str());
          if (sideIndex >= 0)
            sides.push_back(GetKeySource(devNum, sideIndex));
        }
        if (sides.empty())
          return m_emptySource;
        if (sides.size() == 1)
          return sides.front();
        return new CMultiInputSource(true, sides);
      }
      return m_emptySource;
    }
  }
  else if (MatchDevicePrefix(term, "MOUSE", devNum, rest))
  {
    // An unknown part name falls through to the bare key lookup below, as it does for the other
    // prefixes.
    const int part = FindMousePart(rest);
    if (part >= 0)
      return GetMouseSource(devNum, part);
  }
  else if (MatchDevicePrefix(term, "JOY", devNum, rest))
  {
    const int part = FindJoyPart(rest);
    if (part >= 0)
      return GetJoySource(devNum, part);
  }

  // A bare key name is the key on any keyboard.
  const int valid = FindValidKey(term);
  if (valid >= 0)
  {
    const int keyIndex = FindKeyByName(kValidKeyNames[valid]);
    return keyIndex >= 0 ? GetKeySource(-1, keyIndex) : m_emptySource;
  }
  return nullptr;
}

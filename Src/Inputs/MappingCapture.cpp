// Capturing a mapping from the host: the user presses (or moves) some
// controls and releases them; the controls seen become one combination.

#include "Inputs/InputSystem.h"

#include <algorithm>
#include <cstring>

// State of one ReadMapping call, handed by reference to each scan because mouseCentred, once set,
// must last from one scan to the next.
struct CInputSystem::Capture
{
  bool fullAxisOnly;
  unsigned readFlags;
  bool mouseCentred;
};

namespace
{
  bool Contains(const std::vector<CInputSource *> &list, CInputSource *source)
  {
    return std::find(list.begin(), list.end(), source) != list.end();
  }

  // Axis parts are offered only in the direction the input wants.
  bool AxisPartSuits(int dir, bool fullAxisOnly)
  {
    const bool full = dir == AxisDirFull || dir == AxisDirInverted;
    return full == fullAxisOnly;
  }

  // Device numbers count from 0 inside and from 1 in text: "JOY", 0 and "BUTTON3" give
  // JOY1_BUTTON3, while device -1 gives JOY_BUTTON3. MatchDevicePrefix in the parser reverses
  // this.
  std::string DeviceText(const char *prefix, int devNum, const char *partName)
  {
    std::string text(prefix);
    if (devNum >= 0)
      text += std::to_string(devNum + 1);
    text += '_';
    text += partName;
    return text;
  }
}

bool CInputSystem::IsActive(CInputSource *source)
{
  bool on = false;
  return source->ReadAsSwitch(on) && on;
}

// Appends the controls that are on now to active and, when names is given, their mapping text at
// the same index. ReadMapping relies on the two lists staying in step.
void CInputSystem::ScanControls(Capture &capture, std::vector<CInputSource *> &active, std::vector<std::string> *names)
{
  auto check = [&](CInputSource *source, const char *prefix, int devNum, const char *partName) {
    if (IsActive(source))
    {
      active.push_back(source);
      if (names)
        names->push_back(DeviceText(prefix, devNum, partName));
    }
  };

  if (capture.readFlags & READ_KEYBOARD)
  {
    // A device count of -1 forces merging too. Merged devices are read as device -1, so the
    // captured name carries no number.
    const bool merge = (capture.readFlags & READ_MERGE_KEYBOARD) || m_numKbds == -1;
    for (int i = 0; i < NUM_VALID_KEYS; ++i)
    {
      const char *keyName = ValidKeyName(i);
      const int keyIndex = FindKeyByName(keyName);
      if (keyIndex < 0)
        continue;
      if (merge)
        check(GetKeySource(-1, keyIndex), "KEY", -1, keyName);
      else
        for (int k = 0; k < m_numKbds; ++k)
          check(GetKeySource(k, keyIndex), "KEY", k, keyName);
    }
  }

  if (capture.readFlags & READ_MOUSE)
  {
    // X and Y count only once the pointer has been seen near the centre.
    if (!capture.mouseCentred)
      capture.mouseCentred = MouseInCentre();
    const bool merge = (capture.readFlags & READ_MERGE_MOUSE) || m_numMice == -1;
    const int first = merge ? -1 : 0;
    const int last = merge ? -1 : m_numMice - 1;
    for (int m = first; m <= last; ++m)
    {
      for (int part = 0; part < NUM_MOUSE_PARTS; ++part)
      {
        if (part < MouseButtonLeft)
        {
          // Axis parts come in fours, one per direction: part 6 is axis 1, direction 2. The third
          // axis, from part 8 on, does not wait for the pointer to be centred.
          const int axis = part / 4;
          if (!AxisPartSuits(part % 4, capture.fullAxisOnly) || (axis < 2 && !capture.mouseCentred))
            continue;
        }
        check(GetMouseSource(m, part), "MOUSE", m, MousePartName(part));
      }
    }
  }

  if ((capture.readFlags & READ_JOYSTICK) && m_numJoys != 0)
  {
    const bool merge = (capture.readFlags & READ_MERGE_JOYSTICK) || m_numJoys == -1;
    const int first = merge ? -1 : 0;
    const int last = merge ? -1 : m_numJoys - 1;
    for (int j = first; j <= last; ++j)
    {
      for (int part = 0; part < NUM_JOY_PARTS; ++part)
      {
        // POV directions and buttons are reported even when a full axis is wanted; the type check
        // at the end of ReadMapping turns them down.
        if (part < JoyFirstPOVPart && !AxisPartSuits(part % 4, capture.fullAxisOnly))
          continue;
        check(GetJoySource(j, part), "JOY", j, JoyPartName(part));
      }
    }
  }
}

// Blocks until a suitable combination has been pressed and released (true), or the escape control
// is used or a poll fails (false). The buffer is written only on success.
bool CInputSystem::ReadMapping(char *buffer, unsigned bufSize, bool fullAxisOnly, unsigned readFlags,
                               const char *escapeMapping)
{
  CInputSource *escape = ParseSource(escapeMapping, false);
  if (escape)
    escape->Acquire();
  // Every return after the Acquire goes through here, so the hold on the escape source is given
  // back exactly once.
  auto finish = [&](bool result) {
    if (escape)
      escape->Release();
    return result;
  };

  if (!Poll())
    return finish(false);

  Capture capture{ fullAxisOnly, readFlags, false };

  // Controls already active when the capture starts are ignored throughout.
  std::vector<CInputSource *> ignored;
  ScanControls(capture, ignored, nullptr);

  std::vector<CInputSource *> captured;
  std::string text;
  for (;;)
  {
    if (!Poll())
      return finish(false);

    // Tested before the scan, so an active escape control ends the capture instead of joining the
    // mapping. The loop then waits for its release, so the same press is not still active for
    // whatever reads the controls next.
    if (escape && IsActive(escape))
    {
      do
      {
        m_sleep(16);
        if (!Poll())
          break;
      } while (IsActive(escape));
      return finish(false);
    }

    std::vector<CInputSource *> active;
    std::vector<std::string> names;
    ScanControls(capture, active, &names);
    for (size_t i = 0; i < active.size(); ++i)
    {
      // Controls are added in the order first seen and stay after release: A pressed, then B,
      // gives KEY_A+KEY_B even if A is let go first.
      if (Contains(captured, active[i]) || Contains(ignored, active[i]))
        continue;
      captured.push_back(active[i]);
      if (!text.empty())
        text += '+';
      text += names[i];
    }

    if (captured.empty() || std::any_of(captured.begin(), captured.end(), [&](CInputSource *s) { return IsActive(s); }))
    {
      m_sleep(16);
      continue;
    }

    // Everything released: accept the controls if together they suit the input.
    std::vector<ESourceType> types;
    for (CInputSource *s : captured)
      types.push_back(s->type);
    const ESourceType type = CMultiInputSource::CombinedType(types);
    if (type == SourceInvalid || (type == SourceFullAxis) != fullAxisOnly)
    {
      // Starts over with an empty combination, and the pointer must be seen near the centre again.
      // The ignored list is kept.
      captured.clear();
      text.clear();
      capture.mouseCentred = false;
      m_sleep(16);
      continue;
    }

    if (buffer != nullptr && bufSize > 0)
    {
      const size_t n = std::min<size_t>(text.size(), bufSize - 1);
      memcpy(buffer, text.data(), n);
      buffer[n] = '\0';
    }
    return finish(true);
  }
}

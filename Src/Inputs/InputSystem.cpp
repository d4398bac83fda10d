/*
 * Turns device numbers and part numbers into input sources, building a source when it is first
 * asked for and keeping it until the caches are cleared. Initialize starts the back end, reads the
 * device counts and sizes the per-device arrays. The Get functions check ranges and then go
 * through FromCache, which calls a Make function only while the entry is unfilled. The Make
 * functions consult the settings records and joystick descriptions, and a joystick part that does
 * not exist becomes the shared empty source. Counts and arrays belong together, so Initialize must
 * succeed before a numbered device yields real sources.
 */
#include "Inputs/InputSystem.h"
#include "Util/Thread.h"

CInputSystem::CInputSystem(const char *systemName)
  : name(systemName),
    m_sleep(CThread::Sleep),
    m_emptySource(new CMultiInputSource(true, {}))
{
  // The system's own hold on the empty source, given back in the destructor. Cache entries that
  // point to the same object take further holds of their own.
  m_emptySource->Acquire();
}

CInputSystem::~CInputSystem()
{
  ClearSettings();
  // The caches go before the empty source, because an entry may be the empty source itself and
  // still has to release its hold on it.
  ClearSourceCaches(true);
  m_emptySource->Release();
}

bool CInputSystem::Initialize()
{
  if (!StartBackEnd())
    return false;

  // Must come before the assign calls, which would overwrite cached pointers without releasing
  // them if Initialize runs a second time.
  ClearSourceCaches(true);
  m_numKbds = KeyboardCount();
  m_numMice = MouseCount();
  m_numJoys = JoystickCount();
  // A count of 0 or -1 gets no array. The Get functions then turn down device numbers from 0 up,
  // as 0 >= -1 already holds, and the any-device arrays have a fixed size.
  if (m_numKbds > 0)
    m_keySources.assign(size_t(m_numKbds) * NUM_VALID_KEYS, nullptr);
  if (m_numMice > 0)
    m_mseSources.assign(size_t(m_numMice) * NUM_MOUSE_PARTS, nullptr);
  if (m_numJoys > 0)
    m_joySources.assign(size_t(m_numJoys) * NUM_JOY_PARTS, nullptr);

  CaptureMouse();
  return true;
}

void CInputSystem::SetDisplayGeom(int dispX, int dispY, int dispW, int dispH)
{
  m_dispX = dispX;
  m_dispY = dispY;
  m_dispW = dispW;
  m_dispH = dispH;
}

const char *CInputSystem::GetAxisName(int axisNum)
{
  static const char *const kNames[NUM_JOY_AXES] = {
    "X-Axis", "Y-Axis", "Z-Axis", "RX-Axis", "RY-Axis", "RZ-Axis", "Slider1", "Slider2"
  };
  if (axisNum < 0 || axisNum >= NUM_JOY_AXES)
    return "";
  return kNames[axisNum];
}

// ---------------------------------------------------------------------------
// Cached sources

namespace
{
  // The cache entry, made on first use and held once by the cache.
  template <typename Make>
  CInputSource *FromCache(CInputSource *&entry, CInputSource *empty, Make make)
  {
    if (entry == nullptr)
    {
      CInputSource *made = make();
      // A failed make is answered with the empty source but not stored, so the next request tries
      // again.
      if (made == nullptr)
        return empty;
      made->Acquire();
      entry = made;
    }
    return entry;
  }

  void ReleaseAll(CInputSource **entries, size_t count)
  {
    for (size_t i = 0; i < count; ++i)
    {
      if (entries[i] != nullptr)
      {
        entries[i]->Release();
        entries[i] = nullptr;
      }
    }
  }
}

CInputSource *CInputSystem::GetKeySource(int kbdNum, int keyIndex)
{
  if (keyIndex < 0 || keyIndex >= NUM_VALID_KEYS)
    return m_emptySource;
  if (kbdNum == -1)
  {
    // With a count of -1 there is a single system device, so it is made directly. Otherwise the
    // entry combines one source per attached keyboard.
    return FromCache(m_anyKeySources[keyIndex], m_emptySource, [&] {
      return m_numKbds == -1 ? MakeKeySource(-1, keyIndex) : MakeAnyKeySource(keyIndex);
    });
  }
  if (kbdNum < 0 || kbdNum >= m_numKbds)
    return m_emptySource;
  // One flat array serves all keyboards: key 5 of keyboard 1 is entry 1 * 138 + 5 = 143.
  return FromCache(m_keySources[size_t(kbdNum) * NUM_VALID_KEYS + keyIndex], m_emptySource,
                   [&] { return MakeKeySource(kbdNum, keyIndex); });
}

CInputSource *CInputSystem::GetMouseSource(int mseNum, int mseParts)
{
  if (mseParts < 0 || mseParts >= NUM_MOUSE_PARTS)
    return m_emptySource;
  if (mseNum == -1)
  {
    return FromCache(m_anyMseSources[mseParts], m_emptySource, [&] {
      return m_numMice == -1 ? MakeMouseSource(-1, mseParts) : MakeAnyMouseSource(mseParts);
    });
  }
  if (mseNum < 0 || mseNum >= m_numMice)
    return m_emptySource;
  return FromCache(m_mseSources[size_t(mseNum) * NUM_MOUSE_PARTS + mseParts], m_emptySource,
                   [&] { return MakeMouseSource(mseNum, mseParts); });
}

CInputSource *CInputSystem::GetJoySource(int joyNum, int joyParts)
{
  if (joyParts < 0 || joyParts >= NUM_JOY_PARTS)
    return m_emptySource;
  if (joyNum == -1)
  {
    return FromCache(m_anyJoySources[joyParts], m_emptySource, [&] {
      return m_numJoys == -1 ? MakeJoystickSource(-1, joyParts) : MakeAnyJoystickSource(joyParts);
    });
  }
  if (joyNum < 0 || joyNum >= m_numJoys)
    return m_emptySource;
  return FromCache(m_joySources[size_t(joyNum) * NUM_JOY_PARTS + joyParts], m_emptySource,
                   [&] { return MakeJoystickSource(joyNum, joyParts); });
}

// Without freeCaches the arrays keep their size and refill on demand. With it they become empty
// while the counts stay, so Initialize has to size them again before a numbered device is asked
// for.
void CInputSystem::ClearSourceCaches(bool freeCaches)
{
  ReleaseAll(m_anyKeySources.data(), m_anyKeySources.size());
  ReleaseAll(m_anyMseSources.data(), m_anyMseSources.size());
  ReleaseAll(m_anyJoySources.data(), m_anyJoySources.size());
  ReleaseAll(m_keySources.data(), m_keySources.size());
  ReleaseAll(m_mseSources.data(), m_mseSources.size());
  ReleaseAll(m_joySources.data(), m_joySources.size());
  if (freeCaches)
  {
    m_keySources.clear();
    m_mseSources.clear();
    m_joySources.clear();
  }
}

// ---------------------------------------------------------------------------
// Source makers

namespace
{
  CInputSource *AnyOf(std::vector<CInputSource *> sources)
  {
    return new CMultiInputSource(true, sources);
  }
}

// Makes fresh sources instead of using the per-keyboard cache. A key source carries a running
// analog value, so the combined source does not share that state with the single-keyboard ones.
CInputSource *CInputSystem::MakeAnyKeySource(int keyIndex)
{
  std::vector<CInputSource *> sources;
  for (int k = 0; k < m_numKbds; ++k)
    if (CInputSource *s = MakeKeySource(k, keyIndex))
      sources.push_back(s);
  return AnyOf(sources);
}

CInputSource *CInputSystem::MakeAnyMouseSource(int mseParts)
{
  std::vector<CInputSource *> sources;
  for (int m = 0; m < m_numMice; ++m)
    if (CInputSource *s = MakeMouseSource(m, mseParts))
      sources.push_back(s);
  return AnyOf(sources);
}

CInputSource *CInputSystem::MakeAnyJoystickSource(int joyParts)
{
  std::vector<CInputSource *> sources;
  // A joystick lacking the part contributes the empty source, not null, so the list can hold that
  // same pointer several times.
  for (int j = 0; j < m_numJoys; ++j)
    if (CInputSource *s = MakeJoystickSource(j, joyParts))
      sources.push_back(s);
  return AnyOf(sources);
}

CInputSource *CInputSystem::MakeKeySource(int kbdNum, int keyIndex)
{
  // The percentages are passed by value, so a later change to the record reaches a cached source
  // only after the caches are cleared and it is made anew.
  const KeySettings *settings = GetKeySettings(kbdNum);
  return new CKeyInputSource(this, kbdNum, keyIndex, settings->sensitivity, settings->decaySpeed);
}

CInputSource *CInputSystem::MakeMouseSource(int mseNum, int mseParts)
{
  if (mseParts >= MouseButtonLeft && mseParts <= MouseButtonX2)
    return new CMseButInputSource(this, mseNum, mseParts - MouseButtonLeft);
  if (mseParts >= MouseXAxis && mseParts < MouseButtonLeft)
  {
    // Parts run in fours per axis: part 6 gives axis 6 / 4 = 1 (Y) and direction 6 % 4 = 2
    // (positive).
    const int axisNum = mseParts / 4;
    const MouseSettings *settings = GetMouseSettings(mseNum);
    return new CMseAxisInputSource(this, mseNum, axisNum, mseParts % 4, settings->deadZones[axisNum]);
  }
  return nullptr;
}

CInputSource *CInputSystem::MakeJoystickSource(int joyNum, int joyParts)
{
  if (joyParts < 0 || joyParts >= NUM_JOY_PARTS)
    return nullptr;
  const JoystickDescription *joy = JoystickDescriptionOf(joyNum);
  if (joy == nullptr)
    return m_emptySource;
  if (joyParts < JoyFirstPOVPart)
  {
    const int axisNum = joyParts / 4;
    if (!joy->hasAxis[axisNum])
      return m_emptySource;
    const JoySettings *s = GetJoySettings(joyNum);
    return new CJoyAxisInputSource(this, joyNum, axisNum, joyParts % 4, s->axisMinVals[axisNum],
                                   s->axisOffVals[axisNum], s->axisMaxVals[axisNum], s->deadZones[axisNum],
                                   s->saturations[axisNum]);
  }
  if (joyParts < JoyFirstButtonPart)
  {
    // Part 38 is 6 past the first hat part, which gives hat 1 and direction 2 (left).
    const int povNum = (joyParts - JoyFirstPOVPart) / 4;
    if (povNum >= joy->numPOVs)
      return m_emptySource;
    return new CJoyPOVInputSource(this, joyNum, povNum, joyParts % 4);
  }
  const int butNum = joyParts - JoyFirstButtonPart;
  if (butNum >= joy->numButtons)
    return m_emptySource;
  return new CJoyButInputSource(this, joyNum, butNum);
}

// ---------------------------------------------------------------------------

const JoystickDescription *CInputSystem::JoystickDescriptionOf(int joyNum)
{
  if (joyNum < 0 || joyNum >= m_numJoys)
    return nullptr;
  return JoystickInfo(joyNum);
}

bool CInputSystem::MouseInCentre()
{
  const int mx = MouseAxisPosition(-1, 0);
  const int my = MouseAxisPosition(-1, 1);
  // For a 640 x 480 display at 0, 0 the box runs from 160 to 480 across and 120 to 360 down, edges
  // included.
  const int left = m_dispX + m_dispW / 4;
  const int top = m_dispY + m_dispH / 4;
  return mx >= left && mx <= left + m_dispW / 2 && my >= top && my <= top + m_dispH / 2;
}

void CInputSystem::CaptureMouse()
{
  m_grabMouse = true;
}

void CInputSystem::ReleaseMouse()
{
  m_grabMouse = false;
  ShowMousePointer(true);
}

bool CInputSystem::ForwardForceFeedback(int joyNum, int axisNum, ForceFeedbackCommand cmd)
{
  // Checked first because axisNum indexes axisHasFF below. False means the command never reached
  // the back end.
  if (axisNum < 0 || axisNum >= NUM_JOY_AXES)
    return false;
  const JoystickDescription *joy = JoystickDescriptionOf(joyNum);
  if (joy == nullptr || !joy->hasFFeedback || !joy->axisHasFF[axisNum])
    return false;
  return ApplyForceFeedback(joyNum, axisNum, cmd);
}

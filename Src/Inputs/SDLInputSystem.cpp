// The SDL back end's key table, start-up, polling and device queries.

#include "Inputs/SDLInputSystem.h"
#include "Util/Format.h"
#include "Util/Logger.h"

#include <cstdio>
#include <cstring>

namespace
{
  // The row's position matters as much as its contents. FindKeyByName hands out an index and
  // KeyDown uses it to pick the scancode, so a row inserted in the middle renumbers every key
  // after it. With fewer rows than NumKeys the remaining entries would have null names.
  struct SDLKeyMapStruct
  {
    const char *keyName;
    SDL_Scancode sdlKey;
  };

  // A key's index here is its key number for the sources.
  const SDLKeyMapStruct kKeyMap[CSDLInputSystem::NumKeys] = {
    { "BACKSPACE", SDL_SCANCODE_BACKSPACE },
    { "TAB", SDL_SCANCODE_TAB },
    { "CLEAR", SDL_SCANCODE_CLEAR },
    { "RETURN", SDL_SCANCODE_RETURN },
    { "PAUSE", SDL_SCANCODE_PAUSE },
    { "ESCAPE", SDL_SCANCODE_ESCAPE },
    { "SPACE", SDL_SCANCODE_SPACE },
    { "QUOTE", SDL_SCANCODE_APOSTROPHE },
    { "LEFTPAREN", SDL_SCANCODE_KP_LEFTPAREN },
    { "RIGHTPAREN", SDL_SCANCODE_KP_RIGHTPAREN },
    { "COMMA", SDL_SCANCODE_COMMA },
    { "MINUS", SDL_SCANCODE_MINUS },
    { "PERIOD", SDL_SCANCODE_PERIOD },
    { "SLASH", SDL_SCANCODE_SLASH },
    { "0", SDL_SCANCODE_0 },
    { "1", SDL_SCANCODE_1 },
    { "2", SDL_SCANCODE_2 },
    { "3", SDL_SCANCODE_3 },
    { "4", SDL_SCANCODE_4 },
    { "5", SDL_SCANCODE_5 },
    { "6", SDL_SCANCODE_6 },
    { "7", SDL_SCANCODE_7 },
    { "8", SDL_SCANCODE_8 },
    { "9", SDL_SCANCODE_9 },
    { "SEMICOLON", SDL_SCANCODE_SEMICOLON },
    { "EQUALS", SDL_SCANCODE_EQUALS },
    { "LEFTBRACKET", SDL_SCANCODE_LEFTBRACKET },
    { "BACKSLASH", SDL_SCANCODE_BACKSLASH },
    { "RIGHTBRACKET", SDL_SCANCODE_RIGHTBRACKET },
    { "BACKQUOTE", SDL_SCANCODE_GRAVE },
    { "A", SDL_SCANCODE_A },
    { "B", SDL_SCANCODE_B },
    { "C", SDL_SCANCODE_C },
    { "D", SDL_SCANCODE_D },
    { "E", SDL_SCANCODE_E },
    { "F", SDL_SCANCODE_F },
    { "G", SDL_SCANCODE_G },
    { "H", SDL_SCANCODE_H },
    { "I", SDL_SCANCODE_I },
    { "J", SDL_SCANCODE_J },
    { "K", SDL_SCANCODE_K },
    { "L", SDL_SCANCODE_L },
    { "M", SDL_SCANCODE_M },
    { "N", SDL_SCANCODE_N },
    { "O", SDL_SCANCODE_O },
    { "P", SDL_SCANCODE_P },
    { "Q", SDL_SCANCODE_Q },
    { "R", SDL_SCANCODE_R },
    { "S", SDL_SCANCODE_S },
    { "T", SDL_SCANCODE_T },
    { "U", SDL_SCANCODE_U },
    { "V", SDL_SCANCODE_V },
    { "W", SDL_SCANCODE_W },
    { "X", SDL_SCANCODE_X },
    { "Y", SDL_SCANCODE_Y },
    { "Z", SDL_SCANCODE_Z },
    { "DEL", SDL_SCANCODE_DELETE },
    { "KEYPAD0", SDL_SCANCODE_KP_0 },
    { "KEYPAD1", SDL_SCANCODE_KP_1 },
    { "KEYPAD2", SDL_SCANCODE_KP_2 },
    { "KEYPAD3", SDL_SCANCODE_KP_3 },
    { "KEYPAD4", SDL_SCANCODE_KP_4 },
    { "KEYPAD5", SDL_SCANCODE_KP_5 },
    { "KEYPAD6", SDL_SCANCODE_KP_6 },
    { "KEYPAD7", SDL_SCANCODE_KP_7 },
    { "KEYPAD8", SDL_SCANCODE_KP_8 },
    { "KEYPAD9", SDL_SCANCODE_KP_9 },
    { "KEYPADPERIOD", SDL_SCANCODE_KP_PERIOD },
    { "KEYPADDIVIDE", SDL_SCANCODE_KP_DIVIDE },
    { "KEYPADMULTIPLY", SDL_SCANCODE_KP_MULTIPLY },
    { "KEYPADMINUS", SDL_SCANCODE_KP_MINUS },
    { "KEYPADPLUS", SDL_SCANCODE_KP_PLUS },
    { "KEYPADENTER", SDL_SCANCODE_KP_ENTER },
    { "KEYPADEQUALS", SDL_SCANCODE_KP_EQUALS },
    { "UP", SDL_SCANCODE_UP },
    { "DOWN", SDL_SCANCODE_DOWN },
    { "RIGHT", SDL_SCANCODE_RIGHT },
    { "LEFT", SDL_SCANCODE_LEFT },
    { "INSERT", SDL_SCANCODE_INSERT },
    { "HOME", SDL_SCANCODE_HOME },
    { "END", SDL_SCANCODE_END },
    { "PGUP", SDL_SCANCODE_PAGEUP },
    { "PGDN", SDL_SCANCODE_PAGEDOWN },
    { "F1", SDL_SCANCODE_F1 },
    { "F2", SDL_SCANCODE_F2 },
    { "F3", SDL_SCANCODE_F3 },
    { "F4", SDL_SCANCODE_F4 },
    { "F5", SDL_SCANCODE_F5 },
    { "F6", SDL_SCANCODE_F6 },
    { "F7", SDL_SCANCODE_F7 },
    { "F8", SDL_SCANCODE_F8 },
    { "F9", SDL_SCANCODE_F9 },
    { "F10", SDL_SCANCODE_F10 },
    { "F11", SDL_SCANCODE_F11 },
    { "F12", SDL_SCANCODE_F12 },
    { "F13", SDL_SCANCODE_F13 },
    { "F14", SDL_SCANCODE_F14 },
    { "F15", SDL_SCANCODE_F15 },
    { "RIGHTSHIFT", SDL_SCANCODE_RSHIFT },
    { "LEFTSHIFT", SDL_SCANCODE_LSHIFT },
    { "RIGHTCTRL", SDL_SCANCODE_RCTRL },
    { "LEFTCTRL", SDL_SCANCODE_LCTRL },
    { "RIGHTALT", SDL_SCANCODE_RALT },
    { "LEFTALT", SDL_SCANCODE_LALT },
    { "RIGHTMETA", SDL_SCANCODE_RGUI },
    { "LEFTMETA", SDL_SCANCODE_LGUI },
    { "ALTGR", SDL_SCANCODE_MODE },
    { "HELP", SDL_SCANCODE_HELP },
    { "SYSREQ", SDL_SCANCODE_SYSREQ },
    { "MENU", SDL_SCANCODE_MENU },
    { "POWER", SDL_SCANCODE_POWER },
    { "UNDO", SDL_SCANCODE_UNDO },
  };
}

// Delegates with the real SDL haptics; the other constructor accepts any ISDLHaptics.
CSDLInputSystem::CSDLInputSystem(const Util::Config::Node &config)
  : CSDLInputSystem(config, std::make_unique<CSDLHaptics>())
{
}

// Takes ownership of the haptic interface but keeps a reference to the configuration, which the
// force-feedback commands read again on each call. Joysticks are opened later, by StartBackEnd.
CSDLInputSystem::CSDLInputSystem(const Util::Config::Node &config, std::unique_ptr<ISDLHaptics> haptics)
  : CInputSystem("SDL"),
    m_config(config),
    m_hapticApi(std::move(haptics))
{
}

CSDLInputSystem::~CSDLInputSystem()
{
  // Has to happen in the body, while the joystick lists and m_hapticApi still exist.
  CloseJoysticks();
}

bool CSDLInputSystem::StartBackEnd()
{
  // A failure here returns before the joystick lists are touched.
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_HAPTIC) != 0)
    return ErrorLog("Unable to initialize SDL joystick subsystem (%s).\n", SDL_GetError()) == OK;
  // With joystick events enabled, the event loop in Poll also refreshes the axis, hat and button
  // states that the device queries read. Otherwise SDL would need an explicit SDL_JoystickUpdate.
  SDL_JoystickEventState(SDL_ENABLE);
  // A second start would open every joystick twice.
  CloseJoysticks();
  OpenJoysticks();
  return true;
}

// Fills the three parallel lists m_joysticks, m_joyDetails and m_haptics, whose common index is
// the joystick number used by all the queries. A device that fails to open takes no number: if
// device 1 of 0, 1 and 2 fails, device 2 becomes joystick 1.
void CSDLInputSystem::OpenJoysticks()
{
  // Joystick input goes on arriving while the window has no focus.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");

  const int numJoys = SDL_NumJoysticks();
  for (int devIndex = 0; devIndex < numJoys; ++devIndex)
  {
    SDL_Joystick *joystick = SDL_JoystickOpen(devIndex);
    if (joystick == nullptr)
    {
      // The message counts devices from one, SDL from zero.
      ErrorLog("Unable to open joystick device %d with SDL - skipping joystick.\n", devIndex + 1);
      continue;
    }

    JoystickDescription desc;
    const char *joyName = SDL_JoystickName(joystick);
    // SDL may return a null name, which becomes an empty one; snprintf cuts a long name to fit and
    // still terminates it.
    snprintf(desc.name, sizeof(desc.name), "%s", joyName != nullptr ? joyName : "");
    // SDL reports a failed count as a negative number. Zero instead makes the range checks of the
    // queries turn down every index.
    desc.numAxes = std::max(0, SDL_JoystickNumAxes(joystick));
    desc.numPOVs = std::max(0, SDL_JoystickNumHats(joystick));
    desc.numButtons = std::max(0, SDL_JoystickNumButtons(joystick));
    for (int axis = 0; axis < NUM_JOY_AXES; ++axis)
    {
      // The flags cover the first NUM_JOY_AXES axes, while numAxes keeps the full count. With two
      // axes, entries 0 and 1 are true and the rest false.
      desc.hasAxis[axis] = axis < desc.numAxes;
      if (desc.hasAxis[axis])
        snprintf(desc.axisName[axis], sizeof(desc.axisName[axis]), "%s", GetAxisName(axis));
    }

    HapticRecord record;
    // Runs before the description is stored, because it still adds the force-feedback flags to
    // desc and the list receives a copy.
    OpenHaptic(devIndex, joystick, desc, record);

    // The three lists must grow together, or a joystick number would pair one device with the
    // details of another.
    m_joysticks.push_back(joystick);
    m_joyDetails.push_back(desc);
    m_haptics.push_back(record);
  }
}

// Releases in reverse order of opening: the effects while their haptic handle is valid, then the
// handle, then the joystick it was opened from.
void CSDLInputSystem::CloseJoysticks()
{
  for (size_t i = 0; i < m_joysticks.size(); ++i)
  {
    HapticRecord &record = m_haptics[i];
    if (m_joyDetails[i].hasFFeedback && record.haptic != nullptr)
    {
      for (int effect : { record.constantEffect, record.vibrationEffect, record.springEffect, record.frictionEffect })
      {
        // An id of -1 marks an effect that was not made.
        if (effect >= 0)
          m_hapticApi->DestroyEffect(record.haptic, effect);
      }
      m_hapticApi->Close(record.haptic);
    }
    SDL_JoystickClose(m_joysticks[i]);
  }
  // Empty lists make a repeated call do nothing, so the destructor may follow an earlier close.
  m_joysticks.clear();
  m_joyDetails.clear();
  m_haptics.clear();
}

const JoystickDescription *CSDLInputSystem::JoystickInfo(int joyNum)
{
  return RecordOf(m_joyDetails, joyNum);
}

const CSDLInputSystem::HapticRecord *CSDLInputSystem::HapticOf(int joyNum) const
{
  return RecordOf(m_haptics, joyNum);
}

// ---------------------------------------------------------------------------
// Keys

int CSDLInputSystem::FindKeyByName(const char *keyName)
{
  return FindKeyInTable(kKeyMap, keyName);
}

const char *CSDLInputSystem::KeyNameOf(int keyIndex)
{
  return KeyNameInTable(kKeyMap, keyIndex);
}

// The keyboard number is ignored, as there is one system keyboard. Until the first complete Poll
// there is no key state and every key reads as up.
bool CSDLInputSystem::KeyDown(int, int keyIndex)
{
  if (m_keyState == nullptr || keyIndex < 0 || keyIndex >= NumKeys)
    return false;
  // SDL's array is indexed by scancode, so the key number goes through the table first: key 1
  // reads the entry for SDL_SCANCODE_TAB.
  return m_keyState[kKeyMap[keyIndex].sdlKey] != 0;
}

// ---------------------------------------------------------------------------
// Mouse

int CSDLInputSystem::MouseAxisPosition(int, int axisNum)
{
  switch (axisNum)
  {
    case 0: return m_mouseX;
    case 1: return m_mouseY;
    // The wheel acts as a third axis, a running total that Poll moves in steps of 5.
    case 2: return m_mouseZ;
    default: return 0;
  }
}

int CSDLInputSystem::MouseWheelStep(int)
{
  return m_mouseWheelDir;
}

bool CSDLInputSystem::MouseButtonDown(int, int butNum)
{
  // Buttons 0 to 4 are SDL's left, middle, right, X1 and X2 bits.
  if (butNum < 0 || butNum >= NUM_MOUSE_BUTTONS)
    return false;
  // SDL numbers buttons from one, hence the added 1: button 2 gives SDL_BUTTON(3), bit value 4,
  // the right button.
  return (m_mouseButtons & SDL_BUTTON(butNum + 1)) != 0;
}

void CSDLInputSystem::ShowMousePointer(bool show)
{
  SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

// ---------------------------------------------------------------------------
// Joysticks

int CSDLInputSystem::JoystickAxisPosition(int joyNum, int axisNum)
{
  // The joystick number is tested first, so that the details are looked up with a valid index.
  if (joyNum < 0 || joyNum >= int(m_joysticks.size()) || axisNum < 0 || axisNum >= m_joyDetails[size_t(joyNum)].numAxes)
    return 0;
  return SDL_JoystickGetAxis(m_joysticks[size_t(joyNum)], axisNum);
}

bool CSDLInputSystem::JoystickHatPoints(int joyNum, int povNum, int povDir)
{
  if (joyNum < 0 || joyNum >= int(m_joysticks.size()) || povNum < 0 || povNum >= m_joyDetails[size_t(joyNum)].numPOVs)
    return false;
  // A hat reports a bit mask. Pushed diagonally up and right it sets two bits, and both directions
  // then read as true.
  const Uint8 hat = SDL_JoystickGetHat(m_joysticks[size_t(joyNum)], povNum);
  switch (povDir)
  {
    case POVDirUp: return (hat & SDL_HAT_UP) != 0;
    case POVDirDown: return (hat & SDL_HAT_DOWN) != 0;
    case POVDirLeft: return (hat & SDL_HAT_LEFT) != 0;
    case POVDirRight: return (hat & SDL_HAT_RIGHT) != 0;
    default: return false;
  }
}

bool CSDLInputSystem::JoystickButtonDown(int joyNum, int butNum)
{
  if (joyNum < 0 || joyNum >= int(m_joysticks.size()) || butNum < 0 ||
      butNum >= m_joyDetails[size_t(joyNum)].numButtons)
    return false;
  return SDL_JoystickGetButton(m_joysticks[size_t(joyNum)], butNum) != 0;
}

// ---------------------------------------------------------------------------
// Polling

bool CSDLInputSystem::Poll()
{
  // Clearing the direction first makes a wheel step last for a single poll.
  m_mouseWheelDir = 0;
  SDL_Event e;
  while (SDL_PollEvent(&e))
  {
    // Quitting returns at once: later events stay queued, and the key and mouse state are not read
    // again.
    if (e.type == SDL_QUIT)
      return false;
    if (e.type == SDL_MOUSEWHEEL)
    {
      if (e.wheel.y > 0)
      {
        // The step is 5 whatever the size of e.wheel.y. If one poll sees an up and then a down
        // event, the position ends where it began and the direction is that of the last event, -1.
        m_mouseZ += 5;
        m_mouseWheelDir = 1;
      }
      else if (e.wheel.y < 0)
      {
        m_mouseZ -= 5;
        m_mouseWheelDir = -1;
      }
    }
  }

  // Read after the loop, since handling the events is what brings SDL's state up to date. The
  // array belongs to SDL and must not be freed.
  m_keyState = SDL_GetKeyboardState(nullptr);
  // The five button bits fit in the low byte.
  m_mouseButtons = Uint8(SDL_GetMouseState(&m_mouseX, &m_mouseY));
  return true;
}

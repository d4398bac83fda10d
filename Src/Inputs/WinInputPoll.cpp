// Polling of the Windows back end: the window link and device access, the
// message queue with its WM_INPUT reports, DirectInput and XInput states, the
// device queries and mouse capture.

#include "Inputs/WinInputSystem.h"
#include "Util/Logger.h"

#include <SDL.h>

#include <cstring>

using namespace WinInput;

namespace
{
  // Results after which a device cannot be read until it is given back.
  bool Unavailable(HRESULT hr)
  {
    return hr == DIERR_NOTACQUIRED || hr == E_ACCESSDENIED || hr == DIERR_OTHERAPPHASPRIO || hr == DIERR_INVALIDPARAM;
  }

  int Sign(int v)
  {
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
  }

  void ReleasedJoystick(DIJOYSTATE2 &state)
  {
    state = DIJOYSTATE2();
  }
}

// ---------------------------------------------------------------------------
// Window link and device access

bool CDirectInputSystem::CursorInClient(int &x, int &y)
{
  return m_host.GetCursorPos(x, y) && m_host.ScreenToClient(m_hwnd, x, y);
}

// Runs on the first Poll, not at start-up. The handle must be set before SetUpAccess, which hands
// it to RawInput and DirectInput as the target window.
void CDirectInputSystem::MakeWindowLink()
{
  m_hwnd = m_host.GetWindowHandle(m_window);
  m_activated = true;
  SetUpAccess();
}

// Rebuilds the access mode from the current grab state, so it runs again on each capture or
// release once the window is linked. It also restarts the tracked mouse positions.
void CDirectInputSystem::SetUpAccess()
{
  const bool grabbed = IsMouseGrabbed();

  int x = 0, y = 0;
  // Relative reports are added to these positions, so they start from where the cursor really is.
  // If the cursor can't be read the old x and y stay, and only the wheel axis goes back to zero.
  if (CursorInClient(x, y))
  {
    for (RawMseState &state : m_rawMseStates)
    {
      state.x = x;
      state.y = y;
    }
    m_combRawMseState.x = x;
    m_combRawMseState.y = y;
    m_diMseState.x = x;
    m_diMseState.y = y;
  }
  for (RawMseState &state : m_rawMseStates)
    state.z = 0;
  m_combRawMseState.z = 0;
  m_diMseState.z = 0;

  if (m_useRawInput)
  {
    RAWINPUTDEVICE rid[2];
    rid[0].usUsagePage = 0x01;
    rid[0].usUsage = 0x06;   // keyboards
    // RIDEV_NOLEGACY stops the ordinary key and mouse messages for these devices. RIDEV_INPUTSINK
    // lets reports arrive while the window is in the background, and needs a target window to do
    // so.
    rid[0].dwFlags = RIDEV_NOLEGACY | (grabbed ? RIDEV_CAPTUREMOUSE : RIDEV_INPUTSINK);
    rid[0].hwndTarget = m_hwnd;
    rid[1] = rid[0];
    rid[1].usUsage = 0x02;   // mice
    if (!m_host.RegisterRawInputDevices(rid, 2))
      ErrorLog("Unable to register for keyboard and mouse input with RawInput API (error %d) - keyboard and mouse "
               "input will be unavailable.\n", int(m_host.GetLastError()));
  }
  else
  {
    const uint32_t level = DISCL_NONEXCLUSIVE | (grabbed ? DISCL_FOREGROUND : DISCL_BACKGROUND);
    for (IDirectInputDevice8A *device : { m_di8Keyboard, m_di8Mouse })
    {
      if (device == nullptr)
        continue;
      // DirectInput refuses a new cooperative level while a device is acquired, so it is given
      // back first and taken again afterwards.
      device->Unacquire();
      device->SetCooperativeLevel(m_hwnd, level);
      device->Acquire();
    }
  }

  // Force feedback plays only on a joystick held exclusively.
  const uint32_t joyLevel = grabbed ? (DISCL_EXCLUSIVE | DISCL_FOREGROUND) : (DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
  // Joysticks go through DirectInput in RawInput mode as well, so this loop stands outside the
  // branch above.
  for (IDirectInputDevice8A *joystick : m_di8Joysticks)
  {
    joystick->Unacquire();
    joystick->SetCooperativeLevel(m_hwnd, joyLevel);
    joystick->Acquire();
  }
}

void CDirectInputSystem::CaptureMouse()
{
  // The base class goes first, because SetUpAccess asks IsMouseGrabbed which flags and levels to
  // use.
  CInputSystem::CaptureMouse();
  if (m_useRawInput)
    m_host.ShowCursor(false);
  // Before the first Poll there is no window handle to register. MakeWindowLink then sets up
  // access with whatever grab state holds at that time.
  if (m_activated)
    SetUpAccess();
}

void CDirectInputSystem::ReleaseMouse()
{
  CInputSystem::ReleaseMouse();
  if (m_activated)
    SetUpAccess();
}

void CDirectInputSystem::ShowMousePointer(bool show)
{
  // With RawInput a request to show the pointer has no effect while the mouse is captured.
  if (m_useRawInput)
    m_host.ShowCursor(show && !IsMouseGrabbed());
  else
    m_host.ShowCursor(show);
}

// ---------------------------------------------------------------------------
// Polling

bool CDirectInputSystem::Poll()
{
  if (!m_activated)
    MakeWindowLink();

  MSG msg;
  // A result of 0 from GetMessage means WM_QUIT and ends polling with false. A negative one is an
  // error, and the message is skipped.
  while (m_host.PeekMessageA(msg))
  {
    const int got = m_host.GetMessageA(msg);
    if (got == 0)
      return false;
    if (got < 0)
      continue;
    m_host.TranslateMessage(msg);
    // The report is read before the message is dispatched, since the default window procedure
    // cleans up the data behind a WM_INPUT handle.
    if (m_useRawInput && msg.message == WM_INPUT)
      ProcessRawInput(msg.lParam);
    m_host.DispatchMessageA(msg);
  }

  SDL_Event e;
  // Events other than SDL_QUIT are taken off the queue here and dropped.
  while (SDL_PollEvent(&e))
  {
    if (e.type == SDL_QUIT)
      return false;
  }

  // When the keyboard or mouse can't be had, the joysticks keep their last state for this round.
  // The result is still true, because false tells the caller to quit.
  if (!PollKeyboardAndMouse())
    return true;
  PollJoysticks();
  return true;
}

// Tries to get back a device that was lost, for instance after a change of focus. True means a
// read is worth trying, not that it will succeed, so callers check GetDeviceState as well.
bool CDirectInputSystem::PollDevice(IDirectInputDevice8A *device)
{
  HRESULT hr = device->Poll();
  if (!Failed(hr))
    return true;
  do
    hr = device->Acquire();
  while (hr == DIERR_INPUTLOST);
  return !Unavailable(hr);
}

bool CDirectInputSystem::PollKeyboardAndMouse()
{
  if (m_useRawInput)
  {
    // RawInput reports were already taken in by Poll's message loop, so only the wheel is left to
    // settle. Two reports of +5 give a delta of 10 and a direction of 1; the next poll without
    // wheel movement gives 0.
    auto step = [](RawMseState &state) {
      state.wheelDir = int16_t(Sign(state.wheelDelta));
      state.wheelDelta = 0;
    };
    step(m_combRawMseState);
    for (RawMseState &state : m_rawMseStates)
      step(state);
    return true;
  }

  if (m_di8Keyboard != nullptr)
  {
    if (!PollDevice(m_di8Keyboard))
      return false;
    // A failed read counts as no keys held, so that a key can't stay stuck down.
    if (Failed(m_di8Keyboard->GetDeviceState(sizeof(m_diKeyState), m_diKeyState)))
      std::memset(m_diKeyState, 0, sizeof(m_diKeyState));
  }

  if (m_di8Mouse != nullptr)
  {
    if (!PollDevice(m_di8Mouse))
      return false;
    DIMOUSESTATE2 state;
    if (Failed(m_di8Mouse->GetDeviceState(sizeof(state), &state)))
      state = DIMOUSESTATE2();
    const int x = DisplayX(), y = DisplayY();
    // The mouse is opened with relative axes, so lX and lY are movements and are added to the last
    // position, which is kept within the display area.
    m_diMseState.x = ClampValue(m_diMseState.x + state.lX, x, x + DisplayWidth());
    m_diMseState.y = ClampValue(m_diMseState.y + state.lY, y, y + DisplayHeight());
    if (state.lZ != 0)
    {
      // One wheel notch is usually 120, which gives 120 / 24 = 5, so z runs from the middle to
      // either end in 20 notches.
      m_diMseState.z = ClampValue(m_diMseState.z + state.lZ / 24, -100, 100);
      m_diMseState.wheelDir = int16_t(Sign(state.lZ));
    }
    else
    {
      m_diMseState.wheelDir = 0;
    }
    std::memcpy(m_diMseState.buttons, state.rgbButtons, sizeof(m_diMseState.buttons));
  }
  return true;
}

void CDirectInputSystem::PollJoysticks()
{
  for (size_t i = 0; i < m_diJoyInfos.size(); ++i)
  {
    const DIJoyInfo &info = m_diJoyInfos[i];
    DIJOYSTATE2 &state = m_diJoyStates[i];
    // An XInput pad is rewritten in the DirectInput layout, so the joystick queries below need not
    // know which interface a device uses.
    if (info.isXInput)
    {
      XINPUT_STATE xState;
      // A pad that doesn't answer, such as an unplugged one, reads as centred with nothing
      // pressed.
      if (m_host.XInputGetState(uint32_t(info.xInputNum), xState) != ERROR_SUCCESS)
        xState = XINPUT_STATE();
      const XINPUT_GAMEPAD &pad = xState.Gamepad;
      state.lX = pad.sThumbLX;
      // XInput counts up as positive, DirectInput as negative. The value is widened before the
      // sign changes, as -(-32768) doesn't fit in 16 bits.
      state.lY = -int32_t(pad.sThumbLY);
      state.lZ = MapHalfDeviceValue(pad.bLeftTrigger, 0, 255, 0, 32767);
      state.lRx = pad.sThumbRX;
      state.lRy = -int32_t(pad.sThumbRY);
      state.lRz = MapHalfDeviceValue(pad.bRightTrigger, 0, 255, 0, 32767);

      // Of two opposite directions, up wins over down and left over right, so each combination
      // gives one valid angle.
      const bool up = pad.wButtons & XINPUT_GAMEPAD_DPAD_UP;
      const bool down = !up && (pad.wButtons & XINPUT_GAMEPAD_DPAD_DOWN);
      const bool left = pad.wButtons & XINPUT_GAMEPAD_DPAD_LEFT;
      const bool right = !left && (pad.wButtons & XINPUT_GAMEPAD_DPAD_RIGHT);
      // Angles are hundredths of a degree clockwise from up: up with right is 4500. All bits set
      // means centred.
      uint32_t pov = 0xFFFFFFFF;
      if (up)
        pov = left ? 31500 : (right ? 4500 : 0);
      else if (down)
        pov = left ? 22500 : (right ? 13500 : 18000);
      else if (left)
        pov = 27000;
      else if (right)
        pov = 9000;
      state.rgdwPOV[0] = pov;

      // The order here fixes the button numbers: A is 0 and the right thumb button is 9.
      const uint16_t buttons[10] = {
        XINPUT_GAMEPAD_A, XINPUT_GAMEPAD_B, XINPUT_GAMEPAD_X, XINPUT_GAMEPAD_Y,
        XINPUT_GAMEPAD_LEFT_SHOULDER, XINPUT_GAMEPAD_RIGHT_SHOULDER, XINPUT_GAMEPAD_BACK, XINPUT_GAMEPAD_START,
        XINPUT_GAMEPAD_LEFT_THUMB, XINPUT_GAMEPAD_RIGHT_THUMB,
      };
      for (int b = 0; b < 10; ++b)
        state.rgbButtons[b] = (pad.wButtons & buttons[b]) ? 1 : 0;
      continue;
    }

    IDirectInputDevice8A *joystick = m_di8Joysticks[size_t(info.dInputNum)];
    if (!PollDevice(joystick) || Failed(joystick->GetDeviceState(sizeof(state), &state)))
      ReleasedJoystick(state);
  }
}

void CDirectInputSystem::ProcessRawInput(HRAWINPUT report)
{
  uint32_t size = 0;
  // The first call has no buffer and only asks for the size; the second must return exactly that
  // many bytes.
  if (m_host.GetRawInputData(report, nullptr, size) != 0 || size == 0)
    return;
  // Reports up to 4 KB are read on the stack, larger ones into a buffer of
  // their own; one shorter than a whole report is not read at all.
  alignas(RAWINPUT) uint8_t local[4096];
  std::vector<uint8_t> large;
  uint8_t *buffer = local;
  if (size > sizeof(local))
  {
    large.resize(size);
    buffer = large.data();
  }
  uint32_t asked = size;
  if (m_host.GetRawInputData(report, buffer, asked) != size || size < sizeof(RAWINPUT))
    return;
  RAWINPUT input;
  std::memcpy(&input, buffer, sizeof(input));

  if (input.dwType == RIM_TYPEKEYBOARD)
  {
    for (size_t k = 0; k < m_rawKeyboards.size(); ++k)
    {
      if (m_rawKeyboards[k] != input.hDevice)
        continue;
      // The E0 prefix becomes the top bit, which matches the codes in the key table: right Ctrl
      // sends 0x1D with E0 and is stored as 0x9D, left Ctrl stays 0x1D.
      const uint8_t code = uint8_t(((input.Flags & RI_KEY_E0) ? 0x80 : 0x00) | (input.MakeCode & 0x7F));
      // 0xAA is 0x2A with E0, the fake shift that keyboards send around some extended keys. The
      // real left shift has no prefix and is stored as 0x2A.
      if (code != 0xAA)
        m_rawKeyStates[k][code] = (input.Flags & RI_KEY_BREAK) ? 0 : 1;
      break;
    }
    return;
  }
  if (input.dwType != RIM_TYPEMOUSE)
    return;

  size_t m = 0;
  while (m < m_rawMice.size() && m_rawMice[m] != input.hDevice)
    ++m;
  // A mouse that wasn't listed at start-up is ignored, for the combined state too.
  if (m == m_rawMice.size())
    return;
  RawMseState &mouse = m_rawMseStates[m];
  const int dx = DisplayX(), dy = DisplayY(), dw = DisplayWidth(), dh = DisplayHeight();

  if (input.usFlags & MOUSE_MOVE_ABSOLUTE)
  {
    // Absolute positions run from 0 to 65535 over the whole screen. On a screen 1920 wide, 32768
    // becomes about 960, which is then turned into client coordinates.
    int x = MapHalfDeviceValue(input.lLastX, 0, 65535, 0, m_screenW);
    int y = MapHalfDeviceValue(input.lLastY, 0, 65535, 0, m_screenH);
    if (m_host.ScreenToClient(m_hwnd, x, y))
    {
      mouse.x = x;
      mouse.y = y;
      m_combRawMseState.x = x;
      m_combRawMseState.y = y;
    }
  }
  else
  {
    // Clamping at each report discards movement past the edge, so moving back takes effect at
    // once. The combined position is summed apart from the others because it follows every listed
    // mouse.
    mouse.x = ClampValue(mouse.x + input.lLastX, dx, dx + dw);
    mouse.y = ClampValue(mouse.y + input.lLastY, dy, dy + dh);
    m_combRawMseState.x = ClampValue(m_combRawMseState.x + input.lLastX, dx, dx + dw);
    m_combRawMseState.y = ClampValue(m_combRawMseState.y + input.lLastY, dy, dy + dh);
  }

  const uint16_t flags = input.usButtonFlags;
  if (flags & RI_MOUSE_WHEEL)
  {
    // The wheel amount is signed but arrives in an unsigned field: 0xFF88 is -120 and gives -5.
    const int wheel = int16_t(input.usButtonData) / 24;
    mouse.z = ClampValue(mouse.z + wheel, -100, 100);
    mouse.wheelDelta += wheel;
    m_combRawMseState.z = ClampValue(m_combRawMseState.z + wheel, -100, 100);
    m_combRawMseState.wheelDelta += wheel;
  }

  const struct
  {
    uint16_t down, up;
  } buttons[NUM_MOUSE_BUTTONS] = {
    { RI_MOUSE_LEFT_BUTTON_DOWN, RI_MOUSE_LEFT_BUTTON_UP },
    { RI_MOUSE_MIDDLE_BUTTON_DOWN, RI_MOUSE_MIDDLE_BUTTON_UP },
    { RI_MOUSE_RIGHT_BUTTON_DOWN, RI_MOUSE_RIGHT_BUTTON_UP },
    { RI_MOUSE_BUTTON_4_DOWN, RI_MOUSE_BUTTON_4_UP },
    { RI_MOUSE_BUTTON_5_DOWN, RI_MOUSE_BUTTON_5_UP },
  };
  for (int b = 0; b < NUM_MOUSE_BUTTONS; ++b)
  {
    if (flags & buttons[b].down)
      mouse.buttons |= uint16_t(1u << b);
    else if (flags & buttons[b].up)
      mouse.buttons &= uint16_t(~(1u << b));
  }
  // Rebuilt from all mice instead of being changed by this report, so a button let go on one mouse
  // stays down while another still holds it.
  m_combRawMseState.buttons = 0;
  for (const RawMseState &state : m_rawMseStates)
    m_combRawMseState.buttons |= state.buttons;
}

// ---------------------------------------------------------------------------
// Queries

const CDirectInputSystem::RawMseState *CDirectInputSystem::RawMouse(int mseNum) const
{
  // A negative number selects the combined state of all mice. Callers must check for null, which
  // stands for a number past the last mouse.
  if (mseNum < 0)
    return &m_combRawMseState;
  if (mseNum >= int(m_rawMseStates.size()))
    return nullptr;
  return &m_rawMseStates[size_t(mseNum)];
}

int CDirectInputSystem::MouseAxisPosition(int mseNum, int axisNum)
{
  if (m_useRawInput)
  {
    const RawMseState *state = RawMouse(mseNum);
    if (state == nullptr)
      return 0;
    switch (axisNum)
    {
      case 0: return state->x;
      case 1: return state->y;
      case 2: return state->z;
      default: return 0;
    }
  }
  switch (axisNum)
  {
    case 0:
    case 1:
    {
      int x = 0, y = 0;
      // DirectInput reports no separate mice, so the number is ignored. The real cursor is
      // preferred, with the summed movement as a fallback.
      if (CursorInClient(x, y))
        return axisNum == 0 ? x : y;
      return axisNum == 0 ? m_diMseState.x : m_diMseState.y;
    }
    case 2:
      return m_diMseState.z;
    default:
      return 0;
  }
}

int CDirectInputSystem::MouseWheelStep(int mseNum)
{
  if (m_useRawInput)
  {
    const RawMseState *state = RawMouse(mseNum);
    return state != nullptr ? state->wheelDir : 0;
  }
  return m_diMseState.wheelDir;
}

bool CDirectInputSystem::MouseButtonDown(int mseNum, int butNum)
{
  if (butNum < 0 || butNum >= NUM_MOUSE_BUTTONS)
    return false;
  if (m_useRawInput)
  {
    const RawMseState *state = RawMouse(mseNum);
    return state != nullptr && (state->buttons & (1u << butNum)) != 0;
  }
  // DirectInput numbers the middle and right buttons the other way round.
  static const int kButtonBytes[NUM_MOUSE_BUTTONS] = { 0, 2, 1, 3, 4 };
  // In a DirectInput button byte the top bit means pressed. Button 1, the middle one, is read from
  // byte 2.
  return (m_diMseState.buttons[kButtonBytes[butNum]] & 0x80) != 0;
}

// More than a query: when the cursor is in the middle half of the display, each tracked position
// is set to it and each wheel axis to zero. For a width of 800 that half runs from 200 to 600 past
// the left edge.
bool CDirectInputSystem::MouseInCentre()
{
  int x = 0, y = 0;
  if (!CursorInClient(x, y))
    return false;
  const unsigned w = unsigned(DisplayWidth()), h = unsigned(DisplayHeight());
  const int left = DisplayX() + int(w / 4), top = DisplayY() + int(h / 4);
  if (x < left || x > left + int(w / 2) || y < top || y > top + int(h / 2))
    return false;
  auto centre = [&](int &mx, int &my, int &mz) {
    mx = x;
    my = y;
    mz = 0;
  };
  centre(m_combRawMseState.x, m_combRawMseState.y, m_combRawMseState.z);
  for (RawMseState &state : m_rawMseStates)
    centre(state.x, state.y, state.z);
  centre(m_diMseState.x, m_diMseState.y, m_diMseState.z);
  return true;
}

CInputSource *CDirectInputSystem::MakeAnyMouseSource(int mseParts)
{
  // The number -1 makes RawMouse return the combined state.
  if (m_useRawInput)
    return MakeMouseSource(-1, mseParts);
  return CInputSystem::MakeAnyMouseSource(mseParts);
}

int CDirectInputSystem::JoystickAxisPosition(int joyNum, int axisNum)
{
  const DIJOYSTATE2 *state = JoyStateOf(joyNum);
  if (state == nullptr)
    return 0;
  switch (axisNum)
  {
    case 0: return state->lX;
    case 1: return state->lY;
    case 2: return state->lZ;
    case 3: return state->lRx;
    case 4: return state->lRy;
    case 5: return state->lRz;
    case 6: return state->rglSlider[0];
    case 7: return state->rglSlider[1];
    default: return 0;
  }
}

bool CDirectInputSystem::JoystickHatPoints(int joyNum, int povNum, int povDir)
{
  const DIJOYSTATE2 *state = JoyStateOf(joyNum);
  if (state == nullptr || povNum < 0 || povNum >= 4)
    return false;
  const uint32_t pov = state->rgdwPOV[povNum];
  // Only the low word is tested, since some drivers report a centred hat as 65535 and not with all
  // bits set.
  if ((pov & 0xFFFF) == 0xFFFF)
    return false;   // centred
  // A diagonal counts for both of its directions: 4500 gives 45, which is up and also right.
  // Angles between the eight positions match none.
  const uint32_t degrees = pov / 100;
  switch (povDir)
  {
    case POVDirUp: return degrees == 315 || degrees == 0 || degrees == 45;
    case POVDirDown: return degrees == 135 || degrees == 180 || degrees == 225;
    case POVDirLeft: return degrees == 225 || degrees == 270 || degrees == 315;
    case POVDirRight: return degrees == 45 || degrees == 90 || degrees == 135;
    default: return false;
  }
}

bool CDirectInputSystem::JoystickButtonDown(int joyNum, int butNum)
{
  const DIJOYSTATE2 *state = JoyStateOf(joyNum);
  if (state == nullptr || butNum < 0 || butNum >= 128)
    return false;
  // Any nonzero value counts, as DirectInput sets 0x80 while the XInput path stores 1.
  return state->rgbButtons[butNum] != 0;
}

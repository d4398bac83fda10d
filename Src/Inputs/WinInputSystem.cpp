// The Windows back end's key table, start-up, keyboards and mice (RawInput
// devices named from the registry, or the DirectInput system keyboard and
// mouse) and clean-up.

#include "Inputs/WinInputSystem.h"
#include "Util/Format.h"
#include "Util/Logger.h"

#include <cstdio>
#include <cstring>

using namespace WinInput;

namespace
{
  // Pairs a key name with its DirectInput key code, where extended keys have the top bit set. The
  // same code indexes the RawInput and the DirectInput key states.
  struct DIKeyMapStruct
  {
    const char *keyName;
    uint8_t diKey;
  };

  // A key's index here is its key number for the sources.
  const DIKeyMapStruct kKeyMap[CDirectInputSystem::NumKeys] = {
    { "BACKSPACE", 0x0E }, { "TAB", 0x0F }, { "RETURN", 0x1C }, { "PAUSE", 0xC5 }, { "ESCAPE", 0x01 },
    { "SPACE", 0x39 }, { "QUOTE", 0x28 }, { "LEFTPAREN", 0x1A }, { "RIGHTPAREN", 0x1B }, { "COMMA", 0x33 },
    { "MINUS", 0x0C }, { "PERIOD", 0x34 }, { "SLASH", 0x35 }, { "0", 0x0B }, { "1", 0x02 }, { "2", 0x03 },
    { "3", 0x04 }, { "4", 0x05 }, { "5", 0x06 }, { "6", 0x07 }, { "7", 0x08 }, { "8", 0x09 }, { "9", 0x0A },
    { "SEMICOLON", 0x27 }, { "LESS", 0x56 }, { "EQUALS", 0x0D }, { "BACKQUOTE", 0x29 }, { "A", 0x1E },
    { "B", 0x30 }, { "C", 0x2E }, { "D", 0x20 }, { "E", 0x12 }, { "F", 0x21 }, { "G", 0x22 }, { "H", 0x23 },
    { "I", 0x17 }, { "J", 0x24 }, { "K", 0x25 }, { "L", 0x26 }, { "M", 0x32 }, { "N", 0x31 }, { "O", 0x18 },
    { "P", 0x19 }, { "Q", 0x10 }, { "R", 0x13 }, { "S", 0x1F }, { "T", 0x14 }, { "U", 0x16 }, { "V", 0x2F },
    { "W", 0x11 }, { "X", 0x2D }, { "Y", 0x15 }, { "Z", 0x2C }, { "DEL", 0xD3 }, { "KEYPAD0", 0x52 },
    { "KEYPAD1", 0x4F }, { "KEYPAD2", 0x50 }, { "KEYPAD3", 0x51 }, { "KEYPAD4", 0x4B }, { "KEYPAD5", 0x4C },
    { "KEYPAD6", 0x4D }, { "KEYPAD7", 0x47 }, { "KEYPAD8", 0x48 }, { "KEYPAD9", 0x49 }, { "KEYPADPERIOD", 0x53 },
    { "KEYPADDIVIDE", 0xB5 }, { "KEYPADMULTIPLY", 0x37 }, { "KEYPADMINUS", 0x4A }, { "KEYPADPLUS", 0x4E },
    { "KEYPADENTER", 0x9C }, { "KEYPADEQUALS", 0x8D }, { "UP", 0xC8 }, { "DOWN", 0xD0 }, { "RIGHT", 0xCD },
    { "LEFT", 0xCB }, { "INSERT", 0xD2 }, { "HOME", 0xC7 }, { "END", 0xCF }, { "PGUP", 0xC9 }, { "PGDN", 0xD1 },
    { "F1", 0x3B }, { "F2", 0x3C }, { "F3", 0x3D }, { "F4", 0x3E }, { "F5", 0x3F }, { "F6", 0x40 },
    { "F7", 0x41 }, { "F8", 0x42 }, { "F9", 0x43 }, { "F10", 0x44 }, { "F11", 0x57 }, { "F12", 0x58 },
    { "F13", 0x64 }, { "F14", 0x65 }, { "F15", 0x66 }, { "NUMLOCK", 0x45 }, { "CAPSLOCK", 0x3A },
    { "SCROLLLOCK", 0x46 }, { "RIGHTSHIFT", 0x36 }, { "LEFTSHIFT", 0x2A }, { "RIGHTCTRL", 0x9D },
    { "LEFTCTRL", 0x1D }, { "RIGHTALT", 0xB8 }, { "LEFTALT", 0x38 }, { "RIGHTWINDOWS", 0xDC },
    { "LEFTWINDOWS", 0xDB }, { "PRINT", 0xB7 },
  };

  // In order of preference, newest first.
  const char *const kXInputLibraries[] = { "xinput1_4.dll", "xinput1_3.dll", "xinput9_1_0.dll" };

  // The name is chosen from the settings as requested, before start-up has had a chance to fall
  // back to another interface.
  const char *SystemName(bool rawInput, bool xInput)
  {
    if (rawInput)
      return xInput ? "RawInput/XInput" : "RawInput/DirectInput";
    return xInput ? "Xinput" : "DirectInput";
  }

  // The text after the last ';' of a device description (a resource
  // reference may come first), at most 254 characters.
  std::string PlainDescription(const std::string &value)
  {
    // For example "@input.inf,%hid%;HID Keyboard Device" gives "HID Keyboard Device". Text without
    // a semicolon is kept from its start.
    const size_t semicolon = value.rfind(';');
    std::string name = semicolon == std::string::npos ? value : value.substr(semicolon + 1);
    if (name.size() > 254)
      name.resize(254);
    return name;
  }
}

// The host is held by reference and must outlive this object, whose destructor still calls it.
// Nothing is opened here; that is left to StartBackEnd.
CDirectInputSystem::CDirectInputSystem(const Util::Config::Node &config, SDL_Window *window, bool useRawInput,
                                       bool useXInput, IWinInputHost &host)
  : CInputSystem(SystemName(useRawInput, useXInput)),
    m_config(config),
    m_host(host),
    m_window(window),
    m_useRawInput(useRawInput),
    m_useXInput(useXInput)
{
}

CDirectInputSystem::CDirectInputSystem(const Util::Config::Node &config, SDL_Window *window, bool useRawInput,
                                       bool useXInput, std::unique_ptr<IWinInputHost> host)
  : CDirectInputSystem(config, window, useRawInput, useXInput, *host)
{
  // The reference taken by the other constructor stays valid, because moving the pointer doesn't
  // move the host. Ownership only ties the host's lifetime to this object.
  m_ownedHost = std::move(host);
}

CDirectInputSystem::~CDirectInputSystem()
{
  // Done in the destructor's body, while the members, an owned host among them, still exist.
  ReleaseDevices();
}

// Serves both the destructor and a failed start-up, so it may run twice. Pointers are set to null
// and lists of devices emptied as they are released, which keeps a second run from releasing them
// again. Effects go before their joysticks, those before the DirectInput object, and COM last.
void CDirectInputSystem::ReleaseDevices()
{
  // Registration happens only in SetUpAccess, so there is nothing to remove before the window link
  // is made.
  if (m_useRawInput && m_activated)
  {
    RAWINPUTDEVICE rid[2];
    rid[0].usUsagePage = 0x01;
    rid[0].usUsage = 0x06;
    rid[0].dwFlags = RIDEV_REMOVE;
    // RIDEV_REMOVE requires an empty target window; with a handle the call would fail.
    rid[0].hwndTarget = 0;
    rid[1] = rid[0];
    rid[1].usUsage = 0x02;
    m_host.RegisterRawInputDevices(rid, 2);
  }
  m_rawKeyStates.clear();

  for (IDirectInputDevice8A *device : { m_di8Keyboard, m_di8Mouse })
  {
    if (device != nullptr)
    {
      device->Unacquire();
      device->Release();
    }
  }
  m_di8Keyboard = nullptr;
  m_di8Mouse = nullptr;

  for (DIJoyInfo &info : m_diJoyInfos)
  {
    for (auto &axisEffects : info.dInputEffects)
    {
      // Taken by reference, so that the null written below lands in the stored table and not in a
      // copy.
      for (IDirectInputEffect *&effect : axisEffects)
      {
        if (effect != nullptr)
          effect->Release();
        effect = nullptr;
      }
    }
  }
  for (IDirectInputDevice8A *joystick : m_di8Joysticks)
  {
    joystick->Unacquire();
    joystick->Release();
  }
  m_di8Joysticks.clear();

  if (m_di8 != nullptr)
  {
    m_di8->Release();
    m_di8 = nullptr;
  }
  // Only a successful CoInitialize of our own is balanced here. This has to follow the releases
  // above, since COM objects must be gone before their library may be unloaded.
  if (m_initializedCOM)
  {
    m_host.CoUninitialize();
    m_initializedCOM = false;
  }
}

// ---------------------------------------------------------------------------
// Start-up

bool CDirectInputSystem::BindRawInput()
{
  // Missing RawInput functions are not a failure: the flag is cleared and start-up goes on with
  // DirectInput. Only unreadable display settings stop it.
  const HMODULE user32 = m_host.LoadLibraryA("user32.dll");
  bool bound = user32 != 0;
  // Once something is missing the remaining look-ups are skipped, so a module that failed to load
  // is never searched.
  for (const char *entry : { "GetRawInputDeviceList", "GetRawInputDeviceInfoA", "RegisterRawInputDevices",
                             "GetRawInputData" })
    bound = bound && m_host.HasProcAddress(user32, entry);
  if (!bound)
  {
    m_useRawInput = false;
    ErrorLog("Unable to initialize RawInput API (library hooks are not available) - switching to DirectInput.\n");
    return true;
  }
  // ProcessRawInput needs the screen size to scale the reports of absolute pointing devices.
  if (!m_host.EnumDisplaySettingsA(m_screenW, m_screenH))
    return ErrorLog("Unable to read current display settings\n") == OK;
  return true;
}

void CDirectInputSystem::BindXInput()
{
  for (const char *library : kXInputLibraries)
  {
    const HMODULE module = m_host.LoadLibraryA(library);
    if (module == 0)
      continue;
    // The first library found is the one: without all three entry points no
    // other is tried.
    bool bound = true;
    for (const char *entry : { "XInputGetCapabilities", "XInputGetState", "XInputSetState" })
      bound = bound && m_host.HasProcAddress(module, entry);
    if (bound)
      return;
    break;
  }
  // Reached when no library loaded or the one found lacked an entry point.
  m_useXInput = false;
  std::string tried;
  for (const char *library : kXInputLibraries)
    tried += (tried.empty() ? "" : ", ") + std::string(library);
  ErrorLog("XInput not found. Tried: %s.", tried.c_str());
  ErrorLog("Falling back on DirectInput.");
}

// The order matters: the RawInput and XInput flags are settled first, then COM and DirectInput are
// brought up, and the devices are opened last. DirectInput is created even in RawInput mode,
// because a failed RawInput device search falls back on it.
bool CDirectInputSystem::StartBackEnd()
{
  if (m_useRawInput && !BindRawInput())
    return false;
  if (m_useXInput)
    BindXInput();

  const HRESULT com = m_host.CoInitialize();
  // RPC_E_CHANGED_MODE means this thread already has COM running in another threading mode. It can
  // be used as it is, but isn't ours to close, so m_initializedCOM stays false.
  if (!Failed(com))
    m_initializedCOM = true;
  else if (com != RPC_E_CHANGED_MODE)
    return ErrorLog("Unable to initialize COM (error %d).\n", com) == OK;

  HRESULT hr = m_host.CreateDirectInput(&m_di8);
  // A success that yields no object is turned into E_FAIL below, so the code that opens devices
  // can rely on m_di8 being set.
  if (!Failed(hr) && m_di8 != nullptr)
    hr = m_di8->Initialize(m_host.GetModuleHandleA(), 0x0800);
  else if (!Failed(hr))
    hr = E_FAIL;
  if (Failed(hr))
  {
    ErrorLog("Unable to initialize DirectInput API (error %d) - is DirectX 8 or later installed?\n", hr);
    // Undoes the COM initialization and drops a DirectInput object that was created but couldn't
    // be initialized.
    ReleaseDevices();
    return false;
  }

  OpenKeyboardsAndMice();
  OpenJoysticks();
  return true;
}

// ---------------------------------------------------------------------------
// Keyboards and mice

void CDirectInputSystem::OpenKeyboardsAndMice()
{
  // Two separate tests and not an else, because OpenRawKeyboardsAndMice clears the flag when it
  // fails, and DirectInput must then take over in the same call.
  if (m_useRawInput)
    OpenRawKeyboardsAndMice();
  if (!m_useRawInput)
    OpenDirectInputKeyboardAndMouse();
}

void CDirectInputSystem::OpenRawKeyboardsAndMice()
{
  uint32_t count = 0;
  // Without a buffer the call only fills in the count. An empty list is treated like an error, as
  // there would be nothing to read.
  if (m_host.GetRawInputDeviceList(nullptr, count) != 0 || count == 0)
  {
    ErrorLog("Unable to query RawInput API for attached devices (error %d) - switching to DirectInput.\n",
             int(m_host.GetLastError()));
    m_useRawInput = false;
    return;
  }
  std::vector<RAWINPUTDEVICELIST> list(count);
  // The number of devices can change between the two calls. The result is the number of entries
  // really filled in, and the list is cut to it so that blank entries aren't taken for devices.
  const int32_t got = m_host.GetRawInputDeviceList(list.data(), count);
  if (got < 0 || uint32_t(got) > list.size())
  {
    ErrorLog("Unable to query RawInput API for attached devices (error %d) - switching to DirectInput.\n",
             int(m_host.GetLastError()));
    m_useRawInput = false;
    return;
  }
  list.resize(size_t(got));

  // Walked from the back, so the last device listed gets the lowest number.
  for (auto it = list.rbegin(); it != list.rend(); ++it)
  {
    if (it->dwType != RIM_TYPEKEYBOARD && it->dwType != RIM_TYPEMOUSE)
      continue;
    std::string deviceName;
    if (!m_host.GetRawInputDeviceName(it->hDevice, deviceName))
      continue;
    if (deviceName.size() > 255)
      deviceName.resize(255);
    // Remote-desktop pseudo devices.
    if (deviceName.find("Root#RDP_") != std::string::npos)
      continue;

    std::string name;
    const bool named = RegistryDeviceName(deviceName, name);
    if (it->dwType == RIM_TYPEKEYBOARD)
    {
      KeyboardDescription desc;
      snprintf(desc.name, sizeof(desc.name), "%s", named ? name.c_str() : "Unknown Keyboard");
      // The handle, description and key state of a keyboard share one index, which ProcessRawInput
      // and KeyDown rely on. They must be added and cleared together; the same goes for the three
      // mouse lists.
      m_rawKeyboards.push_back(it->hDevice);
      m_keyDetails.push_back(desc);
      // Key codes are single bytes, so 256 entries cover each possible code without a range check.
      m_rawKeyStates.emplace_back(256, 0);
    }
    else
    {
      MouseDescription desc;
      snprintf(desc.name, sizeof(desc.name), "%s", named ? name.c_str() : "Unknown Mouse");
      m_rawMice.push_back(it->hDevice);
      m_mseDetails.push_back(desc);
      m_rawMseStates.emplace_back();
    }
  }

  DebugLog("RawInput - found %d keyboards and %d mice", int(m_rawKeyboards.size()), int(m_rawMice.size()));
  // RawInput is used only if it offers both kinds of device. With a keyboard but no mouse, the
  // lists are emptied and DirectInput handles both.
  if (m_rawKeyboards.empty() || m_rawMice.empty())
  {
    m_useRawInput = false;
    m_rawKeyboards.clear();
    m_rawKeyStates.clear();
    m_keyDetails.clear();
    m_rawMice.clear();
    m_rawMseStates.clear();
    m_mseDetails.clear();
  }
}

// The optional flag tells a missing key from a key that lacks the value; the plain result is false
// for both. The key is closed again whether or not the value was found.
bool CDirectInputSystem::RegistryString(const std::string &keyPath, const char *valueName, std::string &value,
                                        bool *opened)
{
  const HKEY key = m_host.RegOpenKeyRead(keyPath);
  if (opened != nullptr)
    *opened = key != 0;
  if (key == 0)
    return false;
  const bool found = m_host.RegQueryString(key, valueName, 259, value);
  m_host.RegCloseKey(key);
  return found;
}

// A key that can't be opened gives an empty list, so loops over the result simply do nothing.
std::vector<std::string> CDirectInputSystem::RegistrySubKeys(const std::string &keyPath)
{
  const HKEY key = m_host.RegOpenKeyRead(keyPath);
  if (key == 0)
    return {};
  std::vector<std::string> subKeys = m_host.RegSubKeys(key);
  m_host.RegCloseKey(key);
  return subKeys;
}

// The name is written only on success, so a failed attempt leaves the caller's text alone.
bool CDirectInputSystem::RegistryDescription(const std::string &keyPath, std::string &name, bool *opened)
{
  std::string value;
  if (!RegistryString(keyPath, "DeviceDesc", value, opened))
    return false;
  name = PlainDescription(value);
  return true;
}

bool CDirectInputSystem::RegistryDeviceName(const std::string &deviceName, std::string &name)
{
  if (deviceName.find("\\??\\") == std::string::npos && deviceName.find("\\\\?\\") == std::string::npos)
    return false;
  // The prefix is four characters long, so a name no longer than that has no path after it.
  if (deviceName.size() <= 4)
    return false;

  // "\\?\HID#VID_xxxx&PID_xxxx#instance#{class}" names the key
  // "SYSTEM\CurrentControlSet\Enum\HID\VID_xxxx&PID_xxxx\instance".
  std::string path = deviceName.substr(4);
  for (char &c : path)
  {
    if (c == '#')
      c = '\\';
  }
  const size_t lastSlash = path.rfind('\\');
  // Cuts off the class part at the end, which isn't in the registry path.
  if (lastSlash != std::string::npos)
    path.resize(lastSlash);
  const std::string keyPath = "SYSTEM\\CurrentControlSet\\Enum\\" + path;

  // A key without a description may still be a HID device's; a missing key
  // ends the search.
  bool opened = false;
  if (RegistryDescription(keyPath, name, &opened))
    return true;
  if (!opened || deviceName.find("HID") == std::string::npos)
    return false;

  // A HID device's description sits with its USB parent, whose instance
  // keys name the prefix of their children's instance identifiers.
  const size_t lastComponent = keyPath.rfind('\\');
  // The last part of the path, such as "7&1a2b3c&0&0000". A USB instance whose ParentIdPrefix is
  // "7&1a2b3c&0" is taken as its parent.
  const std::string instanceId = keyPath.substr(lastComponent + 1);
  const std::string usbPath = "SYSTEM\\CurrentControlSet\\Enum\\USB";
  for (const std::string &device : RegistrySubKeys(usbPath))
  {
    const std::string devicePath = usbPath + "\\" + device;
    for (const std::string &instance : RegistrySubKeys(devicePath))
    {
      const std::string instancePath = devicePath + "\\" + instance;
      std::string prefix;
      // An empty prefix would match every device, so it is ruled out first. A parent without a
      // description doesn't end the search.
      if (RegistryString(instancePath, "ParentIdPrefix", prefix) && !prefix.empty() &&
          instanceId.compare(0, prefix.size(), prefix) == 0 && RegistryDescription(instancePath, name))
        return true;
    }
  }
  return false;
}

// Keyboard and mouse are opened independently, so losing one leaves the other usable. A null
// pointer marks a device as unavailable, and SetUpAccess and PollKeyboardAndMouse skip it.
void CDirectInputSystem::OpenDirectInputKeyboardAndMouse()
{
  HRESULT hr = m_di8->CreateSystemDevice(SystemDevice::Keyboard, &m_di8Keyboard);
  if (Failed(hr) || m_di8Keyboard == nullptr)
  {
    ErrorLog("Unable to create DirectInput keyboard device (error %d) - key input will be unavailable.\n", hr);
    m_di8Keyboard = nullptr;
  }
  else if (Failed(hr = m_di8Keyboard->SetDataFormat(DataFormat::Keyboard)))
  {
    ErrorLog("Unable to set data format for DirectInput keyboard (error %d) - key input will be unavailable.\n", hr);
    m_di8Keyboard->Release();
    m_di8Keyboard = nullptr;
  }

  hr = m_di8->CreateSystemDevice(SystemDevice::Mouse, &m_di8Mouse);
  if (Failed(hr) || m_di8Mouse == nullptr)
  {
    ErrorLog("Unable to create DirectInput mouse device (error %d) - mouse input will be unavailable.\n", hr);
    m_di8Mouse = nullptr;
    return;
  }
  if (Failed(hr = m_di8Mouse->SetDataFormat(DataFormat::Mouse2)))
  {
    ErrorLog("Unable to set data format for DirectInput mouse (error %d) - mouse input will be unavailable.\n", hr);
    m_di8Mouse->Release();
    m_di8Mouse = nullptr;
    return;
  }
  // Relative axes are required, as PollKeyboardAndMouse adds each reading to the last position. A
  // mouse that can't be switched to them is given up.
  if (Failed(hr = m_di8Mouse->SetAbsoluteAxisMode(false)))
  {
    ErrorLog("Unable to set axis mode for DirectInput mouse (error %d) - mouse input will be unavailable.\n", hr);
    m_di8Mouse->Release();
    m_di8Mouse = nullptr;
  }
}

// ---------------------------------------------------------------------------
// Keys and device counts

int CDirectInputSystem::FindKeyByName(const char *keyName)
{
  // The result is a position in kKeyMap, the same number that KeyDown and KeyNameOf take.
  return FindKeyInTable(kKeyMap, keyName);
}

const char *CDirectInputSystem::KeyNameOf(int keyIndex)
{
  return KeyNameInTable(kKeyMap, keyIndex);
}

bool CDirectInputSystem::KeyDown(int kbdNum, int keyIndex)
{
  if (keyIndex < 0 || keyIndex >= NumKeys)
    return false;
  const uint8_t code = kKeyMap[keyIndex].diKey;
  if (m_useRawInput)
  {
    // A negative number asks for any keyboard: one with the key down is enough.
    if (kbdNum < 0)
    {
      for (const std::vector<uint8_t> &state : m_rawKeyStates)
      {
        if (state[code])
          return true;
      }
      return false;
    }
    if (kbdNum >= int(m_rawKeyStates.size()))
      return false;
    return m_rawKeyStates[size_t(kbdNum)][code] != 0;
  }
  // DirectInput has only the system keyboard, so kbdNum plays no part here. The top bit of the
  // byte means pressed, whereas the RawInput states hold 0 or 1.
  return (m_diKeyState[code] & 0x80) != 0;
}

int CDirectInputSystem::KeyboardCount()
{
  // The -1 says that keyboards can't be told apart, which differs from a count of zero.
  return m_useRawInput ? int(m_rawKeyboards.size()) : -1;
}

int CDirectInputSystem::MouseCount()
{
  return m_useRawInput ? int(m_rawMice.size()) : -1;
}

const KeyboardDescription *CDirectInputSystem::KeyboardInfo(int kbdNum)
{
  // Descriptions are gathered only for RawInput devices, so callers must be ready for null.
  return m_useRawInput ? RecordOf(m_keyDetails, kbdNum) : nullptr;
}

const MouseDescription *CDirectInputSystem::MouseInfo(int mseNum)
{
  return m_useRawInput ? RecordOf(m_mseDetails, mseNum) : nullptr;
}

const JoystickDescription *CDirectInputSystem::JoystickInfo(int joyNum)
{
  return RecordOf(m_joyDetails, joyNum);
}

const CDirectInputSystem::DIJoyInfo *CDirectInputSystem::JoyInfoOf(int joyNum) const
{
  return RecordOf(m_diJoyInfos, joyNum);
}

const DIJOYSTATE2 *CDirectInputSystem::JoyStateOf(int joyNum) const
{
  // States and infos share the joystick number as index, as PollJoysticks fills them side by side.
  // The joystick queries test the result for null before using it.
  return RecordOf(m_diJoyStates, joyNum);
}

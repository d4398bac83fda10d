#ifndef INCLUDED_INPUTS_WININPUTAPI_H
#define INCLUDED_INPUTS_WININPUTAPI_H

// The host services that the Windows input back end (WinInputSystem.h) uses:
// run-time library binding, COM start-up, DirectInput 8 with its devices and
// effects, RawInput, XInput, the WMI device query, the registry's device
// descriptions, the window's message queue and the cursor functions.
//
// This is the back end's own narrow view of those services, one operation per
// call it makes, with its own types and result codes; an implementation
// binds them to the host: WinInputHost.h makes the one over the Windows API
// (Windows builds only), and tests script an in-process one. Nothing here is
// taken from the platform's headers: the types are this layer's own, and the
// implementation over the host translates them. Result codes, key codes,
// report and access flags and the effect figures are the host's published
// numbers (logged errors then name the real cause); the object, effect-type
// and capability flags are this layer's own.

#include <cstdint>
#include <string>
#include <vector>

struct SDL_Window;

namespace WinInput
{
  // ----- results -----

  using HRESULT = int32_t;

  // The host's own result codes, so that logged errors name the real cause.
  constexpr HRESULT DI_OK = 0;
  constexpr HRESULT S_FALSE = 1;                                      // success, nothing done (COM already started)
  constexpr HRESULT E_FAIL = HRESULT(0x80004005u);
  constexpr HRESULT E_ACCESSDENIED = HRESULT(0x80070005u);
  constexpr HRESULT DIERR_INPUTLOST = HRESULT(0x8007001Eu);
  constexpr HRESULT DIERR_NOTACQUIRED = HRESULT(0x8007000Cu);
  constexpr HRESULT DIERR_OTHERAPPHASPRIO = E_ACCESSDENIED;           // the host gives both the same code
  constexpr HRESULT DIERR_INVALIDPARAM = HRESULT(0x80070057u);
  constexpr HRESULT RPC_E_CHANGED_MODE = HRESULT(0x80010106u);        // COM started elsewhere in another mode

  inline bool Failed(HRESULT hr) { return hr < 0; }

  using HWND = uintptr_t;
  using HMODULE = uintptr_t;     // 0: not loaded
  using HRAWINPUT = uintptr_t;   // a WM_INPUT message's report
  using HANDLE = uintptr_t;      // a RawInput device
  using HKEY = uintptr_t;        // 0: not open

  struct GUID
  {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    uint8_t data4[8] = {};

    bool operator==(const GUID &) const = default;
  };

  // ----- DirectInput -----

  enum class DataFormat
  {
    Keyboard,     // 256 key bytes
    Mouse2,       // DIMOUSESTATE2
    Joystick2     // DIJOYSTATE2
  };

  // Offsets in DIJOYSTATE2 of the entries of the extended joystick data
  // format, by entry index: six axes, two sliders, four hats, 128 buttons.
  constexpr int kJoystick2FormatEntries = 140;
  inline int Joystick2EntryOffset(int entry)
  {
    if (entry < 0 || entry >= kJoystick2FormatEntries)
      return -1;
    if (entry < 8)
      return entry * 4;
    if (entry < 12)
      return 32 + (entry - 8) * 4;
    return 48 + (entry - 12);
  }

  struct DIJOYSTATE2
  {
    int32_t lX = 0, lY = 0, lZ = 0;
    int32_t lRx = 0, lRy = 0, lRz = 0;
    int32_t rglSlider[2] = {};
    uint32_t rgdwPOV[4] = { 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF };
    uint8_t rgbButtons[128] = {};
  };

  struct DIMOUSESTATE2
  {
    int32_t lX = 0, lY = 0, lZ = 0;   // movement since the last read
    uint8_t rgbButtons[8] = {};
  };

  enum DeviceCapsFlags : uint32_t
  {
    DIDC_FORCEFEEDBACK = 0x1
  };

  struct DIDEVCAPS
  {
    uint32_t dwFlags = 0;
    uint32_t dwAxes = 0;
    uint32_t dwButtons = 0;
    uint32_t dwPOVs = 0;
  };

  struct DIDEVICEINSTANCE
  {
    GUID guidInstance;
    GUID guidProduct;
    std::string name;
  };

  enum class ObjectType
  {
    XAxis, YAxis, ZAxis, RxAxis, RyAxis, RzAxis, Slider, Button, POV, Unknown
  };

  enum ObjectTypeFlags : uint32_t
  {
    DIDFT_RELAXIS = 0x1,
    DIDFT_ABSAXIS = 0x2,
    DIDFT_AXIS = DIDFT_RELAXIS | DIDFT_ABSAXIS,
    DIDFT_BUTTON = 0x4,
    DIDFT_POV = 0x8,
    DIDFT_FFACTUATOR = 0x10
  };

  struct DIDEVICEOBJECTINSTANCE
  {
    ObjectType guidType = ObjectType::Unknown;
    uint32_t dwType = 0;        // ObjectTypeFlags
    int instance = 0;           // the object's instance number
    std::string name;
  };

  enum EffectTypeFlags : uint32_t
  {
    DIEFT_CONSTANTFORCE = 0x01,
    DIEFT_RAMPFORCE = 0x02,
    DIEFT_PERIODIC = 0x04,
    DIEFT_CONDITION = 0x08,
    DIEFT_CUSTOMFORCE = 0x10,
    DIEFT_HARDWARE = 0x20
  };

  struct DIEFFECTINFO
  {
    uint32_t dwEffType = 0;     // EffectTypeFlags
    std::string name;
  };

  enum CooperativeFlags : uint32_t
  {
    DISCL_EXCLUSIVE = 0x1,
    DISCL_NONEXCLUSIVE = 0x2,
    DISCL_FOREGROUND = 0x4,
    DISCL_BACKGROUND = 0x8
  };

  constexpr uint32_t DISFFC_STOPALL = 0x1;
  constexpr uint32_t INFINITE_DURATION = 0xFFFFFFFF;

  enum class EffectGuid
  {
    ConstantForce, Spring, Friction, Sine
  };

  enum EffectFlags : uint32_t
  {
    DIEFF_OBJECTOFFSETS = 0x02,
    DIEFF_CARTESIAN = 0x10
  };

  enum EffectParamFlags : uint32_t
  {
    DIEP_DIRECTION = 0x040,
    DIEP_TYPESPECIFICPARAMS = 0x100,
    DIEP_START = 0x20000000
  };

  struct DICONSTANTFORCE
  {
    int32_t lMagnitude = 0;
  };

  struct DICONDITION
  {
    int32_t lOffset = 0;
    int32_t lPositiveCoefficient = 0;
    int32_t lNegativeCoefficient = 0;
    uint32_t dwPositiveSaturation = 0;
    uint32_t dwNegativeSaturation = 0;
    int32_t lDeadBand = 0;
  };

  struct DIPERIODIC
  {
    uint32_t dwMagnitude = 0;
    int32_t lOffset = 0;
    uint32_t dwPhase = 0;
    uint32_t dwPeriod = 0;
  };

  // An effect's parameters with the one type-specific block it uses.
  struct DIEFFECT
  {
    uint32_t dwSize = 80;
    uint32_t dwFlags = 0;
    uint32_t dwDuration = 0;
    uint32_t dwSamplePeriod = 0;
    uint32_t dwGain = 0;
    uint32_t dwTriggerButton = 0xFFFFFFFF;   // none
    uint32_t dwTriggerRepeatInterval = 0;
    uint32_t cAxes = 0;
    uint32_t rgdwAxes[1] = {};               // axis offsets in DIJOYSTATE2
    int32_t rglDirection[1] = {};
    bool hasEnvelope = false;
    uint32_t dwStartDelay = 0;
    EffectGuid kind = EffectGuid::ConstantForce;
    DICONSTANTFORCE constant;
    DICONDITION condition;
    DIPERIODIC periodic;
  };

  class IDirectInputEffect
  {
  public:
    virtual HRESULT SetParameters(const DIEFFECT &effect, uint32_t paramFlags) = 0;
    virtual HRESULT Start(uint32_t iterations, uint32_t flags) = 0;
    virtual void Release() = 0;

  protected:
    ~IDirectInputEffect() = default;
  };

  class IDirectInputDevice8A
  {
  public:
    virtual HRESULT SetDataFormat(DataFormat format) = 0;
    virtual HRESULT GetCapabilities(DIDEVCAPS &caps) = 0;
    // The product name property, as the device gives it (UTF-16).
    virtual HRESULT GetProductName(std::u16string &name) = 0;
    virtual HRESULT EnumObjects(std::vector<DIDEVICEOBJECTINSTANCE> &objects) = 0;
    virtual HRESULT EnumEffects(std::vector<DIEFFECTINFO> &effects) = 0;
    virtual HRESULT SetRange(int32_t minimum, int32_t maximum) = 0;
    virtual HRESULT SetAbsoluteAxisMode(bool absolute) = 0;
    virtual HRESULT SetDeadZone(uint32_t deadZone) = 0;
    virtual HRESULT SetSaturation(uint32_t saturation) = 0;
    virtual HRESULT SetAutoCenter(bool on) = 0;
    virtual HRESULT SetCooperativeLevel(HWND window, uint32_t flags) = 0;
    virtual HRESULT Acquire() = 0;
    virtual HRESULT Unacquire() = 0;
    virtual HRESULT Poll() = 0;
    // Fills the state of the device's data format (size in bytes).
    virtual HRESULT GetDeviceState(uint32_t size, void *data) = 0;
    virtual HRESULT SendForceFeedbackCommand(uint32_t flags) = 0;
    virtual HRESULT CreateEffect(EffectGuid kind, const DIEFFECT &effect, IDirectInputEffect **out) = 0;
    virtual void Release() = 0;

  protected:
    ~IDirectInputDevice8A() = default;
  };

  enum class SystemDevice
  {
    Keyboard, Mouse
  };

  class IDirectInput8A
  {
  public:
    virtual HRESULT Initialize(HMODULE instance, uint32_t version) = 0;
    // Attached game controllers.
    virtual HRESULT EnumGameControllers(std::vector<DIDEVICEINSTANCE> &devices) = 0;
    virtual HRESULT CreateDevice(const GUID &instance, IDirectInputDevice8A **out) = 0;
    virtual HRESULT CreateSystemDevice(SystemDevice device, IDirectInputDevice8A **out) = 0;
    virtual void Release() = 0;

  protected:
    ~IDirectInput8A() = default;
  };

  // ----- RawInput -----

  enum RawInputType : uint32_t
  {
    RIM_TYPEMOUSE = 0,
    RIM_TYPEKEYBOARD = 1,
    RIM_TYPEHID = 2
  };

  struct RAWINPUTDEVICELIST
  {
    HANDLE hDevice = 0;
    uint32_t dwType = 0;
  };

  enum RawDeviceFlags : uint32_t
  {
    RIDEV_REMOVE = 0x01,
    RIDEV_NOLEGACY = 0x30,
    RIDEV_INPUTSINK = 0x100,
    RIDEV_CAPTUREMOUSE = 0x200
  };

  struct RAWINPUTDEVICE
  {
    uint16_t usUsagePage = 0;
    uint16_t usUsage = 0;
    uint32_t dwFlags = 0;
    HWND hwndTarget = 0;
  };

  enum RawKeyFlags : uint16_t
  {
    RI_KEY_BREAK = 0x1,
    RI_KEY_E0 = 0x2
  };

  enum RawMouseFlags : uint16_t
  {
    MOUSE_MOVE_ABSOLUTE = 0x1
  };

  enum RawMouseButtonFlags : uint16_t
  {
    RI_MOUSE_LEFT_BUTTON_DOWN = 0x0001,
    RI_MOUSE_LEFT_BUTTON_UP = 0x0002,
    RI_MOUSE_RIGHT_BUTTON_DOWN = 0x0004,
    RI_MOUSE_RIGHT_BUTTON_UP = 0x0008,
    RI_MOUSE_MIDDLE_BUTTON_DOWN = 0x0010,
    RI_MOUSE_MIDDLE_BUTTON_UP = 0x0020,
    RI_MOUSE_BUTTON_4_DOWN = 0x0040,
    RI_MOUSE_BUTTON_4_UP = 0x0080,
    RI_MOUSE_BUTTON_5_DOWN = 0x0100,
    RI_MOUSE_BUTTON_5_UP = 0x0200,
    RI_MOUSE_WHEEL = 0x0400
  };

  // One report of a WM_INPUT message.
  struct RAWINPUT
  {
    uint32_t dwType = 0;          // RawInputType
    HANDLE hDevice = 0;
    // keyboard
    uint16_t MakeCode = 0;
    uint16_t Flags = 0;           // RawKeyFlags
    // mouse
    uint16_t usFlags = 0;         // RawMouseFlags
    uint16_t usButtonFlags = 0;   // RawMouseButtonFlags
    uint16_t usButtonData = 0;    // the wheel movement, signed
    int32_t lLastX = 0;
    int32_t lLastY = 0;
  };

  // ----- XInput -----

  enum XInputButtons : uint16_t
  {
    XINPUT_GAMEPAD_DPAD_UP = 0x0001,
    XINPUT_GAMEPAD_DPAD_DOWN = 0x0002,
    XINPUT_GAMEPAD_DPAD_LEFT = 0x0004,
    XINPUT_GAMEPAD_DPAD_RIGHT = 0x0008,
    XINPUT_GAMEPAD_START = 0x0010,
    XINPUT_GAMEPAD_BACK = 0x0020,
    XINPUT_GAMEPAD_LEFT_THUMB = 0x0040,
    XINPUT_GAMEPAD_RIGHT_THUMB = 0x0080,
    XINPUT_GAMEPAD_LEFT_SHOULDER = 0x0100,
    XINPUT_GAMEPAD_RIGHT_SHOULDER = 0x0200,
    XINPUT_GAMEPAD_A = 0x1000,
    XINPUT_GAMEPAD_B = 0x2000,
    XINPUT_GAMEPAD_X = 0x4000,
    XINPUT_GAMEPAD_Y = 0x8000
  };

  struct XINPUT_GAMEPAD
  {
    uint16_t wButtons = 0;
    uint8_t bLeftTrigger = 0;
    uint8_t bRightTrigger = 0;
    int16_t sThumbLX = 0, sThumbLY = 0;
    int16_t sThumbRX = 0, sThumbRY = 0;
  };

  struct XINPUT_STATE
  {
    uint32_t dwPacketNumber = 0;
    XINPUT_GAMEPAD Gamepad;
  };

  struct XINPUT_VIBRATION
  {
    uint16_t wLeftMotorSpeed = 0;
    uint16_t wRightMotorSpeed = 0;
  };

  constexpr uint32_t ERROR_SUCCESS = 0;

  // ----- WMI -----

  class IWbemEnumerator
  {
  public:
    // Up to `count` objects' "DeviceID" texts, waiting at most `timeoutMs`;
    // an empty batch ends the enumeration.
    virtual HRESULT Next(uint32_t timeoutMs, uint32_t count, std::vector<std::string> &deviceIds) = 0;
    virtual void Release() = 0;

  protected:
    ~IWbemEnumerator() = default;
  };

  class IWbemServices
  {
  public:
    // Sets the proxy security: Windows NT authentication, no authorisation,
    // call-level authentication, impersonation.
    virtual HRESULT SetProxyBlanket() = 0;
    virtual HRESULT CreateInstanceEnum(const char *className, IWbemEnumerator **out) = 0;
    virtual void Release() = 0;

  protected:
    ~IWbemServices() = default;
  };

  // ----- window messages -----

  enum MessageType : uint32_t
  {
    WM_NULL = 0,
    WM_QUIT = 1,
    WM_INPUT = 2,
    WM_OTHER = 3
  };

  struct MSG
  {
    uint32_t message = WM_NULL;
    HRAWINPUT lParam = 0;
  };

  // Everything else the back end asks of the host.
  class IWinInputHost
  {
  public:
    virtual ~IWinInputHost() = default;

    // Libraries bound at run time; 0 when the library cannot be loaded.
    virtual HMODULE LoadLibraryA(const char *name) = 0;
    virtual bool HasProcAddress(HMODULE module, const char *name) = 0;
    virtual HMODULE GetModuleHandleA() = 0;
    virtual uint32_t GetLastError() = 0;

    // The current display mode's size.
    virtual bool EnumDisplaySettingsA(int &width, int &height) = 0;

    virtual HRESULT CoInitialize() = 0;
    virtual void CoUninitialize() = 0;
    virtual HRESULT CreateDirectInput(IDirectInput8A **out) = 0;
    // Connects a WMI locator (made in-process) to the namespace.
    virtual HRESULT ConnectWmi(const char *nameSpace, IWbemServices **out) = 0;

    // The native handle of the SDL window (0 when it cannot be had).
    virtual HWND GetWindowHandle(SDL_Window *window) = 0;

    // RawInput entry points. The device list: a null list asks for the count
    // (0 on success); otherwise fills up to `count` entries and returns how
    // many, or -1 on failure.
    virtual int32_t GetRawInputDeviceList(RAWINPUTDEVICELIST *list, uint32_t &count) = 0;
    virtual bool GetRawInputDeviceName(HANDLE device, std::string &name) = 0;
    virtual bool RegisterRawInputDevices(const RAWINPUTDEVICE *devices, uint32_t count) = 0;
    // A null buffer asks for the size of the host's report (0 on success).
    // Otherwise reads the report, which must fit in `size` bytes, places it
    // at the start of the buffer as this layer's RAWINPUT (never larger than
    // the host's) and returns the host report's byte count, or (uint32_t)-1.
    virtual uint32_t GetRawInputData(HRAWINPUT report, void *buffer, uint32_t &size) = 0;

    // XInput entry points.
    virtual uint32_t XInputGetState(uint32_t userIndex, XINPUT_STATE &state) = 0;
    virtual uint32_t XInputSetState(uint32_t userIndex, const XINPUT_VIBRATION &vibration) = 0;

    // The registry under HKEY_LOCAL_MACHINE, opened for reading.
    virtual HKEY RegOpenKeyRead(const std::string &path) = 0;
    // A text value of at most maxChars characters.
    virtual bool RegQueryString(HKEY key, const char *valueName, size_t maxChars, std::string &value) = 0;
    virtual std::vector<std::string> RegSubKeys(HKEY key) = 0;
    virtual void RegCloseKey(HKEY key) = 0;

    // The calling thread's message queue. TranslateMessage and
    // DispatchMessageA act on the message the last GetMessageA took.
    virtual bool PeekMessageA(MSG &msg) = 0;
    // > 0 a message, 0 the quit message, < 0 a failure.
    virtual int GetMessageA(MSG &msg) = 0;
    virtual void TranslateMessage(const MSG &msg) = 0;
    virtual void DispatchMessageA(const MSG &msg) = 0;

    // The cursor, in screen coordinates.
    virtual bool GetCursorPos(int &x, int &y) = 0;
    virtual bool ScreenToClient(HWND window, int &x, int &y) = 0;
    virtual void ShowCursor(bool show) = 0;
  };
}

#endif

/*
 * Calls enter at FakeWinInputHost, which hands out pointers to its own members: FakeDirectInput
 * leads on to FakeDevice and FakeEffect, and FakeWbemServices to its enumerator. A test fills the
 * public fields, runs the back end and then reads the records kept beside them. Results come from
 * plain fields, from a map keyed by operation name, or from queues used up one entry per call.
 * Release only counts, so a pointer stays usable while the host lives, and the maps and deques
 * that hold devices and effects do not move their elements when more are added.
 */
#ifndef INCLUDED_TESTS_INPUTS_FAKEWININPUTHOST_H
#define INCLUDED_TESTS_INPUTS_FAKEWININPUTHOST_H

// An in-process host for the Windows input back end: every service of
// WinInputApi.h as plain state that a test scripts (libraries and their entry
// points, COM, DirectInput devices with their objects, effects and states,
// RawInput devices and reports, XInput pads, WMI device identifiers, registry
// keys, the message queue and the cursor), recording what the back end asks
// of it. Objects handed out are owned here and count their releases.
// Header-only.

#include "Inputs/WinInputApi.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace VelmoranteTest
{
  using namespace WinInput;

  // FakeDevice::CreateEffect makes these. The effect as first passed in is kept in created, and
  // later changes pile up in parameters, with the matching flags at the same index of
  // parameterFlags.
  class FakeEffect : public IDirectInputEffect
  {
  public:
    EffectGuid kind = EffectGuid::ConstantForce;
    DIEFFECT created;
    std::vector<DIEFFECT> parameters;
    std::vector<uint32_t> parameterFlags;
    int starts = 0;
    int releases = 0;
    // Returned by SetParameters after the call has been recorded, so a rejected change still shows
    // up in parameters.
    HRESULT setResult = DI_OK;

    HRESULT SetParameters(const DIEFFECT &effect, uint32_t paramFlags) override
    {
      parameters.push_back(effect);
      parameterFlags.push_back(paramFlags);
      return setResult;
    }
    HRESULT Start(uint32_t iterations, uint32_t flags) override
    {
      // A start with one iteration and no flags counts 1, and a start with other arguments counts
      // 100. Two proper starts give 2, while one proper and one odd start give 101, so a check of
      // the count also checks the arguments.
      starts += (iterations == 1 && flags == 0) ? 1 : 100;
      return DI_OK;
    }
    void Release() override { ++releases; }
  };

  class FakeDevice : public IDirectInputDevice8A
  {
  public:
    // Scripted answers; a failing step names the operation.
    std::map<std::string, HRESULT> results;
    DIDEVCAPS caps;
    std::u16string productName;
    std::vector<DIDEVICEOBJECTINSTANCE> objects;
    std::vector<DIEFFECTINFO> effects;
    // Results of successive Poll and Acquire calls (DI_OK once they run out).
    std::deque<HRESULT> pollResults;
    // Acquire and Poll take their results from these queues and do not look in results, so an
    // entry named Acquire or Poll there has no effect.
    std::deque<HRESULT> acquireResults;

    // State handed out by GetDeviceState.
    uint8_t keys[256] = {};
    DIMOUSESTATE2 mouse;
    DIJOYSTATE2 joystick;

    // What the back end did.
    std::vector<std::string> calls;
    DataFormat format = DataFormat::Keyboard;
    int32_t rangeMin = 0, rangeMax = 0;
    bool absolute = false;
    // Starts at 99 so that setting a dead zone of 0 leaves a visible change.
    uint32_t deadZone = 99, saturation = 0;
    bool autoCenter = true;
    uint32_t cooperative = 0;
    HWND cooperativeWindow = 0;
    int releases = 0;
    // A deque keeps its elements in place when it grows at the end, which the pointers handed out
    // by CreateEffect depend on.
    std::deque<FakeEffect> madeEffects;
    std::vector<uint32_t> ffCommands;

    // Logs the operation and looks up its scripted result, DI_OK if there is none. The setters
    // store their arguments before calling this, so the recorded values change even when the
    // scripted result is a failure.
    HRESULT R(const char *op)
    {
      calls.push_back(op);
      auto it = results.find(op);
      return it == results.end() ? DI_OK : it->second;
    }

    HRESULT SetDataFormat(DataFormat f) override
    {
      format = f;
      return R("SetDataFormat");
    }
    HRESULT GetCapabilities(DIDEVCAPS &c) override
    {
      // The output is filled before the result is looked up, so a scripted failure still delivers
      // the data. The product name and both enumerations work the same way.
      c = caps;
      return R("GetCapabilities");
    }
    HRESULT GetProductName(std::u16string &name) override
    {
      name = productName;
      return R("GetProductName");
    }
    HRESULT EnumObjects(std::vector<DIDEVICEOBJECTINSTANCE> &out) override
    {
      out = objects;
      return R("EnumObjects");
    }
    HRESULT EnumEffects(std::vector<DIEFFECTINFO> &out) override
    {
      out = effects;
      return R("EnumEffects");
    }
    HRESULT SetRange(int32_t lo, int32_t hi) override
    {
      rangeMin = lo;
      rangeMax = hi;
      return R("SetRange");
    }
    HRESULT SetAbsoluteAxisMode(bool a) override
    {
      absolute = a;
      // The key for scripting and for the call log is SetAxisMode, which differs from the method's
      // name.
      return R("SetAxisMode");
    }
    HRESULT SetDeadZone(uint32_t d) override
    {
      deadZone = d;
      return R("SetDeadZone");
    }
    HRESULT SetSaturation(uint32_t s) override
    {
      saturation = s;
      return R("SetSaturation");
    }
    HRESULT SetAutoCenter(bool on) override
    {
      autoCenter = on;
      return R("SetAutoCenter");
    }
    HRESULT SetCooperativeLevel(HWND window, uint32_t flags) override
    {
      cooperativeWindow = window;
      cooperative = flags;
      return R("SetCooperativeLevel");
    }
    // Records the call and gives the next result of its script.
    HRESULT Scripted(const char *op, std::deque<HRESULT> &script)
    {
      calls.push_back(op);
      if (script.empty())
        return DI_OK;
      const HRESULT hr = script.front();
      script.pop_front();
      return hr;
    }
    HRESULT Acquire() override { return Scripted("Acquire", acquireResults); }
    HRESULT Unacquire() override { return R("Unacquire"); }
    HRESULT Poll() override { return Scripted("Poll", pollResults); }
    HRESULT GetDeviceState(uint32_t size, void *data) override
    {
      // The call is logged and a scripted failure returned before the buffer is touched.
      const HRESULT hr = R("GetDeviceState");
      if (Failed(hr))
        return hr;
      // The state handed out depends on the last SetDataFormat, and the size has to match that
      // format exactly. Asking for 256 bytes while the format is Mouse2 gives DIERR_INVALIDPARAM
      // unless the mouse state has that size.
      if (format == DataFormat::Keyboard && size == sizeof(keys))
        std::memcpy(data, keys, size);
      else if (format == DataFormat::Mouse2 && size == sizeof(mouse))
        std::memcpy(data, &mouse, size);
      else if (format == DataFormat::Joystick2 && size == sizeof(joystick))
        std::memcpy(data, &joystick, size);
      else
        return DIERR_INVALIDPARAM;
      // Mouse movement is reported once.
      if (format == DataFormat::Mouse2)
        mouse.lX = mouse.lY = mouse.lZ = 0;
      return hr;
    }
    HRESULT SendForceFeedbackCommand(uint32_t flags) override
    {
      ffCommands.push_back(flags);
      return R("SendForceFeedbackCommand");
    }
    HRESULT CreateEffect(EffectGuid kind, const DIEFFECT &effect, IDirectInputEffect **out) override
    {
      // A scripted failure creates no effect and leaves the out pointer as it was.
      const HRESULT hr = R("CreateEffect");
      if (Failed(hr))
        return hr;
      FakeEffect &made = madeEffects.emplace_back();
      made.kind = kind;
      made.created = effect;
      *out = &made;
      return hr;
    }
    void Release() override { ++releases; }
  };

  class FakeDirectInput : public IDirectInput8A
  {
  public:
    HRESULT initResult = DI_OK;
    uint32_t version = 0;
    HMODULE instance = 0;
    HRESULT enumResult = DI_OK;
    std::vector<DIDEVICEINSTANCE> controllers;
    // Devices by instance GUID's data1; a missing one fails to be made.
    std::map<uint32_t, FakeDevice> joysticks;
    FakeDevice keyboard, mouse;
    HRESULT keyboardResult = DI_OK, mouseResult = DI_OK;
    int releases = 0;

    HRESULT Initialize(HMODULE module, uint32_t v) override
    {
      instance = module;
      version = v;
      return initResult;
    }
    HRESULT EnumGameControllers(std::vector<DIDEVICEINSTANCE> &devices) override
    {
      devices = controllers;
      return enumResult;
    }
    HRESULT CreateDevice(const GUID &guid, IDirectInputDevice8A **out) override
    {
      // Devices are matched by data1 alone. A controller listed in controllers without an entry
      // here is enumerated but cannot be created.
      auto it = joysticks.find(guid.data1);
      if (it == joysticks.end())
        return E_FAIL;
      *out = &it->second;
      return DI_OK;
    }
    HRESULT CreateSystemDevice(SystemDevice device, IDirectInputDevice8A **out) override
    {
      if (device == SystemDevice::Keyboard)
      {
        if (Failed(keyboardResult))
          return keyboardResult;
        *out = &keyboard;
      }
      else
      {
        if (Failed(mouseResult))
          return mouseResult;
        *out = &mouse;
      }
      return DI_OK;
    }
    void Release() override { ++releases; }

    // Adds an attached game controller with its DirectInput device.
    FakeDevice &AddJoystick(uint32_t id, const char16_t *name, uint32_t product = 0)
    {
      // Only data1 of each GUID is set here, so ids have to differ in that field. Adding the same
      // id twice lists the controller twice, with one device behind both entries.
      DIDEVICEINSTANCE instance;
      instance.guidInstance.data1 = id;
      instance.guidProduct.data1 = product;
      controllers.push_back(instance);
      FakeDevice &device = joysticks[id];
      device.productName = name;
      return device;
    }
  };

  class FakeWbemEnumerator : public IWbemEnumerator
  {
  public:
    // One entry is handed out per Next call, whole, whatever count was asked for. When they run
    // out, Next returns S_FALSE and leaves the caller's list alone.
    std::deque<std::vector<std::string>> batches;
    std::vector<std::pair<uint32_t, uint32_t>> nextCalls;   // (timeout, count)
    int releases = 0;

    HRESULT Next(uint32_t timeoutMs, uint32_t count, std::vector<std::string> &ids) override
    {
      nextCalls.emplace_back(timeoutMs, count);
      if (batches.empty())
        return S_FALSE;
      ids = batches.front();
      batches.pop_front();
      return DI_OK;
    }
    void Release() override { ++releases; }
  };

  class FakeWbemServices : public IWbemServices
  {
  public:
    // The same enumerator is handed out for each request, so batches already taken are not given
    // again.
    FakeWbemEnumerator enumerator;
    std::string className;
    bool blanketSet = false;
    HRESULT blanketResult = DI_OK;
    int releases = 0;

    HRESULT SetProxyBlanket() override
    {
      blanketSet = true;
      return blanketResult;
    }
    HRESULT CreateInstanceEnum(const char *name, IWbemEnumerator **out) override
    {
      className = name;
      *out = &enumerator;
      return DI_OK;
    }
    void Release() override { ++releases; }
  };

  class FakeWinInputHost : public IWinInputHost
  {
  public:
    // Libraries: name -> entry points. A library not listed does not load.
    std::map<std::string, std::set<std::string>> libraries;
    std::vector<std::string> loaded;
    // A fixed answer for GetLastError; the fake's own failing calls do not change it.
    uint32_t lastError = 5;

    bool displayOk = true;
    int displayW = 1920, displayH = 1080;

    HRESULT comResult = DI_OK;
    int comUninits = 0;
    HRESULT createResult = DI_OK;
    FakeDirectInput directInput;
    bool wmiAvailable = true;
    std::string wmiNamespace;
    FakeWbemServices wmi;

    HWND window = 0x1234;

    // RawInput
    HRESULT deviceListResult = 0;
    std::vector<RAWINPUTDEVICELIST> rawDevices;
    std::map<HANDLE, std::string> rawNames;
    std::vector<std::vector<RAWINPUTDEVICE>> registrations;
    bool registerOk = true;
    struct Report
    {
      RAWINPUT input;
      uint32_t size = sizeof(RAWINPUT);   // the size reported first
      uint32_t copied = 0;                // bytes the second call says it copied (0: size)
    };
    std::map<HRAWINPUT, Report> reports;

    // XInput
    std::map<uint32_t, XINPUT_STATE> pads;   // a missing pad fails to read
    std::vector<std::pair<uint32_t, XINPUT_VIBRATION>> vibrations;
    uint32_t setStateResult = ERROR_SUCCESS;

    // Registry: key path -> values. Subkeys come from the paths.
    std::map<std::string, std::map<std::string, std::string>> registry;
    std::vector<std::string> opened;
    int openKeys = 0;

    // Message queue: a message of type WM_QUIT is the quit message.
    std::deque<MSG> messages;
    std::vector<uint32_t> dispatched;
    int failingGets = 0;

    // Cursor: screen position, client origin on screen.
    bool cursorOk = true;
    int cursorX = 0, cursorY = 0;
    int clientX = 0, clientY = 0;
    std::vector<bool> cursorShown;

    // Adds a library with every entry point of the back end's lists.
    void AddLibrary(const std::string &name, std::set<std::string> entries)
    {
      libraries[name] = std::move(entries);
    }

    HMODULE LoadLibraryA(const char *name) override
    {
      // The name is recorded before the lookup, so loaded also lists libraries that failed to
      // load, in the order they were tried.
      loaded.push_back(name);
      auto it = libraries.find(name);
      if (it == libraries.end())
        return 0;
      // The handle is the library's place in the sorted map, counted from 1 so that 0 can mean
      // failure. With a.dll and b.dll listed, b.dll gets 2. Adding a library that sorts earlier
      // would shift the handles already given out, so the list should be complete before the first
      // load.
      return HMODULE(std::distance(libraries.begin(), it) + 1);
    }
    bool HasProcAddress(HMODULE module, const char *name) override
    {
      if (module == 0 || module > libraries.size())
        return false;
      auto it = std::next(libraries.begin(), long(module - 1));
      return it->second.count(name) != 0;
    }
    HMODULE GetModuleHandleA() override { return 0x400000; }
    uint32_t GetLastError() override { return lastError; }

    bool EnumDisplaySettingsA(int &width, int &height) override
    {
      if (!displayOk)
        return false;
      width = displayW;
      height = displayH;
      return true;
    }

    HRESULT CoInitialize() override { return comResult; }
    void CoUninitialize() override { ++comUninits; }
    HRESULT CreateDirectInput(IDirectInput8A **out) override
    {
      if (Failed(createResult))
        return createResult;
      *out = &directInput;
      return DI_OK;
    }
    HRESULT ConnectWmi(const char *nameSpace, IWbemServices **out) override
    {
      // Recorded before the availability check, so a refused connection still shows which
      // namespace was asked for.
      wmiNamespace = nameSpace;
      if (!wmiAvailable)
        return E_FAIL;
      *out = &wmi;
      return DI_OK;
    }

    HWND GetWindowHandle(SDL_Window *) override { return window; }

    int32_t GetRawInputDeviceList(RAWINPUTDEVICELIST *list, uint32_t &count) override
    {
      // A nonzero deviceListResult makes both the counting call and the filling call return -1;
      // its value is not passed on.
      if (deviceListResult != 0)
        return -1;
      if (list == nullptr)
      {
        count = uint32_t(rawDevices.size());
        return 0;
      }
      // Copies no more than the caller has room for. With three devices and a count of 2, two are
      // written and 2 is returned.
      const uint32_t n = std::min<uint32_t>(count, uint32_t(rawDevices.size()));
      for (uint32_t i = 0; i < n; ++i)
        list[i] = rawDevices[i];
      return int32_t(n);
    }
    bool GetRawInputDeviceName(HANDLE device, std::string &name) override
    {
      auto it = rawNames.find(device);
      if (it == rawNames.end())
        return false;
      name = it->second;
      return true;
    }
    bool RegisterRawInputDevices(const RAWINPUTDEVICE *devices, uint32_t count) override
    {
      // Copies the array, since the caller's may be gone when the test looks, and does so even if
      // registerOk makes the call fail.
      registrations.emplace_back(devices, devices + count);
      return registerOk;
    }
    uint32_t GetRawInputData(HRAWINPUT handle, void *buffer, uint32_t &size) override
    {
      auto it = reports.find(handle);
      if (it == reports.end())
        return uint32_t(-1);
      if (buffer == nullptr)
      {
        size = it->second.size;
        return 0;
      }
      // The caller's size decides how much is cleared, and the report fills at most
      // sizeof(RAWINPUT) of it. A size larger than that leaves zeros at the end.
      std::memset(buffer, 0, size);
      std::memcpy(buffer, &it->second.input, std::min<size_t>(size, sizeof(RAWINPUT)));
      return it->second.copied != 0 ? it->second.copied : size;
    }

    uint32_t XInputGetState(uint32_t user, XINPUT_STATE &state) override
    {
      auto it = pads.find(user);
      if (it == pads.end())
        return 1167;   // not connected
      state = it->second;
      return ERROR_SUCCESS;
    }
    uint32_t XInputSetState(uint32_t user, const XINPUT_VIBRATION &vibration) override
    {
      // Recorded without looking at pads, so a command to a missing pad is kept too.
      vibrations.emplace_back(user, vibration);
      return setStateResult;
    }

    HKEY RegOpenKeyRead(const std::string &path) override
    {
      opened.push_back(path);
      bool exists = registry.count(path) != 0;
      // A key also exists if a listed path lies below it, so parents need no entry of their own.
      // The added backslash keeps A\B from matching A\Bc.
      for (const auto &entry : registry)
        exists = exists || entry.first.rfind(path + "\\", 0) == 0;
      if (!exists)
        return 0;
      ++openKeys;
      // Handles are places in this list, counted from 1. Entries are not removed on closing, so a
      // handle keeps its meaning and at() throws for handle 0.
      m_keys.push_back(path);
      return HKEY(m_keys.size());
    }
    bool RegQueryString(HKEY key, const char *valueName, size_t maxChars, std::string &value) override
    {
      // A key that exists only as the parent of a listed path has no entry of its own, so its
      // values read as missing.
      auto it = registry.find(m_keys.at(key - 1));
      if (it == registry.end())
        return false;
      auto v = it->second.find(valueName);
      if (v == it->second.end())
        return false;
      value = v->second.substr(0, maxChars);
      return true;
    }
    std::vector<std::string> RegSubKeys(HKEY key) override
    {
      const std::string prefix = m_keys.at(key - 1) + "\\";
      std::set<std::string> names;
      for (const auto &entry : registry)
      {
        if (entry.first.rfind(prefix, 0) == 0)
        {
          // Keeps the part up to the next backslash, or the whole rest if there is none. For key
          // A, the paths A\B\C and A\B\D both give B, and the set returns it once.
          const std::string rest = entry.first.substr(prefix.size());
          names.insert(rest.substr(0, rest.find('\\')));
        }
      }
      return std::vector<std::string>(names.begin(), names.end());
    }
    // Back at 0 when successful opens and closes balance; a failed open was not counted.
    void RegCloseKey(HKEY) override { --openKeys; }

    bool PeekMessageA(MSG &) override { return !messages.empty() || failingGets > 0; }
    int GetMessageA(MSG &msg) override
    {
      // Failures come first and leave the queue as it is, so the waiting messages follow once
      // failingGets has reached 0.
      if (failingGets > 0)
      {
        --failingGets;
        return -1;
      }
      // Needs a message in the queue, so PeekMessageA has to have said there is one. The quit
      // message is taken off the queue like the others.
      msg = messages.front();
      messages.pop_front();
      return msg.message == WM_QUIT ? 0 : 1;
    }
    void TranslateMessage(const MSG &) override {}
    void DispatchMessageA(const MSG &msg) override { dispatched.push_back(msg.message); }

    bool GetCursorPos(int &x, int &y) override
    {
      x = cursorX;
      y = cursorY;
      return cursorOk;
    }
    bool ScreenToClient(HWND, int &x, int &y) override
    {
      // Changes the position in place: a cursor at 100, 50 with the client origin at 30, 10
      // becomes 70, 40. The subtraction is done even when cursorOk is false.
      x -= clientX;
      y -= clientY;
      return cursorOk;
    }
    void ShowCursor(bool show) override { cursorShown.push_back(show); }

  private:
    std::vector<std::string> m_keys;
  };
}

#endif

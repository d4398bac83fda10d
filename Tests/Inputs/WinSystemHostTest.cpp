// The Windows input back end over the system's own services (Windows builds;
// the Windows pass runs it under Wine): keys, mouse buttons, pointer and
// wheel through DirectInput and through RawInput, synthesised into the test's
// own window and read back through mappings; XInput without a pad; the
// library search order with missing libraries; the WMI device query; RawInput
// devices named from the registry.
//
// Joysticks and force feedback need devices that cannot be attached here;
// their logic is exercised against the scripted host (FakeWinInputHost.h).

#include "Inputs/Input.h"
#include "Inputs/WinInputHost.h"
#include "Inputs/WinInputSystem.h"
#include "Util/NewConfig.h"
#include "Util/RecordingLogger.h"

// After the back end's headers: the system's headers define many of their
// names as macros.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
  namespace WI = WinInput;

  // The system's host, with the test's window in place of the SDL window's,
  // libraries that can be made to be missing, and RawInput device names that
  // can be replaced.
  class CTestHost : public WI::IWinInputHost
  {
  public:
    // Handed to the back end by GetWindowHandle. SetUp fills it before a test calls Start, because
    // the first poll already links to this window.
    WI::HWND window = 0;
    std::set<std::string> missing;                    // libraries that fail to load
    // Both lists hold the names as the caller gave them, never the substitute for a missing
    // library. They grow across starts, so a test that compares them after a second Start clears
    // them first.
    std::vector<std::string> asked, loaded;           // libraries asked for, and those that loaded
    // An entry renames all listed devices of that type at once, so a test need not know how many
    // keyboards or mice the machine has, or in which order they come.
    std::map<uint32_t, std::string> namesByType;      // RawInput device names by device type
    // Filled by GetRawInputDeviceList, since GetRawInputDeviceName is given only a handle and has
    // to find the type some other way.
    std::map<WI::HANDLE, uint32_t> typeOfDevice;

    // Loads through the real host, but swaps in a name that cannot be found when the library is
    // listed in missing. The caller thus sees a genuine loader failure, with the system's own last
    // error, instead of an invented one.
    WI::HMODULE LoadLibraryA(const char *name) override
    {
      // Recorded before the attempt, so that failed requests also show up in the search order.
      asked.push_back(name);
      // A name that no library has, so that the system's loader really fails.
      const std::string file = missing.count(name) != 0 ? "velmorante-missing-" + std::string(name) : name;
      const WI::HMODULE module = m_real->LoadLibraryA(file.c_str());
      if (module != 0)
        loaded.push_back(name);
      return module;
    }
    // Like the other plain forwards below, this leaves the answer to the system; only the
    // overrides with a body of their own logic change or record something.
    bool HasProcAddress(WI::HMODULE module, const char *name) override { return m_real->HasProcAddress(module, name); }
    WI::HMODULE GetModuleHandleA() override { return m_real->GetModuleHandleA(); }
    uint32_t GetLastError() override { return m_real->GetLastError(); }
    bool EnumDisplaySettingsA(int &width, int &height) override { return m_real->EnumDisplaySettingsA(width, height); }
    WI::HRESULT CoInitialize() override { return m_real->CoInitialize(); }
    void CoUninitialize() override { m_real->CoUninitialize(); }
    WI::HRESULT CreateDirectInput(WI::IDirectInput8A **out) override { return m_real->CreateDirectInput(out); }
    WI::HRESULT ConnectWmi(const char *nameSpace, WI::IWbemServices **out) override
    {
      return m_real->ConnectWmi(nameSpace, out);
    }
    // The SDL window is ignored: Start passes a null one, and the back end works with the test's
    // window instead.
    WI::HWND GetWindowHandle(SDL_Window *) override { return window; }
    // Passes the query on and notes the type of each device returned. A call with a null list only
    // asks for the count, and a negative result means failure; in both cases the loop body does
    // not run.
    int32_t GetRawInputDeviceList(WI::RAWINPUTDEVICELIST *list, uint32_t &count) override
    {
      const int32_t got = m_real->GetRawInputDeviceList(list, count);
      for (int32_t i = 0; list != nullptr && i < got; ++i)
        typeOfDevice[list[i].hDevice] = list[i].dwType;
      return got;
    }
    bool GetRawInputDeviceName(WI::HANDLE device, std::string &name) override
    {
      // A handle that has not been listed yet has no known type, so its name comes from the system
      // even if a replacement for its type is set.
      auto type = typeOfDevice.find(device);
      if (type != typeOfDevice.end() && namesByType.count(type->second) != 0)
      {
        name = namesByType[type->second];
        return true;
      }
      return m_real->GetRawInputDeviceName(device, name);
    }
    bool RegisterRawInputDevices(const WI::RAWINPUTDEVICE *devices, uint32_t count) override
    {
      return m_real->RegisterRawInputDevices(devices, count);
    }
    uint32_t GetRawInputData(WI::HRAWINPUT report, void *buffer, uint32_t &size) override
    {
      return m_real->GetRawInputData(report, buffer, size);
    }
    uint32_t XInputGetState(uint32_t userIndex, WI::XINPUT_STATE &state) override
    {
      return m_real->XInputGetState(userIndex, state);
    }
    uint32_t XInputSetState(uint32_t userIndex, const WI::XINPUT_VIBRATION &vibration) override
    {
      return m_real->XInputSetState(userIndex, vibration);
    }
    WI::HKEY RegOpenKeyRead(const std::string &path) override { return m_real->RegOpenKeyRead(path); }
    bool RegQueryString(WI::HKEY key, const char *valueName, size_t maxChars, std::string &value) override
    {
      return m_real->RegQueryString(key, valueName, maxChars, value);
    }
    std::vector<std::string> RegSubKeys(WI::HKEY key) override { return m_real->RegSubKeys(key); }
    void RegCloseKey(WI::HKEY key) override { m_real->RegCloseKey(key); }
    bool PeekMessageA(WI::MSG &msg) override { return m_real->PeekMessageA(msg); }
    int GetMessageA(WI::MSG &msg) override { return m_real->GetMessageA(msg); }
    void TranslateMessage(const WI::MSG &msg) override { m_real->TranslateMessage(msg); }
    void DispatchMessageA(const WI::MSG &msg) override { m_real->DispatchMessageA(msg); }
    bool GetCursorPos(int &x, int &y) override { return m_real->GetCursorPos(x, y); }
    bool ScreenToClient(WI::HWND w, int &x, int &y) override { return m_real->ScreenToClient(w, x, y); }
    void ShowCursor(bool show) override { m_real->ShowCursor(show); }

  private:
    // The host that does the real work. Each CTestHost owns one, so libraries bound in one test do
    // not carry over to the host of the next.
    std::unique_ptr<WI::IWinInputHost> m_real = WI::CreateSystemHost();
  };

  // Injects one key transition into the system's input queue. The ASSERT only leaves this helper
  // when it fails; the calling test runs on and then reports its own timeout as well.
  void SendKey(WORD scanCode, bool release)
  {
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wScan = scanCode;
    // With KEYEVENTF_SCANCODE the system takes the key from wScan and ignores the virtual key,
    // which is left at zero here.
    input.ki.dwFlags = KEYEVENTF_SCANCODE | (release ? KEYEVENTF_KEYUP : 0);
    ASSERT_EQ(1u, SendInput(1, &input, sizeof(input)));
  }

  // Injects one mouse event. Movement is relative, as no caller passes MOUSEEVENTF_ABSOLUTE, and
  // data carries the wheel amount for MOUSEEVENTF_WHEEL.
  void SendMouse(DWORD flags, LONG dx = 0, LONG dy = 0, DWORD data = 0)
  {
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dx = dx;
    input.mi.dy = dy;
    input.mi.mouseData = data;
    input.mi.dwFlags = flags;
    ASSERT_EQ(1u, SendInput(1, &input, sizeof(input)));
  }

  // Gives each test a real window with the focus, a host that points to it, and helpers that start
  // the back end, create mapped inputs and poll until injected events arrive. A test calls Start
  // first, then Switch, then sends input and waits with PollUntil; Start throws away the inputs
  // made before it.
  class WinSystemHostTest : public ::testing::Test
  {
  protected:
    // Size of the window's client area and also the display geometry given to the back end, so
    // that client coordinates and mouse positions share one range.
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 300;

    void SetUp() override
    {
      WNDCLASSEXA windowClass = {};
      windowClass.cbSize = sizeof(windowClass);
      windowClass.lpfnWndProc = DefWindowProcA;
      windowClass.hInstance = GetModuleHandleA(nullptr);
      windowClass.lpszClassName = "VelmoranteInputTest";
      // The result is not checked: the class stays registered after the first test, so later
      // registrations in the same process fail while CreateWindowExA still finds the class by
      // name.
      RegisterClassExA(&windowClass);
      RECT frame = { 0, 0, kWidth, kHeight };
      // Grows the rectangle by the borders and the title bar so that the client area, not the
      // whole window, is 400 by 300. Left and top become negative, which is why the size is taken
      // as right minus left and bottom minus top.
      AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
      m_window = CreateWindowExA(0, "VelmoranteInputTest", "Velmorante input test", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                 100, 100, frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
      ASSERT_NE(nullptr, m_window);
      // Synthesised keys go to the window that has the focus in the foreground, so without these
      // two calls they could end up in another program.
      SetForegroundWindow(m_window);
      SetFocus(m_window);
      // The back end declares its own HWND type, so the system's handle is converted by way of an
      // integer.
      host.window = WI::HWND(reinterpret_cast<uintptr_t>(m_window));
      // Starts the pointer at 200, 150, inside the window, so that clicks land there and a later
      // move to 120, 80 is a real change.
      MoveCursorTo(kWidth / 2, kHeight / 2);
    }

    // Takes things down in reverse order of use: the inputs hold a pointer to the system, and the
    // system works on the window.
    void TearDown() override
    {
      inputs.clear();
      system.reset();
      if (m_window != nullptr)
        DestroyWindow(m_window);
    }

    // Replaces the running back end with a new one in the chosen mode and polls it once.
    // References from an earlier Start or Switch are dead afterwards. The checks are EXPECT
    // because ASSERT cannot be used in a function that returns a value.
    CDirectInputSystem &Start(bool rawInput, bool xInput)
    {
      inputs.clear();
      // The assignment below would build the new system before destroying the old one; resetting
      // first keeps two of them from holding the devices at the same time.
      system.reset();
      system = std::make_unique<CDirectInputSystem>(config, nullptr, rawInput, xInput, host);
      EXPECT_TRUE(system->Initialize());
      system->SetDisplayGeom(0, 0, kWidth, kHeight);
      EXPECT_TRUE(system->Poll()) << "the first poll links the window";
      return *system;
    }

    // Creates an input bound to one mapping and keeps it in the list that PollUntil polls. The
    // list stores pointers, so the returned reference stays valid when more inputs are added,
    // until the next Start.
    CSwitchInput &Switch(const char *mapping)
    {
      inputs.push_back(std::make_unique<CSwitchInput>("Test", "Test", INPUT_COMMON, "NONE"));
      CSwitchInput &input = *inputs.back();
      input.Initialize(system.get());
      input.SetMapping(mapping);
      return input;
    }

    // Polls the back end and the inputs until the condition holds, at most
    // a bounded number of times.
    bool PollUntil(const std::function<bool()> &condition)
    {
      // At 5 ms of sleep per round this waits at least 2 seconds before giving up, enough for
      // events that reach the queue late, yet a lost event cannot hang the test.
      for (int i = 0; i < 400; ++i)
      {
        // The system is polled before the inputs because they take their values from the state it
        // has just read.
        EXPECT_TRUE(system->Poll());
        for (const auto &input : inputs)
          input->Poll();
        if (condition())
          return true;
        Sleep(5);
      }
      // The condition never held; the caller's EXPECT_TRUE turns this into a failure with its own
      // message.
      return false;
    }

    // A key and the left button through the mappings, and the wheel.
    void ExpectKeysButtonAndWheel()
    {
      // The second key is never pressed. It shows that pressing S reaches only the mapping for S
      // and does not switch on other keys.
      CSwitchInput &key = Switch("KEY_S");
      CSwitchInput &otherKey = Switch("KEY_D");
      CSwitchInput &button = Switch("MOUSE_LEFT_BUTTON");
      SendKey(0x1F, false);   // S
      EXPECT_TRUE(PollUntil([&] { return key.value == 1; })) << "S pressed";
      EXPECT_EQ(0, otherKey.value);
      SendKey(0x1F, true);
      EXPECT_TRUE(PollUntil([&] { return key.value == 0; })) << "S released";

      SendMouse(MOUSEEVENTF_LEFTDOWN);
      EXPECT_TRUE(PollUntil([&] { return button.value == 1; })) << "left button pressed";
      SendMouse(MOUSEEVENTF_LEFTUP);
      EXPECT_TRUE(PollUntil([&] { return button.value == 0; })) << "left button released";

      // WHEEL_DELTA is one notch away from the user. Axis 2 is the wheel, and index -1 addresses
      // the combined mouse rather than a single device.
      SendMouse(MOUSEEVENTF_WHEEL, 0, 0, DWORD(WHEEL_DELTA));
      EXPECT_TRUE(PollUntil([&] { return system->MouseAxisPosition(-1, 2) == 5; })) << "a notch moves the wheel by 5";
      // Read straight after the poll that saw the notch, with no further poll in between; the step
      // gives the direction, 1, where the axis gives 5.
      EXPECT_EQ(1, system->MouseWheelStep(-1));
    }

    // Takes client coordinates and converts them, since SetCursorPos expects screen coordinates
    // and the window sits at an offset with a border around it.
    void MoveCursorTo(int clientX, int clientY)
    {
      POINT point = { clientX, clientY };
      ClientToScreen(m_window, &point);
      SetCursorPos(point.x, point.y);
    }

    // Config and host are declared before the system that is built from them, and the inputs after
    // it, so member destruction also runs from the users to what they use.
    Util::Config::Node config{ "Global" };
    CTestHost host;
    std::unique_ptr<CDirectInputSystem> system;
    std::vector<std::unique_ptr<CSwitchInput>> inputs;
    HWND m_window = nullptr;
  };

  TEST_F(WinSystemHostTest, DirectInputKeyboardAndMouse)
  {
    // Set up before Start so that errors logged while the back end initialises are caught too.
    CLogCapture log;
    CDirectInputSystem &di = Start(false, false);
    EXPECT_FALSE(di.UsesRawInput());
    // The count of -1 tells the caller that keyboards are not listed one by one in this mode, in
    // contrast to the RawInput test, where at least one is counted.
    EXPECT_EQ(-1, di.KeyboardCount());
    EXPECT_TRUE(log.Errors().empty()) << log.Errors().front();

    ExpectKeysButtonAndWheel();

    // The pointer is the system cursor in the window's client coordinates.
    MoveCursorTo(120, 80);
    EXPECT_TRUE(PollUntil([&] { return di.MouseAxisPosition(-1, 0) == 120 && di.MouseAxisPosition(-1, 1) == 80; }));
  }

  TEST_F(WinSystemHostTest, RawInputKeyboardsAndMice)
  {
    CLogCapture log;
    CDirectInputSystem &raw = Start(true, false);
    // An assertion rather than an expectation: after a fallback to DirectInput the device checks
    // below would only fail for a reason already reported.
    ASSERT_TRUE(raw.UsesRawInput()) << "the system lists a keyboard and a mouse";
    EXPECT_GE(raw.KeyboardCount(), 1);
    EXPECT_GE(raw.MouseCount(), 1);
    ASSERT_NE(nullptr, raw.KeyboardInfo(0));
    EXPECT_TRUE(log.Errors().empty()) << log.Errors().front();

    ExpectKeysButtonAndWheel();

    // Relative movement moves the combined mouse within the display geometry.
    const int x = raw.MouseAxisPosition(-1, 0);
    const int y = raw.MouseAxisPosition(-1, 1);
    // Only the direction is compared, not the distance of 7 and 5. The start position was read
    // beforehand because it depends on what came earlier.
    SendMouse(MOUSEEVENTF_MOVE, 7, 5);
    EXPECT_TRUE(PollUntil([&] { return raw.MouseAxisPosition(-1, 0) > x && raw.MouseAxisPosition(-1, 1) > y; }));
    // Far more than the 400 by 300 geometry, so the position has to stop at 0, 0 wherever it was
    // before.
    SendMouse(MOUSEEVENTF_MOVE, -4000, -4000);
    EXPECT_TRUE(PollUntil([&] { return raw.MouseAxisPosition(-1, 0) == 0 && raw.MouseAxisPosition(-1, 1) == 0; }))
      << "clamped to the geometry";
  }

  // Asks the system for the visible state instead of the back end, so the test sees the effect of
  // its requests. A failed query counts as hidden.
  bool CursorShowing()
  {
    CURSORINFO info = {};
    // GetCursorInfo rejects the structure unless its size is filled in.
    info.cbSize = sizeof(info);
    return GetCursorInfo(&info) && (info.flags & CURSOR_SHOWING) != 0;
  }

  // The system counts shows and hides, but the pointer follows the last
  // request however many came before it.
  TEST_F(WinSystemHostTest, PointerFollowsTheLastRequest)
  {
    CDirectInputSystem &di = Start(false, false);
    // Passing each of these straight to the system would raise its display count by three, and a
    // single hide would then leave the pointer visible.
    for (int i = 0; i < 3; ++i)
      di.ShowMousePointer(true);
    EXPECT_TRUE(CursorShowing());
    di.ShowMousePointer(false);
    EXPECT_FALSE(CursorShowing()) << "one hide after three shows";
    // The opposite case: two hides in a row, after which one show has to be enough.
    di.ShowMousePointer(false);
    di.ShowMousePointer(true);
    EXPECT_TRUE(CursorShowing()) << "one show after two hides";

    // With RawInput the grabbed mouse keeps the pointer hidden.
    CDirectInputSystem &raw = Start(true, false);
    ASSERT_TRUE(raw.UsesRawInput());
    // The request is remembered while the mouse is grabbed. ReleaseMouse then brings the pointer
    // back without a second call.
    raw.ShowMousePointer(true);
    EXPECT_FALSE(CursorShowing());
    raw.ReleaseMouse();
    EXPECT_TRUE(CursorShowing());
  }

  TEST_F(WinSystemHostTest, XInputWithoutAPad)
  {
    CLogCapture log;
    CDirectInputSystem &xi = Start(false, true);
    EXPECT_TRUE(xi.UsesXInput());
    // RawInput is off in this start, so the list holds nothing but the XInput search, and the
    // search stops at its first success.
    EXPECT_EQ(std::vector<std::string>{ "xinput1_4.dll" }, host.loaded) << "the first library found is taken";
    EXPECT_EQ(0, xi.JoystickCount()) << "no game controller is attached";
    // XInput has four user slots, 0 to 3. Each has to answer that nothing is connected, both for
    // reading the state and for setting the motors.
    for (uint32_t user = 0; user < 4; ++user)
    {
      WI::XINPUT_STATE state;
      EXPECT_EQ(uint32_t(ERROR_DEVICE_NOT_CONNECTED), host.XInputGetState(user, state)) << user;
      WI::XINPUT_VIBRATION vibration;
      vibration.wLeftMotorSpeed = 1000;
      EXPECT_EQ(uint32_t(ERROR_DEVICE_NOT_CONNECTED), host.XInputSetState(user, vibration)) << user;
    }
    EXPECT_TRUE(log.Errors().empty()) << log.Errors().front();
  }

  TEST_F(WinSystemHostTest, LibrarySearchOrderWithMissingLibraries)
  {
    // Each case removes one more library from the front of the search order. The list asked for
    // ends at the library taken, or holds all three when none can be loaded.
    const struct
    {
      std::set<std::string> missing;
      std::vector<std::string> asked;
      const char *taken;
    } cases[] = {
      { { "xinput1_4.dll" }, { "xinput1_4.dll", "xinput1_3.dll" }, "xinput1_3.dll" },
      { { "xinput1_4.dll", "xinput1_3.dll" }, { "xinput1_4.dll", "xinput1_3.dll", "xinput9_1_0.dll" },
        "xinput9_1_0.dll" },
      { { "xinput1_4.dll", "xinput1_3.dll", "xinput9_1_0.dll" },
        { "xinput1_4.dll", "xinput1_3.dll", "xinput9_1_0.dll" }, nullptr },
    };
    for (const auto &c : cases)
    {
      CLogCapture log;
      // Set before Start, because the libraries are looked up while the system initialises.
      host.missing = c.missing;
      host.asked.clear();
      host.loaded.clear();
      CDirectInputSystem &xi = Start(false, true);
      // Comparing the whole list checks the order as well as the fact that nothing is asked for
      // after a hit.
      EXPECT_EQ(c.asked, host.asked);
      if (c.taken != nullptr)
      {
        EXPECT_TRUE(xi.UsesXInput()) << c.taken;
        EXPECT_EQ(std::vector<std::string>{ c.taken }, host.loaded);
        WI::XINPUT_STATE state;
        // A connection error from the call itself shows that the function was found in this
        // library and really ran.
        EXPECT_EQ(uint32_t(ERROR_DEVICE_NOT_CONNECTED), host.XInputGetState(0, state)) << "bound in " << c.taken;
        EXPECT_TRUE(log.Errors().empty());
      }
      else
      {
        EXPECT_FALSE(xi.UsesXInput());
        // An assertion, as the next lines index both messages.
        ASSERT_EQ(2u, log.Errors().size());
        EXPECT_EQ("XInput not found. Tried: xinput1_4.dll, xinput1_3.dll, xinput9_1_0.dll.", log.Errors()[0]);
        EXPECT_EQ("Falling back on DirectInput.", log.Errors()[1]);
      }
    }

    // Without RawInput's library the keyboard and mouse come from DirectInput.
    CLogCapture log;
    // Only requests made through the host fail. The test's own window and SendInput calls do not
    // go through it and keep working.
    host.missing = { "user32.dll" };
    CDirectInputSystem &raw = Start(true, false);
    EXPECT_FALSE(raw.UsesRawInput());
    ASSERT_EQ(1u, log.Errors().size());
    EXPECT_EQ("Unable to initialize RawInput API (library hooks are not available) - switching to DirectInput.\n",
              log.Errors()[0]);
    CSwitchInput &key = Switch("KEY_S");
    SendKey(0x1F, false);
    EXPECT_TRUE(PollUntil([&] { return key.value == 1; })) << "keys still read through DirectInput";
    SendKey(0x1F, true);
    EXPECT_TRUE(PollUntil([&] { return key.value == 0; }));
  }

  TEST_F(WinSystemHostTest, WmiDeviceQueryAnswers)
  {
    // This test uses the host directly without starting a back end, so it has to initialise COM on
    // its thread itself. The inner block releases both interfaces before COM is shut down.
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    {
      WI::IWbemServices *services = nullptr;
      ASSERT_TRUE(SUCCEEDED(host.ConnectWmi("\\\\.\\root\\cimv2", &services)));
      ASSERT_NE(nullptr, services);
      EXPECT_TRUE(SUCCEEDED(services->SetProxyBlanket()));
      WI::IWbemEnumerator *enumerator = nullptr;
      ASSERT_TRUE(SUCCEEDED(services->CreateInstanceEnum("Win32_PNPEntity", &enumerator)));
      ASSERT_NE(nullptr, enumerator);
      std::vector<std::string> ids;
      bool ended = false;
      // Bounds the loop so that an enumeration that never ends fails the check below instead of
      // hanging the run.
      for (int batch = 0; batch < 1000 && !ended; ++batch)
      {
        const size_t before = ids.size();
        const WI::HRESULT hr = enumerator->Next(10000, 20, ids);
        EXPECT_TRUE(SUCCEEDED(hr)) << hr;
        // Next appends to the same list, so a batch that leaves its size unchanged marks the end,
        // as does a failed call.
        ended = FAILED(hr) || ids.size() == before;
      }
      EXPECT_TRUE(ended) << "the enumeration comes to an end";
      enumerator->Release();
      services->Release();
    }
    CoUninitialize();
  }

  // Writes a key under HKEY_LOCAL_MACHINE with the given string values.
  bool WriteKey(const std::string &path, const std::map<std::string, std::string> &values)
  {
    // RegCreateKeyExA also creates the missing keys along the path and opens a key that already
    // exists, so callers can name a deep path directly.
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
      return false;
    bool ok = true;
    // Stops writing after the first failure but still reaches the close below. The stored size
    // counts the terminating zero, as REG_SZ data requires.
    for (const auto &[name, value] : values)
      ok = ok && RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                                DWORD(value.size() + 1)) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
  }

  TEST_F(WinSystemHostTest, RawInputDevicesNamedFromTheRegistry)
  {
    const std::string kEnum = "SYSTEM\\CurrentControlSet\\Enum\\";
    // The roots of everything this test writes. A path written below that lies outside them would
    // stay behind in the registry.
    const char *const kTrees[] = { "VelmoranteTest", "HID\\VelmoranteTestMouse", "USB\\VelmoranteTestUsb" };
    auto removeTrees = [&] {
      // Deletes each tree with its subkeys. Results are ignored because a tree may not exist yet.
      for (const char *tree : kTrees)
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, (kEnum + tree).c_str());
    };
    // Clears keys left by an earlier run that ended before its own clean-up.
    removeTrees();
    // Keyboards with their own descriptions; a HID mouse whose description
    // sits with its USB parent.
    const std::string longest = "@keyboard.inf;" + std::string(245, 'k');   // 259 characters
    // The chain stops at the first key that cannot be written. The descriptions probe the limits:
    // 259 characters are accepted and 260 are not, and of an accepted one only the part after the
    // last semicolon becomes the name.
    const bool written =
      WriteKey(kEnum + "VelmoranteTest\\KBD_0001\\inst1", { { "DeviceDesc", "@keyboard.inf,%kbd%;Velmorante Keyboard" } }) &&
      WriteKey(kEnum + "VelmoranteTest\\KBD_0002\\inst2", { { "DeviceDesc", longest } }) &&
      WriteKey(kEnum + "VelmoranteTest\\KBD_0003\\inst3", { { "DeviceDesc", std::string(260, 'k') } }) &&
      WriteKey(kEnum + "VelmoranteTest\\KBD_0004\\inst4", { { "DeviceDesc", "no;" + std::string(256, 'k') } }) &&
      WriteKey(kEnum + "HID\\VelmoranteTestMouse\\7&2f1e&0&0000", { { "Service", "mouhid" } }) &&
      WriteKey(kEnum + "USB\\VelmoranteTestUsb\\5&abc&0&1",
               { { "ParentIdPrefix", "7&2f1e" }, { "DeviceDesc", "Velmorante Mouse" } });
    if (!written)
    {
      // Some of the keys may have been written before the failure, so they are removed before
      // skipping.
      removeTrees();
      GTEST_SKIP() << "the machine's device keys cannot be written here";
    }

    // The parts between the # signs match the key HID\VelmoranteTestMouse\7&2f1e&0&0000. That key
    // has no description; its instance begins with 7&2f1e, the ParentIdPrefix of the USB key,
    // which supplies "Velmorante Mouse".
    host.namesByType[RIM_TYPEMOUSE] =
      "\\\\?\\HID#VelmoranteTestMouse#7&2f1e&0&0000#{378de44c-56ef-11d1-bc8c-00a0c91405dd}";
    const struct
    {
      const char *key;
      std::string name;
    } cases[] = {
      { "KBD_0001#inst1", "Velmorante Keyboard" },
      { "KBD_0002#inst2", std::string(245, 'k') },
      { "KBD_0003#inst3", "Unknown Keyboard" },            // longer than a description may be: not cut
      { "KBD_0004#inst4", std::string(254, 'k') },          // the name itself is cut to 254
      { "KBD_0009#inst9", "Unknown Keyboard" },            // no key
    };
    for (const auto &c : cases)
    {
      // Set before each Start, since the names are looked up while the devices are listed. All
      // keyboards get this name, so checking index 0 is enough.
      host.namesByType[RIM_TYPEKEYBOARD] =
        std::string("\\\\?\\VelmoranteTest#") + c.key + "#{884b96c3-56ef-11d1-bc8c-00a0c91405dd}";
      CDirectInputSystem &raw = Start(true, false);
      ASSERT_TRUE(raw.UsesRawInput());
      ASSERT_NE(nullptr, raw.KeyboardInfo(0));
      EXPECT_EQ(c.name, raw.KeyboardInfo(0)->name) << c.key;
      ASSERT_NE(nullptr, raw.MouseInfo(0));
      EXPECT_STREQ("Velmorante Mouse", raw.MouseInfo(0)->name);
    }
    removeTrees();

    // Without the keys the devices keep the default names.
    CDirectInputSystem &unnamed = Start(true, false);
    // The replaced device names are still in force here, so only the missing registry keys can
    // account for the default name.
    ASSERT_NE(nullptr, unnamed.MouseInfo(0));
    EXPECT_STREQ("Unknown Mouse", unnamed.MouseInfo(0)->name);
  }
}

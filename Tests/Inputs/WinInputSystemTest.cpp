// The Windows input back end against a scripted in-process host: start-up and
// its failures, the key table, DirectInput keyboard, mouse and joysticks,
// RawInput devices with their registry names and reports, XInput pads found
// through WMI, the window link with its access modes, the message queue and
// clean-up.

#include "Inputs/FakeWinInputHost.h"
#include "Inputs/WinInputSystem.h"
#include "Util/NewConfig.h"
#include "Util/RecordingLogger.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
  using namespace VelmoranteTest;

  const std::set<std::string> kRawEntries = { "GetRawInputDeviceList", "GetRawInputDeviceInfoA",
                                              "RegisterRawInputDevices", "GetRawInputData" };
  const std::set<std::string> kXInputEntries = { "XInputGetCapabilities", "XInputGetState", "XInputSetState" };

  // Each test gets a fresh fixture, so it scripts host first and then calls Make or Start:
  // start-up looks up libraries and lists devices, and a device added later would not be among
  // those found. After that the pattern is to set device state or queue messages, call Poll, and
  // read the result through the system's query methods.
  class WinInputSystemTest : public ::testing::Test
  {
  protected:
    // Runs once for the whole suite. The hint is given default priority, so a video driver named
    // in the environment still wins over the dummy one.
    static void SetUpTestSuite()
    {
      // Polling drains SDL's event queue as well.
      SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_DEFAULT);
      ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
    }

    // The starting point is a machine with both RawInput and XInput complete. Tests of missing
    // libraries clear or replace these entries before they start the system.
    void SetUp() override
    {
      host.AddLibrary("user32.dll", kRawEntries);
      host.AddLibrary("xinput1_3.dll", kXInputEntries);
    }

    // The new system is constructed before the assignment destroys the previous one, so for a
    // moment both exist on the same host. Tests that count releases therefore reset system
    // themselves first, or rely on the old one having nothing left to release.
    CDirectInputSystem &Make(bool rawInput, bool xInput)
    {
      system = std::make_unique<CDirectInputSystem>(config, nullptr, rawInput, xInput, host);
      return *system;
    }

    // EXPECT is used here because ASSERT cannot be used in a function that returns a value. A
    // failed start is recorded, but the test goes on with the system it got.
    CDirectInputSystem &Start(bool rawInput = false, bool xInput = false)
    {
      Make(rawInput, xInput);
      EXPECT_TRUE(system->Initialize());
      return *system;
    }

    // A RawInput keyboard or mouse with a device name.
    void AddRaw(HANDLE handle, uint32_t type, const std::string &name)
    {
      // The order of these calls matters: the system numbers keyboards and mice from the end of
      // the list, so the device added last gets number 0.
      RAWINPUTDEVICELIST entry;
      entry.hDevice = handle;
      entry.dwType = type;
      host.rawDevices.push_back(entry);
      host.rawNames[handle] = name;
    }

    // Queues a WM_INPUT message with its report.
    void QueueReport(const RAWINPUT &input, uint32_t size = sizeof(RAWINPUT), uint32_t copied = 0)
    {
      // The message carries this handle in lParam, and the report is looked up by it. Numbering by
      // the count of stored reports keeps the handles apart: 100 for the first report in an empty
      // host, then 101. A report with the default size and copied left at 0 is read normally;
      // other values are for the tests of dropped and oversized reports.
      const HRAWINPUT handle = HRAWINPUT(100 + host.reports.size());
      host.reports[handle] = { input, size, copied };
      MSG msg;
      msg.message = WM_INPUT;
      msg.lParam = handle;
      host.messages.push_back(msg);
    }

    // The make code is the keyboard scan code. Flags of 0 mean a press, RI_KEY_BREAK a release,
    // and RI_KEY_E0 picks the extended key that shares a code with another one.
    static RAWINPUT Key(HANDLE device, uint16_t makeCode, uint16_t flags)
    {
      RAWINPUT r;
      r.dwType = RIM_TYPEKEYBOARD;
      r.hDevice = device;
      r.MakeCode = makeCode;
      r.Flags = flags;
      return r;
    }

    // Movement is relative, because usFlags keeps its default; a test of absolute movement sets
    // that flag on the returned report.
    static RAWINPUT Mouse(HANDLE device, int dx, int dy, uint16_t buttons = 0, int16_t wheel = 0)
    {
      RAWINPUT r;
      r.dwType = RIM_TYPEMOUSE;
      r.hDevice = device;
      r.lLastX = dx;
      r.lLastY = dy;
      // Windows delivers wheel movement as one more button flag, with the distance in
      // usButtonData. A wheel value of 0 leaves the flag out, so the report then carries no wheel
      // event.
      r.usButtonFlags = uint16_t(buttons | (wheel != 0 ? RI_MOUSE_WHEEL : 0));
      // The field is unsigned but holds a signed distance: -120 is stored as 65416 and must be
      // read back as a 16-bit signed value.
      r.usButtonData = uint16_t(wheel);
      return r;
    }

    // With numbering from the end of the list, handle 2 becomes keyboard 0 and handle 1 keyboard
    // 1, while handle 4 becomes mouse 0 and handle 3 mouse 1. Tests queue reports by handle but
    // query by number, so both views are needed to follow them.
    void StandardRawDevices()
    {
      AddRaw(1, RIM_TYPEKEYBOARD, "\\\\?\\HID#VID_0001&PID_0001#kbd1#{class}");
      AddRaw(2, RIM_TYPEKEYBOARD, "\\\\?\\HID#VID_0001&PID_0002#kbd2#{class}");
      AddRaw(3, RIM_TYPEMOUSE, "\\\\?\\HID#VID_0002&PID_0001#mse1#{class}");
      AddRaw(4, RIM_TYPEMOUSE, "\\\\?\\HID#VID_0002&PID_0002#mse2#{class}");
    }

    // Needs a system made beforehand, since it looks the name up there. An unknown name gives -1.
    int KeyIndex(const char *name) { return system->FindKeyByName(name); }

    Util::Config::Node config{ "Global" };
    FakeWinInputHost host;
    // Declared last so that it is destroyed first: its clean-up still calls into host, which has
    // to be alive at that point.
    std::unique_ptr<CDirectInputSystem> system;
  };

  TEST_F(WinInputSystemTest, NameFollowsTheModes)
  {
    struct Case
    {
      bool rawInput, xInput;
      const char *name;
    };
    // Initialize is not called, so the name has to follow from the two constructor flags alone.
    for (const Case &c : { Case{ false, false, "DirectInput" }, Case{ false, true, "Xinput" },
                           Case{ true, false, "RawInput/DirectInput" }, Case{ true, true, "RawInput/XInput" } })
      EXPECT_STREQ(Make(c.rawInput, c.xInput).name, c.name);
  }

  // The blocks share one host and run in order. Each sets the result it wants to fail and puts
  // back what the block before it changed, and the counters are zeroed where an earlier block has
  // already raised them.
  TEST_F(WinInputSystemTest, StartUpAndItsFailures)
  {
    {
      CLogCapture log;
      Start();
      EXPECT_EQ(host.directInput.version, 0x0800u);
      EXPECT_EQ(host.directInput.instance, 0x400000u);
      EXPECT_TRUE(log.Errors().empty());
      system.reset();
      EXPECT_EQ(host.comUninits, 1) << "COM started here is released";
      EXPECT_EQ(host.directInput.releases, 1);
    }
    {
      // COM started elsewhere in another mode is accepted but not released.
      host.comResult = RPC_E_CHANGED_MODE;
      // Back to 0, since the first block left it at 1. When CoInitializeEx reports a changed mode
      // it takes no reference, so a CoUninitialize from here would end COM for whoever did start
      // it.
      host.comUninits = 0;
      Start();
      system.reset();
      EXPECT_EQ(host.comUninits, 0);
    }
    {
      CLogCapture log;
      host.comResult = E_ACCESSDENIED;
      EXPECT_FALSE(Make(false, false).Initialize());
      ASSERT_EQ(log.Errors().size(), 1u);
      // The code is logged as a signed number: E_ACCESSDENIED is 0x80070005, which reads as
      // -2147024891 in 32 bits. E_FAIL, 0x80004005, becomes -2147467259 in the same way.
      EXPECT_EQ(log.Errors()[0], "Unable to initialize COM (error -2147024891).\n");
    }
    {
      CLogCapture log;
      host.comResult = DI_OK;
      // Make below also destroys the system whose COM start was refused. The count of exactly 1
      // further down shows that this one released nothing, because it had never gained COM.
      host.comUninits = 0;
      host.directInput.initResult = E_FAIL;
      host.directInput.releases = 0;
      EXPECT_FALSE(Make(false, false).Initialize());
      ASSERT_EQ(log.Errors().size(), 1u);
      EXPECT_EQ(log.Errors()[0], "Unable to initialize DirectInput API (error -2147467259) - is DirectX 8 or later installed?\n");
      // A failing Initialize gives back COM and DirectInput at once, without waiting for the
      // destructor. It must also mark them as gone, or the reset below would release them a second
      // time.
      EXPECT_EQ(host.comUninits, 1);
      EXPECT_EQ(host.directInput.releases, 1);
      system.reset();
      EXPECT_EQ(host.comUninits, 1) << "released once";
      EXPECT_EQ(host.directInput.releases, 1);
    }
    {
      CLogCapture log;
      host.directInput.initResult = DI_OK;
      host.displayOk = false;
      // RawInput needs its devices here. With an empty list, start-up would first log a switch to
      // DirectInput, and the display error would not be the single message.
      StandardRawDevices();
      EXPECT_FALSE(Make(true, false).Initialize());
      ASSERT_EQ(log.Errors().size(), 1u);
      EXPECT_EQ(log.Errors()[0], "Unable to read current display settings\n");
    }
  }

  TEST_F(WinInputSystemTest, MissingLibrariesSwitchToDirectInput)
  {
    CLogCapture log;
    host.libraries.clear();
    // Two of the four RawInput functions are missing, which is enough to leave RawInput mode
    // although the library itself loads.
    host.AddLibrary("user32.dll", { "GetRawInputDeviceList", "GetRawInputData" });
    // This library lacks XInputGetCapabilities. The complete xinput1_3.dll added next is there to
    // show that the search ends at the first library that loads, whether or not it is usable.
    host.AddLibrary("xinput1_4.dll", { "XInputGetState", "XInputSetState" });
    host.AddLibrary("xinput1_3.dll", kXInputEntries);
    StandardRawDevices();
    Start(true, true);
    EXPECT_FALSE(system->UsesRawInput());
    EXPECT_FALSE(system->UsesXInput()) << "the first library found lacks an entry point: no other is tried";
    EXPECT_EQ(host.loaded, (std::vector<std::string>{ "user32.dll", "xinput1_4.dll" }));
    ASSERT_EQ(log.Errors().size(), 3u);
    EXPECT_EQ(log.Errors()[0],
              "Unable to initialize RawInput API (library hooks are not available) - switching to DirectInput.\n");
    EXPECT_EQ(log.Errors()[1], "XInput not found. Tried: xinput1_4.dll, xinput1_3.dll, xinput9_1_0.dll.");
    EXPECT_EQ(log.Errors()[2], "Falling back on DirectInput.");
    // A count of -1 means that the devices cannot be told apart. Queries then use device number
    // -1, which stands for the system keyboard or mouse as a whole.
    EXPECT_EQ(system->KeyboardCount(), -1);
    EXPECT_EQ(host.directInput.keyboard.format, DataFormat::Keyboard);
    EXPECT_EQ(host.directInput.mouse.format, DataFormat::Mouse2);
    // Relative mode: the device reports movement since the last read, and the system adds it up
    // into a position.
    EXPECT_FALSE(host.directInput.mouse.absolute);

    // The second library is taken when the first is missing.
    host.libraries.erase("xinput1_4.dll");
    // Cleared so that the list holds the second start alone. It records attempts, failed ones
    // included: xinput1_4.dll shows up below although it has just been removed.
    host.loaded.clear();
    Start(false, true);
    EXPECT_TRUE(system->UsesXInput());
    EXPECT_EQ(host.loaded, (std::vector<std::string>{ "xinput1_4.dll", "xinput1_3.dll" }));
  }

  TEST_F(WinInputSystemTest, KeyTableAndTheDirectInputKeyboard)
  {
    Start();
    // The index one past the last key gives a null pointer, so callers can walk the table without
    // knowing its length.
    EXPECT_EQ(system->KeyNameOf(CDirectInputSystem::NumKeys), nullptr);
    EXPECT_STREQ(system->KeyNameOf(106), "PRINT");
    EXPECT_EQ(KeyIndex("return"), 2);
    EXPECT_EQ(KeyIndex("CLEAR"), -1) << "not a key of this back end";
    // Two rules of the table are checked for each entry. Its name must be one that CInputSystem
    // accepts, or a mapping could not refer to it; and looking the name up must lead back to the
    // same index, which fails if two entries share a name.
    for (int i = 0; i < CDirectInputSystem::NumKeys; ++i)
    {
      bool known = false;
      for (int v = 0; v < NUM_VALID_KEYS && !known; ++v)
        known = std::string(CInputSystem::ValidKeyName(v)) == system->KeyNameOf(i);
      EXPECT_TRUE(known) << system->KeyNameOf(i);
      EXPECT_EQ(KeyIndex(system->KeyNameOf(i)), i);
    }

    // DirectInput marks a held key with the high bit of its byte. Testing the byte for nonzero
    // instead would wrongly report Z as down.
    host.directInput.keyboard.keys[0x1E] = 0x80;   // A
    host.directInput.keyboard.keys[0x2C] = 0x01;   // Z, without the down bit
    ASSERT_TRUE(system->Poll());
    EXPECT_TRUE(system->KeyDown(-1, KeyIndex("A")));
    EXPECT_FALSE(system->KeyDown(-1, KeyIndex("Z")));
    // Starts as false, so the check passes only if the source both reports success and writes
    // true. The source sees the state read by the poll above.
    bool on = false;
    CInputSource *a = system->ParseSource("KEY_A", false);
    EXPECT_TRUE(a->ReadAsSwitch(on) && on);
  }

  TEST_F(WinInputSystemTest, DirectInputMouseMovesWithinTheDisplay)
  {
    Start();
    // The pointer's range becomes x from 10 to 410 and y from 20 to 320, the far edges included.
    system->SetDisplayGeom(10, 20, 400, 300);
    host.cursorOk = false;   // the mouse's own position is used
    FakeDevice &mouse = host.directInput.mouse;

    // From 0, the movement leads to 50 and 30, both inside the display. One wheel notch is 120
    // units and moves the wheel axis by 5, so 120 gives 5 and the -120 of the next poll brings it
    // back to 0.
    mouse.mouse.lX = 50;
    mouse.mouse.lY = 30;
    mouse.mouse.lZ = 120;
    mouse.mouse.rgbButtons[1] = 0x80;
    ASSERT_TRUE(system->Poll());
    EXPECT_EQ(system->MouseAxisPosition(-1, 0), 50) << "clamped into 10..410 from 0 then moved";
    EXPECT_EQ(system->MouseAxisPosition(-1, 1), 30);
    EXPECT_EQ(system->MouseAxisPosition(-1, 2), 5);
    EXPECT_EQ(system->MouseWheelStep(-1), 1);
    EXPECT_TRUE(system->MouseButtonDown(-1, 2)) << "byte 1 is the right button";
    EXPECT_FALSE(system->MouseButtonDown(-1, 1));

    // Both moves overshoot and stop at an edge: x at 10 + 400 = 410 and y at 20.
    mouse.mouse.lX = 5000;
    mouse.mouse.lY = -5000;
    mouse.mouse.lZ = -120;
    ASSERT_TRUE(system->Poll());
    EXPECT_EQ(system->MouseAxisPosition(-1, 0), 410);
    EXPECT_EQ(system->MouseAxisPosition(-1, 1), 20);
    EXPECT_EQ(system->MouseAxisPosition(-1, 2), 0);
    EXPECT_EQ(system->MouseWheelStep(-1), -1);
    ASSERT_TRUE(system->Poll());
    EXPECT_EQ(system->MouseWheelStep(-1), 0);
    for (int i = 0; i < 30; ++i)
    {
      // Movement is set afresh before each poll. 240 adds 10, so the limit is reached after ten
      // rounds and the other twenty must leave it at 100.
      mouse.mouse.lZ = 240;
      ASSERT_TRUE(system->Poll());
    }
    EXPECT_EQ(system->MouseAxisPosition(-1, 2), 100) << "the wheel stops at 100";

    // With the cursor available, its client position is the pointer.
    host.cursorOk = true;
    // The screen position minus the client area's origin: 300 - 100 = 200 and 200 - 50 = 150. No
    // poll comes between, so the combined pointer is read from the cursor at the moment of the
    // query.
    host.cursorX = 300;
    host.cursorY = 200;
    host.clientX = 100;
    host.clientY = 50;
    EXPECT_EQ(system->MouseAxisPosition(-1, 0), 200);
    EXPECT_EQ(system->MouseAxisPosition(-1, 1), 150);
  }

  TEST_F(WinInputSystemTest, LostDevicesAreAcquiredAgainOrLeftUnreadThisPoll)
  {
    FakeDevice &stick = host.directInput.AddJoystick(7, u"Stick");
    stick.caps.dwButtons = 2;
    stick.objects = { { ObjectType::XAxis, DIDFT_ABSAXIS, 0, "X" } };
    Start();
    ASSERT_TRUE(system->Poll());   // the window link acquires every device
    FakeDevice &keyboard = host.directInput.keyboard;
    FakeDevice &mouse = host.directInput.mouse;

    // Lost twice, then back: the state is read.
    keyboard.calls.clear();
    keyboard.pollResults = { DIERR_INPUTLOST };
    // The results are used up in order. Acquire is repeated as long as it answers DIERR_INPUTLOST,
    // so three calls are expected; a different error ends the attempts, as the loop further down
    // shows.
    keyboard.acquireResults = { DIERR_INPUTLOST, DIERR_INPUTLOST, DI_OK };
    keyboard.keys[0x1E] = 0x80;
    ASSERT_TRUE(system->Poll());
    EXPECT_EQ(std::count(keyboard.calls.begin(), keyboard.calls.end(), "Acquire"), 3);
    EXPECT_TRUE(system->KeyDown(-1, KeyIndex("A")));

    // Another program has the keyboard: nothing more is read this poll.
    for (HRESULT hr : { DIERR_NOTACQUIRED, E_ACCESSDENIED, DIERR_OTHERAPPHASPRIO, DIERR_INVALIDPARAM })
    {
      keyboard.pollResults = { E_FAIL };
      keyboard.acquireResults = { hr };
      // Emptied so that a call recorded afterwards must come from this poll. The keyboard is read
      // before the mouse and joysticks, so giving up on it leaves both untouched, and they keep
      // the state of an earlier poll.
      mouse.calls.clear();
      stick.calls.clear();
      stick.joystick.rgbButtons[0] = 0x80;
      ASSERT_TRUE(system->Poll());
      EXPECT_TRUE(mouse.calls.empty()) << hr;
      EXPECT_TRUE(stick.calls.empty()) << hr;
    }

    // A joystick that cannot be read reads as released.
    ASSERT_TRUE(system->Poll());
    EXPECT_TRUE(system->JoystickButtonDown(0, 0));
    stick.pollResults = { E_FAIL };
    stick.acquireResults = { DIERR_OTHERAPPHASPRIO };
    // The value must not come through. The whole state is put to rest when the joystick cannot be
    // read, so neither the held button nor a moved axis can stay stuck.
    stick.joystick.lX = 1234;
    ASSERT_TRUE(system->Poll());
    EXPECT_FALSE(system->JoystickButtonDown(0, 0));
    EXPECT_EQ(system->JoystickAxisPosition(0, 0), 0);
    EXPECT_FALSE(system->JoystickHatPoints(0, 0, POVDirUp));
  }

  TEST_F(WinInputSystemTest, RawInputDevicesAreNamedFromTheRegistry)
  {
    // The registry path is built from the device name: the prefix and the class part at the end
    // are dropped, and each # becomes a backslash. \\?\ACPI#PNP0303#4&1#{...} leads to
    // ACPI\PNP0303\4&1 below this key. Both spellings of the prefix are accepted.
    const std::string enumPath = "SYSTEM\\CurrentControlSet\\Enum\\";
    AddRaw(1, RIM_TYPEKEYBOARD, "\\\\?\\ACPI#PNP0303#4&1#{884b96c3}");
    AddRaw(2, RIM_TYPEKEYBOARD, "\\??\\ACPI#PNP0304#4&2#{884b96c3}");
    AddRaw(3, RIM_TYPEKEYBOARD, "\\\\?\\Root#RDP_KBD#0000#{884b96c3}");
    AddRaw(4, RIM_TYPEMOUSE, "\\\\?\\HID#VID_046D&PID_C077#7&3a&0&0000#{378de44c}");
    AddRaw(5, RIM_TYPEMOUSE, "\\\\?\\ACPI#PNP0F13#4&5#{378de44c}");
    AddRaw(6, RIM_TYPEHID, "\\\\?\\HID#VID_1234&PID_0001#9&1#{4d1e55b2}");
    AddRaw(7, RIM_TYPEKEYBOARD, "no prefix");
    // A description starting with @ names a resource first; the readable text begins after the
    // semicolon, and that part alone is kept.
    host.registry[enumPath + "ACPI\\PNP0303\\4&1"]["DeviceDesc"] = "@keyboard.inf,%ps2%;Standard PS/2 Keyboard";
    host.registry[enumPath + "ACPI\\PNP0304\\4&2"]["DeviceDesc"] = "Plain Keyboard";
    // This HID mouse has no description of its own, so the USB devices are searched for the
    // parent. The match is by ParentIdPrefix: 7&3a&0 begins the instance 7&3a&0&0000, while 8& in
    // the other entry does not.
    host.registry[enumPath + "HID\\VID_046D&PID_C077\\7&3a&0&0000"]["HardwareID"] = "HID";
    host.registry[enumPath + "USB\\VID_046D&PID_C077\\5&1"]["ParentIdPrefix"] = "7&3a&0";
    host.registry[enumPath + "USB\\VID_046D&PID_C077\\5&1"]["DeviceDesc"] = "@msmouse.inf;USB Optical Mouse";
    host.registry[enumPath + "USB\\VID_0000&PID_0000\\5&9"]["ParentIdPrefix"] = "8&";
    host.registry[enumPath + "ACPI\\PNP0F13\\4&5"]["Service"] = "i8042prt";

    CLogCapture log;
    Start(true, false);
    EXPECT_TRUE(system->UsesRawInput());
    // Handles 1, 2 and 7 remain. Handle 7 has no usable prefix but still counts, under the general
    // name, and handle 6 is neither a keyboard nor a mouse.
    ASSERT_EQ(system->KeyboardCount(), 3) << "the remote-desktop keyboard is left out";
    EXPECT_STREQ(system->KeyboardInfo(0)->name, "Unknown Keyboard") << "the last entry comes first";
    EXPECT_STREQ(system->KeyboardInfo(1)->name, "Plain Keyboard");
    EXPECT_STREQ(system->KeyboardInfo(2)->name, "Standard PS/2 Keyboard");
    ASSERT_EQ(system->MouseCount(), 2);
    EXPECT_STREQ(system->MouseInfo(0)->name, "Unknown Mouse") << "no description and not a HID device";
    EXPECT_STREQ(system->MouseInfo(1)->name, "USB Optical Mouse") << "from its USB parent";
    EXPECT_EQ(system->MouseInfo(2), nullptr);
    ASSERT_FALSE(log.Debug().empty());
    EXPECT_EQ(log.Debug().back(), "RawInput - found 3 keyboards and 2 mice");
    EXPECT_EQ(host.openKeys, 0) << "every key opened is closed";
    EXPECT_EQ(host.directInput.keyboard.calls.size(), 0u) << "no DirectInput keyboard in RawInput mode";
  }

  TEST_F(WinInputSystemTest, RawInputWithoutAMouseFallsBackToDirectInput)
  {
    // Three keyboards without a mouse are not enough: both kinds go to DirectInput together, as
    // the calls checked below show.
    AddRaw(1, RIM_TYPEKEYBOARD, "\\\\?\\A#1#1#x");
    AddRaw(2, RIM_TYPEKEYBOARD, "\\\\?\\A#2#2#x");
    AddRaw(3, RIM_TYPEKEYBOARD, "\\\\?\\A#3#3#x");
    Start(true, false);
    EXPECT_FALSE(system->UsesRawInput());
    EXPECT_EQ(system->KeyboardCount(), -1);
    EXPECT_EQ(system->MouseCount(), -1);
    EXPECT_EQ(system->KeyboardInfo(0), nullptr);
    EXPECT_FALSE(host.directInput.keyboard.calls.empty());
    EXPECT_FALSE(host.directInput.mouse.calls.empty());

    CLogCapture log;
    // An empty device list takes the same path as a failed query, with the host's last error in
    // the message.
    host.rawDevices.clear();
    Start(true, false);
    EXPECT_FALSE(system->UsesRawInput());
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0],
              "Unable to query RawInput API for attached devices (error 5) - switching to DirectInput.\n");
  }

  TEST_F(WinInputSystemTest, RawInputReportsDriveEachKeyboardAndMouse)
  {
    StandardRawDevices();
    Start(true, false);
    system->SetDisplayGeom(0, 0, 496, 384);
    const int a = KeyIndex("A"), up = KeyIndex("UP");
    // The last devices listed come first: keyboard 0 is handle 2.
    QueueReport(Key(2, 0x1E, 0));
    QueueReport(Key(1, 0x48, RI_KEY_E0));   // the arrow key, not the keypad's 8
    QueueReport(Key(1, 0x2A, RI_KEY_E0));   // fake shift of an extended key: ignored
    QueueReport(Key(99, 0x10, 0));          // unknown keyboard
    ASSERT_TRUE(system->Poll());
    EXPECT_TRUE(system->KeyDown(0, a));
    EXPECT_FALSE(system->KeyDown(1, a));
    EXPECT_TRUE(system->KeyDown(1, up));
    EXPECT_FALSE(system->KeyDown(1, KeyIndex("KEYPAD8")));
    EXPECT_FALSE(system->KeyDown(0, KeyIndex("Q")));
    EXPECT_FALSE(system->KeyDown(1, KeyIndex("LEFTSHIFT")));
    // This includes the message from the unknown keyboard, whose report changed no key.
    EXPECT_EQ(host.dispatched.size(), 4u) << "every message is dispatched";

    // A key stays down across polls until a break report for the same keyboard arrives.
    QueueReport(Key(2, 0x1E, RI_KEY_BREAK));
    ASSERT_TRUE(system->Poll());
    EXPECT_FALSE(system->KeyDown(0, a));

    // Mice: relative movement clamped to the display, buttons with the
    // "down" flag winning, the combined buttons the OR of all mice.
    QueueReport(Mouse(4, 100, 50, RI_MOUSE_LEFT_BUTTON_DOWN | RI_MOUSE_LEFT_BUTTON_UP));
    // This mouse stops at the display edges: -30 becomes 0 and 900 becomes 384. The wheel's 240
    // counts as 10 on the axis but as a single step, since a step gives just the direction.
    QueueReport(Mouse(3, -30, 900, RI_MOUSE_BUTTON_5_DOWN, 240));
    ASSERT_TRUE(system->Poll());
    EXPECT_EQ(system->MouseAxisPosition(0, 0), 100);
    EXPECT_EQ(system->MouseAxisPosition(0, 1), 50);
    EXPECT_EQ(system->MouseAxisPosition(1, 0), 0);
    EXPECT_EQ(system->MouseAxisPosition(1, 1), 384);
    // The combined mouse keeps its own position and adds the movement of both mice: 100 - 30 = 70.
    // It is not derived from their clamped positions, which would have given 100.
    EXPECT_EQ(system->MouseAxisPosition(-1, 0), 70);
    EXPECT_EQ(system->MouseAxisPosition(-1, 1), 384);
    EXPECT_EQ(system->MouseAxisPosition(1, 2), 10);
    EXPECT_EQ(system->MouseAxisPosition(-1, 2), 10);
    EXPECT_EQ(system->MouseWheelStep(1), 1);
    EXPECT_EQ(system->MouseWheelStep(0), 0);
    EXPECT_EQ(system->MouseWheelStep(-1), 1);
    EXPECT_TRUE(system->MouseButtonDown(0, 0));
    EXPECT_TRUE(system->MouseButtonDown(1, 4));
    EXPECT_TRUE(system->MouseButtonDown(-1, 0));
    EXPECT_TRUE(system->MouseButtonDown(-1, 4));
    EXPECT_FALSE(system->MouseButtonDown(2, 0));
    ASSERT_TRUE(system->Poll());
    EXPECT_EQ(system->MouseWheelStep(-1), 0) << "a step lasts one poll";

    // The combined left button goes up because no mouse holds it now. Button index 4 stays down,
    // since mouse 1 has not released it.
    QueueReport(Mouse(4, 0, 0, RI_MOUSE_LEFT_BUTTON_UP));
    ASSERT_TRUE(system->Poll());
    EXPECT_FALSE(system->MouseButtonDown(0, 0));
    EXPECT_FALSE(system->MouseButtonDown(-1, 0));
    EXPECT_TRUE(system->MouseButtonDown(-1, 4));

    // An absolute report maps the desktop onto client coordinates.
    host.clientX = 100;
    host.clientY = 40;
    // Absolute coordinates run from 0 to 65535 across the desktop. 65535 becomes 1920 and 32767
    // becomes 539, the fraction being cut off; then the client origin is subtracted. The result of
    // 1820 lies beyond the 496 wide display, so this path does not clamp to it.
    RAWINPUT absolute = Mouse(3, 65535, 32767);
    absolute.usFlags = MOUSE_MOVE_ABSOLUTE;
    QueueReport(absolute);
    ASSERT_TRUE(system->Poll());
    EXPECT_EQ(system->MouseAxisPosition(1, 0), 1920 - 100);
    EXPECT_EQ(system->MouseAxisPosition(1, 1), 539 - 40);
    EXPECT_EQ(system->MouseAxisPosition(-1, 0), 1820);

    // A report whose size changes between the calls is dropped; one larger
    // than 4 KB is read whole.
    QueueReport(Key(2, 0x1F, 0), sizeof(RAWINPUT), sizeof(RAWINPUT) - 1);
    QueueReport(Key(2, 0x20, 0), 6000);
    // Too short to hold a key report. The good report queued between two bad ones shows that
    // dropping one does not stop the reading of the next.
    QueueReport(Key(2, 0x21, 0), 4);
    ASSERT_TRUE(system->Poll());
    EXPECT_FALSE(system->KeyDown(0, KeyIndex("S")));
    EXPECT_TRUE(system->KeyDown(0, KeyIndex("D")));
    EXPECT_FALSE(system->KeyDown(0, KeyIndex("F"))) << "shorter than a report";
  }

  TEST_F(WinInputSystemTest, MessageQueueQuitAndFailedGets)
  {
    StandardRawDevices();
    Start(false, false);
    // One failed get is passed over: the poll goes on, and both queued messages are still
    // dispatched in their order.
    host.failingGets = 1;
    MSG other;
    other.message = WM_OTHER;
    host.messages.push_back(other);
    RAWINPUT key = Key(2, 0x1E, 0);
    QueueReport(key);
    ASSERT_TRUE(system->Poll());
    EXPECT_EQ(host.dispatched, (std::vector<uint32_t>{ WM_OTHER, WM_INPUT }));
    EXPECT_FALSE(system->KeyDown(-1, KeyIndex("A"))) << "WM_INPUT is read in RawInput mode only";

    MSG quit;
    quit.message = WM_QUIT;
    host.messages.push_back(quit);
    host.messages.push_back(other);
    EXPECT_FALSE(system->Poll());
    EXPECT_EQ(host.messages.size(), 1u) << "the quit ends the poll at once";

    SDL_Event e;
    std::memset(&e, 0, sizeof(e));
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
    // Removes the message left behind by the quit above, so that the SDL event alone ends the next
    // poll. The event is taken from the queue there, and the poll after it succeeds again.
    host.messages.clear();
    EXPECT_FALSE(system->Poll());
    EXPECT_TRUE(system->Poll());
  }

  TEST_F(WinInputSystemTest, WindowLinkSetsUpAccessByMouseGrab)
  {
    StandardRawDevices();
    host.directInput.AddJoystick(9, u"Wheel").objects = { { ObjectType::XAxis, DIDFT_ABSAXIS, 0, "X" } };
    host.cursorX = 150;
    host.cursorY = 90;
    Start(true, false);
    EXPECT_EQ(host.cursorShown, (std::vector<bool>{ false })) << "the grabbed pointer is hidden in RawInput mode";
    EXPECT_TRUE(host.registrations.empty()) << "nothing before the first poll";

    ASSERT_TRUE(system->Poll());
    ASSERT_EQ(host.registrations.size(), 1u);
    const std::vector<RAWINPUTDEVICE> &reg = host.registrations[0];
    ASSERT_EQ(reg.size(), 2u);
    // Usage page 1 is the HID generic desktop page, on which usage 6 is a keyboard and usage 2 a
    // mouse.
    EXPECT_EQ(reg[0].usUsagePage, 1);
    EXPECT_EQ(reg[0].usUsage, 6);
    EXPECT_EQ(reg[1].usUsage, 2);
    EXPECT_EQ(reg[0].dwFlags, RIDEV_NOLEGACY | RIDEV_CAPTUREMOUSE);
    EXPECT_EQ(reg[0].hwndTarget, host.window);
    EXPECT_EQ(system->MouseAxisPosition(0, 0), 150) << "mice start at the cursor";
    EXPECT_EQ(system->MouseAxisPosition(-1, 1), 90);
    FakeDevice &wheel = host.directInput.joysticks[9];
    EXPECT_EQ(wheel.cooperative, DISCL_EXCLUSIVE | DISCL_FOREGROUND);
    EXPECT_EQ(wheel.cooperativeWindow, host.window);

    // Takes effect without another poll, because the window is already known. Input now also
    // arrives while the window is in the background, and the joystick gives up exclusive access to
    // match.
    system->ReleaseMouse();
    ASSERT_EQ(host.registrations.size(), 2u);
    EXPECT_EQ(host.registrations[1][1].dwFlags, RIDEV_NOLEGACY | RIDEV_INPUTSINK);
    EXPECT_EQ(wheel.cooperative, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
    EXPECT_EQ(host.cursorShown.back(), true);
    system->ShowMousePointer(true);
    EXPECT_EQ(host.cursorShown.back(), true);
    system->CaptureMouse();
    system->ShowMousePointer(true);
    EXPECT_EQ(host.cursorShown.back(), false) << "never shown while grabbed in RawInput mode";

    CLogCapture log;
    host.registerOk = false;
    system->ReleaseMouse();
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "Unable to register for keyboard and mouse input with RawInput API (error 5) - "
                               "keyboard and mouse input will be unavailable.\n");

    // Clean-up unregisters and releases.
    host.registerOk = true;
    system.reset();
    ASSERT_EQ(host.registrations.back().size(), 2u);
    EXPECT_EQ(host.registrations.back()[0].dwFlags, RIDEV_REMOVE);
    EXPECT_EQ(wheel.releases, 1);
  }

  TEST_F(WinInputSystemTest, DirectInputKeyboardAndMouseCooperativeLevels)
  {
    Start();
    ASSERT_TRUE(system->Poll());
    // Unlike the joystick in the test above, keyboard and mouse stay non-exclusive even while the
    // mouse is grabbed. The grab decides just between foreground and background access.
    EXPECT_EQ(host.directInput.keyboard.cooperative, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    EXPECT_EQ(host.directInput.mouse.cooperative, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    system->ReleaseMouse();
    EXPECT_EQ(host.directInput.keyboard.cooperative, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
    EXPECT_TRUE(host.cursorShown.back());
    system->ShowMousePointer(false);
    EXPECT_FALSE(host.cursorShown.back());
    system.reset();
    EXPECT_EQ(host.directInput.keyboard.releases, 1);
    EXPECT_EQ(host.directInput.mouse.releases, 1);
    EXPECT_EQ(host.directInput.mouse.calls.back(), "Unacquire");
  }

  TEST_F(WinInputSystemTest, MouseInCentreMovesEveryMouseToTheCursor)
  {
    StandardRawDevices();
    Start(true, false);
    system->SetDisplayGeom(0, 0, 400, 300);
    // The wheel movement makes the wheel axis nonzero beforehand, so the 0 expected at the end
    // shows a reset.
    QueueReport(Mouse(4, 10, 10, 0, 48));
    ASSERT_TRUE(system->Poll());
    // The centre is the middle half of the display: x from 100 to 300 and y from 75 to 225. 99
    // falls just outside, while 300 and 225 below are the far corner and still count. A miss
    // leaves the mice where they were.
    host.cursorX = 99;
    host.cursorY = 150;
    EXPECT_FALSE(system->MouseInCentre());
    EXPECT_NE(system->MouseAxisPosition(0, 0), 99);
    host.cursorX = 300;
    host.cursorY = 225;
    EXPECT_TRUE(system->MouseInCentre());
    for (int m : { -1, 0, 1 })
    {
      EXPECT_EQ(system->MouseAxisPosition(m, 0), 300);
      EXPECT_EQ(system->MouseAxisPosition(m, 1), 225);
      EXPECT_EQ(system->MouseAxisPosition(m, 2), 0);
    }
    host.cursorOk = false;
    EXPECT_FALSE(system->MouseInCentre());
  }
}

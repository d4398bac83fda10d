// Joysticks of the Windows back end against a scripted host: DirectInput
// set-up, axis layout and force-feedback detection, the failures that leave
// a joystick out, hats, and XInput pads found through WMI with their state.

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

  // RawInput stays off throughout, so keyboard and mouse go through DirectInput and the tests vary
  // only the joysticks. A test adds and scripts its devices first, then calls Start, which lists
  // them and sets them up.
  class WinJoystickTest : public ::testing::Test
  {
  protected:
    static void SetUpTestSuite()
    {
      SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_DEFAULT);
      ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
    }

    void SetUp() override
    {
      host.AddLibrary("user32.dll", { "GetRawInputDeviceList", "GetRawInputDeviceInfoA", "RegisterRawInputDevices",
                                      "GetRawInputData" });
      host.AddLibrary("xinput1_4.dll", { "XInputGetCapabilities", "XInputGetState", "XInputSetState" });
    }

    // A failed assertion here leaves this helper, not the calling test. A second call replaces the
    // system, which then lists the host's devices anew.
    void Start(bool xInput = false)
    {
      system = std::make_unique<CDirectInputSystem>(config, nullptr, false, xInput, host);
      ASSERT_TRUE(system->Initialize());
    }

    // The instance number matters when the type is Unknown, because the system then works out the
    // axis from it. Tests also use this helper for buttons, by overwriting dwType afterwards.
    static DIDEVICEOBJECTINSTANCE Axis(ObjectType type, const char *name, bool ff = false, int instance = 0)
    {
      DIDEVICEOBJECTINSTANCE o;
      o.guidType = type;
      o.dwType = DIDFT_ABSAXIS | (ff ? uint32_t(DIDFT_FFACTUATOR) : 0u);
      o.instance = instance;
      o.name = name;
      return o;
    }

    // Returns the host's own device, so a test can still change its capabilities or make an
    // operation fail before Start. The layout is a plain one without force feedback.
    FakeDevice &AddStick(uint32_t id, const char16_t *name)
    {
      FakeDevice &d = host.directInput.AddJoystick(id, name);
      d.caps.dwPOVs = 1;
      d.caps.dwButtons = 8;
      d.objects = { Axis(ObjectType::XAxis, "Wheel"), Axis(ObjectType::YAxis, "Pedal") };
      return d;
    }

    Util::Config::Node config{ "Global" };
    FakeWinInputHost host;
    // Last in the class so that it goes first on destruction, while the host it releases its
    // devices through still exists.
    std::unique_ptr<CDirectInputSystem> system;
  };

  TEST_F(WinJoystickTest, DirectInputJoystickIsSetUpAndDescribed)
  {
    // The two special characters cover both cases of the conversion: the first is one UTF-16 unit
    // and becomes two bytes, the second is a surrogate pair and becomes four. Converting the
    // halves of the pair one by one would give broken text.
    FakeDevice &wheel = host.directInput.AddJoystick(1, u"Racing Wheel \u00e9\U0001F697");
    wheel.caps.dwFlags = DIDC_FORCEFEEDBACK;
    wheel.caps.dwPOVs = 2;
    wheel.caps.dwButtons = 14;
    DIDEVICEOBJECTINSTANCE button = Axis(ObjectType::Button, "Button 1");
    button.dwType = DIDFT_BUTTON;
    // The joystick state has room for two sliders, so the third is left out. With the button not
    // counted either, four axes remain: X, RZ and the two sliders.
    wheel.objects = {
      Axis(ObjectType::XAxis, "Wheel axis", true),
      button,
      Axis(ObjectType::RzAxis, "Brake"),
      Axis(ObjectType::Slider, "Clutch"),
      Axis(ObjectType::Slider, "Throttle"),
      Axis(ObjectType::Slider, "Third slider"),
    };
    // The vendor's hardware effect does not count as usable, so it is the spring that makes force
    // feedback available here.
    wheel.effects = { { DIEFT_HARDWARE, "Vendor" }, { DIEFT_CONDITION, "Spring" } };
    Start();

    ASSERT_EQ(system->JoystickCount(), 1);
    const JoystickDescription *d = system->JoystickInfo(0);
    EXPECT_STREQ(d->name, "Racing Wheel \xc3\xa9\xf0\x9f\x9a\x97") << "UTF-16 product name as UTF-8";
    EXPECT_EQ(d->numAxes, 4);
    EXPECT_EQ(d->numPOVs, 2);
    EXPECT_EQ(d->numButtons, 14);
    EXPECT_TRUE(d->hasFFeedback);
    // The order is X, Y, Z, RX, RY, RZ, Slider1, Slider2, and the same index is used for names,
    // positions and force feedback.
    const bool present[NUM_JOY_AXES] = { true, false, false, false, false, true, true, true };
    for (int a = 0; a < NUM_JOY_AXES; ++a)
      EXPECT_EQ(d->hasAxis[a], present[a]) << a;
    EXPECT_STREQ(d->axisName[0], "X-Axis (Wheel axis)");
    EXPECT_STREQ(d->axisName[5], "RZ-Axis (Brake)");
    EXPECT_STREQ(d->axisName[6], "Slider1 (Clutch)");
    EXPECT_STREQ(d->axisName[7], "Slider2 (Throttle)");
    EXPECT_TRUE(d->axisHasFF[0]);
    EXPECT_FALSE(d->axisHasFF[5]);

    EXPECT_EQ(wheel.format, DataFormat::Joystick2);
    EXPECT_EQ(wheel.rangeMin, -32768);
    EXPECT_EQ(wheel.rangeMax, 32767);
    EXPECT_TRUE(wheel.absolute);
    // No dead zone and full saturation, in DirectInput's hundredths of a percent, let positions
    // through unshaped.
    EXPECT_EQ(wheel.deadZone, 0u);
    EXPECT_EQ(wheel.saturation, 10000u);
    EXPECT_FALSE(wheel.autoCenter);

    // The state: hats start centred; the axes read the state's fields.
    EXPECT_FALSE(system->JoystickHatPoints(0, 0, POVDirUp));
    wheel.joystick.lX = -1200;
    wheel.joystick.lRz = 777;
    wheel.joystick.rglSlider[1] = 32767;
    wheel.joystick.rgbButtons[13] = 0x80;
    ASSERT_TRUE(system->Poll());
    EXPECT_EQ(system->JoystickAxisPosition(0, 0), -1200);
    EXPECT_EQ(system->JoystickAxisPosition(0, 5), 777);
    EXPECT_EQ(system->JoystickAxisPosition(0, 7), 32767);
    // An index past the last axis reads as 0, just like the missing joystick below.
    EXPECT_EQ(system->JoystickAxisPosition(0, 8), 0);
    EXPECT_TRUE(system->JoystickButtonDown(0, 13));
    EXPECT_FALSE(system->JoystickButtonDown(0, 12));
    EXPECT_EQ(system->JoystickAxisPosition(1, 0), 0) << "no second joystick";
  }

  TEST_F(WinJoystickTest, IrregularAxisLayoutShowsEveryAxis)
  {
    FakeDevice &pad = host.directInput.AddJoystick(2, u"Odd Pad");
    // An axis of unknown type is placed by its instance number. The main axes are four bytes each
    // in the joystick state, so instance 3 lies at offset 12, where RX is. Instance 20 would be at
    // offset 80, behind the eight axes, and gets no slot.
    DIDEVICEOBJECTINSTANCE other = Axis(ObjectType::Unknown, "Dial", true, 3);   // offset 12: RX
    DIDEVICEOBJECTINSTANCE far = Axis(ObjectType::Unknown, "Far", false, 20);    // beyond the main axes
    DIDEVICEOBJECTINSTANCE button = Axis(ObjectType::Unknown, "Trigger");
    button.dwType = DIDFT_BUTTON;
    pad.objects = { Axis(ObjectType::XAxis, "Stick"), other, far, button };
    Start();
    const JoystickDescription *d = system->JoystickInfo(0);
    // Two axes could be placed, but once the layout is irregular the types can no longer be relied
    // on. Showing all eight keeps an axis from being hidden from the user.
    EXPECT_EQ(d->numAxes, 8);
    EXPECT_STREQ(d->axisName[3], "RX-Axis (Dial)");
    EXPECT_TRUE(d->axisHasFF[3]);
    EXPECT_STREQ(d->axisName[1], "Y-Axis") << "filled in under its default name";
    EXPECT_FALSE(d->axisHasFF[1]);
    // The actuator flag on the Dial axis is not enough; the device's own capabilities must include
    // force feedback too.
    EXPECT_FALSE(d->hasFFeedback) << "no force-feedback capability";

    // An axis met twice makes the layout irregular as well.
    host.directInput.joysticks[2].objects = { Axis(ObjectType::YAxis, "A"), Axis(ObjectType::YAxis, "B") };
    Start();
    EXPECT_EQ(system->JoystickInfo(0)->numAxes, 8);
    EXPECT_STREQ(system->JoystickInfo(0)->axisName[1], "Y-Axis (B)");

    // A long object name is cut so that the whole fits.
    host.directInput.joysticks[2].objects = { Axis(ObjectType::ZAxis, std::string(400, 'n').c_str()) };
    Start();
    const std::string name = system->JoystickInfo(0)->axisName[2];
    // "Z-Axis (" takes 8 characters and the closing bracket 1, which leaves 245 of the 400 for the
    // object's name. The cut is made inside the brackets so that the closing one survives.
    EXPECT_EQ(name.size(), 254u);
    EXPECT_EQ(name.substr(0, 8), "Z-Axis (");
    EXPECT_EQ(name.back(), ')');
    EXPECT_EQ(system->JoystickInfo(0)->numAxes, 1);
  }

  TEST_F(WinJoystickTest, FailingSetUpLeavesTheJoystickOut)
  {
    // op is the name of the device operation that is made to fail; message is the one line that
    // must be logged for it.
    struct Case
    {
      const char *op;
      const char *message;
    };
    const Case cases[] = {
      { "SetDataFormat", "Unable to set data format for DirectInput joystick 1 (error -2147467259) - skipping joystick.\n" },
      { "GetCapabilities", "Unable to query capabilities of DirectInput joystick 1 (error -2147467259) - skipping joystick.\n" },
      { "GetProductName", "Unable to get name of DirectInput joystick 1 (error -2147467259) - skipping joystick.\n" },
      { "EnumObjects", "Unable to enumerate axes of DirectInput joystick 1 (error -2147467259) - skipping joystick.\n" },
      { "SetRange", "Unable to set axis range of DirectInput joystick 1 (error -2147467259) - skipping joystick.\n" },
      { "SetAxisMode", "Unable to set axis mode of DirectInput joystick 1 (error -2147467259) - skipping joystick.\n" },
      { "SetDeadZone", "Unable to set deadzone of DirectInput joystick 1 (error -2147467259) - skipping joystick.\n" },
      { "SetSaturation", "Unable to set saturation of DirectInput joystick 1 (error -2147467259) - skipping joystick.\n" },
    };
    for (const Case &c : cases)
    {
      // Drops the devices of the previous round. The libraries from SetUp go with them, which does
      // not matter as neither RawInput nor XInput is used here.
      host = FakeWinInputHost();
      // The broken joystick comes first, so a slot left behind for it would push the good one to
      // number 1.
      AddStick(1, u"Broken").results[c.op] = E_FAIL;
      FakeDevice &good = AddStick(2, u"Good");
      // For joystick buttons a nonzero byte counts as pressed, whereas for keyboard keys the high
      // bit decides.
      good.joystick.rgbButtons[0] = 1;
      CLogCapture log;
      Start();
      ASSERT_EQ(log.Errors().size(), 1u) << c.op;
      EXPECT_EQ(log.Errors()[0], c.message);
      // Checked while the system is still alive: the device is given back during set-up, not at
      // clean-up.
      EXPECT_EQ(host.directInput.joysticks[1].releases, 1) << c.op;
      ASSERT_EQ(system->JoystickCount(), 1) << c.op;
      EXPECT_STREQ(system->JoystickInfo(0)->name, "Good");
      ASSERT_TRUE(system->Poll());
      EXPECT_TRUE(system->JoystickButtonDown(0, 0)) << "numbers, descriptions and states stay in step";
      // The system has to let go of its devices before the next round replaces the host's
      // contents.
      system.reset();
    }

    // A device that cannot be made at all.
    host = FakeWinInputHost();
    // Listed as a controller but with no device behind its identifier, so creating it fails.
    DIDEVICEINSTANCE ghost;
    ghost.guidInstance.data1 = 77;
    host.directInput.controllers.push_back(ghost);
    CLogCapture log;
    Start();
    EXPECT_EQ(system->JoystickCount(), 0);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "Unable to create DirectInput joystick device 1 (error -2147467259) - skipping joystick.\n");
  }

  // Losing force feedback is milder than a failed set-up: the three joysticks stay usable and just
  // have the feature turned off. The third has no failing call, only no usable effect, so nothing
  // is logged for it.
  TEST_F(WinJoystickTest, ForceFeedbackNeedsAUsableEffectAndAutoCentreOff)
  {
    FakeDevice &a = AddStick(1, u"Effects fail");
    a.caps.dwFlags = DIDC_FORCEFEEDBACK;
    a.results["EnumEffects"] = E_FAIL;
    FakeDevice &b = AddStick(2, u"Centring fails");
    b.caps.dwFlags = DIDC_FORCEFEEDBACK;
    b.effects = { { DIEFT_CONSTANTFORCE, "Constant" } };
    b.results["SetAutoCenter"] = E_ACCESSDENIED;
    FakeDevice &c = AddStick(3, u"Hardware only");
    c.caps.dwFlags = DIDC_FORCEFEEDBACK;
    c.effects = { { DIEFT_HARDWARE, "Vendor" } };
    CLogCapture log;
    Start();
    ASSERT_EQ(system->JoystickCount(), 3);
    for (int j = 0; j < 3; ++j)
      EXPECT_FALSE(system->JoystickInfo(j)->hasFFeedback) << j;
    ASSERT_EQ(log.Errors().size(), 2u);
    EXPECT_EQ(log.Errors()[0], "Unable to enumerate effects of DirectInput joystick 1 (error -2147467259) - force feedback "
                               "will be unavailable for joystick.\n");
    EXPECT_EQ(log.Errors()[1], "Unable to unset auto-center of DirectInput joystick 2 (error -2147024891) - force feedback "
                               "will be unavailable for joystick.\n");
  }

  TEST_F(WinJoystickTest, HatAnglesPointInWholeDegrees)
  {
    FakeDevice &stick = AddStick(1, u"Hat");
    Start();
    struct Case
    {
      uint32_t pov;
      bool up, down, left, right;
    };
    // Angles are in hundredths of a degree, clockwise from up. They are cut to whole degrees
    // before comparing, so 13599 becomes 135 and means down and right. Ten degrees is none of the
    // eight directions and points nowhere. A low word of 0xFFFF is centred, whatever the high word
    // holds.
    const Case cases[] = {
      { 0xFFFFFFFF, false, false, false, false }, { 0x0000FFFF, false, false, false, false },
      { 0, true, false, false, false },           { 4500, true, false, false, true },
      { 9000, false, false, false, true },        { 13599, false, true, false, true },
      { 18000, false, true, false, false },       { 22500, false, true, true, false },
      { 27000, false, false, true, false },       { 31500, true, false, true, false },
      { 1000, false, false, false, false },
    };
    for (const Case &c : cases)
    {
      stick.joystick.rgdwPOV[0] = c.pov;
      ASSERT_TRUE(system->Poll());
      EXPECT_EQ(system->JoystickHatPoints(0, 0, POVDirUp), c.up) << c.pov;
      EXPECT_EQ(system->JoystickHatPoints(0, 0, POVDirDown), c.down) << c.pov;
      EXPECT_EQ(system->JoystickHatPoints(0, 0, POVDirLeft), c.left) << c.pov;
      EXPECT_EQ(system->JoystickHatPoints(0, 0, POVDirRight), c.right) << c.pov;
    }
    // A hat number past the last one reads as centred.
    EXPECT_FALSE(system->JoystickHatPoints(0, 4, POVDirUp));
  }

  TEST_F(WinJoystickTest, XInputPadsAreFoundThroughWmi)
  {
    AddStick(0x10, u"Plain Stick");
    // The product number holds the vendor in its low half and the product in its high half:
    // 0x028E045E matches VID_045E and PID_028E in the device list from WMI. This match decides
    // which controllers are left to XInput.
    host.directInput.AddJoystick(0x20, u"Pad One", 0x028E045E);
    host.directInput.AddJoystick(0x30, u"Pad Two", 0x02FF045E);
    // IG_ in the identifier marks an XInput device. The keyboard entry lacks it, and the last
    // entry has a vendor that is not a hexadecimal number, so neither adds a pad.
    host.wmi.enumerator.batches = {
      { "USB\\VID_045E&PID_028E&IG_00\\1&2", "ACPI\\PNP0303\\4&1" },
      { "HID\\VID_045E&PID_02FF&IG_01\\3&4", "USB\\VID_XXXX&PID_02FF&IG_02\\5" },
    };
    Start(true);
    EXPECT_EQ(host.wmiNamespace, "\\\\.\\root\\cimv2");
    EXPECT_TRUE(host.wmi.blanketSet);
    EXPECT_EQ(host.wmi.className, "Win32_PNPEntity");
    // Two batches and a final empty one that ends the loop. Each request waits up to 10000
    // milliseconds for at most 20 entries.
    ASSERT_EQ(host.wmi.enumerator.nextCalls.size(), 3u);
    EXPECT_EQ(host.wmi.enumerator.nextCalls[0], (std::pair<uint32_t, uint32_t>(10000, 20)));
    EXPECT_EQ(host.wmi.enumerator.releases, 1);
    EXPECT_EQ(host.wmi.releases, 1);

    // The pads keep their place in DirectInput's order, behind the plain stick. XInput numbers are
    // given out separately from 0, while the displayed names count from 1.
    ASSERT_EQ(system->JoystickCount(), 3);
    EXPECT_STREQ(system->JoystickInfo(0)->name, "Plain Stick");
    EXPECT_FALSE(system->JoyInfoOf(0)->isXInput);
    const JoystickDescription *one = system->JoystickInfo(1);
    EXPECT_STREQ(one->name, "Xbox 360 Controller 1 (via XInput)");
    EXPECT_EQ(one->numAxes, 6);
    EXPECT_EQ(one->numPOVs, 1);
    EXPECT_EQ(one->numButtons, 10);
    EXPECT_TRUE(one->hasAxis[5]);
    EXPECT_FALSE(one->hasAxis[6]);
    EXPECT_STREQ(one->axisName[0], "");
    EXPECT_TRUE(one->hasFFeedback);
    // The four stick axes are marked for force feedback; the triggers, on Z and RZ, are not.
    const bool ff[NUM_JOY_AXES] = { true, true, false, true, true, false, false, false };
    for (int a = 0; a < NUM_JOY_AXES; ++a)
      EXPECT_EQ(one->axisHasFF[a], ff[a]) << a;
    EXPECT_EQ(system->JoyInfoOf(1)->xInputNum, 0);
    EXPECT_STREQ(system->JoystickInfo(2)->name, "Xbox 360 Controller 2 (via XInput)");
    EXPECT_EQ(system->JoyInfoOf(2)->xInputNum, 1);
    EXPECT_TRUE(host.directInput.joysticks[0x20].calls.empty()) << "pads are not opened through DirectInput";

    // Without XInput mode no query is made and every device is DirectInput's.
    host.wmi.className.clear();
    Start(false);
    EXPECT_TRUE(host.wmi.className.empty());
    EXPECT_EQ(system->JoystickCount(), 3);
    EXPECT_STREQ(system->JoystickInfo(1)->name, "Pad One");
  }

  TEST_F(WinJoystickTest, XInputPadStateMapsOntoTheJoystickState)
  {
    host.directInput.AddJoystick(0x20, u"Pad", 0x028E045E);
    host.wmi.enumerator.batches = { { "USB\\VID_045E&PID_028E&IG_00\\1" } };
    Start(true);
    ASSERT_TRUE(system->JoyInfoOf(0)->isXInput);

    XINPUT_STATE &s = host.pads[0];
    s.Gamepad.sThumbLX = -20000;
    // The vertical axes change sign, as XInput counts upwards and DirectInput downwards. -32768
    // turns into 32768, one more than a 16-bit value can hold, so the negation has to be done in a
    // wider type.
    s.Gamepad.sThumbLY = 32767;      // pushed up
    s.Gamepad.sThumbRX = 100;
    s.Gamepad.sThumbRY = -32768;
    s.Gamepad.bLeftTrigger = 255;
    // Triggers are stretched from 0..255 to 0..32767: 128 * 32767 / 255 is 16447.7, cut to 16447.
    s.Gamepad.bRightTrigger = 128;
    s.Gamepad.wButtons = XINPUT_GAMEPAD_DPAD_UP | XINPUT_GAMEPAD_DPAD_RIGHT | XINPUT_GAMEPAD_A |
                         XINPUT_GAMEPAD_START | XINPUT_GAMEPAD_RIGHT_THUMB;
    ASSERT_TRUE(system->Poll());
    const DIJOYSTATE2 *st = system->JoyStateOf(0);
    EXPECT_EQ(st->lX, -20000);
    EXPECT_EQ(st->lY, -32767) << "up reads negative";
    EXPECT_EQ(st->lRx, 100);
    EXPECT_EQ(st->lRy, 32768);
    EXPECT_EQ(st->lZ, 32767);
    EXPECT_EQ(st->lRz, 16447);
    EXPECT_EQ(st->rgdwPOV[0], 4500u);
    // A is button 0, START 7 and the right thumb 9. The d-pad directions go to the hat and do not
    // appear as buttons.
    const bool buttons[10] = { true, false, false, false, false, false, false, true, false, true };
    for (int b = 0; b < 10; ++b)
      EXPECT_EQ(system->JoystickButtonDown(0, b), buttons[b]) << b;
    EXPECT_TRUE(system->JoystickHatPoints(0, 0, POVDirUp));
    EXPECT_TRUE(system->JoystickHatPoints(0, 0, POVDirRight));

    struct Case
    {
      uint16_t dpad;
      uint32_t pov;
    };
    // With opposite directions held together, up wins over down and left over right. Nothing held
    // must give the centred value, because 0 would mean up.
    const Case dpads[] = {
      { 0, 0xFFFFFFFF },
      { XINPUT_GAMEPAD_DPAD_UP | XINPUT_GAMEPAD_DPAD_DOWN, 0 },
      { XINPUT_GAMEPAD_DPAD_LEFT | XINPUT_GAMEPAD_DPAD_RIGHT, 27000 },
      { XINPUT_GAMEPAD_DPAD_DOWN | XINPUT_GAMEPAD_DPAD_RIGHT, 13500 },
      { XINPUT_GAMEPAD_DPAD_DOWN | XINPUT_GAMEPAD_DPAD_LEFT, 22500 },
      { XINPUT_GAMEPAD_DPAD_UP | XINPUT_GAMEPAD_DPAD_LEFT, 31500 },
      { XINPUT_GAMEPAD_DPAD_DOWN, 18000 },
    };
    for (const Case &c : dpads)
    {
      s.Gamepad.wButtons = c.dpad;
      ASSERT_TRUE(system->Poll());
      EXPECT_EQ(system->JoyStateOf(0)->rgdwPOV[0], c.pov) << c.dpad;
    }

    // A pad that cannot be read is at rest.
    host.pads.clear();
    ASSERT_TRUE(system->Poll());
    EXPECT_EQ(system->JoyStateOf(0)->lX, 0);
    EXPECT_EQ(system->JoyStateOf(0)->lZ, 0);
    EXPECT_EQ(system->JoyStateOf(0)->rgdwPOV[0], 0xFFFFFFFFu);
  }
}

// Force feedback of the Windows back end against a scripted host: the XInput
// pad's motor levels and the DirectInput effects with their parameters.

#include "Inputs/FakeWinInputHost.h"
#include "Inputs/WinInputSystem.h"
#include "Util/NewConfig.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
  using namespace VelmoranteTest;

  // Each test gets a fresh host with two devices: a force-feedback wheel driven through
  // DirectInput effects and a pad driven through XInput motor levels. Play sends one command to
  // the back end; what arrived is then read from the host, through Motors for the pad and Wheel
  // for the effects.
  class WinForceFeedbackTest : public ::testing::Test
  {
  protected:
    static void SetUpTestSuite()
    {
      // At default priority the hint gives way to an SDL_VIDEODRIVER environment variable.
      SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_DEFAULT);
      ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
    }

    void SetUp() override
    {
      // The host has to be complete before Initialize below, which looks for the library and the
      // devices.
      host.AddLibrary("xinput1_4.dll", { "XInputGetCapabilities", "XInputGetState", "XInputSetState" });
      // At 100 percent a force passes unscaled. Tests change these values while the system runs
      // and expect the very next command to follow them.
      for (const char *key : { "DirectInputConstForceLeftMax", "DirectInputConstForceRightMax",
                               "DirectInputSelfCenterMax", "DirectInputFrictionMax", "DirectInputVibrateMax",
                               "XInputConstForceMax", "XInputVibrateMax" })
        config.Set(key, std::string("100"));
      // A constant force of 0.2 falls below this threshold, while 0.5 passes it.
      config.Set("XInputConstForceThreshold", std::string("30"));
      config.Set("XInputStereoVibration", std::string("true"));

      FakeDevice &wheel = host.directInput.AddJoystick(1, u"Wheel");
      wheel.caps.dwFlags = DIDC_FORCEFEEDBACK;
      wheel.effects = { { DIEFT_CONSTANTFORCE, "Constant" } };
      // Both axes are flagged as force-feedback actuators. The tests drive them as axes 0 and 1.
      wheel.objects = { { ObjectType::XAxis, DIDFT_ABSAXIS | DIDFT_FFACTUATOR, 0, "X" },
                        { ObjectType::YAxis, DIDFT_ABSAXIS | DIDFT_FFACTUATOR, 1, "Y" } };
      // The low half, 045E, and the high half, 028E, are the vendor and product that the device
      // string below spells as VID and PID. The IG_ part of that string marks an XInput device,
      // which is how the pad is told from the wheel.
      host.directInput.AddJoystick(2, u"Pad", 0x028E045E);
      host.wmi.enumerator.batches = { { "USB\\VID_045E&PID_028E&IG_00\\1" } };
      system = std::make_unique<CDirectInputSystem>(config, nullptr, false, true, host);
      ASSERT_TRUE(system->Initialize());
      // The tests address the devices by kWheel and kPad, so the order of enumeration is checked
      // here once.
      ASSERT_EQ(system->JoystickCount(), 2);
      ASSERT_FALSE(system->JoyInfoOf(kWheel)->isXInput);
      ASSERT_TRUE(system->JoyInfoOf(kPad)->isXInput);
    }

    // Nothing is checked here, so that tests can pass unknown types, axes and joystick numbers
    // straight to the back end.
    bool Play(int joy, int axis, int type, float force)
    {
      ForceFeedbackCommand cmd;
      cmd.type = type;
      cmd.force = force;
      return system->ApplyForceFeedback(joy, axis, cmd);
    }

    // The pad's motors as last set.
    std::pair<int, int> Motors() const
    {
      // Motor speeds are unsigned, so -1 can never be mistaken for a level that was really set.
      if (host.vibrations.empty())
        return { -1, -1 };
      const XINPUT_VIBRATION &v = host.vibrations.back().second;
      return { v.wLeftMotorSpeed, v.wRightMotorSpeed };
    }

    // The 1 is the number the wheel was added under in SetUp, not its number in the back end,
    // which is kWheel.
    FakeDevice &Wheel() { return host.directInput.joysticks[1]; }

    static constexpr int kWheel = 0;
    static constexpr int kPad = 1;

    Util::Config::Node config{ "Global" };
    FakeWinInputHost host;
    // Declared last and so destroyed first, while the config and the host it was built on still
    // exist.
    std::unique_ptr<CDirectInputSystem> system;
  };

  using MotorPair = std::pair<int, int>;

  TEST_F(WinForceFeedbackTest, XInputMotorLevels)
  {
    // Stereo off: a push left drives the left motor, right the right one.
    config.Set("XInputStereoVibration", std::string("false"));
    // Full force is level 65500, so 0.5 gives 32750.
    EXPECT_TRUE(Play(kPad, 0, FFConstantForce, -0.5f));
    EXPECT_EQ(Motors(), MotorPair(32750, 0));
    EXPECT_EQ(host.vibrations.back().first, 0u) << "the pad's user index";
    EXPECT_TRUE(Play(kPad, 0, FFConstantForce, 0.5f));
    EXPECT_EQ(Motors(), MotorPair(0, 32750));

    // Vibration adds to both motors, up to full speed.
    EXPECT_TRUE(Play(kPad, 1, FFVibrate, 0.25f));
    // The constant force of 0.5 is still in effect on the right motor, and 0.25 of 65500 adds
    // 16375 to each.
    EXPECT_EQ(Motors(), MotorPair(16375, 32750 + 16375));
    EXPECT_TRUE(Play(kPad, 0, FFConstantForce, -1.0f));
    EXPECT_TRUE(Play(kPad, 0, FFVibrate, 1.0f));
    // The new vibration of 65500 replaces the old one. On the left it adds to the constant 65500
    // and is capped at 65535; on the right it stands alone.
    EXPECT_EQ(Motors(), MotorPair(65535, 65500));

    // Below the threshold every level goes, vibration included.
    EXPECT_TRUE(Play(kPad, 3, FFConstantForce, 0.2f));
    EXPECT_EQ(Motors(), MotorPair(0, 0));
    EXPECT_EQ(system->JoyInfoOf(kPad)->xiVibrateBoth, 0);

    // Stereo on: the constant force is the vibration level of both motors.
    config.Set("XInputStereoVibration", std::string("true"));
    EXPECT_TRUE(Play(kPad, 4, FFConstantForce, 0.5f));
    EXPECT_EQ(Motors(), MotorPair(32750, 32750));
    EXPECT_TRUE(Play(kPad, 0, FFStop, 0.0f));
    EXPECT_EQ(Motors(), MotorPair(0, 0));
    EXPECT_TRUE(Play(kPad, 0, FFVibrate, 0.5f));
    // Vibration of zero is a valid command that switches the motors off, not a refusal.
    EXPECT_TRUE(Play(kPad, 0, FFVibrate, 0.0f));
    EXPECT_EQ(Motors(), MotorPair(0, 0));

    // Scales above 100 % stay at full speed instead of wrapping round.
    config.Set("XInputVibrateMax", std::string("200"));
    // Twice 65500 is 131000, which would wrap to 65464 in a 16-bit motor speed. The expected 65535
    // tells the cap from the wrap.
    EXPECT_TRUE(Play(kPad, 0, FFVibrate, 1.0f));
    EXPECT_EQ(Motors(), MotorPair(65535, 65535));
    config.Set("XInputVibrateMax", std::string("100"));
    EXPECT_TRUE(Play(kPad, 0, FFVibrate, -0.5f));
    EXPECT_EQ(Motors(), MotorPair(0, 0)) << "a negative vibration is no vibration";
  }

  TEST_F(WinForceFeedbackTest, XInputRefusals)
  {
    // Counted after SetUp, so that anything sent during start-up does not matter.
    const size_t before = host.vibrations.size();
    EXPECT_FALSE(Play(kPad, 2, FFConstantForce, 0.5f)) << "a trigger axis";
    EXPECT_FALSE(Play(kPad, 0, FFSelfCenter, 1.0f));
    EXPECT_FALSE(Play(kPad, 0, FFFriction, 1.0f));
    EXPECT_FALSE(Play(kPad, 0, 9, 1.0f));
    // A maximum of zero refuses the command outright, unlike a force below the threshold, which
    // succeeds and silences the motors.
    config.Set("XInputConstForceMax", std::string("0"));
    EXPECT_FALSE(Play(kPad, 0, FFConstantForce, 0.5f));
    config.Set("XInputVibrateMax", std::string("0"));
    EXPECT_FALSE(Play(kPad, 0, FFVibrate, 0.5f));
    EXPECT_EQ(host.vibrations.size(), before) << "nothing reached the pad";

    // A stop succeeds on a working pad, so the refusal here can only come from the host's failing
    // call.
    host.setStateResult = 1167;
    EXPECT_FALSE(Play(kPad, 0, FFStop, 0.0f)) << "a pad that is gone";
    // Only joysticks 0 and 1 exist.
    EXPECT_FALSE(Play(5, 0, FFStop, 0.0f));
  }

  TEST_F(WinForceFeedbackTest, DirectInputEffectsAreMadeOncePerAxisAndType)
  {
    EXPECT_TRUE(Play(kWheel, 0, FFConstantForce, 0.5f));
    ASSERT_EQ(Wheel().madeEffects.size(), 1u);
    FakeEffect &constant = Wheel().madeEffects[0];
    EXPECT_EQ(constant.kind, EffectGuid::ConstantForce);
    EXPECT_EQ(constant.starts, 1);
    // The host keeps the parameters given at creation apart from those set later. The effect is
    // made with magnitude 0, and the real force arrives with the first parameter change, which
    // also starts it.
    const DIEFFECT &made = constant.created;
    EXPECT_EQ(made.dwSize, 80u);
    EXPECT_EQ(made.dwFlags, uint32_t(DIEFF_CARTESIAN | DIEFF_OBJECTOFFSETS));
    EXPECT_EQ(made.dwDuration, INFINITE_DURATION);
    EXPECT_EQ(made.dwGain, 10000u);
    EXPECT_EQ(made.dwTriggerButton, 0xFFFFFFFFu);
    EXPECT_EQ(made.cAxes, 1u);
    EXPECT_EQ(made.rgdwAxes[0], 0u);
    EXPECT_EQ(made.constant.lMagnitude, 0);
    ASSERT_EQ(constant.parameters.size(), 1u);
    // The sign is reversed: 0.5 of the full 10000 to the right becomes -5000.
    EXPECT_EQ(constant.parameters[0].constant.lMagnitude, -5000);
    EXPECT_EQ(constant.parameterFlags[0], uint32_t(DIEP_DIRECTION | DIEP_TYPESPECIFICPARAMS | DIEP_START));

    EXPECT_TRUE(Play(kWheel, 0, FFConstantForce, -1.5f));
    EXPECT_EQ(Wheel().madeEffects.size(), 1u) << "the effect is kept";
    // A force of -1.5 would give 15000 and is held to 10000.
    EXPECT_EQ(constant.parameters.back().constant.lMagnitude, 10000);
    config.Set("DirectInputConstForceRightMax", std::string("300"));
    // 0.8 at 300 percent would be 24000, again held to 10000, now with the negative sign.
    EXPECT_TRUE(Play(kWheel, 0, FFConstantForce, 0.8f));
    EXPECT_EQ(constant.parameters.back().constant.lMagnitude, -10000);
    config.Set("DirectInputConstForceLeftMax", std::string("50"));
    // 0.5 at 50 percent gives 2500. The right scale is still 300 percent and would have given the
    // full 10000, so the two cannot be confused.
    EXPECT_TRUE(Play(kWheel, 0, FFConstantForce, -0.5f));
    EXPECT_EQ(constant.parameters.back().constant.lMagnitude, 2500) << "the left scale for a negative force";

    // Another axis gets an effect of its own, at its offset.
    EXPECT_TRUE(Play(kWheel, 1, FFConstantForce, 0.1f));
    ASSERT_EQ(Wheel().madeEffects.size(), 2u);
    // The effect names its axis by offset: the second axis lies one four-byte value after the
    // first.
    EXPECT_EQ(Wheel().madeEffects[1].created.rgdwAxes[0], 4u);

    // Self-centring, friction and vibration.
    EXPECT_TRUE(Play(kWheel, 0, FFSelfCenter, 1.0f));
    // Effects are listed in the order they were made, so the indices 2, 3 and 4 used from here on
    // depend on the order of the Play calls. A new effect added above shifts them.
    FakeEffect &spring = Wheel().madeEffects[2];
    EXPECT_EQ(spring.kind, EffectGuid::Spring);
    EXPECT_EQ(spring.created.condition.dwPositiveSaturation, 10000u);
    EXPECT_EQ(spring.created.condition.lDeadBand, 500);
    // This refers into the list of parameter sets, so it is read before the next Play adds to that
    // list.
    const DICONDITION &sc = spring.parameters.back().condition;
    EXPECT_EQ(sc.lPositiveCoefficient, 10000);
    EXPECT_EQ(sc.lNegativeCoefficient, 10000);
    EXPECT_EQ(sc.dwPositiveSaturation, 10000u);
    EXPECT_EQ(sc.dwNegativeSaturation, 10000u);
    EXPECT_EQ(sc.lDeadBand, 500);
    EXPECT_TRUE(Play(kWheel, 0, FFSelfCenter, -0.5f));
    // A negative self-centring force becomes no force; it is not turned into its positive value.
    EXPECT_EQ(spring.parameters.back().condition.lPositiveCoefficient, 0);

    config.Set("DirectInputFrictionMax", std::string("40"));
    EXPECT_TRUE(Play(kWheel, 0, FFFriction, 0.5f));
    FakeEffect &friction = Wheel().madeEffects[3];
    EXPECT_EQ(friction.kind, EffectGuid::Friction);
    EXPECT_EQ(friction.created.condition.lDeadBand, 0);
    // 0.5 at 40 percent of 10000 gives 2000. Friction has no dead band, where the spring has 500.
    EXPECT_EQ(friction.parameters.back().condition.lPositiveCoefficient, 2000);
    EXPECT_EQ(friction.parameters.back().condition.lDeadBand, 0);

    config.Set("DirectInputVibrateMax", std::string("50"));
    EXPECT_TRUE(Play(kWheel, 0, FFVibrate, 0.3f));
    FakeEffect &sine = Wheel().madeEffects[4];
    EXPECT_EQ(sine.kind, EffectGuid::Sine);
    EXPECT_EQ(sine.created.periodic.dwPeriod, 50000u);
    // 0.3 at 50 percent of 10000 gives 1500. The period stays as it was at creation.
    EXPECT_EQ(sine.parameters.back().periodic.dwMagnitude, 1500u);
    EXPECT_EQ(sine.parameters.back().periodic.dwPeriod, 50000u);
    EXPECT_TRUE(Play(kWheel, 0, FFVibrate, -0.3f));
    EXPECT_EQ(sine.parameters.back().periodic.dwMagnitude, 10000u);

    // Stop all is one command to the device.
    EXPECT_TRUE(Play(kWheel, 0, FFStop, 0.0f));
    // Comparing the whole list also shows that none of the earlier commands sent a device-wide
    // one.
    EXPECT_EQ(Wheel().ffCommands, (std::vector<uint32_t>{ DISFFC_STOPALL }));

    // Clean-up releases every effect.
    system.reset();
    for (const FakeEffect &e : Wheel().madeEffects)
      EXPECT_EQ(e.releases, 1);
  }

  TEST_F(WinForceFeedbackTest, DirectInputRefusals)
  {
    EXPECT_FALSE(Play(kWheel, 0, 4, 1.0f));
    EXPECT_FALSE(Play(kWheel, 0, -2, 1.0f));
    EXPECT_FALSE(Play(kWheel, 8, FFConstantForce, 1.0f)) << "no such axis";
    // Unknown types and axes are turned away before any effect is created for them.
    EXPECT_TRUE(Wheel().madeEffects.empty());

    // A zero scale refuses the command but keeps the effect made for it.
    config.Set("DirectInputSelfCenterMax", std::string("0"));
    EXPECT_FALSE(Play(kWheel, 0, FFSelfCenter, 1.0f));
    ASSERT_EQ(Wheel().madeEffects.size(), 1u);
    // The scale is looked at only after the effect exists, so creation happened but no parameters
    // were ever set.
    EXPECT_TRUE(Wheel().madeEffects[0].parameters.empty());

    // A failed creation must not be remembered as final: once the error is lifted, the same
    // command works.
    Wheel().results["CreateEffect"] = E_FAIL;
    EXPECT_FALSE(Play(kWheel, 0, FFVibrate, 1.0f));
    Wheel().results.erase("CreateEffect");
    EXPECT_TRUE(Play(kWheel, 0, FFVibrate, 1.0f)) << "the next command tries again";

    // Now the effect exists and only setting its parameters fails, which must fail the command as
    // well.
    Wheel().madeEffects.back().setResult = E_FAIL;
    EXPECT_FALSE(Play(kWheel, 0, FFVibrate, 1.0f));
    Wheel().results["SendForceFeedbackCommand"] = E_FAIL;
    EXPECT_FALSE(Play(kWheel, 0, FFStop, 0.0f));

    // A huge scale stays within the magnitude's range.
    config.Set("DirectInputConstForceRightMax", std::string("4000000000"));
    // The scale lies beyond the signed 32-bit range, so the result must be limited before it
    // becomes a magnitude. This is the first constant force on the wheel here, so its effect is
    // the last one made.
    EXPECT_TRUE(Play(kWheel, 0, FFConstantForce, 1.0f));
    EXPECT_EQ(Wheel().madeEffects.back().parameters.back().constant.lMagnitude, -10000);
  }

  TEST_F(WinForceFeedbackTest, ForwardingFollowsTheDescriptions)
  {
    // One command serves all four calls, so only the device and the second argument decide the
    // outcome.
    ForceFeedbackCommand cmd;
    cmd.type = FFVibrate;
    cmd.force = 0.5f;
    EXPECT_TRUE(system->ForwardForceFeedback(kPad, 0, cmd));
    EXPECT_FALSE(system->ForwardForceFeedback(kPad, 2, cmd)) << "the triggers have no motor";
    EXPECT_TRUE(system->ForwardForceFeedback(kWheel, 1, cmd));
    // The wheel describes just two axes, so 2 matches neither.
    EXPECT_FALSE(system->ForwardForceFeedback(kWheel, 2, cmd));
  }
}

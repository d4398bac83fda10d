// Force feedback of the Windows back end: DirectInput effects per axis and
// type on DirectInput joysticks, the two rumble motors on XInput pads.

#include "Inputs/WinInputSystem.h"
#include "Util/NewConfig.h"

#include <cmath>

using namespace WinInput;

namespace
{
  // Truncation towards zero that stays inside int (the scales come from the
  // user's configuration and may be far above 100 %).
  int TruncToInt(float value)
  {
    // Converting NaN to int is undefined. NaN is the one value unequal to itself, and it counts as
    // 0 here.
    if (!(value == value))
      return 0;
    // 2147483520 is the largest float below 2^31, so anything from there up is pinned to the top
    // of int before the cast could overflow.
    if (value >= 2147483520.0f)
      return 2147483647;
    if (value <= -2147483648.0f)
      return -2147483647 - 1;
    return int(value);
  }

  // A motor speed: beyond full speed stays at full speed (rather than
  // wrapping round to a slow one), below 0 is off.
  uint16_t MotorLevel(float value)
  {
    // At 101 % and full force the product is 101 * 655 = 66155, which as uint16_t would wrap to
    // 619; the limit makes it 65535.
    const int v = TruncToInt(value);
    return uint16_t(v < 0 ? 0 : (v > 65535 ? 65535 : v));
  }

  uint16_t MotorSum(uint16_t a, uint16_t b)
  {
    // Added in a wider type first: 40000 + 40000 is 80000 and ends at 65535.
    const unsigned sum = unsigned(a) + unsigned(b);
    return uint16_t(sum > 65535 ? 65535 : sum);
  }

  // The effect's parameters apart from its type-specific block.
  DIEFFECT EffectFor(int axisNum)
  {
    DIEFFECT eff;
    eff.dwSize = 80;
    eff.dwFlags = DIEFF_CARTESIAN | DIEFF_OBJECTOFFSETS;
    eff.cAxes = 1;
    // A byte offset into DIJOYSTATE2 at four bytes an axis: axis 4 gives 16, which is lRy.
    // DIEFF_OBJECTOFFSETS makes DirectInput read it that way.
    eff.rgdwAxes[0] = uint32_t(axisNum) * 4;   // lX, lY, lZ, lRx, lRy, lRz, sliders
    eff.rglDirection[0] = 0;
    return eff;
  }

  // Indexed by the command type without translation, so the order must follow those types:
  // constant force, self-centre, friction, vibration.
  const EffectGuid kEffectKinds[4] = { EffectGuid::ConstantForce, EffectGuid::Spring, EffectGuid::Friction,
                                       EffectGuid::Sine };
}

bool CDirectInputSystem::ApplyForceFeedback(int joyNum, int axisNum, ForceFeedbackCommand cmd)
{
  if (!m_enableFFeedback || joyNum < 0 || joyNum >= int(m_diJoyInfos.size()))
    return false;
  DIJoyInfo &info = m_diJoyInfos[size_t(joyNum)];
  return info.isXInput ? XInputForceFeedback(info, axisNum, cmd) : DirectInputForceFeedback(info, axisNum, cmd);
}

// ---------------------------------------------------------------------------
// XInput

bool CDirectInputSystem::XInputForceFeedback(DIJoyInfo &info, int axisNum, ForceFeedbackCommand cmd)
{
  // The sticks' X and Y axes only.
  if (axisNum != 0 && axisNum != 1 && axisNum != 3 && axisNum != 4)
    return false;

  switch (cmd.type)
  {
    case FFStop:
      info.xiConstForceLeftVibration = 0;
      info.xiConstForceRightVibration = 0;
      info.xiVibrateBoth = 0;
      break;

    case FFConstantForce:
    {
      const unsigned maxScale = ReadPercent(m_config, "XInputConstForceMax", 100);
      // A scale of 0 switches this force off: nothing is changed or sent, and the result says it
      // was not played.
      if (maxScale == 0)
        return false;
      const unsigned threshold = ReadPercent(m_config, "XInputConstForceThreshold", 30);
      const Util::Config::Node *stereoNode = m_config.FindPath("XInputStereoVibration");
      // A missing or empty setting counts as on. On drives both motors at the same level; off lets
      // the sign of the force choose one.
      const bool stereo = stereoNode == nullptr || !stereoNode->HasValue() || stereoNode->ValueAs<bool>();
      const float absForce = std::fabs(cmd.force);
      // With a threshold of 30, a force of 0.25 stops the motors, including a vibration under way,
      // and the zeros are still sent below.
      if (absForce == 0.0f || absForce < float(threshold) / 100.0f)
      {
        info.xiConstForceLeftVibration = 0;
        info.xiConstForceRightVibration = 0;
        info.xiVibrateBoth = 0;
        break;
      }
      const uint16_t level = MotorLevel(float(maxScale) * 655.0f * absForce);
      if (stereo)
      {
        info.xiVibrateBoth = level;
      }
      else if (cmd.force < 0.0f)
      {
        info.xiConstForceLeftVibration = level;
        info.xiConstForceRightVibration = 0;
      }
      else
      {
        info.xiConstForceRightVibration = level;
        info.xiConstForceLeftVibration = 0;
      }
      break;
    }

    case FFVibrate:
    {
      const unsigned maxScale = ReadPercent(m_config, "XInputVibrateMax", 100);
      if (maxScale == 0)
        return false;
      info.xiVibrateBoth = cmd.force == 0.0f ? 0 : MotorLevel(float(maxScale) * 655.0f * cmd.force);
      break;
    }

    default:
      return false;
  }

  // XInput takes both motor speeds in one call, so a constant force and a vibration can play
  // together only by being kept apart in info and added here.
  XINPUT_VIBRATION vibration;
  vibration.wLeftMotorSpeed = MotorSum(info.xiConstForceLeftVibration, info.xiVibrateBoth);
  vibration.wRightMotorSpeed = MotorSum(info.xiConstForceRightVibration, info.xiVibrateBoth);
  return m_host.XInputSetState(uint32_t(info.xInputNum), vibration) == ERROR_SUCCESS;
}

// ---------------------------------------------------------------------------
// DirectInput

bool CDirectInputSystem::CreateJoystickEffect(IDirectInputDevice8A *device, int axisNum, int effectType,
                                              IDirectInputEffect **effect)
{
  if (axisNum < 0 || axisNum >= NUM_JOY_AXES)
    return false;
  DIEFFECT eff = EffectFor(axisNum);
  eff.dwDuration = INFINITE_DURATION;
  eff.dwSamplePeriod = 0;
  eff.dwGain = 10000;
  eff.dwTriggerButton = 0xFFFFFFFF;
  eff.dwTriggerRepeatInterval = 0;
  eff.hasEnvelope = false;
  eff.dwStartDelay = 0;
  eff.kind = kEffectKinds[effectType];
  // The strengths start at zero, so the Start below gives nothing to feel until SetParameters
  // brings a force.
  switch (effectType)
  {
    case FFConstantForce:
      eff.constant.lMagnitude = 0;
      break;
    case FFSelfCenter:
    case FFFriction:
      eff.condition.lOffset = 0;
      eff.condition.lPositiveCoefficient = 0;
      eff.condition.lNegativeCoefficient = 0;
      eff.condition.dwPositiveSaturation = 10000;
      eff.condition.dwNegativeSaturation = 10000;
      eff.condition.lDeadBand = effectType == FFSelfCenter ? 500 : 0;
      break;
    case FFVibrate:
      eff.periodic.dwMagnitude = 0;
      eff.periodic.lOffset = 0;
      eff.periodic.dwPhase = 0;
      // DirectInput counts in microseconds: 50000 is 50 ms, or 20 cycles a second.
      eff.periodic.dwPeriod = 50000;
      break;
  }

  // An effect can be loaded into the device only while it is acquired; acquiring it again does no
  // harm.
  device->Acquire();
  IDirectInputEffect *made = nullptr;
  if (Failed(device->CreateEffect(eff.kind, eff, &made)) || made == nullptr)
    return false;
  // One iteration of unlimited duration keeps running, and later commands just alter it.
  made->Start(1, 0);
  *effect = made;
  return true;
}

bool CDirectInputSystem::DirectInputForceFeedback(DIJoyInfo &info, int axisNum, ForceFeedbackCommand cmd)
{
  IDirectInputDevice8A *joystick = m_di8Joysticks[size_t(info.dInputNum)];
  // A stop covers the whole device whatever the axis, so it comes before the axis check. The
  // effects stay in their slots, and DIEP_START starts them again later.
  if (cmd.type == FFStop)
    return !Failed(joystick->SendForceFeedbackCommand(DISFFC_STOPALL));
  if (cmd.type < FFConstantForce || cmd.type > FFVibrate || axisNum < 0 || axisNum >= NUM_JOY_AXES)
    return false;

  // A reference to the slot itself: the effect is created on first use for this axis and type,
  // then reused.
  IDirectInputEffect *&effect = info.dInputEffects[axisNum][cmd.type];
  if (effect == nullptr && !CreateJoystickEffect(joystick, axisNum, cmd.type, &effect))
    return false;

  const char *scaleKey;
  switch (cmd.type)
  {
    case FFConstantForce:
      scaleKey = cmd.force >= 0.0f ? "DirectInputConstForceRightMax" : "DirectInputConstForceLeftMax";
      break;
    case FFSelfCenter: scaleKey = "DirectInputSelfCenterMax"; break;
    case FFFriction: scaleKey = "DirectInputFrictionMax"; break;
    default: scaleKey = "DirectInputVibrateMax"; break;
  }
  const unsigned scale = ReadPercent(m_config, scaleKey, 100);
  if (scale == 0)
    return false;

  DIEFFECT eff = EffectFor(axisNum);
  eff.kind = kEffectKinds[cmd.type];
  // Percent times 100 gives DirectInput's scale up to 10000: 50 % of a force of 0.5 is 2500.
  const int p = TruncToInt(float(scale) * 100.0f * cmd.force);
  switch (cmd.type)
  {
    case FFConstantForce:
    {
      // A push one way is played as a negative magnitude.
      int magnitude = TruncToInt(float(scale) * 100.0f * -cmd.force);
      // The sign of the force fixes that of the magnitude, so one limit per direction is enough:
      // 150 % of 0.8 gives -12000, held at -10000.
      if (cmd.force >= 0.0f && magnitude < -10000)
        magnitude = -10000;
      else if (cmd.force < 0.0f && magnitude > 10000)
        magnitude = 10000;
      eff.constant.lMagnitude = magnitude;
      break;
    }
    case FFSelfCenter:
    case FFFriction:
    {
      const int coefficient = p <= 0 ? 0 : (p > 10000 ? 10000 : p);
      eff.condition.lOffset = 0;
      eff.condition.lPositiveCoefficient = coefficient;
      eff.condition.lNegativeCoefficient = coefficient;
      eff.condition.dwPositiveSaturation = 10000;
      eff.condition.dwNegativeSaturation = 10000;
      eff.condition.lDeadBand = cmd.type == FFSelfCenter ? 500 : 0;
      break;
    }
    default:
    {
      // As unsigned a negative product is beyond the limit.
      const uint32_t magnitude = uint32_t(p);
      eff.periodic.dwMagnitude = magnitude > 10000 ? 10000 : magnitude;
      eff.periodic.lOffset = 0;
      eff.periodic.dwPhase = 0;
      eff.periodic.dwPeriod = 50000;
      break;
    }
  }
  // Only the direction and the type-specific block are sent, so the duration and gain from
  // CreateJoystickEffect stay in force although EffectFor leaves both at 0 here. DIEP_START
  // restarts an effect that was stopped.
  return !Failed(effect->SetParameters(eff, DIEP_DIRECTION | DIEP_TYPESPECIFICPARAMS | DIEP_START));
}

// Force feedback of the SDL back end: the haptic set-up of each joystick, the
// effects that play the drive boards' commands, and the haptic calls over SDL.

#include "Inputs/SDLInputSystem.h"
#include "Util/Logger.h"
#include "Util/NewConfig.h"

#include <cmath>
#include <cstring>

namespace
{
  // The lengths at rest go with a strength of zero. Effects that are actually played last
  // SDL_HAPTIC_INFINITY instead, until a later command changes them.
  constexpr Uint32 kConstantLength = 30;    // ms, a constant-force pulse at rest
  constexpr Uint32 kVibrationLength = 500;  // ms, the sine effect at rest
  constexpr Uint16 kSinePeriod = 50;        // ms
  // A rumble started for a constant force ends by itself after this time unless another command
  // renews it.
  constexpr Uint32 kRumbleLength = 200;     // ms, rumble standing in for a constant force

  // A 16-bit effect level from a computed one: values beyond full strength
  // stay at it instead of wrapping round to the opposite sign (a scale above
  // 100 % would otherwise reverse or cancel the force).
  Sint16 ToLevel(float value)
  {
    // NaN is the one value that differs from itself. It would pass both limit tests below, and
    // converting it to int is undefined.
    if (!(value == value))
      return 0;
    if (value >= 32767.0f)
      return 32767;
    // The lower limit mirrors the upper one, so both directions have the same full strength.
    if (value <= -32767.0f)
      return -32767;
    // The fraction is dropped towards zero: 16383.5 becomes 16383.
    return Sint16(int(value));
  }

  // Clears the effect for a new one of the type and gives its part of the
  // effect union, pointing along the X axis and lasting the length.
  template <typename Effect>
  Effect &FreshEffect(SDL_HapticEffect &effect, Uint16 type, Effect SDL_HapticEffect::*part, Uint32 length)
  {
    // One scratch effect serves all types, and its parts share a union, so values of the previous
    // type would otherwise show through in the new one.
    std::memset(&effect, 0, sizeof(effect));
    effect.type = type;
    // The part has to be the union member that belongs to the type, because SDL reads the union
    // according to effect.type.
    Effect &data = effect.*part;
    data.direction.type = SDL_HAPTIC_CARTESIAN;
    data.direction.dir[0] = 1;
    data.direction.dir[1] = 0;
    data.direction.dir[2] = 0;
    data.length = length;
    data.delay = 0;
    return data;
  }

  // The effects a haptic joystick may offer, in the order they are made and
  // stopped; where the first two are missing the rumble stands in for them.
  struct EffectKind
  {
    // Also the feature bit that OpenHaptic looks for in the device's query result.
    Uint16 type;
    // Points to the field of HapticRecord that holds the effect's id, which lets one loop make or
    // stop all the kinds.
    int CSDLInputSystem::HapticRecord::*slot;
    bool rumbleStandsIn;
    const char *effectName;     // in the message when the effect cannot be made
    const char *forceName;
  };

  const EffectKind kEffectKinds[] = {
    { SDL_HAPTIC_CONSTANT, &CSDLInputSystem::HapticRecord::constantEffect, true, "constant force", "Constant force" },
    { SDL_HAPTIC_SINE, &CSDLInputSystem::HapticRecord::vibrationEffect, true, "vibration", "Vibration" },
    { SDL_HAPTIC_SPRING, &CSDLInputSystem::HapticRecord::springEffect, false, "spring force", "Spring force" },
    { SDL_HAPTIC_FRICTION, &CSDLInputSystem::HapticRecord::frictionEffect, false, "friction force", "Friction force" },
  };
}

// ---------------------------------------------------------------------------
// Set-up

void CSDLInputSystem::OpenHaptic(int devIndex, SDL_Joystick *joystick, JoystickDescription &desc, HapticRecord &record)
{
  // Returning here leaves record.haptic null, which is how ApplyForceFeedback knows to refuse
  // commands for this joystick.
  if (!m_hapticApi->JoystickIsHaptic(joystick))
    return;
  SDL_Haptic *haptic = m_hapticApi->OpenFromJoystick(joystick);
  // The joystick itself stays open and usable for input.
  if (haptic == nullptr)
  {
    ErrorLog("Unable to obtain haptic interface for joystick %s. Force feedback will be disabled for this joystick.",
             desc.name);
    return;
  }
  // Stored before any effect is made, so that CloseJoysticks closes the handle even if no effect
  // can be created.
  record.haptic = haptic;
  desc.hasFFeedback = true;

  const int joyId = devIndex + 1;
  const int hapticAxes = m_hapticApi->NumAxes(haptic);
  const char *hapticName = m_hapticApi->Name(haptic);
  DebugLog("joy num %d haptic num axe %d name : %s\n", devIndex, hapticAxes, hapticName != nullptr ? hapticName : "");

  // A device with haptic axes gets real effects. A count of zero, or a negative one for an error,
  // leads to the rumble branch.
  if (hapticAxes > 0)
  {
    for (int axis = 0; axis < NUM_JOY_AXES; ++axis)
      desc.axisHasFF[axis] = desc.hasAxis[axis];

    // Turns off the device's own centring, which would add to the spring effect, and sets full
    // gain so that the effect levels alone decide the strength.
    m_hapticApi->SetAutocenter(haptic, 0);
    m_hapticApi->SetGain(haptic, 100);
    const unsigned features = m_hapticApi->Query(haptic);

    for (const EffectKind &kind : kEffectKinds)
    {
      // A skipped kind keeps the id -1 from the record's default.
      if (!(features & kind.type))
        continue;
      // Fills m_effect, which NewEffect is given next; the new effect starts with no force.
      SetAtRest(kind.type);
      int &effect = record.*kind.slot;
      effect = m_hapticApi->NewEffect(haptic, &m_effect);
      if (effect < 0)
      {
        effect = -1;
        ErrorLog("Unable to create %s effect for joystick %s (joy id=%d). %s will not be applied.", kind.effectName,
                 desc.name, joyId, kind.forceName);
      }
    }
  }
  else
  {
    // A rumble pad: its two motors stand in for the X and Y axes.
    if (m_hapticApi->RumbleInit(haptic) == 0)
    {
      // The effect ids stay -1 on this path, and that is what sends constant force and vibration
      // to the rumble calls later.
      desc.axisHasFF[0] = true;
      desc.axisHasFF[1] = true;
    }
    else
    {
      const char *error = m_hapticApi->GetError();
      ErrorLog("Unable to create rumble effect for pad %s (pad id=%d). Rumble will not be applied.SDL_HapticRumbleInit "
               "failed : %s", desc.name, joyId, error != nullptr ? error : "");
    }
  }
}

// ---------------------------------------------------------------------------
// Effect scratch

void CSDLInputSystem::SetConstant(Sint16 level, Uint32 length)
{
  FreshEffect(m_effect, SDL_HAPTIC_CONSTANT, &SDL_HapticEffect::constant, length).level = level;
}

void CSDLInputSystem::SetSine(Sint16 magnitude, Uint32 length)
{
  SDL_HapticPeriodic &sine = FreshEffect(m_effect, SDL_HAPTIC_SINE, &SDL_HapticEffect::periodic, length);
  // 50 ms for a full wave makes 20 waves a second.
  sine.period = kSinePeriod;
  sine.magnitude = magnitude;
}

// Serves both spring and friction, which share SDL's condition layout. The effect has no time
// limit.
void CSDLInputSystem::SetCondition(Uint16 type, Sint16 coefficient)
{
  SDL_HapticCondition &condition = FreshEffect(m_effect, type, &SDL_HapticEffect::condition, SDL_HAPTIC_INFINITY);
  for (int axis = 0; axis < 3; ++axis)
  {
    // Full saturation on both sides leaves the coefficient to set the strength.
    condition.right_sat[axis] = 0xFFFF;
    condition.left_sat[axis] = 0xFFFF;
    condition.right_coeff[axis] = coefficient;
    condition.left_coeff[axis] = coefficient;
  }
}

// Any type other than constant and sine is treated as a condition, so a new kind with another
// layout needs its own branch here.
void CSDLInputSystem::SetAtRest(Uint16 type)
{
  if (type == SDL_HAPTIC_CONSTANT)
    SetConstant(0, kConstantLength);
  else if (type == SDL_HAPTIC_SINE)
    SetSine(0, kVibrationLength);
  else
    SetCondition(type, 0);
}

// ---------------------------------------------------------------------------
// Commands

bool CSDLInputSystem::ApplyForceFeedback(int joyNum, int, ForceFeedbackCommand cmd)
{
  // Effects are per joystick; the axis does not choose one.
  if (joyNum < 0 || joyNum >= int(m_haptics.size()))
    return false;
  // Has the same index as m_joysticks, since the lists are filled together.
  HapticRecord &record = m_haptics[size_t(joyNum)];
  if (record.haptic == nullptr)
    return false;

  switch (cmd.type)
  {
    case FFStop:
      return StopAll(record);
    case FFConstantForce:
      return ConstantForce(record, cmd.force);
    case FFSelfCenter:
      return Condition(record, record.springEffect, SDL_HAPTIC_SPRING, m_lastScales.selfCenter, "SDLSelfCenterMax",
                       cmd.force);
    case FFFriction:
      return Condition(record, record.frictionEffect, SDL_HAPTIC_FRICTION, m_lastScales.friction, "SDLFrictionMax",
                       cmd.force);
    case FFVibrate:
      return Vibrate(record, cmd.force);
    default:
      // A command type not listed above counts as handled, though nothing is sent.
      return true;
  }
}

// Overwrites each effect with its zero-strength set-up rather than destroying it, so the ids
// remain valid for the next command. On a rumble pad the first two kinds have no effect and each
// stops the rumble; a missing spring or friction is passed over.
bool CSDLInputSystem::StopAll(HapticRecord &record)
{
  for (const EffectKind &kind : kEffectKinds)
  {
    SetAtRest(kind.type);
    const int effect = record.*kind.slot;
    if (effect >= 0)
      m_hapticApi->UpdateEffect(record.haptic, effect, &m_effect);
    else if (kind.rumbleStandsIn)
      m_hapticApi->RumbleStop(record.haptic);
  }
  return true;
}

// The caller must have filled m_effect for this effect's type. A single run is enough, because the
// played set-ups have infinite length.
void CSDLInputSystem::PlayEffect(HapticRecord &record, int effect)
{
  m_hapticApi->UpdateEffect(record.haptic, effect, &m_effect);
  m_hapticApi->RunEffect(record.haptic, effect, 1);
}

bool CSDLInputSystem::ConstantForce(HapticRecord &record, float force)
{
  // Read on every command, so a changed setting applies from the next one. At zero the command is
  // refused and nothing reaches the device.
  const unsigned scale = ReadPercent(m_config, "SDLConstForceMax", 100);
  m_lastScales.constantForce = scale;
  if (scale == 0)
    return false;

  // No force needs no new run: the existing effect is updated to level zero, or the rumble is
  // stopped.
  if (force == 0.0f)
  {
    SetConstant(0, kConstantLength);
    if (record.constantEffect >= 0)
      m_hapticApi->UpdateEffect(record.haptic, record.constantEffect, &m_effect);
    else
      m_hapticApi->RumbleStop(record.haptic);
    return true;
  }

  // A positive force (a push one way) is played as a negative level.
  const float strength = float(scale) / 100.0f * std::fabs(force);
  const float sign = force > 0.0f ? -1.0f : 1.0f;
  // With a scale of 100 and a force of 0.5, the strength is 0.5 and the level -16383. At a scale
  // of 300 the product passes full strength and ToLevel holds it at -32767.
  SetConstant(ToLevel(sign * 32767.0f * strength), SDL_HAPTIC_INFINITY);
  if (record.constantEffect >= 0)
  {
    PlayEffect(record, record.constantEffect);
  }
  else
  {
    // Rumble has no direction, so the size of the force alone counts, and weak forces are left
    // out. At a threshold of 30, a strength of 0.25 stops the rumble and 0.5 plays it.
    const float threshold = float(ReadPercent(m_config, "SDLConstForceThreshold", 30)) / 100.0f;
    if (strength > threshold)
      m_hapticApi->RumblePlay(record.haptic, strength, kRumbleLength);
    else
      m_hapticApi->RumbleStop(record.haptic);
  }
  return true;
}

// Shared by self-centring and friction, which differ in effect id, type, setting and the field
// that keeps the last percentage.
bool CSDLInputSystem::Condition(HapticRecord &record, int effect, Uint16 type, unsigned &lastScale,
                                const char *scaleKey, float force)
{
  const unsigned scale = ReadPercent(m_config, scaleKey, 100);
  lastScale = scale;
  if (scale == 0)
    return false;

  // The sign of the force is kept. A scale of 80 and a force of 0.5 give 0.4, a coefficient of
  // 13106; a force of zero gives a coefficient of zero, which releases the effect.
  const float strength = float(scale) / 100.0f * force;
  SetCondition(type, ToLevel(strength * 32767.0f));
  // Where the device lacks the effect there is no rumble substitute, and the command still returns
  // true.
  if (effect >= 0)
    PlayEffect(record, effect);
  return true;
}

bool CSDLInputSystem::Vibrate(HapticRecord &record, float force)
{
  const unsigned scale = ReadPercent(m_config, "SDLVibrateMax", 100);
  m_lastScales.vibration = scale;
  if (scale == 0)
    return false;

  const float strength = float(scale) / 100.0f * force;
  if (record.vibrationEffect >= 0)
  {
    // A force of zero takes this path too and plays a sine of magnitude zero, which ends the
    // vibration.
    SetSine(ToLevel(32767.0f * strength), SDL_HAPTIC_INFINITY);
    PlayEffect(record, record.vibrationEffect);
  }
  else if (strength != 0.0f)
  {
    m_hapticApi->RumblePlay(record.haptic, strength, 0);
  }
  else
  {
    m_hapticApi->RumbleStop(record.haptic);
  }
  return true;
}

// ---------------------------------------------------------------------------
// The haptic calls over SDL

bool CSDLHaptics::JoystickIsHaptic(SDL_Joystick *joystick)
{
  // SDL answers with a negative number on an error; comparing with SDL_TRUE makes that count as
  // not haptic.
  return SDL_JoystickIsHaptic(joystick) == SDL_TRUE;
}

SDL_Haptic *CSDLHaptics::OpenFromJoystick(SDL_Joystick *joystick)
{
  return SDL_HapticOpenFromJoystick(joystick);
}

void CSDLHaptics::Close(SDL_Haptic *haptic)
{
  SDL_HapticClose(haptic);
}

int CSDLHaptics::NumAxes(SDL_Haptic *haptic)
{
  return SDL_HapticNumAxes(haptic);
}

const char *CSDLHaptics::Name(SDL_Haptic *haptic)
{
  // SDL looks names up by device index, so the handle is turned into its index first. The result
  // may be null, which OpenHaptic allows for.
  return SDL_HapticName(SDL_HapticIndex(haptic));
}

unsigned CSDLHaptics::Query(SDL_Haptic *haptic)
{
  // A bit mask with one bit for each supported effect type or feature.
  return SDL_HapticQuery(haptic);
}

int CSDLHaptics::SetAutocenter(SDL_Haptic *haptic, int autocenter)
{
  return SDL_HapticSetAutocenter(haptic, autocenter);
}

int CSDLHaptics::SetGain(SDL_Haptic *haptic, int gain)
{
  return SDL_HapticSetGain(haptic, gain);
}

int CSDLHaptics::NewEffect(SDL_Haptic *haptic, SDL_HapticEffect *effect)
{
  // Gives the new effect's id, or a negative number on failure.
  return SDL_HapticNewEffect(haptic, effect);
}

int CSDLHaptics::UpdateEffect(SDL_Haptic *haptic, int effect, SDL_HapticEffect *data)
{
  // The type of an existing effect must stay the same, so each id is updated with set-ups of its
  // own kind.
  return SDL_HapticUpdateEffect(haptic, effect, data);
}

int CSDLHaptics::RunEffect(SDL_Haptic *haptic, int effect, Uint32 iterations)
{
  return SDL_HapticRunEffect(haptic, effect, iterations);
}

void CSDLHaptics::DestroyEffect(SDL_Haptic *haptic, int effect)
{
  SDL_HapticDestroyEffect(haptic, effect);
}

int CSDLHaptics::RumbleInit(SDL_Haptic *haptic)
{
  return SDL_HapticRumbleInit(haptic);
}

int CSDLHaptics::RumblePlay(SDL_Haptic *haptic, float strength, Uint32 length)
{
  // SDL limits the strength to the range 0 to 1, so a scale above 100 % cannot exceed full rumble.
  return SDL_HapticRumblePlay(haptic, strength, length);
}

int CSDLHaptics::RumbleStop(SDL_Haptic *haptic)
{
  return SDL_HapticRumbleStop(haptic);
}

const char *CSDLHaptics::GetError()
{
  // SDL keeps just the latest message, so it has to be fetched before another SDL call can replace
  // it.
  return SDL_GetError();
}

#ifndef INCLUDED_INPUTS_SDLINPUTSYSTEM_H
#define INCLUDED_INPUTS_SDLINPUTSYSTEM_H

// The input back end over SDL2: one system keyboard and one system mouse,
// every joystick or game pad SDL can open, force feedback through SDL's
// haptic interface.
//
// Implemented in:
//   SDLInputSystem.cpp     key table, start-up and opening the joysticks,
//                          polling and the device queries, clean-up
//   SDLInputSystemFF.cpp   the haptic set-up of a joystick, the effects of
//                          the force-feedback commands, and the haptic calls
//                          over SDL (CSDLHaptics)
//
// The haptic calls go through ISDLHaptics so that the effect logic can run
// against a recording device where SDL has none to offer.

#include "Inputs/InputSystem.h"

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Util { namespace Config { class Node; } }

// The SDL haptic calls the back end makes, one to one.
class ISDLHaptics
{
public:
  virtual ~ISDLHaptics() = default;

  virtual bool JoystickIsHaptic(SDL_Joystick *joystick) = 0;
  virtual SDL_Haptic *OpenFromJoystick(SDL_Joystick *joystick) = 0;
  virtual void Close(SDL_Haptic *haptic) = 0;
  virtual int NumAxes(SDL_Haptic *haptic) = 0;
  virtual const char *Name(SDL_Haptic *haptic) = 0;
  virtual unsigned Query(SDL_Haptic *haptic) = 0;
  virtual int SetAutocenter(SDL_Haptic *haptic, int autocenter) = 0;
  virtual int SetGain(SDL_Haptic *haptic, int gain) = 0;
  virtual int NewEffect(SDL_Haptic *haptic, SDL_HapticEffect *effect) = 0;
  virtual int UpdateEffect(SDL_Haptic *haptic, int effect, SDL_HapticEffect *data) = 0;
  virtual int RunEffect(SDL_Haptic *haptic, int effect, Uint32 iterations) = 0;
  virtual void DestroyEffect(SDL_Haptic *haptic, int effect) = 0;
  virtual int RumbleInit(SDL_Haptic *haptic) = 0;
  virtual int RumblePlay(SDL_Haptic *haptic, float strength, Uint32 length) = 0;
  virtual int RumbleStop(SDL_Haptic *haptic) = 0;
  virtual const char *GetError() = 0;
};

// ISDLHaptics over the SDL library itself.
class CSDLHaptics : public ISDLHaptics
{
public:
  bool JoystickIsHaptic(SDL_Joystick *joystick) override;
  SDL_Haptic *OpenFromJoystick(SDL_Joystick *joystick) override;
  void Close(SDL_Haptic *haptic) override;
  int NumAxes(SDL_Haptic *haptic) override;
  const char *Name(SDL_Haptic *haptic) override;
  unsigned Query(SDL_Haptic *haptic) override;
  int SetAutocenter(SDL_Haptic *haptic, int autocenter) override;
  int SetGain(SDL_Haptic *haptic, int gain) override;
  int NewEffect(SDL_Haptic *haptic, SDL_HapticEffect *effect) override;
  int UpdateEffect(SDL_Haptic *haptic, int effect, SDL_HapticEffect *data) override;
  int RunEffect(SDL_Haptic *haptic, int effect, Uint32 iterations) override;
  void DestroyEffect(SDL_Haptic *haptic, int effect) override;
  int RumbleInit(SDL_Haptic *haptic) override;
  int RumblePlay(SDL_Haptic *haptic, float strength, Uint32 length) override;
  int RumbleStop(SDL_Haptic *haptic) override;
  const char *GetError() override;
};

class CSDLInputSystem : public CInputSystem
{
public:
  // The haptic record of one open joystick.
  struct HapticRecord
  {
    SDL_Haptic *haptic = nullptr;
    int constantEffect = -1;
    int vibrationEffect = -1;
    int springEffect = -1;
    int frictionEffect = -1;
  };

  // The percentages last read for each effect type.
  struct EffectScales
  {
    unsigned constantForce = 0;
    unsigned selfCenter = 0;
    unsigned friction = 0;
    unsigned vibration = 0;
  };

  // The configuration is the run-time tree and must outlive the back end.
  explicit CSDLInputSystem(const Util::Config::Node &config);
  CSDLInputSystem(const Util::Config::Node &config, std::unique_ptr<ISDLHaptics> haptics);
  ~CSDLInputSystem() override;

  bool StartBackEnd() override;
  int FindKeyByName(const char *keyName) override;
  const char *KeyNameOf(int keyIndex) override;
  bool KeyDown(int kbdNum, int keyIndex) override;
  int MouseAxisPosition(int mseNum, int axisNum) override;
  int MouseWheelStep(int mseNum) override;
  bool MouseButtonDown(int mseNum, int butNum) override;
  int JoystickAxisPosition(int joyNum, int axisNum) override;
  bool JoystickHatPoints(int joyNum, int povNum, int povDir) override;
  bool JoystickButtonDown(int joyNum, int butNum) override;
  bool ApplyForceFeedback(int joyNum, int axisNum, ForceFeedbackCommand cmd) override;

  int KeyboardCount() override { return -1; }
  int MouseCount() override { return -1; }
  int JoystickCount() override { return int(m_joysticks.size()); }
  const KeyboardDescription *KeyboardInfo(int) override { return nullptr; }
  const MouseDescription *MouseInfo(int) override { return nullptr; }
  const JoystickDescription *JoystickInfo(int joyNum) override;

  bool Poll() override;
  void ShowMousePointer(bool show) override;

  // Number of entries of the key table.
  static constexpr int NumKeys = 112;

  const HapticRecord *HapticOf(int joyNum) const;
  const EffectScales &LastScales() const { return m_lastScales; }

private:
  void OpenJoysticks();
  void OpenHaptic(int devIndex, SDL_Joystick *joystick, JoystickDescription &desc, HapticRecord &record);
  void CloseJoysticks();

  // Effect scratch set-ups, filled anew for every effect operation.
  void SetConstant(Sint16 level, Uint32 length);
  void SetSine(Sint16 magnitude, Uint32 length);
  void SetCondition(Uint16 type, Sint16 coefficient);
  // The set-up of an effect type at rest: how it is made and stopped.
  void SetAtRest(Uint16 type);

  // Updates the effect from the scratch set-up and runs it once.
  void PlayEffect(HapticRecord &record, int effect);

  bool StopAll(HapticRecord &record);
  bool ConstantForce(HapticRecord &record, float force);
  bool Condition(HapticRecord &record, int effect, Uint16 type, unsigned &lastScale, const char *scaleKey, float force);
  bool Vibrate(HapticRecord &record, float force);

  const Util::Config::Node &m_config;
  std::vector<SDL_Joystick *> m_joysticks;
  std::vector<JoystickDescription> m_joyDetails;
  const Uint8 *m_keyState = nullptr;
  int m_mouseX = 0;
  int m_mouseY = 0;
  int m_mouseZ = 0;
  int16_t m_mouseWheelDir = 0;
  Uint8 m_mouseButtons = 0;
  SDL_HapticEffect m_effect{};
  EffectScales m_lastScales;
  std::vector<HapticRecord> m_haptics;
  std::unique_ptr<ISDLHaptics> m_hapticApi;
};

#endif

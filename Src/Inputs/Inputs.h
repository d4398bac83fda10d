#ifndef INCLUDED_INPUTS_INPUTS_H
#define INCLUDED_INPUTS_INPUTS_H

// The set of every emulated input of every game, in a fixed order in which
// each inner input (an axis half, a gear switch, a gun's trigger switch)
// comes before the compound input that reads it. The board, the drive boards
// and the crosshair overlay read the inputs through the named members; pairs
// (players, sticks) are arrays indexed from 0.
//
// Inputs.cpp implements the operations; InputTable.cpp builds the inputs.

#include "Inputs/Input.h"

#include <cstddef>
#include <memory>
#include <vector>

struct Game;
class CInputSystem;

class CInputs
{
public:
  explicit CInputs(CInputSystem *inputSystem);
  ~CInputs();

  CInputs(const CInputs &) = delete;
  CInputs &operator=(const CInputs &) = delete;

  CInputSystem *GetInputSystem() const { return m_system; }

  // Every input in list order.
  size_t Count() const { return m_inputs.size(); }
  CInput *operator[](size_t index) const { return m_inputs[index].get(); }

  // Starts the back end and binds every input to it.
  bool Initialize();

  void ReadFromConfig(const Util::Config::Node &config);
  void WriteToConfig(Util::Config::Node *config);

  // Polls the back end, then the inputs of the game's groups (every group
  // without a game) and the user-interface inputs; false when the host asked
  // to quit (then no input was polled).
  bool Poll(const Game *game, int dispX, int dispY, int dispW, int dispH);

  void PrintInputs(const Game *game);

  // The console configuration dialogue (ConfigDialog.cpp): walks through the
  // inputs of the game's groups (all groups without a named game), reading
  // the user's keys through the back end. True when the user chose to keep
  // the changes; false after Esc, with every listed mapping restored.
  bool ConfigureMappings(const Game *game, int dispX, int dispY, int dispW, int dispH);
  bool RunConfigDialog(const Game *game);
  static void PrintHelp();

  // Lets the user choose a joystick, then one of its axes, and calibrates it.
  void RunCalibration();
  void CalibrateJoystick(int joyNum);

  // The heading as a line, underlined, then an empty line.
  static void PrintHeading(const char *fmt, ...) __attribute__((format(gnu_printf, 1, 2)));

  // The groups an input set without a game selects.
  static constexpr uint32_t ALL_GROUPS = 0x3FFFFF;

  // User interface
  CSwitchInput *uiExit;
  CSwitchInput *uiReset;
  CSwitchInput *uiPause;
  CSwitchInput *uiFullScreen;
  CSwitchInput *uiSaveState;
  CSwitchInput *uiChangeSlot;
  CSwitchInput *uiLoadState;
  CSwitchInput *uiMusicVolUp;
  CSwitchInput *uiMusicVolDown;
  CSwitchInput *uiSoundVolUp;
  CSwitchInput *uiSoundVolDown;
  CSwitchInput *uiClearNVRAM;
  CSwitchInput *uiSelectCrosshairs;
  CSwitchInput *uiToggleFrameLimit;
  CSwitchInput *uiDumpInputState;
  CSwitchInput *uiDumpTimings;
  CSwitchInput *uiScreenShot;

  // Common controls
  CSwitchInput *coin[2];
  CSwitchInput *start[2];
  CSwitchInput *test[2];
  CSwitchInput *service[2];

  // 4-way joysticks
  CSwitchInput *up[2];
  CSwitchInput *down[2];
  CSwitchInput *left[2];
  CSwitchInput *right[2];

  // Fighting game buttons
  CSwitchInput *punch[2];
  CSwitchInput *kick[2];
  CSwitchInput *guard[2];
  CSwitchInput *escape[2];

  // Spikeout buttons
  CSwitchInput *shift;
  CSwitchInput *beat;
  CSwitchInput *charge;
  CSwitchInput *jump;

  // Soccer game buttons
  CSwitchInput *shortPass[2];
  CSwitchInput *longPass[2];
  CSwitchInput *shoot[2];

  // Racing game controls
  CAxisInput *steering;
  CAnalogInput *accelerator;
  CAnalogInput *brake;
  CSwitchInput *vr[4];
  CSwitchInput *gearShiftUp;
  CSwitchInput *gearShiftDown;
  CGearShift4Input *gearShift;
  CSwitchInput *viewChange;
  CSwitchInput *handBrake;

  // Motorbike controls
  CAnalogInput *rearBrake;
  CSwitchInput *musicSelect;

  // Twin joysticks: [0] the left stick, [1] the right one, then the macros
  CSwitchInput *twinJoyLeft[2];
  CSwitchInput *twinJoyRight[2];
  CSwitchInput *twinJoyUp[2];
  CSwitchInput *twinJoyDown[2];
  CSwitchInput *twinJoyShot[2];
  CSwitchInput *twinJoyTurbo[2];
  CSwitchInput *twinJoyTurnLeft;
  CSwitchInput *twinJoyTurnRight;
  CSwitchInput *twinJoyStrafeLeft;
  CSwitchInput *twinJoyStrafeRight;
  CSwitchInput *twinJoyForward;
  CSwitchInput *twinJoyReverse;
  CSwitchInput *twinJoyJump;
  CSwitchInput *twinJoyCrouch;

  // Analog joystick
  CAxisInput *analogJoyX;
  CAxisInput *analogJoyY;
  CSwitchInput *analogJoyTrigger[2];
  CSwitchInput *analogJoyEvent[2];

  // Light guns
  CAxisInput *gunX[2];
  CAxisInput *gunY[2];
  CTriggerInput *trigger[2];

  // Analog guns
  CAxisInput *analogGunX[2];
  CAxisInput *analogGunY[2];
  CSwitchInput *analogTriggerLeft[2];
  CSwitchInput *analogTriggerRight[2];

  // Ski controls
  CAxisInput *skiX;
  CAxisInput *skiY;
  CSwitchInput *skiPollLeft;
  CSwitchInput *skiPollRight;
  CSwitchInput *skiSelect[3];

  // Magical truck controls
  CAxisInput *magicalLever[2];
  CSwitchInput *magicalPedal[2];

  // Fishing controls
  CAxisInput *fishingRodX;
  CAxisInput *fishingRodY;
  CAnalogInput *fishingReel;
  CAxisInput *fishingStickX;
  CAxisInput *fishingStickY;
  CSwitchInput *fishingCast;
  CSwitchInput *fishingSelect;
  CAnalogInput *fishingTension;

private:
  void CreateInputs();

  CSwitchInput *AddUISwitch(const char *id, const char *label, const char *defaultMapping);
  CSwitchInput *AddSwitch(const char *id, const char *label, unsigned gameFlags);
  CAnalogInput *AddAnalog(const char *id, const char *label, unsigned gameFlags);
  CAxisInput *AddAxis(const char *id, const char *label, unsigned gameFlags, CAnalogInput *negInput,
                      CAnalogInput *posInput, uint16_t minVal, uint16_t offVal, uint16_t maxVal);
  CGearShift4Input *AddGearShift(const char *id, const char *label, unsigned gameFlags, CSwitchInput *shift1,
                                 CSwitchInput *shift2, CSwitchInput *shift3, CSwitchInput *shift4,
                                 CSwitchInput *shiftN, CSwitchInput *shiftUp, CSwitchInput *shiftDown);
  CTriggerInput *AddTrigger(const char *id, const char *label, unsigned gameFlags, CSwitchInput *trigger,
                            CSwitchInput *offscreen);

  template <typename T>
  T *Add(std::unique_ptr<T> input)
  {
    T *added = input.get();
    m_inputs.push_back(std::move(input));
    return added;
  }

  CInputSystem *m_system;
  std::vector<std::unique_ptr<CInput>> m_inputs;
};

#endif

#ifndef INCLUDED_INPUTS_WININPUTSYSTEM_H
#define INCLUDED_INPUTS_WININPUTSYSTEM_H

// The Windows input back end: keyboards and mice from DirectInput 8 (one
// system keyboard and mouse) or from RawInput (each device apart, named from
// the registry); joysticks from DirectInput 8, or XInput for the game pads
// it serves. The host's services are reached through WinInputApi.h
// (WinInputHost.h gives them over the Windows API, on Windows builds).
//
// Implemented in:
//   WinInputSystem.cpp     key table, start-up, RawInput devices and their
//                          registry names, DirectInput keyboard and mouse,
//                          clean-up
//   WinInputJoysticks.cpp  joystick enumeration, XInput pads found over WMI,
//                          DirectInput joystick set-up and object layout
//   WinInputPoll.cpp       window link and device access, polling, WM_INPUT
//                          reports, the device queries, mouse capture
//   WinForceFeedback.cpp   force feedback: DirectInput effects, XInput motors

#include "Inputs/InputSystem.h"
#include "Inputs/WinInputApi.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Util { namespace Config { class Node; } }

class CDirectInputSystem : public CInputSystem
{
public:
  // A mouse state: position in window coordinates, wheel, buttons.
  struct RawMseState
  {
    int x = 0;
    int y = 0;
    int z = 0;                // wheel position, -100..100
    int wheelDelta = 0;       // wheel movement since the last poll
    int16_t wheelDir = 0;     // -1, 0, +1
    uint16_t buttons = 0;     // bit 0 left, 1 middle, 2 right, 3 and 4 extra
  };

  struct DIMseState
  {
    int x = 0;
    int y = 0;
    int z = 0;
    int16_t wheelDir = 0;
    uint8_t buttons[8] = {};
  };

  struct DIJoyInfo
  {
    WinInput::GUID guid;
    WinInput::GUID productGuid;
    int dInputNum = -1;       // index in the DirectInput joystick list
    WinInput::IDirectInputEffect *dInputEffects[NUM_JOY_AXES][4] = {};
    bool isXInput = false;
    int xInputNum = -1;
    uint16_t xiConstForceLeftVibration = 0;
    uint16_t xiConstForceRightVibration = 0;
    uint16_t xiVibrateBoth = 0;
  };

  // The configuration must outlive the back end, and so must the host.
  CDirectInputSystem(const Util::Config::Node &config, SDL_Window *window, bool useRawInput, bool useXInput,
                     WinInput::IWinInputHost &host);
  // Over a host that the back end keeps (the system's, WinInputHost.h).
  CDirectInputSystem(const Util::Config::Node &config, SDL_Window *window, bool useRawInput, bool useXInput,
                     std::unique_ptr<WinInput::IWinInputHost> host);
  ~CDirectInputSystem() override;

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
  bool MouseInCentre() override;
  CInputSource *MakeAnyMouseSource(int mseParts) override;

  int KeyboardCount() override;
  int MouseCount() override;
  int JoystickCount() override { return int(m_diJoyInfos.size()); }
  const KeyboardDescription *KeyboardInfo(int kbdNum) override;
  const MouseDescription *MouseInfo(int mseNum) override;
  const JoystickDescription *JoystickInfo(int joyNum) override;

  bool Poll() override;
  void CaptureMouse() override;
  void ReleaseMouse() override;
  void ShowMousePointer(bool show) override;

  static constexpr int NumKeys = 107;

  // What start-up settled on (modes are cleared when their API is missing).
  bool UsesRawInput() const { return m_useRawInput; }
  bool UsesXInput() const { return m_useXInput; }
  const DIJoyInfo *JoyInfoOf(int joyNum) const;
  const WinInput::DIJOYSTATE2 *JoyStateOf(int joyNum) const;
  const RawMseState &CombinedMouseState() const { return m_combRawMseState; }

private:
  // Start-up (WinInputSystem.cpp)
  bool BindRawInput();
  void BindXInput();
  void OpenKeyboardsAndMice();
  void OpenRawKeyboardsAndMice();
  void OpenDirectInputKeyboardAndMouse();
  bool RegistryDeviceName(const std::string &deviceName, std::string &name);
  // The device description of a registry key; opened, when given, tells
  // whether the key itself could be opened.
  bool RegistryDescription(const std::string &keyPath, std::string &name, bool *opened = nullptr);
  // A string value of a key (false when the key or the value is missing),
  // and the names of a key's subkeys (none when it is missing).
  bool RegistryString(const std::string &keyPath, const char *valueName, std::string &value, bool *opened = nullptr);
  std::vector<std::string> RegistrySubKeys(const std::string &keyPath);
  void ReleaseDevices();

  // Joysticks (WinInputJoysticks.cpp)
  void OpenJoysticks();
  void FindXInputDevices(std::vector<uint32_t> &productIds);
  bool OpenDirectInputJoystick(int joyNum, DIJoyInfo &info, JoystickDescription &desc);
  bool LayOutAxes(int joyNum, WinInput::IDirectInputDevice8A *device, JoystickDescription &desc);

  // Polling (WinInputPoll.cpp)
  void MakeWindowLink();
  void SetUpAccess();
  bool PollKeyboardAndMouse();
  void PollJoysticks();
  void ProcessRawInput(WinInput::HRAWINPUT report);
  bool CursorInClient(int &x, int &y);
  // Polls the device, re-acquiring it when the poll fails; false when it
  // cannot be read this poll.
  bool PollDevice(WinInput::IDirectInputDevice8A *device);
  const RawMseState *RawMouse(int mseNum) const;

  // Force feedback (WinForceFeedback.cpp)
  bool XInputForceFeedback(DIJoyInfo &info, int axisNum, ForceFeedbackCommand cmd);
  bool DirectInputForceFeedback(DIJoyInfo &info, int axisNum, ForceFeedbackCommand cmd);
  bool CreateJoystickEffect(WinInput::IDirectInputDevice8A *device, int axisNum, int effectType,
                            WinInput::IDirectInputEffect **effect);

  const Util::Config::Node &m_config;
  std::unique_ptr<WinInput::IWinInputHost> m_ownedHost;   // goes after the devices are released
  WinInput::IWinInputHost &m_host;
  SDL_Window *m_window;

  bool m_useRawInput;
  bool m_useXInput;
  bool m_enableFFeedback = true;
  WinInput::HWND m_hwnd = 0;
  int m_screenW = 0;
  int m_screenH = 0;
  bool m_initializedCOM = false;
  bool m_activated = false;

  std::vector<KeyboardDescription> m_keyDetails;
  std::vector<MouseDescription> m_mseDetails;
  std::vector<JoystickDescription> m_joyDetails;

  std::vector<WinInput::HANDLE> m_rawKeyboards;
  std::vector<std::vector<uint8_t>> m_rawKeyStates;
  std::vector<WinInput::HANDLE> m_rawMice;
  RawMseState m_combRawMseState;
  std::vector<RawMseState> m_rawMseStates;

  WinInput::IDirectInput8A *m_di8 = nullptr;
  WinInput::IDirectInputDevice8A *m_di8Keyboard = nullptr;
  WinInput::IDirectInputDevice8A *m_di8Mouse = nullptr;
  std::vector<WinInput::IDirectInputDevice8A *> m_di8Joysticks;

  uint8_t m_diKeyState[256] = {};
  DIMseState m_diMseState;

  std::vector<DIJoyInfo> m_diJoyInfos;
  std::vector<WinInput::DIJOYSTATE2> m_diJoyStates;
};

#endif

#ifndef INCLUDED_TESTS_FAKES_FAKEINPUTSYSTEM_H
#define INCLUDED_TESTS_FAKES_FAKEINPUTSYSTEM_H

// A scripted input back end for tests. The host's devices are plain state
// that a test sets directly, or through a script of steps of which every
// Poll applies the next one before answering (so step n is the state of the
// n-th poll). The fake records polls, sleeps, pointer changes and the
// force-feedback commands that reach it, and ends every interactive loop:
// past `pollLimit` polls, or from `quitAtPoll` on, Poll reports a quit.
//
// Keyboards, mice: a count of -1 (the default) is one system device, held at
// index 0 of the state. The key table knows every key name of the mapping
// strings except the plain "SHIFT", "CTRL" and "ALT" (as real back ends do);
// set `keyNames` before Initialize to change it. Header-only.

#include "Inputs/InputSystem.h"
#include "Util/Format.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

class FakeInputSystem : public CInputSystem
{
public:
  struct Mouse
  {
    int x = 0, y = 0, z = 0;
    int wheelStep = 0;
    bool buttons[NUM_MOUSE_BUTTONS] = {};
  };

  struct Joystick
  {
    JoystickDescription desc;
    int axes[NUM_JOY_AXES] = {};
    bool hats[NUM_JOY_POVS][4] = {};
    bool buttons[NUM_JOY_BUTTONS] = {};
  };

  struct FFCall
  {
    int joyNum;
    int axisNum;
    ForceFeedbackCommand cmd;
  };

  using Step = std::function<void(FakeInputSystem &)>;

  explicit FakeInputSystem(int keyboards = -1, int miceCount = -1)
    : CInputSystem("Fake"),
      numKeyboards(keyboards),
      numMice(miceCount),
      keysDown(size_t(std::max(1, keyboards))),
      mice(size_t(std::max(1, miceCount)))
  {
    for (int i = 0; i < NUM_VALID_KEYS; ++i)
    {
      const std::string n = ValidKeyName(i);
      if (n != "SHIFT" && n != "CTRL" && n != "ALT")
        keyNames.push_back(n);
    }
    m_sleep = [this](uint32_t ms) { sleeps.push_back(ms); };
  }

  // ----- set-up -----

  Joystick &AddJoystick(const char *joyName, int numAxes, int numPOVs, int numButtons, bool forceFeedback = false)
  {
    Joystick j;
    strncpy(j.desc.name, joyName, sizeof(j.desc.name) - 1);
    j.desc.numAxes = numAxes;
    j.desc.numPOVs = numPOVs;
    j.desc.numButtons = numButtons;
    j.desc.hasFFeedback = forceFeedback;
    for (int a = 0; a < NUM_JOY_AXES; ++a)
    {
      j.desc.hasAxis[a] = a < numAxes;
      strncpy(j.desc.axisName[a], GetAxisName(a), sizeof(j.desc.axisName[a]) - 1);
      j.desc.axisHasFF[a] = forceFeedback && a < numAxes;
    }
    joysticks.push_back(j);
    return joysticks.back();
  }

  // ----- state helpers -----

  int KeyIndex(const char *keyName)
  {
    return FindKeyByName(keyName);
  }

  void SetKey(const char *keyName, bool down, int kbdNum = 0)
  {
    const int index = KeyIndex(keyName);
    if (index < 0)
      return;
    if (down)
      keysDown[size_t(kbdNum)].insert(index);
    else
      keysDown[size_t(kbdNum)].erase(index);
  }

  void ReleaseAllKeys()
  {
    for (auto &kbd : keysDown)
      kbd.clear();
  }

  // The next polls' states, one step per poll.
  FakeInputSystem &Then(Step step)
  {
    script.push_back(std::move(step));
    return *this;
  }

  // Steps that hold exactly these keys (on the system keyboard or keyboard 0).
  FakeInputSystem &ThenKeys(std::vector<const char *> keys)
  {
    return Then([keys](FakeInputSystem &f) {
      f.ReleaseAllKeys();
      for (const char *k : keys)
        f.SetKey(k, true);
    });
  }

  // ----- CInputSystem -----

  bool StartBackEnd() override
  {
    ++starts;
    return startResult;
  }

  int FindKeyByName(const char *keyName) override
  {
    for (size_t i = 0; i < keyNames.size(); ++i)
      if (Util::Stricmp(keyNames[i].c_str(), keyName) == 0)
        return int(i);
    return -1;
  }

  const char *KeyNameOf(int keyIndex) override
  {
    if (keyIndex < 0 || size_t(keyIndex) >= keyNames.size())
      return nullptr;
    return keyNames[size_t(keyIndex)].c_str();
  }

  bool KeyDown(int kbdNum, int keyIndex) override
  {
    ++queries;
    if (kbdNum < 0)
      return std::any_of(keysDown.begin(), keysDown.end(), [&](const std::set<int> &k) { return k.count(keyIndex); });
    return size_t(kbdNum) < keysDown.size() && keysDown[size_t(kbdNum)].count(keyIndex) != 0;
  }

  int MouseAxisPosition(int mseNum, int axisNum) override
  {
    const Mouse &m = MouseAt(mseNum);
    return axisNum == 0 ? m.x : axisNum == 1 ? m.y : axisNum == 2 ? m.z : 0;
  }

  int MouseWheelStep(int mseNum) override
  {
    return MouseAt(mseNum).wheelStep;
  }

  bool MouseButtonDown(int mseNum, int butNum) override
  {
    if (butNum < 0 || butNum >= NUM_MOUSE_BUTTONS)
      return false;
    if (mseNum < 0)
      return std::any_of(mice.begin(), mice.end(), [&](const Mouse &m) { return m.buttons[butNum]; });
    return MouseAt(mseNum).buttons[butNum];
  }

  int JoystickAxisPosition(int joyNum, int axisNum) override
  {
    if (!ValidJoy(joyNum) || axisNum < 0 || axisNum >= NUM_JOY_AXES)
      return 0;
    return joysticks[size_t(joyNum)].axes[axisNum];
  }

  bool JoystickHatPoints(int joyNum, int povNum, int povDir) override
  {
    if (!ValidJoy(joyNum) || povNum < 0 || povNum >= NUM_JOY_POVS || povDir < 0 || povDir > 3)
      return false;
    return joysticks[size_t(joyNum)].hats[povNum][povDir];
  }

  bool JoystickButtonDown(int joyNum, int butNum) override
  {
    if (!ValidJoy(joyNum) || butNum < 0 || butNum >= NUM_JOY_BUTTONS)
      return false;
    return joysticks[size_t(joyNum)].buttons[butNum];
  }

  bool ApplyForceFeedback(int joyNum, int axisNum, ForceFeedbackCommand cmd) override
  {
    ffCalls.push_back({ joyNum, axisNum, cmd });
    return ffResult;
  }

  int KeyboardCount() override { return numKeyboards; }
  int MouseCount() override { return numMice; }
  int JoystickCount() override { return int(joysticks.size()); }

  const KeyboardDescription *KeyboardInfo(int kbdNum) override
  {
    return kbdNum >= 0 && size_t(kbdNum) < keyboards.size() ? &keyboards[size_t(kbdNum)] : nullptr;
  }

  const MouseDescription *MouseInfo(int mseNum) override
  {
    return mseNum >= 0 && size_t(mseNum) < mouseDescriptions.size() ? &mouseDescriptions[size_t(mseNum)] : nullptr;
  }

  const JoystickDescription *JoystickInfo(int joyNum) override
  {
    return ValidJoy(joyNum) ? &joysticks[size_t(joyNum)].desc : nullptr;
  }

  bool Poll() override
  {
    ++polls;
    if ((quitAtPoll > 0 && polls >= quitAtPoll) || polls > pollLimit)
      return false;
    if (!script.empty())
    {
      Step step = std::move(script.front());
      script.pop_front();
      step(*this);
    }
    return true;
  }

  void ShowMousePointer(bool show) override
  {
    pointerShown.push_back(show);
  }

  // ----- state and records -----

  int numKeyboards;
  int numMice;
  std::vector<std::string> keyNames;
  std::vector<KeyboardDescription> keyboards;
  std::vector<MouseDescription> mouseDescriptions;
  std::vector<std::set<int>> keysDown;
  std::vector<Mouse> mice;
  std::deque<Joystick> joysticks;
  std::deque<Step> script;

  bool startResult = true;
  bool ffResult = true;
  int quitAtPoll = 0;          // 0: never
  int pollLimit = 100000;

  int starts = 0;
  int polls = 0;
  long queries = 0;
  std::vector<uint32_t> sleeps;
  std::vector<bool> pointerShown;
  std::vector<FFCall> ffCalls;

private:
  bool ValidJoy(int joyNum) const { return joyNum >= 0 && size_t(joyNum) < joysticks.size(); }

  const Mouse &MouseAt(int mseNum) const
  {
    if (mseNum < 0 || size_t(mseNum) >= mice.size())
      return mice[0];
    return mice[size_t(mseNum)];
  }
};

#endif

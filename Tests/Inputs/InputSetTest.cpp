// The input set: every input of every game with its group, range and default
// mapping (checked against a reference table), the named members, polling by
// group, the printed assignments and the configuration round trip.

#include "Inputs/Inputs.h"
#include "Inputs/InputSystem.h"
#include "Fakes/FakeInputSystem.h"
#include "ROMs/Game.h"
#include "Util/ConfigBuilders.h"
#include "Util/NewConfig.h"
#include "Util/RecordingLogger.h"
#include "Util/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
  // Names the input class a row expects. KindOf works it out from the object and FlagsOf gives the
  // flags that belong to it, so a further input class needs a value here and a place in both
  // functions.
  enum class Kind { Switch, Analog, Axis, GearShift, Trigger };

  // The reference table of the set: number, id, label, kind, inner (no named
  // member), group, default mapping, then for an axis its negative and
  // positive halves and min/off/max, for a trigger its trigger and off-screen
  // switches.
  struct Row
  {
    // Counts from 1 in the order the set holds its inputs, so a row's input is inputs[number - 1].
    // Start1 has number 18 and sits at index 17.
    int number;
    const char *id;
    const char *label;
    Kind kind;
    // True for an input without a member of its own in CInputs, such as SteeringLeft, which is
    // reached through the negInput of steering. NamedMembers compares this column with the members
    // it lists.
    bool inner;
    // Compared with gameFlags. The user interface inputs carry 0, which is no game group: they are
    // polled with or without a game, and their mappings are not taken from the configuration.
    uint32_t group;
    // Serves as both the default mapping and the one in force before a configuration is read. An
    // input mapped to NONE has no source.
    const char *mapping;
    // Ids to compare with those of the inputs that an axis or trigger holds. They are empty and
    // not looked at for the other kinds; the parts of the gear shift are spelled out in the test
    // itself.
    const char *first;
    const char *second;
    // Read for axis rows only. The minimum may be the larger number, as for AnalogGunY with 255,
    // 128, 0. The rest value is listed because no single rounding yields it: 0 to 255 has its
    // middle at 127.5 and rests at 128, while 150 to 651 has 400.5 and rests at 400.
    int minVal, offVal, maxVal;
  };

  // The parts of an axis, trigger or gear shift stand before the input that combines them. An
  // input added in the middle shifts the numbers of the rows after it. The totals in the tests
  // below have to follow as well: 171 inputs, 124 named members, and the counts of polled and
  // printed inputs where its group is among them.
  const Row kRows[] = {
  { 1, "UIExit", "Exit UI", Kind::Switch, false, 0u, "KEY_ESCAPE", "", "", 0, 0, 0 },
  { 2, "UIReset", "Reset", Kind::Switch, false, 0u, "KEY_ALT+KEY_R", "", "", 0, 0, 0 },
  { 3, "UIPause", "Pause", Kind::Switch, false, 0u, "KEY_ALT+KEY_P", "", "", 0, 0, 0 },
  { 4, "UIFullScreen", "Toggle Fullscreen", Kind::Switch, false, 0u, "KEY_ALT+KEY_RETURN", "", "", 0, 0, 0 },
  { 5, "UISaveState", "Save State", Kind::Switch, false, 0u, "KEY_F5", "", "", 0, 0, 0 },
  { 6, "UIChangeSlot", "Change Save Slot", Kind::Switch, false, 0u, "KEY_F6", "", "", 0, 0, 0 },
  { 7, "UILoadState", "Load State", Kind::Switch, false, 0u, "KEY_F7", "", "", 0, 0, 0 },
  { 8, "UIMusicVolUp", "Increase Music Volume", Kind::Switch, false, 0u, "KEY_F10", "", "", 0, 0, 0 },
  { 9, "UIMusicVolDown", "Decrease Music Volume", Kind::Switch, false, 0u, "KEY_F9", "", "", 0, 0, 0 },
  { 10, "UISoundVolUp", "Increase Sound Volume", Kind::Switch, false, 0u, "KEY_F12", "", "", 0, 0, 0 },
  { 11, "UISoundVolDown", "Decrease Sound Volume", Kind::Switch, false, 0u, "KEY_F11", "", "", 0, 0, 0 },
  { 12, "UIClearNVRAM", "Clear NVRAM", Kind::Switch, false, 0u, "KEY_ALT+KEY_N", "", "", 0, 0, 0 },
  { 13, "UISelectCrosshairs", "Select Crosshairs", Kind::Switch, false, 0u, "KEY_ALT+KEY_I", "", "", 0, 0, 0 },
  { 14, "UIToggleFrameLimit", "Toggle Frame Limiting", Kind::Switch, false, 0u, "KEY_ALT+KEY_T", "", "", 0, 0, 0 },
  { 15, "UIDumpInputState", "Dump Input State", Kind::Switch, false, 0u, "KEY_ALT+KEY_U", "", "", 0, 0, 0 },
  { 16, "UIDumpTimings", "Dump Frame Timings", Kind::Switch, false, 0u, "KEY_ALT+KEY_O", "", "", 0, 0, 0 },
  { 17, "UIScreenShot", "Screenshot", Kind::Switch, false, 0u, "KEY_ALT+KEY_S", "", "", 0, 0, 0 },
  { 18, "Start1", "P1 Start", Kind::Switch, false, INPUT_COMMON, "NONE", "", "", 0, 0, 0 },
  { 19, "Start2", "P2 Start", Kind::Switch, false, INPUT_COMMON, "NONE", "", "", 0, 0, 0 },
  { 20, "Coin1", "P1 Coin", Kind::Switch, false, INPUT_COMMON, "NONE", "", "", 0, 0, 0 },
  { 21, "Coin2", "P2 Coin", Kind::Switch, false, INPUT_COMMON, "NONE", "", "", 0, 0, 0 },
  { 22, "ServiceA", "Service A", Kind::Switch, false, INPUT_COMMON, "NONE", "", "", 0, 0, 0 },
  { 23, "ServiceB", "Service B", Kind::Switch, false, INPUT_COMMON, "NONE", "", "", 0, 0, 0 },
  { 24, "TestA", "Test A", Kind::Switch, false, INPUT_COMMON, "NONE", "", "", 0, 0, 0 },
  { 25, "TestB", "Test B", Kind::Switch, false, INPUT_COMMON, "NONE", "", "", 0, 0, 0 },
  { 26, "JoyUp", "P1 Joystick Up", Kind::Switch, false, INPUT_JOYSTICK1, "NONE", "", "", 0, 0, 0 },
  { 27, "JoyDown", "P1 Joystick Down", Kind::Switch, false, INPUT_JOYSTICK1, "NONE", "", "", 0, 0, 0 },
  { 28, "JoyLeft", "P1 Joystick Left", Kind::Switch, false, INPUT_JOYSTICK1, "NONE", "", "", 0, 0, 0 },
  { 29, "JoyRight", "P1 Joystick Right", Kind::Switch, false, INPUT_JOYSTICK1, "NONE", "", "", 0, 0, 0 },
  { 30, "JoyUp2", "P2 Joystick Up", Kind::Switch, false, INPUT_JOYSTICK2, "NONE", "", "", 0, 0, 0 },
  { 31, "JoyDown2", "P2 Joystick Down", Kind::Switch, false, INPUT_JOYSTICK2, "NONE", "", "", 0, 0, 0 },
  { 32, "JoyLeft2", "P2 Joystick Left", Kind::Switch, false, INPUT_JOYSTICK2, "NONE", "", "", 0, 0, 0 },
  { 33, "JoyRight2", "P2 Joystick Right", Kind::Switch, false, INPUT_JOYSTICK2, "NONE", "", "", 0, 0, 0 },
  { 34, "Punch", "P1 Punch", Kind::Switch, false, INPUT_FIGHTING, "NONE", "", "", 0, 0, 0 },
  { 35, "Kick", "P1 Kick", Kind::Switch, false, INPUT_FIGHTING, "NONE", "", "", 0, 0, 0 },
  { 36, "Guard", "P1 Guard", Kind::Switch, false, INPUT_FIGHTING, "NONE", "", "", 0, 0, 0 },
  { 37, "Escape", "P1 Escape", Kind::Switch, false, INPUT_FIGHTING, "NONE", "", "", 0, 0, 0 },
  { 38, "Punch2", "P2 Punch", Kind::Switch, false, INPUT_FIGHTING, "NONE", "", "", 0, 0, 0 },
  { 39, "Kick2", "P2 Kick", Kind::Switch, false, INPUT_FIGHTING, "NONE", "", "", 0, 0, 0 },
  { 40, "Guard2", "P2 Guard", Kind::Switch, false, INPUT_FIGHTING, "NONE", "", "", 0, 0, 0 },
  { 41, "Escape2", "P2 Escape", Kind::Switch, false, INPUT_FIGHTING, "NONE", "", "", 0, 0, 0 },
  { 42, "Shift", "Shift", Kind::Switch, false, INPUT_SPIKEOUT, "NONE", "", "", 0, 0, 0 },
  { 43, "Beat", "Beat", Kind::Switch, false, INPUT_SPIKEOUT, "NONE", "", "", 0, 0, 0 },
  { 44, "Charge", "Charge", Kind::Switch, false, INPUT_SPIKEOUT, "NONE", "", "", 0, 0, 0 },
  { 45, "Jump", "Jump", Kind::Switch, false, INPUT_SPIKEOUT, "NONE", "", "", 0, 0, 0 },
  { 46, "ShortPass", "P1 Short Pass", Kind::Switch, false, INPUT_SOCCER, "NONE", "", "", 0, 0, 0 },
  { 47, "LongPass", "P1 Long Pass", Kind::Switch, false, INPUT_SOCCER, "NONE", "", "", 0, 0, 0 },
  { 48, "Shoot", "P1 Shoot", Kind::Switch, false, INPUT_SOCCER, "NONE", "", "", 0, 0, 0 },
  { 49, "ShortPass2", "P2 Short Pass", Kind::Switch, false, INPUT_SOCCER, "NONE", "", "", 0, 0, 0 },
  { 50, "LongPass2", "P2 Long Pass", Kind::Switch, false, INPUT_SOCCER, "NONE", "", "", 0, 0, 0 },
  { 51, "Shoot2", "P2 Shoot", Kind::Switch, false, INPUT_SOCCER, "NONE", "", "", 0, 0, 0 },
  { 52, "SteeringLeft", "Steer Left", Kind::Analog, true, INPUT_VEHICLE, "NONE", "", "", 0, 0, 0 },
  { 53, "SteeringRight", "Steer Right", Kind::Analog, true, INPUT_VEHICLE, "NONE", "", "", 0, 0, 0 },
  { 54, "Steering", "Full Steering", Kind::Axis, false, INPUT_VEHICLE, "NONE", "SteeringLeft", "SteeringRight", 0, 128, 255 },
  { 55, "Accelerator", "Accelerator Pedal", Kind::Analog, false, INPUT_VEHICLE, "NONE", "", "", 0, 0, 0 },
  { 56, "Brake", "Brake Pedal/Front Brake", Kind::Analog, false, INPUT_VEHICLE, "NONE", "", "", 0, 0, 0 },
  { 57, "GearShiftUp", "Shift Up", Kind::Switch, false, INPUT_VEHICLE, "NONE", "", "", 0, 0, 0 },
  { 58, "GearShiftDown", "Shift Down", Kind::Switch, false, INPUT_VEHICLE, "NONE", "", "", 0, 0, 0 },
  { 59, "GearShift1", "Shift 1", Kind::Switch, true, INPUT_SHIFT4, "NONE", "", "", 0, 0, 0 },
  { 60, "GearShift2", "Shift 2", Kind::Switch, true, INPUT_SHIFT4, "NONE", "", "", 0, 0, 0 },
  { 61, "GearShift3", "Shift 3", Kind::Switch, true, INPUT_SHIFT4, "NONE", "", "", 0, 0, 0 },
  { 62, "GearShift4", "Shift 4", Kind::Switch, true, INPUT_SHIFT4, "NONE", "", "", 0, 0, 0 },
  { 63, "GearShiftN", "Shift Neutral", Kind::Switch, true, INPUT_SHIFT4, "NONE", "", "", 0, 0, 0 },
  { 64, "GearShift", "Gear Shift", Kind::GearShift, false, INPUT_SHIFT4, "NONE", "", "", 0, 0, 0 },
  { 65, "VR1", "VR1", Kind::Switch, false, INPUT_VR4, "NONE", "", "", 0, 0, 0 },
  { 66, "VR2", "VR2", Kind::Switch, false, INPUT_VR4, "NONE", "", "", 0, 0, 0 },
  { 67, "VR3", "VR3", Kind::Switch, false, INPUT_VR4, "NONE", "", "", 0, 0, 0 },
  { 68, "VR4", "VR4", Kind::Switch, false, INPUT_VR4, "NONE", "", "", 0, 0, 0 },
  { 69, "ViewChange", "View Change", Kind::Switch, false, INPUT_VIEWCHANGE, "NONE", "", "", 0, 0, 0 },
  { 70, "HandBrake", "Hand Brake", Kind::Switch, false, INPUT_HANDBRAKE, "NONE", "", "", 0, 0, 0 },
  { 71, "RearBrake", "Rear Brake", Kind::Analog, false, INPUT_HARLEY, "NONE", "", "", 0, 0, 0 },
  { 72, "MusicSelect", "Music Selection", Kind::Switch, false, INPUT_HARLEY, "NONE", "", "", 0, 0, 0 },
  { 73, "TwinJoyTurnLeft", "Macro Turn Left", Kind::Switch, false, INPUT_TWIN_JOYSTICKS, "NONE", "", "", 0, 0, 0 },
  { 74, "TwinJoyTurnRight", "Macro Turn Right", Kind::Switch, false, INPUT_TWIN_JOYSTICKS, "NONE", "", "", 0, 0, 0 },
  { 75, "TwinJoyForward", "Macro Forward", Kind::Switch, false, INPUT_TWIN_JOYSTICKS, "NONE", "", "", 0, 0, 0 },
  { 76, "TwinJoyReverse", "Macro Reverse", Kind::Switch, false, INPUT_TWIN_JOYSTICKS, "NONE", "", "", 0, 0, 0 },
  { 77, "TwinJoyStrafeLeft", "Macro Strafe Left", Kind::Switch, false, INPUT_TWIN_JOYSTICKS, "NONE", "", "", 0, 0, 0 },
  { 78, "TwinJoyStrafeRight", "Macro Strafe Right", Kind::Switch, false, INPUT_TWIN_JOYSTICKS, "NONE", "", "", 0, 0, 0 },
  { 79, "TwinJoyJump", "Macro Jump", Kind::Switch, false, INPUT_TWIN_JOYSTICKS, "NONE", "", "", 0, 0, 0 },
  { 80, "TwinJoyCrouch", "Macro Crouch", Kind::Switch, false, INPUT_TWIN_JOYSTICKS, "NONE", "", "", 0, 0, 0 },
  { 81, "TwinJoyLeft1", "Left Joystick Left", Kind::Switch, false, INPUT_TWIN_JOYSTICKS, "NONE", "", "", 0, 0, 0 },
  { 82, "TwinJoyLeft2", "Right Joystick Left", Kind::Switch, false, INPUT_TWIN_JOYSTICKS, "NONE", "", "", 0, 0, 0 },
  { 83, "TwinJoyRight1", "Left Joystick Right", Kind::Switch, false, INPUT_TWIN_JOYSTICKS, "NONE", "", "", 0, 0, 0 },
  { 84, "TwinJoyRight2", "Right Joystick Right", Kind::Switch, false, INPUT_TWIN_JOYSTICKS, "NONE", "", "", 0, 0, 0 },
  { 85, "TwinJoyUp1", "Left Joystick Up", Kind::Switch, false, INPUT_TWIN_JOYSTICKS, "NONE", "", "", 0, 0, 0 },
  { 86, "TwinJoyUp2", "Right Joystick Up", Kind::Switch, false, INPUT_TWIN_JOYSTICKS, "NONE", "", "", 0, 0, 0 },
  { 87, "TwinJoyDown1", "Left Joystick Down", Kind::Switch, false, INPUT_TWIN_JOYSTICKS, "NONE", "", "", 0, 0, 0 },
  { 88, "TwinJoyDown2", "Right Joystick Down", Kind::Switch, false, INPUT_TWIN_JOYSTICKS, "NONE", "", "", 0, 0, 0 },
  { 89, "TwinJoyShot1", "Left Shot Trigger", Kind::Switch, false, INPUT_TWIN_JOYSTICKS, "NONE", "", "", 0, 0, 0 },
  { 90, "TwinJoyShot2", "Right Shot Trigger", Kind::Switch, false, INPUT_TWIN_JOYSTICKS, "NONE", "", "", 0, 0, 0 },
  { 91, "TwinJoyTurbo1", "Left Turbo", Kind::Switch, false, INPUT_TWIN_JOYSTICKS, "NONE", "", "", 0, 0, 0 },
  { 92, "TwinJoyTurbo2", "Right Turbo", Kind::Switch, false, INPUT_TWIN_JOYSTICKS, "NONE", "", "", 0, 0, 0 },
  { 93, "AnalogJoyLeft", "Analog Left", Kind::Analog, true, INPUT_ANALOG_JOYSTICK, "NONE", "", "", 0, 0, 0 },
  { 94, "AnalogJoyRight", "Analog Right", Kind::Analog, true, INPUT_ANALOG_JOYSTICK, "NONE", "", "", 0, 0, 0 },
  { 95, "AnalogJoyUp", "Analog Up", Kind::Analog, true, INPUT_ANALOG_JOYSTICK, "NONE", "", "", 0, 0, 0 },
  { 96, "AnalogJoyDown", "Analog Down", Kind::Analog, true, INPUT_ANALOG_JOYSTICK, "NONE", "", "", 0, 0, 0 },
  { 97, "AnalogJoyX", "Analog X-Axis", Kind::Axis, false, INPUT_ANALOG_JOYSTICK, "NONE", "AnalogJoyLeft", "AnalogJoyRight", 0, 128, 255 },
  { 98, "AnalogJoyY", "Analog Y-Axis", Kind::Axis, false, INPUT_ANALOG_JOYSTICK, "NONE", "AnalogJoyUp", "AnalogJoyDown", 0, 128, 255 },
  { 99, "AnalogJoyTrigger", "Trigger Button 1", Kind::Switch, false, INPUT_ANALOG_JOYSTICK, "NONE", "", "", 0, 0, 0 },
  { 100, "AnalogJoyTrigger2", "Trigger Button 2", Kind::Switch, false, INPUT_ANALOG_JOYSTICK, "NONE", "", "", 0, 0, 0 },
  { 101, "AnalogJoyEvent", "Event Button 1", Kind::Switch, false, INPUT_ANALOG_JOYSTICK, "NONE", "", "", 0, 0, 0 },
  { 102, "AnalogJoyEvent2", "Event Button 2", Kind::Switch, false, INPUT_ANALOG_JOYSTICK, "NONE", "", "", 0, 0, 0 },
  { 103, "GunLeft", "P1 Gun Left", Kind::Analog, true, INPUT_GUN1, "NONE", "", "", 0, 0, 0 },
  { 104, "GunRight", "P1 Gun Right", Kind::Analog, true, INPUT_GUN1, "NONE", "", "", 0, 0, 0 },
  { 105, "GunUp", "P1 Gun Up", Kind::Analog, true, INPUT_GUN1, "NONE", "", "", 0, 0, 0 },
  { 106, "GunDown", "P1 Gun Down", Kind::Analog, true, INPUT_GUN1, "NONE", "", "", 0, 0, 0 },
  { 107, "GunX", "P1 Gun X-Axis", Kind::Axis, false, INPUT_GUN1, "NONE", "GunLeft", "GunRight", 150, 400, 651 },
  { 108, "GunY", "P1 Gun Y-Axis", Kind::Axis, false, INPUT_GUN1, "NONE", "GunUp", "GunDown", 80, 272, 465 },
  { 109, "Trigger", "P1 Trigger", Kind::Switch, true, INPUT_GUN1, "NONE", "", "", 0, 0, 0 },
  { 110, "Offscreen", "P1 Point Off-screen", Kind::Switch, true, INPUT_GUN1, "NONE", "", "", 0, 0, 0 },
  { 111, "AutoTrigger", "P1 Auto Trigger", Kind::Trigger, false, INPUT_GUN1, "NONE", "Trigger", "Offscreen", 0, 0, 0 },
  { 112, "GunLeft2", "P2 Gun Left", Kind::Analog, true, INPUT_GUN2, "NONE", "", "", 0, 0, 0 },
  { 113, "GunRight2", "P2 Gun Right", Kind::Analog, true, INPUT_GUN2, "NONE", "", "", 0, 0, 0 },
  { 114, "GunUp2", "P2 Gun Up", Kind::Analog, true, INPUT_GUN2, "NONE", "", "", 0, 0, 0 },
  { 115, "GunDown2", "P2 Gun Down", Kind::Analog, true, INPUT_GUN2, "NONE", "", "", 0, 0, 0 },
  { 116, "GunX2", "P2 Gun X-Axis", Kind::Axis, false, INPUT_GUN2, "NONE", "GunLeft2", "GunRight2", 150, 400, 651 },
  { 117, "GunY2", "P2 Gun Y-Axis", Kind::Axis, false, INPUT_GUN2, "NONE", "GunUp2", "GunDown2", 80, 272, 465 },
  { 118, "Trigger2", "P2 Trigger", Kind::Switch, true, INPUT_GUN2, "NONE", "", "", 0, 0, 0 },
  { 119, "Offscreen2", "P2 Point Off-screen", Kind::Switch, true, INPUT_GUN2, "NONE", "", "", 0, 0, 0 },
  { 120, "AutoTrigger2", "P2 Auto Trigger", Kind::Trigger, false, INPUT_GUN2, "NONE", "Trigger2", "Offscreen2", 0, 0, 0 },
  { 121, "AnalogGunLeft", "P1 Analog Gun Left", Kind::Analog, true, INPUT_ANALOG_GUN1, "NONE", "", "", 0, 0, 0 },
  { 122, "AnalogGunRight", "P1 Analog Gun Right", Kind::Analog, true, INPUT_ANALOG_GUN1, "NONE", "", "", 0, 0, 0 },
  { 123, "AnalogGunUp", "P1 Analog Gun Up", Kind::Analog, true, INPUT_ANALOG_GUN1, "NONE", "", "", 0, 0, 0 },
  { 124, "AnalogGunDown", "P1 Analog Gun Down", Kind::Analog, true, INPUT_ANALOG_GUN1, "NONE", "", "", 0, 0, 0 },
  { 125, "AnalogGunX", "P1 Analog Gun X-Axis", Kind::Axis, false, INPUT_ANALOG_GUN1, "NONE", "AnalogGunLeft", "AnalogGunRight", 0, 128, 255 },
  { 126, "AnalogGunY", "P1 Analog Gun Y-Axis", Kind::Axis, false, INPUT_ANALOG_GUN1, "NONE", "AnalogGunUp", "AnalogGunDown", 255, 128, 0 },
  { 127, "AnalogTriggerLeft", "P1 Analog Gun Left Trigger", Kind::Switch, false, INPUT_ANALOG_GUN1, "NONE", "", "", 0, 0, 0 },
  { 128, "AnalogTriggerRight", "P1 Analog Gun Right Trigger", Kind::Switch, false, INPUT_ANALOG_GUN1, "NONE", "", "", 0, 0, 0 },
  { 129, "AnalogGunLeft2", "P2 Analog Gun Left", Kind::Analog, true, INPUT_ANALOG_GUN2, "NONE", "", "", 0, 0, 0 },
  { 130, "AnalogGunRight2", "P2 Analog Gun Right", Kind::Analog, true, INPUT_ANALOG_GUN2, "NONE", "", "", 0, 0, 0 },
  { 131, "AnalogGunUp2", "P2 Analog Gun Up", Kind::Analog, true, INPUT_ANALOG_GUN2, "NONE", "", "", 0, 0, 0 },
  { 132, "AnalogGunDown2", "P2 Analog Gun Down", Kind::Analog, true, INPUT_ANALOG_GUN2, "NONE", "", "", 0, 0, 0 },
  { 133, "AnalogGunX2", "P2 Analog Gun X-Axis", Kind::Axis, false, INPUT_ANALOG_GUN2, "NONE", "AnalogGunLeft2", "AnalogGunRight2", 0, 128, 255 },
  { 134, "AnalogGunY2", "P2 Analog Gun Y-Axis", Kind::Axis, false, INPUT_ANALOG_GUN2, "NONE", "AnalogGunUp2", "AnalogGunDown2", 255, 128, 0 },
  { 135, "AnalogTriggerLeft2", "P2 Analog Gun Left Trigger", Kind::Switch, false, INPUT_ANALOG_GUN2, "NONE", "", "", 0, 0, 0 },
  { 136, "AnalogTriggerRight2", "P2 Analog Gun Right Trigger", Kind::Switch, false, INPUT_ANALOG_GUN2, "NONE", "", "", 0, 0, 0 },
  { 137, "SkiLeft", "Ski Champ Left", Kind::Analog, true, INPUT_SKI, "NONE", "", "", 0, 0, 0 },
  { 138, "SkiRight", "Ski Champ Right", Kind::Analog, true, INPUT_SKI, "NONE", "", "", 0, 0, 0 },
  { 139, "SkiUp", "Ski Champ Up", Kind::Analog, true, INPUT_SKI, "NONE", "", "", 0, 0, 0 },
  { 140, "SkiDown", "Ski Champ Down", Kind::Analog, true, INPUT_SKI, "NONE", "", "", 0, 0, 0 },
  { 141, "SkiX", "Ski Champ X-Axis", Kind::Axis, false, INPUT_SKI, "NONE", "SkiLeft", "SkiRight", 255, 128, 0 },
  { 142, "SkiY", "Ski Champ Y-Axis", Kind::Axis, false, INPUT_SKI, "NONE", "SkiUp", "SkiDown", 0, 128, 255 },
  { 143, "SkiPollLeft", "Ski Champ Poll Left", Kind::Switch, false, INPUT_SKI, "NONE", "", "", 0, 0, 0 },
  { 144, "SkiPollRight", "Ski Champ Poll Right", Kind::Switch, false, INPUT_SKI, "NONE", "", "", 0, 0, 0 },
  { 145, "SkiSelect1", "Ski Champ Select 1", Kind::Switch, false, INPUT_SKI, "NONE", "", "", 0, 0, 0 },
  { 146, "SkiSelect2", "Ski Champ Select 2", Kind::Switch, false, INPUT_SKI, "NONE", "", "", 0, 0, 0 },
  { 147, "SkiSelect3", "Ski Champ Select 3", Kind::Switch, false, INPUT_SKI, "NONE", "", "", 0, 0, 0 },
  { 148, "MagicalLeverUp1", "P1 Magical Lever Up", Kind::Analog, true, INPUT_MAGTRUCK, "NONE", "", "", 0, 0, 0 },
  { 149, "MagicalLeverDown1", "P1 Magical Lever Down", Kind::Analog, true, INPUT_MAGTRUCK, "NONE", "", "", 0, 0, 0 },
  { 150, "MagicalLeverUp2", "P2 Magical Lever Up", Kind::Analog, true, INPUT_MAGTRUCK, "NONE", "", "", 0, 0, 0 },
  { 151, "MagicalLeverDown2", "P2 Magical Lever Down", Kind::Analog, true, INPUT_MAGTRUCK, "NONE", "", "", 0, 0, 0 },
  { 152, "MagicalLever1", "P1 Magical Lever", Kind::Axis, false, INPUT_MAGTRUCK, "NONE", "MagicalLeverUp1", "MagicalLeverDown1", 255, 128, 0 },
  { 153, "MagicalLever2", "P2 Magical Lever", Kind::Axis, false, INPUT_MAGTRUCK, "NONE", "MagicalLeverUp2", "MagicalLeverDown2", 255, 128, 0 },
  { 154, "MagicalPedal1", "P1 Magical Pedal", Kind::Switch, false, INPUT_MAGTRUCK, "NONE", "", "", 0, 0, 0 },
  { 155, "MagicalPedal2", "P2 Magical Pedal", Kind::Switch, false, INPUT_MAGTRUCK, "NONE", "", "", 0, 0, 0 },
  { 156, "FishingRodLeft", "Rod Left", Kind::Analog, true, INPUT_FISHING, "NONE", "", "", 0, 0, 0 },
  { 157, "FishingRodRight", "Rod Right", Kind::Analog, true, INPUT_FISHING, "NONE", "", "", 0, 0, 0 },
  { 158, "FishingRodUp", "Rod Up", Kind::Analog, true, INPUT_FISHING, "NONE", "", "", 0, 0, 0 },
  { 159, "FishingRodDown", "Rod Down", Kind::Analog, true, INPUT_FISHING, "NONE", "", "", 0, 0, 0 },
  { 160, "FishingStickLeft", "Stick Left", Kind::Analog, true, INPUT_FISHING, "NONE", "", "", 0, 0, 0 },
  { 161, "FishingStickRight", "Stick Right", Kind::Analog, true, INPUT_FISHING, "NONE", "", "", 0, 0, 0 },
  { 162, "FishingStickUp", "Stick Up", Kind::Analog, true, INPUT_FISHING, "NONE", "", "", 0, 0, 0 },
  { 163, "FishingStickDown", "Stick Down", Kind::Analog, true, INPUT_FISHING, "NONE", "", "", 0, 0, 0 },
  { 164, "FishingRodX", "Rod X-Axis", Kind::Axis, false, INPUT_FISHING, "NONE", "FishingRodLeft", "FishingRodRight", 0, 128, 255 },
  { 165, "FishingRodY", "Rod Y-Axis", Kind::Axis, false, INPUT_FISHING, "NONE", "FishingRodUp", "FishingRodDown", 0, 128, 255 },
  { 166, "FishingReel", "Reel Speed", Kind::Analog, false, INPUT_FISHING, "NONE", "", "", 0, 0, 0 },
  { 167, "FishingStickX", "Stick X-Axis", Kind::Axis, false, INPUT_FISHING, "NONE", "FishingStickLeft", "FishingStickRight", 0, 128, 255 },
  { 168, "FishingStickY", "Stick Y-Axis", Kind::Axis, false, INPUT_FISHING, "NONE", "FishingStickUp", "FishingStickDown", 0, 128, 255 },
  { 169, "FishingCast", "Cast", Kind::Switch, false, INPUT_FISHING, "NONE", "", "", 0, 0, 0 },
  { 170, "FishingSelect", "Select", Kind::Switch, false, INPUT_FISHING, "NONE", "", "", 0, 0, 0 },
  { 171, "FishingTension", "Tension", Kind::Analog, false, INPUT_FISHING, "NONE", "", "", 0, 0, 0 },
  };

  // Goes by the class of the object, because the flags cannot tell a gear shift from a trigger.
  // Whatever matches none of the casts is reported as a trigger, a null pointer included.
  Kind KindOf(CInput *input)
  {
    if (dynamic_cast<CSwitchInput *>(input))
      return Kind::Switch;
    if (dynamic_cast<CAnalogInput *>(input))
      return Kind::Analog;
    if (dynamic_cast<CAxisInput *>(input))
      return Kind::Axis;
    if (dynamic_cast<CGearShift4Input *>(input))
      return Kind::GearShift;
    return Kind::Trigger;
  }

  // GearShift and Trigger have no case of their own and share the virtual flag of the default. A
  // kind added to the enumeration would silently get that flag too until it has a case here.
  unsigned FlagsOf(Kind kind)
  {
    switch (kind)
    {
    case Kind::Switch: return INPUT_FLAGS_SWITCH;
    case Kind::Analog: return INPUT_FLAGS_ANALOG;
    case Kind::Axis: return INPUT_FLAGS_AXIS;
    default: return INPUT_FLAGS_VIRTUAL;
    }
  }

  // Gives a test its own fake back end and input set. The set is constructed but not initialized,
  // so a test that needs sources or polling calls Initialize itself, after it has scripted the
  // back end.
  class InputSetTest : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      // Added before a test can call Initialize, so that mappings such as JOY1_XAXIS have a device
      // to refer to.
      system.AddJoystick("Wheel", 3, 0, 8, true);
    }

    // Reaches the inner inputs, which have no member in CInputs. It compares the text of the ids
    // and returns the first match, or null if there is none. The tests use the result without a
    // check, so the id has to be one from the table.
    CInput *Find(const char *id)
    {
      for (size_t i = 0; i < inputs.Count(); ++i)
        if (std::string(inputs[i]->id) == id)
          return inputs[i];
      return nullptr;
    }

    // Finds the position by object identity rather than by id, and gives -1 for a pointer that is
    // not in the set. The table test uses it to compare the places of a compound input and its
    // parts.
    int IndexOf(CInput *input)
    {
      for (size_t i = 0; i < inputs.Count(); ++i)
        if (inputs[i] == input)
          return int(i);
      return -1;
    }

    // Declared before inputs, which holds its address. Members are destroyed in reverse order, so
    // the back end outlives the set.
    FakeInputSystem system;
    CInputs inputs{ &system };
    CLogCapture log;
  };

  // Walks the table rather than the set. The fields shared by the input kinds are checked first,
  // then those of the row's kind.
  TEST_F(InputSetTest, EveryInputAsTheTableSays)
  {
    // Both counts are fatal checks, because the loop uses row numbers as indexes into the set.
    // Equal counts also mean that no input goes without a row.
    ASSERT_EQ(inputs.Count(), 171u);
    ASSERT_EQ(std::size(kRows), 171u);
    for (const Row &row : kRows)
    {
      CInput *input = inputs[size_t(row.number - 1)];
      // Adds the id to the failures reported from this pass of the loop; without it a failed check
      // would not say which of the 171 rows it belongs to.
      SCOPED_TRACE(row.id);
      EXPECT_STREQ(input->id, row.id);
      EXPECT_STREQ(input->label, row.label);
      EXPECT_EQ(KindOf(input), row.kind);
      EXPECT_EQ(input->flags, FlagsOf(row.kind));
      EXPECT_EQ(input->gameFlags, row.group);
      // Initialize has not been called, so these two lines show what construction alone leaves
      // behind: the current mapping is already the default.
      EXPECT_STREQ(input->GetMapping(), row.mapping);
      EXPECT_STREQ(input->GetDefaultMapping(), row.mapping);
      switch (row.kind)
      {
      case Kind::Switch:
      {
        auto *s = static_cast<CSwitchInput *>(input);
        // The values 0 and 1 hold for the switches of the whole set, so they are written here and
        // not in the table.
        EXPECT_EQ(s->offVal, 0);
        EXPECT_EQ(s->onVal, 1);
        EXPECT_EQ(s->value, 0);
        break;
      }
      case Kind::Analog:
      {
        auto *a = static_cast<CAnalogInput *>(input);
        // Pedals and axis halves alike run from 0 to 255 and rest at 0. An axis has its own range
        // in the table, into which its halves are converted.
        EXPECT_EQ(a->minVal, 0);
        EXPECT_EQ(a->maxVal, 255);
        EXPECT_EQ(a->value, 0);
        break;
      }
      case Kind::Axis:
      {
        auto *a = static_cast<CAxisInput *>(input);
        // Fatal, because the following lines read through both pointers.
        ASSERT_NE(a->negInput, nullptr);
        ASSERT_NE(a->posInput, nullptr);
        EXPECT_STREQ(a->negInput->id, row.first);
        EXPECT_STREQ(a->posInput->id, row.second);
        EXPECT_EQ(a->minVal, row.minVal);
        EXPECT_EQ(a->offVal, row.offVal);
        EXPECT_EQ(a->maxVal, row.maxVal);
        // An axis starts at its rest value and not at 0: before the first poll GunX reads 400 and
        // Steering reads 128.
        EXPECT_EQ(a->value, row.offVal);
        // The halves have to stand before the axis, so that a poll has refreshed them by the time
        // the axis combines them. CompoundInputsSeeThisFramesValues checks the effect of this
        // order.
        EXPECT_LT(IndexOf(a->negInput), IndexOf(a));
        EXPECT_LT(IndexOf(a->posInput), IndexOf(a));
        break;
      }
      case Kind::Trigger:
      {
        auto *t = static_cast<CTriggerInput *>(input);
        EXPECT_STREQ(t->trigger->id, row.first);
        EXPECT_STREQ(t->offscreen->id, row.second);
        EXPECT_LT(IndexOf(t->trigger), IndexOf(t));
        EXPECT_LT(IndexOf(t->offscreen), IndexOf(t));
        // Off until the configuration or a caller turns it on. The flag is stored as a boolean
        // under the input's own id, not as a mapping.
        EXPECT_FALSE(t->autoTrigger);
        break;
      }
      case Kind::GearShift:
      {
        auto *g = static_cast<CGearShift4Input *>(input);
        EXPECT_STREQ(g->shift1->id, "GearShift1");
        EXPECT_STREQ(g->shift2->id, "GearShift2");
        EXPECT_STREQ(g->shift3->id, "GearShift3");
        EXPECT_STREQ(g->shift4->id, "GearShift4");
        EXPECT_STREQ(g->shiftN->id, "GearShiftN");
        EXPECT_STREQ(g->shiftUp->id, "GearShiftUp");
        EXPECT_STREQ(g->shiftDown->id, "GearShiftDown");
        // Of the five gear switches only the first and the last are compared here. Their rows, 59
        // to 63, follow one another, so GearShift2 to GearShift4 lie in between. The casts give
        // the list one element type.
        for (CInput *inner : { (CInput *)g->shift1, (CInput *)g->shiftN, (CInput *)g->shiftUp, (CInput *)g->shiftDown })
          EXPECT_LT(IndexOf(inner), IndexOf(g));
        // The shifter starts at 1, and a press of shift up then takes it to 2, as
        // GearShifterNotPolledKeepsItsGear shows.
        EXPECT_EQ(g->value, 1);
        break;
      }
      }
    }
  }

  // Pairs members with the ids they must point to. In the player arrays index 0 is player 1, while
  // in the twin joystick arrays it is the left stick. The trigger array holds the AutoTrigger
  // inputs, whose Trigger and Offscreen switches are inner ones.
  TEST_F(InputSetTest, NamedMembers)
  {
    CInputs &s = inputs;
    const std::pair<const char *, CInput *> named[] = {
      { "UIExit", s.uiExit },
      { "UIReset", s.uiReset },
      { "UIPause", s.uiPause },
      { "UIFullScreen", s.uiFullScreen },
      { "UISaveState", s.uiSaveState },
      { "UIChangeSlot", s.uiChangeSlot },
      { "UILoadState", s.uiLoadState },
      { "UIMusicVolUp", s.uiMusicVolUp },
      { "UIMusicVolDown", s.uiMusicVolDown },
      { "UISoundVolUp", s.uiSoundVolUp },
      { "UISoundVolDown", s.uiSoundVolDown },
      { "UIClearNVRAM", s.uiClearNVRAM },
      { "UISelectCrosshairs", s.uiSelectCrosshairs },
      { "UIToggleFrameLimit", s.uiToggleFrameLimit },
      { "UIDumpInputState", s.uiDumpInputState },
      { "UIDumpTimings", s.uiDumpTimings },
      { "UIScreenShot", s.uiScreenShot },
      { "Coin1", s.coin[0] },
      { "Coin2", s.coin[1] },
      { "Start1", s.start[0] },
      { "Start2", s.start[1] },
      { "TestA", s.test[0] },
      { "TestB", s.test[1] },
      { "ServiceA", s.service[0] },
      { "ServiceB", s.service[1] },
      { "JoyUp", s.up[0] },
      { "JoyUp2", s.up[1] },
      { "JoyDown", s.down[0] },
      { "JoyDown2", s.down[1] },
      { "JoyLeft", s.left[0] },
      { "JoyLeft2", s.left[1] },
      { "JoyRight", s.right[0] },
      { "JoyRight2", s.right[1] },
      { "Punch", s.punch[0] },
      { "Punch2", s.punch[1] },
      { "Kick", s.kick[0] },
      { "Kick2", s.kick[1] },
      { "Guard", s.guard[0] },
      { "Guard2", s.guard[1] },
      { "Escape", s.escape[0] },
      { "Escape2", s.escape[1] },
      { "Shift", s.shift },
      { "Beat", s.beat },
      { "Charge", s.charge },
      { "Jump", s.jump },
      { "ShortPass", s.shortPass[0] },
      { "ShortPass2", s.shortPass[1] },
      { "LongPass", s.longPass[0] },
      { "LongPass2", s.longPass[1] },
      { "Shoot", s.shoot[0] },
      { "Shoot2", s.shoot[1] },
      { "Steering", s.steering },
      { "Accelerator", s.accelerator },
      { "Brake", s.brake },
      { "VR1", s.vr[0] },
      { "VR2", s.vr[1] },
      { "VR3", s.vr[2] },
      { "VR4", s.vr[3] },
      { "GearShiftUp", s.gearShiftUp },
      { "GearShiftDown", s.gearShiftDown },
      { "GearShift", s.gearShift },
      { "ViewChange", s.viewChange },
      { "HandBrake", s.handBrake },
      { "RearBrake", s.rearBrake },
      { "MusicSelect", s.musicSelect },
      { "TwinJoyLeft1", s.twinJoyLeft[0] },
      { "TwinJoyLeft2", s.twinJoyLeft[1] },
      { "TwinJoyRight1", s.twinJoyRight[0] },
      { "TwinJoyRight2", s.twinJoyRight[1] },
      { "TwinJoyUp1", s.twinJoyUp[0] },
      { "TwinJoyUp2", s.twinJoyUp[1] },
      { "TwinJoyDown1", s.twinJoyDown[0] },
      { "TwinJoyDown2", s.twinJoyDown[1] },
      { "TwinJoyShot1", s.twinJoyShot[0] },
      { "TwinJoyShot2", s.twinJoyShot[1] },
      { "TwinJoyTurbo1", s.twinJoyTurbo[0] },
      { "TwinJoyTurbo2", s.twinJoyTurbo[1] },
      { "TwinJoyTurnLeft", s.twinJoyTurnLeft },
      { "TwinJoyTurnRight", s.twinJoyTurnRight },
      { "TwinJoyStrafeLeft", s.twinJoyStrafeLeft },
      { "TwinJoyStrafeRight", s.twinJoyStrafeRight },
      { "TwinJoyForward", s.twinJoyForward },
      { "TwinJoyReverse", s.twinJoyReverse },
      { "TwinJoyJump", s.twinJoyJump },
      { "TwinJoyCrouch", s.twinJoyCrouch },
      { "AnalogJoyX", s.analogJoyX },
      { "AnalogJoyY", s.analogJoyY },
      { "AnalogJoyTrigger", s.analogJoyTrigger[0] },
      { "AnalogJoyTrigger2", s.analogJoyTrigger[1] },
      { "AnalogJoyEvent", s.analogJoyEvent[0] },
      { "AnalogJoyEvent2", s.analogJoyEvent[1] },
      { "GunX", s.gunX[0] },
      { "GunX2", s.gunX[1] },
      { "GunY", s.gunY[0] },
      { "GunY2", s.gunY[1] },
      { "AutoTrigger", s.trigger[0] },
      { "AutoTrigger2", s.trigger[1] },
      { "AnalogGunX", s.analogGunX[0] },
      { "AnalogGunX2", s.analogGunX[1] },
      { "AnalogGunY", s.analogGunY[0] },
      { "AnalogGunY2", s.analogGunY[1] },
      { "AnalogTriggerLeft", s.analogTriggerLeft[0] },
      { "AnalogTriggerLeft2", s.analogTriggerLeft[1] },
      { "AnalogTriggerRight", s.analogTriggerRight[0] },
      { "AnalogTriggerRight2", s.analogTriggerRight[1] },
      { "SkiX", s.skiX },
      { "SkiY", s.skiY },
      { "SkiPollLeft", s.skiPollLeft },
      { "SkiPollRight", s.skiPollRight },
      { "SkiSelect1", s.skiSelect[0] },
      { "SkiSelect2", s.skiSelect[1] },
      { "SkiSelect3", s.skiSelect[2] },
      { "MagicalLever1", s.magicalLever[0] },
      { "MagicalLever2", s.magicalLever[1] },
      { "MagicalPedal1", s.magicalPedal[0] },
      { "MagicalPedal2", s.magicalPedal[1] },
      { "FishingRodX", s.fishingRodX },
      { "FishingRodY", s.fishingRodY },
      { "FishingReel", s.fishingReel },
      { "FishingStickX", s.fishingStickX },
      { "FishingStickY", s.fishingStickY },
      { "FishingCast", s.fishingCast },
      { "FishingSelect", s.fishingSelect },
      { "FishingTension", s.fishingTension },
    };
    // The 124 named inputs and the 47 inner rows of the table add up to 171. A new member needs a
    // line above and a higher count here and below.
    ASSERT_EQ(std::size(named), 124u);
    // Collects the objects rather than their ids, so two members that point to the same input
    // would leave fewer than 124 entries.
    std::set<CInput *> distinct;
    for (const auto &n : named)
    {
      // Fatal, since the next line reads the id through the pointer; the message names the
      // member's id, as a null input cannot.
      ASSERT_NE(n.second, nullptr) << n.first;
      EXPECT_STREQ(n.second->id, n.first);
      distinct.insert(n.second);
    }
    EXPECT_EQ(distinct.size(), 124u);

    // The rest are inner inputs, each reached through the compound input.
    for (const Row &row : kRows)
      EXPECT_EQ(row.inner, distinct.count(inputs[size_t(row.number - 1)]) == 0) << row.id;
  }

  // Ids act as keys. Find stops at the first match, and a configuration entry is named by the id
  // with Input in front, such as InputStart1, so two inputs with one id would share a setting. The
  // second field of the insert result is false for an id seen before.
  TEST_F(InputSetTest, IdentifiersAreUnique)
  {
    std::set<std::string> ids;
    for (size_t i = 0; i < inputs.Count(); ++i)
      EXPECT_TRUE(ids.insert(inputs[i]->id).second) << inputs[i]->id;
  }

  // Initialize gives the inputs their back end and turns mappings into sources. uiExit gets one
  // from a single key and uiReset from a combination of two. Start1 is mapped to NONE, which
  // leaves its source null and counts as no error.
  TEST_F(InputSetTest, InitializeBindsEveryInput)
  {
    ASSERT_TRUE(inputs.Initialize());
    EXPECT_EQ(inputs.GetInputSystem(), &system);
    for (size_t i = 0; i < inputs.Count(); ++i)
      EXPECT_EQ(inputs[i]->GetInputSystem(), &system);
    EXPECT_NE(inputs.uiExit->GetSource(), nullptr);
    EXPECT_NE(inputs.uiReset->GetSource(), nullptr);
    EXPECT_EQ(inputs.start[0]->GetSource(), nullptr);
    EXPECT_TRUE(log.Errors().empty());
  }

  // The set was constructed with a back end, but its inputs do not get it until the start
  // succeeds. After a failed start GetInputSystem is therefore still null for the inputs.
  TEST_F(InputSetTest, FailedBackEndLeavesInputsUnbound)
  {
    system.startResult = false;
    EXPECT_FALSE(inputs.Initialize());
    for (size_t i = 0; i < inputs.Count(); ++i)
      EXPECT_EQ(inputs[i]->GetInputSystem(), nullptr);
  }

  // Does without the fixture, which passes a back end to the constructor. A null one is accepted
  // there, and Initialize and Poll then return false.
  TEST(InputSetWithoutBackEnd, NothingToStartOrPoll)
  {
    CInputs inputs(nullptr);
    EXPECT_FALSE(inputs.Initialize());
    EXPECT_FALSE(inputs.Poll(nullptr, 0, 0, 496, 384));
    Util::Config::Node config("Global");
    config.Set("InputStart1", "KEY_1");
    // The mapping text is taken over although there is nothing to resolve it against. The setting
    // is thus kept, while the source stays null.
    inputs.ReadFromConfig(config);
    EXPECT_STREQ(inputs.start[0]->GetMapping(), "KEY_1");
    EXPECT_EQ(inputs.start[0]->GetSource(), nullptr);
  }

  // Polls the default mappings with scripted keys. The right Alt key is enough for KEY_ALT, so Alt
  // and R together press reset. Pause needs Alt and P, and with P up it stays off although half of
  // its combination is held.
  TEST_F(InputSetTest, UserInterfaceDefaultsWork)
  {
    ASSERT_TRUE(inputs.Initialize());
    system.SetKey("RIGHTALT", true);
    system.SetKey("R", true);
    ASSERT_TRUE(inputs.Poll(nullptr, 0, 0, 496, 384));
    EXPECT_TRUE(inputs.uiReset->Pressed());
    EXPECT_FALSE(inputs.uiPause->Pressed());
    // The second poll checks two changes at once: F5 presses save state, and reset goes back to 0
    // now that its keys are up.
    system.ReleaseAllKeys();
    system.SetKey("F5", true);
    ASSERT_TRUE(inputs.Poll(nullptr, 0, 0, 496, 384));
    EXPECT_TRUE(inputs.uiSaveState->Pressed());
    EXPECT_EQ(inputs.uiReset->value, 0);
    // The last two arguments of Poll arrive at the back end as the display size.
    EXPECT_EQ(system.DisplayWidth(), 496);
    EXPECT_EQ(system.DisplayHeight(), 384);
  }

  // Finds out which inputs a poll touches by planting a marker. Polling an input moves its value
  // to prevValue, so those with 0xBEEF in prevValue afterwards were polled and the rest still have
  // 0 there.
  TEST_F(InputSetTest, PollOnlyTheGamesGroups)
  {
    ASSERT_TRUE(inputs.Initialize());
    for (size_t i = 0; i < inputs.Count(); ++i)
    {
      inputs[i]->value = 0xBEEF;
      inputs[i]->prevValue = 0;
    }
    Game game;
    // The group INPUT_SHIFT4 is left out on purpose of this mask, so the gear switches and the
    // shifter must be passed over.
    game.inputs = INPUT_COMMON | INPUT_VEHICLE;
    ASSERT_TRUE(inputs.Poll(&game, 0, 0, 496, 384));

    std::vector<std::string> polledGameInputs;
    int polled = 0;
    for (size_t i = 0; i < inputs.Count(); ++i)
    {
      if (inputs[i]->prevValue != 0xBEEF)
        continue;
      ++polled;
      // The user interface inputs are counted but not listed, which keeps the expected list to the
      // groups the game asked for.
      if (inputs[i]->gameFlags != 0)
        polledGameInputs.push_back(inputs[i]->id);
    }
    // Made up of 17 user interface inputs, 8 common ones and the 7 of the vehicle group, numbers
    // 52 to 58.
    EXPECT_EQ(polled, 32);
    // The names come out in set order. The first 8 are the common group and the other 7 the
    // vehicle group, inner steering halves included.
    EXPECT_EQ(polledGameInputs, (std::vector<std::string>{ "Start1", "Start2", "Coin1", "Coin2", "ServiceA",
                                                           "ServiceB", "TestA", "TestB", "SteeringLeft",
                                                           "SteeringRight", "Steering", "Accelerator", "Brake",
                                                           "GearShiftUp", "GearShiftDown" }));
    EXPECT_EQ(inputs.gearShift->value, 0xBEEF) << "not polled";
    // The marker is gone from the value as well: both halves have no source and read 0, which puts
    // the axis at its rest value.
    EXPECT_EQ(inputs.steering->value, 128);
  }

  // The shifter reacts to shift up only while its own group is polled. The first poll has the
  // vehicle group without INPUT_SHIFT4, so the switch is pressed but the gear stays at 1.
  TEST_F(InputSetTest, GearShifterNotPolledKeepsItsGear)
  {
    ASSERT_TRUE(inputs.Initialize());
    Game game;
    game.inputs = INPUT_COMMON | INPUT_VEHICLE;
    inputs.gearShiftUp->SetMapping("KEY_U");
    system.SetKey("U", true);
    ASSERT_TRUE(inputs.Poll(&game, 0, 0, 496, 384));
    EXPECT_TRUE(inputs.gearShiftUp->Pressed());
    EXPECT_EQ(inputs.gearShift->value, 1);
    game.inputs |= INPUT_SHIFT4;
    // The key is polled once while up before it is pressed again, so that the next poll sees a new
    // press and not a key still held. That press moves the gear from 1 to 2.
    system.SetKey("U", false);
    ASSERT_TRUE(inputs.Poll(&game, 0, 0, 496, 384));
    system.SetKey("U", true);
    ASSERT_TRUE(inputs.Poll(&game, 0, 0, 496, 384));
    EXPECT_EQ(inputs.gearShift->value, 2);
  }

  // A null game stands for all groups. The marker goes straight into prevValue here, and a polled
  // input overwrites it with its previous value, so a marker that is left over names an input that
  // was passed over.
  TEST_F(InputSetTest, WithoutAGameEveryGroupIsPolled)
  {
    ASSERT_TRUE(inputs.Initialize());
    for (size_t i = 0; i < inputs.Count(); ++i)
      inputs[i]->prevValue = 0xBEEF;
    ASSERT_TRUE(inputs.Poll(nullptr, 0, 0, 496, 384));
    for (size_t i = 0; i < inputs.Count(); ++i)
      EXPECT_NE(inputs[i]->prevValue, 0xBEEF) << inputs[i]->id;
  }

  // When the back end reports that the program should quit, Poll returns false before it touches
  // the inputs. Their values and previous values stay those of the frame before.
  TEST_F(InputSetTest, QuitPollsNothing)
  {
    ASSERT_TRUE(inputs.Initialize());
    // Makes the first poll of the fake back end the one that reports the quit.
    system.quitAtPoll = 1;
    for (size_t i = 0; i < inputs.Count(); ++i)
      inputs[i]->prevValue = 0xBEEF;
    EXPECT_FALSE(inputs.Poll(nullptr, 0, 0, 496, 384));
    for (size_t i = 0; i < inputs.Count(); ++i)
      EXPECT_EQ(inputs[i]->prevValue, 0xBEEF);
  }

  // Checks that an axis and a trigger combine what their parts read in the same poll. Had they
  // been handled before their parts, steering would still be 128 and the off-screen value 0 after
  // this single poll.
  TEST_F(InputSetTest, CompoundInputsSeeThisFramesValues)
  {
    ASSERT_TRUE(inputs.Initialize());
    Game game;
    game.inputs = INPUT_VEHICLE | INPUT_GUN1;
    // The parts are inner inputs, so Find is the way to give them mappings. Steering itself keeps
    // NONE and is moved by its right half alone.
    Find("SteeringRight")->SetMapping("KEY_RIGHT");
    Find("Offscreen")->SetMapping("KEY_O");
    system.SetKey("RIGHT", true);
    system.SetKey("O", true);
    ASSERT_TRUE(inputs.Poll(&game, 0, 0, 496, 384));
    // A key does not push an analog input to its end at once. After one poll the axis stands at
    // 159, which is 31 of the 127 steps between its rest value and 255.
    EXPECT_EQ(inputs.steering->value, 128 + 31) << "the right half's first ramp step";
    EXPECT_EQ(inputs.trigger[0]->offscreenValue, 1);
  }

  // Force feedback goes to the source behind an input. With steering on a stick axis the command
  // reaches the back end once, and the call returns true.
  TEST_F(InputSetTest, ForceFeedbackThroughTheNamedSteering)
  {
    ASSERT_TRUE(inputs.Initialize());
    inputs.steering->SetMapping("JOY1_XAXIS");
    EXPECT_TRUE(inputs.steering->ForwardForceFeedback({ FFSelfCenter, 1.0f }));
    ASSERT_EQ(system.ffCalls.size(), 1u);
    EXPECT_EQ(system.ffCalls[0].cmd.type, FFSelfCenter);
    // SkiX is still mapped to NONE, so there is nothing to send the command to and the call
    // reports false.
    EXPECT_FALSE(inputs.skiX->ForwardForceFeedback({ FFVibrate, 1.0f }));
  }

  // ---------------------------------------------------------------------------
  // Configuration

  TEST_F(InputSetTest, UserInterfaceMappingsIgnoreTheConfiguration)
  {
    ASSERT_TRUE(inputs.Initialize());
    Util::Config::Node config("Global");
    // Entries for the user interface are put in on purpose, one with another key and one with
    // NONE. Both have to be ignored, while the entry for Start1 in the same node is taken.
    config.Set("InputUIExit", "KEY_Q");
    config.Set("InputUIReset", "NONE");
    config.Set("InputStart1", "KEY_1");
    inputs.ReadFromConfig(config);
    EXPECT_STREQ(inputs.uiExit->GetMapping(), "KEY_ESCAPE");
    EXPECT_STREQ(inputs.uiReset->GetMapping(), "KEY_ALT+KEY_R");
    EXPECT_STREQ(inputs.start[0]->GetMapping(), "KEY_1");

    Util::Config::Node out("Global");
    inputs.WriteToConfig(&out);
    // What is not read back is not written either, so the user interface has no entries. The gear
    // shift has none because it works from other inputs that have entries of their own.
    EXPECT_EQ(out.FindPath("InputUIExit"), nullptr);
    EXPECT_EQ(out.FindPath("InputGearShift"), nullptr);
    EXPECT_EQ(out.FindPath("InputSteering")->ValueAs<std::string>(), "NONE");
    EXPECT_NE(out.FindPath("InputSteeringLeft"), nullptr) << "inner inputs are configurable";
    // The entry of an auto trigger holds a boolean where other inputs have their mapping text.
    EXPECT_FALSE(out.FindPath("InputAutoTrigger")->Value<bool>());
  }

  // Writes one set to a file and reads it into another that has its own back end. The mappings
  // cover a list of alternatives, a stick axis, and a combination with a negated key, so their
  // special characters have to survive the INI format.
  TEST_F(InputSetTest, ConfigurationRoundTripThroughAnINIFile)
  {
    TestSupport::TempDir dir;
    ASSERT_TRUE(inputs.Initialize());
    inputs.start[0]->SetMapping("KEY_1,JOY1_BUTTON1");
    inputs.steering->SetMapping("JOY1_XAXIS");
    inputs.accelerator->SetMapping("!KEY_SHIFT+JOY1_YAXIS_NEG");
    inputs.trigger[1]->autoTrigger = true;

    Util::Config::Node config("Global");
    inputs.WriteToConfig(&config);
    const std::string path = dir.Path("Inputs.ini");
    ASSERT_EQ(Util::Config::WriteINI(path, config, "; Input test"), OK);

    FakeInputSystem otherSystem;
    // The second back end gets the same stick, without which the JOY1 mappings could not be
    // resolved there.
    otherSystem.AddJoystick("Wheel", 3, 0, 8, true);
    CInputs other(&otherSystem);
    ASSERT_TRUE(other.Initialize());
    Util::Config::Node read("Global");
    ASSERT_EQ(Util::Config::ReadINI(&read, path), OK);
    other.ReadFromConfig(read);
    // Compares the whole set, so an input that was lost or changed on the way is named by its id.
    // The user interface inputs agree because both sets use the defaults.
    for (size_t i = 0; i < inputs.Count(); ++i)
      EXPECT_STREQ(other[i]->GetMapping(), inputs[i]->GetMapping()) << inputs[i]->id;
    // The flag is not part of the mapping text and needs its own check. Player 1 is checked too,
    // to show that the setting was not applied to both triggers.
    EXPECT_TRUE(other.trigger[1]->autoTrigger);
    EXPECT_FALSE(other.trigger[0]->autoTrigger);
    // Equal text alone would not show that the mapping works. A source means that the second set
    // also resolved it against its own back end.
    EXPECT_NE(other.accelerator->GetSource(), nullptr);
    for (const std::string &e : log.Errors())
      ADD_FAILURE() << e;
  }

  // A mapping that is well formed but of the wrong sort for the input is treated like an
  // unreadable one: the input goes back to its default and one error is logged.
  TEST_F(InputSetTest, BadConfiguredMappingFallsBackWithOneMessage)
  {
    ASSERT_TRUE(inputs.Initialize());
    Util::Config::Node config("Global");
    config.Set("InputSteering", "KEY_LEFT");   // a switch on an axis
    config.Set("InputCoin1", "garbage!!");
    inputs.ReadFromConfig(config);
    EXPECT_STREQ(inputs.steering->GetMapping(), "NONE");
    EXPECT_STREQ(inputs.coin[0]->GetMapping(), "NONE");
    // The errors come in set order and not in the order of the entries: Coin1 is number 20 and
    // Steering number 54, although Steering was put into the configuration first.
    ASSERT_EQ(log.Errors().size(), 2u);
    EXPECT_EQ(log.Errors()[0], "Unable to map input Coin1 to [garbage!!] - switching to default [NONE].\n");
    EXPECT_EQ(log.Errors()[1], "Unable to map input Steering to [KEY_LEFT] - switching to default [NONE].\n");
  }

  // ---------------------------------------------------------------------------
  // Printing

  std::vector<std::string> Lines(const std::string &text)
  {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // Blank lines are kept as empty strings, but the newline that ends the text adds no further
    // entry. A text of a, newline, newline gives two lines, a and an empty one, which is why a
    // final empty entry below means a printed blank line.
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    return lines;
  }

  // Without a game the title has no game name and all the groups are printed. The listing shows
  // the label of an input, not its id.
  TEST_F(InputSetTest, PrintWithoutAGame)
  {
    ASSERT_TRUE(inputs.Initialize());
    inputs.start[0]->SetMapping("KEY_1");
    // Captures descriptor 1, the standard output, and so has to be set up before PrintInputs is
    // called.
    TestSupport::CaptureFd out(1);
    inputs.PrintInputs(nullptr);
    const std::vector<std::string> lines = Lines(out.Text());
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Input Assignments");
    EXPECT_EQ(lines[1], "-----------------");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], "Common Controls:");
    EXPECT_EQ(lines[4], " P1 Start = KEY_1");
    EXPECT_EQ(lines[5], " P2 Start = NONE");
    EXPECT_EQ(lines.back(), "");

    int assignments = 0;
    std::vector<std::string> headings;
    // Starts after the title, its underline and the blank line, and stops before the closing blank
    // line. Assignments are told from headings by their leading space. An empty line in between
    // would be counted as a heading, so the count below also shows that there is none.
    for (size_t i = 3; i + 1 < lines.size(); ++i)
    {
      if (lines[i].rfind(" ", 0) == 0)
        ++assignments;
      else
        headings.push_back(lines[i]);
    }
    // The 171 inputs less the 17 of the user interface, the gear shift and the two auto triggers,
    // which have no mapping to show.
    EXPECT_EQ(assignments, 151);
    // The table uses 21 groups, and three pairs share a heading: the two joysticks, the two light
    // guns and the two analog guns.
    EXPECT_EQ(headings.size(), 18u);
    for (const char *once : { "4-Way Joysticks:", "Light Guns:", "Analog Guns:" })
      EXPECT_EQ(std::count(headings.begin(), headings.end(), once), 1) << once;
    EXPECT_EQ(std::count(headings.begin(), headings.end(), "Racing Game Steering Controls:"), 1)
      << "the up/down switches come before the gear block";
  }

  // With a game the title carries its name, the underline grows with it, and the listing keeps to
  // the groups in the game's mask.
  TEST_F(InputSetTest, PrintForAGame)
  {
    ASSERT_TRUE(inputs.Initialize());
    Game game;
    game.title = "Ski Champ";
    game.inputs = INPUT_COMMON | INPUT_SKI;
    TestSupport::CaptureFd out(1);
    inputs.PrintInputs(&game);
    const std::vector<std::string> lines = Lines(out.Text());
    const std::vector<std::string> expectedStart = { "Input Assignments for Ski Champ",
                                                     "-------------------------------", "", "Common Controls:" };
    ASSERT_GT(lines.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4), expectedStart);
    // Four lines up to the first heading, 8 common inputs, the second heading, 11 ski inputs and
    // the closing blank line make 25.
    EXPECT_EQ(lines.size(), 4u + 8u + 1u + 11u + 1u);
    EXPECT_EQ(lines[12], "Ski Controls:");
    EXPECT_EQ(lines[13], " Ski Champ Left = NONE");
  }

  // PrintHeading is called on the class, so no set or back end is needed.
  TEST(InputSetHeading, LongHeadingsAreCut)
  {
    TestSupport::CaptureFd out(1);
    // The text is passed as an argument to the %s format. The temporary string lives until the end
    // of the whole statement, so its characters are valid during the call.
    CInputs::PrintHeading("%s", std::string(3000, 'x').c_str());
    const std::vector<std::string> lines = Lines(out.Text());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], std::string(1023, 'x'));
    // The underline follows the length of the heading as cut, 1023, and not the 3000 characters
    // passed in.
    EXPECT_EQ(lines[1], std::string(1023, '-'));
    EXPECT_EQ(lines[2], "");
  }
}

// The inputs of the set, in list order: the user-interface switches, then the
// game inputs group by group, each inner input before the compound input
// that reads it. Game inputs start unmapped ("NONE"); only the user-interface
// switches have key defaults, and those are never configured.

#include "Inputs/Inputs.h"
#include "ROMs/Game.h"

// Flags of 0 put the switch in no game group. Add takes over the object, and the pointer handed
// back is for access only, so callers must not delete it.
CSwitchInput *CInputs::AddUISwitch(const char *id, const char *label, const char *defaultMapping)
{
  return Add(std::make_unique<CSwitchInput>(id, label, 0, defaultMapping));
}

// The ids and labels passed to these helpers are string literals, or come from static tables of
// them, so the pointers stay valid for the whole run.
CSwitchInput *CInputs::AddSwitch(const char *id, const char *label, unsigned gameFlags)
{
  return Add(std::make_unique<CSwitchInput>(id, label, gameFlags, "NONE"));
}

// Serves both for controls that stand alone, such as pedals, and for the halves that AddAxis joins
// into one axis.
CAnalogInput *CInputs::AddAnalog(const char *id, const char *label, unsigned gameFlags)
{
  return Add(std::make_unique<CAnalogInput>(id, label, gameFlags, "NONE"));
}

// The negative input belongs to minVal and the positive one to maxVal. minVal may be the larger
// number, which makes the axis run downwards. Both inputs have to exist already, since their
// pointers are handed on here.
CAxisInput *CInputs::AddAxis(const char *id, const char *label, unsigned gameFlags, CAnalogInput *negInput,
                             CAnalogInput *posInput, uint16_t minVal, uint16_t offVal, uint16_t maxVal)
{
  return Add(std::make_unique<CAxisInput>(id, label, gameFlags, "NONE", negInput, posInput, minVal, offVal, maxVal));
}

// Seven parameters share one type, so the compiler will not notice two switches given in the wrong
// order: gears 1 to 4, neutral, up, down. No mapping is passed, as the shifter works from these
// switches.
CGearShift4Input *CInputs::AddGearShift(const char *id, const char *label, unsigned gameFlags, CSwitchInput *shift1,
                                        CSwitchInput *shift2, CSwitchInput *shift3, CSwitchInput *shift4,
                                        CSwitchInput *shiftN, CSwitchInput *shiftUp, CSwitchInput *shiftDown)
{
  return Add(std::make_unique<CGearShift4Input>(id, label, gameFlags, shift1, shift2, shift3, shift4, shiftN, shiftUp,
                                                shiftDown));
}

// Like the gear shifter it gets no mapping string and works from the switches it is given. The
// trigger comes first and the off-screen switch second.
CTriggerInput *CInputs::AddTrigger(const char *id, const char *label, unsigned gameFlags, CSwitchInput *triggerInput,
                                   CSwitchInput *offscreenInput)
{
  return Add(std::make_unique<CTriggerInput>(id, label, gameFlags, triggerInput, offscreenInput));
}

// Fills the members through which the rest of the program reaches the inputs. Inputs that serve
// only as parts of a compound are held in local pointers and get no member here. When adding a
// compound, create its parts above it, or it would be given pointers not yet set.
void CInputs::CreateInputs()
{
  // User interface
  uiExit = AddUISwitch("UIExit", "Exit UI", "KEY_ESCAPE");
  // The defaults in this block are all different strings. Keep them so when adding a switch, or
  // one key press would set off two actions.
  uiReset = AddUISwitch("UIReset", "Reset", "KEY_ALT+KEY_R");
  uiPause = AddUISwitch("UIPause", "Pause", "KEY_ALT+KEY_P");
  uiFullScreen = AddUISwitch("UIFullScreen", "Toggle Fullscreen", "KEY_ALT+KEY_RETURN");
  uiSaveState = AddUISwitch("UISaveState", "Save State", "KEY_F5");
  uiChangeSlot = AddUISwitch("UIChangeSlot", "Change Save Slot", "KEY_F6");
  uiLoadState = AddUISwitch("UILoadState", "Load State", "KEY_F7");
  // Up is listed before down, so the key numbers run backwards: F10 raises and F9 lowers the
  // music, F12 raises and F11 lowers the sound.
  uiMusicVolUp = AddUISwitch("UIMusicVolUp", "Increase Music Volume", "KEY_F10");
  uiMusicVolDown = AddUISwitch("UIMusicVolDown", "Decrease Music Volume", "KEY_F9");
  uiSoundVolUp = AddUISwitch("UISoundVolUp", "Increase Sound Volume", "KEY_F12");
  uiSoundVolDown = AddUISwitch("UISoundVolDown", "Decrease Sound Volume", "KEY_F11");
  uiClearNVRAM = AddUISwitch("UIClearNVRAM", "Clear NVRAM", "KEY_ALT+KEY_N");
  uiSelectCrosshairs = AddUISwitch("UISelectCrosshairs", "Select Crosshairs", "KEY_ALT+KEY_I");
  uiToggleFrameLimit = AddUISwitch("UIToggleFrameLimit", "Toggle Frame Limiting", "KEY_ALT+KEY_T");
  uiDumpInputState = AddUISwitch("UIDumpInputState", "Dump Input State", "KEY_ALT+KEY_U");
  uiDumpTimings = AddUISwitch("UIDumpTimings", "Dump Frame Timings", "KEY_ALT+KEY_O");
  uiScreenShot = AddUISwitch("UIScreenShot", "Screenshot", "KEY_ALT+KEY_S");

  // Common controls
  start[0] = AddSwitch("Start1", "P1 Start", INPUT_COMMON);
  // Array index 0 is player 1 and index 1 is player 2, while the ids count from 1.
  start[1] = AddSwitch("Start2", "P2 Start", INPUT_COMMON);
  coin[0] = AddSwitch("Coin1", "P1 Coin", INPUT_COMMON);
  coin[1] = AddSwitch("Coin2", "P2 Coin", INPUT_COMMON);
  // For service and test the index tells button A from button B, not one player from the other.
  service[0] = AddSwitch("ServiceA", "Service A", INPUT_COMMON);
  service[1] = AddSwitch("ServiceB", "Service B", INPUT_COMMON);
  test[0] = AddSwitch("TestA", "Test A", INPUT_COMMON);
  test[1] = AddSwitch("TestB", "Test B", INPUT_COMMON);

  // 4-way joysticks
  up[0] = AddSwitch("JoyUp", "P1 Joystick Up", INPUT_JOYSTICK1);
  down[0] = AddSwitch("JoyDown", "P1 Joystick Down", INPUT_JOYSTICK1);
  left[0] = AddSwitch("JoyLeft", "P1 Joystick Left", INPUT_JOYSTICK1);
  right[0] = AddSwitch("JoyRight", "P1 Joystick Right", INPUT_JOYSTICK1);
  // The second joystick has a flag of its own, so a game can have one joystick without the other.
  // Its ids add a 2, where those of the first have no digit.
  up[1] = AddSwitch("JoyUp2", "P2 Joystick Up", INPUT_JOYSTICK2);
  down[1] = AddSwitch("JoyDown2", "P2 Joystick Down", INPUT_JOYSTICK2);
  left[1] = AddSwitch("JoyLeft2", "P2 Joystick Left", INPUT_JOYSTICK2);
  right[1] = AddSwitch("JoyRight2", "P2 Joystick Right", INPUT_JOYSTICK2);

  // Fighting game buttons
  punch[0] = AddSwitch("Punch", "P1 Punch", INPUT_FIGHTING);
  kick[0] = AddSwitch("Kick", "P1 Kick", INPUT_FIGHTING);
  guard[0] = AddSwitch("Guard", "P1 Guard", INPUT_FIGHTING);
  escape[0] = AddSwitch("Escape", "P1 Escape", INPUT_FIGHTING);
  // Both players share one flag here, unlike the joysticks, so the eight buttons come as one set.
  punch[1] = AddSwitch("Punch2", "P2 Punch", INPUT_FIGHTING);
  kick[1] = AddSwitch("Kick2", "P2 Kick", INPUT_FIGHTING);
  guard[1] = AddSwitch("Guard2", "P2 Guard", INPUT_FIGHTING);
  escape[1] = AddSwitch("Escape2", "P2 Escape", INPUT_FIGHTING);

  // Spikeout buttons
  shift = AddSwitch("Shift", "Shift", INPUT_SPIKEOUT);
  // Plain members, not arrays: this group has a single set of buttons.
  beat = AddSwitch("Beat", "Beat", INPUT_SPIKEOUT);
  charge = AddSwitch("Charge", "Charge", INPUT_SPIKEOUT);
  jump = AddSwitch("Jump", "Jump", INPUT_SPIKEOUT);

  // Soccer game buttons
  shortPass[0] = AddSwitch("ShortPass", "P1 Short Pass", INPUT_SOCCER);
  longPass[0] = AddSwitch("LongPass", "P1 Long Pass", INPUT_SOCCER);
  shoot[0] = AddSwitch("Shoot", "P1 Shoot", INPUT_SOCCER);
  // As with the fighting buttons, one flag covers both players and only the array index and the id
  // suffix tell them apart.
  shortPass[1] = AddSwitch("ShortPass2", "P2 Short Pass", INPUT_SOCCER);
  longPass[1] = AddSwitch("LongPass2", "P2 Long Pass", INPUT_SOCCER);
  shoot[1] = AddSwitch("Shoot2", "P2 Shoot", INPUT_SOCCER);

  // Racing game steering, pedals and gears
  CAnalogInput *steeringLeft = AddAnalog("SteeringLeft", "Steer Left", INPUT_VEHICLE);
  CAnalogInput *steeringRight = AddAnalog("SteeringRight", "Steer Right", INPUT_VEHICLE);
  // Left is the negative half: full left is 0, rest is 128 and full right is 255. The left side
  // has 128 steps and the right side 127.
  steering = AddAxis("Steering", "Full Steering", INPUT_VEHICLE, steeringLeft, steeringRight, 0, 128, 255);
  // The pedals move one way from rest, so each is a lone analog input with no opposite half and no
  // axis range given here.
  accelerator = AddAnalog("Accelerator", "Accelerator Pedal", INPUT_VEHICLE);
  brake = AddAnalog("Brake", "Brake Pedal/Front Brake", INPUT_VEHICLE);
  // The up and down switches belong to the vehicle group, not to the gear
  // shifter's: games with up/down shifting read them directly.
  gearShiftUp = AddSwitch("GearShiftUp", "Shift Up", INPUT_VEHICLE);
  gearShiftDown = AddSwitch("GearShiftDown", "Shift Down", INPUT_VEHICLE);
  // The gear and neutral switches stay in locals because this method keeps them only as parts of
  // the shifter below.
  CSwitchInput *shift1 = AddSwitch("GearShift1", "Shift 1", INPUT_SHIFT4);
  CSwitchInput *shift2 = AddSwitch("GearShift2", "Shift 2", INPUT_SHIFT4);
  CSwitchInput *shift3 = AddSwitch("GearShift3", "Shift 3", INPUT_SHIFT4);
  CSwitchInput *shift4 = AddSwitch("GearShift4", "Shift 4", INPUT_SHIFT4);
  CSwitchInput *shiftN = AddSwitch("GearShiftN", "Shift Neutral", INPUT_SHIFT4);
  // This compound crosses groups: its own flag is INPUT_SHIFT4, but its last two switches carry
  // INPUT_VEHICLE. They must be assigned before this call, since the members are read here.
  gearShift = AddGearShift("GearShift", "Gear Shift", INPUT_SHIFT4, shift1, shift2, shift3, shift4, shiftN,
                           gearShiftUp, gearShiftDown);

  // Racing game view buttons and hand brake
  vr[0] = AddSwitch("VR1", "VR1", INPUT_VR4);
  // The index is one less than the number in the id, so vr[1] is VR2.
  vr[1] = AddSwitch("VR2", "VR2", INPUT_VR4);
  vr[2] = AddSwitch("VR3", "VR3", INPUT_VR4);
  vr[3] = AddSwitch("VR4", "VR4", INPUT_VR4);
  // View change and hand brake each have their own flag, so a game can take either one without the
  // four VR buttons.
  viewChange = AddSwitch("ViewChange", "View Change", INPUT_VIEWCHANGE);
  handBrake = AddSwitch("HandBrake", "Hand Brake", INPUT_HANDBRAKE);

  // Motorbike controls
  rearBrake = AddAnalog("RearBrake", "Rear Brake", INPUT_HARLEY);
  // The front brake needs no entry in this group, as the label of the brake input above already
  // covers it.
  musicSelect = AddSwitch("MusicSelect", "Music Selection", INPUT_HARLEY);

  // Twin joysticks
  twinJoyTurnLeft = AddSwitch("TwinJoyTurnLeft", "Macro Turn Left", INPUT_TWIN_JOYSTICKS);
  // The macro switches are single members, with no left and right pair as the stick directions
  // below have.
  twinJoyTurnRight = AddSwitch("TwinJoyTurnRight", "Macro Turn Right", INPUT_TWIN_JOYSTICKS);
  twinJoyForward = AddSwitch("TwinJoyForward", "Macro Forward", INPUT_TWIN_JOYSTICKS);
  twinJoyReverse = AddSwitch("TwinJoyReverse", "Macro Reverse", INPUT_TWIN_JOYSTICKS);
  twinJoyStrafeLeft = AddSwitch("TwinJoyStrafeLeft", "Macro Strafe Left", INPUT_TWIN_JOYSTICKS);
  twinJoyStrafeRight = AddSwitch("TwinJoyStrafeRight", "Macro Strafe Right", INPUT_TWIN_JOYSTICKS);
  twinJoyJump = AddSwitch("TwinJoyJump", "Macro Jump", INPUT_TWIN_JOYSTICKS);
  twinJoyCrouch = AddSwitch("TwinJoyCrouch", "Macro Crouch", INPUT_TWIN_JOYSTICKS);
  // In the paired arrays the index is the stick, not the player: 0 is the left stick and 1 the
  // right. The number in the id is the stick too, so TwinJoyLeft2 is the right stick pushed to the
  // left.
  twinJoyLeft[0] = AddSwitch("TwinJoyLeft1", "Left Joystick Left", INPUT_TWIN_JOYSTICKS);
  twinJoyLeft[1] = AddSwitch("TwinJoyLeft2", "Right Joystick Left", INPUT_TWIN_JOYSTICKS);
  twinJoyRight[0] = AddSwitch("TwinJoyRight1", "Left Joystick Right", INPUT_TWIN_JOYSTICKS);
  twinJoyRight[1] = AddSwitch("TwinJoyRight2", "Right Joystick Right", INPUT_TWIN_JOYSTICKS);
  twinJoyUp[0] = AddSwitch("TwinJoyUp1", "Left Joystick Up", INPUT_TWIN_JOYSTICKS);
  twinJoyUp[1] = AddSwitch("TwinJoyUp2", "Right Joystick Up", INPUT_TWIN_JOYSTICKS);
  twinJoyDown[0] = AddSwitch("TwinJoyDown1", "Left Joystick Down", INPUT_TWIN_JOYSTICKS);
  twinJoyDown[1] = AddSwitch("TwinJoyDown2", "Right Joystick Down", INPUT_TWIN_JOYSTICKS);
  // Shot and turbo follow the same rule, with index 0 for the left stick and 1 for the right.
  twinJoyShot[0] = AddSwitch("TwinJoyShot1", "Left Shot Trigger", INPUT_TWIN_JOYSTICKS);
  twinJoyShot[1] = AddSwitch("TwinJoyShot2", "Right Shot Trigger", INPUT_TWIN_JOYSTICKS);
  twinJoyTurbo[0] = AddSwitch("TwinJoyTurbo1", "Left Turbo", INPUT_TWIN_JOYSTICKS);
  twinJoyTurbo[1] = AddSwitch("TwinJoyTurbo2", "Right Turbo", INPUT_TWIN_JOYSTICKS);

  // Analog joystick
  CAnalogInput *analogJoyLeft = AddAnalog("AnalogJoyLeft", "Analog Left", INPUT_ANALOG_JOYSTICK);
  CAnalogInput *analogJoyRight = AddAnalog("AnalogJoyRight", "Analog Right", INPUT_ANALOG_JOYSTICK);
  CAnalogInput *analogJoyUp = AddAnalog("AnalogJoyUp", "Analog Up", INPUT_ANALOG_JOYSTICK);
  CAnalogInput *analogJoyDown = AddAnalog("AnalogJoyDown", "Analog Down", INPUT_ANALOG_JOYSTICK);
  analogJoyX = AddAxis("AnalogJoyX", "Analog X-Axis", INPUT_ANALOG_JOYSTICK, analogJoyLeft, analogJoyRight, 0, 128,
                       255);
  // Up is the negative half, so full up is 0 and full down is 255. The analog guns further down
  // run the other way.
  analogJoyY = AddAxis("AnalogJoyY", "Analog Y-Axis", INPUT_ANALOG_JOYSTICK, analogJoyUp, analogJoyDown, 0, 128, 255);
  analogJoyTrigger[0] = AddSwitch("AnalogJoyTrigger", "Trigger Button 1", INPUT_ANALOG_JOYSTICK);
  // Index 1 is a second button on the same stick, not a second player, although the id ends in 2
  // like the player 2 ids elsewhere.
  analogJoyTrigger[1] = AddSwitch("AnalogJoyTrigger2", "Trigger Button 2", INPUT_ANALOG_JOYSTICK);
  analogJoyEvent[0] = AddSwitch("AnalogJoyEvent", "Event Button 1", INPUT_ANALOG_JOYSTICK);
  analogJoyEvent[1] = AddSwitch("AnalogJoyEvent2", "Event Button 2", INPUT_ANALOG_JOYSTICK);

  // Light guns: the positions in the ranges the guns report
  static const char *const kGunIds[2][9] = {
    { "GunLeft", "GunRight", "GunUp", "GunDown", "GunX", "GunY", "Trigger", "Offscreen", "AutoTrigger" },
    { "GunLeft2", "GunRight2", "GunUp2", "GunDown2", "GunX2", "GunY2", "Trigger2", "Offscreen2", "AutoTrigger2" }
  };
  // The columns must match those of kGunIds, as one index picks both id and label: column 6 is
  // Trigger and P1 Trigger. A new column in the middle would shift the fixed indices used in the
  // loop.
  static const char *const kGunLabels[2][9] = {
    { "P1 Gun Left", "P1 Gun Right", "P1 Gun Up", "P1 Gun Down", "P1 Gun X-Axis", "P1 Gun Y-Axis", "P1 Trigger",
      "P1 Point Off-screen", "P1 Auto Trigger" },
    { "P2 Gun Left", "P2 Gun Right", "P2 Gun Up", "P2 Gun Down", "P2 Gun X-Axis", "P2 Gun Y-Axis", "P2 Trigger",
      "P2 Point Off-screen", "P2 Auto Trigger" }
  };
  // One pass per player, so all inputs of gun 1 stand in the list before those of gun 2.
  for (int p = 0; p < 2; ++p)
  {
    const unsigned group = p == 0 ? INPUT_GUN1 : INPUT_GUN2;
    const char *const *ids = kGunIds[p];
    const char *const *labels = kGunLabels[p];
    // The four halves are created before the axes that take them, in column order: left, right,
    // up, down.
    CAnalogInput *gunLeft = AddAnalog(ids[0], labels[0], group);
    CAnalogInput *gunRight = AddAnalog(ids[1], labels[1], group);
    CAnalogInput *gunUp = AddAnalog(ids[2], labels[2], group);
    CAnalogInput *gunDown = AddAnalog(ids[3], labels[3], group);
    // These values do not fit in 8 bits, so the range parameters are 16 bits wide. From the centre
    // at 400 there are 250 steps to the left and 251 to the right.
    gunX[p] = AddAxis(ids[4], labels[4], group, gunLeft, gunRight, 150, 400, 651);
    // Up is the low end: 80 at the top, 272 at the centre and 465 at the bottom, with 192 steps
    // above the centre and 193 below.
    gunY[p] = AddAxis(ids[5], labels[5], group, gunUp, gunDown, 80, 272, 465);
    CSwitchInput *triggerSwitch = AddSwitch(ids[6], labels[6], group);
    CSwitchInput *offscreenSwitch = AddSwitch(ids[7], labels[7], group);
    // The member holds the compound, not the plain trigger switch. For p = 1 it is AutoTrigger2,
    // built on Trigger2 and Offscreen2.
    trigger[p] = AddTrigger(ids[8], labels[8], group, triggerSwitch, offscreenSwitch);
  }

  // Analog guns: Y runs from 255 at the top down to 0
  static const char *const kAnalogGunIds[2][8] = {
    { "AnalogGunLeft", "AnalogGunRight", "AnalogGunUp", "AnalogGunDown", "AnalogGunX", "AnalogGunY",
      "AnalogTriggerLeft", "AnalogTriggerRight" },
    { "AnalogGunLeft2", "AnalogGunRight2", "AnalogGunUp2", "AnalogGunDown2", "AnalogGunX2", "AnalogGunY2",
      "AnalogTriggerLeft2", "AnalogTriggerRight2" }
  };
  // Eight columns, not nine: the first six match the light gun tables, but 6 and 7 are the left
  // and right trigger. Column numbers from the loop above cannot be carried over past 5.
  static const char *const kAnalogGunLabels[2][8] = {
    { "P1 Analog Gun Left", "P1 Analog Gun Right", "P1 Analog Gun Up", "P1 Analog Gun Down",
      "P1 Analog Gun X-Axis", "P1 Analog Gun Y-Axis", "P1 Analog Gun Left Trigger", "P1 Analog Gun Right Trigger" },
    { "P2 Analog Gun Left", "P2 Analog Gun Right", "P2 Analog Gun Up", "P2 Analog Gun Down",
      "P2 Analog Gun X-Axis", "P2 Analog Gun Y-Axis", "P2 Analog Gun Left Trigger", "P2 Analog Gun Right Trigger" }
  };
  for (int p = 0; p < 2; ++p)
  {
    const unsigned group = p == 0 ? INPUT_ANALOG_GUN1 : INPUT_ANALOG_GUN2;
    const char *const *ids = kAnalogGunIds[p];
    const char *const *labels = kAnalogGunLabels[p];
    CAnalogInput *gunLeft = AddAnalog(ids[0], labels[0], group);
    CAnalogInput *gunRight = AddAnalog(ids[1], labels[1], group);
    CAnalogInput *gunUp = AddAnalog(ids[2], labels[2], group);
    CAnalogInput *gunDown = AddAnalog(ids[3], labels[3], group);
    analogGunX[p] = AddAxis(ids[4], labels[4], group, gunLeft, gunRight, 0, 128, 255);
    // The inputs keep the usual order, up then down, and only the range is reversed. Swapping the
    // inputs as well would turn the axis back to 0 at the top.
    analogGunY[p] = AddAxis(ids[5], labels[5], group, gunUp, gunDown, 255, 128, 0);
    // The triggers are ordinary switches read directly, with no off-screen switch and no compound
    // as the light guns have.
    analogTriggerLeft[p] = AddSwitch(ids[6], labels[6], group);
    analogTriggerRight[p] = AddSwitch(ids[7], labels[7], group);
  }

  // Ski controls: X runs from 255 on the left to 0 on the right
  CAnalogInput *skiLeft = AddAnalog("SkiLeft", "Ski Champ Left", INPUT_SKI);
  CAnalogInput *skiRight = AddAnalog("SkiRight", "Ski Champ Right", INPUT_SKI);
  CAnalogInput *skiUp = AddAnalog("SkiUp", "Ski Champ Up", INPUT_SKI);
  CAnalogInput *skiDown = AddAnalog("SkiDown", "Ski Champ Down", INPUT_SKI);
  // Only X is reversed here. Full left is 255 and full right 0, while Y on the next line keeps the
  // rising range with up at 0.
  skiX = AddAxis("SkiX", "Ski Champ X-Axis", INPUT_SKI, skiLeft, skiRight, 255, 128, 0);
  skiY = AddAxis("SkiY", "Ski Champ Y-Axis", INPUT_SKI, skiUp, skiDown, 0, 128, 255);
  skiPollLeft = AddSwitch("SkiPollLeft", "Ski Champ Poll Left", INPUT_SKI);
  skiPollRight = AddSwitch("SkiPollRight", "Ski Champ Poll Right", INPUT_SKI);
  // Three buttons of one set, with index 0 to 2 for the ids ending in 1 to 3.
  skiSelect[0] = AddSwitch("SkiSelect1", "Ski Champ Select 1", INPUT_SKI);
  skiSelect[1] = AddSwitch("SkiSelect2", "Ski Champ Select 2", INPUT_SKI);
  skiSelect[2] = AddSwitch("SkiSelect3", "Ski Champ Select 3", INPUT_SKI);

  // Magical truck controls: the levers run from 255 (up) to 0 (down)
  CAnalogInput *leverUp1 = AddAnalog("MagicalLeverUp1", "P1 Magical Lever Up", INPUT_MAGTRUCK);
  CAnalogInput *leverDown1 = AddAnalog("MagicalLeverDown1", "P1 Magical Lever Down", INPUT_MAGTRUCK);
  CAnalogInput *leverUp2 = AddAnalog("MagicalLeverUp2", "P2 Magical Lever Up", INPUT_MAGTRUCK);
  CAnalogInput *leverDown2 = AddAnalog("MagicalLeverDown2", "P2 Magical Lever Down", INPUT_MAGTRUCK);
  // Each player has one vertical axis and no horizontal one. The up half is passed first and so
  // takes the 255 end, with 128 at rest.
  magicalLever[0] = AddAxis("MagicalLever1", "P1 Magical Lever", INPUT_MAGTRUCK, leverUp1, leverDown1, 255, 128, 0);
  magicalLever[1] = AddAxis("MagicalLever2", "P2 Magical Lever", INPUT_MAGTRUCK, leverUp2, leverDown2, 255, 128, 0);
  // These pedals are on or off, unlike the analog pedals of the racing games.
  magicalPedal[0] = AddSwitch("MagicalPedal1", "P1 Magical Pedal", INPUT_MAGTRUCK);
  magicalPedal[1] = AddSwitch("MagicalPedal2", "P2 Magical Pedal", INPUT_MAGTRUCK);

  // Fishing controls
  CAnalogInput *rodLeft = AddAnalog("FishingRodLeft", "Rod Left", INPUT_FISHING);
  // Eight halves make up four axes, two for the rod and two for the stick. They are all created
  // first, so the axes below can be listed in any order among themselves.
  CAnalogInput *rodRight = AddAnalog("FishingRodRight", "Rod Right", INPUT_FISHING);
  CAnalogInput *rodUp = AddAnalog("FishingRodUp", "Rod Up", INPUT_FISHING);
  CAnalogInput *rodDown = AddAnalog("FishingRodDown", "Rod Down", INPUT_FISHING);
  CAnalogInput *stickLeft = AddAnalog("FishingStickLeft", "Stick Left", INPUT_FISHING);
  CAnalogInput *stickRight = AddAnalog("FishingStickRight", "Stick Right", INPUT_FISHING);
  CAnalogInput *stickUp = AddAnalog("FishingStickUp", "Stick Up", INPUT_FISHING);
  CAnalogInput *stickDown = AddAnalog("FishingStickDown", "Stick Down", INPUT_FISHING);
  fishingRodX = AddAxis("FishingRodX", "Rod X-Axis", INPUT_FISHING, rodLeft, rodRight, 0, 128, 255);
  // Up is 0 and down is 255 for the rod, and the same holds for the stick's Y axis below.
  fishingRodY = AddAxis("FishingRodY", "Rod Y-Axis", INPUT_FISHING, rodUp, rodDown, 0, 128, 255);
  // Reel speed has no opposite direction, so it is a single analog input, as is the tension at the
  // end of the group.
  fishingReel = AddAnalog("FishingReel", "Reel Speed", INPUT_FISHING);
  fishingStickX = AddAxis("FishingStickX", "Stick X-Axis", INPUT_FISHING, stickLeft, stickRight, 0, 128, 255);
  fishingStickY = AddAxis("FishingStickY", "Stick Y-Axis", INPUT_FISHING, stickUp, stickDown, 0, 128, 255);
  fishingCast = AddSwitch("FishingCast", "Cast", INPUT_FISHING);
  fishingSelect = AddSwitch("FishingSelect", "Select", INPUT_FISHING);
  fishingTension = AddAnalog("FishingTension", "Tension", INPUT_FISHING);
}

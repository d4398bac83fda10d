// The input ports (system sub-window 0x04): switch ports, analog read-out,
// the light guns' serial interface, the EEPROM lines, the drive board's
// command latch and the lamps.

#include "Model3/Model3.h"

#include "Inputs/Inputs.h"
#include "Util/Logger.h"
#include "Util/Outputs.h"

namespace
{
  // Serves the byte-wide registers of the input window: ReadInputs and WriteInputs decode the
  // offset, and the port, analog and gun methods build an answer from the current input values.
  // m_game.inputs, a mask of input groups, decides which controls count. The switch ports start
  // from a base byte and pressed switches clear bits, so several groups can share a port. Some
  // registers depend on earlier accesses: the output latch picks what port 1 shows, the ADC
  // channel steps on with each analog read, and a gun value needs its number written to the serial
  // data, command 0x00, then command 0x87.
  constexpr uint32_t kGunGroups = INPUT_GUN1 | INPUT_GUN2;

  // An input's value; 0 without an input set.
  inline unsigned Value(const CInput *input)
  {
    return input ? input->value : 0;
  }

  // Active low: the input's value at the bit clears it.
  inline void Clear(uint8_t &port, const CInput *input, int bit)
  {
    // The value is shifted as it is, so a switch must hold 0 or 1: 1 at bit 4 clears 0x10, while 3
    // would clear bits 4 and 5.
    port = uint8_t(port & ~(Value(input) << bit));
  }

  inline void ClearBit(uint8_t &port, int bit)
  {
    port = uint8_t(port & ~(1u << bit));
  }

  // The first switch of a chain that is on clears its bit.
  struct MacroStep
  {
    CSwitchInput *CInputs::*input;
    int bit;
  };

  void ApplyMacroChain(uint8_t &port, const CInputs &inputs, const MacroStep *chain, size_t count)
  {
    for (size_t i = 0; i < count; i++)
    {
      if (Value(inputs.*(chain[i].input)) != 0)
      {
        ClearBit(port, chain[i].bit);
        return;
      }
    }
  }

  // Twin-stick macros: bits 4-7 are down, up, right and left of the left
  // stick (port 2) and of the right stick (port 3).
  void ApplyTwinJoystickMacros(uint8_t &port, const CInputs &inputs, bool port3)
  {
    // Turning drives the sticks opposite ways: turn left clears bit 4 (down) on port 2 and bit 5
    // (up) on port 3. Forward and reverse clear the same bit on both.
    const MacroStep chainA[] = {
      { &CInputs::twinJoyTurnLeft, port3 ? 5 : 4 },
      { &CInputs::twinJoyTurnRight, port3 ? 4 : 5 },
      { &CInputs::twinJoyForward, 5 },
      { &CInputs::twinJoyReverse, 4 },
    };
    // Strafing moves both sticks the same way. Jump pushes them apart, bit 7 (left) on port 2 and
    // bit 6 (right) on port 3, and crouch pulls them together.
    const MacroStep chainB[] = {
      { &CInputs::twinJoyStrafeLeft, 7 },
      { &CInputs::twinJoyStrafeRight, 6 },
      { &CInputs::twinJoyJump, port3 ? 6 : 7 },
      { &CInputs::twinJoyCrouch, port3 ? 7 : 6 },
    };
    // Separate chains let one vertical and one horizontal macro act together: forward with strafe
    // left clears bits 5 and 7.
    ApplyMacroChain(port, inputs, chainA, 4);
    ApplyMacroChain(port, inputs, chainB, 4);
  }
}

uint8_t CModel3::ReadInputs(unsigned reg)
{
  switch (reg)
  {
  case 0x00:
    return m_outputLatch;
  case 0x04:
    return ReadPort1();
  case 0x08:
    return ReadPort2();
  case 0x0C:
    return ReadPort3();
  case 0x10:
    return m_driveOutput;
  case 0x14:
    return m_lampOutput;
  case 0x18:
    return 0x7F;
  case 0x2C:
    return m_serialStatus;
  case 0x30:
    return m_serialData;
  case 0x34:
    return (m_game.inputs & kGunGroups) ? 0x0C : 0x00;
  case 0x3C:
  {
    uint8_t buffer[8] = {};
    FillAnalogBuffer(buffer);
    // The mask is needed because the increment can carry the channel past 7: after channel 7 the
    // next read takes entry 0. A game can select a channel once and read on from there.
    const uint8_t value = buffer[m_adcChannel & 7];
    m_adcChannel++;
    return value;
  }
  default:
    return 0xFF;
  }
}

void CModel3::WriteInputs(unsigned reg, uint8_t data)
{
  switch (reg)
  {
  case 0x00:
    // The latch byte doubles as the EEPROM's lines: 0xA0 passes 0, 1 and 1, from bits 6, 7 and 5.
    // Bit 0 is the bank select that ReadPort1 tests.
    m_eeprom.Write((data >> 6) & 1, (data >> 7) & 1, (data >> 5) & 1);
    m_outputLatch = data;
    break;
  case 0x10:
    if (DriveBoardAttached())
      m_driveBoard->Write(data);
    if (m_outputs)
      m_outputs->SetValue(OutputRawDrive, data);
    m_driveOutput = data;
    break;
  case 0x14:
    if (m_outputs)
    {
      m_outputs->SetValue(OutputLampStart, (data >> 2) & 1);
      m_outputs->SetValue(OutputLampView1, (data >> 3) & 1);
      m_outputs->SetValue(OutputLampView2, (data >> 4) & 1);
      m_outputs->SetValue(OutputLampView3, (data >> 5) & 1);
      m_outputs->SetValue(OutputLampView4, (data >> 6) & 1);
      m_outputs->SetValue(OutputLampLeader, (data >> 7) & 1);
      m_outputs->SetValue(OutputRawLamps, data);
    }
    m_lampOutput = data;
    break;
  case 0x24:
    SerialCommand(data);
    break;
  case 0x28:
    m_serialData = data;
    break;
  case 0x3C:
    m_adcChannel = data & 7;
    break;
  default:
    break;
  }
}

void CModel3::SerialCommand(uint8_t command)
{
  switch (command)
  {
  case 0x00:
    // The number is moved aside because 0x87 overwrites m_serialData. To read gun register 4, a
    // game writes 4 to 0x28, then 0x00 and 0x87 to 0x24, and reads 0x30.
    m_gunReg = m_serialData;
    break;
  case 0x87:
    m_serialStatus = 0;
    // Cleared first, so a game without light guns, or a register above 8, gets 0 instead of its
    // own number back.
    m_serialData = 0;
    if (m_game.inputs & kGunGroups)
    {
      if (m_gunReg <= 8)
        m_serialData = GunData(m_gunReg);
      else
        DebugLog("Unknown gun register: %X\n", m_gunReg);
    }
    break;
  default:
    DebugLog("Uknown command to serial FIFO: %02X\n", command);
    break;
  }
}

bool CModel3::IsGame(const char *name) const
{
  return m_game.name == name || m_game.parent == name;
}

uint8_t CModel3::ReadPort1()
{
  const CInputs *in = m_inputs;
  uint8_t port = 0xFF;
  // With latch bit 0 clear the port shows coins, test, service and start; with it set, the EEPROM
  // line and the second service and test switches.
  if ((m_outputLatch & 1) == 0)
  {
    if (!in)
      return port;
    Clear(port, in->coin[0], 0);
    Clear(port, in->coin[1], 1);
    Clear(port, in->test[0], 2);
    Clear(port, in->service[0], 3);
    Clear(port, in->start[0], 4);
    Clear(port, in->start[1], 5);
    if (m_game.inputs & INPUT_SKI)
    {
      Clear(port, in->skiSelect[2], 4);
      Clear(port, in->skiPollLeft, 5);
      Clear(port, in->skiSelect[0], 6);
      Clear(port, in->skiSelect[1], 7);
    }
    return port;
  }

  // Bit 5 is the EEPROM's data-out line.
  port = uint8_t(0xDF | ((m_eeprom.Read() & 1) << 5));
  if (in)
  {
    Clear(port, in->service[1], 6);
    Clear(port, in->test[1], 7);
  }
  return port;
}

uint8_t CModel3::ReadPort2()
{
  const uint32_t groups = m_game.inputs;
  const CInputs *in = m_inputs;
  // The fishing games other than getbassur have two active-high switches at bits 4 and 5, so
  // released reads as 0xCF, the same as the code at the end gives.
  if (!in)
    return (groups & INPUT_FISHING) && !IsGame("getbassur") ? 0xCF : 0xFF;

  uint8_t port = 0xFF;
  // This assigns the whole byte, so it must stay ahead of the groups that clear single bits.
  if (groups & INPUT_SKI)
    port = uint8_t(~Value(in->skiPollRight));
  if (groups & INPUT_JOYSTICK1)
  {
    Clear(port, in->down[0], 4);
    Clear(port, in->up[0], 5);
    Clear(port, in->right[0], 6);
    Clear(port, in->left[0], 7);
  }
  if (groups & INPUT_FIGHTING)
  {
    Clear(port, in->punch[0], 0);
    Clear(port, in->kick[0], 1);
    Clear(port, in->guard[0], 2);
    Clear(port, in->escape[0], 3);
  }
  if (groups & INPUT_SPIKEOUT)
  {
    Clear(port, in->beat, 0);
    Clear(port, in->charge, 1);
    Clear(port, in->shift, 2);
    Clear(port, in->jump, 3);
  }
  if (groups & INPUT_SOCCER)
  {
    Clear(port, in->longPass[0], 0);
    Clear(port, in->shoot[0], 1);
    Clear(port, in->shortPass[0], 2);
  }
  if (groups & INPUT_VR4)
  {
    for (int i = 0; i < 4; i++)
      Clear(port, in->vr[i], i);
  }
  if (groups & INPUT_VIEWCHANGE)
    Clear(port, in->viewChange, (groups & INPUT_HARLEY) ? 1 : 0);
  if (groups & INPUT_SHIFT4)
  {
    // Gear 1 gives 0xAF, gear 2 0x9F, gear 3 0xEF and gear 4 0xDF if nothing else is pressed;
    // other values, such as 0, clear nothing.
    switch (Value(in->gearShift))
    {
    case 1:
      ClearBit(port, 4);
      ClearBit(port, 6);
      break;
    case 2:
      ClearBit(port, 5);
      ClearBit(port, 6);
      break;
    case 3:
      ClearBit(port, 4);
      break;
    case 4:
      ClearBit(port, 5);
      break;
    default:
      break;
    }
  }
  if (groups & INPUT_SHIFTUPDOWN)
  {
    const bool up = Value(in->gearShiftUp) != 0;
    const bool down = Value(in->gearShiftDown) != 0;
    // Up and down reuse the codes of gears 1 and 2 here, while Harley has one bit for each. Up
    // wins when both are on.
    if (!(groups & INPUT_HARLEY))
    {
      if (up)
      {
        ClearBit(port, 4);
        ClearBit(port, 6);
      }
      else if (down)
      {
        ClearBit(port, 5);
        ClearBit(port, 6);
      }
    }
    else if (up)
      ClearBit(port, 5);
    else if (down)
      ClearBit(port, 4);
  }
  if (groups & INPUT_HANDBRAKE)
    Clear(port, in->handBrake, 1);
  if (groups & INPUT_HARLEY)
    Clear(port, in->musicSelect, 0);
  if (groups & INPUT_GUN1)
    Clear(port, in->trigger[0], 0);
  if (groups & INPUT_ANALOG_JOYSTICK)
  {
    Clear(port, in->analogJoyEvent[0], 0);
    Clear(port, in->analogJoyEvent[1], 1);
    Clear(port, in->analogJoyTrigger[1], 4);
    Clear(port, in->analogJoyTrigger[0], 5);
  }
  if (groups & INPUT_TWIN_JOYSTICKS)
  {
    Clear(port, in->twinJoyShot[0], 0);
    Clear(port, in->twinJoyTurbo[0], 1);
    Clear(port, in->twinJoyDown[0], 4);
    Clear(port, in->twinJoyUp[0], 5);
    Clear(port, in->twinJoyRight[0], 6);
    Clear(port, in->twinJoyLeft[0], 7);
    ApplyTwinJoystickMacros(port, *in, false);
  }
  if (groups & INPUT_ANALOG_GUN1)
  {
    Clear(port, in->analogTriggerLeft[0], 0);
    Clear(port, in->analogTriggerRight[0], 1);
  }
  if (groups & INPUT_MAGTRUCK)
    Clear(port, in->magicalPedal[0], 0);
  if (groups & INPUT_FISHING)
  {
    if (IsGame("getbassur"))
    {
      Clear(port, in->fishingCast, 0);
      Clear(port, in->fishingSelect, 1);
    }
    else
    {
      // These two read active high.
      if (Value(in->fishingCast) == 0)
        ClearBit(port, 4);
      if (Value(in->fishingSelect) == 0)
        ClearBit(port, 5);
    }
  }
  return port;
}

uint8_t CModel3::ReadPort3()
{
  uint8_t port = 0xFF;
  // The board's reply is the base in which the switches clear bits, and it is returned even
  // without an input set. With a billboard the base stays 0xFF.
  if (DriveBoardAttached() && m_driveBoard->GetType() != DriveBoardType::Billboard)
    port = m_driveBoard->Read();

  const CInputs *in = m_inputs;
  if (!in)
    return port;
  const uint32_t groups = m_game.inputs;
  if (groups & INPUT_JOYSTICK2)
  {
    Clear(port, in->down[1], 4);
    Clear(port, in->up[1], 5);
    Clear(port, in->right[1], 6);
    Clear(port, in->left[1], 7);
  }
  if (groups & INPUT_FIGHTING)
  {
    Clear(port, in->punch[1], 0);
    Clear(port, in->kick[1], 1);
    Clear(port, in->guard[1], 2);
    Clear(port, in->escape[1], 3);
  }
  if (groups & INPUT_SOCCER)
  {
    Clear(port, in->longPass[1], 0);
    Clear(port, in->shoot[1], 1);
    Clear(port, in->shortPass[1], 2);
  }
  if (groups & INPUT_TWIN_JOYSTICKS)
  {
    Clear(port, in->twinJoyShot[1], 0);
    Clear(port, in->twinJoyTurbo[1], 1);
    Clear(port, in->twinJoyDown[1], 4);
    Clear(port, in->twinJoyUp[1], 5);
    Clear(port, in->twinJoyRight[1], 6);
    Clear(port, in->twinJoyLeft[1], 7);
    ApplyTwinJoystickMacros(port, *in, true);
  }
  if (groups & INPUT_GUN2)
    Clear(port, in->trigger[1], 0);
  if (groups & INPUT_ANALOG_GUN2)
  {
    Clear(port, in->analogTriggerLeft[1], 0);
    Clear(port, in->analogTriggerRight[1], 1);
  }
  if (groups & INPUT_MAGTRUCK)
    Clear(port, in->magicalPedal[1], 0);
  return port;
}

void CModel3::FillAnalogBuffer(uint8_t *buffer)
{
  const CInputs *in = m_inputs;
  if (!in)
    return;
  const uint32_t groups = m_game.inputs;
  auto put = [buffer](int index, const CInput *input) { buffer[index] = uint8_t(Value(input)); };
  // Groups share the low channels and are stored in turn, so a later group that is also set
  // overwrites an earlier one.
  if (groups & INPUT_VEHICLE)
  {
    put(0, in->steering);
    put(1, in->accelerator);
    put(2, in->brake);
    if (groups & INPUT_HARLEY)
      put(3, in->rearBrake);
  }
  if (groups & INPUT_ANALOG_JOYSTICK)
  {
    put(0, in->analogJoyY);
    put(1, in->analogJoyX);
  }
  if (groups & (INPUT_ANALOG_GUN1 | INPUT_ANALOG_GUN2))
  {
    // These two pair X and Y per gun and invert Y, so 0x10 becomes 0xEF. Other gun games take both
    // X values, then both Y values.
    if (IsGame("lostwsga") || IsGame("lostwsgo"))
    {
      put(0, in->analogGunX[0]);
      buffer[1] = uint8_t(~Value(in->analogGunY[0]));
      put(2, in->analogGunX[1]);
      buffer[3] = uint8_t(~Value(in->analogGunY[1]));
    }
    else
    {
      put(0, in->analogGunX[0]);
      put(1, in->analogGunX[1]);
      put(2, in->analogGunY[0]);
      put(3, in->analogGunY[1]);
    }
  }
  if (groups & INPUT_SKI)
  {
    put(0, in->skiY);
    put(1, in->skiX);
  }
  if (groups & INPUT_MAGTRUCK)
  {
    put(0, in->magicalLever[0]);
    put(1, in->magicalLever[1]);
  }
  if (groups & INPUT_FISHING)
  {
    put(0, in->fishingRodY);
    put(1, in->fishingRodX);
    put(2, in->fishingTension);
    put(3, in->fishingReel);
    put(4, in->fishingStickY);
    put(5, in->fishingStickX);
  }
}

uint8_t CModel3::GunData(unsigned gunReg)
{
  const CInputs *in = m_inputs;
  if (!in)
    return 0;
  switch (gunReg)
  {
  case 0:
    // Coordinates are 10 bits over two registers, low byte first. A gunX of 0x1F3 gives 0xF3 in
    // register 2 and 1 in register 3.
    return uint8_t(Value(in->gunY[0]));
  case 1:
    return uint8_t((Value(in->gunY[0]) >> 8) & 3);
  case 2:
    return uint8_t(Value(in->gunX[0]));
  case 3:
    return uint8_t((Value(in->gunX[0]) >> 8) & 3);
  case 4:
    return uint8_t(Value(in->gunY[1]));
  case 5:
    return uint8_t((Value(in->gunY[1]) >> 8) & 3);
  case 6:
    return uint8_t(Value(in->gunX[1]));
  case 7:
    return uint8_t((Value(in->gunX[1]) >> 8) & 3);
  default:
  {
    // Register 8 ends up here, since SerialCommand stops higher numbers. It packs one value per
    // gun: 0 for gun 1 and 1 for gun 2 give 2.
    const unsigned off1 = in->trigger[0] ? in->trigger[0]->offscreenValue : 0;
    const unsigned off2 = in->trigger[1] ? in->trigger[1]->offscreenValue : 0;
    return uint8_t((off2 << 1) | off1);
  }
  }
}

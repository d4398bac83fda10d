// The input ports (system sub-window 0x04): switch ports, analog read-out,
// the light guns' serial interface, the EEPROM lines, the drive board's
// command latch and the lamps.

#include "Model3/Model3.h"

#include "Util/Logger.h"
#include "Util/Outputs.h"

namespace
{
  constexpr uint32_t kGunGroups = INPUT_GUN1 | INPUT_GUN2;
}

uint8_t CModel3::ReadInputs(unsigned reg)
{
  switch (reg)
  {
  case 0x00:
    return m_outputLatch;
  case 0x04:
    return ReadSwitchPort(1);
  case 0x08:
    return ReadSwitchPort(2);
  case 0x0C:
    return ReadSwitchPort(3);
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
    m_eeprom.Write((data >> 6) & 1, (data >> 7) & 1, (data >> 5) & 1);
    m_outputLatch = data;
    break;
  case 0x10:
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
    m_gunReg = m_serialData;
    break;
  case 0x87:
    m_serialStatus = 0;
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

uint8_t CModel3::ReadSwitchPort(int port)
{
  if (port == 1)
  {
    if ((m_outputLatch & 1) == 0)
      return 0xFF;
    return uint8_t(0xDF | ((m_eeprom.Read() & 1) << 5));
  }
  return 0xFF;
}

void CModel3::FillAnalogBuffer(uint8_t *buffer)
{
  (void)buffer;
}

uint8_t CModel3::GunData(unsigned gunReg)
{
  (void)gunReg;
  return 0;
}

/*
 * Carries out PCI configuration accesses in two steps: WriteConfigAddress decodes and latches a
 * target, and later ReadConfigData or WriteConfigData calls use that latch. Device 0 is served
 * from m_regs, where multi-byte values lie big-endian, and other device numbers go to the attached
 * bus. SetModel must come before Reset, which picks the register defaults by model. Saved states
 * carry the latch as well as the registers, so one taken between the two steps keeps its target.
 */
#include "Model3/MPC10x.h"

#include "Model3/PCI.h"
#include "Util/Logger.h"
#include "Util/StateBlock.h"
#include "Util/StateFile.h"

#include <cstring>

namespace
{
  // The 256 registers plus four 32-bit address fields make 272 bytes; SaveState and LoadState must
  // both follow this layout.
  constexpr size_t kBlockSize = 256 + 4 * 4;

  // A run of up to eight bytes for consecutive registers. Apply checks no bounds, so offset plus
  // count must not exceed 256.
  struct ResetBytes
  {
    uint8_t offset;
    uint8_t count;
    uint8_t bytes[8];
  };

  // Configuration registers after reset, on top of all zeros.
  constexpr ResetBytes kResetCommon[] = {
    { 0x00, 2, { 0x57, 0x10 } },
    { 0x04, 8, { 0x06, 0x00, 0x80, 0x00, 0x00, 0x00, 0x06, 0x00 } },
    { 0xA8, 8, { 0x00, 0xFF, 0x10, 0x00, 0x0C, 0x00, 0x0C, 0x06 } },
    { 0xB8, 4, { 0x00, 0x00, 0x00, 0x04 } },
    { 0xF0, 8, { 0x02, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00 } },
    { 0xFC, 1, { 0x10 } },
  };

  constexpr ResetBytes kResetMPC105[] = {
    { 0x02, 2, { 0x01, 0x00 } },
  };

  constexpr ResetBytes kResetMPC106[] = {
    { 0x02, 2, { 0x02, 0x00 } },
    { 0x0C, 4, { 0x00, 0x08, 0x00, 0x00 } },
    { 0x70, 4, { 0x00, 0x00, 0xCD, 0x00 } },
    { 0xC0, 4, { 0x00, 0x01, 0x00, 0x00 } },
    { 0xE0, 4, { 0xFF, 0x0F, 0x42, 0x00 } },
    { 0xE8, 4, { 0x00, 0x00, 0x20, 0x00 } },
  };

  template <size_t N>
  void Apply(uint8_t *regs, const ResetBytes (&table)[N])
  {
    for (const ResetBytes &e : table)
      std::memcpy(regs + e.offset, e.bytes, e.count);
  }

  uint32_t DeviceRegister(uint32_t reg)
  {
    return (reg >> 2) & 0x3C;
  }
}

CMPC10x::CMPC10x()
{
  DebugLog("Built MPC10x\n");
}

CMPC10x::~CMPC10x()
{
  DebugLog("Destroyed MPC10x\n");
}

void CMPC10x::SetModel(uint32_t model)
{
  m_model = model;
  if (model != 0x105 && model != 0x106)
  {
    ErrorLog("%s:%d: Invalid MPC10x model number (%X).", "Src/Model3/MPC10x", 317, model);
    m_model = 0x105;
  }
  DebugLog("MPC10x set to MPC%X\n", m_model);
}

void CMPC10x::AttachPCIBus(CPCIBus *bus)
{
  m_bus = bus;
  DebugLog("MPC10x connected to a PCI bus\n");
}

void CMPC10x::Init()
{
}

void CMPC10x::Reset()
{
  std::memset(m_regs, 0, sizeof(m_regs));
  Apply(m_regs, kResetCommon);
  // The common and model tables touch different offsets, so their order is free, but both need the
  // memset to come first.
  if (m_model == 0x106)
    Apply(m_regs, kResetMPC106);
  else
    Apply(m_regs, kResetMPC105);
  m_busNum = 0;
  m_devNum = 0;
  m_fnNum = 0;
  m_regNum = 0;
  DebugLog("MPC%X reset\n", m_model);
}

void CMPC10x::WriteRegister(uint8_t reg, uint8_t data)
{
  m_regs[reg] = data;
  if (reg == 0xA8 && (data & 0x20))
    ErrorLog("MPC10x little endian mode not yet implemented!");
}

void CMPC10x::WriteConfigAddress(uint32_t data)
{
  // 0x04700080 as written swaps to 0x80007004, which gives bus 0, device 14, function 0 and
  // register 4.
  uint32_t b = __builtin_bswap32(data);
  m_busNum = (b >> 16) & 0xFF;
  m_devNum = (b >> 11) & 0x1F;
  m_fnNum = (b >> 8) & 7;
  m_regNum = b & 0xFF;
  if (m_busNum != 0)
    DebugLog("Multiple PCI buses detected!\n");
}

uint8_t CMPC10x::RegByte(uint64_t index) const
{
  return index < sizeof(m_regs) ? m_regs[index] : 0;
}

void CMPC10x::SetRegByte(uint64_t index, uint8_t value)
{
  if (index < sizeof(m_regs))
    m_regs[index] = value;
}

uint32_t CMPC10x::ReadConfigData(uint32_t bits, uint32_t offset)
{
  if (m_devNum == 0)
  {
    // The 64-bit sum cannot wrap, so a huge offset fails the range check in RegByte instead of
    // coming back to a low register.
    uint64_t p = uint64_t(m_regNum) + offset;
    switch (bits)
    {
    case 8:
      return RegByte(p);
    case 16:
      return uint32_t(RegByte(p)) << 8 | RegByte(p + 1);
    case 32:
      // The lowest index supplies the top byte: after an MPC106 reset, registers 0 to 3 hold 57 10
      // 02 00 and read as 0x57100200.
      return uint32_t(RegByte(p)) << 24 | uint32_t(RegByte(p + 1)) << 16 | uint32_t(RegByte(p + 2)) << 8 | RegByte(p + 3);
    default:
      ErrorLog("MPC10x internal error: invalid access size (%d-bits)", int(bits));
      break;
    }
  }
  if (!m_bus)
    return 0;
  return m_bus->ReadConfigSpace(m_devNum, DeviceRegister(m_regNum), bits, offset);
}

void CMPC10x::WriteConfigData(uint32_t bits, uint32_t offset, uint32_t data)
{
  // A write to another device ends here even without a bus, so it never reaches the bridge's own
  // registers.
  if (m_devNum != 0)
  {
    if (m_bus)
      m_bus->WriteConfigSpace(m_devNum, DeviceRegister(m_regNum), bits, offset, data);
    return;
  }

  uint64_t p = uint64_t(m_regNum) + offset;
  switch (bits)
  {
  case 8:
    SetRegByte(p, uint8_t(data));
    break;
  case 16:
    SetRegByte(p, uint8_t(data >> 8));
    SetRegByte(p + 1, uint8_t(data));
    break;
  case 32:
    SetRegByte(p, uint8_t(data >> 24));
    SetRegByte(p + 1, uint8_t(data >> 16));
    SetRegByte(p + 2, uint8_t(data >> 8));
    SetRegByte(p + 3, uint8_t(data));
    break;
  default:
    ErrorLog("MPC10x internal error: invalid access size (%d-bits)", int(bits));
    break;
  }
}

void CMPC10x::SaveState(CStateFile *state) const
{
  Util::CStateBlockWriter w(kBlockSize);
  w.Bytes(m_regs, sizeof(m_regs));
  w.U32(m_busNum);
  w.U32(m_devNum);
  w.U32(m_fnNum);
  w.U32(m_regNum);
  state->NewBlock("MPC10x", "Src/Model3/MPC10x");
  w.WriteTo(state);
}

Result CMPC10x::LoadState(CStateFile *state, StateLoad mode)
{
  Util::CStateBlockReader r;
  if (state->FindBlock("MPC10x") != OK || !r.ReadFrom(state, kBlockSize))
    return ErrorLog("Unable to load MPC%X state. Save state file is corrupt.", m_model);

  // Values go to locals first, so a rejected or merely checked state leaves the bridge as it was.
  uint8_t regs[256];
  r.Bytes(regs, sizeof(regs));
  uint32_t busNum = r.U32();
  uint32_t devNum = r.U32();
  uint32_t fnNum = r.U32();
  uint32_t regNum = r.U32();
  // These limits match the field widths that WriteConfigAddress can produce: 8, 5, 3 and 8 bits.
  if (busNum > 0xFF || devNum > 0x1F || fnNum > 7 || regNum > 0xFF)
    return ErrorLog("Unable to load MPC%X state. Save state file is corrupt.", m_model);

  if (mode == StateLoad::Check)
    return OK;
  std::memcpy(m_regs, regs, sizeof(m_regs));
  m_busNum = busNum;
  m_devNum = devNum;
  m_fnNum = fnNum;
  m_regNum = regNum;
  return OK;
}

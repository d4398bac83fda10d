/*
 * Models the controller as a file of byte registers, some of which have a live field that the
 * SCRIPTS processor works on. WriteRegister stores every valid byte in m_regs and also in the live
 * field where it handles one, while ReadRegister answers from the live field if there is one.
 * Writing the top byte of DSP, or a start bit in DCNTL, calls Run from inside the write, and what
 * the run changed is seen by later reads. Init has to supply the bus first, since Run returns at
 * once without it.
 */
#include "Model3/53C810.h"

#include "CPU/PowerPC/PPC.h"
#include "Model3/IRQ.h"
#include "Util/Logger.h"
#include "Util/StateBlock.h"
#include "Util/StateFile.h"

#include <cstring>

namespace
{
  constexpr uint32_t kNumRegs = 0x60;
  // The register file, four 32-bit fields and six single bytes: 96 + 16 + 6 = 118 bytes. It must
  // change together with SaveState and LoadState.
  constexpr size_t kBlockSize = kNumRegs + 4 * 4 + 6;

  // The chip's identifier (vendor 0x1000, device 0x0001) as the bridge's data
  // port returns it: bytes reversed.
  constexpr uint32_t kPCIIdentifier = 0x00100100;

  uint8_t ByteOf(uint32_t value, uint32_t k)
  {
    return uint8_t(value >> (8 * k));
  }

  // Replaces byte k and keeps the other three: byte 1 of 0x11223344 set to 0xAA gives 0x1122AA44.
  void SetByte(uint32_t &value, uint32_t k, uint8_t data)
  {
    value = (value & ~(0xFFu << (8 * k))) | (uint32_t(data) << (8 * k));
  }

  constexpr const char *kCorrupt = "Unable to load 53C810 state. Save state file is corrupt.";
}

C53C810::C53C810()
{
  // The whole table is filled first, because FetchAndExecute calls through it with whatever opcode
  // it fetched and tests nothing.
  m_handlers.fill(&C53C810::Unrecognized);
  for (int op = 0xC0; op <= 0xDF; op++)
    m_handlers[op] = &C53C810::MoveMemory;
  for (int op = 0x98; op <= 0x9F; op++)
    m_handlers[op] = &C53C810::Interrupt;
  DebugLog("Built 53C810\n");
}

C53C810::~C53C810()
{
  DebugLog("Destroyed 53C810\n");
}

void C53C810::Init(IBus *bus, CIRQController *irq, uint32_t irqBit)
{
  m_bus = bus;
  m_irq = irq;
  m_irqBit = irqBit;
}

// Leaves the bus, the interrupt wiring and m_running alone, so a reset needs no new Init.
void C53C810::Reset()
{
  std::memset(m_regs, 0, sizeof(m_regs));
  m_regs[0x00] = 0xC0;
  m_regs[0x0C] = 0x80;
  m_regs[0x0F] = 0x02;
  m_regs[0x18] = 0xFF;
  m_regs[0x19] = 0xF0;
  m_regs[0x1A] = 0x01;
  m_regs[0x46] = 0x60;
  m_regs[0x47] = 0x0F;
  m_regs[0x4C] = 0x03;
  m_temp = 0;
  m_dsp = 0;
  m_dsps = 0;
  m_dbc = 0;
  m_dcmd = 0;
  m_dcntl = 0;
  m_dmode = 0;
  // Reads of 0x0C answer from this field and not from m_regs, so the reset value is set in both
  // places.
  m_dstat = 0x80;
  m_dien = 0;
  m_istat = 0;
  m_halted = false;
  DebugLog("53C810 reset\n");
}

void C53C810::WriteRegister(uint32_t reg, uint8_t data)
{
  if (reg >= kNumRegs)
  {
    ErrorLog("Write to invalid 53C810 register (%02X).", reg);
    return;
  }

  DebugLog("53C810 write: %02X=%02X (PC=%08X, LR=%08X)\n", reg, data, PPCGetPC(), PPCGetLR());
  m_regs[reg] = data;

  switch (reg)
  {
  case 0x14:
    m_istat = data;
    DebugLog("ISTAT=%02X\n", data);
    break;
  case 0x1C: case 0x1D: case 0x1E: case 0x1F:
    SetByte(m_temp, reg - 0x1C, data);
    break;
  // DBC has only three bytes; the fourth address of the group, 0x27, is the opcode. The top byte
  // of m_dbc therefore stays zero.
  case 0x24: case 0x25: case 0x26:
    SetByte(m_dbc, reg - 0x24, data);
    break;
  case 0x27:
    m_dcmd = data;
    break;
  case 0x2C: case 0x2D: case 0x2E:
    SetByte(m_dsp, reg - 0x2C, data);
    break;
  // The top byte of DSP is the trigger, so the three lower bytes must be written before it or the
  // run starts at a stale address. It also clears the halt left by an interrupt instruction. With
  // bit 0 of DMODE set nothing starts here, and a DCNTL write has to do it.
  case 0x2F:
    SetByte(m_dsp, 3, data);
    m_halted = false;
    if ((m_dmode & 0x01) == 0)
    {
      DebugLog("53C810: Automatically starting (PC=%08X, LR=%08X, single step=%d)\n",
               PPCGetPC(), PPCGetLR(), (m_dcntl >> 4) & 1);
      Run(false);
    }
    break;
  case 0x30: case 0x31: case 0x32: case 0x33:
    SetByte(m_dsps, reg - 0x30, data);
    break;
  case 0x38:
    m_dmode = data;
    break;
  case 0x39:
    m_dien = data;
    break;
  // Bit 0x04 starts a run and 0x10 makes it a single step, so 0x10 alone is merely stored. Neither
  // clears m_halted: after a halt, a plain start executes nothing until 0x2F is written, whereas a
  // single step does not test the flag.
  case 0x3B:
    m_dcntl = data;
    if ((data & 0x14) == 0x14)
    {
      DebugLog("53C810: single step: %08X, (halt=%d)\n", m_dsp, int(m_halted));
      Run(true);
    }
    else if (data & 0x04)
    {
      DebugLog("53C810: Manually starting\n");
      Run(false);
    }
    break;
  default:
    break;
  }
}

uint8_t C53C810::ReadRegister(uint32_t reg)
{
  if (reg >= kNumRegs)
  {
    ErrorLog("Read from invalid 53C810 register (%02X).", reg);
    return 0;
  }

  DebugLog("53C810 read: %02X (PC=%08X, LR=%08X)\n", reg, PPCGetPC(), PPCGetLR());

  switch (reg)
  {
  case 0x0C:
  {
    // Reading DSTAT acknowledges the interrupt.
    uint8_t value = m_dstat;
    // The value was copied beforehand, so the caller still sees the single-step bit 0x08 that is
    // cleared here.
    m_istat &= ~0x01;
    m_dstat &= ~0x08;
    if (m_irq)
      m_irq->Deassert(m_irqBit);
    return value;
  }
  case 0x14:
    return m_istat;
  case 0x1C: case 0x1D: case 0x1E: case 0x1F:
    return ByteOf(m_temp, reg - 0x1C);
  case 0x24: case 0x25: case 0x26:
    return ByteOf(m_dbc, reg - 0x24);
  case 0x27:
    return m_dcmd;
  case 0x2C: case 0x2D: case 0x2E: case 0x2F:
    return ByteOf(m_dsp, reg - 0x2C);
  case 0x30: case 0x31: case 0x32: case 0x33:
    return ByteOf(m_dsps, reg - 0x30);
  case 0x38:
    return m_dmode;
  case 0x39:
    return m_dien;
  case 0x3B:
    return m_dcntl;
  default:
    return m_regs[reg];
  }
}

// Only register 0 answers, and only to 16-bit and 32-bit reads. The upper half comes first: offset
// 0 gives 0x0010 and offset 2 gives 0x0100. A larger offset would wrap the unsigned 2 - offset
// into an invalid shift, hence the limit.
uint32_t C53C810::PCIConfigRead(uint32_t device, uint32_t reg, uint32_t bits, uint32_t offset)
{
  (void)device;
  if (bits == 8)
  {
    DebugLog("53C810 %d-bit PCI read request for reg=%02X\n", int(bits), reg);
    return 0;
  }
  if (reg != 0)
  {
    DebugLog("53C810 PCI read request for reg=%02X (%d-bit)\n", reg, int(bits));
    return 0;
  }
  if (bits == 32)
    return kPCIIdentifier;
  // A 16-bit half of the identifier; none lies beyond the port's last byte.
  if (bits == 16 && offset <= 2)
    return (kPCIIdentifier >> ((2 - offset) * 8)) & 0xFFFF;
  return 0;
}

void C53C810::PCIConfigWrite(uint32_t device, uint32_t reg, uint32_t bits, uint32_t offset, uint32_t data)
{
  (void)device;
  (void)offset;
  DebugLog("53C810 PCI %d-bit write request for reg=%02X, data=%08X\n", int(bits), reg, data);
}

void C53C810::SaveState(CStateFile *state) const
{
  Util::CStateBlockWriter w(kBlockSize);
  w.Bytes(m_regs, sizeof(m_regs));
  w.U32(m_temp);
  w.U32(m_dsp);
  w.U32(m_dsps);
  w.U32(m_dbc);
  w.U8(m_dcmd);
  w.U8(m_dcntl);
  w.U8(m_dmode);
  w.U8(m_dstat);
  w.U8(m_dien);
  w.U8(m_istat);
  state->NewBlock("53C810", "Srv/Fulii1/11G875");
  w.WriteTo(state);
}

// The size is checked before any field changes, so a missing or short block leaves the controller
// as it was.
Result C53C810::LoadState(CStateFile *state, StateLoad mode)
{
  Util::CStateBlockReader r;
  if (state->FindBlock("53C810") != OK || !r.ReadFrom(state, kBlockSize))
    return ErrorLog("%s", kCorrupt);
  if (mode == StateLoad::Check)
    return OK;

  r.Bytes(m_regs, sizeof(m_regs));
  m_temp = r.U32();
  m_dsp = r.U32();
  m_dsps = r.U32();
  // Masked to 24 bits, the range that register writes and instruction fetches also keep.
  m_dbc = r.U32() & 0xFFFFFF;
  m_dcmd = r.U8();
  m_dcntl = r.U8();
  m_dmode = r.U8();
  m_dstat = r.U8();
  m_dien = r.U8();
  m_istat = r.U8();
  return OK;
}

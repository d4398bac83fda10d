// The 53C810's SCRIPTS processor. Instructions are little-endian words in the
// PowerPC's big-endian memory, so every word fetched is byte-reversed; the
// data of a memory move is copied unchanged.

#include "Model3/53C810.h"

#include "Model3/IRQ.h"
#include "Util/BusInterface.h"
#include "Util/Logger.h"

namespace
{
  // Clears a flag when the scope ends, however it ends.
  class CRunGuard
  {
  public:
    explicit CRunGuard(bool &flag) : m_flag(flag) { m_flag = true; }
    ~CRunGuard() { m_flag = false; }
    CRunGuard(const CRunGuard &) = delete;
    CRunGuard &operator=(const CRunGuard &) = delete;

  private:
    bool &m_flag;
  };
}

void C53C810::AssertIRQ()
{
  if (m_irq)
    m_irq->Assert(m_irqBit);
}

bool C53C810::FetchAndExecute()
{
  uint32_t w0 = __builtin_bswap32(m_bus->Read32(m_dsp));
  m_dcmd = uint8_t(w0 >> 24);
  m_dbc = w0 & 0xFFFFFF;
  m_dsps = __builtin_bswap32(m_bus->Read32(m_dsp + 4));
  return (this->*m_handlers[m_dcmd])();
}

void C53C810::Run(bool singleStep)
{
  // A start requested by the SCRIPTS' own register writes does not nest.
  if (m_running || !m_bus)
    return;
  CRunGuard guard(m_running);

  if (singleStep)
  {
    FetchAndExecute();
    m_istat |= 0x01;
    m_dstat |= 0x08;
    if (m_dien & 0x08)
    {
      AssertIRQ();
      DebugLog("53C810: Asserted IRQ\n");
    }
    return;
  }

  for (int i = 0; i < kMaxInstructionsPerRun; i++)
  {
    if (m_halted)
      break;
    if (!FetchAndExecute())
      break;
  }
}

bool C53C810::MoveMemory()
{
  uint32_t count = m_dbc;
  uint32_t src = m_dsps;
  uint32_t dest = __builtin_bswap32(m_bus->Read32(m_dsp + 8));
  m_temp = dest;
  DebugLog("53C810: Move Memory %08X -> %08X, %X\n", src, dest, count);

  uint32_t words = count / 4;
  for (uint32_t i = 0; i < words; i++)
    m_bus->Write32(dest + 4 * i, m_bus->Read32(src + 4 * i));
  for (uint32_t i = words * 4; i < count; i++)
    m_bus->Write8(dest + i, m_bus->Read8(src + i));

  m_dbc = 0;
  m_dsps = src + count;
  m_temp = dest + count;
  m_dsp += 12;
  return true;
}

bool C53C810::Interrupt()
{
  m_istat |= 0x01;
  m_dstat |= 0x04;
  m_halted = true;
  if (m_dien & 0x04)
    AssertIRQ();
  if (m_dbc & 0x100000)
  {
    ErrorLog("53C810 INTFLY instruction not emulated!");
    return false;
  }
  return true;
}

bool C53C810::Unrecognized()
{
  ErrorLog("53C810 encountered an unrecognized instruction (%02X%06X, DSP=%08X)\n!", m_dcmd, m_dbc, m_dsp);
  return false;
}

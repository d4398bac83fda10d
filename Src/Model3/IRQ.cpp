/*
 * Keeps a word of pending interrupt bits and an enable mask, and drives one processor line from
 * them. Raising and clearing bits are the only operations that move the line; mask writes, resets
 * and state loads change the stored words alone.
 */
#include "Model3/IRQ.h"

#include "CPU/PowerPC/PPC.h"
#include "Util/Logger.h"
#include "Util/StateBlock.h"
#include "Util/StateFile.h"

namespace
{
  // Bits that raise the line whatever the enable mask says.
  constexpr uint32_t kUnmaskable = 0xFFFFFF00;

  class CPowerPCLine final : public IIRQLine
  {
  public:
    void SetIRQLine(int state) override { PPCSetIRQLine(state); }
  };

  CPowerPCLine s_powerPCLine;

  constexpr size_t kBlockSize = 8;
}

CIRQController::CIRQController()
  : CIRQController(&s_powerPCLine)
{
}

// A null line selects the PowerPC's, so m_line is never null.
CIRQController::CIRQController(IIRQLine *line)
  : m_line(line ? line : &s_powerPCLine)
{
  DebugLog("Built IRQ controller\n");
}

CIRQController::~CIRQController()
{
  DebugLog("Destroyed IRQ controller\n");
}

void CIRQController::Init()
{
}

void CIRQController::Reset()
{
  m_enableMask = 0;
  m_pendingBits = 0;
}

// Only ever raises the line. It may raise it twice in one call, as with pending 0x101 and mask
// 0x01.
void CIRQController::Assert(uint32_t bits)
{
  m_pendingBits |= bits;
  if (m_pendingBits & m_enableMask)
    m_line->SetIRQLine(1);
  if (m_pendingBits & kUnmaskable)
    m_line->SetIRQLine(1);
}

void CIRQController::Deassert(uint32_t bits)
{
  m_pendingBits &= ~bits;
  // The line drops only when no enabled or unmaskable bit is left. With mask 0x02 and pending
  // 0x06, clearing 0x02 lowers it, though 0x04 stays pending.
  if ((m_pendingBits & (m_enableMask | kUnmaskable)) == 0)
    m_line->SetIRQLine(0);
}

void CIRQController::WriteEnableMask(uint32_t value)
{
  m_enableMask = value & 0xFF;
}

void CIRQController::SaveState(CStateFile *state) const
{
  Util::CStateBlockWriter w(kBlockSize);
  w.U32(m_enableMask);
  w.U32(m_pendingBits);
  state->NewBlock("IRQ", "Src/Model3/IRQ");
  w.WriteTo(state);
}

Result CIRQController::LoadState(CStateFile *state, StateLoad mode)
{
  Util::CStateBlockReader r;
  if (state->FindBlock("IRQ") != OK || !r.ReadFrom(state, kBlockSize))
    return ErrorLog("Unable to load IRQ controller state. Save state file is corrupt.");
  uint32_t enableMask = r.U32();
  uint32_t pendingBits = r.U32();
  // WriteEnableMask cannot produce such a mask, so the block is refused before either member
  // changes.
  if (enableMask & ~0xFFu)
    return ErrorLog("Unable to load IRQ controller state. Save state file is corrupt.");
  if (mode == StateLoad::Check)
    return OK;
  m_enableMask = enableMask;
  m_pendingBits = pendingBits;
  return OK;
}

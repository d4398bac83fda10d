// Real3D device: the status word and its vertical-blank bit, the
// line-of-sight registers, the DMA engine and the JTAG configuration words.

#include "Model3/Real3D.h"

#include "CPU/PowerPC/PPC.h"
#include "Graphics/IRender3D.h"
#include "Util/BusInterface.h"
#include "Util/Logger.h"

#include <bit>
#include <cmath>

namespace
{
  constexpr uint32_t kStatusBlankBit = 1u << 25;

  // DMA control bits.
  constexpr uint8_t kControlInterrupt = 0x01;
  constexpr uint8_t kControlReverse = 0x80;

  // DMA status bits.
  constexpr uint8_t kStatusInterruptPending = 0x01;

  constexpr uint64_t kJTAGConfig0 = 0x3FFFFFD1FFFFULL;
  constexpr uint64_t kJTAGConfig1 = 0x3FFFFFFE8FFFULL;
}

void CReal3D::StartVerticalBlank(int32_t cycles)
{
  m_statusPolarity = !m_statusPolarity;
  m_statusDeadline = int64_t(PPCGetTotalCycles()) + cycles;
}

void CReal3D::FinishVerticalBlank()
{
  m_fifoOverflowReported = false;
}

// All ones but bit 25, which changes once per frame, at the deadline.
uint32_t CReal3D::StatusWord() const
{
  const bool reached = int64_t(PPCGetTotalCycles()) >= m_statusDeadline;
  return (m_statusPolarity != reached) ? 0xFFFFFFFF : ~kStatusBlankBit;
}

// The renderer's value as the game reads it: the bits of the single-precision
// distance, so nothing found (0.0) reads as 0 and any hit as a positive
// float. A value that is no positive distance counts as nothing found.
uint32_t CReal3D::LineOfSightWord(int layer) const
{
  if (m_renderer == nullptr)
    return 0;
  const float value = m_renderer->ReadLineOfSight(layer);
  if (!std::isfinite(value) || !(value > 0.0f))
    return 0;
  return std::bit_cast<uint32_t>(value);
}

uint32_t CReal3D::RegisterValue(uint32_t reg) const
{
  if (reg == 0)
    return StatusWord();
  if (reg >= 20 && reg <= 32)
    return LineOfSightWord(int((reg - 20) >> 2));
  return 0xFFFFFFFF;
}

uint32_t CReal3D::ReadRegister(uint32_t reg)
{
  DebugLog("Real3D: Read reg %X\n", unsigned(reg));
  return RegisterValue(reg);
}

uint8_t CReal3D::ReadDMARegister8(uint32_t reg)
{
  switch (reg)
  {
  case 0x0C:
    return m_dmaStatus;
  case 0x0E:
    return m_dmaControl;
  default:
    DebugLog("Real3D: ReadDMARegister8: reg=%X\n", unsigned(reg));
    return 0;
  }
}

void CReal3D::WriteDMARegister8(uint32_t reg, uint8_t data)
{
  switch (reg)
  {
  case 0x0D:
    if (data & 1)
    {
      m_dmaStatus &= uint8_t(~kStatusInterruptPending);
      if (m_irq != nullptr)
        m_irq->Deassert(m_irqBit);
    }
    break;
  case 0x0E:
    m_dmaControl = data;
    break;
  default:
    DebugLog("Real3D: WriteDMARegister8: reg=%X, data=%02X\n", unsigned(reg), unsigned(data));
    break;
  }
}

uint32_t CReal3D::ReadDMARegister32(uint32_t reg)
{
  if (reg == 0x14)
    return m_dmaData;
  DebugLog("Real3D: ReadDMARegister32: reg=%X\n", unsigned(reg));
  return 0;
}

void CReal3D::WriteDMARegister32(uint32_t reg, uint32_t data)
{
  switch (reg)
  {
  case 0x00:
    m_dmaSource = data;
    break;
  case 0x04:
    m_dmaDest = data;
    break;
  case 0x08:
    // A copy that writes this register through the bus would start a copy
    // inside the copy; such a write is dropped.
    if (m_dmaActive)
    {
      DebugLog("Real3D: DMA length %X written by a DMA copy ignored\n", unsigned(data));
      break;
    }
    m_dmaLength = data;
    DMACopy();
    if (m_dmaControl & kControlInterrupt)
    {
      m_dmaStatus |= kStatusInterruptPending;
      if (m_irq != nullptr)
        m_irq->Assert(m_irqBit);
    }
    break;
  case 0x10:
    if (data & 0x20000000)
    {
      m_dmaData = m_pciIdentifier;
      DebugLog("Real3D: DMA ID command issued (ATTENTION: make sure we're returning the correct value), PC=%08X, "
               "LR=%08X\n",
               unsigned(PPCGetPC()), unsigned(PPCGetLR()));
    }
    else if (data & 0x80000000)
    {
      const uint32_t r = data & 0x3F;
      DebugLog("Real3D: Read reg %X\n", unsigned(r));
      m_dmaData = RegisterValue(r);
    }
    break;
  case 0x14:
    m_dmaData = 0xFFFFFFFF;
    break;
  default:
    DebugLog("Real3D: WriteDMARegister32: reg=%X, data=%08X\n", unsigned(reg), unsigned(data));
    break;
  }
}

// Copies `length` words over the board's bus. The copy works on its own
// copies of the registers (a write to them through the bus during the copy
// is overwritten when it ends) and moves at most kMaxDMAWords words; after
// it the source and destination point past the copied words and the length
// is 0.
void CReal3D::DMACopy()
{
  const uint8_t control = m_dmaControl;
  DebugLog("Real3D DMA copy (PC=%08X, LR=%08X): %08X -> %08X, %X %s\n", unsigned(PPCGetPC()), unsigned(PPCGetLR()),
           unsigned(m_dmaSource), unsigned(m_dmaDest), unsigned(m_dmaLength * 4),
           (control & kControlReverse) ? "(byte reversed)" : "");

  uint32_t length = m_dmaLength;
  if (length > kMaxDMAWords)
  {
    ErrorLog("Real3D DMA copy of %X words is longer than the %X words a copy can move; only those are copied.",
             unsigned(length), unsigned(kMaxDMAWords));
    length = kMaxDMAWords;
  }

  uint32_t source = m_dmaSource;
  uint32_t dest = m_dmaDest;
  if (m_bus != nullptr)
  {
    m_dmaActive = true;
    for (uint32_t i = 0; i < length; i++)
    {
      uint32_t w = m_bus->Read32(source);
      if (control & kControlReverse)
        w = __builtin_bswap32(w);
      m_bus->Write32(dest, w);
      source += 4;
      dest += 4;
    }
    m_dmaActive = false;
  }
  m_dmaSource = source;
  m_dmaDest = dest;
  m_dmaLength = 0;
}

void CReal3D::WriteJTAGRegister(uint64_t instruction, uint64_t data)
{
  if (instruction == kJTAGConfig0)
    m_configWords[0] = data;
  else if (instruction == kJTAGConfig1)
    m_configWords[1] = data;
  // The renderer is called only from the drawing thread: with render-side
  // copies the PowerPC runs on another thread, so the words reach the
  // renderer through the hand-over and the next BeginFrame.
  if (m_copiesOn)
    m_pendingConfig = m_configWords;
  else
    ApplyConfiguration(m_configWords);
}

// Sun clamp unless bit 23 of word 0 and bit 22 of word 1 are both set;
// signed shading unless bit 0 of word 0 is set.
void CReal3D::ApplyConfiguration(const std::array<uint64_t, 2> &words)
{
  if (m_renderer == nullptr)
    return;
  const bool sunClamp = (words[0] & (1ULL << 23)) == 0 || (words[1] & (1ULL << 22)) == 0;
  const bool signedShading = (words[0] & 1) == 0;
  m_renderer->SetSunClamp(sunClamp);
  m_renderer->SetSignedShading(signedShading);
}

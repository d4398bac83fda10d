#ifndef INCLUDED_MODEL3_IRQ_H
#define INCLUDED_MODEL3_IRQ_H

// The board's interrupt controller (IRQ.cpp): gathers the interrupt sources
// into the PowerPC's single external interrupt line.
//
// Bits 0-7 are masked by the game's 8-bit enable mask and are what the game
// reads as pending; any bit above 7 raises the line whatever the mask says and
// is never visible to the game. Writing the mask alone does not re-evaluate
// the line: a newly enabled pending bit takes effect at the next Assert or
// Deassert. Runs on the PowerPC's thread only; no lock.

#include "Util/Result.h"
#include "Util/StateLoad.h"

#include <cstdint>

class CStateFile;

// The processor input that the controller drives. The default drives the
// PowerPC core's external interrupt line; tests substitute a recorder.
class IIRQLine
{
public:
  virtual void SetIRQLine(int state) = 0;

protected:
  ~IIRQLine() = default;
};

class CIRQController
{
public:
  // Drives the PowerPC's line (PPCSetIRQLine).
  CIRQController();
  // Drives the given line, which must outlive the controller.
  explicit CIRQController(IIRQLine *line);
  ~CIRQController();
  CIRQController(const CIRQController &) = delete;
  CIRQController &operator=(const CIRQController &) = delete;

  void Init();
  // Clears the mask and the pending bits; the processor's line is not touched.
  void Reset();

  void Assert(uint32_t bits);
  void Deassert(uint32_t bits);

  // Keeps only bits 0-7; the line is not re-evaluated.
  void WriteEnableMask(uint32_t value);
  uint8_t ReadEnableMask() const { return uint8_t(m_enableMask); }
  uint8_t ReadPendingBits() const { return uint8_t(m_pendingBits); }

  // Block "IRQ". Loading does not touch the processor's line.
  void SaveState(CStateFile *state) const;
  Result LoadState(CStateFile *state, StateLoad mode = StateLoad::Apply);

private:
  uint32_t m_enableMask = 0;   // only bits 0-7 can be set
  uint32_t m_pendingBits = 0;
  IIRQLine *m_line;
};

#endif

// The 68000 save-state block: 34 little-endian 32-bit words (136 bytes):
// interrupt line level, pending interrupt cycles, stopped state, then
// registers 0-30 in number order.
//
// A state file is outside input: the interrupt level, the pending interrupt
// cycles and the stopped state of a loaded block are checked against what
// the core itself produces before anything changes, so that a corrupt block
// can neither pick an exception vector outside the table nor make the next
// run overflow its signed cycle count.

#include "CPU/68K/68K.h"
#include "Util/Logger.h"
#include "Util/StateBlock.h"
#include "Util/StateFile.h"

namespace
{
  constexpr unsigned StateWords = 34;
  constexpr unsigned StateBytes = StateWords * 4;
  constexpr int SavedRegisters = 31;

  // Interrupts taken between two runs leave their exception cycles (at most
  // 50 each) for the next run. This bound is more than 20,000 such
  // interrupts without an instruction between them, and keeps a run's
  // budget minus the pending cycles far inside 32 bits.
  constexpr uint32_t MaxPendingInterruptCycles = 0x100000;
  constexpr uint32_t StoppedBits = 3; // STOP, HALT
}

void Cpu68KSaveState(CStateFile *stateFile, const char *name)
{
  if (stateFile == nullptr || name == nullptr)
    return;
  Util::CStateBlockWriter w(StateBytes);
  const Cpu68KCoreContext &live = Core68K::live;
  w.U32(live.intLevel);
  w.U32(live.intCycles);
  w.U32(live.stopped);
  for (int n = 0; n < SavedRegisters; n++)
    w.U32(Core68KGetRegister(n));
  stateFile->NewBlock(name, "Src/CPU/68K/68K");
  w.WriteTo(stateFile);
}

Result Cpu68KLoadState(CStateFile *stateFile, const char *name, StateLoad mode)
{
  // The whole block is read and checked before anything changes, so a
  // missing, short or corrupt block leaves the core as it was.
  Util::CStateBlockReader r;
  if (stateFile == nullptr || name == nullptr || stateFile->FindBlock(name) != OK ||
      !r.ReadFrom(stateFile, StateBytes))
    return ErrorLog("Unable to load 68K state. Save state file is corrupt.");
  uint32_t intLevel = r.U32();
  uint32_t intCycles = r.U32();
  uint32_t stopped = r.U32();
  if ((intLevel & ~0x700u) != 0)
  {
    // Any other value would select a vector outside the table.
    return ErrorLog("Unable to load 68K state. Save state file is corrupt: interrupt level in block \"%s\" is "
                    "0x%X, not a level 0 to 7 shifted left by 8.",
                    name, intLevel);
  }
  if (intCycles > MaxPendingInterruptCycles)
  {
    return ErrorLog("Unable to load 68K state. Save state file is corrupt: pending interrupt cycles in block "
                    "\"%s\" are %u, outside 0 to %u.",
                    name, intCycles, MaxPendingInterruptCycles);
  }
  if ((stopped & ~StoppedBits) != 0)
  {
    return ErrorLog("Unable to load 68K state. Save state file is corrupt: stopped state in block \"%s\" is "
                    "0x%X, outside STOP (1) and HALT (2).",
                    name, stopped);
  }

  if (mode == StateLoad::Check)
    return OK;

  Cpu68KCoreContext &live = Core68K::live;
  live.intLevel = intLevel;
  live.intCycles = intCycles;
  live.stopped = stopped;
  for (int n = 0; n < SavedRegisters; n++)
    Core68KSetRegister(n, r.U32());
  return OK;
}

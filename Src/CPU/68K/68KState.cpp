// The 68000 save-state block: 34 little-endian 32-bit words (136 bytes):
// interrupt line level, pending interrupt cycles, stopped state, then
// registers 0-30 in number order.

#include "CPU/68K/68K.h"
#include "Util/Logger.h"
#include "Util/StateFile.h"

namespace
{
  constexpr unsigned StateWords = 34;
  constexpr unsigned StateBytes = StateWords * 4;
  constexpr int SavedRegisters = 31;

  void PutWord(uint8_t *p, uint32_t v)
  {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
  }

  uint32_t GetWord(const uint8_t *p)
  {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
  }
}

void Cpu68KSaveState(CStateFile *stateFile, const char *name)
{
  if (stateFile == nullptr || name == nullptr)
    return;
  uint8_t data[StateBytes];
  const Cpu68KCoreContext &live = Core68K::live;
  PutWord(data + 0, live.intLevel);
  PutWord(data + 4, live.intCycles);
  PutWord(data + 8, live.stopped);
  for (int n = 0; n < SavedRegisters; n++)
    PutWord(data + 12 + 4 * n, Core68KGetRegister(n));
  stateFile->NewBlock(name, "Src/CPU/68K/68K");
  stateFile->Write(data, StateBytes);
}

void Cpu68KLoadState(CStateFile *stateFile, const char *name)
{
  // A missing or short block changes nothing, and so does a line level that
  // is none of the eight (it would select a vector outside the table).
  uint8_t data[StateBytes];
  if (stateFile == nullptr || name == nullptr || stateFile->FindBlock(name) != OK ||
      stateFile->Read(data, StateBytes) != StateBytes || (GetWord(data + 0) & ~0x700u) != 0)
  {
    ErrorLog("Unable to load 68K state. Save state file is corrupt.");
    return;
  }
  Cpu68KCoreContext &live = Core68K::live;
  live.intLevel = GetWord(data + 0);
  live.intCycles = GetWord(data + 4);
  live.stopped = GetWord(data + 8);
  for (int n = 0; n < SavedRegisters; n++)
    Core68KSetRegister(n, GetWord(data + 12 + 4 * n));
}

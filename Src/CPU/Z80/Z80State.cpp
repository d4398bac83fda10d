// CZ80 state block: 38 bytes of registers, indexes and interrupt lines, all
// 16- and 32-bit values little-endian. Register entries are stored by number
// (bank 0, bank 1, AF entry 0, AF entry 1), not as current and alternate.

#include "CPU/Z80/Z80.h"

#include "Util/Logger.h"
#include "Util/StateFile.h"

#include <cstdint>
#include <utility>

namespace
{
  constexpr uint32_t kBlockSize = 38;

  void Put16(uint8_t *p, uint16_t v)
  {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
  }

  void Put32(uint8_t *p, int32_t v)
  {
    uint32_t u = uint32_t(v);
    for (int i = 0; i < 4; i++)
      p[i] = uint8_t(u >> (8 * i));
  }

  uint16_t Get16(const uint8_t *p)
  {
    return uint16_t(p[0] | (p[1] << 8));
  }

  int32_t Get32(const uint8_t *p)
  {
    uint32_t u = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    return int32_t(u);
  }

  const char kCorrupt[] = "Unable to load Z80 state. Save state file is corrupt.";
}

void CZ80::SaveState(CStateFile *file, const char *name)
{
  if (file == nullptr || name == nullptr)
    return;
  SyncEntries();
  uint8_t data[kBlockSize];
  for (int b = 0; b < 2; b++)
    for (int p = 0; p < 3; p++)
      Put16(&data[(b * 3 + p) * 2], m_bank[b][p]);
  Put16(&data[12], m_afPair[0]);
  Put16(&data[14], m_afPair[1]);
  Put16(&data[16], m_ir);
  Put16(&data[18], m_ix);
  Put16(&data[20], m_iy);
  Put16(&data[22], m_sp);
  Put16(&data[24], m_pc);
  data[26] = m_iff;
  data[27] = m_im;
  Put32(&data[28], m_bankIndex);
  Put32(&data[32], m_afIndex);
  data[36] = m_nmiPending ? 1 : 0;
  data[37] = m_intLine ? 1 : 0;
  file->NewBlock(name, "Src/CPU/Z80/Z80");
  file->Write(data, kBlockSize);
}

Result CZ80::LoadState(CStateFile *file, const char *name, StateLoad mode)
{
  if (file == nullptr || name == nullptr || file->FindBlock(name) != OK)
    return ErrorLog("%s", kCorrupt);

  // A state file is outside input. The whole block is checked before
  // anything changes: a short block or an index other than 0 or 1 leaves
  // every register as it was.
  uint8_t data[kBlockSize];
  if (file->Read(data, kBlockSize) != kBlockSize)
    return ErrorLog("%s", kCorrupt);
  // The indexes select register entries: anything but 0 or 1 would index
  // outside them.
  int32_t bankIndex = Get32(&data[28]);
  int32_t afIndex = Get32(&data[32]);
  for (const auto &[field, value] : { std::pair{ "bank index", bankIndex }, std::pair{ "AF index", afIndex } })
  {
    if (value != 0 && value != 1)
      return ErrorLog("Unable to load Z80 state. Save state file is corrupt: %s in block \"%s\" is %d, not 0 or 1.",
                      field, name, (int)value);
  }

  if (mode == StateLoad::Check)
    return OK;

  for (int b = 0; b < 2; b++)
    for (int p = 0; p < 3; p++)
      m_bank[b][p] = Get16(&data[(b * 3 + p) * 2]);
  m_afPair[0] = Get16(&data[12]);
  m_afPair[1] = Get16(&data[14]);
  m_ir = Get16(&data[16]);
  m_ix = Get16(&data[18]);
  m_iy = Get16(&data[20]);
  m_sp = Get16(&data[22]);
  m_pc = Get16(&data[24]);
  m_iff = data[26] & 3;
  m_im = data[27];
  m_bankIndex = bankIndex;
  m_afIndex = afIndex;
  m_nmiPending = data[36] != 0;
  m_intLine = data[37] != 0;
  LoadEntries();
  return OK;
}

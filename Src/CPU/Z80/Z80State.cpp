// CZ80 state block: 38 bytes of registers, indexes and interrupt lines, all
// 16- and 32-bit values little-endian. Register entries are stored by number
// (bank 0, bank 1, AF entry 0, AF entry 1), not as current and alternate.

#include "CPU/Z80/Z80.h"

#include "Util/Logger.h"
#include "Util/StateBlock.h"
#include "Util/StateFile.h"

#include <cstdint>
#include <utility>

namespace
{
  constexpr uint32_t kBlockSize = 38;

  const char kCorrupt[] = "Unable to load Z80 state. Save state file is corrupt.";
}

void CZ80::SaveState(CStateFile *file, const char *name)
{
  if (file == nullptr || name == nullptr)
    return;
  SyncEntries();
  Util::CStateBlockWriter w(kBlockSize);
  for (int b = 0; b < 2; b++)
    for (int p = 0; p < 3; p++)
      w.U16(m_bank[b][p]);
  w.U16(m_afPair[0]);
  w.U16(m_afPair[1]);
  w.U16(m_ir);
  w.U16(m_ix);
  w.U16(m_iy);
  w.U16(m_sp);
  w.U16(m_pc);
  w.U8(m_iff);
  w.U8(m_im);
  w.I32(m_bankIndex);
  w.I32(m_afIndex);
  w.Bool(m_nmiPending);
  w.Bool(m_intLine);
  file->NewBlock(name, "Src/CPU/Z80/Z80");
  w.WriteTo(file);
}

Result CZ80::LoadState(CStateFile *file, const char *name, StateLoad mode)
{
  if (file == nullptr || name == nullptr || file->FindBlock(name) != OK)
    return ErrorLog("%s", kCorrupt);

  // A state file is outside input. The whole block is checked before
  // anything changes: a short block or an index other than 0 or 1 leaves
  // every register as it was.
  Util::CStateBlockReader r;
  if (!r.ReadFrom(file, kBlockSize))
    return ErrorLog("%s", kCorrupt);
  uint16_t bank[2][3];
  for (auto &entries : bank)
    for (uint16_t &pair : entries)
      pair = r.U16();
  uint16_t afPair[2];
  for (uint16_t &pair : afPair)
    pair = r.U16();
  const uint16_t ir = r.U16(), ix = r.U16(), iy = r.U16(), sp = r.U16(), pc = r.U16();
  const uint8_t iff = r.U8(), im = r.U8();
  const int32_t bankIndex = r.I32(), afIndex = r.I32();
  const bool nmiPending = r.Bool(), intLine = r.Bool();

  // The indexes select register entries: anything but 0 or 1 would index
  // outside them.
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
      m_bank[b][p] = bank[b][p];
  m_afPair[0] = afPair[0];
  m_afPair[1] = afPair[1];
  m_ir = ir;
  m_ix = ix;
  m_iy = iy;
  m_sp = sp;
  m_pc = pc;
  m_iff = iff & 3;
  m_im = im;
  m_bankIndex = bankIndex;
  m_afIndex = afIndex;
  m_nmiPending = nmiPending;
  m_intLine = intLine;
  LoadEntries();
  return OK;
}

// The "PowerPC" block of a save state: 784 bytes, little-endian, in a fixed
// order. Reserved words are written as 0 and skipped when read. Pending
// exceptions, the timebase divisor, the decrementer trigger and the fetch
// regions are not saved.
//
// A state file is outside input: the timing counters of a loaded block are
// checked against what the core itself produces before anything changes, so
// a corrupt block cannot make the next slice overflow its signed counts.

#include "CPU/PowerPC/PPCInternal.h"
#include "Util/Logger.h"
#include "Util/StateBlock.h"
#include "Util/StateFile.h"

#include <cstdint>

namespace
{
  constexpr uint32_t kBlockSize = 784;
  constexpr const char *kBlockName = "PowerPC";

  // The layout, written and read in the same order.
  void Fields(Util::CStateBlockWriter &w, const PPCCoreState &s)
  {
    w.U32((uint32_t)s.remaining);
    w.U32((uint32_t)s.sliceLength);
    w.U64(s.totalCycles);
    for (uint32_t r : s.gpr)
      w.U32(r);
    w.U32(s.cia);
    w.U32(s.npc);
    w.U32(s.lr);
    w.U32(s.ctr);
    w.U32(s.xer);
    w.U32(s.msr);
    for (uint8_t f : s.cr)
      w.U8(f);
    w.U32(s.pvr);
    w.U32(s.srr0);
    w.U32(s.srr1);
    w.Skip(4 * 2);
    w.U32(s.hid0);
    w.U32(s.hid1);
    w.U32(s.spr1011);
    w.U32(s.sdr1);
    for (uint32_t r : s.sprg)
      w.U32(r);
    for (uint32_t r : { s.dsisr, s.dar, s.ear, s.dmiss, s.dcmp, s.hash1, s.hash2, s.imiss, s.icmp, s.rpa })
      w.U32(r);
    for (uint32_t r : s.ibat)
      w.U32(r);
    for (uint32_t r : s.dbat)
      w.U32(r);
    w.Skip(4 * 6);
    w.Skip(4 * 8);
    w.U32(s.iabr);
    w.Skip(4 * 10);
    w.U32(s.reserved);
    w.U32(s.reservedAddress);
    w.Skip(4);
    w.U64(s.tb);
    w.U32(s.dec);
    w.U32((uint32_t)s.tbRemainder);
    w.U32(s.fpscr);
    for (uint64_t r : s.fpr)
      w.U64(r);
    for (uint32_t r : s.sr)
      w.U32(r);
  }

  void Fields(Util::CStateBlockReader &r, PPCCoreState &s)
  {
    s.remaining = (int32_t)r.U32();
    s.sliceLength = (int32_t)r.U32();
    s.totalCycles = r.U64();
    for (uint32_t &v : s.gpr)
      v = r.U32();
    s.cia = r.U32();
    s.npc = r.U32();
    s.lr = r.U32();
    s.ctr = r.U32();
    s.xer = r.U32();
    s.msr = r.U32();
    for (uint8_t &f : s.cr)
      f = r.U8() & 0xF;
    s.pvr = r.U32();
    s.srr0 = r.U32();
    s.srr1 = r.U32();
    r.Skip(4 * 2);
    s.hid0 = r.U32();
    s.hid1 = r.U32();
    s.spr1011 = r.U32();
    s.sdr1 = r.U32();
    for (uint32_t &v : s.sprg)
      v = r.U32();
    for (uint32_t *v : { &s.dsisr, &s.dar, &s.ear, &s.dmiss, &s.dcmp, &s.hash1, &s.hash2, &s.imiss, &s.icmp, &s.rpa })
      *v = r.U32();
    for (uint32_t &v : s.ibat)
      v = r.U32();
    for (uint32_t &v : s.dbat)
      v = r.U32();
    r.Skip(4 * 6);
    r.Skip(4 * 8);
    s.iabr = r.U32();
    r.Skip(4 * 10);
    s.reserved = r.U32();
    s.reservedAddress = r.U32();
    r.Skip(4);
    s.tb = r.U64();
    s.dec = r.U32();
    s.tbRemainder = (int32_t)r.U32();
    s.fpscr = r.U32();
    for (uint64_t &v : s.fpr)
      v = r.U64();
    for (uint32_t &v : s.sr)
      v = r.U32();
  }

  // The timebase remainder is a count of cycles modulo the divisor, which is
  // at most INT32_MAX, so it lies in 0 to INT32_MAX - 1.
  constexpr int32_t kMaxTimebaseRemainder = INT32_MAX - 1;

  Result Refuse(const char *field, int32_t value, int32_t lowest, int32_t highest)
  {
    return ErrorLog("Unable to load PowerPC state. Save state file is corrupt: %s is %d, outside %d to %d.", field,
                    (int)value, (int)lowest, (int)highest);
  }

  // Checks the loaded timing counters; logs and gives FAIL for the first one
  // that the core could not have written.
  Result CheckTiming(const PPCCoreState &s)
  {
    // Between slices both counts are 0; inside a slice the remaining cycles
    // count down from the slice length to 0.
    if (s.sliceLength < 0)
      return Refuse("slice length", s.sliceLength, 0, INT32_MAX);
    if (s.remaining < 0 || s.remaining > s.sliceLength)
      return Refuse("remaining cycles", s.remaining, 0, s.sliceLength);
    if (s.tbRemainder < 0 || s.tbRemainder > kMaxTimebaseRemainder)
      return Refuse("timebase remainder", s.tbRemainder, 0, kMaxTimebaseRemainder);
    return OK;
  }
}

void PPCSaveState(CStateFile *state)
{
  Util::CStateBlockWriter w(kBlockSize);
  Fields(w, ppcState);
  state->NewBlock(kBlockName, "Src/CPU/PowerPC/ppc");
  w.WriteTo(state);
}

Result PPCLoadState(CStateFile *state, StateLoad mode)
{
  // The whole block is read into a copy and checked before anything
  // changes, so a missing, short or corrupt block leaves the core as it was.
  Util::CStateBlockReader r;
  if (state->FindBlock(kBlockName) != OK || !r.ReadFrom(state, kBlockSize))
    return ErrorLog("Unable to load PowerPC state. Save state file is corrupt.");
  PPCCoreState loaded = ppcState;
  Fields(r, loaded);
  if (CheckTiming(loaded) != OK)
    return FAIL;
  if (mode == StateLoad::Check)
    return OK;
  ppcState = loaded;
  PPCUpdateFetchPointer(ppcState.npc);
  // The slice's decrementer trigger is recomputed by the next PPCExecute.
  ppcState.decTrigger = PPC_NO_TRIGGER;
  return OK;
}

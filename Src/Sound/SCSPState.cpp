// The save-state block "SCSP x 2": both chips (the second as zeros when it is
// absent), the timers and the MIDI queues, all little-endian.

#include "Sound/SCSP.h"
#include "Sound/SCSPInternal.h"
#include "Util/Logger.h"
#include "Util/StateBlock.h"
#include "Util/StateFile.h"

#include <algorithm>

namespace
{
  // These sums follow the writes below field by field: 314 bytes here, 103 per slot, 1973 for the
  // DSP and 5319 per chip, 10952 in all. A field added to or removed from the save and load code
  // has to change them too.
  constexpr uint32_t kModuleBytes = 3 * 4 + 16 + 2 + 256 + 4 + 3 * 4 + 3 * 4;
  constexpr uint32_t kSlotBytes = 32 + 1 + 8 + 4 + 4 + 4 + 1 + 4 + 2 + 4 + 1 + 4 + 4 * 4 + 4 + 1 + 1 + 2 + 4 + 2 + 4;
  constexpr uint32_t kDspBytes = 4 + 4 + 128 + 64 + 1024 + 512 + 128 + 4 + 64 + 4 + 32 + 1 + 4;
  constexpr uint32_t kChipBytes = 48 + 1 + 1 + 32 * kSlotBytes + kDspBytes;
  constexpr uint32_t kBlockBytes = kModuleBytes + 2 * kChipBytes;

  // The ring contents and the sound RAM are not written here. The LFO waveform and scale indexes
  // are left out as well, because ScspComputeLfo derives them from the saved registers.
  void SaveChip(Util::CStateBlockWriter &w, const ScspChip &chip)
  {
    for (uint16_t r : chip.common)
      w.U16(r);
    w.U8(chip.ringPtr);
    w.U8(chip.master);
    for (const ScspSlot &s : chip.slots)
    {
      for (uint16_t r : s.regs)
        w.U16(r);
      w.U8(s.active);
      // The start address takes eight bytes in the block although the member has four; LoadChip
      // reads the same width, which keeps the later fields aligned.
      w.U64(s.sampleStart);
      w.U32(s.currentAddress);
      w.U32(s.nextAddress);
      w.U32(s.step);
      w.U8(s.backwards);
      w.U32(uint32_t(s.slotNumber));
      w.U16(uint16_t(s.previousSample));
      w.U32(uint32_t(s.envVolume));
      w.U8(s.envState);
      w.U32(uint32_t(s.envStep));
      w.U32(uint32_t(s.attackRate));
      w.U32(uint32_t(s.decay1Rate));
      w.U32(uint32_t(s.decay2Rate));
      w.U32(uint32_t(s.releaseRate));
      w.U32(uint32_t(s.decayLevel));
      w.U8(s.hold);
      w.U8(s.loopLink);
      w.U16(s.pitchLfoPhase);
      w.U32(uint32_t(s.pitchLfoStep));
      w.U16(s.ampLfoPhase);
      w.U32(uint32_t(s.ampLfoStep));
    }
    const ScspDsp &d = chip.dsp;
    w.U32(d.rbp);
    w.U32(d.rbl);
    for (int16_t v : d.coef) w.U16(uint16_t(v));
    for (uint16_t v : d.madrs) w.U16(v);
    for (uint16_t v : d.mpro) w.U16(v);
    for (int32_t v : d.temp) w.U32(uint32_t(v));
    for (int32_t v : d.mems) w.U32(uint32_t(v));
    w.U32(d.dec);
    for (int32_t v : d.mixs) w.U32(uint32_t(v));
    for (int16_t v : d.exts) w.U16(uint16_t(v));
    for (int16_t v : d.efreg) w.U16(uint16_t(v));
    w.U8(d.stopped);
    w.U32(uint32_t(d.lastStep));
  }

  // Values that index tables or bound the envelope are brought into range,
  // so that a damaged file cannot reach outside any array.
  void LoadChip(Util::CStateBlockReader &r, ScspChip &chip)
  {
    // The reads must keep exactly the order and widths of SaveChip, since the data carries no
    // field markers.
    for (uint16_t &v : chip.common)
      v = r.U16();
    chip.ringPtr = r.U8() & 63;
    chip.master = r.U8() != 0;
    for (ScspSlot &s : chip.slots)
    {
      for (uint16_t &v : s.regs)
        v = r.U16();
      s.active = r.U8() != 0;
      s.sampleStart = uint32_t(r.U64() & 0xFFFFF);
      // The addresses and step need no range check: Sample16 and Sample8 mask the final byte
      // position to the 1 MB of sound RAM.
      s.currentAddress = r.U32();
      s.nextAddress = r.U32();
      s.step = r.U32();
      s.backwards = r.U8() != 0;
      s.slotNumber = r.I32();
      s.previousSample = int16_t(r.U16());
      s.envVolume = std::clamp(r.I32(), 0, 0x3FF0000);
      s.envState = r.U8() & 3;
      s.envStep = r.I32();
      // With the rate limited to 0x4000000 and the volume to 0x3FF0000, one attack step reaches at
      // most 0x7FF0000, which fits in int32_t.
      s.attackRate = std::clamp(r.I32(), 0, 0x4000000);
      s.decay1Rate = std::clamp(r.I32(), 0, 0x4000000);
      s.decay2Rate = std::clamp(r.I32(), 0, 0x4000000);
      s.releaseRate = std::clamp(r.I32(), 0, 0x4000000);
      s.decayLevel = std::clamp(r.I32(), 0, 31);
      s.hold = r.U8() != 0;
      s.loopLink = r.U8() != 0;
      s.pitchLfoPhase = r.U16();
      s.pitchLfoStep = r.I32();
      s.ampLfoPhase = r.U16();
      s.ampLfoStep = r.I32();
      // This has to follow the registers and the loaded LFO steps. It rebuilds the unsaved table
      // indexes and, where a depth is non-zero, replaces the loaded step with the one LFOF
      // selects.
      ScspComputeLfo(s);
    }
    ScspDsp &d = chip.dsp;
    d.rbp = r.U32();
    d.rbl = r.U32();
    for (int16_t &v : d.coef) v = int16_t(r.U16());
    for (uint16_t &v : d.madrs) v = r.U16();
    for (uint16_t &v : d.mpro) v = r.U16();
    for (int32_t &v : d.temp) v = r.I32();
    for (int32_t &v : d.mems) v = r.I32();
    d.dec = r.U32();
    for (int32_t &v : d.mixs) v = r.I32();
    for (int16_t &v : d.exts) v = int16_t(r.U16());
    for (int16_t &v : d.efreg) v = int16_t(r.U16());
    d.stopped = r.U8() != 0;
    // 128 is the number of steps that mpro holds, at four words each.
    d.lastStep = std::clamp(r.I32(), 0, 128);
  }
}

void ScspSaveBlock(CStateFile *stateFile)
{
  const ScspModule &m = g_scsp;
  Util::CStateBlockWriter w(kBlockBytes);

  w.U32(uint32_t(m.timerALevel));
  w.U32(uint32_t(m.timerBCLevel));
  w.U32(uint32_t(m.midiLevel));
  w.Bytes(m.midiOut, sizeof(m.midiOut));
  w.U8(m.midiOutWrite);
  w.U8(m.midiOutRead);
  w.Bytes(m.midiIn, sizeof(m.midiIn));
  w.U8(m.midiOutCount);
  w.U8(m.midiInCount);
  w.U8(m.midiInWrite.load());
  w.U8(m.midiInRead.load());
  for (int32_t v : m.timerStep)
    w.U32(uint32_t(v));
  for (int32_t v : m.timerCount)
    w.U32(uint32_t(v));

  SaveChip(w, m.chips[0]);
  // An absent second chip still takes up its 5319 bytes, so the block has one fixed size and the
  // loader needs no flag to tell the two cases apart.
  if (m.chip2Present)
    SaveChip(w, m.chips[1]);
  else
    w.Skip(kChipBytes);

  stateFile->NewBlock("SCSP x 2", "Src/Sound/SCSP");
  w.WriteTo(stateFile);
}

Result ScspLoadBlock(CStateFile *stateFile, StateLoad mode)
{
  Util::CStateBlockReader r;
  // The whole block is read into r before g_scsp is touched, so a missing or short block, or a
  // mere check, leaves the running state unchanged.
  if (stateFile->FindBlock("SCSP x 2") != OK || !r.ReadFrom(stateFile, kBlockBytes))
    return ErrorLog("Unable to load SCSP state. Save state file is corrupt.");
  if (mode == StateLoad::Check)
    return OK;

  ScspModule &m = g_scsp;
  // The mask holds each interrupt level to 0 to 7.
  m.timerALevel = r.I32() & 7;
  m.timerBCLevel = r.I32() & 7;
  m.midiLevel = r.I32() & 7;
  r.Bytes(m.midiOut, sizeof(m.midiOut));
  // The MIDI-out indexes wrap at 32. The MIDI-in ones below need no mask, because a uint8_t cannot
  // run past the 256-byte queue.
  m.midiOutWrite = r.U8() & 31;
  m.midiOutRead = r.U8() & 31;
  r.Bytes(m.midiIn, sizeof(m.midiIn));
  m.midiOutCount = r.U8();
  m.midiInCount = r.U8();
  m.midiInWrite = r.U8();
  m.midiInRead = r.U8();
  for (int32_t &v : m.timerStep)
    v = r.I32();
  for (int32_t &v : m.timerCount)
    v = r.I32();

  LoadChip(r, m.chips[0]);
  // This runs even without a second chip; the zeros saved for it are simply read back.
  LoadChip(r, m.chips[1]);
  // The pointer is not in the block, so it is set again to the first ring entry of chip 0, ready
  // for ScspRenderSlot to write through.
  m.ringDest = &m.chips[0].ring[0];
  return OK;
}

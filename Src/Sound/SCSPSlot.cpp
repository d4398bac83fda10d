// Slot voice of the SCSP: register-write updates, key-on, sample fetch with
// interpolation and FM, loop rules and output level.

#include "Sound/SCSPInternal.h"

#include <algorithm>
#include <cstring>

using namespace ScspSlotField;

namespace
{
  // The rate tables have 64 entries, but key scaling can push the index outside them: the scaling
  // term runs from -8 to 36, and twice a 5-bit rate adds up to 62.
  inline int32_t ClampRate(int r)
  {
    return std::clamp(r, 0, 63);
  }

  inline void StopSlot(ScspSlot &slot)
  {
    slot.regs[0] &= uint16_t(~0x0800);  // KYONB
    slot.active = false;
  }

  // Advances the play position by s and applies the loop rules, first to the
  // current address, then to the next one.
  void StepAddress(ScspSlot &slot, uint32_t s)
  {
    if (slot.backwards)
      slot.currentAddress -= s;
    else
      slot.currentAddress += s;
    // The next address is one whole sample (0x1000) ahead of the current one. It is derived before
    // the loop rules move the current address, and then gets its own pass through them.
    slot.nextAddress = slot.currentAddress + 0x1000;

    const uint32_t lsa = LSA(slot);
    const uint32_t lea = LEA(slot);
    const unsigned lpctl = LPCTL(slot);
    uint32_t &cur = slot.currentAddress;
    uint32_t &nxt = slot.nextAddress;

    const uint32_t a = cur >> 12;
    bool done = false;
    if (!slot.backwards && a >= lsa)
    {
      // This is the loop-start link: an attack still running when forward play reaches LSA ends
      // here, whatever its level.
      if (LPSLNK(slot) && slot.envState == ScspAttack)
        slot.envState = ScspDecay1;
      if (lpctl == 2)
      {
        slot.backwards = true;
        // On reaching the loop start, play jumps to the mirrored place near the loop end and runs
        // backwards. With LSA 100 and LEA 200, position 100.5 becomes 199.5.
        cur = (lsa + lea) * 4096 - cur;
        done = true;
      }
    }
    if (!done)
    {
      switch (lpctl)
      {
      case 0:
        if (a >= lsa && a >= lea)
          StopSlot(slot);
        break;
      case 1:
        // lsa - lea wraps as an unsigned value, so the addition moves back by the loop length and
        // keeps the fraction: with a loop of 100 to 200, 200.25 becomes 100.25.
        if (a >= lea)
          cur += (lsa - lea) * 4096;
        break;
      case 2:
        // The signed test catches a step below zero. When LSA is 0, the wrapped address looks like
        // a huge position and a < lsa could not detect it.
        if (slot.backwards && (a < lsa || int32_t(cur) < 0))
          cur += (lea - lsa) * 4096;
        break;
      default:
        if (a >= lea)
        {
          // lea * 8192 is twice the loop end in 20.12 form, so this reflects about it: with LEA
          // 200, 200.5 becomes 199.5. The branch below reflects about LSA in the same way.
          cur = lea * 8192 - cur;
          slot.backwards = true;
        }
        else if ((a < lsa || int32_t(cur) < 0) && slot.backwards)
        {
          cur = lsa * 8192 - cur;
          slot.backwards = false;
        }
        break;
      }
    }

    // The next address can cross the loop end while the current one has not: at 199.25 in a
    // forward loop of 100 to 200, it is 200.25 and must become 100.25 for interpolation to join
    // end and start. The direction flag is shared, so a turn made here also steers the next call.
    const uint32_t d = nxt >> 12;
    switch (lpctl)
    {
    case 0:
      if (d >= lsa && d >= lea)
        StopSlot(slot);
      break;
    case 1:
      if (d >= lea)
        nxt += (lsa - lea) * 4096;
      break;
    case 2:
      if (d >= lsa)
      {
        if (!slot.backwards)
        {
          slot.backwards = true;
          nxt = (lsa + lea) * 4096 - nxt;
        }
        else if (int32_t(nxt) < 0)
          nxt += (lea - lsa) * 4096;
      }
      else if (slot.backwards)
        nxt += (lea - lsa) * 4096;
      break;
    default:
      if (d >= lea)
      {
        nxt = lea * 8192 - nxt;
        slot.backwards = true;
      }
      else if ((d < lsa || int32_t(nxt) < 0) && slot.backwards)
      {
        nxt = lsa * 8192 - nxt;
        slot.backwards = false;
      }
      break;
    }
  }

  inline int32_t Sample16(const uint8_t *ram, uint32_t position)
  {
    int16_t w;
    std::memcpy(&w, ram + (position & 0xFFFFE), sizeof(w));
    return w;
  }

  // The factor 256 brings 8-bit samples to the 16-bit scale, so both formats share the
  // interpolation and level code.
  inline int32_t Sample8(const uint8_t *ram, uint32_t position)
  {
    // Bytes are stored in the 68000's order, swapped within each word.
    return int32_t(int8_t(ram[(position & 0xFFFFF) ^ 1])) * 256;
  }
}

// OCT is a signed 4-bit value, and the XOR maps -8 to 7 onto 0 to 15. OCT 0 with FNS 0 gives 0x400
// << 2 = 0x1000, one sample per output sample; OCT 15 (-1) halves that.
uint32_t ScspPitchStep(const ScspSlot &slot)
{
  const int b = int(OCT(slot) ^ 8);
  const uint32_t f = 0x400 | FNS(slot);
  return b >= 6 ? f << (b - 6) : f >> (6 - b);
}

void ScspSlotRegisterWritten(ScspChip &chip, unsigned slotIndex, unsigned offset)
{
  ScspSlot &slot = chip.slots[slotIndex & 31];
  const ScspTables &t = g_scsp.tables;
  switch (offset & 0x1F)
  {
  case 0x00:
  case 0x01:
    // One write with KYONEX applies the KYONB bits of all 32 slots together. A slot is restarted
    // only from release, so notes in attack or decay play on. The bit is then cleared, so later
    // writes do not repeat the key-on.
    if (slot.regs[0] & 0x1000)  // KYONEX
    {
      for (ScspSlot &s : chip.slots)
      {
        if (KYONB(s))
        {
          if (s.envState == ScspRelease)
            ScspKeyOn(s);
        }
        else
          s.envState = ScspRelease;
      }
      slot.regs[0] &= uint16_t(~0x1000);
    }
    break;
  case 0x0A:
  case 0x0B:
    // Release rate and decay level take effect on a sounding slot at once; attack and decay rates
    // are left for ScspKeyOn to pick up.
    slot.releaseRate = t.decay[2 * RR(slot)];
    slot.decayLevel = int32_t(31 - DL(slot));
    break;
  case 0x10:
  case 0x11:
    slot.step = ScspPitchStep(slot);
    break;
  case 0x12:
  case 0x13:
    ScspComputeLfo(slot);
    break;
  default:
    break;
  }
}

void ScspKeyOn(ScspSlot &slot)
{
  const ScspTables &t = g_scsp.tables;
  slot.currentAddress = 0;
  slot.nextAddress = 0x1000;
  slot.active = true;
  slot.backwards = false;
  slot.step = ScspPitchStep(slot);

  uint32_t sa = SA(slot);
  if (!PCM8B(slot))
    sa &= 0x7FFFE;
  slot.sampleStart = sa;

  const int oct = int(OCT(slot) ^ 8) - 8;
  const int krs = int(KRS(slot));
  // KRS 15 turns key scaling off. Otherwise higher notes move faster through the envelope: KRS 2,
  // OCT 1 and FNS bit 9 set give 4 + 1 + 1 = 6, so AR 10 uses table entry 26.
  const int r = krs == 15 ? 0 : 2 * krs + oct + int((slot.regs[8] >> 9) & 1);
  // The attack starts at level 0x17F of 0x3FF, not from silence.
  slot.envVolume = 0x17F << 16;
  slot.attackRate = t.attack[ClampRate(r + 2 * int(AR(slot)))];
  slot.decay1Rate = t.decay[ClampRate(r + 2 * int(D1R(slot)))];
  slot.decay2Rate = t.decay[ClampRate(r + 2 * int(D2R(slot)))];
  slot.releaseRate = t.decay[ClampRate(r + 2 * int(RR(slot)))];
  slot.decayLevel = int32_t(31 - DL(slot));
  slot.hold = EGHOLD(slot);
  slot.envState = ScspAttack;

  slot.previousSample = 0;
  ScspComputeLfo(slot);
}

int32_t ScspRenderSlot(ScspChip &chip, ScspSlot &slot)
{
  // Any other sound source returns before the address, LFOs, envelope or ring entry are touched.
  if (SSCTL(slot) != 0)
    return 0;

  const ScspTables &t = g_scsp.tables;

  uint32_t s = slot.step;
  if (PLFOS(slot) != 0)
  {
    slot.pitchLfoPhase = uint16_t(slot.pitchLfoPhase + slot.pitchLfoStep);
    const int32_t p = t.pitchWave[slot.pitchLfoWave & 3][slot.pitchLfoPhase >> 8];
    // The table's 256 for unity becomes 4096 here, matching the >> 12 below. The product can
    // exceed 32 bits, hence int64_t. Only the local step changes, so the modulation does not build
    // up in slot.step.
    const int64_t scale = int64_t(t.pitchScale[slot.pitchLfoScale & 7][p + 128]) << 4;
    s = uint32_t((int64_t(s) * scale) >> 12);
  }

  const uint32_t cur = slot.currentAddress;
  const uint32_t nxt = slot.nextAddress;
  const int32_t f = int32_t(cur & 0xFFF);
  const bool pcm8 = PCM8B(slot);
  uint32_t o0, o1;
  if (!pcm8)
  {
    o0 = (cur >> 11) & 0x7FFFE;
    o1 = (nxt >> 11) & 0x7FFFE;
  }
  else
  {
    o0 = cur >> 12;
    o1 = nxt >> 12;
  }

  const unsigned mdl = MDL(slot), mdxsl = MDXSL(slot), mdysl = MDYSL(slot);
  if (mdxsl || mdysl || mdl >= 2)
  {
    int32_t m = (int32_t(chip.ring[(chip.ringPtr + mdysl) & 63]) + int32_t(chip.ring[(chip.ringPtr + mdxsl) & 63])) / 2;
    // The modulation is a whole number of samples, doubled below for 16-bit data. With MDL 10, an
    // average of 16384 gives 2^24 >> 14 = 1024 samples.
    m = (m * 1024) >> (24 - (mdl & 0xE));
    if (!pcm8)
    {
      o0 = (o0 + 2 * uint32_t(m)) & 0x7FFFE;
      o1 = (o1 + 2 * uint32_t(m)) & 0x7FFFE;
    }
    else
    {
      o0 = (o0 + uint32_t(m)) & 0x7FFFF;
      o1 = (o1 + uint32_t(m)) & 0x7FFFF;
    }
  }

  int32_t s0 = 0, s1 = 0;
  if (const uint8_t *ram = chip.ram)
  {
    if (!pcm8)
    {
      s0 = Sample16(ram, slot.sampleStart + o0);
      s1 = Sample16(ram, slot.sampleStart + o1);
    }
    else
    {
      s0 = Sample8(ram, slot.sampleStart + o0);
      s1 = Sample8(ram, slot.sampleStart + o1);
    }
  }
  int32_t x = (s0 * (4096 - f) + s1 * f) >> 12;

  if (slot.regs[0] & 0x0200)
    x ^= 0x7FFF;
  if (slot.regs[0] & 0x0400)
    x = int16_t(uint16_t(x - 0x8000));

  // The sample has been fetched, so stepping now affects the next call. It must still precede
  // ScspEnvelopeStep, which then sees an attack ended by the loop link within this same sample.
  StepAddress(slot, s);

  int16_t *dest = g_scsp.ringDest;
  // Direct output skips the amplitude LFO and the envelope, neither of which advances, and writes
  // the ring with the table entry for TL 0.
  if (SDIR(slot))
  {
    if (!STWINH(slot))
      *dest = int16_t((x * t.left[0xE000]) >> 13);
    return x;
  }

  if (ALFOS(slot) != 0)
  {
    slot.ampLfoPhase = uint16_t(slot.ampLfoPhase + slot.ampLfoStep);
    const int32_t w = t.ampWave[slot.ampLfoWave & 3][slot.ampLfoPhase >> 8];
    x = (x * (t.ampScale[slot.ampLfoScale & 7][w] << 4)) >> 12;
  }

  const int32_t e = ScspEnvelopeStep(slot);
  // The state is tested after the envelope step, so the sample that completes the attack may
  // already use the decay path. Attack scales linearly by e; the other states look up envLevel,
  // with e >> 2 restoring the 10-bit level.
  if (slot.envState == ScspAttack)
    x = (x * e) >> 12;
  else
    x = (x * t.envLevel[(e >> 2) & 1023]) >> 12;

  // TL is applied only to the ring copy used for FM; the returned sample does not include it.
  if (!STWINH(slot))
    *dest = int16_t((x * t.left[0xE000 | TL(slot)]) >> 13);
  return x;
}

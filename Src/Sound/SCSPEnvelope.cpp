// Envelope generator and LFOs of the SCSP slots, and the LFO tables.

#include "Sound/SCSPInternal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace ScspSlotField;

void ScspBuildLfoTables(ScspTables &t)
{
  static const float frequency[32] = {
    0.17f, 0.19f, 0.23f, 0.27f, 0.34f, 0.39f, 0.45f, 0.55f, 0.68f, 0.78f, 0.92f, 1.1f, 1.39f, 1.6f, 1.87f, 2.27f,
    2.87f, 3.31f, 3.92f, 4.79f, 6.15f, 7.18f, 8.6f, 10.8f, 14.4f, 17.2f, 21.5f, 28.7f, 43.1f, 57.4f, 86.1f, 172.3f
  };
  static const double pitchLimit[8] = { 0.0, 7.0, 13.5, 27.0, 55.0, 112.0, 230.0, 494.0 };  // cents
  static const double ampLimit[8] = { 0.0, 0.4, 0.8, 1.5, 3.0, 6.0, 12.0, 24.0 };           // dB

  // The LFO phase is 16 bits wide and its top 8 bits pick the waveform entry, so the step is
  // frequency * 65536 / 44100. The fastest rate, 172.3 Hz, gives 256, which is one table entry per
  // sample.
  for (int i = 0; i < 32; ++i)
    t.lfoStep[i] = int32_t(frequency[i] * 256.0f / 44100.0f * 256.0f);

  for (int i = 0; i < 256; ++i)
  {
    // Amplitude waveforms: saw, square, triangle, noise.
    t.ampWave[0][i] = 255 - i;
    t.ampWave[1][i] = i < 128 ? 255 : 0;
    t.ampWave[2][i] = i < 128 ? 255 - 2 * i : 2 * i - 256;
    t.ampWave[3][i] = std::rand() & 0xFF;

    // Pitch waveforms, signed.
    t.pitchWave[0][i] = i < 128 ? i : i - 256;
    t.pitchWave[1][i] = i < 128 ? 127 : -128;
    if (i < 64)
      t.pitchWave[2][i] = 2 * i;
    else if (i < 128)
      t.pitchWave[2][i] = 255 - 2 * i;
    else if (i < 192)
      t.pitchWave[2][i] = 256 - 2 * i;
    else
      t.pitchWave[2][i] = 2 * i - 511;
    // Noise: 128 minus the amplitude noise, held to the top of the signed
    // range so that a noise byte of 0 stays inside the pitch scale rows.
    t.pitchWave[3][i] = std::min(128 - t.ampWave[3][i], 127);
  }

  for (int depth = 0; depth < 8; ++depth)
  {
    // Columns are shifted by 128 so that p = -128 lands in column 0, and a factor of 256 means
    // unchanged pitch. Depth 7 with p = -128 is -494 cents, which gives 192, about 0.75 of the
    // step.
    for (int p = -128; p < 128; ++p)
      t.pitchScale[depth][p + 128] = int32_t(std::pow(2.0, p * pitchLimit[depth] / 128.0 / 1200.0) * 256.0);
    for (int j = 0; j < 256; ++j)
      t.ampScale[depth][j] = int32_t(std::pow(10.0, -ampLimit[depth] * j / 256.0 * 0.05) * 256.0);
  }
}

// A depth of 0 leaves the earlier step, waveform and scale in place; ScspRenderSlot tests the same
// depth field before it uses them. The phases are not reset, so a register write or key-on
// continues the waveform where it stood.
void ScspComputeLfo(ScspSlot &slot)
{
  const int32_t step = g_scsp.tables.lfoStep[LFOF(slot)];
  if (PLFOS(slot) != 0)
  {
    slot.pitchLfoStep = step;
    slot.pitchLfoWave = uint8_t(PLFOWS(slot));
    slot.pitchLfoScale = uint8_t(PLFOS(slot));
  }
  if (ALFOS(slot) != 0)
  {
    slot.ampLfoStep = step;
    slot.ampLfoWave = uint8_t(ALFOWS(slot));
    slot.ampLfoScale = uint8_t(ALFOS(slot));
  }
}

int32_t ScspEnvelopeStep(ScspSlot &slot)
{
  int32_t &v = slot.envVolume;
  switch (slot.envState)
  {
  case ScspAttack:
    v += slot.attackRate;
    if (v > 0x3FEFFFF)
    {
      // With LPSLNK set the level stays at the top, and StepAddress ends the attack when the
      // sample reaches LSA.
      if (!LPSLNK(slot))
        slot.envState = slot.decay1Rate > 0x3FFFFFF ? ScspDecay2 : ScspDecay1;
      v = 0x3FF0000;
    }
    return slot.hold ? 4092 : (v >> 16) * 4;

  case ScspDecay1:
    v = std::max(0, v - slot.decay1Rate);
    // v >> 21 is the top five bits of the level. With DL = 4, decayLevel is 27, so decay 2 starts
    // once the 10-bit level is below 896.
    if (slot.decayLevel >= (v >> 21))
      slot.envState = ScspDecay2;
    return (v >> 16) * 4;

  case ScspDecay2:
    if (D2R(slot) != 0)
    {
      v -= slot.decay2Rate;
      // Reaching zero here only silences the slot; it stays active, unlike at the end of release.
      if (v < 1)
      {
        v = 0;
        return 0;
      }
    }
    return (v >> 16) * 4;

  default:  // release
    v -= slot.releaseRate;
    if (v < 1)
    {
      slot.regs[0] &= uint16_t(~0x0800);
      v = 0;
      slot.active = false;
      return 0;
    }
    return (v >> 16) * 4;
  }
}

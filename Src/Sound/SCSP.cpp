// Start-up, tables and the per-sample frame render of the two SCSP chips.

#include "Sound/SCSP.h"
#include "Sound/SCSPInternal.h"
#include "Util/Logger.h"
#include "Util/NewConfig.h"
#include "Util/Thread.h"

#include <cmath>

using namespace ScspSlotField;

ScspModule g_scsp;

// Index layout of the left and right tables: bits 0-7 TL, bits 8-12 pan, bits 13-15 send level. An
// entry of 16,384 is full level, which the mixers shift back down by 10 or 12 bits.
void ScspBuildLevelTables(ScspTables &t)
{
  // Total level: attenuation per TL bit, in dB (sums in single precision).
  static const float tlDb[8] = { -0.4f, -0.8f, -1.5f, -3.0f, -6.0f, -12.0f, -24.0f, -48.0f };
  static const float panDb[4] = { -3.0f, -6.0f, -12.0f, -24.0f };
  static const float sdlDb[8] = { 0.0f, -36.0f, -30.0f, -24.0f, -18.0f, -12.0f, -6.0f, 0.0f };

  float tl[256];
  // Each set bit adds its own attenuation: index 5 gives -0.4 - 1.5 = -1.9 dB, a factor of about
  // 0.80.
  for (int i = 0; i < 256; ++i)
  {
    float d = 0.0f;
    for (int b = 0; b < 8; ++b)
      if (i & (1 << b))
        d += tlDb[b];
    tl[i] = float(std::pow(10.0, d / 20.0));
  }
  float pan[16];
  for (int i = 0; i < 16; ++i)
  {
    if (i == 0xF)
    {
      pan[i] = 0.0f;
      continue;
    }
    float p = 0.0f;
    for (int b = 0; b < 4; ++b)
      if (i & (1 << b))
        p += panDb[b];
    pan[i] = float(std::pow(10.0, p / 20.0));
  }
  float sdl[8];
  sdl[0] = 0.0f;
  for (int i = 1; i < 8; ++i)
    sdl[i] = float(std::pow(10.0, sdlDb[i] / 20.0));

  for (int i = 0; i < 65536; ++i)
  {
    const int tlIndex = i & 0xFF;
    const int panIndex = (i >> 8) & 0x1F;
    const int sdlIndex = (i >> 13) & 7;
    const float p = pan[panIndex & 0xF];
    // Pan bit 4 picks the side that is attenuated: clear for left, set for right. The other side
    // stays at full level.
    const float l = (panIndex & 0x10) ? 1.0f : p;
    const float r = (panIndex & 0x10) ? p : 1.0f;
    t.left[i] = int32_t(4.0 * l * tl[tlIndex] * sdl[sdlIndex] * 4096.0);
    t.right[i] = int32_t(4.0 * r * tl[tlIndex] * sdl[sdlIndex] * 4096.0);
  }

  // Steps of 3/32 dB: entry 1023 is 0 dB or 4,096, entry 0 is about -96 dB, which truncates to 0.
  for (int i = 0; i < 1024; ++i)
    t.envLevel[i] = int32_t(std::pow(10.0, (3 * i - 3069) * 0.03125 / 20.0) * 4096.0);

  // Attack and decay times in ms for rates 2 to 63.
  static const double attackMs[62] = {
    8100, 6900, 6000, 4800, 4000, 3400, 3000, 2400, 2000, 1700, 1500, 1200, 1000, 860, 760, 600,
    500, 430, 380, 300, 250, 220, 190, 150, 130, 110, 95, 76, 63, 55, 47, 38,
    31, 27, 24, 19, 15, 13, 12, 9.4, 7.9, 6.8, 6.0, 4.7, 3.8, 3.4, 3.0, 2.4,
    2.0, 1.8, 1.6, 1.3, 1.1, 0.93, 0.85, 0.65, 0.53, 0.44, 0.4, 0.35, 0, 0
  };
  static const double decayMs[62] = {
    118200, 101300, 88600, 70900, 59100, 50700, 44300, 35500, 29600, 25300, 22200, 17700, 14800, 12700, 11100, 8900,
    7400, 6300, 5500, 4400, 3700, 3200, 2800, 2200, 1800, 1600, 1400, 1100, 920, 790, 690, 550,
    460, 390, 340, 270, 230, 200, 170, 140, 110, 98, 85, 68, 57, 49, 43, 34,
    28, 25, 22, 18, 14, 12, 11, 8.5, 7.1, 6.1, 5.4, 4.3, 3.6, 3.1
  };
  t.attack[0] = t.attack[1] = 0;
  t.decay[0] = t.decay[1] = 0;
  for (int i = 2; i < 64; ++i)
  {
    const double at = attackMs[i - 2];
    // Steps are 16.16 fixed point: 1,023 levels spread over the time in samples at 44,100 Hz.
    // Decay rate 63, 3.1 ms, gives about 7.48 levels a sample. An attack time of 0 gets 1,024
    // levels, more than the whole range in one step.
    t.attack[i] = at == 0.0 ? 0x4000000 : int32_t(1023000.0 / (at * 44100.0) * 65536.0);
    t.decay[i] = int32_t(1023000.0 / (decayMs[i - 2] * 44100.0) * 65536.0);
  }
}

Result ScspStartup(const Util::Config::Node &config, int chipCount)
{
  ScspModule &m = g_scsp;
  m.config = &config;
  m.multiThreaded = config.Get("MultiThreaded").ValueAs<bool>();
  m.legacyDsp = config.Get("LegacySoundDSP").ValueAs<bool>();
  m.clockDivisor = 76.0;
  m.overshoot = 0;

  m.chip2Present = chipCount == 2;
  for (ScspChip &chip : m.chips)
  {
    // Replaces the whole chip, attached RAM pointer included, so ScspAttachRAM has to come after
    // this call.
    chip = ScspChip{};
    ScspDspReset(chip.dsp);
  }
  ScspChip &master = m.chips[0];
  master.master = true;
  master.ramLength = 0x80000;
  master.dsp.ramLength = 0x40000;
  m.ringDest = &master.ring[0];

  ScspBuildLevelTables(m.tables);
  for (int n = 0; n < 32; ++n)
    master.slots[n].slotNumber = n;
  ScspBuildLfoTables(m.tables);

  ScspResetCommonState();

  m.midiMutex = CThread::CreateMutex();
  if (!m.midiMutex)
    return ErrorLog("Unable to create MIDI mutex!");
  return OK;
}

void ScspShutdown()
{
  g_scsp.midiMutex.reset();
}

void ScspAttachRAM(int chip, uint8_t *ram)
{
  ScspChip &c = g_scsp.chips[chip & 1];
  c.ram = ram;
  c.dsp.ram = ram;
}

void ScspSetOutputBuffers(float *frontLeft, float *frontRight, float *rearLeft, float *rearRight, int count)
{
  ScspModule &m = g_scsp;
  m.out[0] = frontLeft;
  m.out[1] = frontRight;
  m.out[2] = rearLeft;
  m.out[3] = rearRight;
  m.sampleCount = count;
  m.clockDivisor = 76.0;
}

void ScspSetCallbacks(int (*run)(int), void (*setIrq)(int))
{
  g_scsp.run68K = run;
  g_scsp.setIrq = setIrq;
}

namespace
{
  struct Accumulator
  {
    int32_t left = 0;
    int32_t right = 0;
  };

  // Renders every active slot of one chip for slot number n, feeding its DSP
  // and the chip's output pair.
  inline void MixSlot(ScspChip &chip, int n, float weight, Accumulator &acc, const ScspTables &t)
  {
    g_scsp.ringDest = &chip.ring[chip.ringPtr];
    ScspSlot &slot = chip.slots[n];
    if (slot.active)
    {
      const int32_t x = ScspRenderSlot(chip, slot);
      const int32_t v = int32_t(float(x) * weight);
      const unsigned tl = TL(slot);
      // With the pan bits 0 the left entry is unpanned. Shifting by 10 instead of 12 leaves the
      // DSP input at 16 times v at full level, four times the direct path: v = 1,000 enters as
      // 16,000.
      ScspDspAddInput(chip.dsp, ISEL(slot), (v * t.left[(IMXL(slot) << 13) | tl]) >> 10);
      const unsigned index = (DISDL(slot) << 13) | (DIPAN(slot) << 8) | tl;
      acc.left += (v * t.left[index]) >> 12;
      acc.right += (v * t.right[index]) >> 12;
    }
    // The ring moves on by one entry per slot, active or not, so 32 slots a sample keep each slot
    // number at the same place in either half of the 64 entries.
    chip.ringPtr = uint8_t((chip.ringPtr + 1) & 63);
  }

  inline void MixEffects(const ScspChip &chip, float weight, bool legacy, Accumulator &acc, const ScspTables &t)
  {
    for (int i = 0; i < 16; ++i)
    {
      const ScspSlot &slot = chip.slots[i];
      const unsigned efsdl = EFSDL(slot);
      if (efsdl == 0)
        continue;
      const unsigned efpan = EFPAN(slot);
      // Legacy mode puts the low two bits of EFSDL into the top two of the three level bits: EFSDL
      // 7 becomes level 6 (-6 dB), and EFSDL 4 becomes level 0, silence.
      const unsigned k = legacy ? (((efsdl & 3) << 14) | (efpan << 8)) : ((efsdl << 13) | (efpan << 8));
      const int32_t e = chip.dsp.efreg[i];
      acc.left += int32_t(float((e * t.left[k]) >> 12) * weight);
      acc.right += int32_t(float((e * t.right[k]) >> 12) * weight);
    }
  }

  inline float Output(const ScspChip &chip, int32_t v)
  {
    if (chip.common[0] & 0x100)  // DAC18
      v = v < -0x20000 ? -0x20000 : (v > 0x1FFFF ? 0x1FFFF : v);
    else
    {
      // Drops the two extra bits that the mixers' shift by 12 leaves: a sum of 200,000 becomes
      // 50,000 and is clamped to 32,767, while DAC18 clamps it to 131,071.
      v >>= 2;
      v = v < -0x8000 ? -0x8000 : (v > 0x7FFF ? 0x7FFF : v);
    }
    return float(v);
  }
}

void ScspRenderFrame()
{
  ScspModule &m = g_scsp;
  const int count = m.sampleCount;
  // Without all four buffers and a positive count the whole frame is skipped, timers and 68000
  // included.
  if (count <= 0 || !m.out[0] || !m.out[1] || !m.out[2] || !m.out[3])
    return;

  // The 68000's budget per sample, rounded down: 735 samples a frame give 214 cycles.
  const int cycles = int(12000000.0 / (count * m.clockDivisor));

  float balance = m.config ? m.config->Get("Balance").ValueAs<float>() : 0.0f;
  if (!std::isfinite(balance))
    balance = 0.0f;
  if (balance >= 100.0f)
    balance = 100.0f;
  else if (balance <= -100.0f)
    balance = -100.0f;
  // Balance 50 weights chip 1 by 1.5 and chip 2 by 0.5; at 100 chip 2 is mute.
  const float b = balance * 0.01f;
  const float w1 = 1.0f + b;
  const float w2 = 1.0f - b;

  const ScspTables &t = m.tables;
  ScspChip &chip1 = m.chips[0];
  ScspChip &chip2 = m.chips[1];
  const bool two = m.chip2Present;
  const bool legacy = m.legacyDsp;

  for (int s = 0; s < count; ++s)
  {
    Accumulator front, rear;
    for (int n = 0; n < 32; ++n)
    {
      MixSlot(chip1, n, w1, front, t);
      if (two)
        MixSlot(chip2, n, w2, rear, t);
    }

    // The DSPs run after all 32 slots have added their inputs and before MixEffects reads efreg,
    // since a run rebuilds efreg and clears the inputs.
    ScspDspRun(chip1.dsp);
    if (two)
      ScspDspRun(chip2.dsp);

    MixEffects(chip1, w1, legacy, front, t);
    m.out[0][s] = Output(chip1, front.left);
    m.out[1][s] = Output(chip1, front.right);
    if (two)
    {
      MixEffects(chip2, w2, legacy, rear, t);
      m.out[2][s] = Output(chip2, rear.left);
      m.out[3][s] = Output(chip2, rear.right);
    }
    else
    {
      m.out[2][s] = 0.0f;
      m.out[3][s] = 0.0f;
    }

    ScspStepTimers(1);
    // Comes after the timer step and before the 68000 runs, so the processor sees a timer that
    // expired on this sample at once.
    ScspCheckInterrupts();
    // Cycles run beyond one budget come off the next: after 10 extra, a budget of 214 becomes 204.
    // The debt also carries over into the next frame.
    if (m.run68K)
      m.overshoot = m.run68K(cycles - m.overshoot);
  }
}

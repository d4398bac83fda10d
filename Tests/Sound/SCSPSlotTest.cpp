// SCSP slot voice: pitch, key-on, loops, sample formats, sign control, the
// envelope, the LFOs and FM, observed through the chips' outputs.

#include "SCSPTestSupport.h"

#include <algorithm>
#include <vector>

using namespace ScspTest;

namespace
{
  class ScspSlotVoice : public Fixture
  {
  protected:
    // 16-bit ramp: sample p has the value 100 * p.
    void Ramp(int chip, uint32_t sa, int count)
    {
      for (int p = 0; p < count; ++p)
        PokeWord(chip, sa + 2 * uint32_t(p), uint16_t(100 * p));
    }

    // Output positions of a slot whose ramp it plays at one sample per
    // output sample; -1 where the output was silent.
    std::vector<int> PlayedPositions(int n)
    {
      std::vector<int> positions;
      const auto out = RenderSamples(n);
      for (float v : out[0])
        positions.push_back(v == 0.0f && !positions.empty() ? -1 : int(v) / 100);
      return positions;
    }

    // An enveloped slot: attack in one sample, no decay, full level.
    void SetUpEnvelopeSlot(int chip, int slot, uint32_t sa, uint16_t lsa, uint16_t lea, unsigned lpctl)
    {
      SetUpDirectSlot(chip, slot, sa, lsa, lea, lpctl);
      SlotWrite(chip, slot, 0x0C, 0x0000);    // envelope on, TL 0
      SlotWrite(chip, slot, 0x08, 0x001F);    // AR 31
    }
  };
}

TEST_F(ScspSlotVoice, PitchSteps)
{
  struct Case { int oct; unsigned fns; uint32_t step; };
  const Case cases[] = {
    { 0, 0, 0x1000 },
    { -8, 0, 0x10 },
    { -1, 0, 0x800 },
    { 7, 0x7FF, 0xFFE00 },
    { 1, 0x200, 0x3000 },
    { -6, 0x3FF, 0x7F },
  };
  for (const Case &c : cases)
  {
    SlotWrite(0, 7, 0x10, uint16_t(((unsigned(c.oct) & 0xF) << 11) | c.fns));
    EXPECT_EQ(Slot(0, 7).step, c.step) << c.oct << " " << c.fns;
  }
}

TEST_F(ScspSlotVoice, KeyOnNeedsTheSlotInRelease)
{
  Ramp(0, 0, 16);
  SetUpDirectSlot(0, 2, 0, 0, 16, 1);
  // After start-up the envelope is in attack: KYONEX with KYONB set does nothing.
  SlotWrite(0, 2, 0x00, uint16_t(SlotRead(0, 2, 0) | 0x1800));
  EXPECT_FALSE(Slot(0, 2).active);
  EXPECT_EQ(SlotRead(0, 2, 0) & 0x1000, 0);     // KYONEX is not kept
  EXPECT_NE(SlotRead(0, 2, 0) & 0x0800, 0);

  // A KYONEX that sees KYONB clear puts the slot in release; the next starts it.
  KeyOn(0, 2);
  EXPECT_TRUE(Slot(0, 2).active);
  RenderSamples(5);
  EXPECT_EQ(Slot(0, 2).currentAddress, 5u << 12);

  // A keyed slot that is not in release is left alone by later KYONEX writes.
  SlotWrite(0, 9, 0x00, 0x1000);
  EXPECT_EQ(Slot(0, 2).currentAddress, 5u << 12);
  EXPECT_EQ(Slot(0, 9).envState, ScspRelease);
}

TEST_F(ScspSlotVoice, KeyOffEntersRelease)
{
  Ramp(0, 0, 16);
  SetUpEnvelopeSlot(0, 1, 0, 0, 16, 1);
  SlotWrite(0, 1, 0x0A, 0x001F);                // RR 31
  KeyOn(0, 1);
  RenderSamples(3);
  EXPECT_EQ(Slot(0, 1).envState, ScspDecay2);
  SlotWrite(0, 1, 0x00, uint16_t((SlotRead(0, 1, 0) & ~0x0800) | 0x1000));
  EXPECT_EQ(Slot(0, 1).envState, ScspRelease);
  EXPECT_TRUE(Slot(0, 1).active);
  // decay[62] per sample from full volume: 3.6 ms, about 159 samples.
  RenderSamples(150);
  EXPECT_TRUE(Slot(0, 1).active);
  RenderSamples(20);
  EXPECT_FALSE(Slot(0, 1).active);
  EXPECT_EQ(SlotRead(0, 1, 0) & 0x0800, 0);
  EXPECT_EQ(Slot(0, 1).envVolume, 0);
}

TEST_F(ScspSlotVoice, LoopModes)
{
  struct Case
  {
    unsigned lpctl;
    uint16_t lsa, lea;
    std::vector<int> expected;  // positions played; -1 silent
  };
  const Case cases[] = {
    // Looping: 0..19, then 10..19 again and again.
    { 1, 10, 20, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 10, 11 } },
    // No loop: stops without release as the next address reaches the end.
    { 0, 10, 20, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, -1, -1, -1 } },
    // No loop with LSA beyond LEA: LSA ends it.
    { 0, 24, 20, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, -1, -1 } },
    // Reverse: forward to LSA, then backwards from LEA down to LSA.
    { 2, 10, 20, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 18, 17, 16, 15, 14, 13, 12, 11, 10, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 19, 18 } },
    // Alternate: forward to LEA, back to LSA, forward again.
    { 3, 10, 20, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 18 } },
  };
  for (const Case &c : cases)
  {
    SetUp();
    Ramp(0, 0x800, 40);
    SetUpDirectSlot(0, 4, 0x800, c.lsa, c.lea, c.lpctl);
    KeyOn(0, 4);
    EXPECT_EQ(PlayedPositions(int(c.expected.size())), c.expected) << "LPCTL " << c.lpctl << " LSA " << c.lsa;
    if (c.lpctl == 0)
    {
      EXPECT_FALSE(Slot(0, 4).active);
      EXPECT_EQ(SlotRead(0, 4, 0) & 0x0800, 0);
      EXPECT_NE(Slot(0, 4).envState, ScspRelease);
    }
    TearDown();
  }
}

TEST_F(ScspSlotVoice, EightBitSamplesPlayThe68000sByteOrder)
{
  for (uint32_t sa : { 0x2000u, 0x2001u })
  {
    SetUp();
    const int8_t bytes[] = { 1, 2, 3, -4, 5, 6 };
    for (uint32_t i = 0; i < 6; ++i)
      PokeByte(0, sa + i, uint8_t(bytes[i]));
    SetUpDirectSlot(0, 0, sa, 0, 100, 1, true);
    KeyOn(0, 0);
    auto out = RenderSamples(6);
    for (size_t i = 0; i < 6; ++i)
      EXPECT_EQ(out[0][i], float(bytes[i] * 256)) << "SA " << std::hex << sa << " byte " << i;
    TearDown();
  }
}

TEST_F(ScspSlotVoice, SixteenBitStartAddressIsEven)
{
  PokeWord(0, 0x3000, 777);
  PokeWord(0, 0x3002, 777);
  SetUpDirectSlot(0, 0, 0x3001, 0, 2, 1);
  KeyOn(0, 0);
  EXPECT_EQ(Slot(0, 0).sampleStart, 0x3000u);
  EXPECT_EQ(RenderSamples(1)[0][0], 777.0f);
}

TEST_F(ScspSlotVoice, SampleReadsWrapAtTheEndOfRam)
{
  // An 8-bit sample starting at the last byte continues at byte 0.
  PokeByte(0, 0xFFFFF, 0x11);
  PokeByte(0, 0x00000, 0x22);
  SetUpDirectSlot(0, 0, 0xFFFFF, 0, 100, 1, true);
  KeyOn(0, 0);
  auto out = RenderSamples(2);
  EXPECT_EQ(out[0][0], float(0x11 * 256));
  EXPECT_EQ(out[0][1], float(0x22 * 256));
}

TEST_F(ScspSlotVoice, SignControl)
{
  struct Case { unsigned sbctl; int16_t in; int32_t out; };
  const Case cases[] = {
    { 0, 0x1234, 0x1234 },
    { 1, 0x1234, 0x1234 ^ 0x7FFF },
    { 2, 0x7FFF, -1 },
    { 2, 0x1234, int16_t(0x9234) },
    { 3, 0x1234, int16_t(uint16_t((0x1234 ^ 0x7FFF) - 0x8000)) },
  };
  for (const Case &c : cases)
  {
    SetUp();
    PokeWord(0, 0, uint16_t(c.in));
    PokeWord(0, 2, uint16_t(c.in));
    SetUpDirectSlot(0, 0, 0, 0, 1, 1);
    SlotWrite(0, 0, 0x00, uint16_t(SlotRead(0, 0, 0) | (c.sbctl << 9)));
    KeyOn(0, 0);
    EXPECT_EQ(RenderSamples(1)[0][0], float(c.out)) << "SBCTL " << c.sbctl;
    TearDown();
  }
}

TEST_F(ScspSlotVoice, SourceSelectSilencesWithoutMoving)
{
  Ramp(0, 0, 16);
  SetUpDirectSlot(0, 0, 0, 0, 16, 1);
  KeyOn(0, 0);
  RenderSamples(3);
  SlotWrite(0, 0, 0x00, uint16_t(SlotRead(0, 0, 0) | (1 << 7)));  // SSCTL 1
  auto out = RenderSamples(4);
  for (float v : out[0])
    EXPECT_EQ(v, 0.0f);
  EXPECT_TRUE(Slot(0, 0).active);
  EXPECT_EQ(Slot(0, 0).currentAddress, 3u << 12);
  SlotWrite(0, 0, 0x00, uint16_t(SlotRead(0, 0, 0) & ~(3 << 7)));
  EXPECT_EQ(RenderSamples(1)[0][0], 300.0f);
}

TEST_F(ScspSlotVoice, InstantAttackReachesFullLevelInOneSample)
{
  Ramp(0, 0, 16);
  SetUpEnvelopeSlot(0, 0, 0, 0, 16, 1);
  KeyOn(0, 0);
  auto out = RenderSamples(8);
  for (size_t s = 0; s < 8; ++s)
    EXPECT_EQ(out[0][s], float(100 * s));
  EXPECT_EQ(Slot(0, 0).envVolume, 0x3FF0000);
  // The copy for FM: (x * left[0xE000 | TL]) >> 13.
  const ScspChip &chip = g_scsp.chips[0];
  EXPECT_EQ(chip.ring[(7 * 32) & 63], 2 * 700);
}

TEST_F(ScspSlotVoice, LoopStartLinkHoldsTheAttackUntilLsa)
{
  Ramp(0, 0, 16);
  SetUpEnvelopeSlot(0, 0, 0, 5, 16, 1);
  SlotWrite(0, 0, 0x0A, 0x4000);                // LPSLNK
  KeyOn(0, 0);
  auto out = RenderSamples(6);
  // In attack the level is linear: 4092 / 4096.
  for (size_t s = 0; s < 4; ++s)
    EXPECT_EQ(out[0][s], float((int(100 * s) * 4092) >> 12)) << s;
  EXPECT_EQ(Slot(0, 0).envState, ScspDecay2);  // left attack as the address reached LSA
  EXPECT_EQ(out[0][4], 400.0f);
  EXPECT_EQ(out[0][5], 500.0f);
}

TEST_F(ScspSlotVoice, AttackRampIsLinear)
{
  PokeWord(0, 0, 0x4000);
  PokeWord(0, 2, 0x4000);
  SetUpEnvelopeSlot(0, 0, 0, 0, 1, 1);
  SlotWrite(0, 0, 0x08, 0x0010);                // AR 16: attack[32] per sample
  KeyOn(0, 0);
  const int32_t rate = g_scsp.tables.attack[32];
  auto out = RenderSamples(4);
  for (int s = 0; s < 4; ++s)
  {
    const int32_t v = (0x17F << 16) + (s + 1) * rate;
    EXPECT_EQ(out[0][size_t(s)], float((0x4000 * ((v >> 16) * 4)) >> 12)) << s;
  }
  // Held at full level by EGHOLD.
  SetUp();
  PokeWord(0, 0, 0x4000);
  PokeWord(0, 2, 0x4000);
  SetUpEnvelopeSlot(0, 0, 0, 0, 1, 1);
  SlotWrite(0, 0, 0x08, 0x0030);                // AR 16, EGHOLD
  KeyOn(0, 0);
  EXPECT_EQ(RenderSamples(1)[0][0], float((0x4000 * 4092) >> 12));
}

TEST_F(ScspSlotVoice, LfoTables)
{
  const ScspTables &t = g_scsp.tables;
  EXPECT_EQ(t.ampWave[0][0], 255);
  EXPECT_EQ(t.ampWave[1][127], 255);
  EXPECT_EQ(t.ampWave[1][128], 0);
  EXPECT_EQ(t.ampWave[2][127], 1);
  EXPECT_EQ(t.ampWave[2][128], 0);
  EXPECT_EQ(t.pitchWave[0][200], -56);
  EXPECT_EQ(t.pitchWave[1][200], -128);
  EXPECT_EQ(t.pitchWave[2][63], 126);
  EXPECT_EQ(t.pitchWave[2][64], 127);
  EXPECT_EQ(t.pitchWave[2][191], -126);
  EXPECT_EQ(t.pitchWave[2][192], -127);
  // Every pitch wave stays inside the signed range that indexes the pitch
  // scale rows; the noise is 128 minus the amplitude noise, held at 127.
  for (int w = 0; w < 4; ++w)
    for (int i = 0; i < 256; ++i)
    {
      EXPECT_GE(t.pitchWave[w][i], -128) << w << " " << i;
      EXPECT_LE(t.pitchWave[w][i], 127) << w << " " << i;
    }
  for (int i = 0; i < 256; ++i)
    EXPECT_EQ(t.pitchWave[3][i], std::min(128 - t.ampWave[3][i], 127));
  EXPECT_EQ(t.pitchScale[0][0], 256);
  EXPECT_EQ(t.pitchScale[7][0], 192);
  EXPECT_EQ(t.pitchScale[7][255], 339);
  EXPECT_EQ(t.ampScale[7][0], 256);
  EXPECT_EQ(t.ampScale[7][255], 16);
  EXPECT_EQ(t.lfoStep[0], 0);
  EXPECT_EQ(t.lfoStep[31], 256);
}

TEST_F(ScspSlotVoice, AmplitudeLfo)
{
  PokeWord(0, 0, 0x4000);
  PokeWord(0, 2, 0x4000);
  SetUpEnvelopeSlot(0, 0, 0, 0, 1, 1);
  SlotWrite(0, 0, 0x12, uint16_t((31 << 10) | (1 << 3) | 7));  // LFOF 31, square, 24 dB
  KeyOn(0, 0);
  auto out = RenderSamples(130);
  // The square wave is high for phases 1..127 (scaled by 16/256), then low.
  EXPECT_EQ(out[0][0], float(0x4000 * (16 << 4) >> 12));
  EXPECT_EQ(out[0][126], float(0x4000 * (16 << 4) >> 12));
  EXPECT_EQ(out[0][127], float(0x4000));
}

TEST_F(ScspSlotVoice, PitchLfo)
{
  SetUpDirectSlot(0, 0, 0, 0, 0x7FFF, 1);
  SlotWrite(0, 0, 0x12, uint16_t((31 << 10) | (1 << 8) | (7 << 5)));  // square, 494 cents
  KeyOn(0, 0);
  RenderSamples(1);
  EXPECT_EQ(Slot(0, 0).currentAddress, uint32_t((0x1000 * (339 << 4)) >> 12));
}

// The noise pitch LFO at its fastest rate and deepest scale, rendered through
// all 256 phases: each sample's step stays within the deepest scale's range
// and falls as the noise byte rises (a lower byte is a higher pitch).
TEST_F(ScspSlotVoice, NoisePitchLfoThroughAllItsPhases)
{
  SetUpDirectSlot(0, 0, 0, 0, 0xFFFF, 1);
  SlotWrite(0, 0, 0x12, 0x7FE0);  // LFOF 31, noise pitch LFO, depth 7
  KeyOn(0, 0);
  const ScspTables &t = g_scsp.tables;
  std::vector<int64_t> advanceAt(256, -1);
  uint32_t before = Slot(0, 0).currentAddress;
  for (int n = 0; n < 256; ++n)
  {
    RenderSamples(1);
    const uint32_t after = Slot(0, 0).currentAddress;
    advanceAt[Slot(0, 0).pitchLfoPhase >> 8] = int64_t(after) - int64_t(before);
    before = after;
  }
  for (int phase = 0; phase < 256; ++phase)
  {
    ASSERT_NE(-1, advanceAt[phase]) << "phase " << phase << " not rendered";
    EXPECT_GE(advanceAt[phase], (0x1000 * (192 << 4)) >> 12) << phase;
    EXPECT_LE(advanceAt[phase], (0x1000 * (339 << 4)) >> 12) << phase;
  }
  for (int a = 0; a < 256; ++a)
  {
    for (int b = 0; b < 256; ++b)
    {
      if (t.ampWave[3][a] < t.ampWave[3][b])
      {
        ASSERT_GE(advanceAt[a], advanceAt[b]) << "noise " << t.ampWave[3][a] << " at phase " << a << ", "
                                              << t.ampWave[3][b] << " at phase " << b;
      }
    }
  }
}

// Slot 0 plays a constant 3 without direct output; slot 1 reads its ramp
// modulated by slot 0's ring-buffer entry (2 x 3 = 6 samples ahead).
TEST_F(ScspSlotVoice, FrequencyModulationUsesTheSlotsOwnChip)
{
  for (int c = 0; c < 2; ++c)
  {
    PokeWord(c, 0x100, 3);
    PokeWord(c, 0x102, 3);
    Ramp(c, 0x1000, 64);
  }
  auto modulator = [this](int chip) {
    SetUpDirectSlot(chip, 0, 0x100, 0, 1, 1);
    SlotWrite(chip, 0, 0x16, 0x0000);
    KeyOn(chip, 0);
  };
  auto carrier = [this](int chip) {
    SetUpDirectSlot(chip, 1, 0x1000, 0, 64, 1);
    SlotWrite(chip, 1, 0x0E, uint16_t((14 << 12) | (63 << 6) | 63));  // MDL 14, both inputs: the previous slot
    KeyOn(chip, 1);
  };

  // Carrier on chip 2, modulator on chip 1: nothing modulates it.
  modulator(0);
  carrier(1);
  auto out = RenderSamples(4);
  for (size_t s = 0; s < 4; ++s)
    EXPECT_EQ(out[2][s], float(100 * s));

  // Modulator on chip 2 as well.
  modulator(1);
  out = RenderSamples(4);
  for (size_t s = 0; s < 4; ++s)
    EXPECT_EQ(out[2][s], float(100 * (4 + s + 6)));
}

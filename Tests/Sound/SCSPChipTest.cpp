// SCSP chips: tables, register window, frame render, balance, DAC18 and the
// two chips' output pairs.

#include "SCSPTestSupport.h"

#include <cmath>

using namespace ScspTest;

namespace
{
  class ScspChips : public Fixture {};

  class ScspOneChip : public Fixture
  {
  protected:
    void SetUp() override
    {
      chips = 1;
      Fixture::SetUp();
    }
  };
}

TEST_F(ScspChips, LevelAndPanTables)
{
  const ScspTables &t = g_scsp.tables;
  struct Case { unsigned index; int32_t left; int32_t right; };
  const Case cases[] = {
    { 0xE000, 16384, 16384 },                  // SDL 7, centre, TL 0
    { 0x0000, 0, 0 },                          // SDL 0 is silent
    { 0xE080, 65, 65 },                        // TL bit 7: -48 dB
    { 0xE010, 8211, 8211 },                    // TL bit 4: -6 dB
    { 0xC000, 8211, 8211 },                    // SDL 6: -6 dB
    { 0x2000, 259, 259 },                      // SDL 1: -36 dB
    { 0xE000 | (0x01 << 8), 11598, 16384 },    // pan -3 dB towards the right
    { 0xE000 | (0x11 << 8), 16384, 11598 },    // pan -3 dB towards the left
    { 0xE000 | (0x0F << 8), 0, 16384 },        // fully right
    { 0xE000 | (0x1F << 8), 16384, 0 },        // fully left
  };
  for (const Case &c : cases)
  {
    EXPECT_EQ(t.left[c.index], c.left) << std::hex << c.index;
    EXPECT_EQ(t.right[c.index], c.right) << std::hex << c.index;
  }
}

TEST_F(ScspChips, EnvelopeAndRateTables)
{
  const ScspTables &t = g_scsp.tables;
  EXPECT_EQ(t.envLevel[1023], 4096);
  EXPECT_EQ(t.envLevel[959], 2052);  // -6 dB
  EXPECT_EQ(t.envLevel[0], 0);
  EXPECT_EQ(t.attack[0], 0);
  EXPECT_EQ(t.attack[1], 0);
  EXPECT_EQ(t.attack[2], 187);
  EXPECT_EQ(t.attack[61], 4343591);
  EXPECT_EQ(t.attack[62], 0x4000000);
  EXPECT_EQ(t.attack[63], 0x4000000);
  EXPECT_EQ(t.decay[1], 0);
  EXPECT_EQ(t.decay[2], 12);
  EXPECT_EQ(t.decay[63], 490405);
}

TEST_F(ScspChips, SlotRegistersByWidth)
{
  ScspChipWrite16(0, 0x22, 0x1234);           // slot 1, SA low word
  EXPECT_EQ(ScspChipRead16(0, 0x22), 0x1234);
  EXPECT_EQ(ScspChipRead8(0, 0x22), 0x12);    // even byte is the high byte
  EXPECT_EQ(ScspChipRead8(0, 0x23), 0x34);
  ScspChipWrite8(0, 0x23, 0xAB);
  EXPECT_EQ(ScspChipRead16(0, 0x22), 0x12AB);
  ScspChipWrite32(0, 0x44, 0x11112222);       // slot 2, LSA and LEA
  EXPECT_EQ(Slot(0, 2).regs[2], 0x1111);
  EXPECT_EQ(Slot(0, 2).regs[3], 0x2222);
  EXPECT_EQ(Slot(1, 2).regs[2], 0);           // the other chip is separate
}

TEST_F(ScspChips, LongWriteAcrossRegisterBlocks)
{
  // The low word lands in the next slot's first word.
  ScspChipWrite32(0, 0x3E, 0xAAAA0005);
  EXPECT_EQ(Slot(0, 1).regs[15], 0xAAAA);
  EXPECT_EQ(Slot(0, 2).regs[0], 0x0005);
  // Past the last slot and past the common registers the low word is dropped.
  ScspChipWrite32(0, 0x3FE, 0xBBBB0100);
  EXPECT_EQ(Slot(0, 31).regs[15], 0xBBBB);
  EXPECT_EQ(ScspChipRead16(0, 0x400), 0);
  ScspChipWrite32(0, 0x42E, 0xCCCC1234);
  EXPECT_EQ(g_scsp.chips[0].common[23], 0xCCCC);
  EXPECT_EQ(ScspChipRead16(0, 0x430), 0);
}

TEST_F(ScspChips, LongWriteStoresBothWordsBeforeTheUpdates)
{
  // Word 0 with KYONEX and KYONB, word 2 the start address: the key-on must
  // see the new address.
  SlotWrite(0, 4, 0x00, 0x1000);              // all slots to release
  ScspChipWrite32(0, 4 * 0x20, 0x18000000u | 0x4000);
  EXPECT_TRUE(Slot(0, 4).active);
  EXPECT_EQ(Slot(0, 4).sampleStart, 0x4000u);
  EXPECT_EQ(SlotRead(0, 4, 0) & 0x1000, 0);   // KYONEX is cleared
}

TEST_F(ScspChips, RingBufferWindow)
{
  ScspChipWrite32(0, 0x600, 0x12345678);      // 32-bit writes are ignored here
  EXPECT_EQ(g_scsp.chips[0].ring[0], 0);
  EXPECT_EQ(g_scsp.chips[0].ring[1], 0);
  ScspChipWrite16(0, 0x602, 0x8001);
  EXPECT_EQ(g_scsp.chips[0].ring[1], int16_t(0x8001));
  EXPECT_EQ(ScspChipRead16(0, 0x602), 0x8001);
  EXPECT_EQ(ScspChipRead8(0, 0x602), 0);      // byte reads give 0
  ScspChipWrite8(0, 0x67E, 0xF0);             // zero-extended into entry 63
  EXPECT_EQ(g_scsp.chips[0].ring[63], 0x00F0);
  // Beyond the 64 entries nothing is stored or read.
  ScspChipWrite16(0, 0x680, 0x7777);
  EXPECT_EQ(ScspChipRead16(0, 0x680), 0);
  for (int16_t e : g_scsp.chips[0].ring)
    EXPECT_NE(e, 0x7777);
}

TEST_F(ScspChips, UnmappedAreasReadZeroAndIgnoreWrites)
{
  for (uint32_t a : { 0x430u, 0x500u, 0x5FEu, 0xEE4u, 0xF00u, 0xFFFEu })
  {
    ScspChipWrite16(0, a, 0xFFFF);
    ScspChipWrite8(0, a, 0xFF);
    ScspChipWrite32(0, a, 0xFFFFFFFF);
    EXPECT_EQ(ScspChipRead16(0, a), 0) << std::hex << a;
    EXPECT_EQ(ScspChipRead8(0, a), 0) << std::hex << a;
  }
  // The DSP windows answer words only.
  ScspChipWrite16(0, 0x700, 0x1234);
  EXPECT_EQ(ScspChipRead16(0, 0x700), 0x1234);
  EXPECT_EQ(ScspChipRead8(0, 0x700), 0);
  // The address is the low 16 bits of the 68000's.
  EXPECT_EQ(ScspChipRead16(0, 0x100700), 0x1234);
}

TEST_F(ScspChips, LegacyDspSettingRoutesTheSecondMadrsImage)
{
  ScspChipWrite16(0, 0x7C0, 0x4321);
  EXPECT_EQ(ScspChipRead16(0, 0x780), 0x4321);
  EXPECT_EQ(ScspChipRead16(0, 0x800), 0);

  ScspShutdown();
  config->Set("LegacySoundDSP", true);
  ASSERT_EQ(ScspStartup(*config, 2), OK);
  ScspChipWrite16(0, 0x7C0, 0x4321);
  EXPECT_EQ(ScspChipRead16(0, 0x800), 0x4321);
  EXPECT_EQ(ScspChipRead16(0, 0x780), 0);
}

// A slot at full level, centre pan and no envelope outputs its interpolated
// sample unchanged on both front channels.
TEST_F(ScspChips, FullLevelSlotOutputsItsInterpolatedSample)
{
  const int16_t samples[] = { 1000, -2000, 3001, 32767, -32768, 7, 0, 0 };
  for (int i = 0; i < 8; ++i)
    PokeWord(0, 0x1000 + 2 * uint32_t(i), uint16_t(samples[i]));
  SetUpDirectSlot(0, 3, 0x1000, 0, 0x7FFF, 1);
  SlotWrite(0, 3, 0x10, 0x7800);              // OCT -1: half a sample per output sample
  KeyOn(0, 3);

  auto out = RenderSamples(12);
  for (int s = 0; s < 12; ++s)
  {
    const int i = s / 2;
    const int32_t expected = (s & 1) ? (samples[i] * 2048 + samples[i + 1] * 2048) >> 12 : samples[i];
    EXPECT_EQ(out[0][size_t(s)], float(expected)) << "sample " << s;
    EXPECT_EQ(out[1][size_t(s)], float(expected)) << "sample " << s;
    EXPECT_EQ(out[2][size_t(s)], 0.0f);
    EXPECT_EQ(out[3][size_t(s)], 0.0f);
  }
}

TEST_F(ScspChips, SecondChipFeedsTheRearPair)
{
  PokeWord(1, 0x200, 1234);
  PokeWord(1, 0x202, 1234);
  SetUpDirectSlot(1, 0, 0x200, 0, 2, 1);
  KeyOn(1, 0);
  auto out = RenderSamples(3);
  for (int s = 0; s < 3; ++s)
  {
    EXPECT_EQ(out[0][size_t(s)], 0.0f);
    EXPECT_EQ(out[2][size_t(s)], 1234.0f);
    EXPECT_EQ(out[3][size_t(s)], 1234.0f);
  }
}

TEST_F(ScspOneChip, RearPairIsSilentWithoutTheSecondChip)
{
  PokeWord(0, 0x200, 1234);
  PokeWord(0, 0x202, 1234);
  SetUpDirectSlot(0, 0, 0x200, 0, 2, 1);
  KeyOn(0, 0);
  auto out = RenderSamples(2);
  EXPECT_EQ(out[0][1], 1234.0f);
  EXPECT_EQ(out[2][1], 0.0f);
  EXPECT_EQ(out[3][1], 0.0f);
}

TEST_F(ScspChips, BalanceWeighsTheTwoChips)
{
  for (int c = 0; c < 2; ++c)
  {
    PokeWord(c, 0, 1000);
    PokeWord(c, 2, 1000);
    SetUpDirectSlot(c, 0, 0, 0, 2, 1);
    KeyOn(c, 0);
  }
  struct Case { const char *balance; float front; float rear; };
  const Case cases[] = {
    { "0", 1000.0f, 1000.0f },
    { "100", 2000.0f, 0.0f },
    { "150", 2000.0f, 0.0f },
    { "-100", 0.0f, 2000.0f },
    { "-250", 0.0f, 2000.0f },
    { "50", 1500.0f, 500.0f },
  };
  for (const Case &c : cases)
  {
    config->Set("Balance", std::string(c.balance));
    auto out = RenderSamples(1);
    EXPECT_EQ(out[0][0], c.front) << c.balance;
    EXPECT_EQ(out[1][0], c.front) << c.balance;
    EXPECT_EQ(out[2][0], c.rear) << c.balance;
    EXPECT_EQ(out[3][0], c.rear) << c.balance;
  }
}

TEST_F(ScspChips, MissingBalanceIsAConfigurationError)
{
  Util::Config::Node bare("Global");
  bare.Set("MultiThreaded", false);
  bare.Set("LegacySoundDSP", false);
  ScspShutdown();
  ASSERT_EQ(ScspStartup(bare, 2), OK);
  EXPECT_ANY_THROW(ScspRenderFrame());
}

TEST_F(ScspChips, OutputRangeFollowsDac18)
{
  // Two slots of full-scale samples at Balance 100 overdrive the chip.
  PokeWord(0, 0, 0x7FFF);
  PokeWord(0, 2, 0x7FFF);
  PokeWord(0, 4, 0x8000);
  PokeWord(0, 6, 0x8000);
  config->Set("Balance", std::string("100"));
  SetUpDirectSlot(0, 0, 0, 0, 1, 1);
  SetUpDirectSlot(0, 1, 4, 0, 1, 1);
  SlotWrite(0, 1, 0x16, 0x0000);              // slot 1 silent at first
  KeyOn(0, 0);
  KeyOn(0, 1);

  auto out = RenderSamples(1);
  EXPECT_EQ(out[0][0], 32767.0f);             // 16-bit output
  ScspChipWrite16(0, 0x400, 0x0100);          // DAC18
  out = RenderSamples(1);
  EXPECT_EQ(out[0][0], 131071.0f);

  SlotWrite(0, 0, 0x16, 0x0000);
  SlotWrite(0, 1, 0x16, 0xE000);
  out = RenderSamples(1);
  EXPECT_EQ(out[0][0], -131072.0f);
  ScspChipWrite16(0, 0x400, 0x0000);
  out = RenderSamples(1);
  EXPECT_EQ(out[0][0], -32768.0f);
}

TEST_F(ScspChips, The68000RunsBetweenSamples)
{
  SetSamplesPerFrame(735);
  TheBoard().overshoot = 3;
  ScspRenderFrame();
  const std::vector<int> &budgets = TheBoard().runBudgets;
  ASSERT_EQ(budgets.size(), 735u);
  EXPECT_EQ(budgets[0], 214);
  EXPECT_EQ(budgets[1], 211);  // the overshoot is taken off the next budget
  for (float v : out[0])
    EXPECT_EQ(v, 0.0f);
}

namespace
{
  // A sound program that silences slot 0's direct send from its first slice on.
  int SilenceSlot0(int)
  {
    TheBoard().runBudgets.push_back(0);
    ScspChipWrite16(0, 0x16, 0x0000);
    return 0;
  }
}

TEST_F(ScspChips, RegisterWritesTakeEffectFromTheNextSample)
{
  PokeWord(0, 0, 500);
  PokeWord(0, 2, 500);
  SetUpDirectSlot(0, 0, 0, 0, 1, 1);
  KeyOn(0, 0);
  ScspSetCallbacks(SilenceSlot0, SetIrq);
  SetSamplesPerFrame(3);
  ScspRenderFrame();
  EXPECT_EQ(out[0][0], 500.0f);
  EXPECT_EQ(out[0][1], 0.0f);
  EXPECT_EQ(out[0][2], 0.0f);
}

// A slot sent only to the DSP, a program that copies the mixer input to
// EFREG[0], and slot 0's effect level: the sample comes out unchanged.
TEST_F(ScspChips, EffectOutputsAreMixedWithTheirSlotsLevelAndPan)
{
  PokeWord(0, 0, 4096);
  PokeWord(0, 2, 4096);
  SetUpDirectSlot(0, 5, 0, 0, 1, 1);
  SlotWrite(0, 5, 0x14, 0x0007);              // ISEL 0, IMXL 7
  SlotWrite(0, 5, 0x16, 0x0000);              // no direct send
  SlotWrite(0, 0, 0x16, 0x00E0);              // slot 0: EFSDL 7, EFPAN 0
  ScspChipWrite16(0, 0x700, 0x8000);          // COEF[0] = -1.0
  const uint16_t program[] = {
    0, 0xA800, 0x0002, 0,                     // ACC = -INPUTS (MIXS[0] << 4)
    0, 0x0000, 0x0005, 0,                     // ACC = INPUTS
    0, 0x0000, 0x1001, 0,                     // EFREG[0] += SHIFTED >> 8
  };
  for (unsigned i = 0; i < 12; ++i)
    ScspChipWrite16(0, 0x800 + 2 * i, program[i]);
  ScspChipWrite16(0, 0xBF0, 0);               // start
  KeyOn(0, 5);

  auto out = RenderSamples(2);
  EXPECT_EQ(out[0][0], 4096.0f);
  EXPECT_EQ(out[1][0], 4096.0f);
  EXPECT_EQ(ScspChipRead16(0, 0xEC0), 4096);  // EFREG[0]

  // Pan fully left through EFPAN.
  SlotWrite(0, 0, 0x16, 0x00FF);
  out = RenderSamples(1);
  EXPECT_EQ(out[0][0], 4096.0f);
  EXPECT_EQ(out[1][0], 0.0f);
}

TEST_F(ScspChips, LegacyEffectLevelIndex)
{
  ScspShutdown();
  config->Set("LegacySoundDSP", true);
  ASSERT_EQ(ScspStartup(*config, 2), OK);
  ScspAttachRAM(0, ram[0].data());
  // EFREG[0] held at 4096 by a program that only adds a TEMP register.
  SlotWrite(0, 0, 0x16, 0x00E0);              // EFSDL 7: older index gives SDL 6 (-6 dB)
  g_scsp.chips[0].dsp.temp[0] = 4096 << 8;
  const uint16_t program[] = { 0, 0, 0x0000, 0, 0, 0, 0x1000, 0 };  // ACC = TEMP[0]; EFREG[0] += ACC >> 8
  for (unsigned i = 0; i < 8; ++i)
    ScspChipWrite16(0, 0x800 + 2 * i, program[i]);
  ScspChipWrite16(0, 0xBF0, 0);
  auto out = RenderSamples(1);
  EXPECT_EQ(ScspChipRead16(0, 0xEC0), 4096);
  EXPECT_EQ(out[0][0], float(((4096 * 8211) >> 12) >> 2));
}

// Effects DSP of the SCSP: program start, run steps, memory addressing,
// PACK/UNPACK and the register windows.

#include "Sound/SCSPDSP.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
  // Step field encodings.
  constexpr uint16_t I1_XSEL = 0x8000;
  constexpr uint16_t I1_YSEL_COEF = 0x2000;
  constexpr uint16_t I1_IWT = 0x20;
  constexpr uint16_t IRA(unsigned v) { return uint16_t((v & 0x3F) << 6); }
  constexpr uint16_t I0_TWT = 0x80;
  constexpr uint16_t I2_TABLE = 0x8000;
  constexpr uint16_t I2_MWT = 0x4000;
  constexpr uint16_t I2_MRD = 0x2000;
  constexpr uint16_t I2_EWT = 0x1000;
  constexpr uint16_t SHIFT(unsigned v) { return uint16_t((v & 3) << 4); }
  constexpr uint16_t I2_NEGB = 0x4;
  constexpr uint16_t I2_ZERO = 0x2;
  constexpr uint16_t I2_BSEL = 0x1;
  constexpr uint16_t I3_NOFL = 0x8000;
  constexpr uint16_t MASA(unsigned v) { return uint16_t((v & 0x1F) << 2); }
  constexpr uint16_t I3_NXADR = 0x1;

  // All four words default to zero, so an empty Step serves as filler that moves the next step to
  // an odd position. It does not keep ACC; a filler that must do so sets I2_BSEL.
  struct Step
  {
    uint16_t i0 = 0, i1 = 0, i2 = 0, i3 = 0;
  };

  class DspTest : public ::testing::Test
  {
  protected:
    // Some tests call this again for each table case to get zeroed RAM and a fresh DSP. The RAM
    // pointer has to be set after ScspDspReset, which clears it to null.
    void SetUp() override
    {
      ram.assign(0x100000, 0);
      ScspDspReset(dsp);
      dsp.ram = ram.data();
    }

    // Writes straight into MPRO, bypassing the register window whose write at 0xBF0 would start
    // the DSP, so it has to call ScspDspStart itself. Words past the given steps are left as they
    // were; a shorter program needs a reset first.
    void Load(const std::vector<Step> &steps)
    {
      for (size_t n = 0; n < steps.size(); ++n)
      {
        dsp.mpro[n * 4 + 0] = steps[n].i0;
        dsp.mpro[n * 4 + 1] = steps[n].i1;
        dsp.mpro[n * 4 + 2] = steps[n].i2;
        dsp.mpro[n * 4 + 3] = steps[n].i3;
      }
      ScspDspStart(dsp);
    }

    uint16_t Word(uint32_t index) const
    {
      uint16_t w;
      std::memcpy(&w, ram.data() + index * 2, 2);
      return w;
    }

    void FillRam(uint16_t w)
    {
      for (uint32_t i = 0; i < 0x80000; ++i)
        std::memcpy(ram.data() + i * 2, &w, 2);
    }

    // Goes through the register window, where each entry takes four bytes with the high half
    // first: Temp(1) joins 0xC04 and 0xC06. Negative values come back sign-extended to 32 bits.
    int32_t Temp(unsigned index) const
    {
      const uint32_t a = 0xC00 + index * 4;
      return int32_t((uint32_t(ScspDspRead16(dsp, a)) << 16) | ScspDspRead16(dsp, a + 2));
    }

    // Steps that put MIXS[0] << 4 into ACC exactly: X = INPUTS times -1.0,
    // then negated back through B.
    static std::vector<Step> LoadInputIntoAcc()
    {
      // The caller must set COEF[0] to 0x8000, or ACC stays 0. A signed 16-bit fraction reaches
      // -1.0 exactly but not +1.0, hence the detour through a negated product.
      return {
        { 0, uint16_t(I1_XSEL | I1_YSEL_COEF | IRA(0x20)), I2_ZERO, 0 },  // ACC = -INPUTS (COEF[0] = -1.0)
        { 0, 0, uint16_t(I2_BSEL | I2_NEGB), 0 },                          // ACC = INPUTS
      };
    }

    std::vector<uint8_t> ram;
    ScspDsp dsp;
  };
}

// The packed form has an 11-bit mantissa and drops the low bits without rounding. At exponent 0,
// 0x7FFFFF loses 11 bits; at exponent 2, 0x123456 loses 9; at exponent 11, 0x000ABC loses none.
TEST(ScspDspFormat, PackThenUnpack)
{
  struct Case { int32_t in; int32_t out; };
  const Case cases[] = {
    { 0x123456, 0x123400 },
    { -1, -1 },
    { 0, 0 },
    { 0x7FFFFF, 0x7FF800 },
    { -0x800000, -0x800000 },
    { 0x000ABC, 0x000ABC },   // small values keep every bit
    { -0x000ABC, -0x000ABC },
  };
  for (const Case &c : cases)
    EXPECT_EQ(ScspDspUnpack(ScspDspPack(c.in)), c.out) << std::hex << c.in;
}

TEST(ScspDspFormat, PackedWords)
{
  // Bit 15 is the sign, bits 14 to 11 the exponent and the rest the mantissa. 0x123456 >> 9 is
  // 0x91A; its top bit is implied by the exponent, leaving 0x11A, and 2 << 11 adds 0x1000.
  EXPECT_EQ(ScspDspPack(0x123456), 0x111A);  // exponent 2
  EXPECT_EQ(ScspDspPack(-1), 0xE7FF);        // exponent 12
  // Zero takes exponent 12, so its packed word is not zero. Tests that look for a stored 0 in RAM
  // therefore write with I3_NOFL.
  EXPECT_EQ(ScspDspPack(0), 0x6000);
  EXPECT_EQ(ScspDspUnpack(0x111A), 0x123400);
}

TEST_F(DspTest, ResetLeavesTheDspStopped)
{
  ScspDsp d;
  d.rbl = 1;
  d.lastStep = 5;
  d.stopped = false;
  ScspDspReset(d);
  EXPECT_TRUE(d.stopped);
  EXPECT_EQ(d.rbl, 8192u);
  EXPECT_EQ(d.lastStep, 0);
  EXPECT_EQ(d.ram, nullptr);
}

// lastStep is a count, one past the last step with any non-zero word, so step 5 gives 6 and a full
// program gives 128. An empty program gives 0 yet still leaves the DSP running.
TEST_F(DspTest, StartFindsTheLastNonZeroStep)
{
  ScspDspStart(dsp);
  EXPECT_FALSE(dsp.stopped);
  EXPECT_EQ(dsp.lastStep, 0);

  dsp.mpro[5 * 4 + 3] = 1;
  ScspDspStart(dsp);
  EXPECT_EQ(dsp.lastStep, 6);

  dsp.mpro[127 * 4] = 1;
  ScspDspStart(dsp);
  EXPECT_EQ(dsp.lastStep, 128);
}

// A stopped DSP returns before even the clearing of EFREG, so old outputs and pending inputs both
// survive.
TEST_F(DspTest, StoppedDspDoesNothing)
{
  dsp.mixs[3] = 77;
  dsp.efreg[2] = 5;
  ScspDspRun(dsp);
  EXPECT_EQ(dsp.mixs[3], 77);
  EXPECT_EQ(dsp.efreg[2], 5);
  EXPECT_EQ(dsp.dec, 0u);
}

TEST_F(DspTest, ZeroProgramClearsOutputsAndInputsAndCountsDown)
{
  ScspDspStart(dsp);
  dsp.mixs[3] = 77;
  dsp.efreg[2] = 5;
  ScspDspRun(dsp);
  EXPECT_EQ(dsp.mixs[3], 0);
  EXPECT_EQ(dsp.efreg[2], 0);
  // DEC is unsigned and wraps from 0; the address calculation relies on this wrap.
  EXPECT_EQ(dsp.dec, 0xFFFFFFFFu);
}

TEST_F(DspTest, InputAddressAboveExternalInputsEndsTheRun)
{
  std::vector<Step> p(3);
  p[0].i2 = I2_EWT;                 // EFREG[0] += 0, runs
  // 0x20 selects MIXS[0], and 0x32 is the first value past the two external inputs. The run
  // returns from inside the step loop, which also skips the work at its end: clearing MIXS and
  // decrementing DEC.
  p[1].i1 = IRA(0x32);              // ends the run here
  p[2].i0 = uint16_t(I0_TWT | 5);   // never reached
  Load(p);
  dsp.mixs[1] = 9;
  dsp.temp[5] = 1234;
  dsp.efreg[4] = 3;
  ScspDspRun(dsp);
  EXPECT_EQ(dsp.efreg[4], 0);       // cleared before the steps
  EXPECT_EQ(dsp.mixs[1], 9);        // not cleared
  EXPECT_EQ(dsp.dec, 0u);           // not decremented
  EXPECT_EQ(dsp.temp[5], 1234);
}

TEST_F(DspTest, ShiftModesSaturateOrWrap)
{
  std::vector<Step> p = LoadInputIntoAcc();
  // Each of these steps keeps ACC, so all four modes shift the same 0x500000. Modes 0 and 1
  // saturate, 2 and 3 wrap to 24 bits; modes 1 and 2 double first. Doubling gives 0xA00000, which
  // saturates to 0x7FFFFF or wraps to -0x600000.
  p.push_back({ uint16_t(I0_TWT | 0), 0, uint16_t(I2_BSEL | SHIFT(0)), 0 });  // keeps ACC
  p.push_back({ uint16_t(I0_TWT | 1), 0, uint16_t(I2_BSEL | SHIFT(1)), 0 });
  p.push_back({ uint16_t(I0_TWT | 2), 0, uint16_t(I2_BSEL | SHIFT(2)), 0 });
  p.push_back({ uint16_t(I0_TWT | 3), 0, uint16_t(I2_BSEL | SHIFT(3)), 0 });
  Load(p);
  dsp.coef[0] = int16_t(0x8000);     // -1.0
  dsp.mixs[0] = 0x50000;             // INPUTS 0x500000
  ScspDspRun(dsp);
  EXPECT_EQ(Temp(0), 0x500000);
  EXPECT_EQ(Temp(1), 0x7FFFFF);
  EXPECT_EQ(Temp(2), -0x600000);
  EXPECT_EQ(Temp(3), 0x500000);
}

TEST_F(DspTest, MemoryIsAccessedOnlyOnOddSteps)
{
  FillRam(0xFFFF);
  // The same write step (ACC 0 stored as 0) first at step 0, then at step 1.
  Load({ { 0, 0, I2_MWT, I3_NOFL } });
  ScspDspRun(dsp);
  EXPECT_EQ(Word(0), 0xFFFF);

  // The reset also returns DEC to 0. After the first run it is 0xFFFFFFFF, which would send this
  // write to word 8191 of the ring.
  ScspDspReset(dsp);
  dsp.ram = ram.data();
  Load({ {}, { 0, 0, I2_MWT, I3_NOFL } });
  ScspDspRun(dsp);
  EXPECT_EQ(Word(0), 0x0000);
}

TEST_F(DspTest, AddressWrapsInTheRingOrTheTable)
{
  struct Case
  {
    bool table;
    bool nxadr;
    uint16_t madrs;
    uint32_t dec;
    // RBP counts units of 4096 words, while RBL is a length in words.
    uint32_t rbp;
    uint32_t rbl;
    uint32_t expected;  // word written
  };
  // In the ring, MADRS + DEC is masked by the length before the base is added: (8190 + 5) & 8191
  // is 3, at base 8192. In the last case 0x7F000 + 0xFFFF is 0x8EFFF, beyond the 0x80000 words; it
  // goes to word 0 and is not masked, which would give 0xEFFF.
  const Case cases[] = {
    { false, false, 8190, 5, 2, 8192, 2 * 4096 + 3 },        // wraps within the 8K ring at base 8K
    { false, true, 0x3FFF, 0, 1, 16384, 4096 },              // next address wraps in a 16K ring
    { false, false, 10, 0xFFFFFFFF, 0, 8192, 9 },            // DEC counts down
    { true, false, 0xFFFF, 5, 2, 8192, 2 * 4096 + 0xFFFF },  // table ignores DEC and the ring length
    { true, true, 0xFFFF, 0, 2, 8192, 2 * 4096 },            // wraps at 64K words
    { true, false, 0xFFFF, 0, 0x7F, 8192, 0 },               // past the RAM's end: word 0
  };
  for (const Case &c : cases)
  {
    SetUp();
    FillRam(0xFFFF);
    Load({ {}, { 0, 0, uint16_t(I2_MWT | (c.table ? I2_TABLE : 0)), uint16_t(I3_NOFL | MASA(3) | (c.nxadr ? I3_NXADR : 0)) } });
    dsp.madrs[3] = c.madrs;
    dsp.dec = c.dec;
    dsp.rbp = c.rbp;
    dsp.rbl = c.rbl;
    ScspDspRun(dsp);
    EXPECT_EQ(Word(c.expected), 0) << "table " << c.table << " madrs " << c.madrs;
    // RAM was filled with 0xFFFF and the step stores 0, so counting zero words shows that nothing
    // else was written.
    uint32_t written = 0;
    for (uint32_t i = 0; i < 0x80000; ++i)
      written += Word(i) == 0;
    EXPECT_EQ(written, 1u);
  }
}

TEST_F(DspTest, FloatingFormatIsUsedWithoutNofl)
{
  std::vector<Step> p = LoadInputIntoAcc();
  // Filler that keeps ACC and puts the write on odd step 3. The stored word is 0x111A, since
  // 0x123450 and 0x123456 differ only in bits that packing drops.
  p.push_back({ 0, 0, uint16_t(I2_BSEL), 0 });
  p.push_back({ 0, 0, uint16_t(I2_BSEL | I2_MWT), MASA(0) });  // step 3: PACK(ACC)
  Load(p);
  dsp.coef[0] = int16_t(0x8000);
  dsp.mixs[0] = 0x12345;   // INPUTS 0x123450
  ScspDspRun(dsp);
  EXPECT_EQ(Word(0), ScspDspPack(0x123450));
}

// A delay line: the mixer input is written into the ring buffer and read back
// through MADRS[1] = MADRS[0] + N, reaching EFREG[0] exactly N samples later.
TEST_F(DspTest, DelayLineEchoesItsInputNSamplesLater)
{
  const unsigned delay = 37;
  std::vector<Step> p = LoadInputIntoAcc();                                    // steps 0, 1
  p.push_back({ 0, 0, I2_BSEL, 0 });                                           // 2: keep ACC
  p.push_back({ 0, 0, uint16_t(I2_BSEL | I2_MWT), uint16_t(I3_NOFL | MASA(0)) });  // 3: write
  p.push_back({ 0, 0, I2_BSEL, 0 });                                           // 4
  p.push_back({ 0, 0, I2_MRD, uint16_t(I3_NOFL | MASA(1)) });                 // 5: read
  // IWT latches the word read by step 5 into MEMS[0], and the same step's input must already see
  // it. Taking the previous MEMS[0] instead would make the echo one sample late.
  p.push_back({ 0, uint16_t(I1_XSEL | I1_YSEL_COEF | I1_IWT | IRA(0)), I2_ZERO, 0 });  // 6: ACC = -MEMVAL
  p.push_back({ 0, 0, uint16_t(I2_BSEL | I2_NEGB), 0 });                       // 7: ACC = MEMVAL
  p.push_back({ 0, 0, uint16_t(I2_BSEL | I2_EWT), 0 });                        // 8: EFREG[0]
  Load(p);
  ASSERT_EQ(dsp.lastStep, 9);
  dsp.coef[0] = int16_t(0x8000);
  dsp.madrs[0] = 100;
  // DEC falls by one per run, so a word written at 100 + DEC is found N runs later at 100 + N +
  // (DEC - N), the same address. The delay has to stay below the ring length of 8192.
  dsp.madrs[1] = uint16_t(100 + delay);

  for (unsigned s = 0; s < delay + 10; ++s)
  {
    // Each run clears MIXS, so an input lasts one sample. 0x1230 << 4 is 0x12300, and both RAM and
    // EFREG keep the bits above the low 8, giving 0x123. The inputs end in a zero digit so that
    // nothing is lost on the way.
    if (s == 0)
      ScspDspAddInput(dsp, 0, 0x1230);
    if (s == 3)
      ScspDspAddInput(dsp, 0, -0x450);
    ScspDspRun(dsp);
    int16_t expected = 0;
    if (s == delay)
      expected = 0x123;
    else if (s == delay + 3)
      expected = -0x45;
    EXPECT_EQ(dsp.efreg[0], expected) << "sample " << s;
  }
}

// COEF, MADRS, MPRO, EFREG and EXTS take two bytes per entry; TEMP, MEMS and MIXS take four.
// MEMS[5] is thus at 0xE00 + 5 * 4 = 0xE14. The gap after the two EXTS words reads as 0.
TEST_F(DspTest, WindowsReadTheMemories)
{
  dsp.coef[1] = 0x1111;
  dsp.madrs[2] = 0x2222;
  dsp.mpro[3] = 0x3333;
  dsp.temp[4] = 0x00ABCDEF;
  dsp.mems[5] = -2;
  dsp.mixs[6] = 0x12345;
  dsp.efreg[7] = 0x7777;
  dsp.exts[1] = -3;
  EXPECT_EQ(ScspDspRead16(dsp, 0x702), 0x1111);
  EXPECT_EQ(ScspDspRead16(dsp, 0x784), 0x2222);
  EXPECT_EQ(ScspDspRead16(dsp, 0x7C4), 0x2222);  // second image
  EXPECT_EQ(ScspDspRead16(dsp, 0x806), 0x3333);
  EXPECT_EQ(ScspDspRead16(dsp, 0xC10), 0x00AB);  // high half
  EXPECT_EQ(ScspDspRead16(dsp, 0xC12), 0xCDEF);  // low half
  EXPECT_EQ(ScspDspRead16(dsp, 0xE14), 0xFFFF);
  EXPECT_EQ(ScspDspRead16(dsp, 0xE16), 0xFFFE);
  EXPECT_EQ(ScspDspRead16(dsp, 0xE98), 0x0001);
  EXPECT_EQ(ScspDspRead16(dsp, 0xE9A), 0x2345);
  EXPECT_EQ(ScspDspRead16(dsp, 0xECE), 0x7777);
  EXPECT_EQ(ScspDspRead16(dsp, 0xEE2), 0xFFFD);
  EXPECT_EQ(ScspDspRead16(dsp, 0xEE4), 0);
}

TEST_F(DspTest, WritesByWidth)
{
  ScspDspWrite16(dsp, 0x700, 0x1234, false);
  ScspDspWrite8(dsp, 0x702, 0xAB, false);   // even byte: high byte
  ScspDspWrite8(dsp, 0x703, 0xCD, false);
  ScspDspWrite32(dsp, 0x780, 0x11112222, false);
  ScspDspWrite16(dsp, 0x7C4, 0x3333, false);
  // An odd address replaces only the low byte, so the high byte of MADRS[3] remains 0.
  ScspDspWrite8(dsp, 0x7C7, 0x44, false);
  EXPECT_EQ(uint16_t(dsp.coef[0]), 0x1234);
  EXPECT_EQ(uint16_t(dsp.coef[1]), 0xABCD);
  EXPECT_EQ(dsp.madrs[0], 0x1111);
  EXPECT_EQ(dsp.madrs[1], 0x2222);
  EXPECT_EQ(dsp.madrs[2], 0x3333);
  EXPECT_EQ(dsp.madrs[3], 0x0044);
  // The state windows are read-only.
  ScspDspWrite16(dsp, 0xC00, 0x5555, false);
  ScspDspWrite32(dsp, 0xEC0, 0x55555555, false);
  EXPECT_EQ(dsp.temp[0], 0);
  EXPECT_EQ(dsp.efreg[0], 0);
}

TEST_F(DspTest, LegacySecondMadrsImage)
{
  // With the legacy flag, a 16-bit write to the second image lands in MPRO, a byte write is
  // dropped and a 32-bit write still reaches MADRS. The three widths therefore need separate
  // checks.
  ScspDspWrite16(dsp, 0x7C0, 0x1234, true);
  EXPECT_EQ(dsp.mpro[0], 0x1234);
  EXPECT_EQ(dsp.madrs[0], 0);
  ScspDspWrite8(dsp, 0x7C2, 0x55, true);     // ignored
  EXPECT_EQ(dsp.madrs[1], 0);
  EXPECT_EQ(dsp.mpro[1], 0);
  ScspDspWrite32(dsp, 0x7C0, 0xAAAABBBB, true);  // as without the legacy setting
  EXPECT_EQ(dsp.madrs[0], 0xAAAA);
  EXPECT_EQ(dsp.madrs[1], 0xBBBB);
}

// The high half 0x1234 goes to the addressed word. The low half would fall into the next memory
// and must be dropped, with either legacy setting. TEMP follows MPRO, so the TEMP[0] check covers
// the 0xBFE case.
TEST_F(DspTest, LongWriteAtTheLastWordStaysInItsMemory)
{
  struct Case { uint32_t address; const uint16_t *last; const uint16_t *next; };
  const Case cases[] = {
    { 0x77E, reinterpret_cast<const uint16_t *>(&dsp.coef[63]), &dsp.madrs[0] },
    { 0x7BE, &dsp.madrs[31], nullptr },
    { 0x7FE, &dsp.madrs[31], &dsp.mpro[0] },
    { 0xBFE, &dsp.mpro[511], nullptr },
  };
  for (bool legacy : { false, true })
  {
    for (const Case &c : cases)
    {
      ScspDspReset(dsp);
      ScspDspWrite32(dsp, c.address, 0x12345678, legacy);
      EXPECT_EQ(*c.last, 0x1234) << std::hex << c.address;
      if (c.next)
      {
        EXPECT_EQ(*c.next, 0) << std::hex << c.address;
      }
      EXPECT_EQ(dsp.temp[0], 0);
    }
  }
}

TEST_F(DspTest, WriteAtBF0StartsTheDsp)
{
  ScspDspWrite16(dsp, 0x800, 0x0001, false);  // step 0 not zero
  EXPECT_TRUE(dsp.stopped);
  // 0xBF0 is itself a program word, the first of step 126. Storing 0 there leaves step 0 as the
  // last non-zero step, hence a count of 1.
  ScspDspWrite16(dsp, 0xBF0, 0, false);
  EXPECT_FALSE(dsp.stopped);
  EXPECT_EQ(dsp.lastStep, 1);

  ScspDspReset(dsp);
  ScspDspWrite8(dsp, 0xBF1, 0, false);
  EXPECT_FALSE(dsp.stopped);
  ScspDspReset(dsp);
  // The long write starts at 0xBEE, so only its second half touches 0xBF0; that is enough to start
  // the DSP.
  ScspDspWrite32(dsp, 0xBEE, 0, false);
  EXPECT_FALSE(dsp.stopped);
}

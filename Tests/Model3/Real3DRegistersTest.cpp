// Real3D status word, line-of-sight registers, DMA registers and copies, and
// the JTAG configuration words.

#include "Real3DTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

using namespace Real3DTest;
using Op = FakeRender3D::Op;

// The status word is all ones except bit 25 (mask 0x02000000), so it reads 0xFDFFFFFF with the bit
// clear and 0xFFFFFFFF with it set. Each StartVerticalBlank flips the polarity, but the bit
// follows only once the PowerPC's cycle count reaches the deadline given. The first call and the
// 5000 cycles bring the bit to a known clear state before the frame under test.
TEST(Real3DStatus, BitTwentyFiveTogglesAtTheDeadline)
{
  CSpinningPPC ppc;
  CDevice d(false);
  d.real3D.StartVerticalBlank(1000);  // polarity 1
  ppc.Advance(5000);
  d.real3D.StartVerticalBlank(1000);  // polarity 0, deadline 1000 cycles ahead
  EXPECT_EQ(0xFDFFFFFFu, d.real3D.ReadRegister(0));
  // 999 cycles and then 1 more pin the boundary: the old value still holds one cycle before the
  // deadline, and the new one shows at exactly 1000.
  ppc.Advance(999);
  EXPECT_EQ(0xFDFFFFFFu, d.real3D.ReadRegister(0));
  ppc.Advance(1);
  EXPECT_EQ(0xFFFFFFFFu, d.real3D.ReadRegister(0));
  // Long after the deadline the bit is still set: it is a level that lasts until a later frame's
  // deadline, not a pulse.
  ppc.Advance(3000);
  EXPECT_EQ(0xFFFFFFFFu, d.real3D.ReadRegister(0));

  // The next frame's window keeps the value until its own deadline.
  d.real3D.StartVerticalBlank(500);
  EXPECT_EQ(0xFFFFFFFFu, d.real3D.ReadRegister(0));
  ppc.Advance(500);
  EXPECT_EQ(0xFDFFFFFFu, d.real3D.ReadRegister(0));

  // Reset keeps the timing.
  d.real3D.Reset();
  // Polarity 1 past its deadline reads as a clear bit. Had Reset put the polarity back to 0, the
  // bit would read as set here.
  EXPECT_EQ(0xFDFFFFFFu, d.real3D.ReadRegister(0));
}

TEST(Real3DStatus, RegisterOffsetsAndLineOfSightLayers)
{
  CSpinningPPC ppc;
  CDevice d(false);
  d.renderer.lineOfSight = {1.5f, 0.0f, 250.0f, 0.25f};
  struct Case
  {
    uint32_t reg;
    int layer;  // -1: no line-of-sight read
    uint32_t value;
  };
  // Four registers share a layer, counted from 0x14: 0x1F gives (0x1F - 0x14) / 4 = 2 and 0x20
  // gives 3. The last layer answers at 0x20 only. 0x13 and 0x21 sit just outside the range and
  // read all ones without asking the renderer.
  const Case cases[] = {
    {0x14, 0, std::bit_cast<uint32_t>(1.5f)},
    {0x17, 0, std::bit_cast<uint32_t>(1.5f)},
    {0x18, 1, 0},
    {0x1C, 2, std::bit_cast<uint32_t>(250.0f)},
    {0x1F, 2, std::bit_cast<uint32_t>(250.0f)},
    {0x20, 3, std::bit_cast<uint32_t>(0.25f)},
    {0x01, -1, 0xFFFFFFFF},
    {0x13, -1, 0xFFFFFFFF},
    {0x21, -1, 0xFFFFFFFF},
    {0x3F, -1, 0xFFFFFFFF},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.reg);
    d.renderer.Clear();
    // A new capture for each case, so the message found below can only come from this one read.
    CLogCapture log;
    EXPECT_EQ(c.value, d.real3D.ReadRegister(c.reg));
    char message[32];
    snprintf(message, sizeof(message), "Real3D: Read reg %X\n", unsigned(c.reg));
    EXPECT_TRUE(log.Has('D', message));
    // The fake keeps line-of-sight reads apart from its other calls, so this list stays empty even
    // when a layer was read.
    EXPECT_TRUE(d.renderer.Calls().empty());
    const std::vector<int> reads = d.renderer.LineOfSightReads();
    if (c.layer < 0)
    {
      EXPECT_TRUE(reads.empty());
    }
    else
    {
      // Comparing the whole list also checks that one register read asks the renderer exactly
      // once, and for no other layer.
      EXPECT_EQ(std::vector<int>{c.layer}, reads);
    }
  }
}

// A hit is a positive, finite value, and its float bits are returned unchanged; the rest must
// become 0. Without that rule -0.0f would read as 0x80000000 and infinity as 0x7F800000, both
// nonzero words that look like hits. The smallest denormal, whose bit pattern is 1, still counts
// as a hit.
TEST(Real3DStatus, LineOfSightWordTellsHitsFromNothing)
{
  CDevice d(false);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct
  {
    float value;
    uint32_t word;
  } cases[] = {
    {0.0f, 0}, {-0.0f, 0}, {-3.0f, 0}, {nan, 0}, {inf, 0},
    {1.0f, 0x3F800000}, {std::numeric_limits<float>::denorm_min(), 1},
  };
  for (const auto &c : cases)
  {
    d.renderer.lineOfSight[1] = c.value;
    EXPECT_EQ(c.word, d.real3D.ReadRegister(0x18)) << c.value;
  }
}

TEST(Real3DDMA, EightBitRegisters)
{
  CDevice d(false);
  CLogCapture log;
  d.real3D.WriteDMARegister8(0x0E, 0x81);
  EXPECT_EQ(0x81, d.real3D.ReadDMARegister8(0x0E));
  // Writing the control register has no effect on the status: it stays 0 because no copy has
  // completed yet.
  EXPECT_EQ(0x00, d.real3D.ReadDMARegister8(0x0C));
  EXPECT_EQ(0x00, d.real3D.ReadDMARegister8(0x0D));
  EXPECT_TRUE(log.Has('D', "Real3D: ReadDMARegister8: reg=D\n"));
  d.real3D.WriteDMARegister8(0x0C, 0xFF);  // status is read-only
  EXPECT_TRUE(log.Has('D', "Real3D: WriteDMARegister8: reg=C, data=FF\n"));
  EXPECT_EQ(0x00, d.real3D.ReadDMARegister8(0x0C));
  d.real3D.WriteDMARegister8(0x40, 0x12);
  EXPECT_TRUE(log.Has('D', "Real3D: WriteDMARegister8: reg=40, data=12\n"));
}

TEST(Real3DDMA, ThirtyTwoBitRegisterReads)
{
  CDevice d(false, 0x21, 0x178611DB);
  // None of these offsets gives a value back, not even the source, destination, length and command
  // registers; each read returns 0 and is logged. The data register at 0x14 is the one checked
  // separately below.
  for (uint32_t reg : {0x00u, 0x04u, 0x08u, 0x10u, 0x0Cu, 0x18u, 0xFCu})
  {
    CLogCapture log;
    EXPECT_EQ(0u, d.real3D.ReadDMARegister32(reg)) << reg;
    char message[64];
    snprintf(message, sizeof(message), "Real3D: ReadDMARegister32: reg=%X\n", unsigned(reg));
    EXPECT_TRUE(log.Has('D', message)) << reg;
  }
  // The data register does not store what is written to it: 0x12345678 reads back as all ones. The
  // CommandWord test relies on this to reset it.
  d.real3D.WriteDMARegister32(0x14, 0x12345678);
  EXPECT_EQ(0xFFFFFFFFu, d.real3D.ReadDMARegister32(0x14));

  CLogCapture log;
  d.real3D.WriteDMARegister32(0x20, 0xCAFE);
  EXPECT_TRUE(log.Has('D', "Real3D: WriteDMARegister32: reg=20, data=0000CAFE\n"));
}

// A write to 0x10 runs a command at once and leaves its result in the data register at 0x14. Bit
// 29 is tested first and yields the identifier; otherwise bit 31 reads the register numbered by
// the low six bits, so 0x80000045 reads 0x45 & 0x3F = 5. With neither bit set, the data register
// is left alone.
TEST(Real3DDMA, CommandWord)
{
  CSpinningPPC ppc;
  CDevice d(false, 0x21, 0x178611DB);
  d.renderer.lineOfSight[2] = 2.0f;
  d.real3D.StartVerticalBlank(100);  // polarity 1: bit 25 clear after the deadline
  ppc.Advance(200);
  struct Case
  {
    uint32_t command;
    uint32_t data;
  };
  const Case cases[] = {
    {0xA0000000, 0x178611DB},  // bits 31 and 29: the identifier, not a register
    {0x20000000, 0x178611DB},
    {0x80000000, 0xFDFFFFFF},  // register 0, the status word
    {0x8000001C, 0x40000000},  // layer 2
    {0x80000045, 0xFFFFFFFF},  // register 5
    {0x40000000, 0xFFFFFFFF},  // nothing: the data register keeps its value
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.command);
    // Without this reset, the second identifier case would pass on the value left behind by the
    // first.
    d.real3D.WriteDMARegister32(0x14, 0);  // data register all ones
    CLogCapture log;
    d.real3D.WriteDMARegister32(0x10, c.command);
    EXPECT_EQ(c.data, d.real3D.ReadDMARegister32(0x14));
    const bool id = (c.command & 0x20000000) != 0;
    EXPECT_EQ(id, log.Has('D', "Real3D: DMA ID command issued (ATTENTION: make sure we're returning the correct "
                               "value), PC=FFF00100, LR=00000000\n"));
    const bool read = !id && (c.command & 0x80000000) != 0;
    char message[32];
    snprintf(message, sizeof(message), "Real3D: Read reg %X\n", unsigned(c.command & 0x3F));
    // For 0xA0000000 the count must be 0: although bit 31 is set, the identifier command performs
    // no register read.
    EXPECT_EQ(read ? 1u : 0u, log.Count('D', message));
  }
}

TEST(Real3DDMA, CopyWithAndWithoutByteReversal)
{
  CSpinningPPC ppc;
  for (bool reverse : {false, true})
  {
    SCOPED_TRACE(reverse);
    CDevice d(false);
    for (uint32_t i = 0; i < 8; i++)
      d.bus.Word(0x1000 + 4 * i) = 0x11223344 + i;
    CLogCapture log;
    // Control bit 7 selects byte reversal. It has to be set before the length, since the copy runs
    // inside the length write.
    d.real3D.WriteDMARegister8(0x0E, reverse ? 0x80 : 0x00);
    d.real3D.WriteDMARegister32(0x00, 0x1000);
    d.real3D.WriteDMARegister32(0x04, 0x8000);
    // Writing the length starts the copy, so source and destination must already be in place. The
    // length counts words while the log shows bytes in hexadecimal: 5 words are 20 bytes, printed
    // as 14.
    d.real3D.WriteDMARegister32(0x08, 5);
    EXPECT_TRUE(log.Has('D', reverse ? "Real3D DMA copy (PC=FFF00100, LR=00000000): 00001000 -> 00008000, 14 "
                                       "(byte reversed)\n"
                                     : "Real3D DMA copy (PC=FFF00100, LR=00000000): 00001000 -> 00008000, 14 \n"));
    ASSERT_EQ(10u, d.bus.accesses.size());
    for (uint32_t i = 0; i < 5; i++)
    {
      const uint32_t w = 0x11223344 + i;
      // Reads and writes alternate word by word, so word i is read at index 2i and written at 2i +
      // 1. For i = 2 these are entries 4 and 5, at 0x1008 and 0x8008. With reversal, 0x11223344 is
      // written as 0x44332211.
      EXPECT_EQ((FakeBus::Access{false, 0x1000 + 4 * i, w}), d.bus.accesses[2 * i]);
      EXPECT_EQ((FakeBus::Access{true, 0x8000 + 4 * i, reverse ? __builtin_bswap32(w) : w}),
                d.bus.accesses[2 * i + 1]);
    }
    // The registers point past the copied words: a second copy continues.
    d.bus.accesses.clear();
    d.real3D.WriteDMARegister32(0x08, 1);
    ASSERT_EQ(2u, d.bus.accesses.size());
    EXPECT_EQ(0x1014u, d.bus.accesses[0].addr);
    EXPECT_EQ(0x8014u, d.bus.accesses[1].addr);
    // No interrupt without control bit 0.
    EXPECT_EQ(0, d.real3D.ReadDMARegister8(0x0C));
    EXPECT_TRUE(d.line.calls.empty());
  }
}

// Control bit 0 makes a finished copy set the status and raise the line. Writing a 1 to bit 0 of
// register 0x0D clears the status and lowers the line again, so the recorded states are 1, then 0.
TEST(Real3DDMA, CompletionInterruptAndAcknowledge)
{
  CDevice d(false);
  d.real3D.WriteDMARegister8(0x0E, 0x01);
  d.real3D.WriteDMARegister32(0x08, 0);  // copies nothing, still interrupts
  EXPECT_TRUE(d.bus.accesses.empty());
  EXPECT_EQ(0x01, d.real3D.ReadDMARegister8(0x0C));
  EXPECT_EQ((std::vector<int>{1}), d.line.calls);

  d.real3D.WriteDMARegister8(0x0D, 0x00);  // bit 0 clear: nothing
  EXPECT_EQ(0x01, d.real3D.ReadDMARegister8(0x0C));
  EXPECT_EQ((std::vector<int>{1}), d.line.calls);

  d.real3D.WriteDMARegister8(0x0D, 0x01);
  EXPECT_EQ(0x00, d.real3D.ReadDMARegister8(0x0C));
  EXPECT_EQ((std::vector<int>{1, 0}), d.line.calls);
}

TEST(Real3DDMA, CopyThatWritesItsOwnRegistersDoesNotReenter)
{
  CDevice d(false);
  // The destination is the Real3D's DMA window: the second word lands on
  // the length register, the first on the source register.
  constexpr uint32_t kWindow = 0xC2000000;
  // Passes writes in the window back into the device while its copy is still running. The test
  // words are stored byte-swapped and swapped back here, so the registers receive the plain
  // values.
  d.bus.onWrite32 = [&](uint32_t addr, uint32_t data) {
    if ((addr & 0xFF000000) == kWindow)
      d.real3D.WriteDMARegister32(addr & 0xFF, __builtin_bswap32(data));
  };
  // The three words go to window offsets 0, 4 and 8 in turn, which are the source, destination and
  // length registers.
  d.bus.Word(0x100) = __builtin_bswap32(0x5000);  // to the source register
  d.bus.Word(0x104) = __builtin_bswap32(0x20);    // to the destination register
  d.bus.Word(0x108) = __builtin_bswap32(1000);    // to the length register
  d.real3D.WriteDMARegister8(0x0E, 0x01);
  d.real3D.WriteDMARegister32(0x00, 0x100);
  d.real3D.WriteDMARegister32(0x04, kWindow);
  CLogCapture log;
  d.real3D.WriteDMARegister32(0x08, 3);
  // Three reads and three writes: the nested length of 1000 (3E8 in the log) started no copy of
  // its own, and the interrupt below is raised once only.
  EXPECT_EQ(6u, d.bus.accesses.size());
  EXPECT_TRUE(log.Has('D', "Real3D: DMA length 3E8 written by a DMA copy ignored\n"));
  EXPECT_EQ((std::vector<int>{1}), d.line.calls);

  // The copy's own registers win: the next copy continues after it.
  d.bus.onWrite32 = nullptr;
  d.bus.accesses.clear();
  d.real3D.WriteDMARegister32(0x08, 1);
  ASSERT_EQ(2u, d.bus.accesses.size());
  // The source is 0x100 plus 12 bytes, not the 0x5000 written to it during the copy.
  EXPECT_EQ(0x10Cu, d.bus.accesses[0].addr);
  EXPECT_EQ(kWindow + 0x0C, d.bus.accesses[1].addr);
}

TEST(Real3DDMA, LongCopyIsBounded)
{
  CDevice d(false);
  // Entries are not kept for the long copy, but the read and write counters still run.
  d.bus.record = false;
  CLogCapture log;
  d.real3D.WriteDMARegister32(0x00, 0);
  d.real3D.WriteDMARegister32(0x04, 0x10000000);
  d.real3D.WriteDMARegister32(0x08, 0xFFFFFFFF);
  EXPECT_EQ(CReal3D::kMaxDMAWords, d.bus.reads32);
  EXPECT_EQ(CReal3D::kMaxDMAWords, d.bus.writes32);
  EXPECT_EQ(1u, log.CountLevel('E'));
  d.bus.record = true;
  d.real3D.WriteDMARegister32(0x08, 1);
  ASSERT_EQ(2u, d.bus.accesses.size());
  // The source advanced only by the words really copied, not by the length requested.
  EXPECT_EQ(CReal3D::kMaxDMAWords * 4, d.bus.accesses[0].addr);
}

TEST(Real3DJTAG, ConfigurationWordsSetTheShadingOptions)
{
  constexpr uint64_t kWord0 = 0x3FFFFFD1FFFFULL;
  constexpr uint64_t kWord1 = 0x3FFFFFFE8FFFULL;
  struct Step
  {
    uint64_t instruction, data;
    bool sunClamp, signedShading;
  };
  // The device keeps both words between steps, so the order matters. The sun clamp is off only
  // while word 0 has bit 23 and word 1 has bit 22 set; shading is signed while word 0 has bit 0
  // clear. Clearing word 1 in the fifth step therefore brings back the clamp but leaves shading
  // unsigned.
  const Step steps[] = {
    {kWord0, 1u << 23, true, true},         // word 1 bit 22 still clear
    {kWord1, 1u << 22, false, true},        // both set: no clamp
    {kWord0, (1u << 23) | 1, false, false}, // bit 0: unsigned shading
    {0x123, 0xFFFFFFFF, false, false},      // unknown instruction: the same words again
    {kWord1, 0, true, false},
    {kWord0, 0, true, true},
  };
  CDevice d(false);
  for (const Step &s : steps)
  {
    SCOPED_TRACE(testing::Message() << std::hex << s.instruction << " " << s.data);
    d.renderer.Clear();
    d.real3D.WriteJTAGRegister(s.instruction, s.data);
    const auto calls = d.renderer.Calls();
    // Every write hands both options to the renderer again, in this order, even when the
    // instruction is unknown and nothing changed.
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ(Op::SetSunClamp, calls[0].op);
    EXPECT_EQ(s.sunClamp, calls[0].flag);
    EXPECT_EQ(Op::SetSignedShading, calls[1].op);
    EXPECT_EQ(s.signedShading, calls[1].flag);
  }
}

TEST(Real3DJTAG, WithRenderCopiesConfigurationWritesReachTheRendererOnTheDrawingSide)
{
  // The PowerPC runs on the board's thread: a configuration write only keeps
  // the words; the hand-over passes the last ones on and the next BeginFrame
  // gives them to the renderer, before its own BeginFrame.
  CDevice d(true);
  d.real3D.WriteJTAGRegister(0x3FFFFFD1FFFFULL, 1u << 23);
  d.real3D.WriteJTAGRegister(0x3FFFFFFE8FFFULL, 1u << 22);
  // This replaces the first word 0, so the hand-over carries bits 23 and 0 along with word 1's bit
  // 22: no clamp and unsigned shading.
  d.real3D.WriteJTAGRegister(0x3FFFFFD1FFFFULL, (1u << 23) | 1);
  EXPECT_TRUE(d.renderer.Calls().empty());
  d.real3D.RefreshSnapshots();
  EXPECT_TRUE(d.renderer.Calls().empty());
  // A write after the hand-over belongs to the next frame.
  d.real3D.WriteJTAGRegister(0x3FFFFFD1FFFFULL, 0);
  d.real3D.BeginFrame();
  auto calls = d.renderer.Calls();
  ASSERT_EQ(3u, calls.size());
  EXPECT_EQ(Op::SetSunClamp, calls[0].op);
  EXPECT_FALSE(calls[0].flag);
  EXPECT_EQ(Op::SetSignedShading, calls[1].op);
  EXPECT_FALSE(calls[1].flag);
  EXPECT_EQ(Op::BeginFrame, calls[2].op);

  d.renderer.Clear();
  // Now the word 0 written after the first hand-over takes effect: with it at 0, both options come
  // back on.
  d.real3D.RefreshSnapshots();
  d.real3D.BeginFrame();
  calls = d.renderer.Calls();
  ASSERT_EQ(3u, calls.size());
  EXPECT_TRUE(calls[0].flag);
  EXPECT_TRUE(calls[1].flag);

  // A frame without a write calls no shading option.
  d.renderer.Clear();
  d.real3D.RefreshSnapshots();
  d.real3D.BeginFrame();
  EXPECT_EQ(std::vector<Op>{Op::BeginFrame}, d.renderer.Ops());
}

// SCSP common registers: timers, interrupt pending/enable/reset and levels,
// the MIDI queues, the slot monitor and the DSP ring-buffer registers.

#include "SCSPTestSupport.h"

#include <thread>

using namespace ScspTest;

namespace
{
  class ScspCommon : public Fixture
  {
  protected:
    uint16_t Scipd() { return ScspChipRead16(0, 0x420); }

    // Renders samples until the timer's pending bit appears; the count.
    int SamplesUntilPending(uint16_t bit, int limit)
    {
      for (int n = 1; n <= limit; ++n)
      {
        RenderSamples(1);
        if (Scipd() & bit)
          return n;
      }
      return -1;
    }

    std::vector<int> &Irqs() { return TheBoard().irqLevels; }
  };
}

TEST_F(ScspCommon, TimersCountToExpiry)
{
  struct Case { unsigned timer; uint8_t count; unsigned prescale; int samples; };
  const Case cases[] = {
    { 0, 0xFF, 0, 2 },     // loaded as 0xFE00
    { 0, 0xFE, 0, 2 },
    { 0, 0x01, 0, 256 },   // bit 0 is dropped: as 0x00
    { 0, 0x00, 0, 256 },
    { 1, 0xFF, 1, 3 },     // half speed
    { 2, 0xFE, 7, 129 },   // 1/128 speed
  };
  for (const Case &c : cases)
  {
    SetUp();
    // Start-up leaves every timer expired; clear their pending bits only
    // after loading (an expired timer keeps its bit).
    ScspChipWrite16(0, 0x418 + 2 * c.timer, uint16_t((c.prescale << 8) | c.count));
    ScspChipWrite16(0, 0x422, 0x01C0);
    const uint16_t bit = uint16_t(0x40 << c.timer);
    EXPECT_EQ(Scipd() & bit, 0);
    EXPECT_EQ(SamplesUntilPending(bit, 400), c.samples) << "timer " << c.timer << " count " << int(c.count);
    EXPECT_EQ(ScspChipRead16(0, 0x418 + 2 * c.timer) & 0xFF, 0xFF);
    TearDown();
  }
}

TEST_F(ScspCommon, TimerRegisterShowsTheCount)
{
  ScspChipWrite16(0, 0x418, 0x00FF);
  EXPECT_EQ(g_scsp.timerCount[0], 0xFE00);
  RenderSamples(1);
  EXPECT_EQ(ScspChipRead16(0, 0x418), 0x00FF);  // 0xFF00: not yet expired
  EXPECT_EQ(g_scsp.timerCount[0], 0xFF00);
  ScspChipWrite16(0, 0x41A, 0x0310);            // timer B, prescale 3
  EXPECT_EQ(g_scsp.timerStep[1], 8);
  RenderSamples(8);
  EXPECT_EQ(ScspChipRead16(0, 0x41A), 0x0311);  // one count per 8 samples
  // An expired timer stays expired.
  RenderSamples(10);
  EXPECT_EQ(g_scsp.timerCount[0], 0xFFFF);
}

TEST_F(ScspCommon, InterruptResetKeepsExpiredTimersPending)
{
  ScspChipWrite16(0, 0x420, 0x01C8);            // SCIPD is also writable
  ScspChipWrite16(0, 0x422, 0x01C8);
  EXPECT_EQ(Scipd(), 0x01C0);                   // the MIDI bit goes, the expired timers stay
  ScspChipWrite16(0, 0x418, 0x0000);            // timer A running again
  ScspChipWrite16(0, 0x422, 0x0040);
  EXPECT_EQ(Scipd(), 0x0180);
}

TEST_F(ScspCommon, InterruptLevelsAndPriorities)
{
  // Timer A level 5 (bits 6 of SCILV0 and SCILV2), timers B/C level 2, MIDI level 7.
  ScspChipWrite16(0, 0x424, 0x0048);
  ScspChipWrite16(0, 0x426, 0x0088);
  ScspChipWrite16(0, 0x428, 0x0048);
  EXPECT_EQ(g_scsp.timerALevel, 5);
  EXPECT_EQ(g_scsp.timerBCLevel, 2);
  EXPECT_EQ(g_scsp.midiLevel, 7);

  struct Case { uint16_t pending; uint16_t enable; std::vector<int> irqs; };
  const Case cases[] = {
    { 0x0000, 0x01C8, {} },           // nothing pending: the line is left alone
    { 0x0040, 0x0000, { 0 } },        // pending but not enabled
    { 0x01C0, 0x01C8, { 5 } },        // timer A first
    { 0x0180, 0x01C8, { 2 } },
    { 0x0100, 0x0100, { 2 } },        // timer C shares the B level
    { 0x0180, 0x0040, { 0 } },
  };
  for (const Case &c : cases)
  {
    ScspChipWrite16(0, 0x41E, c.enable);
    g_scsp.chips[0].common[0x20 >> 1] = c.pending;
    Irqs().clear();
    ScspCheckInterrupts();
    EXPECT_EQ(Irqs(), c.irqs) << std::hex << c.pending << " " << c.enable;
  }
}

TEST_F(ScspCommon, RenderRaisesTimerInterrupts)
{
  ScspChipWrite16(0, 0x424, 0x0040);            // timer A level 1
  ScspChipWrite16(0, 0x418, 0x00FF);
  ScspChipWrite16(0, 0x422, 0x01C0);
  ScspChipWrite16(0, 0x41E, 0x0040);
  RenderSamples(1);
  EXPECT_TRUE(Irqs().empty() || Irqs().back() == 0);
  RenderSamples(1);
  ASSERT_FALSE(Irqs().empty());
  EXPECT_EQ(Irqs().back(), 1);
}

TEST_F(ScspCommon, MidiInQueue)
{
  ScspChipWrite16(0, 0x428, 0x0008);            // MIDI level 4
  ScspChipWrite16(0, 0x41E, 0x0008);
  ScspChipWrite16(0, 0x422, 0x01C8);            // timers stay pending, not enabled
  ScspPushMidiIn(0x5A);
  ScspPushMidiIn(0xA5);
  RenderSamples(1);
  EXPECT_EQ(Irqs().back(), 4);
  EXPECT_EQ(Scipd() & 0x08, 0);                 // cleared once raised

  EXPECT_EQ(ScspChipRead16(0, 0x404) & 0xFF, 0x5A);
  EXPECT_EQ(ScspChipRead8(0, 0x405), 0xA5);     // a byte read pops as well
  EXPECT_EQ(g_scsp.midiInCount, 0);
  // Empty: the last byte again, and no MIDI interrupt.
  EXPECT_EQ(ScspChipRead16(0, 0x404) & 0xFF, 0xA5);
  Irqs().clear();
  g_scsp.chips[0].common[0x20 >> 1] = 0;
  RenderSamples(1);
  EXPECT_TRUE(Irqs().empty());
}

TEST_F(ScspCommon, FullMidiInQueueLooksEmpty)
{
  for (int i = 0; i < 256; ++i)
    ScspPushMidiIn(uint8_t(i));
  EXPECT_EQ(g_scsp.midiInWrite.load(), g_scsp.midiInRead.load());
  ScspPushMidiIn(0x77);
  EXPECT_EQ(ScspChipRead16(0, 0x404) & 0xFF, 0x77);  // the 257th byte overwrote the first
}

TEST_F(ScspCommon, MidiInFromAnotherThread)
{
  std::vector<uint8_t> received;
  std::thread producer([] {
    for (int i = 0; i < 200; ++i)
      ScspPushMidiIn(uint8_t(i));
  });
  while (received.size() < 200)
  {
    if (g_scsp.midiInWrite.load() != g_scsp.midiInRead.load())
      received.push_back(uint8_t(ScspChipRead16(0, 0x404)));
  }
  producer.join();
  for (int i = 0; i < 200; ++i)
    EXPECT_EQ(received[size_t(i)], uint8_t(i));
}

TEST_F(ScspCommon, MidiOutWrapsInsideItsBuffer)
{
  const uint8_t before = g_scsp.midiIn[0];
  for (int i = 0; i < 40; ++i)
    ScspChipWrite16(0, 0x406, uint16_t(0x80 + i));
  EXPECT_EQ(g_scsp.midiOutWrite, 40 % 32);
  EXPECT_EQ(g_scsp.midiOutCount, 40);
  EXPECT_EQ(g_scsp.midiOut[(39 % 32) & 15], 0x80 + 39);
  EXPECT_EQ(g_scsp.midiIn[0], before);
  ScspChipWrite8(0, 0x407, 0x11);               // byte writes count too
  EXPECT_EQ(g_scsp.midiOutWrite, 9);
}

TEST_F(ScspCommon, SlotMonitor)
{
  ScspSlot &slot = Slot(0, 13);
  slot.currentAddress = 0x03456789;             // sample position 0x3456: CA 3
  slot.envState = ScspDecay2;
  slot.envVolume = 0x1000000;                   // EG = 31 - 8
  ScspChipWrite16(0, 0x408, uint16_t(13 << 11) | 0x07FF);
  EXPECT_EQ(ScspChipRead16(0, 0x408), (3 << 7) | (2 << 5) | 23);
  // MSLC is lost: the next read monitors slot 0.
  EXPECT_EQ(ScspChipRead16(0, 0x408), 31);
}

TEST_F(ScspCommon, SecondChipHasNoTimersOrInterruptLogic)
{
  ScspChipWrite16(0, 0x422, 0x01C8);
  ScspChipWrite16(1, 0x418, 0x0000);
  ScspChipWrite16(1, 0x424, 0x0040);
  EXPECT_EQ(g_scsp.timerCount[0], 0xFFFF);
  EXPECT_EQ(g_scsp.timerALevel, 0);
  EXPECT_EQ(ScspChipRead16(1, 0x418), 0x0000);  // stored only
  ScspChipWrite16(1, 0x422, 0x01C0);
  EXPECT_EQ(Scipd(), 0x01C0);
}

TEST_F(ScspCommon, RingBufferBaseAndLength)
{
  ScspChipWrite16(1, 0x402, uint16_t((1 << 7) | 0x15));
  EXPECT_EQ(g_scsp.chips[1].dsp.rbp, 0x15u);
  EXPECT_EQ(g_scsp.chips[1].dsp.rbl, 16384u);
  ScspChipWrite8(1, 0x402, 0x01);               // high byte: RBL bit 8
  EXPECT_EQ(g_scsp.chips[1].dsp.rbl, 65536u);
  ScspChipWrite8(1, 0x403, 0x03);               // low byte: RBP, RBL bit 7 clear
  EXPECT_EQ(g_scsp.chips[1].dsp.rbp, 3u);
  EXPECT_EQ(g_scsp.chips[1].dsp.rbl, 32768u);
  EXPECT_EQ(g_scsp.chips[0].dsp.rbl, 8192u);
}

TEST_F(ScspCommon, MainCpuInterruptRegisters)
{
  ScspChipWrite16(0, 0x42A, 0x1234);
  EXPECT_EQ(ScspChipRead16(0, 0x42A), 0x1234);
  ScspChipWrite8(0, 0x42A, 0x56);
  EXPECT_EQ(ScspChipRead16(0, 0x42A), 0x5634);
  // Nothing sets the main CPU's pending bits; MCIPD reads them.
  ScspChipWrite16(0, 0x42C, 0xFFFF);
  EXPECT_EQ(ScspChipRead16(0, 0x42C), 0);
}

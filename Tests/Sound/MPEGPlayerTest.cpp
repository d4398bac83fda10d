// The MPEG player over a fake decoder: streams, draining and decoding on
// demand, mono and stereo, the loop window, seeking, halting, the end of a
// window with and without looping, and decoder calls that consume nothing.

#include "Sound/MPEG.h"

#include "Sound/MPEGFakeDecoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
  using MpegTest::AddFrame;

  struct Output
  {
    std::vector<int16_t> left, right;
  };

  Output Fill(int count)
  {
    Output out{std::vector<int16_t>(size_t(count), 0x5A5A), std::vector<int16_t>(size_t(count), 0x5A5A)};
    MpegFillSamples(out.left.data(), out.right.data(), count);
    return out;
  }

  std::vector<int16_t> Ramp(int base, int from, int count, int sign = 1)
  {
    std::vector<int16_t> v;
    for (int i = from; i < from + count; ++i)
      v.push_back(int16_t(sign * (base * 100 + i)));
    return v;
  }

  std::vector<int16_t> Join(std::vector<int16_t> a, const std::vector<int16_t> &b)
  {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }

  TEST(MpegPlayer, MonoFeedsBothChannelsAndStereoKeepsItsOrder)
  {
    MpegTest::FakeDecoderScope fake;
    std::vector<uint8_t> stream;
    AddFrame(stream, 10, 1, 5, 1);
    AddFrame(stream, 10, 2, 5, 2);
    AddFrame(stream, 10, 1, 5, 3);
    MpegOpenStream(stream.data(), int(stream.size()), false);
    EXPECT_TRUE(MpegHasStream());

    const Output out = Fill(10);
    EXPECT_EQ(Join(Ramp(1, 0, 5), Ramp(2, 0, 5)), out.left);
    EXPECT_EQ(Join(Ramp(1, 0, 5), Ramp(2, 0, 5, -1)), out.right);
  }

  TEST(MpegPlayer, DecodesOnlyWhenTheDrainedSamplesRunOut)
  {
    MpegTest::FakeDecoderScope fake;
    std::vector<uint8_t> stream;
    AddFrame(stream, 8, 1, 10, 1);
    AddFrame(stream, 8, 1, 10, 2);
    AddFrame(stream, 8, 1, 10, 3);
    MpegOpenStream(stream.data(), int(stream.size()), false);

    EXPECT_EQ(Ramp(1, 0, 3), Fill(3).left);
    EXPECT_EQ(1u, fake.log.calls.size());
    EXPECT_EQ(8, MpegStreamOffset());
    EXPECT_EQ(Ramp(1, 3, 7), Fill(7).left);
    EXPECT_EQ(1u, fake.log.calls.size());
    EXPECT_EQ(Join(Ramp(2, 0, 10), Ramp(3, 0, 2)), Fill(12).left);
    EXPECT_EQ(3u, fake.log.calls.size());
    // Each call sees the rest of the window from its frame on.
    EXPECT_EQ(stream.data() + 16, fake.log.calls[2].data);
    EXPECT_EQ(8u, fake.log.calls[2].available);
  }

  TEST(MpegPlayer, WindowWithoutLoopEndsInSilence)
  {
    MpegTest::FakeDecoderScope fake;
    std::vector<uint8_t> stream;
    AddFrame(stream, 8, 1, 4, 1);
    AddFrame(stream, 8, 1, 4, 2);
    MpegOpenStream(stream.data(), int(stream.size()), false);

    Output out = Fill(12);
    EXPECT_EQ(Join(Join(Ramp(1, 0, 4), Ramp(2, 0, 4)), std::vector<int16_t>(4, 0)), out.left);
    EXPECT_EQ(out.left, out.right);
    EXPECT_EQ(16, MpegStreamOffset());
    out = Fill(5);
    EXPECT_EQ(std::vector<int16_t>(5, 0), out.left);
    EXPECT_EQ(std::vector<int16_t>(5, 0), out.right);
    EXPECT_TRUE(MpegHasStream());  // still set; it just has nothing more
  }

  TEST(MpegPlayer, LoopingWindowRestartsWhenFewerThanFourBytesRemain)
  {
    MpegTest::FakeDecoderScope fake;
    std::vector<uint8_t> stream;
    AddFrame(stream, 8, 1, 3, 1);
    AddFrame(stream, 8, 1, 3, 2);
    stream.insert(stream.end(), {0xEE, 0xEE, 0xEE, 0xEE});  // offset 16 = length - 4: the end
    MpegOpenStream(stream.data(), int(stream.size()), true);

    const Output out = Fill(9);
    EXPECT_EQ(Join(Join(Ramp(1, 0, 3), Ramp(2, 0, 3)), Ramp(1, 0, 3)), out.left);
    EXPECT_EQ(8, MpegStreamOffset());
    EXPECT_EQ(3u, fake.log.calls.size());
    EXPECT_EQ(stream.data(), fake.log.calls[2].data);

    // With 5 bytes left after the second frame the window goes on: the next
    // decode looks at them (nothing there) and then restarts.
    std::vector<uint8_t> longer;
    AddFrame(longer, 8, 1, 3, 1);
    AddFrame(longer, 8, 1, 3, 2);
    longer.insert(longer.end(), 5, 0x00);
    fake.log.calls.clear();
    MpegOpenStream(longer.data(), int(longer.size()), true);
    EXPECT_EQ(Join(Join(Ramp(1, 0, 3), Ramp(2, 0, 3)), Ramp(1, 0, 3)), Fill(9).left);
    ASSERT_EQ(4u, fake.log.calls.size());
    EXPECT_EQ(longer.data() + 16, fake.log.calls[2].data);
    EXPECT_EQ(longer.data(), fake.log.calls[3].data);
  }

  TEST(MpegPlayer, LoopWindowMoveKeepsTheReadPosition)
  {
    MpegTest::FakeDecoderScope fake;
    std::vector<uint8_t> rom;
    for (int i = 0; i < 0x1200 / 16; ++i)
      AddFrame(rom, 16, 1, 2, uint8_t(i % 100));
    const uint8_t *start = rom.data() + 0x1000;
    MpegOpenStream(start, 0x200, false);
    Fill(4);  // two frames
    EXPECT_EQ(32, MpegStreamOffset());
    const int createdBefore = fake.log.created;

    // The window's start moves 0x1000 bytes down; the offset grows by 0x1000.
    MpegSetLoopWindow(rom.data(), 0x1200, true);
    EXPECT_EQ(0x1000 + 32, MpegStreamOffset());
    EXPECT_EQ(createdBefore, fake.log.created);  // same decoder
    EXPECT_EQ(Ramp((0x1000 / 16 + 2) % 100, 0, 2), Fill(2).left);
    EXPECT_EQ(start + 32, fake.log.calls.back().data);
    EXPECT_EQ(size_t(0x1200 - 0x1000 - 32), fake.log.calls.back().available);

    // Moving it up past the read position gives a negative offset, still
    // reading from the same place.
    MpegSetLoopWindow(rom.data() + 0x1100, 0x100, true);
    EXPECT_EQ(0x1000 + 48 - 0x1100, MpegStreamOffset());
    Fill(2);
    EXPECT_EQ(start + 48, fake.log.calls.back().data);
    EXPECT_EQ(size_t(0x1100 + 0x100 - 0x1000 - 48), fake.log.calls.back().available);
  }

  TEST(MpegPlayer, SeekHaltAndReopen)
  {
    MpegTest::FakeDecoderScope fake;
    std::vector<uint8_t> stream;
    for (uint8_t i = 0; i < 4; ++i)
      AddFrame(stream, 8, 2, 2, i);
    MpegOpenStream(stream.data(), int(stream.size()), false);
    EXPECT_EQ(1, fake.log.created);
    MpegSeek(24);
    EXPECT_EQ(24, MpegStreamOffset());
    EXPECT_EQ(Ramp(3, 0, 2), Fill(2).left);

    MpegHalt();
    EXPECT_FALSE(MpegHasStream());
    const size_t calls = fake.log.calls.size();
    EXPECT_EQ(std::vector<int16_t>(3, 0), Fill(3).left);
    EXPECT_EQ(calls, fake.log.calls.size());

    // A new stream starts at its beginning with a fresh decoder and nothing
    // left of the previous frame.
    MpegOpenStream(stream.data() + 8, 16, false);
    EXPECT_TRUE(MpegHasStream());
    EXPECT_EQ(2, fake.log.created);
    EXPECT_EQ(0, MpegStreamOffset());
    EXPECT_EQ(Join(Ramp(1, 0, 2), Ramp(2, 0, 2)), Fill(4).left);
  }

  TEST(MpegPlayer, DecoderThatConsumesNothingEndsTheWindow)
  {
    MpegTest::FakeDecoderScope fake;
    std::vector<uint8_t> stream;
    AddFrame(stream, 8, 1, 2, 1);
    stream.insert(stream.end(), {0, 0, 0, 0, 0, 0, 0, 0});  // consumes nothing
    AddFrame(stream, 8, 1, 2, 2);
    MpegOpenStream(stream.data(), int(stream.size()), false);
    EXPECT_EQ(Join(Ramp(1, 0, 2), std::vector<int16_t>(4, 0)), Fill(6).left);
    EXPECT_EQ(int(stream.size()), MpegStreamOffset());
    EXPECT_EQ(2u, fake.log.calls.size());

    // Looping over a window where nothing decodes ends too, in silence.
    std::vector<uint8_t> nothing(64, 0);
    MpegOpenStream(nothing.data(), int(nothing.size()), true);
    fake.log.calls.clear();
    EXPECT_EQ(std::vector<int16_t>(100, 0), Fill(100).left);
    EXPECT_LE(fake.log.calls.size(), 2u);
  }

  TEST(MpegPlayer, LoopOfFramesWithoutSamplesEnds)
  {
    MpegTest::FakeDecoderScope fake;
    std::vector<uint8_t> stream;
    for (int i = 0; i < 4; ++i)
      AddFrame(stream, 8, 0, 0, 0);  // consumed, nothing decoded
    MpegOpenStream(stream.data(), int(stream.size()), true);
    EXPECT_EQ(std::vector<int16_t>(50, 0), Fill(50).left);
    EXPECT_LE(fake.log.calls.size(), 8u);

    // An undecodable frame among good ones is passed over.
    std::vector<uint8_t> mixed;
    AddFrame(mixed, 8, 1, 2, 1);
    AddFrame(mixed, 8, 0, 0, 0);
    AddFrame(mixed, 8, 1, 2, 3);
    MpegOpenStream(mixed.data(), int(mixed.size()), false);
    EXPECT_EQ(Join(Ramp(1, 0, 2), Ramp(3, 0, 2)), Fill(4).left);
  }

  TEST(MpegPlayer, DecoderClaimingMoreThanTheWindowEndsIt)
  {
    MpegTest::FakeDecoderScope fake;
    std::vector<uint8_t> stream(32, 0x44);
    fake.log.overstateBy = 100;
    MpegOpenStream(stream.data(), 32, true);
    EXPECT_EQ(std::vector<int16_t>(20, 0), Fill(20).left);
    EXPECT_EQ(32, MpegStreamOffset());
  }

  TEST(MpegPlayer, EmptyAndNegativeWindowsAreSilent)
  {
    MpegTest::FakeDecoderScope fake;
    std::vector<uint8_t> stream;
    AddFrame(stream, 8, 1, 2, 1);
    for (int length : {0, -1, -1000000})
    {
      SCOPED_TRACE(length);
      for (bool looping : {false, true})
      {
        MpegOpenStream(stream.data(), length, looping);
        fake.log.calls.clear();
        EXPECT_EQ(std::vector<int16_t>(10, 0), Fill(10).left);
        EXPECT_TRUE(fake.log.calls.empty());
      }
    }
    // The window set to end before the read position.
    MpegOpenStream(stream.data(), 8, false);
    MpegSetLoopWindow(stream.data(), -5, true);
    fake.log.calls.clear();
    EXPECT_EQ(std::vector<int16_t>(10, 0), Fill(10).left);
    EXPECT_TRUE(fake.log.calls.empty());
  }

  // Offsets come back from state files: a position outside every window
  // given since the stream was opened reads nothing.
  TEST(MpegPlayer, SeekOutsideTheWindowsReadsNothing)
  {
    MpegTest::FakeDecoderScope fake;
    std::vector<uint8_t> rom;
    for (uint8_t i = 0; i < 40; ++i)
      AddFrame(rom, 10, 1, 2, i);
    MpegOpenStream(rom.data() + 100, 100, false);
    for (int offset : {-1, -100, -1000000, 100, 5000})
    {
      SCOPED_TRACE(offset);
      MpegSeek(offset);
      EXPECT_EQ(std::vector<int16_t>(4, 0), Fill(4).left);
      EXPECT_TRUE(fake.log.calls.empty());
    }
    // A loop window above the opened stream keeps the stream's bytes
    // readable: a negative offset into them plays.
    MpegOpenStream(rom.data() + 100, 100, false);
    MpegSetLoopWindow(rom.data() + 150, 50, true);
    MpegSeek(-50);
    EXPECT_EQ(Ramp(10, 0, 2), Fill(2).left);
    ASSERT_EQ(1u, fake.log.calls.size());
    EXPECT_EQ(rom.data() + 100, fake.log.calls[0].data);
    EXPECT_EQ(100u, fake.log.calls[0].available);
    // One byte lower is outside: that reads as the end of the window, so
    // the looping window starts again.
    MpegSeek(-51);
    EXPECT_EQ(Ramp(15, 0, 2), Fill(2).left);
    ASSERT_EQ(2u, fake.log.calls.size());
    EXPECT_EQ(rom.data() + 150, fake.log.calls[1].data);
  }

  TEST(MpegPlayer, NonPositiveCountWritesNothing)
  {
    MpegTest::FakeDecoderScope fake;
    std::vector<uint8_t> stream;
    AddFrame(stream, 8, 1, 2, 1);
    MpegOpenStream(stream.data(), 8, false);
    int16_t left = 7, right = 7;
    MpegFillSamples(&left, &right, 0);
    MpegFillSamples(&left, &right, -3);
    EXPECT_EQ(7, left);
    EXPECT_EQ(7, right);
    EXPECT_TRUE(fake.log.calls.empty());
  }
}

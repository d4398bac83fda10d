// The MPEG player before any stream was opened, in a program of its own so
// that no other test has opened one: nothing plays, and a loop window set
// then only records the window.

#include "Sound/MPEG.h"

#include "Sound/MPEGFakeDecoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
  TEST(MpegPlayerStart, NoStreamUntilOneIsOpened)
  {
    MpegTest::FakeDecoderScope fake;
    EXPECT_FALSE(MpegHasStream());
    EXPECT_EQ(0, MpegStreamOffset());
    std::vector<int16_t> left(8, 9), right(8, 9);
    MpegFillSamples(left.data(), right.data(), 8);
    EXPECT_EQ(std::vector<int16_t>(8, 0), left);
    EXPECT_EQ(std::vector<int16_t>(8, 0), right);

    std::vector<uint8_t> rom;
    MpegTest::AddFrame(rom, 8, 1, 4, 1);
    MpegTest::AddFrame(rom, 8, 1, 4, 2);
    MpegSetLoopWindow(rom.data() + 8, 8, true);
    EXPECT_FALSE(MpegHasStream());
    EXPECT_EQ(0, MpegStreamOffset());
    MpegFillSamples(left.data(), right.data(), 8);
    EXPECT_EQ(std::vector<int16_t>(8, 0), left);
    EXPECT_TRUE(fake.log.calls.empty());

    // Opening a stream plays it; the loop window set then moves it.
    MpegOpenStream(rom.data(), 16, false);
    EXPECT_TRUE(MpegHasStream());
    MpegFillSamples(left.data(), right.data(), 2);
    EXPECT_EQ(100, left[0]);
    MpegSetLoopWindow(rom.data() + 8, 8, true);
    EXPECT_EQ(0, MpegStreamOffset());  // 8 bytes read, start moved up by 8
    MpegFillSamples(left.data(), right.data(), 4);
    EXPECT_EQ((std::vector<int16_t>{102, 103, 200, 201}), std::vector<int16_t>(left.begin(), left.begin() + 4));
  }
}

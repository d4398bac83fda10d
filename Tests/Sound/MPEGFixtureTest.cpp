// The libmpg123 decoder and the player on real MPEG files (Tests/Sound/
// Fixtures, made by make-mpeg-fixtures.sh from generated tones): frame by
// frame decoding, decoding from any byte offset, and the pitch of a 440 Hz
// tone after the player and the resampler.

#include "Sound/MPEG.h"
#include "Sound/MPEGDecoder.h"
#include "Sound/MPEGFrame.h"

#include "Sound/MPEGTestSupport.h"
#include "Util/NewConfig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
  struct Fixture
  {
    const char *file;
    int layer;
    int sampleRate;
    int channels;
    size_t frameBytes;
    int frameSamples;
    // Every byte offset resynchronises at the next frame. Not so where the
    // encoder filled the ends of frames with the same bytes frame after
    // frame: such a pattern can read as a header whose frame length lands
    // on the same pattern again, which confirms it.
    bool exactResync;
  };

  const Fixture kFixtures[] = {
    {"l2-mono-32k.mp2", 2, 32000, 1, 288, 1152, true},
    {"l2-stereo-32k.mp2", 2, 32000, 2, 576, 1152, true},
    {"l3-mono-32k.mp3", 3, 32000, 1, 216, 1152, true},
    {"l3-stereo-32k.mp3", 3, 32000, 2, 432, 1152, false},  // the quiet tail is padded
    {"l3-mono-16k.mp3", 3, 16000, 1, 144, 576, true},
  };

  struct Decoded
  {
    std::vector<float> left, right;
  };

  TEST(MpegLibraryDecoder, DecodesEachFixtureFrameByFrame)
  {
    for (const Fixture &f : kFixtures)
    {
      SCOPED_TRACE(f.file);
      const std::vector<uint8_t> bytes = MpegTest::ReadFixture(f.file);
      ASSERT_FALSE(bytes.empty());
      ASSERT_EQ(0u, bytes.size() % f.frameBytes);
      MpegTest::GuardedWindow window(bytes.size());
      ASSERT_TRUE(window.Valid());
      const uint8_t *data = window.Place(bytes, true);

      MpegFrameHeader header;
      ASSERT_TRUE(MpegParseHeader(data, &header));
      EXPECT_EQ(f.layer, header.layer);
      EXPECT_EQ(f.sampleRate, header.sampleRate);
      EXPECT_EQ(f.channels, header.channels);

      auto decoder = MpegCreateLibraryDecoder();
      ASSERT_NE(nullptr, decoder);
      std::vector<int16_t> pcm(kMpegMaxFrameSamples * 2);
      Decoded decoded;
      size_t offset = 0;
      while (offset < bytes.size())
      {
        const MpegDecodedFrame frame = decoder->DecodeFrame(data + offset, bytes.size() - offset, pcm.data());
        ASSERT_EQ(f.frameBytes, frame.consumed) << "at " << offset;
        ASSERT_EQ(f.frameSamples, frame.samples) << "at " << offset;
        ASSERT_EQ(f.channels, frame.channels) << "at " << offset;
        for (int i = 0; i < frame.samples; ++i)
        {
          decoded.left.push_back(pcm[size_t(i * f.channels)]);
          decoded.right.push_back(pcm[size_t(i * f.channels + f.channels - 1)]);
        }
        offset += frame.consumed;
      }
      EXPECT_EQ(0u, decoder->DecodeFrame(data + offset, 0, pcm.data()).consumed);

      // The tone itself, away from the encoder's start and end.
      const size_t from = size_t(f.sampleRate) / 10, to = size_t(f.sampleRate) * 4 / 10;
      EXPECT_NEAR(440.0, MpegTest::MeasureFrequency(decoded.left, f.sampleRate, from, to), 0.05);
      if (f.channels == 2)
      {
        EXPECT_NEAR(660.0, MpegTest::MeasureFrequency(decoded.right, f.sampleRate, from, to), 0.05);
      }
    }
  }

  // From any byte offset the decoder skips to the next frame and decodes it;
  // consumed counts the skipped bytes. Past the last frame's start nothing
  // whole is left. Decoding on from there uses up the window exactly.
  TEST(MpegLibraryDecoder, DecodesFromAnyByteOffset)
  {
    const bool sanitized = std::getenv("VELMORANTE_SANITIZED") != nullptr;
    for (const Fixture &f : kFixtures)
    {
      SCOPED_TRACE(f.file);
      const std::vector<uint8_t> bytes = MpegTest::ReadFixture(f.file);
      ASSERT_FALSE(bytes.empty());
      MpegTest::GuardedWindow window(bytes.size());
      const uint8_t *data = window.Place(bytes, true);
      std::vector<int16_t> pcm(kMpegMaxFrameSamples * 2);
      auto decoder = MpegCreateLibraryDecoder();
      ASSERT_NE(nullptr, decoder);
      int exact = 0, offsets = 0;
      for (size_t offset = 0; offset < bytes.size(); offset += sanitized ? 5 : 1)
      {
        const size_t next = (offset + f.frameBytes - 1) / f.frameBytes * f.frameBytes;
        const MpegDecodedFrame frame = decoder->DecodeFrame(data + offset, bytes.size() - offset, pcm.data());
        if (next >= bytes.size())
        {
          ASSERT_EQ(0u, frame.consumed) << "at " << offset;
          continue;
        }
        ++offsets;
        ASSERT_GT(frame.consumed, 0u) << "at " << offset;
        ASSERT_LE(frame.consumed, bytes.size() - offset) << "at " << offset;
        // Layer III may lack the bits of earlier frames after a jump; the
        // frame still decodes to its full length.
        ASSERT_GT(frame.samples, 0) << "at " << offset;
        if (frame.consumed == next - offset + f.frameBytes && frame.samples == f.frameSamples)
          ++exact;
        else if (f.exactResync)
          FAIL() << "resynchronised wrongly at " << offset << ": consumed " << frame.consumed;
      }
      EXPECT_GT(exact, offsets * 9 / 10);

      for (size_t offset = 0; offset < bytes.size(); offset += sanitized ? 61 : 7)
      {
        size_t position = offset;
        for (;;)
        {
          const MpegDecodedFrame frame = decoder->DecodeFrame(data + position, bytes.size() - position, pcm.data());
          if (frame.consumed == 0)
            break;
          position += frame.consumed;
        }
        if (offset <= bytes.size() - f.frameBytes)
        {
          ASSERT_EQ(bytes.size(), position) << "from " << offset;
        }
      }
    }
  }

  // The player with the library decoder and the resampler, fed as a board
  // feeds them: the input rate is 44,100 x 185 / 256 Hz, so a 440 Hz tone
  // recorded at 32 kHz plays at 440 x 31,869.14 / 32,000 = 438.20 Hz.
  TEST(MpegPlayerPitch, ToneAfterTheResamplerHasTheExpectedPitch)
  {
    const double inputRate = 44100.0 * 185.0 / 256.0;
    for (const Fixture &f : kFixtures)
    {
      if (f.sampleRate != 32000)
        continue;
      SCOPED_TRACE(f.file);
      const std::vector<uint8_t> bytes = MpegTest::ReadFixture(f.file);
      ASSERT_FALSE(bytes.empty());
      Util::Config::Node config("Global");
      config.Set("MusicVolume", std::string("100"));
      DsbResampler resampler(config);
      DsbResamplerReset(resampler);
      MpegOpenStream(bytes.data(), int(bytes.size()), false);
      ASSERT_TRUE(MpegHasStream());

      std::vector<int16_t> inLeft(802), inRight(802);
      std::vector<float> outLeft(kDsbOutputSamples), outRight(kDsbOutputSamples);
      Decoded played;
      int retained = 0;
      for (int frame = 0; frame < 30; ++frame)  // 30 x 531 samples: just under half a second
      {
        MpegFillSamples(inLeft.data() + retained, inRight.data() + retained, kDsbInputSamples - retained);
        std::fill(outLeft.begin(), outLeft.end(), 0.0f);
        std::fill(outRight.begin(), outRight.end(), 0.0f);
        retained = DsbResampleMix(resampler, outLeft.data(), outRight.data(), inLeft.data(), inRight.data(), 255, 255);
        played.left.insert(played.left.end(), outLeft.begin(), outLeft.end());
        played.right.insert(played.right.end(), outRight.begin(), outRight.end());
      }
      const size_t from = 4410, to = 4410 * 4;
      const double expectedLeft = 440.0 * inputRate / 32000.0;
      EXPECT_NEAR(438.20, expectedLeft, 0.01);
      EXPECT_NEAR(expectedLeft, MpegTest::MeasureFrequency(played.left, 44100.0, from, to), 0.05);
      const double expectedRight = (f.channels == 2 ? 660.0 : 440.0) * inputRate / 32000.0;
      EXPECT_NEAR(expectedRight, MpegTest::MeasureFrequency(played.right, 44100.0, from, to), 0.05);
      MpegHalt();
    }
  }
}

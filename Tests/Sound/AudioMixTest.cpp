// The host audio output's arithmetic without a device: the format worked out
// from the settings, the mixing table and the sample conversion.

#include "Sound/Audio.h"

#include "Sound/AudioTestSupport.h"
#include "Util/RecordingLogger.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
  using GAT = GameAudioType;

  // The channel count is the smaller of two values: the setting, after it is brought to 1, 2 or 4,
  // and what the layout can supply. A Stereo game with "4" gets 2, and a quad game with "1" gets
  // 1.
  TEST(HostAudioFormat, ChannelsFollowTheSettingLimitedByTheLayout)
  {
    struct Case
    {
      GAT layout;
      const char *setting;
      int channels;
      bool notice;  // the setting is not a supported count
    };
    // The notice depends on the setting alone. Mono with "4" is cut to 1 silently because 4 is a
    // supported count, while Mono with "0" is reported. A setting of 3 lies equally far from 2 and
    // 4 and goes down to 2.
    const Case cases[] = {
      {GAT::Mono, "4", 1, false},
      {GAT::Stereo, "4", 2, false},
      {GAT::StereoReversed, "4", 2, false},
      {GAT::QuadFrontRear, "4", 4, false},
      {GAT::QuadRearFrontReversed, "4", 4, false},
      {GAT::QuadMix, "2", 2, false},
      {GAT::Stereo, "1", 1, false},
      {GAT::QuadFrontRear, "1", 1, false},
      // Unsupported counts become the nearest supported one.
      {GAT::QuadFrontRear, "0", 1, true},
      {GAT::QuadFrontRear, "-3", 1, true},
      {GAT::QuadFrontRear, "3", 2, true},
      {GAT::QuadMix, "5", 4, true},
      {GAT::QuadMix, "1000000", 4, true},
      {GAT::Stereo, "3", 2, true},
      {GAT::Mono, "0", 1, true},
    };
    for (const Case &c : cases)
    {
      SCOPED_TRACE(std::string("layout ") + std::to_string(int(c.layout)) + " NbSoundChannels " + c.setting);
      auto config = AudioTest::DefaultConfig();
      config->Set("NbSoundChannels", std::string(c.setting));
      // The capture has to exist before GetHostAudioFormat runs, and a new one per case keeps the
      // count below to that single call.
      CLogCapture log;
      const HostAudioFormat format = GetHostAudioFormat(*config, c.layout);
      EXPECT_EQ(c.channels, format.channels);
      // A sample here means one 16-bit value for every channel, so four channels take 8 bytes.
      EXPECT_EQ(uint32_t(c.channels) * 2, format.bytesPerSample);
      EXPECT_EQ(c.notice ? 1u : 0u, log.Info().size());
      EXPECT_TRUE(log.Errors().empty());
    }
  }

  TEST(HostAudioFormat, UnsupportedChannelCountIsReported)
  {
    auto config = AudioTest::DefaultConfig();
    config->Set("NbSoundChannels", std::string("3"));
    CLogCapture log;
    GetHostAudioFormat(*config, GAT::QuadFrontRear);
    // This must be an ASSERT, since the next check indexes the first entry and an empty log has
    // none.
    ASSERT_EQ(1u, log.Info().size());
    EXPECT_EQ("NbSoundChannels 3 is not supported (1, 2 or 4); using 2.", log.Info()[0]);
  }

  // The result is 44100 divided by SoundFreq with the fraction dropped, after the frequency is
  // limited to 45 to 75. The default 57.6 gives 765.625, hence 765.
  TEST(HostAudioFormat, SamplesPerFrameFromSoundFreq)
  {
    // The limits show as 44100 / 45 = 980 and 44100 / 75 = 588, so "30" and "-1" end at 980 and
    // "100" at 588. "nan" is not caught by either limit and gives the same 765 as the default.
    const std::pair<const char *, uint32_t> cases[] = {
      {"57.6", 765}, {"60", 735}, {"100", 588}, {"30", 980}, {"75", 588}, {"75.5", 588},
      {"45", 980},   {"44.9", 980}, {"50", 882}, {"-1", 980}, {"nan", 765},
    };
    for (const auto &[setting, samples] : cases)
    {
      SCOPED_TRACE(setting);
      auto config = AudioTest::DefaultConfig();
      config->Set("SoundFreq", std::string(setting));
      EXPECT_EQ(samples, GetHostAudioFormat(*config, GAT::QuadFrontRear).samplesPerFrame);
    }
  }

  // The frame size follows from the two settings and the layout together, while the ring length
  // depends on the channel count alone: 8820 samples, which is 0.2 seconds at 44100 Hz.
  TEST(HostAudioFormat, RingSizesAndInitialSilence)
  {
    struct Case
    {
      const char *channels;
      const char *soundFreq;
      GAT layout;
      uint32_t frameBytes, latencyBytes, ringLength, initialWrite;
    };
    // Out-of-range frequencies are limited before the sizes are worked out. "30" acts as 45, so
    // mono frames are 980 x 2 = 1960 bytes, and "100" acts as 75, so quad frames are 588 x 8 =
    // 4704 bytes.
    const Case cases[] = {
      // 4 channels at the default: 7 frames of 6120 bytes of silence.
      {"4", "57.6", GAT::QuadFrontRear, 6120, 70560, 70560, 42840},
      {"2", "57.6", GAT::Stereo, 3060, 35280, 35280, 21420},
      {"2", "60", GAT::Stereo, 2940, 35280, 35280, 20580},
      {"1", "30", GAT::Mono, 1960, 17640, 17640, 9800},
      {"4", "100", GAT::QuadMix, 4704, 70560, 70560, 37632},
    };
    for (const Case &c : cases)
    {
      SCOPED_TRACE(std::string(c.channels) + " channels, SoundFreq " + c.soundFreq);
      auto config = AudioTest::DefaultConfig();
      config->Set("NbSoundChannels", std::string(c.channels));
      config->Set("SoundFreq", std::string(c.soundFreq));
      const HostAudioFormat format = GetHostAudioFormat(*config, c.layout);
      EXPECT_EQ(c.frameBytes, format.frameBytes);
      EXPECT_EQ(c.latencyBytes, format.latencyBytes);
      EXPECT_EQ(c.ringLength, format.ringLength);
      EXPECT_EQ(c.initialWrite, format.initialWritePosition);
      // The initial silence is a whole number of frames, for example 5 x 1960 = 9800 in the mono
      // case.
      EXPECT_EQ(0u, format.initialWritePosition % format.frameBytes);
    }
  }

  // Each balance lowers one side and leaves the other at 1. A channel's gain is the product of its
  // left/right factor and its front/rear factor.
  TEST(HostAudioFormat, BalanceGains)
  {
    struct Case
    {
      const char *leftRight;
      const char *frontRear;
      float fl, fr, rl, rr;
    };
    // With "50" and "-50" the right side and the front are both halved, so front right gets 0.5 x
    // 0.5 = 0.25 and rear left stays at 1. Values beyond 100 either way are limited, which keeps a
    // gain from going negative.
    const Case cases[] = {
      {"0.0", "0.0", 1.0f, 1.0f, 1.0f, 1.0f},
      {"50", "0", 1.0f, 0.5f, 1.0f, 0.5f},   // a positive left/right balance lowers the right channels
      {"250", "0", 1.0f, 0.0f, 1.0f, 0.0f},  // acts as 100
      {"100", "0", 1.0f, 0.0f, 1.0f, 0.0f},
      {"-50", "0", 0.5f, 1.0f, 0.5f, 1.0f},
      {"-100.5", "0", 0.0f, 1.0f, 0.0f, 1.0f},
      {"0", "50", 1.0f, 1.0f, 0.5f, 0.5f},  // a positive front/rear balance lowers the rear channels
      {"0", "-100", 0.0f, 0.0f, 1.0f, 1.0f},
      {"50", "-50", 0.5f, 0.25f, 1.0f, 0.5f},
      {"nan", "0", 1.0f, 0.0f, 1.0f, 0.0f},  // not below 100
    };
    for (const Case &c : cases)
    {
      SCOPED_TRACE(std::string("BalanceLeftRight ") + c.leftRight + ", BalanceFrontRear " + c.frontRear);
      auto config = AudioTest::DefaultConfig();
      config->Set("BalanceLeftRight", std::string(c.leftRight));
      config->Set("BalanceFrontRear", std::string(c.frontRear));
      const HostAudioFormat format = GetHostAudioFormat(*config, GAT::QuadFrontRear);
      EXPECT_FLOAT_EQ(c.fl, format.gains[0]);
      EXPECT_FLOAT_EQ(c.fr, format.gains[1]);
      EXPECT_FLOAT_EQ(c.rl, format.gains[2]);
      EXPECT_FLOAT_EQ(c.rr, format.gains[3]);
    }
  }

  // Mixes a single sample. The address of each float parameter serves as a one-element input
  // array, so the count passed on must stay 1. Without gains, all four inputs count fully.
  std::vector<int16_t> Mix(int channels, GAT layout, bool flip, float fl, float fr, float rl, float rr,
                           const float gains[4] = nullptr)
  {
    static const float unity[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // The filler value makes an output channel that the mixer leaves unwritten show up as 0x5555
    // instead of a plausible 0.
    std::vector<int16_t> out(size_t(channels), int16_t(0x5555));
    MixHostAudioFrame(out.data(), 1, channels, layout, gains ? gains : unity, &fl, &fr, &rl, &rr, flip);
    return out;
  }

  // The inputs double from one to the next, so every sum of a pair is different and a result shows
  // which inputs went into it.
  TEST(HostAudioMix, TableByChannelsLayoutAndFlip)
  {
    // A = 1000, B = 2000, C = 4000, D = 8000.
    struct Case
    {
      int channels;
      GAT layout;
      bool flip;
      std::vector<int16_t> expected;
    };
    // One channel is the mean of all four, 15000 / 4 = 3750. Two channels are (A + C) / 2 and (B +
    // D) / 2. QuadMix on four channels gives (A + C) / 2, (A + D) / 2, (B + C) / 2 and (B + D) /
    // 2. Flip swaps left and right within each pair, so it cancels a reversed layout.
    const Case cases[] = {
      {1, GAT::Mono, false, {3750}},
      {1, GAT::QuadMix, true, {3750}},  // one channel: layout and flip not consulted
      {2, GAT::Stereo, false, {2500, 5000}},
      {2, GAT::Stereo, true, {5000, 2500}},
      {2, GAT::StereoReversed, false, {5000, 2500}},
      {2, GAT::StereoReversed, true, {2500, 5000}},
      {2, GAT::QuadFrontRear, false, {2500, 5000}},  // a quad game on two channels
      {2, GAT::QuadFrontRearReversed, false, {5000, 2500}},
      {2, GAT::QuadRearFrontReversed, true, {2500, 5000}},
      {4, GAT::QuadFrontRear, false, {1000, 2000, 4000, 8000}},
      {4, GAT::QuadFrontRear, true, {2000, 1000, 8000, 4000}},
      {4, GAT::QuadFrontRearReversed, false, {2000, 1000, 8000, 4000}},
      {4, GAT::QuadFrontRearReversed, true, {1000, 2000, 4000, 8000}},
      {4, GAT::QuadRearFront, false, {4000, 8000, 1000, 2000}},
      {4, GAT::QuadRearFront, true, {8000, 4000, 2000, 1000}},
      {4, GAT::QuadRearFrontReversed, false, {8000, 4000, 2000, 1000}},
      {4, GAT::QuadRearFrontReversed, true, {4000, 8000, 1000, 2000}},
      {4, GAT::QuadMix, false, {2500, 4500, 3000, 5000}},
      {4, GAT::QuadMix, true, {4500, 2500, 5000, 3000}},
    };
    for (const Case &c : cases)
    {
      SCOPED_TRACE(std::to_string(c.channels) + " channels, layout " + std::to_string(int(c.layout)) +
                   (c.flip ? ", flipped" : ""));
      EXPECT_EQ(c.expected, Mix(c.channels, c.layout, c.flip, 1000.0f, 2000.0f, 4000.0f, 8000.0f));
    }
  }

  TEST(HostAudioMix, GainsApplyToEachInputBeforeMixing)
  {
    const float gains[4] = {0.5f, 0.25f, 2.0f, 0.0f};
    EXPECT_EQ((std::vector<int16_t>{500, 500, 8000, 0}),
              Mix(4, GAT::QuadFrontRear, false, 1000.0f, 2000.0f, 4000.0f, 8000.0f, gains));
    // Scaled first, the inputs are 500, 500, 8000 and 0, so the left is (500 + 8000) / 2 = 4250
    // and the right 250. Gains 0 and 1 applied after mixing would give 1250 on both sides.
    EXPECT_EQ((std::vector<int16_t>{4250, 250}), Mix(2, GAT::Stereo, false, 1000.0f, 2000.0f, 4000.0f, 8000.0f, gains));
  }

  TEST(HostAudioMix, ConversionTruncatesTowardZeroAndClamps)
  {
    const float inf = std::numeric_limits<float>::infinity();
    // Converting a float beyond the int16_t range, or a NaN, is undefined in C++, so the mixer
    // must deal with these before the cast. NaN becomes silence.
    const std::pair<float, int16_t> cases[] = {
      {40000.0f, 32767}, {-40000.0f, -32768}, {1.9f, 1}, {-1.9f, -1}, {32767.9f, 32767}, {-32768.5f, -32768},
      {0.4f, 0},         {1e30f, 32767},      {-inf, -32768}, {std::nanf(""), 0},
    };
    for (const auto &[value, expected] : cases)
    {
      SCOPED_TRACE(value);
      // Quad front/rear passes the value through unchanged.
      EXPECT_EQ(expected, Mix(4, GAT::QuadFrontRear, false, value, 0.0f, 0.0f, 0.0f)[0]);
    }
  }

  TEST(HostAudioMix, SamplesAreInterleavedLittleEndian)
  {
    const float fl[3] = {1.0f, 258.0f, -2.0f};
    const float fr[3] = {-1.0f, 0.0f, 32767.0f};
    const float zero[3] = {};
    // Three samples of two channels, 12 bytes in all, the same size as the expected table.
    int16_t out[6];
    const float unity[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // Two channels halve front plus rear; double the inputs to keep them.
    float fl2[3], fr2[3];
    for (int i = 0; i < 3; ++i)
      fl2[i] = 2 * fl[i], fr2[i] = 2 * fr[i];
    MixHostAudioFrame(out, 3, 2, GAT::Stereo, unity, fl2, fr2, zero, zero, false);
    // In order left, right for each sample: 1, -1, 258, 0, -2, 32767. 258 is 0x0102, so its low
    // byte 0x02 comes first.
    const uint8_t expected[12] = {0x01, 0x00, 0xFF, 0xFF, 0x02, 0x01, 0x00, 0x00, 0xFE, 0xFF, 0xFF, 0x7F};
    EXPECT_EQ(0, std::memcmp(expected, out, sizeof(expected)));
  }
}

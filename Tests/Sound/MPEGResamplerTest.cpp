// The fixed-ratio resampler: unity gain at volume 255, the music volume's
// range, linear interpolation at 185/256 of an input sample per output
// sample carried across frames, the retained samples, a shared input buffer
// and reads that stay within the 535 input samples.

#include "Sound/MPEG.h"

#include "Util/NewConfig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
  struct Resample
  {
    explicit Resample(const char *musicVolume = "100") : config("Global"), resampler(config)
    {
      config.Set("MusicVolume", std::string(musicVolume));
    }

    Util::Config::Node config;
    DsbResampler resampler;
    std::vector<int16_t> inLeft = std::vector<int16_t>(kDsbInputSamples, 0);
    std::vector<int16_t> inRight = std::vector<int16_t>(kDsbInputSamples, 0);
    std::vector<float> outLeft = std::vector<float>(kDsbOutputSamples, 0.0f);
    std::vector<float> outRight = std::vector<float>(kDsbOutputSamples, 0.0f);

    int Run(int leftVolume = 255, int rightVolume = 255)
    {
      return DsbResampleMix(resampler, outLeft.data(), outRight.data(), inLeft.data(), inRight.data(), leftVolume,
                            rightVolume);
    }
  };

  TEST(DsbResampler, FirstSampleAfterResetIsTheFirstInputExactly)
  {
    Resample r;
    r.resampler.n = 5;
    r.resampler.e = 251;
    DsbResamplerReset(r.resampler);
    EXPECT_EQ(256, r.resampler.n);
    EXPECT_EQ(0, r.resampler.e);
    r.inLeft[0] = 12345;
    r.inLeft[1] = -20000;
    r.inRight[0] = -32768;
    r.inRight[1] = 32767;
    r.Run();
    EXPECT_EQ(12345.0f, r.outLeft[0]);
    EXPECT_EQ(-32768.0f, r.outRight[0]);
  }

  TEST(DsbResampler, MusicVolumeScalesTheMix)
  {
    struct Case
    {
      const char *musicVolume;
      float factor;
    };
    const Case cases[] = {{"0", 0.0f}, {"-20", 0.0f}, {"50", 0.5f}, {"100", 1.0f}, {"200", 2.0f}, {"250", 2.0f}};
    for (const Case &c : cases)
    {
      SCOPED_TRACE(c.musicVolume);
      Resample r(c.musicVolume);
      std::fill(r.inLeft.begin(), r.inLeft.end(), int16_t(1000));
      std::fill(r.inRight.begin(), r.inRight.end(), int16_t(-3000));
      std::fill(r.outLeft.begin(), r.outLeft.end(), 7.0f);  // mixed into, not replaced
      r.Run();
      for (int i = 0; i < kDsbOutputSamples; ++i)
      {
        ASSERT_FLOAT_EQ(7.0f + 1000.0f * c.factor, r.outLeft[size_t(i)]) << "sample " << i;
        ASSERT_FLOAT_EQ(-3000.0f * c.factor, r.outRight[size_t(i)]) << "sample " << i;
      }
    }
  }

  TEST(DsbResampler, ChannelVolumesApplyToTheirOwnChannel)
  {
    Resample r;
    std::fill(r.inLeft.begin(), r.inLeft.end(), int16_t(2550));
    std::fill(r.inRight.begin(), r.inRight.end(), int16_t(2550));
    r.Run(0, 51);
    EXPECT_EQ(0.0f, r.outLeft[100]);
    EXPECT_NEAR(510.0f, r.outRight[100], 0.01f);
  }

  // Inputs that follow a ramp come out at exactly 185/256 of an input sample
  // per output sample, across frames, when each frame tops the buffers up to
  // 535 samples after the retained ones as the boards do.
  TEST(DsbResampler, InterpolatesAlongTheInputAcrossFrames)
  {
    Resample r;
    int next = 0;  // the ramp's next value
    int retained = 0;
    std::vector<float> output;
    for (int frame = 0; frame < 6; ++frame)
    {
      for (int i = retained; i < kDsbInputSamples; ++i, ++next)
      {
        r.inLeft[size_t(i)] = int16_t(next);
        r.inRight[size_t(i)] = int16_t(-next);
      }
      std::fill(r.outLeft.begin(), r.outLeft.end(), 0.0f);
      std::fill(r.outRight.begin(), r.outRight.end(), 0.0f);
      retained = r.Run();
      EXPECT_GE(retained, 3);
      EXPECT_LE(retained, 5);
      EXPECT_EQ(256, r.resampler.n + r.resampler.e);
      // The retained samples are the unread end of the input, moved down.
      for (int i = 0; i < retained; ++i)
        ASSERT_EQ(next - retained + i, r.inLeft[size_t(i)]);
      for (int i = 0; i < kDsbOutputSamples; ++i)
        ASSERT_FLOAT_EQ(-r.outLeft[size_t(i)], r.outRight[size_t(i)]);
      output.insert(output.end(), r.outLeft.begin(), r.outLeft.end());
    }
    for (size_t i = 0; i < output.size(); ++i)
      ASSERT_NEAR(double(i) * 185.0 / 256.0, output[i], 1e-3 * (1.0 + double(i))) << "output sample " << i;
  }

  TEST(DsbResampler, SharedInputBufferIsMovedOnce)
  {
    Resample r;
    std::vector<int16_t> in(kDsbInputSamples);
    for (int i = 0; i < kDsbInputSamples; ++i)
      in[size_t(i)] = int16_t(i);
    const int retained =
      DsbResampleMix(r.resampler, r.outLeft.data(), r.outRight.data(), in.data(), in.data(), 255, 255);
    ASSERT_EQ(4, retained);
    EXPECT_EQ((std::vector<int16_t>{531, 532, 533, 534}), std::vector<int16_t>(in.begin(), in.begin() + 4));
    EXPECT_EQ(r.outLeft, r.outRight);
  }

  // Over every phase the weights go through, reads stay within the 535
  // samples (exactly sized buffers; the sanitizers see any overrun).
  TEST(DsbResampler, ReadsStayWithinTheInputOverEveryPhase)
  {
    Resample r;
    std::vector<bool> phases(257, false);
    for (int frame = 0; frame < 300; ++frame)
    {
      phases[size_t(r.resampler.n)] = true;
      auto left = std::make_unique<int16_t[]>(kDsbInputSamples);
      auto right = std::make_unique<int16_t[]>(kDsbInputSamples);
      std::fill(left.get(), left.get() + kDsbInputSamples, int16_t(1));
      std::fill(right.get(), right.get() + kDsbInputSamples, int16_t(1));
      const int retained =
        DsbResampleMix(r.resampler, r.outLeft.data(), r.outRight.data(), left.get(), right.get(), 255, 255);
      ASSERT_GE(retained, 3);
      ASSERT_LE(retained, 5);
      ASSERT_GE(r.resampler.n, 1);
      ASSERT_LE(r.resampler.n, 256);
    }
    EXPECT_EQ(256, std::count(phases.begin() + 1, phases.end(), true));
  }
}

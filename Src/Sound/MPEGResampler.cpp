/*
 * Mixes 16-bit music into float output buffers, adding to what they hold, while converting its
 * rate. The resampler keeps two interpolation weights between calls, so a block starts at the
 * fraction where the last one stopped, and unread input is moved to the front of its buffer.
 */
#include "Sound/MPEG.h"

#include "Util/NewConfig.h"

#include <algorithm>
#include <cstring>

void DsbResamplerReset(DsbResampler &resampler)
{
  resampler.n = 256;
  resampler.e = 0;
}

// Each output sample consumes 185/256 of an input sample (an input rate of
// 44,100 x 185 / 256, about 31,869 Hz), interpolated linearly in 1/256 steps.
int DsbResampleMix(DsbResampler &resampler, float *outLeft, float *outRight, int16_t *inLeft, int16_t *inRight,
                   int leftVolume, int rightVolume)
{
  int musicVolume = (*resampler.config)["MusicVolume"].ValueAs<int>();
  musicVolume = std::clamp(musicVolume, 0, 200);
  const float m = 0.01f * static_cast<float>(musicVolume);
  // 1 / 65,280: volume 255 times the weight total 256 is unity gain.
  const float leftGain = m * static_cast<float>(leftVolume) * 1.5318628e-5f;
  const float rightGain = m * static_cast<float>(rightVolume) * 1.5318628e-5f;

  int n = resampler.n;
  int e = resampler.e;
  int f = 0;
  for (int i = 0; i < kDsbOutputSamples; ++i)
  {
    outLeft[i] += leftGain * static_cast<float>(e * inLeft[f + 1] + n * inLeft[f]);
    outRight[i] += rightGain * static_cast<float>(e * inRight[f + 1] + n * inRight[f]);
    // n + e stays 256 and n stays within 1 to 256. From 256/0 the weights go to 71/185, then to
    // 142/114 with f one further on, since 71 is 256 - 185.
    if (n >= 186)
    {
      n -= 185;
      e += 185;
    }
    else
    {
      n += 71;
      e -= 71;
      f += 1;
    }
  }
  resampler.n = n;
  resampler.e = e;

  if (f >= kDsbInputSamples)
    return 0;
  const int retained = kDsbInputSamples - f;
  std::memmove(inLeft, inLeft + f, sizeof(int16_t) * static_cast<size_t>(retained));
  // Both sides may be the same buffer; moving it twice would drop samples.
  if (inRight != inLeft)
    std::memmove(inRight, inRight + f, sizeof(int16_t) * static_cast<size_t>(retained));
  return retained;
}

// The host audio output as the sound board tests see it: QueueAudioFrame
// records every frame. Defined here, it takes the place of the real output
// when the test program is linked (nothing else of the output is used).

#include "Model3/SoundBoardTestSupport.h"
#include "Sound/Audio.h"

namespace SoundBoardTest
{
  FakeAudio &TheAudio()
  {
    static FakeAudio audio;
    return audio;
  }
}

bool QueueAudioFrame(unsigned numSamples, const float *frontLeft, const float *frontRight, const float *rearLeft,
                     const float *rearRight, bool flipStereo)
{
  SoundBoardTest::AudioFrame frame;
  frame.numSamples = numSamples;
  const float *in[4] = {frontLeft, frontRight, rearLeft, rearRight};
  for (int c = 0; c < 4; ++c)
    frame.channel[c].assign(in[c], in[c] + numSamples);
  frame.flipStereo = flipStereo;
  SoundBoardTest::FakeAudio &audio = SoundBoardTest::TheAudio();
  audio.frames.push_back(std::move(frame));
  return audio.result;
}

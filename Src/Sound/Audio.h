#ifndef INCLUDED_SOUND_AUDIO_H
#define INCLUDED_SOUND_AUDIO_H

// The host audio output: one module of free functions over module state
// (Audio.cpp). The sound board's frames of four float channels are mixed to
// the host's channel count with the balance gains, converted to signed 16-bit
// little-endian samples and queued in a ring buffer, from which the host
// library's audio callback feeds the device at 44.1 kHz. The callback tells
// the board's sound thread, through the registered wake function, when the
// ring has room for two more frames.
//
// The ring positions and the wake function change only under the host
// library's audio lock (held around the callback, taken by QueueAudioFrame
// and SetAudioWakeCallback). The settings, the mixing and the ring are also
// available on their own below, without a device.

#include "ROMs/Game.h"
#include "Util/Result.h"

#include <cstdint>
#include <vector>

namespace Util { namespace Config { class Node; } }

// Called on the audio thread when the ring has room; it must only signal.
using AudioWakeFunction = void (*)(void *data);

// Opens the device with the layout set before and the keys "NbSoundChannels",
// "BalanceLeftRight", "BalanceFrontRear" and "SoundFreq", and starts playing
// the silence initially queued.
Result OpenHostAudio(const Util::Config::Node &config);

// The game's channel layout; set before OpenHostAudio.
void SetAudioLayout(GameAudioType layout);

// Queues one frame of 'numSamples' samples (at most one emulated frame is
// used) from the four buffers of 16-bit-scaled floats. True when fewer than
// two frames of room were left before this frame, or when it did not fit and
// was dropped (also when the output is not open); false when more frames are
// wanted.
bool QueueAudioFrame(unsigned numSamples, const float *frontLeft, const float *frontRight, const float *rearLeft,
                     const float *rearRight, bool flipStereo);

// Registers the wake function and its data, or with null removes it.
void SetAudioWakeCallback(AudioWakeFunction function, void *data);

// Unmutes or mutes: while muted the device plays silence and the ring is
// consumed all the same.
void EnableHostAudio(bool enable);

// Closes the device and frees the ring.
void CloseHostAudio();

// The host library's audio callback (device thread, device lock held).
void HostAudioCallback(void *data, uint8_t *buffer, int length);

// The output's format, worked out from the configuration and the layout.
struct HostAudioFormat
{
  int channels = 0;                   // 1, 2 or 4
  uint32_t samplesPerFrame = 0;       // samples of one emulated frame
  uint32_t bytesPerSample = 0;        // one sample of every channel
  uint32_t frameBytes = 0;
  uint32_t latencyBytes = 0;          // 200 ms at 44.1 kHz
  uint32_t ringLength = 0;
  uint32_t initialWritePosition = 0;  // silence queued when the device starts
  float gains[4] = {};                // front left, front right, rear left, rear right
};

// "NbSoundChannels" other than 1, 2 or 4 is replaced by the nearest supported
// count (below 1: 1; 3: 2; above 4: 4) with a notice in the log.
HostAudioFormat GetHostAudioFormat(const Util::Config::Node &config, GameAudioType layout);

// Mixes 'numSamples' samples of the four inputs into 'out' (numSamples x
// channels interleaved little-endian 16-bit samples) as the layout, the
// channel count and the flip flag say.
void MixHostAudioFrame(int16_t *out, unsigned numSamples, int channels, GameAudioType layout, const float gains[4],
                       const float *frontLeft, const float *frontRight, const float *rearLeft, const float *rearRight,
                       bool flipStereo);

// The latency ring: interleaved samples between the writer (frames) and the
// reader (the device). No locking of its own.
class CAudioRing
{
public:
  enum class QueueResult
  {
    Wanted,  // queued; more frames are wanted
    Full,    // queued; fewer than two frames of room were left before it
    Dropped  // it did not fit
  };

  // Sizes the ring and queues initialWritePosition bytes of silence; false
  // when the memory cannot be had.
  bool Allocate(uint32_t ringLength, uint32_t frameBytes, uint32_t initialWritePosition);
  void Free();
  bool IsAllocated() const { return !m_ring.empty(); }

  // Queues 'size' bytes (at most one frame).
  QueueResult Queue(const uint8_t *frame, uint32_t size);

  // Fills 'out' with 'length' bytes from the ring (zeros when not enabled;
  // the ring is consumed either way). On an underrun the reader first jumps
  // one frame past the writer. True when the writer then has room for at
  // least two frames.
  bool Play(uint8_t *out, uint32_t length, bool enabled);

  uint32_t PlayPosition() const { return m_playPosition; }
  uint32_t WritePosition() const { return m_writePosition; }
  bool WriterAhead() const { return m_writerAhead; }
  uint32_t Length() const { return m_length; }
  const std::vector<uint8_t> &Bytes() const { return m_ring; }

private:
  void CopyIn(uint32_t position, const uint8_t *data, uint32_t size);
  void CopyOut(uint32_t position, uint8_t *out, uint32_t size) const;

  std::vector<uint8_t> m_ring;
  uint32_t m_length = 0;
  uint32_t m_frameBytes = 0;
  uint32_t m_playPosition = 0;
  uint32_t m_writePosition = 0;
  bool m_writerAhead = false;
};

#endif

/*
 * Mixes the four float channels of each sound frame down to 16-bit device audio and passes it
 * through a ring buffer to SDL's audio thread. OpenHostAudio derives the format, opens the device,
 * allocates the ring with some silence queued and then unpauses. From there QueueAudioFrame mixes
 * a frame and copies it in under SDL's device lock, while HostAudioCallback drains the ring and
 * calls the wake function once there is room. Both sides meet in s_output. The layout must be set
 * before opening, because the channel count depends on it.
 */
#include "Sound/Audio.h"

#include "Util/Logger.h"
#include "Util/NewConfig.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
  constexpr int kOutputRate = 44100;
  constexpr int kDeviceSamples = 512;
  constexpr uint32_t kLatencyBytesPerChannel = 17640;  // 200 ms of 16-bit samples
  // The largest samplesPerFrame that GetHostAudioFormat gives, 44100 / 45. QueueAudioFrame sizes
  // its stack buffer by it, so a wider SoundFreq range needs a larger value here.
  constexpr uint32_t kMaxSamplesPerFrame = 980;
  constexpr int kMaxChannels = 4;

  struct OutputState
  {
    GameAudioType layout = GameAudioType::Stereo;
    HostAudioFormat format;
    SDL_AudioDeviceID device = 0;
    bool subsystemStarted = false;
    // Atomic because EnableHostAudio writes it without taking the audio lock.
    std::atomic<bool> enabled{true};
    CAudioRing ring;
    AudioWakeFunction wakeFunction = nullptr;
    void *wakeData = nullptr;
  };

  OutputState s_output;

  // A balance setting in percent as a factor: values not below 100 count as
  // 100, values not above -100 as -100 (a value that is not a number too).
  float ReadBalance(const Util::Config::Node &config, const char *key)
  {
    // NaN fails the first comparison below, so it ends up as 100.
    float value = config[key].ValueAs<float>();
    if (!(value < 100.0f))
      value = 100.0f;
    else if (!(value > -100.0f))
      value = -100.0f;
    return value * 0.01f;
  }

  int SupportedChannelCount(int requested)
  {
    if (requested <= 1)
      return 1;
    if (requested >= 4)
      return 4;
    return 2;
  }

  int16_t ToSample(float value)
  {
    // The range tests come before the cast, since converting a float that int cannot hold is
    // undefined. NaN fails every comparison, itself included, and becomes 0.
    int sample;
    if (value >= 32767.0f)
      sample = 32767;
    else if (value <= -32768.0f)
      sample = -32768;
    else if (value == value)
      sample = static_cast<int>(value);  // truncation toward zero
    else
      sample = 0;
    return static_cast<int16_t>(SDL_SwapLE16(static_cast<uint16_t>(static_cast<int16_t>(sample))));
  }

  bool FlipInverted(GameAudioType layout)
  {
    return layout == GameAudioType::StereoReversed || layout == GameAudioType::QuadFrontRearReversed ||
           layout == GameAudioType::QuadRearFrontReversed;
  }
}

HostAudioFormat GetHostAudioFormat(const Util::Config::Node &config, GameAudioType layout)
{
  HostAudioFormat format;

  const int requested = config["NbSoundChannels"].ValueAs<int>();
  int channels = SupportedChannelCount(requested);
  if (channels != requested)
    InfoLog("NbSoundChannels %d is not supported (1, 2 or 4); using %d.", requested, channels);
  // A mono or stereo game lowers the configured count; quad layouts keep it and are mixed down
  // when it is 1 or 2.
  if (layout == GameAudioType::Mono)
    channels = std::min(channels, 1);
  else if (layout == GameAudioType::Stereo || layout == GameAudioType::StereoReversed)
    channels = std::min(channels, 2);
  format.channels = channels;

  const float lr = ReadBalance(config, "BalanceLeftRight");
  const float fr = ReadBalance(config, "BalanceFrontRear");
  // Each factor weakens one side and none exceeds 1: a is left, c right, b front and d rear. A
  // BalanceLeftRight of 50 gives lr 0.5, hence c 0.5 and gains of 1, 0.5, 1, 0.5.
  const float a = lr < 0.0f ? 1.0f + lr : 1.0f;
  const float b = fr < 0.0f ? 1.0f + fr : 1.0f;
  const float c = lr > 0.0f ? 1.0f - lr : 1.0f;
  const float d = fr > 0.0f ? 1.0f - fr : 1.0f;
  format.gains[0] = a * b;
  format.gains[1] = b * c;
  format.gains[2] = a * d;
  format.gains[3] = c * d;

  float soundFreq = config["SoundFreq"].ValueAs<float>();
  // NaN would slip past both range tests below and make the integer conversion undefined.
  if (std::isnan(soundFreq))
    soundFreq = 57.6f;
  // The limits match 44100 / 75 = 588 and 44100 / 45 = 980. In between the fraction is dropped:
  // 57.6 gives 765.625, so 765.
  if (soundFreq > 75.0f)
    format.samplesPerFrame = 588;
  else if (soundFreq < 45.0f)
    format.samplesPerFrame = 980;
  else
    format.samplesPerFrame = static_cast<uint32_t>(static_cast<float>(kOutputRate) / soundFreq);

  format.bytesPerSample = static_cast<uint32_t>(channels) * 2;
  format.frameBytes = format.samplesPerFrame * format.bytesPerSample;
  format.latencyBytes = static_cast<uint32_t>(channels) * kLatencyBytesPerChannel;
  // A frame has at most 980 samples, so three frames need at most 5880 bytes per channel and the
  // 17640 latency bytes decide the length.
  format.ringLength = std::max(3 * format.frameBytes, format.latencyBytes);

  // The initial silence is half the spare room plus one frame, rounded up to whole frames, but
  // leaves at least one frame free. For stereo at 765 samples, frameBytes is 3060 and latencyBytes
  // 35280: room is 32220, half 19170, and rounding up gives 7 frames, 21420 bytes.
  const uint32_t room = format.latencyBytes - format.frameBytes;
  const uint32_t half = room / 2 + format.frameBytes;
  const uint32_t roundedUp = (half + format.frameBytes - 1) / format.frameBytes * format.frameBytes;
  format.initialWritePosition = std::min(room, roundedUp);
  return format;
}

void MixHostAudioFrame(int16_t *out, unsigned numSamples, int channels, GameAudioType layout, const float gains[4],
                       const float *frontLeft, const float *frontRight, const float *rearLeft, const float *rearRight,
                       bool flipStereo)
{
  // The caller's flag and a reversed layout cancel each other out. Gains are applied before the
  // swap, so they follow the source channel and not the output side.
  const bool flip = flipStereo != FlipInverted(layout);
  for (unsigned i = 0; i < numSamples; ++i)
  {
    const float A = frontLeft[i] * gains[0];
    const float B = frontRight[i] * gains[1];
    const float C = rearLeft[i] * gains[2];
    const float D = rearRight[i] * gains[3];
    if (channels == 1)
    {
      *out++ = ToSample(((A + B) * 0.5f + (C + D) * 0.5f) * 0.5f);
    }
    else if (channels == 2)
    {
      const float left = (A + C) * 0.5f;
      const float right = (B + D) * 0.5f;
      *out++ = ToSample(flip ? right : left);
      *out++ = ToSample(flip ? left : right);
    }
    else
    {
      float ch[4];
      switch (layout)
      {
      case GameAudioType::QuadRearFront:
      case GameAudioType::QuadRearFrontReversed:
        ch[0] = C, ch[1] = D, ch[2] = A, ch[3] = B;
        break;
      case GameAudioType::QuadMix:
        ch[0] = (A + C) * 0.5f, ch[1] = (A + D) * 0.5f, ch[2] = (B + C) * 0.5f, ch[3] = (B + D) * 0.5f;
        break;
      default:
        ch[0] = A, ch[1] = B, ch[2] = C, ch[3] = D;
        break;
      }
      if (flip)
      {
        std::swap(ch[0], ch[1]);
        std::swap(ch[2], ch[3]);
      }
      for (float value : ch)
        *out++ = ToSample(value);
    }
  }
}

bool CAudioRing::Allocate(uint32_t ringLength, uint32_t frameBytes, uint32_t initialWritePosition)
{
  Free();
  if (ringLength == 0 || frameBytes == 0 || initialWritePosition >= ringLength)
    return false;
  try
  {
    m_ring.assign(ringLength, 0);
  }
  catch (const std::bad_alloc &)
  {
    return false;
  }
  m_length = ringLength;
  m_frameBytes = frameBytes;
  m_playPosition = 0;
  m_writePosition = initialWritePosition;
  m_writerAhead = false;
  return true;
}

void CAudioRing::Free()
{
  std::vector<uint8_t>().swap(m_ring);
  m_length = 0;
  m_frameBytes = 0;
  m_playPosition = 0;
  m_writePosition = 0;
  m_writerAhead = false;
}

void CAudioRing::CopyIn(uint32_t position, const uint8_t *data, uint32_t size)
{
  // A block that crosses the end is copied in two parts: 3060 bytes at 33660 in a ring of 35280
  // become 1620 at the end and 1440 at the start. Callers must rule out an empty ring first, or
  // the modulo divides by zero.
  while (size > 0)
  {
    position %= m_length;
    const uint32_t chunk = std::min(size, m_length - position);
    std::memcpy(m_ring.data() + position, data, chunk);
    position += chunk;
    data += chunk;
    size -= chunk;
  }
}

void CAudioRing::CopyOut(uint32_t position, uint8_t *out, uint32_t size) const
{
  while (size > 0)
  {
    position %= m_length;
    const uint32_t chunk = std::min(size, m_length - position);
    std::memcpy(out, m_ring.data() + position, chunk);
    position += chunk;
    out += chunk;
    size -= chunk;
  }
}

CAudioRing::QueueResult CAudioRing::Queue(const uint8_t *frame, uint32_t size)
{
  if (m_length == 0 || size > m_frameBytes)
    return QueueResult::Dropped;

  // Positions in 64 bits: the writer's may be counted a lap ahead.
  const uint64_t L = m_length;
  const uint64_t F = m_frameBytes;
  uint64_t P = m_playPosition;
  uint64_t W = m_writePosition;

  if (W < P + F && m_writerAhead)
    W += L;  // the writer's position seen from the reader's lap
  // Less than one frame is unread. Moving the reader just past the slot being written makes it
  // replay older audio instead of running dry. With length 35280, frames of 3060, reader at 6000
  // and writer at 8000, the reader goes to 14120 and the writer counts as a lap ahead, at 43280.
  if (W < P + F)
  {
    // The reader has caught up: put it one frame past the end of this frame.
    P = W + size + F;
    if (P < L)
    {
      W += L;
      m_writerAhead = true;
    }
    else
      P -= L;
    m_playPosition = static_cast<uint32_t>(P);
  }
  // Fullness is judged before this frame goes in, so a Full frame is still stored. With the reader
  // at 0, a ring of 35280 and frames of 3060, writes at 21420, 24480 and 27540 return Wanted,
  // 30600 returns Full and 33660 is Dropped.
  const bool full = P + L < W + 2 * F;
  // Taken before W is folded back into the ring, because the fit test compares positions on the
  // reader's lap.
  const uint64_t E = W + size;
  if (W >= L)
    W -= L;
  if (E > P + L)
    return QueueResult::Dropped;

  CopyIn(static_cast<uint32_t>(W), frame, size);
  // Reaching the end puts the writer on the next lap, which the flag records since the stored
  // position alone cannot tell.
  if (W + size >= L)
  {
    m_writePosition = static_cast<uint32_t>(W + size - L);
    m_writerAhead = true;
  }
  else
    m_writePosition = static_cast<uint32_t>(W + size);
  return full ? QueueResult::Full : QueueResult::Wanted;
}

bool CAudioRing::Play(uint8_t *out, uint32_t length, bool enabled)
{
  if (m_length == 0)
  {
    std::memset(out, 0, length);
    return false;
  }
  const uint64_t L = m_length;
  const uint64_t F = m_frameBytes;
  // Where unread data ends, counted from the start of the reader's lap.
  const uint64_t writeEnd = m_writePosition + (m_writerAhead ? L : 0);
  uint64_t P = m_playPosition;
  uint64_t end = P + length;

  if (end > writeEnd)
  {
    // Underrun: jump one frame past the writer and replay the oldest audio.
    P = writeEnd + F;
    if (P < L)
      m_writerAhead = true;
    else
      P -= L;
    P %= L;
    end = P + length;
  }

  if (enabled)
    CopyOut(static_cast<uint32_t>(P), out, length);
  else
    std::memset(out, 0, length);

  // Must be computed before end is wrapped, while it still shares a lap with writeEnd. With the
  // writer at 33660, frames of 3060 and a ring of 35280, the reader has to reach 4500.
  const bool room = L + end >= writeEnd + 2 * F;
  // The reader enters the lap the writer is already on, so the writer no longer counts as ahead.
  if (end >= L)
  {
    end -= L;
    m_writerAhead = false;
  }
  m_playPosition = static_cast<uint32_t>(end % L);
  return room;
}

void SetAudioLayout(GameAudioType layout)
{
  // Mixing reads this for each frame, but the channel count stays as it was at opening.
  s_output.layout = layout;
}

Result OpenHostAudio(const Util::Config::Node &config)
{
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) < 0)
    return ErrorLog("Unable to initialize SDL audio sub-system: %s\n", SDL_GetError());
  s_output.subsystemStarted = true;

  const HostAudioFormat format = GetHostAudioFormat(config, s_output.layout);

  SDL_AudioSpec desired;
  SDL_zero(desired);
  desired.freq = kOutputRate;
  desired.format = AUDIO_S16LSB;
  desired.channels = static_cast<Uint8>(format.channels);
  desired.samples = kDeviceSamples;
  desired.callback = HostAudioCallback;
  desired.userdata = nullptr;
  SDL_AudioSpec obtained;
  // Allowing no changes makes SDL convert to the requested format itself, so the obtained spec
  // needs no check.
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &desired, &obtained, 0);
  if (device == 0)
  {
    const char *error = SDL_GetError();
    Result result;
    if (format.channels == 2)
      result = ErrorLog("Unable to open 44.1KHz 2-channel audio with SDL: %s\n", error);
    else if (format.channels == 4)
      result = ErrorLog("Unable to open 44.1KHz 4-channel audio with SDL: %s\n", error);
    else
      result = ErrorLog("Unable to open 44.1KHz channel audio with SDL: %s\n", error);
    CloseHostAudio();
    return result;
  }
  // Stored before the ring is allocated so that CloseHostAudio can close the device if that fails.
  s_output.device = device;

  if (!s_output.ring.Allocate(format.ringLength, format.frameBytes, format.initialWritePosition))
  {
    const Result result = ErrorLog("Insufficient memory for audio latency buffer (need %1.1f MB).",
                                   static_cast<double>(format.ringLength) / 1048576.0);
    CloseHostAudio();
    return result;
  }
  s_output.format = format;

  // SDL opens devices paused, so the callback first runs here, with the ring ready.
  SDL_PauseAudioDevice(device, 0);
  return OK;
}

bool QueueAudioFrame(unsigned numSamples, const float *frontLeft, const float *frontRight, const float *rearLeft,
                     const float *rearRight, bool flipStereo)
{
  if (s_output.device == 0 || !s_output.ring.IsAllocated())
    return true;

  const HostAudioFormat &format = s_output.format;
  // The cap keeps the mix inside the stack buffer and within the one frame that Queue accepts.
  const unsigned n = std::min<unsigned>(numSamples, format.samplesPerFrame);
  int16_t mixed[kMaxSamplesPerFrame * kMaxChannels];
  MixHostAudioFrame(mixed, n, format.channels, s_output.layout, format.gains, frontLeft, frontRight, rearLeft,
                    rearRight, flipStereo);

  // Mixing is done already, so the callback is held up just for the copy.
  SDL_LockAudioDevice(s_output.device);
  const CAudioRing::QueueResult result =
    s_output.ring.Queue(reinterpret_cast<const uint8_t *>(mixed), n * format.bytesPerSample);
  SDL_UnlockAudioDevice(s_output.device);
  return result != CAudioRing::QueueResult::Wanted;
}

void SetAudioWakeCallback(AudioWakeFunction function, void *data)
{
  // The lock keeps the callback from seeing a new function with old data. Once this returns, the
  // previous function is no longer running.
  if (s_output.device != 0)
    SDL_LockAudioDevice(s_output.device);
  s_output.wakeFunction = function;
  s_output.wakeData = function ? data : nullptr;
  if (s_output.device != 0)
    SDL_UnlockAudioDevice(s_output.device);
}

void EnableHostAudio(bool enable)
{
  s_output.enabled.store(enable, std::memory_order_relaxed);
}

void CloseHostAudio()
{
  // The device goes first, because its callback reads the ring. Layout, wake function and enabled
  // flag survive for the next opening.
  if (s_output.device != 0)
  {
    SDL_CloseAudioDevice(s_output.device);  // the callback no longer runs after this
    s_output.device = 0;
  }
  s_output.ring.Free();
  if (s_output.subsystemStarted)
  {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    s_output.subsystemStarted = false;
  }
}

void HostAudioCallback(void *, uint8_t *buffer, int length)
{
  if (length <= 0)
    return;
  const bool room = s_output.ring.Play(buffer, static_cast<uint32_t>(length), s_output.enabled.load(std::memory_order_relaxed));
  if (room && s_output.wakeFunction != nullptr)
    s_output.wakeFunction(s_output.wakeData);
}

#include "Sound/MPEG.h"

#include "Sound/MPEGDecoder.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>

namespace
{
  struct PlayerState
  {
    const uint8_t *stream = nullptr;  // not owned
    int length = 0;
    int offset = 0;
    bool looping = false;
    bool halted = false;

    // The bytes of every window handed over since the stream was opened, as
    // addresses: a read position outside them (a seek to a stored offset
    // that does not belong to this stream) reads nothing.
    intptr_t lowest = 0;
    intptr_t highest = 0;

    std::unique_ptr<IMpegFrameDecoder> decoder;
    MpegDecoderFactory factory;

    int16_t samples[kMpegMaxFrameSamples * 2] = {};
    int channels = 0;
    int decodedCount = 0;  // per channel
    int nextIndex = 0;     // into the interleaved samples
  };

  PlayerState s_player;

  intptr_t Address(const uint8_t *pointer)
  {
    return reinterpret_cast<intptr_t>(pointer);
  }

  int ClampToInt(int64_t value)
  {
    return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
  }

  // Copies samples of the decoded frame until it or the request runs out.
  void Drain(int16_t *left, int16_t *right, int &written, int count)
  {
    const int end = s_player.channels * s_player.decodedCount;
    while (written < count && s_player.nextIndex < end)
    {
      left[written] = s_player.samples[s_player.nextIndex];
      right[written] = s_player.samples[s_player.nextIndex + s_player.channels - 1];
      s_player.nextIndex += s_player.channels;
      ++written;
    }
  }

  // Decodes the frame at the read offset and moves the offset past it. A
  // call that consumes nothing (or claims more than the window holds) means
  // no whole frame is left: the offset goes to the window's end.
  void DecodeNextFrame()
  {
    s_player.nextIndex = 0;
    s_player.decodedCount = 0;
    const int64_t available = int64_t(s_player.length) - s_player.offset;
    const intptr_t position = Address(s_player.stream) + s_player.offset;
    MpegDecodedFrame frame;
    if (available > 0 && s_player.decoder && position >= s_player.lowest && position < s_player.highest)
    {
      const int64_t readable = std::min<int64_t>(available, s_player.highest - position);
      frame = s_player.decoder->DecodeFrame(s_player.stream + s_player.offset, static_cast<size_t>(readable),
                                            s_player.samples);
    }

    if (frame.consumed == 0 || frame.consumed > static_cast<uint64_t>(std::max<int64_t>(available, 0)))
      s_player.offset = std::max(s_player.offset, s_player.length);
    else
      s_player.offset = ClampToInt(s_player.offset + static_cast<int64_t>(frame.consumed));

    if (frame.samples > 0 && frame.samples <= kMpegMaxFrameSamples && (frame.channels == 1 || frame.channels == 2))
    {
      s_player.channels = frame.channels;
      s_player.decodedCount = frame.samples;
    }
  }
}

void MpegSetDecoderFactory(MpegDecoderFactory factory)
{
  s_player.factory = std::move(factory);
}

void MpegOpenStream(const uint8_t *start, int length, bool looping)
{
  s_player.decoder.reset();
  s_player.decoder = s_player.factory ? s_player.factory() : MpegCreateLibraryDecoder();
  s_player.offset = 0;
  s_player.decodedCount = 0;
  s_player.nextIndex = 0;
  s_player.halted = false;
  s_player.stream = start;
  s_player.length = std::max(length, 0);
  s_player.looping = looping;
  s_player.lowest = Address(start);
  s_player.highest = Address(start) + s_player.length;
}

void MpegSetLoopWindow(const uint8_t *start, int length, bool looping)
{
  if (s_player.stream == nullptr)
  {
    // No stream to keep the position of: record the window, play nothing.
    s_player.offset = 0;
    s_player.halted = true;
    s_player.lowest = Address(start);
    s_player.highest = Address(start) + std::max(length, 0);
  }
  else
  {
    // Same read position in the new window; both pointers lie in the MPEG ROM.
    const int64_t moved = int64_t(Address(s_player.stream)) - Address(start);
    s_player.offset = ClampToInt(s_player.offset + moved);
    s_player.lowest = std::min(s_player.lowest, Address(start));
    s_player.highest = std::max(s_player.highest, Address(start) + std::max(length, 0));
  }
  s_player.stream = start;
  s_player.length = std::max(length, 0);
  s_player.looping = looping;
}

int MpegStreamOffset()
{
  return s_player.offset;
}

void MpegSeek(int offset)
{
  s_player.offset = offset;
}

void MpegHalt()
{
  s_player.halted = true;
}

bool MpegHasStream()
{
  return s_player.stream != nullptr && !s_player.halted;
}

void MpegFillSamples(int16_t *left, int16_t *right, int count)
{
  if (count <= 0)
    return;
  int written = 0;
  if (!s_player.halted && s_player.stream != nullptr)
  {
    Drain(left, right, written, count);
    // A looping window restarts at most once without producing a sample in
    // between, so a window that decodes to nothing cannot loop forever.
    bool restartedEmpty = false;
    while (written < count)
    {
      DecodeNextFrame();
      if (s_player.decodedCount > 0)
        restartedEmpty = false;
      Drain(left, right, written, count);
      if (int64_t(s_player.offset) < int64_t(s_player.length) - 4)
        continue;
      // The window has ended.
      if (!s_player.looping || restartedEmpty)
        break;
      s_player.offset = 0;
      restartedEmpty = true;
    }
  }
  std::fill(left + written, left + count, int16_t(0));
  std::fill(right + written, right + count, int16_t(0));
}

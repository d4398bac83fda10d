#ifndef INCLUDED_TESTS_SOUND_MPEGFAKEDECODER_H
#define INCLUDED_TESTS_SOUND_MPEGFAKEDECODER_H

// A stand-in for the library decoder that reads a toy frame format and
// records every call. A toy frame is: length (bytes, 1 to 255, the frame
// itself included), channels, samples per channel, a base value; then
// padding up to its length. Channel 0 gets base x 100 + i, channel 1 its
// negative. A length byte of 0 stands for an undecodable frame of 1 byte
// that consumes nothing (as when no whole frame fits); channel byte 0 for a
// frame that consumes its length and decodes to nothing.

#include "Sound/MPEG.h"
#include "Sound/MPEGDecoder.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace MpegTest
{
  struct DecoderCall
  {
    const uint8_t *data;
    size_t available;
  };

  struct FakeDecoderLog
  {
    std::vector<DecoderCall> calls;
    int created = 0;
    size_t overstateBy = 0;  // claim this many bytes more than the window has
  };

  class CFakeDecoder : public IMpegFrameDecoder
  {
  public:
    explicit CFakeDecoder(FakeDecoderLog &log) : m_log(log) {}

    MpegDecodedFrame DecodeFrame(const uint8_t *data, size_t available, int16_t *pcm) override
    {
      m_log.calls.push_back({data, available});
      MpegDecodedFrame frame;
      if (m_log.overstateBy)
      {
        frame.consumed = available + m_log.overstateBy;
        return frame;
      }
      if (available < 4 || data[0] == 0 || data[0] > available)
        return frame;
      frame.consumed = data[0];
      const int channels = data[1];
      if (channels != 1 && channels != 2)
        return frame;
      frame.channels = channels;
      frame.samples = data[2];
      for (int i = 0; i < frame.samples; ++i)
      {
        pcm[i * channels] = int16_t(data[3] * 100 + i);
        if (channels == 2)
          pcm[i * channels + 1] = int16_t(-(data[3] * 100 + i));
      }
      return frame;
    }

  private:
    FakeDecoderLog &m_log;
  };

  // Appends one toy frame.
  inline void AddFrame(std::vector<uint8_t> &stream, uint8_t length, uint8_t channels, uint8_t samples, uint8_t base)
  {
    stream.push_back(length);
    stream.push_back(channels);
    stream.push_back(samples);
    stream.push_back(base);
    for (int i = 4; i < length; ++i)
      stream.push_back(0xEE);
  }

  // Installs the fake for one test; the library decoder is put back after.
  class FakeDecoderScope
  {
  public:
    FakeDecoderScope()
    {
      MpegSetDecoderFactory([this] {
        log.created++;
        return std::make_unique<CFakeDecoder>(log);
      });
    }
    ~FakeDecoderScope()
    {
      MpegSetDecoderFactory(nullptr);
      MpegHalt();
    }
    FakeDecoderScope(const FakeDecoderScope &) = delete;
    FakeDecoderScope &operator=(const FakeDecoderScope &) = delete;

    FakeDecoderLog log;
  };
}

#endif

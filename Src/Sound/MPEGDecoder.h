#ifndef INCLUDED_SOUND_MPEGDECODER_H
#define INCLUDED_SOUND_MPEGDECODER_H

// The MPEG player's frame decoder: one operation, decode the next frame at a
// pointer. The player holds one decoder per opened stream and makes it
// through a factory, so tests can put a fake in the library's place.
//
//   MPEGLibraryDecoder.cpp  the decoder over libmpg123, fed by the frame
//                           finder of MPEGFrame.h one whole frame at a time
//   MPEGPlayer.cpp          the factory setting

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

// Most samples per channel that one frame decodes to (Layers II and III).
constexpr int kMpegMaxFrameSamples = 1152;

struct MpegDecodedFrame
{
  int samples = 0;      // per channel; 0 when the frame did not decode
  int channels = 0;     // 1 or 2 when samples > 0
  size_t consumed = 0;  // bytes used: junk skipped plus the frame; 0 when no whole frame fits
};

class IMpegFrameDecoder
{
public:
  virtual ~IMpegFrameDecoder() = default;

  // Decodes the first whole frame within the 'available' bytes at 'data'
  // into 'pcm' (room for kMpegMaxFrameSamples samples of two channels,
  // interleaved signed 16-bit) and never reads past data + available.
  virtual MpegDecodedFrame DecodeFrame(const uint8_t *data, size_t available, int16_t *pcm) = 0;
};

using MpegDecoderFactory = std::function<std::unique_ptr<IMpegFrameDecoder>()>;

// A decoder over libmpg123; null (with an error logged) when the library
// cannot make one.
std::unique_ptr<IMpegFrameDecoder> MpegCreateLibraryDecoder();

// The factory the player uses from the next opened stream on; an empty one
// puts MpegCreateLibraryDecoder back.
void MpegSetDecoderFactory(MpegDecoderFactory factory);

#endif

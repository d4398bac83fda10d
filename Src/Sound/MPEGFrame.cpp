/*
 * Recognises MPEG audio frames in raw bytes and works out their size from the header alone.
 * MpegFindFrame tries each byte position in turn, lets MpegParseHeader decode the four bytes
 * there, and accepts a frame once the header after it agrees or the window ends. The decoder
 * relies on this to feed its library exactly one whole frame at a time.
 */
#include "Sound/MPEGFrame.h"

namespace
{
  constexpr size_t kHeaderBytes = 4;

  // Bit rates in kbit/s by bit-rate index (0 = free format, 15 = reserved).
  constexpr int kBitRatesMpeg1[3][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},  // Layer I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},     // Layer II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},      // Layer III
  };
  constexpr int kBitRatesMpeg2[3][16] = {
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},  // Layer I
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},       // Layer II
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},       // Layer III
  };
  // Rows are indexed by the value of MpegVersion, so their order must follow the enum.
  constexpr int kSampleRates[3][3] = {
    {44100, 48000, 32000},  // MPEG-1
    {22050, 24000, 16000},  // MPEG-2
    {11025, 12000, 8000},   // MPEG-2.5
  };

  bool SameStream(const MpegFrameHeader &a, const MpegFrameHeader &b)
  {
    // Bit rate, padding and channel count are left out, so frames of one stream may differ in
    // them.
    return a.version == b.version && a.layer == b.layer && a.sampleRate == b.sampleRate;
  }
}

bool MpegParseHeader(const uint8_t *bytes, MpegFrameHeader *header)
{
  if (bytes[0] != 0xFF || (bytes[1] & 0xE0) != 0xE0)
    return false;

  const int versionBits = (bytes[1] >> 3) & 3;
  const int layerBits = (bytes[1] >> 1) & 3;
  const int bitRateIndex = bytes[2] >> 4;
  const int sampleRateIndex = (bytes[2] >> 2) & 3;
  const int padding = (bytes[2] >> 1) & 1;
  const int mode = bytes[3] >> 6;
  // Beyond rejecting reserved values, this keeps the table lookups in range: layer bits 0 would
  // select a fourth layer row and sample-rate index 3 a fourth column.
  if (versionBits == 1 || layerBits == 0 || bitRateIndex == 0 || bitRateIndex == 15 || sampleRateIndex == 3)
    return false;

  // Filled locally, so the caller's header stays untouched on failure.
  MpegFrameHeader h;
  h.version = versionBits == 3 ? MpegVersion::Mpeg1 : versionBits == 2 ? MpegVersion::Mpeg2 : MpegVersion::Mpeg25;
  h.layer = 4 - layerBits;
  const bool mpeg1 = h.version == MpegVersion::Mpeg1;
  h.bitRate = (mpeg1 ? kBitRatesMpeg1 : kBitRatesMpeg2)[h.layer - 1][bitRateIndex];
  h.sampleRate = kSampleRates[static_cast<int>(h.version)][sampleRateIndex];
  h.channels = mode == 3 ? 1 : 2;

  // Sizes round down before padding is added. Bytes FF FB 90 00 mean MPEG-1 Layer III, 128 kbit/s
  // at 44100 Hz: 144 * 128000 / 44100 gives 417 bytes, or 418 with the padding bit.
  const int bitsPerSecond = h.bitRate * 1000;
  switch (h.layer)
  {
  case 1:
    h.samplesPerFrame = 384;
    h.frameBytes = (12 * bitsPerSecond / h.sampleRate + padding) * 4;
    break;
  case 2:
    h.samplesPerFrame = 1152;
    h.frameBytes = 144 * bitsPerSecond / h.sampleRate + padding;
    break;
  default:
    h.samplesPerFrame = mpeg1 ? 1152 : 576;
    h.frameBytes = (mpeg1 ? 144 : 72) * bitsPerSecond / h.sampleRate + padding;
    break;
  }
  *header = h;
  return true;
}

MpegFrameLocation MpegFindFrame(const uint8_t *data, size_t available)
{
  MpegFrameLocation location;
  if (data == nullptr)
    return location;

  // The size test comes first because the unsigned subtraction would wrap for fewer than four
  // bytes.
  for (size_t pos = 0; available >= kHeaderBytes && pos <= available - kHeaderBytes; ++pos)
  {
    MpegFrameHeader header;
    if (!MpegParseHeader(data + pos, &header))
      continue;
    const size_t frameBytes = static_cast<size_t>(header.frameBytes);
    // A frame that does not fit may be a chance sync pattern in junk, so the search moves on by
    // one byte instead of giving up.
    if (frameBytes < kHeaderBytes || frameBytes > available - pos)
      continue;

    const size_t next = pos + frameBytes;
    bool confirmed = available - next < kHeaderBytes;  // the window ends here
    if (!confirmed)
    {
      MpegFrameHeader following;
      confirmed = MpegParseHeader(data + next, &following) && SameStream(header, following);
    }
    if (confirmed)
    {
      location.skipped = pos;
      location.frameBytes = frameBytes;
      location.header = header;
      return location;
    }
  }
  return location;
}

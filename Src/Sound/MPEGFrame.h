#ifndef INCLUDED_SOUND_MPEGFRAME_H
#define INCLUDED_SOUND_MPEGFRAME_H

// MPEG audio frame headers and the frame finder (MPEGFrame.cpp): MPEG-1,
// MPEG-2 and MPEG-2.5, Layers I to III, fixed bit rates (free format is not
// accepted). Nothing here reads beyond the bytes it is given.

#include <cstddef>
#include <cstdint>

enum class MpegVersion : uint8_t
{
  Mpeg1,
  Mpeg2,
  Mpeg25
};

struct MpegFrameHeader
{
  MpegVersion version = MpegVersion::Mpeg1;
  int layer = 0;            // 1 to 3
  int bitRate = 0;          // kbit/s
  int sampleRate = 0;       // Hz
  int channels = 0;         // 1 (mono) or 2
  int samplesPerFrame = 0;  // per channel
  int frameBytes = 0;       // the whole frame, header and CRC included
};

// Parses the 4 header bytes at 'bytes'; false for anything that is not a
// valid header (no sync, reserved version, layer, bit rate or sample rate,
// free format).
bool MpegParseHeader(const uint8_t *bytes, MpegFrameHeader *header);

struct MpegFrameLocation
{
  size_t skipped = 0;     // bytes before the frame
  size_t frameBytes = 0;  // 0: no frame found
  MpegFrameHeader header;
};

// Finds the first whole frame in the 'available' bytes at 'data'. A header is
// taken when its frame fits and is confirmed: either the next 4 bytes after
// it are a header of the same version, layer and sample rate, or fewer than 4
// bytes follow it (the end of the window). Anything before it is skipped as
// junk. frameBytes is 0 when no whole, confirmed frame lies in the window.
MpegFrameLocation MpegFindFrame(const uint8_t *data, size_t available);

#endif

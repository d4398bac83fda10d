#ifndef INCLUDED_SOUND_MPEG_H
#define INCLUDED_SOUND_MPEG_H

// The MPEG music player of the Digital Sound Boards and their resampler.
//
// The player is one module of free functions over module state: one stream,
// a window of the MPEG ROM with a read offset and a loop flag, decoded frame
// by frame on demand into signed 16-bit samples. The resampler (one state per
// board) turns about 531 of those samples per frame into the 735 samples of
// a 44.1 kHz frame and adds them, scaled, into the sound board's front pair.
//
// Files:
//   MPEGPlayer.cpp          the player (streams, loop window, seek, fill)
//   MPEGResampler.cpp       the fixed-ratio resampler and its mix
//   MPEGDecoder.h           the frame-decoder interface the player uses
//   MPEGLibraryDecoder.cpp  that decoder over libmpg123
//   MPEGFrame.h/.cpp        frame headers and the frame finder

#include <cstdint>

namespace Util { namespace Config { class Node; } }

// Opens a stream of 'length' bytes at 'start' (not owned; it must stay valid
// while the player uses it): a fresh decoder, offset 0, nothing decoded, not
// halted. A length below 0 counts as an empty window.
void MpegOpenStream(const uint8_t *start, int length, bool looping);

// Moves the window to 'start' and 'length' without moving the read position
// (the offset changes by the distance the start moved); the decoder and the
// halted flag are kept. Before any stream was opened it only records the
// window: the player stays silent until a stream is opened.
void MpegSetLoopWindow(const uint8_t *start, int length, bool looping);

// The byte offset of the next frame within the window, and setting it. The
// player reads only within the windows given since the stream was opened: a
// position outside them reads as the end of the window.
int MpegStreamOffset();
void MpegSeek(int offset);

// Stops playing; the stream stays set.
void MpegHalt();

// A stream is set and the player is not halted.
bool MpegHasStream();

// Writes 'count' samples into each of the two buffers (a mono stream feeds
// both with the same samples; silence when halted, without a stream or past
// the end of a window that does not loop).
void MpegFillSamples(int16_t *left, int16_t *right, int count);

// Samples of one 44.1 kHz output frame, and the input samples the resampler
// reads per frame (its input buffers hold exactly this many when it runs).
constexpr int kDsbOutputSamples = 735;
constexpr int kDsbInputSamples = 535;

// The resampler state of one board: the configuration ("MusicVolume" is read
// every frame) and the interpolation weights of the current and the next
// input sample, n + e = 256.
struct DsbResampler
{
  explicit DsbResampler(const Util::Config::Node &configuration) : config(&configuration) {}

  const Util::Config::Node *config;
  int n = 256;
  int e = 0;
};

// n 256, e 0.
void DsbResamplerReset(DsbResampler &resampler);

// Adds one frame of kDsbOutputSamples resampled samples into outLeft and
// outRight, scaled by the channel volumes (255 is unity) and "MusicVolume"
// (percent, 0 to 200). The inputs hold kDsbInputSamples samples; the unread
// ones are moved to their start and their number is returned. Both inputs
// may be the same buffer.
int DsbResampleMix(DsbResampler &resampler, float *outLeft, float *outRight, int16_t *inLeft, int16_t *inRight,
                   int leftVolume, int rightVolume);

#endif

#ifndef INCLUDED_MODEL3_TEXTUREDUMP_H
#define INCLUDED_MODEL3_TEXTUREDUMP_H

// Texture dumps: a debugging aid of the Real3D device. When the device is
// destroyed with "DumpTextures" on, the whole 2048 x 2048 texture sheet is
// written as thirteen 32-bit BMP files, each decoding every texel under one
// interpretation of the texel formats, so that every texture can be looked
// at whatever its format.

#include "Util/Result.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Util { namespace Config { class Node; } }

namespace TextureDump
{
  enum class Interpretation
  {
    T1RGB5Contour,
    T1RGB5Opaque,
    A4L4Low,
    L4A4Low,
    A4L4High,
    L4A4High,
    L8Low,
    L8High,
    RGBA4,
    L4Channel0,
    L4Channel1,
    L4Channel2,
    L4Channel3
  };

  constexpr unsigned kInterpretationCount = 13;

  struct DumpFile
  {
    Interpretation interpretation;
    const char *fileName;      // e.g. "textures_rgba4.bmp"
    const char *description;   // e.g. "RGBA4", as printed
  };

  // The thirteen files in the order they are written.
  extern const DumpFile kDumpFiles[kInterpretationCount];

  constexpr size_t kBMPHeaderBytes = 122;

  // One texel as a BMP pixel: bytes blue, green, red, alpha.
  struct Pixel
  {
    uint8_t b, g, r, a;
  };

  Pixel ConvertTexel(Interpretation interpretation, uint16_t texel);

  // Builds the whole file for a sheet of width x height texels (row by row)
  // into `out`: the 122-byte header, then the rows from the last sheet row
  // up to the first.
  void BuildBMP(const uint16_t *sheet, unsigned width, unsigned height, Interpretation interpretation,
                std::vector<uint8_t> &out);

  // Writes the thirteen files of a 2048 x 2048 sheet into `folder` (the
  // working folder when empty) and prints a line for each file written. A
  // file that cannot be written is reported and the next one follows; FAIL
  // when any could not be written.
  Result WriteTextureDumps(const uint16_t *sheet, const std::string &folder = std::string());

  // True when the configuration has "DumpTextures" with a value that reads
  // as true.
  bool TextureDumpsRequested(const Util::Config::Node &config);

  // What the Real3D device does when it is destroyed: the dumps, only when
  // the configuration asks for them.
  void DumpTexturesIfRequested(const Util::Config::Node &config, const uint16_t *sheet,
                               const std::string &folder = std::string());
}

#endif

#ifndef INCLUDED_FRONTEND_SCREENSHOT_H
#define INCLUDED_FRONTEND_SCREENSHOT_H

// Screenshots (Screenshot.cpp): the window's current picture saved as a 32-bit
// BMP file "Screenshot_<year>-<month>-<day>_(<hour>-<minute>-<second>).bmp"
// of the local time in the screenshots folder (the working folder). Two
// screenshots in the same second overwrite each other.
//
// The file: a 14-byte file header and a 108-byte version 4 information header
// (bit fields, red 0x00FF0000, green 0x0000FF00, blue 0x000000FF, alpha
// 0xFF000000, 2835 pixels per metre), then the rows from the bottom of the
// window up, each pixel the bytes blue, green, red, alpha. It is written under
// a temporary name and renamed into place once complete, so a failed write
// leaves no partial file and keeps an older one of the same name.
//
// Main thread only, with the window's OpenGL context current.

#include "Util/Result.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

// The current calendar time; the screenshot name shows it as local time.
using ScreenshotClock = std::function<std::time_t()>;

// The file name for that local time, with the screenshots folder's prefix.
std::string ScreenshotFileName(const std::tm &localTime);

// The whole file image of one screenshot: the header, then the pixels.
class CScreenshotImage
{
public:
  static constexpr size_t kHeaderBytes = 122;

  // True when a width x height picture fits the format's 32-bit fields.
  static bool FitsFormat(unsigned width, unsigned height);

  // Makes room for width x height pixels and fills in the header; false when
  // the memory cannot be had or the size does not fit the format's fields.
  bool Allocate(unsigned width, unsigned height);

  // Where the pixels go: rows bottom-up, each pixel red, green, blue, alpha.
  uint8_t *Pixels() { return m_data.get() + kHeaderBytes; }

  // Reorders every pixel to blue, green, red, alpha, as the file stores them.
  void ConvertPixelsToBGRA();

  const uint8_t *Data() const { return m_data.get(); }
  size_t Size() const { return m_size; }
  unsigned Width() const { return m_width; }
  unsigned Height() const { return m_height; }

private:
  std::unique_ptr<uint8_t[]> m_data;
  size_t m_size = 0;
  unsigned m_width = 0;
  unsigned m_height = 0;
};

// Writes the image to the path safely; reports "Unable to open '%s' for
// writing." or "Unable to write '%s'." and fails, leaving no partial file.
Result SaveScreenshotImage(const std::string &path, const CScreenshotImage &image);

// Reads the width x height rectangle at (0, 0) of the current OpenGL context's
// read buffer, names the file by the clock (the system clock when empty),
// writes it and then prints "Screenshot created: <name>" on standard output.
// Every failure is reported and nothing is printed.
Result WriteScreenshot(unsigned width, unsigned height, const ScreenshotClock &clock = {});

// The same at the window's size (the display geometry's total resolution)
// and the system clock.
Result WriteScreenshot();

#endif

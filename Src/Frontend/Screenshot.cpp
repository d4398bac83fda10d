/*
 * Turns the picture in the OpenGL read buffer into a bitmap file. Header and pixels share one
 * memory block, so glReadPixels fills the pixel area in place and a single write puts out the
 * whole file. The order is fixed: check the size, allocate the block and fill in its header, read
 * the pixels, swap red and blue, save. A step that fails logs its own error and ends the attempt.
 */
#include "Frontend/Screenshot.h"

#include "Graphics/Window.h"
#include "Util/AtomicFile.h"
#include "Util/DataFolder.h"
#include "Util/Logger.h"

#include <GL/glew.h>
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <new>
#include <utility>

namespace
{
  void PutU16(uint8_t *p, uint16_t v)
  {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
  }

  // Low byte first whatever the host's byte order, as the format demands: 0x00FF0000 is stored as
  // 00 00 FF 00.
  void PutU32(uint8_t *p, uint32_t v)
  {
    for (int i = 0; i < 4; i++)
      p[i] = uint8_t(v >> (8 * i));
  }

  // Packing state that glReadPixels obeys, set to tightly packed rows into
  // client memory for the read and put back afterwards.
  class CPackState
  {
  public:
    // Saves each value before changing it, so the destructor can put back exactly what the
    // renderers had set. With 4-byte pixels a row is already a multiple of 4, so alignment 4 adds
    // no padding.
    CPackState()
    {
      glGetIntegerv(GL_PACK_ALIGNMENT, &m_alignment);
      glGetIntegerv(GL_PACK_ROW_LENGTH, &m_rowLength);
      glGetIntegerv(GL_PACK_SKIP_PIXELS, &m_skipPixels);
      glGetIntegerv(GL_PACK_SKIP_ROWS, &m_skipRows);
      glPixelStorei(GL_PACK_ALIGNMENT, 4);
      glPixelStorei(GL_PACK_ROW_LENGTH, 0);
      glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
      glPixelStorei(GL_PACK_SKIP_ROWS, 0);
      // GLEW leaves this pointer null when the driver has no buffer objects; then nothing can be
      // bound. With a pack buffer bound, glReadPixels would take the image pointer as an offset
      // into that buffer instead of a memory address.
      if (glBindBuffer != nullptr)
      {
        glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &m_packBuffer);
        if (m_packBuffer != 0)
          glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
      }
    }

    ~CPackState()
    {
      glPixelStorei(GL_PACK_ALIGNMENT, m_alignment);
      glPixelStorei(GL_PACK_ROW_LENGTH, m_rowLength);
      glPixelStorei(GL_PACK_SKIP_PIXELS, m_skipPixels);
      glPixelStorei(GL_PACK_SKIP_ROWS, m_skipRows);
      if (m_packBuffer != 0)
        glBindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(m_packBuffer));
    }

    // A copy would restore the same state a second time when it is destroyed.
    CPackState(const CPackState &) = delete;
    CPackState &operator=(const CPackState &) = delete;

  private:
    GLint m_alignment = 4;
    GLint m_rowLength = 0;
    GLint m_skipPixels = 0;
    GLint m_skipRows = 0;
    GLint m_packBuffer = 0;
  };
}

std::string ScreenshotFileName(const std::tm &t)
{
  char name[96];
  // tm_year counts from 1900 and tm_mon from 0: 124 and 0 give "2024-01".
  std::snprintf(name, sizeof(name), "Screenshot_%04d-%02d-%02d_(%02d-%02d-%02d).bmp",
                t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return DataFolder::PrefixOf(DataFolder::Screenshots) + name;
}

bool CScreenshotImage::FitsFormat(unsigned width, unsigned height)
{
  // Width and height are signed 32-bit fields, the sizes unsigned 32-bit ones.
  const uint64_t fileBytes = uint64_t(width) * height * 4 + kHeaderBytes;
  // The 64-bit product can wrap only for sides above the signed limit, and the first two tests
  // refuse those. 65536 x 16384 is refused by the last test: its pixels alone take 4294967296
  // bytes, one more than the field holds.
  return width <= uint32_t(std::numeric_limits<int32_t>::max()) &&
         height <= uint32_t(std::numeric_limits<int32_t>::max()) &&
         fileBytes <= std::numeric_limits<uint32_t>::max();
}

bool CScreenshotImage::Allocate(unsigned width, unsigned height)
{
  // Dropping the old image first means a failure below leaves an empty one, with size 0 and no
  // data.
  m_data.reset();
  m_size = 0;
  m_width = m_height = 0;

  if (!FitsFormat(width, height))
    return false;

  const uint64_t pixelBytes = uint64_t(width) * height * 4;
  const size_t size = size_t(pixelBytes) + kHeaderBytes;
  // The nothrow form gives null when memory runs out, which becomes an ordinary false. The bytes
  // start out undefined: the header is cleared below, and the pixels stay undefined until they are
  // read in.
  m_data.reset(new (std::nothrow) uint8_t[size]);
  if (!m_data)
    return false;
  m_size = size;
  m_width = width;
  m_height = height;

  uint8_t *h = m_data.get();
  std::fill(h, h + kHeaderBytes, uint8_t(0));
  h[0] = 'B';
  h[1] = 'M';
  // For 1920 x 1080 the file size is 8294400 + 122 = 8294522, while the image size further down
  // leaves out the header.
  PutU32(h + 2, uint32_t(size));         // file size
  PutU32(h + 10, kHeaderBytes);          // offset of the pixels
  PutU32(h + 14, 108);                   // version 4 information header
  PutU32(h + 18, width);
  PutU32(h + 22, height);                // positive: rows bottom-up
  PutU16(h + 26, 1);                     // planes
  PutU16(h + 28, 32);                    // bits per pixel
  PutU32(h + 30, 3);                     // bit fields
  PutU32(h + 34, uint32_t(pixelBytes));  // image size
  PutU32(h + 38, 2835);                  // pixels per metre
  PutU32(h + 42, 2835);
  PutU32(h + 54, 0x00FF0000);            // red mask
  PutU32(h + 58, 0x0000FF00);            // green mask
  PutU32(h + 62, 0x000000FF);            // blue mask
  PutU32(h + 66, 0xFF000000);            // alpha mask
  PutU32(h + 70, 1);                     // colour space type
  return true;
}

// Swaps the first and third byte in place; green and alpha already sit where the file wants them.
// A second call would undo the first, so it must run exactly once per picture.
void CScreenshotImage::ConvertPixelsToBGRA()
{
  if (!m_data)
    return;
  uint8_t *p = Pixels();
  const size_t count = size_t(m_width) * m_height;
  for (size_t i = 0; i < count; i++, p += 4)
    std::swap(p[0], p[2]);
}

Result SaveScreenshotImage(const std::string &path, const CScreenshotImage &image)
{
  Util::CAtomicFileWriter writer;
  if (!writer.Open(path))
    return ErrorLog("Unable to open '%s' for writing.", path.c_str());
  // With an item size of 1 the result is a byte count, so a short write shows up as a mismatch. It
  // is only marked here, and the check after Commit reports it.
  if (std::fwrite(image.Data(), 1, image.Size(), writer.Stream()) != image.Size())
    writer.MarkFailed();
  if (!writer.Commit())
    return ErrorLog("Unable to write '%s'.", path.c_str());
  return OK;
}

Result WriteScreenshot(unsigned width, unsigned height, const ScreenshotClock &clock)
{
  const std::time_t now = clock ? clock() : std::time(nullptr);
  std::tm local{};
  // Fails when the year does not fit the fields of std::tm.
  if (localtime_r(&now, &local) == nullptr)
    return ErrorLog("Unable to read the local time for the screenshot's name.");
  const std::string name = ScreenshotFileName(local);

  if (SDL_GL_GetCurrentContext() == nullptr)
    return ErrorLog("Unable to take a screenshot: there is no OpenGL window.");

  // Allocate tests this as well, but asking first lets a size the format cannot hold and a lack of
  // memory get different messages.
  if (!CScreenshotImage::FitsFormat(width, height))
    return ErrorLog("Unable to take a screenshot of %ux%u pixels: too large for a BMP file.", width, height);
  CScreenshotImage image;
  if (!image.Allocate(width, height))
    return ErrorLog("Insufficient memory for a screenshot of %ux%u pixels (needs %1.1f MB).", width, height,
                    double(width) * height * 4.0 / (1024.0 * 1024.0));

  // OpenGL returns the rows bottom-up, the order the file stores them in.
  {
    // The inner scope restores the pack state as soon as the read is done, before the slower
    // conversion and file writing.
    CPackState pack;
    glReadPixels(0, 0, GLsizei(width), GLsizei(height), GL_RGBA, GL_UNSIGNED_BYTE, image.Pixels());
  }
  image.ConvertPixelsToBGRA();

  if (SaveScreenshotImage(name, image) != OK)
    return FAIL;
  std::printf("Screenshot created: %s\n", name.c_str());
  std::fflush(stdout);
  return OK;
}

Result WriteScreenshot()
{
  SDL_Window *window = GetGLWindow();
  if (window == nullptr)
    return ErrorLog("Unable to take a screenshot: there is no OpenGL window.");
  // The picture's size in pixels: on a scaled (high-DPI) display the window
  // size is in screen units and smaller than the drawable.
  int width = 0, height = 0;
  SDL_GL_GetDrawableSize(window, &width, &height);
  // A negative size would turn into a huge unsigned number, so it becomes 0.
  return WriteScreenshot(unsigned(width > 0 ? width : 0), unsigned(height > 0 ? height : 0));
}

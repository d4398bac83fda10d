// Screenshot names, the BMP file image and its safe writing, without a display.

#include "Frontend/Screenshot.h"
#include "Util/PlatformSupport.h"

#include "ScreenshotTestSupport.h"
#include "Util/RecordingLogger.h"
#include "Util/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>


using namespace ScreenshotTest;

namespace
{
  // Builds a broken-down time from calendar values: tm_year counts from 1900 and tm_mon from 0, so
  // 2022, 3 becomes 122 and 2. The fields not set here stay zero, and nothing is normalised, so
  // the arguments must already be in range.
  std::tm Local(int year, int month, int day, int hour, int minute, int second)
  {
    std::tm t{};
    // Years before 1900 come out negative: 987 is stored as -913, which the name must still print
    // as 0987.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
  }

  // An image whose pixel i holds the bytes i, i+1, i+2, i+3 (red, green,
  // blue, alpha), bottom row first.
  void FillCounting(CScreenshotImage &image)
  {
    uint8_t *p = image.Pixels();
    const size_t count = size_t(image.Width()) * image.Height();
    // The step of 7 is wider than the four channel offsets, so neighbouring pixels share no byte
    // value: pixel 0 holds 0 to 3, pixel 1 holds 7 to 10. The cast wraps larger values, so pixel
    // 37 starts at 259 - 256 = 3.
    for (size_t i = 0; i < count; i++)
      for (int c = 0; c < 4; c++)
        p[4 * i + c] = uint8_t(i * 7 + c);
  }
}

TEST(ScreenshotName, DateAndTimeZeroFilled)
{
  struct Case
  {
    std::tm time;
    const char *name;
  };
  const Case cases[] = {
    {Local(2022, 3, 5, 14, 7, 9), "Screenshot_2022-03-05_(14-07-09).bmp"},
    {Local(1999, 12, 31, 23, 59, 59), "Screenshot_1999-12-31_(23-59-59).bmp"},
    {Local(2000, 1, 1, 0, 0, 0), "Screenshot_2000-01-01_(00-00-00).bmp"},
    {Local(987, 10, 20, 9, 5, 1), "Screenshot_0987-10-20_(09-05-01).bmp"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.name, ScreenshotFileName(c.time));
}

// Every header field of a 496 x 384 screenshot.
TEST(ScreenshotImage, HeaderOfA496By384Picture)
{
  CScreenshotImage image;
  ASSERT_TRUE(image.Allocate(496, 384));
  // 496 * 384 * 4 = 761856 bytes of pixels, plus 122 of header.
  ASSERT_EQ(761978u, image.Size());
  // The length is passed explicitly because the header contains zero bytes, at which a plain C
  // string would end.
  const std::string b(reinterpret_cast<const char *>(image.Data()), CScreenshotImage::kHeaderBytes);

  EXPECT_EQ("BM", b.substr(0, 2));
  struct Field
  {
    const char *what;
    size_t offset;
    int bytes;
    uint32_t value;
  };
  // The masks describe little-endian 32-bit pixels: blue in the lowest byte, then green, red and
  // alpha, the order ConvertPixelsToBGRA produces.
  const Field fields[] = {
    {"file size", 2, 4, 761978},
    {"reserved", 6, 4, 0},
    {"pixel offset", 10, 4, 122},
    {"header size", 14, 4, 108},
    {"width", 18, 4, 496},
    {"height", 22, 4, 384},
    {"planes", 26, 2, 1},
    {"bits per pixel", 28, 2, 32},
    {"compression", 30, 4, 3},
    {"image size", 34, 4, 761856},
    {"horizontal resolution", 38, 4, 2835},
    {"vertical resolution", 42, 4, 2835},
    {"colours used", 46, 4, 0},
    {"important colours", 50, 4, 0},
    {"red mask", 54, 4, 0x00FF0000},
    {"green mask", 58, 4, 0x0000FF00},
    {"blue mask", 62, 4, 0x000000FF},
    {"alpha mask", 66, 4, 0xFF000000},
    {"colour space", 70, 4, 1},
  };
  // The width matters: planes and bits per pixel are adjacent 16-bit fields, and a 32-bit read at
  // offset 26 would give 1 + 32 * 65536 instead of 1.
  for (const Field &f : fields)
    EXPECT_EQ(f.value, f.bytes == 4 ? LE32(b, f.offset) : LE16(b, f.offset)) << f.what;
  for (size_t i = 74; i < 122; i++)
    EXPECT_EQ(0, b[i]) << "end points and gamma, byte " << i;
}

TEST(ScreenshotImage, PixelsReorderedToBlueGreenRedAlpha)
{
  CScreenshotImage image;
  ASSERT_TRUE(image.Allocate(3, 2));
  EXPECT_EQ(122u + 24, image.Size());
  FillCounting(image);
  image.ConvertPixelsToBGRA();
  const uint8_t *p = image.Data() + 122;
  // Red and blue trade places while green and alpha stay: pixel 1 goes in as 7, 8, 9, 10 and must
  // come out as 9, 8, 7, 10.
  for (size_t i = 0; i < 6; i++)
  {
    EXPECT_EQ(uint8_t(i * 7 + 2), p[4 * i + 0]) << "blue of pixel " << i;
    EXPECT_EQ(uint8_t(i * 7 + 1), p[4 * i + 1]) << "green of pixel " << i;
    EXPECT_EQ(uint8_t(i * 7 + 0), p[4 * i + 2]) << "red of pixel " << i;
    EXPECT_EQ(uint8_t(i * 7 + 3), p[4 * i + 3]) << "alpha of pixel " << i;
  }
}

// The 32-bit size fields bound the picture; width and height are signed.
TEST(ScreenshotImage, SizesThatFitTheFormat)
{
  struct Case
  {
    unsigned width, height;
    bool fits;
  };
  // At 65536 x 16383 the pixels take 4294705152 bytes, which still fits in 32 bits with the
  // header; one more row makes exactly 2^32. The sides are bounded separately, as 0x80000000 is
  // refused even when the other side is zero. In the last case a 32-bit product would wrap to 4
  // and seem to fit.
  const Case cases[] = {
    {496, 384, true},
    {0, 0, true},
    {65536, 16383, true},
    {65536, 16384, false},
    {0x7FFFFFFF, 0, true},
    {0x80000000u, 0, false},
    {0, 0x80000000u, false},
    {0xFFFFFFFFu, 0xFFFFFFFFu, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.fits, CScreenshotImage::FitsFormat(c.width, c.height)) << c.width << " x " << c.height;

  // A refused size must leave the image empty, with no buffer behind it.
  CScreenshotImage image;
  EXPECT_FALSE(image.Allocate(65536, 16384));
  EXPECT_EQ(0u, image.Size());
  EXPECT_EQ(nullptr, image.Data());
}

TEST(ScreenshotFile, WritesTheWholeImage)
{
  CWorkingFolder folder;
  CScreenshotImage image;
  ASSERT_TRUE(image.Allocate(5, 3));
  FillCounting(image);
  image.ConvertPixelsToBGRA();
  CLogCapture log;
  ASSERT_EQ(OK, SaveScreenshotImage("shot.bmp", image));
  EXPECT_TRUE(log.Errors().empty());
  // Compared with an explicit length, since the image contains zero bytes.
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(image.Data()), image.Size()),
            TestSupport::ReadFile(folder.Root() + "/shot.bmp"));
  // The listing also proves that no temporary file stays behind after a successful save.
  EXPECT_EQ(std::vector<std::string>{"shot.bmp"}, folder.Files());
}

TEST(ScreenshotFile, AFolderThatDoesNotExistIsReported)
{
  CWorkingFolder folder;
  CScreenshotImage image;
  ASSERT_TRUE(image.Allocate(2, 2));
  CLogCapture log;
  EXPECT_EQ(FAIL, SaveScreenshotImage("missing/shot.bmp", image));
  EXPECT_EQ(std::vector<std::string>{"Unable to open 'missing/shot.bmp' for writing."}, log.Errors());
  EXPECT_TRUE(folder.Files().empty());
}

// A write that fails part-way (here the file-size limit) is reported, leaves
// no partial or temporary file and keeps the older file of the same name.
TEST(ScreenshotFile, AFailedWriteKeepsTheOlderFile)
{
  CWorkingFolder folder;
  // Written before the limit is applied, so that the older file is complete.
  TestSupport::WriteFile(folder.Root() + "/shot.bmp", "older picture");
  CScreenshotImage image;
  // 256 * 256 * 4 + 122 = 262266 bytes, far above the 4096 allowed below, so the write cannot
  // complete.
  ASSERT_TRUE(image.Allocate(256, 256));
  FillCounting(image);

  TestSupport::CFileSizeLimit limit(4096);
  // Without the limit the save would have no reason to fail, so the test is skipped rather than
  // failed.
  if (!limit.Applied())
    GTEST_SKIP() << TestSupport::CFileSizeLimit::kUnavailable;
  CLogCapture log;
  const Result result = SaveScreenshotImage("shot.bmp", image);
  // Lifted before the checks, so that output from failing expectations is not cut short by the
  // limit.
  limit.Lift();

  EXPECT_EQ(FAIL, result);
  EXPECT_EQ(std::vector<std::string>{"Unable to write 'shot.bmp'."}, log.Errors());
  EXPECT_EQ(std::vector<std::string>{"shot.bmp"}, folder.Files());
  EXPECT_EQ("older picture", TestSupport::ReadFile(folder.Root() + "/shot.bmp"));
}

// Without an OpenGL context nothing is read, written or announced.
TEST(ScreenshotWrite, NoWindowIsReported)
{
  CWorkingFolder folder;
  CLogCapture log;
  TestSupport::CaptureFd out(1);
  EXPECT_EQ(FAIL, WriteScreenshot());
  // An explicit size and clock do not avoid the need for a window.
  EXPECT_EQ(FAIL, WriteScreenshot(496, 384, [] { return std::time_t(0); }));
  EXPECT_EQ("", out.Text());
  // One message per call; without this count the loop below would pass on an empty log.
  EXPECT_EQ(2u, log.Errors().size());
  for (const std::string &e : log.Errors())
    EXPECT_EQ("Unable to take a screenshot: there is no OpenGL window.", e);
  EXPECT_TRUE(folder.Files().empty());
}

// Screenshots of a known picture drawn in the program's window on a private
// X display, checked byte by byte in the BMP file.

#include "Frontend/Screenshot.h"

#include "Graphics/GLTestFixture.h"
#include "ScreenshotTestSupport.h"
#include "Util/RecordingLogger.h"
#include "Util/TestSupport.h"

#include "Graphics/Window.h"

#include <gtest/gtest.h>
#include <SDL.h>

#include <regex>
#include <string>
#include <vector>

#if defined(__linux__)
#include <dlfcn.h>

namespace
{
  bool s_scaledDisplay = false;
}

// A display scaled by two, as high-DPI displays are: while a test asks, the
// window's size comes in screen units, half its drawable size in pixels. This
// stands in for the library's function for the program's own calls; the
// library's internal calls (the drawable size among them) are not affected.
extern "C" void SDL_GetWindowSize(SDL_Window *window, int *w, int *h)
{
  using Query = void (*)(SDL_Window *, int *, int *);
  static const Query real = reinterpret_cast<Query>(dlsym(RTLD_NEXT, "SDL_GetWindowSize"));
  real(window, w, h);
  if (s_scaledDisplay)
  {
    if (w != nullptr)
      *w /= 2;
    if (h != nullptr)
      *h /= 2;
  }
}
#endif

using namespace ScreenshotTest;
using namespace VelmoranteTest;

namespace
{
  const RGBA kBackground = {10, 20, 30, 255};
  const RGBA kQuarter = {200, 0, 0, 255};
  const RGBA kTopRight = {0, 255, 0, 255};
  const RGBA kOrigin = {0, 0, 255, 255};
  const RGBA kBottomRight = {255, 255, 0, 255};

  void ClearRect(int x, int y, int w, int h, RGBA c)
  {
    glScissor(x, y, w, h);
    glClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }

  // A picture that tells rows, columns and channels apart, drawn into the
  // back buffer; Expected gives each of its pixels (y up).
  void DrawPicture(int w, int h)
  {
    glEnable(GL_SCISSOR_TEST);
    ClearRect(0, 0, w, h, kBackground);
    ClearRect(0, 0, w / 2, h / 2, kQuarter);
    ClearRect(w - 5, h - 1, 5, 1, kTopRight);
    ClearRect(0, 0, 1, 1, kOrigin);
    ClearRect(w - 1, 0, 1, 1, kBottomRight);
    glDisable(GL_SCISSOR_TEST);
  }

  RGBA Expected(int x, int y, int w, int h)
  {
    if (x == 0 && y == 0)
      return kOrigin;
    if (x == w - 1 && y == 0)
      return kBottomRight;
    if (y == h - 1 && x >= w - 5)
      return kTopRight;
    if (x < w / 2 && y < h / 2)
      return kQuarter;
    return kBackground;
  }

  // Checks the file's size fields and every pixel against the picture; the
  // alpha bytes are what the read gives for the window.
  void ExpectPictureFile(const std::string &file, int w, int h, uint8_t alpha)
  {
    ASSERT_EQ(size_t(w) * h * 4 + 122, file.size());
    EXPECT_EQ("BM", file.substr(0, 2));
    EXPECT_EQ(file.size(), LE32(file, 2));
    EXPECT_EQ(122u, LE32(file, 10));
    EXPECT_EQ(uint32_t(w), LE32(file, 18));
    EXPECT_EQ(uint32_t(h), LE32(file, 22));
    EXPECT_EQ(uint32_t(w) * h * 4, LE32(file, 34));
    int wrong = 0;
    for (int y = 0; y < h && wrong < 5; y++)
    {
      for (int x = 0; x < w && wrong < 5; x++)
      {
        const size_t at = 122 + (size_t(y) * w + x) * 4;
        const RGBA got = {uint8_t(file[at + 2]), uint8_t(file[at + 1]), uint8_t(file[at]), uint8_t(file[at + 3])};
        RGBA want = Expected(x, y, w, h);
        want.a = alpha;
        if (!(got == want))
        {
          ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << got << " instead of " << want;
          wrong++;
        }
      }
    }
  }

  class ScreenshotGLTest : public GLScreenTest, public ::testing::WithParamInterface<GLProfile>
  {
  };

  class ScreenshotWindowTest : public GLScreenTest
  {
  };

  std::string ProfileParamName(const ::testing::TestParamInfo<GLProfile> &info)
  {
    return ProfileName(info.param);
  }

  std::time_t March5th() { return UTCTime(2022, 3, 5, 14, 7, 9); }
}

TEST_P(ScreenshotGLTest, WritesTheWindowsPictureBottomRowFirst)
{
  CWorkingFolder folder;
  CTimeZone tz("UTC0");
  ASSERT_TRUE(OpenScreen(GetParam(), 496, 384));
  ASSERT_EQ(496u, totalXRes);
  ASSERT_EQ(384u, totalYRes);
  DrawPicture(496, 384);
  const uint8_t alpha = ReadBackPixel(0, 0).a;

  CLogCapture log;
  TestSupport::CaptureFd out(1);
  ASSERT_EQ(OK, WriteScreenshot(totalXRes, totalYRes, March5th));
  EXPECT_EQ("Screenshot created: Screenshot_2022-03-05_(14-07-09).bmp\n", out.Text());
  EXPECT_TRUE(log.Errors().empty());
  EXPECT_EQ(std::vector<std::string>{"Screenshot_2022-03-05_(14-07-09).bmp"}, folder.Files());

  const std::string file = TestSupport::ReadFile(folder.Root() + "/Screenshot_2022-03-05_(14-07-09).bmp");
  EXPECT_EQ(761978u, file.size());
  EXPECT_EQ(761978u, LE32(file, 2));
  EXPECT_EQ(761856u, LE32(file, 34));
  ExpectPictureFile(file, 496, 384, alpha);
}

INSTANTIATE_TEST_SUITE_P(Profiles, ScreenshotGLTest,
                         ::testing::Values(GLProfile::Compatibility, GLProfile::Core41), ProfileParamName);

// Rows of an odd width are read tightly packed whatever packing the renderers
// left set, and that packing is put back.
TEST_F(ScreenshotWindowTest, OddWidthWithForeignPackingState)
{
  CWorkingFolder folder;
  CTimeZone tz("UTC0");
  ASSERT_TRUE(OpenScreen(GLProfile::Compatibility, 301, 207));
  ASSERT_EQ(301u, totalXRes);
  ASSERT_EQ(207u, totalYRes);
  DrawPicture(301, 207);
  const uint8_t alpha = ReadBackPixel(0, 0).a;
  glPixelStorei(GL_PACK_ALIGNMENT, 8);
  glPixelStorei(GL_PACK_ROW_LENGTH, 500);
  glPixelStorei(GL_PACK_SKIP_ROWS, 3);

  TestSupport::CaptureFd out(1);
  ASSERT_EQ(OK, WriteScreenshot(totalXRes, totalYRes, March5th));
  out.Text();

  GLint alignment = 0, rowLength = 0, skipRows = 0;
  glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  glGetIntegerv(GL_PACK_ROW_LENGTH, &rowLength);
  glGetIntegerv(GL_PACK_SKIP_ROWS, &skipRows);
  EXPECT_EQ(8, alignment);
  EXPECT_EQ(500, rowLength);
  EXPECT_EQ(3, skipRows);

  ExpectPictureFile(TestSupport::ReadFile(folder.Root() + "/Screenshot_2022-03-05_(14-07-09).bmp"), 301, 207, alpha);
}

// The name shows the local time, not UTC; a second picture in the same
// second replaces the first.
TEST_F(ScreenshotWindowTest, NamedByLocalTimeAndReplacedWithinTheSameSecond)
{
  CWorkingFolder folder;
  CTimeZone tz("XYZ-2");   // two hours east of UTC
  ASSERT_TRUE(OpenScreen(GLProfile::Compatibility, 64, 48));
  const auto clock = [] { return UTCTime(2022, 3, 5, 23, 30, 0); };
  const std::string name = "Screenshot_2022-03-06_(01-30-00).bmp";

  glClearColor(1, 1, 1, 1);
  glDisable(GL_SCISSOR_TEST);
  glClear(GL_COLOR_BUFFER_BIT);
  TestSupport::CaptureFd out(1);
  ASSERT_EQ(OK, WriteScreenshot(64, 48, clock));
  DrawPicture(64, 48);
  ASSERT_EQ(OK, WriteScreenshot(64, 48, clock));
  EXPECT_EQ("Screenshot created: " + name + "\nScreenshot created: " + name + "\n", out.Text());
  EXPECT_EQ(std::vector<std::string>{name}, folder.Files());
  ExpectPictureFile(TestSupport::ReadFile(folder.Root() + "/" + name), 64, 48, ReadBackPixel(0, 0).a);
}

// Without arguments: the window's size and the system clock.
TEST_F(ScreenshotWindowTest, WindowSizeAndSystemClock)
{
  CWorkingFolder folder;
  ASSERT_TRUE(OpenScreen(GLProfile::Compatibility, 120, 90));
  DrawPicture(120, 90);
  TestSupport::CaptureFd out(1);
  const std::time_t before = std::time(nullptr);
  ASSERT_EQ(OK, WriteScreenshot());
  const std::time_t after = std::time(nullptr);
  const std::string printed = out.Text();

  const std::vector<std::string> files = folder.Files();
  ASSERT_EQ(1u, files.size());
  EXPECT_TRUE(std::regex_match(files[0], std::regex(R"(Screenshot_\d{4}-\d\d-\d\d_\(\d\d-\d\d-\d\d\)\.bmp)")))
    << files[0];
  std::tm t1{}, t2{};
  localtime_r(&before, &t1);
  localtime_r(&after, &t2);
  EXPECT_TRUE(files[0] == ScreenshotFileName(t1) || files[0] == ScreenshotFileName(t2)) << files[0];
  EXPECT_EQ("Screenshot created: " + files[0] + "\n", printed);
  ExpectPictureFile(TestSupport::ReadFile(folder.Root() + "/" + files[0]), 120, 90, ReadBackPixel(0, 0).a);
}

#if defined(__linux__)
// On a scaled display the window's size is smaller than its drawable: the
// picture is read at the drawable's size, whole.
TEST_F(ScreenshotWindowTest, ScaledDisplayTakesTheDrawableSize)
{
  CWorkingFolder folder;
  ASSERT_TRUE(OpenScreen(GLProfile::Compatibility, 120, 90));
  DrawPicture(120, 90);
  const uint8_t alpha = ReadBackPixel(0, 0).a;
  TestSupport::CaptureFd out(1);
  s_scaledDisplay = true;
  int w = 0, h = 0;
  SDL_GetWindowSize(GetGLWindow(), &w, &h);
  const Result result = WriteScreenshot();
  s_scaledDisplay = false;
  out.Text();
  ASSERT_EQ(60, w);  // the scaled display is in force
  ASSERT_EQ(45, h);
  ASSERT_EQ(OK, result);

  const std::vector<std::string> files = folder.Files();
  ASSERT_EQ(1u, files.size());
  ExpectPictureFile(TestSupport::ReadFile(folder.Root() + "/" + files[0]), 120, 90, alpha);
}
#endif

// A file that cannot be written is reported and not announced; the run goes on.
TEST_F(ScreenshotWindowTest, AFailedWriteIsReportedAndNotAnnounced)
{
  CWorkingFolder folder;
  CTimeZone tz("UTC0");
  ASSERT_TRUE(OpenScreen(GLProfile::Compatibility, 64, 48));
  const std::string name = "Screenshot_2022-03-05_(14-07-09).bmp";
  std::filesystem::create_directory(folder.Root() + "/" + name);   // a folder in the way

  CLogCapture log;
  TestSupport::CaptureFd out(1);
  EXPECT_EQ(FAIL, WriteScreenshot(64, 48, March5th));
  EXPECT_EQ("", out.Text());
  EXPECT_EQ(std::vector<std::string>{"Unable to write '" + name + "'."}, log.Errors());
  EXPECT_EQ(std::vector<std::string>{name}, folder.Files());
  EXPECT_TRUE(std::filesystem::is_directory(folder.Root() + "/" + name));
}

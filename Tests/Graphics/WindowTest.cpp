// The window, its OpenGL context, the display geometry and the frame
// presentation hooks, on private Xvfb displays.

#include "Graphics/Window.h"

#include "GLTestFixture.h"
#include "LogCapture.h"
#include "XScreenPixel.h"

#include "Util/NewConfig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace VelmoranteTest;

namespace
{
  // The window has no alpha channel: every pixel reads opaque.
  const RGBA kBlack = { 0, 0, 0, 255 };

  // These tests leave the screen size to the default of GLScreenTest; ResizeTest below passes a
  // size of its own for each case.
  class WindowTest : public GLScreenTest
  {
  };

  // The profile from GetParam() selects both the context that is opened and the branch of
  // expectations checked against it.
  class WindowProfileTest : public GLScreenTest, public ::testing::WithParamInterface<GLProfile>
  {
  };

  // googletest appends the result to the test name, so ProfileName() has to give each profile a
  // distinct name made of letters, digits and underscores.
  std::string ProfileParamName(const ::testing::TestParamInfo<GLProfile> &info)
  {
    return ProfileName(info.param);
  }

  // Needs a current context. glGetString() returns null on an error, and building a std::string
  // from null is undefined, so null becomes an empty string.
  std::string GLString(GLenum name)
  {
    const GLubyte *s = glGetString(name);
    return s ? reinterpret_cast<const char *>(s) : "";
  }
}

TEST_P(WindowProfileTest, CreatesTheContextOfTheRequestedProfile)
{
  // The capture starts before the window is opened, so that errors logged during creation are seen
  // too.
  CLogCapture log;
  ASSERT_TRUE(OpenScreen(GetParam(), 496, 384, "Velmorante"));
  EXPECT_TRUE(log.Errors().empty());
  ASSERT_NE(nullptr, GetGLWindow());
  EXPECT_STREQ("Velmorante", SDL_GetWindowTitle(GetGLWindow()));
  EXPECT_TRUE(SDL_GetWindowFlags(GetGLWindow()) & SDL_WINDOW_SHOWN);

  // A query the context does not know leaves its variable unchanged. Starting from zero makes the
  // checks below fail then, instead of comparing an indeterminate value.
  GLint major = 0, minor = 0, mask = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
  const std::string version = GLString(GL_VERSION);
  switch (GetParam())
  {
  case GLProfile::Compatibility:
    EXPECT_TRUE(mask & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT) << "the host's default context";
    EXPECT_EQ("GPU info: " + version + " (compatability profile)\n\n", gpuInfo);
    EXPECT_NE(nullptr, reinterpret_cast<void *>(glGenVertexArrays)) << "the 2D renderer needs vertex-array objects";
    break;
  case GLProfile::Core41:
    EXPECT_TRUE(mask & GL_CONTEXT_CORE_PROFILE_BIT);
    // The version is folded into one number: 4.1 gives 41 and passes, 4.6 gives 46 and passes, 3.3
    // gives 33 and fails. A driver may return a later version than the one requested, hence no
    // test for equality.
    EXPECT_GE(major * 10 + minor, 41);
    EXPECT_EQ("GPU info: " + version + " (core profile)\n\n", gpuInfo);
    break;
  case GLProfile::Core45:
    EXPECT_TRUE(mask & GL_CONTEXT_CORE_PROFILE_BIT);
    EXPECT_GE(major * 10 + minor, 45);
    EXPECT_EQ("GPU info: " + version + " (core profile)\n\n", gpuInfo);
    break;
  }

  int depth = 0, stencil = 0, red = 0, doubleBuffer = 0;
  // SDL reports what the current context really has, not what was requested. A driver may give
  // more bits than asked for, so the sizes are checked as minimums.
  SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depth);
  SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &stencil);
  SDL_GL_GetAttribute(SDL_GL_RED_SIZE, &red);
  SDL_GL_GetAttribute(SDL_GL_DOUBLEBUFFER, &doubleBuffer);
  EXPECT_GE(depth, 24);
  EXPECT_GE(stencil, 8);
  EXPECT_GE(red, 8);
  EXPECT_EQ(1, doubleBuffer);

  // Created without keeping the aspect ratio: the whole window is the frame area.
  EXPECT_EQ(0u, xOffset);
  EXPECT_EQ(0u, yOffset);
  EXPECT_EQ(496u, xRes);
  EXPECT_EQ(384u, yRes);
  EXPECT_EQ(496u, totalXRes);
  EXPECT_EQ(384u, totalYRes);
  EXPECT_EQ((std::array<GLint, 4>{ 0, 0, 496, 384 }), GetIntegers4(GL_VIEWPORT));
  // The scissor rectangle lies two pixels inside the frame area on each side: 496 - 2 * 2 = 492
  // and 384 - 2 * 2 = 380.
  EXPECT_EQ((std::array<GLint, 4>{ 2, 2, 492, 380 }), GetIntegers4(GL_SCISSOR_BOX));
  EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
  GLint depthFunc = 0;
  glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
  EXPECT_EQ(GL_LEQUAL, depthFunc);
  // The corner pixel is outside the scissor rectangle, which starts at 2, 2; the second pixel is
  // the centre of the window. Black is expected in both places.
  EXPECT_EQ(kBlack, ReadBackPixel(0, 0));
  EXPECT_EQ(kBlack, ReadBackPixel(248, 192));
}

INSTANTIATE_TEST_SUITE_P(Profiles, WindowProfileTest,
                         ::testing::Values(GLProfile::Compatibility, GLProfile::Core41, GLProfile::Core45),
                         ProfileParamName);

TEST_F(WindowTest, SecondCreationIsRefusedAndKeepsTheFirstWindow)
{
  ASSERT_TRUE(OpenScreen(GLProfile::Compatibility));
  SDL_Window *first = GetGLWindow();
  CLogCapture log;
  // Local variables take the geometry, so the values belonging to the first window are not passed
  // to the refused call. The 640 in w shows afterwards whether the call wrote to its arguments.
  unsigned x = 0, y = 0, w = 640, h = 480, tw = 0, th = 0;
  EXPECT_EQ(FAIL, CreateGLScreen(false, false, "again", x, y, w, h, tw, th));
  EXPECT_EQ(std::vector<std::string>{ "Internal error: CreateGLScreen() called more than once" }, log.Errors());
  EXPECT_EQ(first, GetGLWindow());
  EXPECT_EQ(640u, w) << "the geometry is not touched";
}

TEST_F(WindowTest, UnusableVideoDriverIsReported)
{
  // SDL reads this variable when its video subsystem starts, so it has to be set before
  // CreateGLScreen().
  setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
  CLogCapture log;
  unsigned x = 0, y = 0, w = 496, h = 384, tw = 0, th = 0;
  EXPECT_EQ(FAIL, CreateGLScreen(false, false, "Velmorante", x, y, w, h, tw, th));
  // A fatal check, because the next line indexes the first error and would read past the end of an
  // empty list.
  ASSERT_EQ(1u, log.Errors().size());
  EXPECT_EQ("Unable to initialize SDL video subsystem: " + std::string(SDL_GetError()) + "\n", log.Errors()[0]);
  EXPECT_EQ(nullptr, GetGLWindow());
}

TEST_F(WindowTest, WindowTheHostCannotMakeIsReported)
{
  // Without an OpenGL library the host library cannot make an OpenGL window.
  setenv("SDL_OPENGL_LIBRARY", "/nonexistent/libGL.so.1", 1);
  CLogCapture log;
  unsigned x = 0, y = 0, w = 496, h = 384, tw = 0, th = 0;
  const Result result = CreateGLScreen(false, false, "Velmorante", x, y, w, h, tw, th);
  // Copied at once: SDL_GetError() points to a buffer that a later SDL error overwrites.
  const std::string hostError = SDL_GetError();
  unsetenv("SDL_OPENGL_LIBRARY");
  EXPECT_EQ(FAIL, result);
  EXPECT_EQ(std::vector<std::string>{ "Unable to create an OpenGL display: " + hostError + "\n" }, log.Errors());
  // The path in the message proves that creation failed because of the library named above and not
  // for some other reason.
  EXPECT_NE(std::string::npos, hostError.find("/nonexistent/libGL.so.1")) << hostError;
  EXPECT_EQ(nullptr, GetGLWindow());
}

TEST_F(WindowTest, ContextTheDriverCannotGiveIsReportedAndTheWindowIsKept)
{
#if defined(__SANITIZE_ADDRESS__)
  if (GLWindowMadeInThisProgram())
    GTEST_SKIP() << "Mesa's driver stays loaded in this build and has read MESA_GL_VERSION_OVERRIDE for an earlier "
                    "window; run this test in a program run of its own (as ctest does)";
#endif
#ifdef _WIN32
  GTEST_SKIP() << "Under Wine, Mesa reads its settings from the environment Wine started with, not the program's";
#endif
  // Mesa then offers nothing above 3.3, so a 4.1 core context cannot be made.
  setenv("MESA_GL_VERSION_OVERRIDE", "3.3", 1);
  CLogCapture log;
  unsigned x = 0, y = 0, w = 496, h = 384, tw = 0, th = 0;
  // The first two arguments, true and false, ask for the 4.1 core context.
  const Result result = CreateGLScreen(true, false, "Velmorante", x, y, w, h, tw, th);
  unsetenv("MESA_GL_VERSION_OVERRIDE");
  EXPECT_EQ(FAIL, result);
  ASSERT_EQ(1u, log.Errors().size());
  // With a start position of 0, rfind() can match only at the beginning, so this tests the prefix.
  // The text after it is the host's own and differs between drivers.
  EXPECT_EQ(0u, log.Errors()[0].rfind("Unable to create OpenGL context: ", 0)) << log.Errors()[0];
  EXPECT_EQ('\n', log.Errors()[0].back());
  EXPECT_NE(nullptr, GetGLWindow()) << "the window stays for the tear-down";
  // The tear-down has to work for a window that never got a context.
  DestroyGLScreen();
  EXPECT_EQ(nullptr, GetGLWindow());
}

TEST_F(WindowTest, PresentFrameDrawsTheOverlayBeforeTheSwap)
{
  ASSERT_TRUE(OpenScreen(GLProfile::Compatibility));
  EXPECT_TRUE(PrepareFrameDisplay());

  // The overlay clears the back buffer to white; the swap then shows it.
  int calls = 0;
  // Starts black, so the comparison with white fails if the overlay is never called.
  RGBA seen = kBlack;
  // The lambda refers to local variables of this test, so it must not stay installed after the
  // test returns. The pixel is read inside it because the contents of the back buffer are
  // undefined after a swap.
  SetFrameOverlay([&] {
    calls++;
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    seen = ReadBackPixel(100, 100);
  });
  PresentFrame();
  EXPECT_EQ(1, calls);
  EXPECT_EQ((RGBA{ 255, 255, 255, 255 }), seen);
  EXPECT_EQ((RGBA{ 255, 255, 255, 255 }), ReadShownPixel(GetGLWindow(), 100, 100)) << "the overlay's drawing is shown";

  SetFrameOverlay({});
  PresentFrame();
  EXPECT_EQ(1, calls) << "no overlay once it is removed";
}

TEST_F(WindowTest, RefusedSwapIntervalDoesNotFailCreation)
{
  // Xvfb has no swap control: the request for vertical synchronisation is
  // refused by the host, and the window is created all the same, silently.
#ifdef _WIN32
  GTEST_SKIP() << "Windows OpenGL (and Wine's) offers swap control: the refusal cannot be made to happen";
#endif
  Util::Config::Node config("Global");
  config.Set("VSync", true);
  // The setting has to be in place before OpenScreen(), where the swap interval is requested.
  SetGLScreenConfig(&config);
  CLogCapture log;
  ASSERT_TRUE(OpenScreen(GLProfile::Compatibility));
  EXPECT_TRUE(log.Errors().empty());
  // Checks the premise of the test: a non-zero result means that SDL could not set the interval.
  // If the host accepted it, the silent creation above would prove nothing about a refusal.
  EXPECT_NE(0, SDL_GL_SetSwapInterval(1)) << "this host unexpectedly offers swap control";
  PresentFrame();
}

TEST_F(WindowTest, PrintGLInfoCreatesItsOwnWindowAndPrintsOnStandardOutput)
{
  CLogCapture log;
  TestSupport::CaptureFd out(1);
  // With true and false the function makes its own window and prints to standard output; with
  // false and true, as in the next test, it uses the current context and writes to the log.
  ReportGLInfo(true, false);
  const std::string printed = out.Text();
  // A fatal check, since the queries below need the context that came with this window.
  ASSERT_NE(nullptr, GetGLWindow());
  EXPECT_TRUE(log.Errors().empty());
  EXPECT_TRUE(log.Infos().empty());
  EXPECT_STREQ("Velmorante - Querying OpenGL Information...", SDL_GetWindowTitle(GetGLWindow()));
  int w = 0, h = 0;
  SDL_GetWindowSize(GetGLWindow(), &w, &h);
  EXPECT_EQ(496, w);
  EXPECT_EQ(384, h);

  // The limits depend on the driver, so the expected text is built from the same context instead
  // of from fixed numbers.
  GLint maxVertices = 0, maxTexture = 0, maxAttributes = 0, maxUniforms = 0, maxUnits = 0;
  glGetIntegerv(GL_MAX_ELEMENTS_VERTICES, &maxVertices);
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
  glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &maxAttributes);
  glGetIntegerv(GL_MAX_VERTEX_UNIFORM_COMPONENTS, &maxUniforms);
  glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &maxUnits);
  const std::string expected =
    "GPU info: " + GLString(GL_VERSION) + " (compatability profile)\n\n"
    "OpenGL information:\n\n"
    "  Vendor                   : " + GLString(GL_VENDOR) + "\n"
    "  Renderer                 : " + GLString(GL_RENDERER) + "\n"
    "  Version                  : " + GLString(GL_VERSION) + "\n"
    "  Shading Language Version : " + GLString(GL_SHADING_LANGUAGE_VERSION) + "\n"
    "  Maximum Vertex Array Size: " + std::to_string(maxVertices) + " vertices\n"
    "  Maximum Texture Size     : " + std::to_string(maxTexture) + " texels\n"
    "  Maximum Vertex Attributes: " + std::to_string(maxAttributes) + "\n"
    "  Maximum Vertex Uniforms  : " + std::to_string(maxUniforms) + "\n"
    "  Maximum Texture Img Units: " + std::to_string(maxUnits) + "\n"
    "\n";
  EXPECT_EQ(expected, printed);
  // If the queries failed, both texts could show zero and still agree; a positive limit rules that
  // out.
  EXPECT_GT(maxTexture, 0);
}

TEST_F(WindowTest, GLInfoGoesToTheLogForTheCurrentContext)
{
  // Opened before the capture starts, so messages from creation do not count among the lines
  // checked below.
  ASSERT_TRUE(OpenScreen(GLProfile::Core41));
  CLogCapture log;
  TestSupport::CaptureFd out(1);
  ReportGLInfo(false, true);
  EXPECT_EQ("", out.Text());
  // One heading, four strings, five limits and a closing empty line make 11 entries. The last
  // limit is therefore at index 9 and the empty line at index 10.
  ASSERT_EQ(11u, log.Infos().size());
  EXPECT_EQ("OpenGL information:", log.Infos()[0]);
  EXPECT_EQ("  Vendor                   : " + GLString(GL_VENDOR), log.Infos()[1]);
  EXPECT_EQ("  Version                  : " + GLString(GL_VERSION), log.Infos()[3]);
  GLint maxUnits = 0;
  glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &maxUnits);
  EXPECT_EQ("  Maximum Texture Img Units: " + std::to_string(maxUnits), log.Infos()[9]);
  EXPECT_EQ("", log.Infos()[10]);
  EXPECT_TRUE(log.Errors().empty());
}

TEST_F(WindowTest, GLInfoWithoutAWindowOfItsOwnIsReported)
{
  // The existing window makes the creation inside ReportGLInfo() fail. Two errors follow in order,
  // the refusal and then the failed query, and nothing is printed.
  ASSERT_TRUE(OpenScreen(GLProfile::Compatibility));
  CLogCapture log;
  TestSupport::CaptureFd out(1);
  ReportGLInfo(true, false);
  EXPECT_EQ("", out.Text());
  EXPECT_EQ((std::vector<std::string>{ "Internal error: CreateGLScreen() called more than once", "Unable to query OpenGL.\n" }),
            log.Errors());
}

namespace
{
  struct ResizeCase
  {
    const char *name;
    unsigned screenWidth, screenHeight;  // the Xvfb screen
    unsigned windowWidth, windowHeight;  // the window as created
    unsigned hostWidth, hostHeight;      // the window as the host then made it
    // Put into xRes and yRes before the resize, which replaces them with the fitted frame area.
    unsigned requestWidth, requestHeight;
    bool keepAspect;
    // Changes only the scissor rectangle in the expected values: it then spans the full width,
    // while the inset at top and bottom stays.
    bool wideScreen;
    // Expected display geometry and scissor rectangle.
    unsigned xOffset, yOffset, xRes, yRes, totalXRes, totalYRes;
    std::array<GLint, 4> scissor;
  };

  // googletest uses this operator to print the parameter of a failed test; without it the raw
  // bytes of the structure would be shown. It has to be in the namespace of ResizeCase to be
  // found.
  std::ostream &operator<<(std::ostream &os, const ResizeCase &c)
  {
    return os << c.name;
  }

  // Offsets are half of the space left over, rounded down: (1920 - 1395) / 2 = 262.5 gives 262,
  // and (640 - 495) / 2 = 72.5 gives 72. The scissor inset grows with the frame area, from 2
  // pixels at 496 x 384 to 3 at 620 x 480 and 6 at 1395 x 1080. For the first case that makes 262
  // + 6 = 268, 1395 - 12 = 1383 and 1080 - 12 = 1068.
  const ResizeCase kResizeCases[] = {
    // 1.2916666 x 1080 is 1395.0 in single precision.
    { "FullHDKeepAspect", 1920, 1080, 1920, 1080, 1920, 1080, 1920, 1080, true, false,
      262, 0, 1395, 1080, 1920, 1080, { 268, 6, 1383, 1068 } },
    { "FullHDStretch", 1920, 1080, 1920, 1080, 1920, 1080, 1920, 1080, false, false,
      0, 0, 1920, 1080, 1920, 1080, { 6, 6, 1908, 1068 } },
    { "FullHDWideScreenKeepAspect", 1920, 1080, 1920, 1080, 1920, 1080, 1920, 1080, true, true,
      262, 0, 1395, 1080, 1920, 1080, { 0, 6, 1920, 1068 } },
    { "FullHDWideScreenStretch", 1920, 1080, 1920, 1080, 1920, 1080, 1920, 1080, false, true,
      0, 0, 1920, 1080, 1920, 1080, { 0, 6, 1920, 1068 } },
    { "NativeSize", 1024, 768, 496, 384, 496, 384, 496, 384, true, false,
      0, 0, 496, 384, 496, 384, { 2, 2, 492, 380 } },
    // The host makes the window larger than asked, filling its 800 x 600
    // screen as a full-screen switch does: the frame area is centred in the
    // whole window.
    { "HostEnlargedWindow", 800, 600, 640, 480, 800, 600, 640, 480, true, false,
      90, 60, 620, 480, 800, 600, { 93, 63, 614, 474 } },
    // Narrower than 496:384: the height gives way (640 / 1.2916666 = 495.48).
    { "TallRequest", 1024, 768, 640, 640, 640, 640, 640, 640, true, false,
      0, 72, 640, 495, 640, 640, { 3, 75, 634, 489 } },
  };

  class ResizeTest : public GLScreenTest, public ::testing::WithParamInterface<ResizeCase>
  {
  protected:
    // googletest sets the parameter before it constructs the fixture, so GetParam() can already be
    // used here to choose the screen.
    ResizeTest()
      : GLScreenTest(GetParam().screenWidth, GetParam().screenHeight)
    {
    }
  };
}

TEST_P(ResizeTest, FitsTheFrameAreaAndClearsBothBuffers)
{
  const ResizeCase &c = GetParam();
  Util::Config::Node config("Global");
  config.Set("WideScreen", c.wideScreen);
  SetGLScreenConfig(&config);
  ASSERT_TRUE(OpenScreen(GLProfile::Compatibility, c.windowWidth, c.windowHeight));
  if (c.hostWidth != c.windowWidth || c.hostHeight != c.windowHeight)
  {
    // Xvfb has no window manager to carry out a full-screen switch, so the
    // host's resizing is done directly.
    SDL_SetWindowPosition(GetGLWindow(), 0, 0);
    SDL_SetWindowSize(GetGLWindow(), int(c.hostWidth), int(c.hostHeight));
  }
  // The X server applies a new size asynchronously. Without the wait, the pixels could be read
  // from a window that is still smaller or not yet viewable.
  ASSERT_TRUE(WaitForShownSize(GetGLWindow()));

  // Paint the whole window white, on screen and in the back buffer, keeping
  // the scissor rectangle of the first size in force.
  glDisable(GL_SCISSOR_TEST);
  glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
  // Two rounds, because the window is double buffered and each swap shows only one buffer. The
  // clear after the loop is needed since a swap leaves the back buffer undefined.
  for (int i = 0; i < 2; i++)
  {
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(GetGLWindow());
  }
  glClear(GL_COLOR_BUFFER_BIT);
  // With the old rectangle active again, a clear in ResizeGLScreen() that respected it would leave
  // white pixels outside, and the reads at the end would find them.
  glEnable(GL_SCISSOR_TEST);

  xRes = c.requestWidth;
  yRes = c.requestHeight;
  EXPECT_EQ(OK, ResizeGLScreen(xOffset, yOffset, xRes, yRes, totalXRes, totalYRes, c.keepAspect));
  EXPECT_EQ(c.xOffset, xOffset);
  EXPECT_EQ(c.yOffset, yOffset);
  EXPECT_EQ(c.xRes, xRes);
  EXPECT_EQ(c.yRes, yRes);
  EXPECT_EQ(c.totalXRes, totalXRes);
  EXPECT_EQ(c.totalYRes, totalYRes);
  EXPECT_EQ(c.scissor, GetIntegers4(GL_SCISSOR_BOX));
  EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
  // The viewport has the requested size, not that of the whole window: HostEnlargedWindow expects
  // 640 x 480 here although its totals are 800 x 600.
  EXPECT_EQ((std::array<GLint, 4>{ 0, 0, GLint(c.requestWidth), GLint(c.requestHeight) }), GetIntegers4(GL_VIEWPORT));

  // Both buffers start black over the whole window.
  const int right = int(c.totalXRes) - 1, top = int(c.totalYRes) - 1;
  for (auto [x, y] : { std::pair{ 0, 0 }, std::pair{ right, top }, std::pair{ right, 0 }, std::pair{ right / 2, top / 2 } })
  {
    SCOPED_TRACE(::testing::Message() << "pixel " << x << ", " << y);
    EXPECT_EQ(kBlack, ReadBackPixel(x, y));
    // ReadShownPixel() returns an optional, and an empty one never equals a colour, so a window
    // that cannot be read fails the test.
    EXPECT_EQ(kBlack, ReadShownPixel(GetGLWindow(), x, y));
  }
}

// The case name becomes part of the test name, so each entry of the table needs a unique one
// without spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, ResizeTest, ::testing::ValuesIn(kResizeCases),
                         [](const ::testing::TestParamInfo<ResizeCase> &info) { return std::string(info.param.name); });

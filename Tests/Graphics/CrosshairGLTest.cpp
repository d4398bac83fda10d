// The crosshair overlay on a private X display, in the legacy renderer's
// compatibility context and the new renderer's core context: which players'
// crosshairs are drawn, their shape, colour, size by DPI and place in the
// frame area, the bitmap style with its blending, and the bitmaps that Init
// needs.

#include "Graphics/Crosshair.h"

#include "Fakes/FakeInputSystem.h"
#include "GLTestFixture.h"
#include "Inputs/Inputs.h"
#include "ROMs/Game.h"
#include "Util/NewConfig.h"
#include "Util/RecordingLogger.h"
#include "Util/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

using namespace VelmoranteTest;

namespace
{
  const RGBA kBlack = { 0, 0, 0, 255 };
  const RGBA kRed = { 255, 0, 0, 255 };
  const RGBA kGreen = { 0, 255, 0, 255 };
  const RGBA kBlue = { 0, 0, 255, 255 };

  ::testing::AssertionResult Near(const RGBA &expected, const RGBA &actual, int tolerance = 0)
  {
    if (std::abs(expected.r - actual.r) <= tolerance && std::abs(expected.g - actual.g) <= tolerance &&
        std::abs(expected.b - actual.b) <= tolerance)
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected " << expected << ", read " << actual;
  }

  void Put16(std::string &s, uint16_t v)
  {
    s += char(v);
    s += char(v >> 8);
  }

  void Put32(std::string &s, uint32_t v)
  {
    Put16(s, uint16_t(v));
    Put16(s, uint16_t(v >> 16));
  }

  // A BMP file of 24 or 32 bits per pixel; argb(x, y) gives each pixel with
  // y from the top.
  std::string Bitmap(int width, int height, int bits, const std::function<uint32_t(int, int)> &argb)
  {
    const int rowBytes = (width * bits / 8 + 3) & ~3;
    std::string pixels;
    for (int y = height - 1; y >= 0; --y)
    {
      std::string row;
      for (int x = 0; x < width; ++x)
      {
        const uint32_t c = argb(x, y);
        row += char(c);
        row += char(c >> 8);
        row += char(c >> 16);
        if (bits == 32)
          row += char(c >> 24);
      }
      row.resize(size_t(rowBytes), '\0');
      pixels += row;
    }
    std::string file = "BM";
    Put32(file, uint32_t(54 + pixels.size()));
    Put32(file, 0);
    Put32(file, 54);
    Put32(file, 40);
    Put32(file, uint32_t(width));
    Put32(file, uint32_t(height));
    Put16(file, 1);
    Put16(file, uint16_t(bits));
    Put32(file, 0);
    Put32(file, uint32_t(pixels.size()));
    Put32(file, 2835);
    Put32(file, 2835);
    Put32(file, 0);
    Put32(file, 0);
    return file + pixels;
  }

  std::string SolidBitmap(uint32_t argb, int size = 16, int bits = 32)
  {
    return Bitmap(size, size, bits, [argb](int, int) { return argb; });
  }

  class CrosshairGLTest : public GLScreenTest, public ::testing::WithParamInterface<GLProfile>
  {
  protected:
    CrosshairGLTest() : config("Global"), inputs(&inputSystem)
    {
      config.Set("CrosshairStyle", std::string("vector"));
      config.Set("XResolution", std::string("496"));
      config.Set("YResolution", std::string("384"));
      config.Set("Crosshairs", 3);
    }

    void SetUp() override
    {
      GLScreenTest::SetUp();
      if (IsSkipped())
        return;
      ASSERT_NE(nullptr, getcwd(oldDir, sizeof(oldDir)));
      ASSERT_EQ(0, chdir(dir.Root().c_str()));
      std::filesystem::create_directory("Assets");
      TestSupport::WriteFile("Assets/p1crosshair.bmp", SolidBitmap(0xFF0000FF));  // opaque blue
      TestSupport::WriteFile("Assets/p2crosshair.bmp", SolidBitmap(0x80FFFFFF));  // half-transparent white
    }

    void TearDown() override
    {
      crosshair.reset();
      GLScreenTest::TearDown();
      if (oldDir[0] != '\0')
      {
        EXPECT_EQ(0, chdir(oldDir));
      }
    }

    // Opens the window and makes the overlay; false when Init fails.
    bool Open()
    {
      EXPECT_TRUE(OpenScreen(GetParam()));
      crosshair = std::make_unique<CCrosshair>(config, [this](float &d, float &h, float &v) {
        d = h = v = dpi;
        return dpi > 0.0f;
      });
      return crosshair->Init() == OK;
    }

    // Aims a light gun at (x, y) of the frame area.
    void AimGun(int player, float x, float y)
    {
      inputs.gunX[player]->value = uint16_t(std::lround(150 + x * 501));
      inputs.gunY[player]->value = uint16_t(std::lround(80 + y * 385));
    }

    // Clears the window to black and draws the overlay into the frame area.
    void Draw(uint32_t flags)
    {
      glDisable(GL_SCISSOR_TEST);
      glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      glEnable(GL_SCISSOR_TEST);
      crosshair->Update(flags, inputs, frameX, frameY, frameWidth, frameHeight);
    }

    // The pixel dx right of and dy below the point (x, y) of the frame area.
    RGBA At(float x, float y, int dx = 0, int dy = 0) const
    {
      const int column = int(frameX) + int(std::floor(x * float(frameWidth))) + dx;
      const int rowFromTop = int(std::floor(y * float(frameHeight))) + dy;
      return ReadBackPixel(column, int(frameY + frameHeight) - 1 - rowFromTop);
    }

    Util::Config::Node config;
    FakeInputSystem inputSystem;
    CInputs inputs;
    std::unique_ptr<CCrosshair> crosshair;
    float dpi = 96.0f;
    unsigned frameX = 0, frameY = 0, frameWidth = 496, frameHeight = 384;
    TestSupport::TempDir dir;
    char oldDir[4096] = {};
  };
}

TEST_P(CrosshairGLTest, ShowsThePlayersThatCrosshairsSelects)
{
  ASSERT_TRUE(Open());
  AimGun(0, 0.25f, 0.5f);
  AimGun(1, 0.75f, 0.5f);
  struct Case { int setting; bool player1; bool player2; };
  const Case cases[] = { { 0, false, false }, { 1, true, false }, { 2, false, true }, { 3, true, true }, { 7, true, true } };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.setting);
    config.Set("Crosshairs", c.setting);
    Draw(INPUT_GUN1 | INPUT_GUN2);
    // Below each aim point lies the upward spike.
    EXPECT_TRUE(Near(c.player1 ? kRed : kBlack, At(0.25f, 0.5f, 0, 8)));
    EXPECT_TRUE(Near(c.player2 ? kGreen : kBlack, At(0.75f, 0.5f, 0, 8)));
  }

  // Pulling player 1's gun off screen hides only player 1's crosshair.
  inputs.trigger[0]->offscreenValue = 1;
  Draw(INPUT_GUN1 | INPUT_GUN2);
  EXPECT_TRUE(Near(kBlack, At(0.25f, 0.5f, 0, 8)));
  EXPECT_TRUE(Near(kGreen, At(0.75f, 0.5f, 0, 8)));
}

TEST_P(CrosshairGLTest, VectorShapeAndItsSizeByDPI)
{
  for (float displayDpi : { 96.0f, 192.0f })
  {
    SCOPED_TRACE(displayDpi);
    dpi = displayDpi;
    crosshair.reset();
    DestroyGLScreen();
    ASSERT_TRUE(Open());
    EXPECT_FLOAT_EQ(displayDpi / 96.0f, crosshair->DpiScale());
    AimGun(0, 0.5f, 0.5f);
    config.Set("Crosshairs", 1);
    Draw(INPUT_GUN1);
    const int k = int(displayDpi / 96.0f);
    // The aim point itself is left free; four spikes point at it.
    EXPECT_TRUE(Near(kBlack, At(0.5f, 0.5f)));
    EXPECT_TRUE(Near(kRed, At(0.5f, 0.5f, 8 * k, 0)));
    EXPECT_TRUE(Near(kRed, At(0.5f, 0.5f, -8 * k - 1, 0)));
    EXPECT_TRUE(Near(kRed, At(0.5f, 0.5f, 0, 8 * k)));
    EXPECT_TRUE(Near(kRed, At(0.5f, 0.5f, 0, -8 * k - 1)));
    // Not beyond their length, nor across their width.
    EXPECT_TRUE(Near(kBlack, At(0.5f, 0.5f, 14 * k, 0)));
    EXPECT_TRUE(Near(kBlack, At(0.5f, 0.5f, 0, 14 * k)));
    EXPECT_TRUE(Near(kBlack, At(0.5f, 0.5f, 8 * k, 4 * k)));
  }
  // The size at 96 DPI when the display reports none.
  dpi = 0.0f;
  crosshair.reset();
  DestroyGLScreen();
  ASSERT_TRUE(Open());
  EXPECT_FLOAT_EQ(1.0f, crosshair->DpiScale());
}

TEST_P(CrosshairGLTest, FollowsTheFrameArea)
{
  ASSERT_TRUE(Open());
  // A frame area inside a wider window, as with the aspect ratio kept.
  frameX = 100;
  frameY = 40;
  frameWidth = 248;
  frameHeight = 192;
  AimGun(1, 1.0f, 1.0f);
  AimGun(0, 0.5f, 0.5f);
  Draw(INPUT_GUN1 | INPUT_GUN2);
  EXPECT_TRUE(Near(kRed, At(0.5f, 0.5f, 4, 0)));
  EXPECT_TRUE(Near(kRed, At(0.5f, 0.5f, 0, 4)));
  EXPECT_TRUE(Near(kBlack, At(0.5f, 0.5f, 8, 0)));
  // Player 2 at the frame's bottom-right corner: the left spike shows just
  // inside it.
  EXPECT_TRUE(Near(kGreen, At(1.0f, 1.0f, -4, -1)));
  // Nothing at the window's own centre.
  EXPECT_TRUE(Near(kBlack, ReadBackPixel(248 + 4, 191)));
}

TEST_P(CrosshairGLTest, BitmapStyleBlendsTheBitmaps)
{
  config.Set("CrosshairStyle", std::string("BMP"));  // any case
  ASSERT_TRUE(Open());
  EXPECT_TRUE(crosshair->IsBitmap());
  EXPECT_EQ(16u, crosshair->BitmapWidth(0));
  AimGun(0, 0.25f, 0.5f);
  AimGun(1, 0.75f, 0.5f);
  Draw(INPUT_GUN1 | INPUT_GUN2);
  // A quad a tenth of the frame's width, centred on the aim point.
  EXPECT_TRUE(Near(kBlue, At(0.25f, 0.5f)));
  EXPECT_TRUE(Near(kBlue, At(0.25f, 0.5f, 18, -18)));
  EXPECT_TRUE(Near(kBlack, At(0.25f, 0.5f, 30, 0)));
  EXPECT_TRUE(Near(kBlack, At(0.25f, 0.5f, 0, 30)));
  // Half-transparent white over black.
  EXPECT_TRUE(Near({ 128, 128, 128, 255 }, At(0.75f, 0.5f), 2));
  EXPECT_TRUE(Near(kBlack, At(0.75f, 0.5f, 30, 0)));
}

TEST_P(CrosshairGLTest, BitmapsOfOtherDepthsAreConverted)
{
  // 24 bits per pixel with padded rows: every row is read whole and opaque.
  TestSupport::WriteFile("Assets/p1crosshair.bmp", Bitmap(7, 5, 24, [](int, int) { return 0x0000FF00u; }));
  config.Set("CrosshairStyle", std::string("bmp"));
  ASSERT_TRUE(Open());
  EXPECT_EQ(7u, crosshair->BitmapWidth(0));
  EXPECT_EQ(5u, crosshair->BitmapHeight(0));
  AimGun(0, 0.5f, 0.5f);
  config.Set("Crosshairs", 1);
  Draw(INPUT_GUN1);
  EXPECT_TRUE(Near(kGreen, At(0.5f, 0.5f)));
}

TEST_P(CrosshairGLTest, InitNeedsBothBitmapsWhateverTheStyle)
{
  struct Case { const char *what; const char *file; std::optional<std::string> contents; };
  const Case cases[] = {
    { "no player 2 bitmap", "Assets/p2crosshair.bmp", std::nullopt },
    { "no player 1 bitmap", "Assets/p1crosshair.bmp", std::nullopt },
    { "player 2 bitmap that is no bitmap", "Assets/p2crosshair.bmp", std::string("not a bitmap at all") },
    { "cut-off player 1 bitmap", "Assets/p1crosshair.bmp", SolidBitmap(0xFFFFFFFF).substr(0, 60) },
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.what);
    TestSupport::WriteFile("Assets/p1crosshair.bmp", SolidBitmap(0xFF0000FF));
    TestSupport::WriteFile("Assets/p2crosshair.bmp", SolidBitmap(0x80FFFFFF));
    if (c.contents)
      TestSupport::WriteFile(c.file, *c.contents);
    else
      std::filesystem::remove(c.file);
    crosshair.reset();
    DestroyGLScreen();
    EXPECT_FALSE(Open());
    // Nothing is drawn by an overlay that failed.
    AimGun(0, 0.5f, 0.5f);
    Draw(INPUT_GUN1);
    EXPECT_TRUE(Near(kBlack, At(0.5f, 0.5f, 0, 8)));
  }
}

TEST_P(CrosshairGLTest, UnknownStyleRevertsToVector)
{
  config.Set("CrosshairStyle", std::string("Fancy"));
  CLogCapture log;
  ASSERT_TRUE(Open());
  EXPECT_FALSE(crosshair->IsBitmap());
  EXPECT_EQ((std::vector<std::string>{ "Invalid crosshair style 'fancy', must be 'vector' or 'bmp'. Reverting to 'vector'.\n" }),
            log.Errors());
  AimGun(0, 0.5f, 0.5f);
  Draw(INPUT_GUN1);
  EXPECT_TRUE(Near(kRed, At(0.5f, 0.5f, 0, 8)));
}

TEST_P(CrosshairGLTest, ShippedBitmapsLoad)
{
  for (const char *name : { "p1crosshair.bmp", "p2crosshair.bmp" })
    TestSupport::CopyOver(std::string(VELMORANTE_SOURCE_DIR) + "/Assets/" + name, std::string("Assets/") + name);
  config.Set("CrosshairStyle", std::string("bmp"));
  ASSERT_TRUE(Open());
  EXPECT_EQ(64u, crosshair->BitmapWidth(1));
  EXPECT_EQ(64u, crosshair->BitmapHeight(1));
  // Player 1's is red at its centre and clear between its ring and the dot.
  AimGun(0, 0.5f, 0.5f);
  config.Set("Crosshairs", 1);
  Draw(INPUT_GUN1);
  const RGBA centre = At(0.5f, 0.5f);
  EXPECT_GT(centre.r, 200) << centre;
  EXPECT_LT(centre.g, 100) << centre;
  EXPECT_TRUE(Near(kBlack, At(0.5f, 0.5f, 8, 8)));
}

INSTANTIATE_TEST_SUITE_P(Contexts, CrosshairGLTest, ::testing::Values(GLProfile::Compatibility, GLProfile::Core41),
                         [](const ::testing::TestParamInfo<GLProfile> &info) { return ProfileName(info.param); });

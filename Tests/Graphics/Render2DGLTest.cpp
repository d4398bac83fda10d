// CRender2D on a private X display: small layer setups drawn into the window
// and read back from the back buffer.

#include "Graphics/Render2D.h"

#include "GLTestFixture.h"
#include "Render2DTestSupport.h"
#include "Util/NewConfig.h"
#include "Util/RecordingLogger.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace VelmoranteTest;
using Render2DTest::CTileScene;

namespace
{
  // Palette colours as the tile generator computes them: alpha in bits 24-31,
  // red 16-23, green 8-15, blue 0-7.
  constexpr uint32_t kGrey = 0xFF404040;
  constexpr uint32_t kRed = 0xFFFF0000;
  constexpr uint32_t kGreen = 0xFF00FF00;
  constexpr uint32_t kHalfBlue = 0x800000FF;
  constexpr uint32_t kWhite = 0xFFFFFFFF;

  const RGBA kGreyPixel = { 0x40, 0x40, 0x40, 255 };
  const RGBA kRedPixel = { 255, 0, 0, 255 };
  const RGBA kGreenPixel = { 0, 255, 0, 255 };
  const RGBA kBlackPixel = { 0, 0, 0, 255 };

  ::testing::AssertionResult Near(const RGBA &expected, const RGBA &actual, int tolerance = 0)
  {
    if (std::abs(expected.r - actual.r) <= tolerance && std::abs(expected.g - actual.g) <= tolerance &&
        std::abs(expected.b - actual.b) <= tolerance)
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected " << expected << ", read " << actual;
  }

  class Render2DGLTest : public GLScreenTest, public ::testing::WithParamInterface<GLProfile>
  {
  protected:
    Render2DGLTest() : config("Global") { config.Set("WideBackground", false); }

    void TearDown() override
    {
      render.reset();
      GLScreenTest::TearDown();
    }

    // Opens the window, makes the renderer for its geometry and attaches the
    // scene's memories.
    void Open(unsigned width = 496, unsigned height = 384)
    {
      ASSERT_TRUE(OpenScreen(GetParam(), width, height));
      render = std::make_unique<CRender2D>(config);
      ASSERT_EQ(OK, render->Init(xOffset, yOffset, xRes, yRes, totalXRes, totalYRes));
      const uint32_t *const palettes[2] = { scene.paletteA.data(), scene.paletteB.data() };
      render->AttachRegisters(scene.regs.data());
      render->AttachPalette(palettes);
      render->AttachVRAM(scene.vram.data());
    }

    // Paints the whole window, scissor or not.
    static void FillWindow(float r, float g, float b)
    {
      glDisable(GL_SCISSOR_TEST);
      glClearColor(r, g, b, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      glEnable(GL_SCISSOR_TEST);
    }

    // One frame in the board's order; the 3D scene paints the frame area.
    void Frame(RGBA scene3D = { 0, 0, 0, 0 })
    {
      render->BeginFrame();
      render->BeginLayerFrame();
      render->DrawBottomLayers();
      if (scene3D.a)
      {
        glClearColor(scene3D.r / 255.0f, scene3D.g / 255.0f, scene3D.b / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
      }
      render->DrawTopLayers();
      render->EndFrame();
      glFinish();
    }

    // Layer 0 in the bottom surface: grey, with surface columns 8-15 red and
    // rows 8-15 green.
    void GridOnLayer0()
    {
      scene.EnableLayer(0);
      scene.FillLayer(0, 0x0000);
      for (unsigned row = 0; row < 64; row++)
        scene.SetEntry(0, row, 1, 0x0001);
      for (unsigned column = 0; column < 64; column++)
        scene.SetEntry(0, 1, column, 0x0002);
      scene.Set8BitTile(0, 1);
      scene.Set8BitTile(1, 2);
      scene.Set8BitTile(2, 3);
      scene.paletteA[1] = kGrey;
      scene.paletteA[2] = kRed;
      scene.paletteA[3] = kGreen;
    }

    Util::Config::Node config;
    CTileScene scene;
    std::unique_ptr<CRender2D> render;
  };

  std::string ProfileParamName(const ::testing::TestParamInfo<GLProfile> &info)
  {
    return ProfileName(info.param);
  }
}

TEST_P(Render2DGLTest, LifeCycleMessages)
{
  CLogCapture log;
  Open();
  if (IsSkipped() || HasFatalFailure())
    return;
  render.reset();
  const std::vector<std::string> expected = { "Built Render2D\n", "Render2D initialized (allocated 1.5 MB)\n",
                                              "Render2D attached registers\n", "Render2D attached palette\n",
                                              "Render2D attached VRAM\n", "Destroyed Render2D\n" };
  EXPECT_EQ(expected, log.Debug());
  EXPECT_TRUE(log.Errors().empty());
}

TEST_P(Render2DGLTest, NoLayersClearsTheWindowAndDrawsNothingOnTop)
{
  Open();
  if (IsSkipped() || HasFatalFailure())
    return;
  FillWindow(1.0f, 1.0f, 1.0f);
  Frame({ 0, 255, 0, 255 });
  // The clear reaches outside the frame area's scissor rectangle.
  EXPECT_TRUE(Near(kBlackPixel, ReadBackPixel(0, 0)));
  EXPECT_TRUE(Near(kBlackPixel, ReadBackPixel(495, 383)));
  EXPECT_TRUE(Near(kGreenPixel, ReadBackPixel(100, 100)));
  EXPECT_TRUE(Near(kGreenPixel, ReadBackPixel(250, 300)));
}

TEST_P(Render2DGLTest, BottomSurfaceIsMovedTwoPixelsLeftAndUp)
{
  GridOnLayer0();
  Open();
  if (IsSkipped() || HasFatalFailure())
    return;
  ASSERT_EQ(384u, yRes);
  Frame();
  // Window (x, y) with y up shows surface (x + 2, 385 - y).
  EXPECT_TRUE(Near(kGreyPixel, ReadBackPixel(5, 200)));
  EXPECT_TRUE(Near(kRedPixel, ReadBackPixel(6, 200)));
  EXPECT_TRUE(Near(kRedPixel, ReadBackPixel(13, 200)));
  EXPECT_TRUE(Near(kGreyPixel, ReadBackPixel(14, 200)));
  EXPECT_TRUE(Near(kGreyPixel, ReadBackPixel(100, 378)));
  EXPECT_TRUE(Near(kGreenPixel, ReadBackPixel(100, 377)));
  EXPECT_TRUE(Near(kGreenPixel, ReadBackPixel(100, 370)));
  EXPECT_TRUE(Near(kGreyPixel, ReadBackPixel(100, 369)));
  // Outside the scissor rectangle only the clear.
  EXPECT_TRUE(Near(kBlackPixel, ReadBackPixel(1, 200)));
  EXPECT_TRUE(Near(kBlackPixel, ReadBackPixel(100, 383)));

  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ((std::vector<GLint>{ -2, 2, 496, 384 }), std::vector<GLint>(viewport, viewport + 4));
  EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

TEST_P(Render2DGLTest, WideBackgroundDrawsTheBottomOverTheWholeWindow)
{
  GridOnLayer0();
  config.Set("WideBackground", true);
  Open();
  if (IsSkipped() || HasFatalFailure())
    return;
  Frame();
  // Window (x, y) shows surface (x, 383 - y).
  EXPECT_TRUE(Near(kGreyPixel, ReadBackPixel(7, 200)));
  EXPECT_TRUE(Near(kRedPixel, ReadBackPixel(8, 200)));
  EXPECT_TRUE(Near(kRedPixel, ReadBackPixel(15, 200)));
  EXPECT_TRUE(Near(kGreyPixel, ReadBackPixel(16, 200)));
  EXPECT_TRUE(Near(kGreenPixel, ReadBackPixel(100, 375)));
  EXPECT_TRUE(Near(kGreyPixel, ReadBackPixel(100, 376)));
}

TEST_P(Render2DGLTest, TopSurfaceIsBlendedOverTheScene)
{
  // Layer 2 in the top surface: half-transparent blue, surface columns 8-15
  // fully transparent.
  scene.EnableLayer(2);
  scene.SetTop(2, true);
  scene.FillLayer(2, 0x0000);
  for (unsigned row = 0; row < 64; row++)
    scene.SetEntry(2, row, 1, 0x0001);
  scene.Set8BitTile(0, 1);
  scene.Set8BitTile(1, 0);
  scene.paletteB[1] = kHalfBlue;
  scene.paletteB[0] = 0x00FFFFFF;
  // The top surface ignores "WideBackground".
  config.Set("WideBackground", true);
  Open();
  if (IsSkipped() || HasFatalFailure())
    return;
  Frame({ 255, 0, 0, 255 });
  EXPECT_TRUE(Near({ 127, 0, 128, 255 }, ReadBackPixel(100, 100), 1));
  EXPECT_TRUE(Near(kRedPixel, ReadBackPixel(6, 100)));
  EXPECT_TRUE(Near(kRedPixel, ReadBackPixel(13, 100)));
  EXPECT_TRUE(Near({ 127, 0, 128, 255 }, ReadBackPixel(14, 100), 1));

  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  GLint source = 0, destination = 0;
  glGetIntegerv(GL_BLEND_SRC_RGB, &source);
  glGetIntegerv(GL_BLEND_DST_RGB, &destination);
  EXPECT_EQ(GL_SRC_ALPHA, source);
  EXPECT_EQ(GL_ONE_MINUS_SRC_ALPHA, destination);
}

TEST_P(Render2DGLTest, BothSurfacesInOneFrameAndNothingLeftOverAfterwards)
{
  GridOnLayer0();
  scene.EnableLayer(2);
  scene.SetTop(2, true);
  scene.FillLayer(2, 0x0003);          // tile 3: colour 0, transparent
  scene.Set8BitTile(3, 0);
  scene.SetEntry(2, 20, 20, 0x0005);   // surface (160-167, 160-167)
  scene.Set8BitTile(5, 1);
  scene.paletteB[1] = kWhite;
  Open();
  if (IsSkipped() || HasFatalFailure())
    return;
  Frame();
  // Surface (163, 163) at window (161, 222).
  EXPECT_TRUE(Near({ 255, 255, 255, 255 }, ReadBackPixel(161, 222)));
  EXPECT_TRUE(Near(kGreyPixel, ReadBackPixel(200, 222)));

  // Next frame without the top layer: its old picture is not drawn again.
  scene.regs[0x60 / 4 + 2] = 0;
  Frame();
  EXPECT_TRUE(Near(kGreyPixel, ReadBackPixel(161, 222)));
  // Nor the bottom one when layer 0 goes too.
  scene.regs[0x60 / 4 + 0] = 0;
  Frame({ 0, 255, 0, 255 });
  EXPECT_TRUE(Near(kGreenPixel, ReadBackPixel(161, 222)));
}

TEST_P(Render2DGLTest, DoubleResolutionMovesFourPixels)
{
  GridOnLayer0();
  Open(992, 768);
  if (IsSkipped() || HasFatalFailure())
    return;
  ASSERT_EQ(992u, xRes);
  ASSERT_EQ(768u, yRes);
  ASSERT_EQ(0u, xOffset);
  ASSERT_EQ(0u, yOffset);
  Frame();
  // Each surface pixel covers 2 x 2 window pixels, moved 4 left and 4 up:
  // window x 13-26 lies wholly on surface columns 8-15, y 741-754 on rows 8-15.
  EXPECT_TRUE(Near(kGreyPixel, ReadBackPixel(10, 400)));
  EXPECT_TRUE(Near(kRedPixel, ReadBackPixel(13, 400)));
  EXPECT_TRUE(Near(kRedPixel, ReadBackPixel(26, 400)));
  EXPECT_TRUE(Near(kGreyPixel, ReadBackPixel(29, 400)));
  EXPECT_TRUE(Near(kGreyPixel, ReadBackPixel(500, 738)));
  EXPECT_TRUE(Near(kGreenPixel, ReadBackPixel(500, 741)));
  EXPECT_TRUE(Near(kGreenPixel, ReadBackPixel(500, 754)));
  EXPECT_TRUE(Near(kGreyPixel, ReadBackPixel(500, 757)));
}

INSTANTIATE_TEST_SUITE_P(Profiles, Render2DGLTest,
                         ::testing::Values(GLProfile::Compatibility, GLProfile::Core41), ProfileParamName);

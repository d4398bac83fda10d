// The legacy renderer on a compatibility context: Init's texture-map layout
// and failures, and whole frames of tiny scenes read back pixel by pixel.

#include "Graphics/Legacy3D/Legacy3D.h"

#include "Graphics/GLTestFixture.h"
#include "Graphics/LogCapture.h"
#include "Graphics/Legacy3D/SceneBuilder.h"
#include "Util/NewConfig.h"
#include "Util/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

using namespace VelmoranteTest;
using namespace Legacy3DTest;

namespace
{
  // BuildScene chains these addresses: viewport, node, then model. kPolygonModel lies inside the
  // 0x100000 words that the last test gives polygon RAM and is read anew each frame. kVROMModel
  // lies above that range and ends up in the static cache.
  constexpr uint32_t kViewport = 0x800000;
  constexpr uint32_t kMatrices = 0x800100;
  constexpr uint32_t kNode = 0x800200;
  constexpr uint32_t kPolygonModel = 0x100;
  constexpr uint32_t kVROMModel = 0x100100;

  // Matches whole lines exactly, wherever they stand in the list. A message logged with a trailing
  // newline must therefore be given with it.
  bool HasLine(const std::vector<std::string> &lines, const std::string &line)
  {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  ::testing::AssertionResult Near(RGBA expected, RGBA actual, int tolerance = 2)
  {
    // Channels are compared as int, so a difference may be negative before abs. Alpha is not
    // compared. With the default tolerance an expected 128 accepts 126 to 130.
    auto close = [tolerance](int a, int b) { return std::abs(a - b) <= tolerance; };
    if (close(expected.r, actual.r) && close(expected.g, actual.g) && close(expected.b, actual.b))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected " << expected << ", got " << actual;
  }

  // The context exists from SetUp on, but a test must call Start before Frame or UploadTextures,
  // since these use renderer. Scenes are written into memory, which Start attaches to the
  // renderer, so they may be built or changed between frames.
  class Legacy3DGLTest : public GLScreenTest
  {
  protected:
    void SetUp() override
    {
      GLScreenTest::SetUp();
      if (IsSkipped())
        return;
      ASSERT_TRUE(OpenScreen(GLProfile::Compatibility, 496, 384));
      // glClear and drawing both obey the scissor box, so leaving it on would keep pixels near the
      // window edge from being cleared or drawn.
      glDisable(GL_SCISSOR_TEST);
      config.Set("MultiTexture", false);
      config.Set("VertexShader", "");
      config.Set("FragmentShader", "");
      config.Set("WideScreen", false);
    }

    void TearDown() override
    {
      // The renderer deletes its textures and program in its destructor, which needs the context
      // that the base TearDown destroys.
      renderer.reset();
      GLScreenTest::TearDown();
    }

    // Makes a new renderer from the current config, so settings that Init reads must be set before
    // this call. The step and the memory are set only when Init succeeds; on failure the renderer
    // is not ready to draw.
    Result Start(unsigned xOff, unsigned yOff, unsigned w, unsigned h, unsigned totalW, unsigned totalH)
    {
      renderer = std::make_unique<Legacy3D::CLegacy3D>(config);
      const Result result = renderer->Init(xOff, yOff, w, h, totalW, totalH);
      if (result == OK)
      {
        renderer->SetStep(0x20);
        renderer->Scene().AttachMemory(memory.Memory());
      }
      return result;
    }

    // A renderer of one small texture map over the whole window.
    Result Start()
    {
      // With MultiTexture off this gives a single map of 2048 x 2048 texels. The setting stays in
      // config after the call.
      config.Set("MaxTexMapExtent", 1);
      return Start(0, 0, 496, 384, 496, 384);
    }

    // One viewport over the picture whose scene is one node drawing `model`.
    void BuildScene(uint32_t model, Viewport vp = Viewport{})
    {
      // The links are filled in on the local copy of vp, so a test sets just the placement or fog
      // fields it cares about. A second call overwrites the same addresses and replaces the scene.
      vp.scene = kTypeNode | kNode;
      vp.matrices = kMatrices;
      WriteViewport(memory, kViewport, vp);
      WriteEyeMatrix(memory, kMatrices);
      Node node;
      node.child = kTypeModel | model;
      WriteNode(memory, kNode, node);
    }

    // Clears to black, draws one frame and reads one pixel, by default the window's centre.
    // Nothing is swapped in between, so the back buffer still holds the frame. The y coordinate
    // counts from the bottom.
    RGBA Frame(int x = 248, int y = 192)
    {
      glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      renderer->RenderFrame();
      return ReadBackPixel(x, y);
    }

    // Writes texture memory alone; a renderer that has already converted the area needs
    // UploadTextures to notice. The sheet is 2048 texels wide, so the area at (64, 32) starts at
    // index 32 * 2048 + 64 = 65600. There is no bounds check: x + w and y + h must not exceed
    // 2048.
    void FillTexture(unsigned x, unsigned y, unsigned w, unsigned h, uint16_t texel)
    {
      for (unsigned row = 0; row < h; row++)
        std::fill_n(&memory.texture[(y + row) * 2048 + x], w, texel);
    }

    // A luminous textured quad over the view using the 32 x 32 texture at
    // (x, y) of the sheet in `format`.
    void TexturedQuad(uint32_t address, unsigned format, unsigned x, unsigned y)
    {
      CModelWriter writer(memory, address);
      // The position is stored in units of 32 texels, split over two header words, so x and y must
      // be multiples of 32. For (128, 1088), x gives 2 in the low bits of h4 and 0 in bit 7 of h5.
      // In turn, y sets bit 6 of h4 for its 1024 and leaves 64 / 32 = 2 in the low bits of h5.
      const uint32_t h4 = 0xFFFFFF00 | ((x >> 6) & 0x1F) | (((y >> 10) & 1) << 6);
      const uint32_t h5 = ((y >> 5) & 0x1F) | (((x >> 5) & 1) << 7);
      const uint32_t h6 = kH6Opaque | kH6Luminous | kH6Textured | (format << 7);
      // The last two numbers of each vertex are texture coordinates. They run from 0 to 32, so the
      // texture covers the quad exactly once.
      writer.Polygon({ 0x40, kH1ColourInHeader | kH1Last | 0x40, 0, 0, h4, h5, h6 },
                     { { -20, -20, -10, 0, 0, 0, 0, 0 }, { 20, -20, -10, 0, 0, 0, 32, 0 },
                       { 20, 20, -10, 0, 0, 0, 32, 32 }, { -20, 20, -10, 0, 0, 0, 0, 32 } });
    }

    Util::Config::Node config{ "Global" };
    CSceneMemory memory;
    // Declared after memory, so it would be destroyed first and never outlive the arrays attached
    // to it.
    std::unique_ptr<Legacy3D::CLegacy3D> renderer;
  };
}

TEST_F(Legacy3DGLTest, InitLaysOutTextureMapsBySettingsAndHost)
{
  GLint units = 0;
  glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  // The table below goes up to 8 samplers and a map of 6144 texels, so a weaker host could not
  // give the expected layouts.
  if (units < 8 || maxSize < 8192)
    GTEST_SKIP() << "host offers " << units << " texture units of at most " << maxSize << " texels";

  // A map's side is 2048 times its extent, so extent 3 gives 6144 and room for 9 sheets, enough
  // for the 8 formats. With four units, each 4096 map holds 2 x 2 sheets, so two maps suffice
  // although the shader has four samplers. At extent 1 with one map, the 8 formats share a single
  // sheet.
  const struct Case
  {
    const char *what;
    bool multiTexture;
    int maxTexMaps, maxExtent; // -1: unset
    unsigned samplers, maps, size, sheets;
  } cases[] = {
    { "defaults", false, -1, -1, 1, 1, 6144, 8 },
    { "one map per format", true, -1, -1, 8, 8, 2048, 8 },
    { "four units", true, 4, -1, 4, 2, 4096, 8 },
    { "extent 1, one map", false, -1, 1, 1, 1, 2048, 1 },
    { "extent 2, one map", false, -1, 2, 1, 1, 4096, 4 },
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.what);
    config.Set("MultiTexture", c.multiTexture);
    // The optional values go into a separate node rather than into config, so a limit from one
    // case does not carry over to the next.
    Util::Config::Node settings(config);
    if (c.maxTexMaps >= 0)
      settings.Set("MaxTexMaps", c.maxTexMaps);
    if (c.maxExtent >= 0)
      settings.Set("MaxTexMapExtent", c.maxExtent);
    CLogCapture log;
    {
      Legacy3D::CLegacy3D r(settings);
      ASSERT_EQ(OK, r.Init(0, 0, 496, 384, 496, 384));
      EXPECT_EQ(c.maps, r.TextureMapCount());
      EXPECT_EQ(c.size, r.TextureMapSize());
      EXPECT_EQ(c.sheets, r.Scene().Textures().SheetCount());
      for (unsigned i = 0; i < c.maps; i++)
      {
        // Asks GL itself for the width, which shows that the storage was really allocated and not
        // just reported by TextureMapSize.
        glBindTexture(GL_TEXTURE_2D, r.TextureMap(i));
        GLint width = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        EXPECT_EQ(GLint(c.size), width) << "map " << i;
      }
    }
    const std::string size = std::to_string(c.size) + "x" + std::to_string(c.size);
    EXPECT_TRUE(HasLine(log.Info(), "Located and bound " + std::to_string(c.samplers) +
                                      " 'textureMap' uniform(s) in fragment shader."));
    EXPECT_TRUE(HasLine(log.Info(), "Created " + std::to_string(c.maps) + " " + size + "-texel GL texture map(s)."));
    EXPECT_TRUE(HasLine(log.Info(), "Mapped 8 Model3 texture formats to " + std::to_string(c.sheets) +
                                      " texture sheet(s) in " + std::to_string(c.maps) + " " + size +
                                      "-texel texture map(s)."));
    // The two vertex buffer sizes are the same for each case, as they do not depend on the texture
    // layout.
    EXPECT_TRUE(HasLine(log.Info(), "Static vertex buffer size: 69.43 MB"));
    EXPECT_TRUE(HasLine(log.Info(), "Dynamic vertex buffer size: 6.35 MB"));
    EXPECT_TRUE(HasLine(log.Debug(), "Legacy3D initialized\n"));
    EXPECT_TRUE(log.Errors().empty());
  }
}

TEST_F(Legacy3DGLTest, InitFailsOnUnusableShaderFiles)
{
  TestSupport::TempDir dir;
  const std::string noSampler = dir.Path("nosampler.frag");
  // This shader is valid GLSL, so what makes Init fail is the lack of a textureMap uniform and not
  // a compile error.
  TestSupport::WriteFile(noSampler, "#version 120\nvoid main()\n{\n  gl_FragColor = vec4(1.0);\n}\n");
  {
    config.Set("FragmentShader", noSampler);
    CLogCapture log;
    Legacy3D::CLegacy3D r(config);
    EXPECT_EQ(FAIL, r.Init(0, 0, 496, 384, 496, 384));
    EXPECT_TRUE(HasLine(log.Errors(), "Fragment shader must contain at least one 'textureMap' uniform."));
  }
  {
    const std::string missing = dir.Path("missing.vert");
    // Both blocks share config, so the shader without a sampler has to be taken out before the
    // missing vertex shader is tried.
    config.Set("FragmentShader", "");
    config.Set("VertexShader", missing);
    CLogCapture log;
    Legacy3D::CLegacy3D r(config);
    EXPECT_EQ(FAIL, r.Init(0, 0, 496, 384, 496, 384));
    EXPECT_TRUE(HasLine(log.Errors(), "Unable to open shader source file: " + missing));
  }
}

TEST_F(Legacy3DGLTest, DestructorFreesItsGLObjects)
{
  ASSERT_EQ(OK, Start());
  // The names are kept because the renderer that knows them is gone when they are checked. The
  // context stays open, so glIsTexture and glIsProgram can still answer.
  const GLuint map = renderer->TextureMap(0);
  const GLuint program = renderer->Program();
  EXPECT_TRUE(glIsTexture(map));
  EXPECT_TRUE(glIsProgram(program));
  // Capture begins after Start, so the log holds what the destructor writes and not the messages
  // of Init.
  CLogCapture log;
  renderer.reset();
  EXPECT_FALSE(glIsTexture(map));
  EXPECT_FALSE(glIsProgram(program));
  EXPECT_TRUE(HasLine(log.Debug(), "Destroyed Legacy3D\n"));
}

TEST_F(Legacy3DGLTest, DrawsAModelOfPolygonRAM)
{
  ASSERT_EQ(OK, Start());
  BuildScene(kPolygonModel);
  // Colours are given as 0xRRGGBB, so 0xFF8000 reads back as 255, 128, 0. The quad lies at z =
  // -10, in front of the eye, and covers the window's centre.
  CModelWriter(memory, kPolygonModel).ColourQuad(0xFF8000, -20, -20, 20, 20, -10);
  EXPECT_TRUE(Near({ 255, 128, 0, 255 }, Frame()));
  // The dynamic cache is rebuilt each frame: a change shows at once.
  CModelWriter(memory, kPolygonModel).ColourQuad(0x0000FF, -20, -20, 20, 20, -10);
  EXPECT_TRUE(Near({ 0, 0, 255, 255 }, Frame()));
}

TEST_F(Legacy3DGLTest, PolygonsFacingAwayAreCulledUnlessDoubleSided)
{
  ASSERT_EQ(OK, Start());
  BuildScene(kPolygonModel);
  CModelWriter writer(memory, kPolygonModel);
  // The corners are the same for both polygons, and so is the normal (0, 0, -1), which points away
  // from the eye. Only the bit 0x10 in the second header word differs, and it decides whether the
  // polygon is drawn.
  const std::vector<Vertex> quad = { { -20, -20, -10 }, { 20, -20, -10 }, { 20, 20, -10 }, { -20, 20, -10 } };
  writer.Polygon({ 0x40, kH1ColourInHeader | kH1Last, 0, 0, 0xFF000000, 0, kH6Opaque | kH6Luminous }, quad,
                 { 0, 0, -1 });
  EXPECT_TRUE(Near({ 0, 0, 0, 255 }, Frame()));
  // A new writer starts again at the model's address, so this polygon replaces the first one
  // instead of following it.
  CModelWriter doubleSided(memory, kPolygonModel);
  doubleSided.Polygon({ 0x40, kH1ColourInHeader | kH1Last | 0x10, 0, 0, 0xFF000000, 0, kH6Opaque | kH6Luminous },
                      quad, { 0, 0, -1 });
  EXPECT_TRUE(Near({ 255, 0, 0, 255 }, Frame()));
}

TEST_F(Legacy3DGLTest, ViewportsPlaceThePictureAndCullItsOutside)
{
  ASSERT_EQ(OK, Start());
  Viewport vp;
  // The viewport covers columns 248 to 495. Its y counts from the top, so 96 + 288 = 384 reaches
  // the bottom edge, which is GL rows 0 to 287.
  vp.x = 248;
  vp.width = 248;
  vp.y = 96;
  vp.height = 288; // the lower three quarters of the 496 x 384 picture
  BuildScene(kPolygonModel, vp);
  // The quad is made larger than the view, so the black samples come from clipping to the viewport
  // and not from the quad's own edge.
  CModelWriter(memory, kPolygonModel).ColourQuad(0x00FF00, -40, -40, 40, 40, -10);
  EXPECT_TRUE(Near({ 0, 0, 0, 255 }, Frame(100, 192)));
  EXPECT_TRUE(Near({ 0, 255, 0, 255 }, Frame(400, 192)));
  EXPECT_TRUE(Near({ 0, 0, 0, 255 }, Frame(400, 380))); // above it (GL y grows upward)
  EXPECT_TRUE(Near({ 0, 255, 0, 255 }, Frame(400, 10)));
}

TEST_F(Legacy3DGLTest, WideScreenSpansTheWindowForFullPictureViewports)
{
  config.Set("MaxTexMapExtent", 1);
  // A picture of 496 x 384 centred in a window 100 pixels wider on each side.
  ASSERT_EQ(OK, Start(100, 0, 296, 384, 496, 384));
  // The picture takes columns 100 to 395 of the 496-pixel window. Column 50 therefore lies in the
  // left border and 248 at the picture's centre.
  BuildScene(kPolygonModel);
  CModelWriter(memory, kPolygonModel).ColourQuad(0xFFFFFF, -100, -20, 100, 20, -10);
  EXPECT_TRUE(Near({ 0, 0, 0, 255 }, Frame(50, 192)));
  EXPECT_TRUE(Near({ 255, 255, 255, 255 }, Frame(248, 192)));
  // The same renderer is used on, so this setting has to take effect at the next frame without
  // another Init.
  config.Set("WideScreen", true);
  EXPECT_TRUE(Near({ 255, 255, 255, 255 }, Frame(50, 192)));

  // A viewport narrower than the picture keeps its place.
  Viewport narrow;
  // WideScreen is still on here, so the black border comes from the viewport's width alone.
  narrow.width = 400;
  BuildScene(kPolygonModel, narrow);
  EXPECT_TRUE(Near({ 0, 0, 0, 255 }, Frame(50, 192)));
}

TEST_F(Legacy3DGLTest, TexturesAreConvertedFromTextureRAM)
{
  ASSERT_EQ(OK, Start());
  BuildScene(kPolygonModel);
  // In format 0 each channel has five bits: 0x7C00 is full red, and 0x801F is full blue with the
  // top bit set. Format 7 has four bits per channel, so 0x0F0F gives full green and full alpha. In
  // format 5 the low byte 0x80 becomes grey 128.
  struct
  {
    unsigned format;
    uint16_t texel;
    RGBA colour;
  } cases[] = {
    { 0, 0x7C00, { 255, 0, 0, 255 } },
    { 0, 0x801F, { 0, 0, 255, 255 } }, // transparent, drawn opaque without contour
    { 7, 0x0F0F, { 0, 255, 0, 255 } },
    { 5, 0x0080, { 128, 128, 128, 255 } },
  };
  for (const auto &c : cases)
  {
    SCOPED_TRACE(c.format);
    FillTexture(64, 32, 32, 32, c.texel);
    // The cases reuse one area, so the change must be reported. Without this call the second case,
    // also in format 0, could still show the red texels converted for the first.
    renderer->UploadTextures(0, 64, 32, 32, 32);
    TexturedQuad(kPolygonModel, c.format, 64, 32);
    EXPECT_TRUE(Near(c.colour, Frame()));
  }
}

TEST_F(Legacy3DGLTest, StaticModelsShowNewTexelsOnlyAfterAnUpload)
{
  ASSERT_EQ(OK, Start());
  BuildScene(kVROMModel);
  TexturedQuad(kVROMModel, 0, 128, 1024 + 64);
  FillTexture(128, 1024 + 64, 32, 32, 0x7C00);
  // The first frame shows red without any upload call, because the texture is converted when the
  // model first uses it. The converted texels are then kept, which the next frame relies on.
  EXPECT_TRUE(Near({ 255, 0, 0, 255 }, Frame()));
  FillTexture(128, 1024 + 64, 32, 32, 0x03E0);
  EXPECT_TRUE(Near({ 255, 0, 0, 255 }, Frame())) << "no upload reported yet";
  renderer->UploadTextures(0, 128, 1024 + 64, 32, 32);
  EXPECT_TRUE(Near({ 0, 255, 0, 255 }, Frame()));
  // The model itself stays cached: VROM does not change.
  EXPECT_EQ(1u, renderer->Scene().StaticCache().ModelCount());
}

TEST_F(Legacy3DGLTest, TranslucentPolygonsBlendOverOpaqueOnes)
{
  ASSERT_EQ(OK, Start());
  BuildScene(kPolygonModel);
  // One writer lays both polygons into the same model. The first header lacks kH1Last, so the
  // model continues with the quad that follows. The translucent polygon comes first in memory, so
  // a correct blend shows that opaque polygons are drawn before it.
  CModelWriter writer(memory, kPolygonModel);
  // Translucent white in front (level 16 of 31), opaque blue behind.
  writer.Polygon({ 0x40, kH1ColourInHeader, 0, 0, 0xFFFFFF00, 0, kH6Luminous | (16u << 18) },
                 { { -20, -20, -5 }, { 20, -20, -5 }, { 20, 20, -5 }, { -20, 20, -5 } });
  writer.ColourQuad(0x0000FF, -20, -20, 20, 20, -10);
  // The white adds 255 * 16 / 31, about 132, to each channel. Blue keeps the remaining 15 / 31 of
  // its 255 from behind, which brings it back to 255, while red and green stay at 132.
  EXPECT_TRUE(Near({ 132, 132, 255, 255 }, Frame(), 3));
}

TEST_F(Legacy3DGLTest, FogOfTheViewportTintsFoggedPolygons)
{
  ASSERT_EQ(OK, Start());
  Viewport vp;
  vp.fogColour = 0x0000FF;
  // With density 0 the fog does not grow with distance, so its amount comes from the start value
  // alone.
  vp.fogDensity = 0.0f;
  vp.fogStart = 127; // start 127 / 255
  BuildScene(kPolygonModel, vp);
  CModelWriter writer(memory, kPolygonModel);
  // Fog intensity 15 of 15.
  writer.Polygon({ 0x40, kH1ColourInHeader | kH1Last, 0, 0, 0xFF000000, 0, kH6Opaque | kH6Luminous | (15u << 11) },
                 { { -20, -20, -10 }, { 20, -20, -10 }, { 20, 20, -10 }, { -20, 20, -10 } });
  // The fog amount is 127 / 255, about 0.498, times the full intensity of 15 / 15. Red keeps 255 -
  // 127 = 128 and the blue fog adds 127.
  EXPECT_TRUE(Near({ 128, 0, 127, 255 }, Frame()));
}

TEST_F(Legacy3DGLTest, WorksThroughTheInterfaceWithTheDeviceMemories)
{
  config.Set("MaxTexMapExtent", 1);
  // The renderer is driven through IRender3D alone, so the attaching and stepping that Start does
  // elsewhere are spelled out here.
  std::unique_ptr<IRender3D> r = std::make_unique<Legacy3D::CLegacy3D>(config);
  ASSERT_EQ(OK, r->Init(0, 0, 496, 384, 496, 384));
  std::vector<uint32_t> low(0x100000), high(0x40000), polygon(0x100000), vrom(0x1000000);
  std::vector<uint16_t> texture(2048 * 2048);
  // The swaps put the full-size arrays into memory before BuildScene and the model writer run. The
  // scene is thus written into the very arrays that are attached below, while the other three stay
  // zero-filled.
  memory.high.swap(high);
  memory.polygon.swap(polygon);
  BuildScene(kPolygonModel);
  CModelWriter(memory, kPolygonModel).ColourQuad(0xFFFF00, -20, -20, 20, 20, -10);
  r->AttachMemory(low.data(), memory.high.data(), memory.polygon.data(), vrom.data(), texture.data());
  r->SetStep(0x21);
  // Reports the whole 2048 x 2048 sheet as changed in a single call, the largest area that the
  // sheet allows.
  r->UploadTextures(0, 0, 0, 2048, 2048);
  // The clear and RenderFrame stand between BeginFrame and EndFrame. The pixel is read after
  // EndFrame and before any swap.
  r->BeginFrame();
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  r->RenderFrame();
  r->EndFrame();
  EXPECT_TRUE(Near({ 255, 255, 0, 255 }, ReadBackPixel(248, 192)));
  EXPECT_EQ(0.0f, r->ReadLineOfSight(2));
}

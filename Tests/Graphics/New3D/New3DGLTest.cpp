// The new renderer end to end: tiny Real3D scenes built in test memory are
// drawn through IRender3D into a private window and read back as pixels.

#include "Graphics/New3D/New3D.h"

#include "Graphics/GLTestFixture.h"
#include "Graphics/LogCapture.h"
#include "Graphics/New3D/SceneBuilder.h"
#include "Graphics/Real3DFormat/TexelFormat.h"
#include "Util/NewConfig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace New3D;
using namespace New3DTest;
using namespace VelmoranteTest;

namespace
{
  constexpr uint32_t kViewport = 0x800000;

  class RendererTest : public GLScreenTest, public ::testing::WithParamInterface<GLProfile>
  {
  protected:
    static constexpr unsigned kWidth = 248;
    static constexpr unsigned kHeight = 192;

    Util::Config::Node config{ "Global" };
    TestScene scene{ Real3DFormat::kCullingRAMLowWords, Real3DFormat::kCullingRAMHighWords,
                     Real3DFormat::kPolygonRAMWords, Real3DFormat::kVROMWords };
    std::vector<uint16_t> texture = std::vector<uint16_t>(Real3DFormat::kSheetTexels, 0);
    std::unique_ptr<CNew3D> renderer;
    TestViewport vp;
    std::vector<uint32_t> nodes; // culling nodes of the models, walked as siblings
    uint32_t nextModel = 0x100;
    bool stepOneNodes = false; // culling nodes in the step 1.0 layout

    void SetUp() override
    {
      GLScreenTest::SetUp();
      if (IsSkipped())
        return;
      ASSERT_TRUE(OpenScreen(GetParam(), kWidth, kHeight));
      config.Set("QuadRendering", GetParam() == GLProfile::Core45);
      config.Set("VertexShaderFog", std::string());
      config.Set("FragmentShaderFog", std::string());
      renderer = std::make_unique<CNew3D>(config, "test");
      renderer->AttachMemory(scene.low.data(), scene.high.data(), scene.polygon.data(), scene.vrom.data(),
                             texture.data());
      renderer->SetStep(0x20);
      ASSERT_EQ(renderer->Init(xOffset, yOffset, xRes, yRes, totalXRes, totalYRes), OK);
      vp.scene = NodePtr(0x1000);
    }

    void TearDown() override
    {
      renderer.reset();
      GLScreenTest::TearDown();
    }

    // Adds a model in polygon RAM (or at a given VROM address) under a node
    // of its own.
    void AddModel(std::vector<TestPoly> polys, uint32_t vromAddress = 0)
    {
      uint32_t address = nextModel;
      if (vromAddress != 0)
      {
        address = vromAddress;
        WriteModel(scene.vrom, vromAddress, std::move(polys));
      }
      else
        nextModel = uint32_t(WriteModel(scene.polygon, nextModel, std::move(polys)));
      nodes.push_back(address);
    }

    // Writes the viewport and the nodes and draws one frame over a blue
    // background.
    void Draw(unsigned frames = 1)
    {
      for (size_t i = 0; i < nodes.size(); i++)
      {
        TestNode n = TestNode().Child(ModelPtr(nodes[i]));
        if (i + 1 < nodes.size())
          n.Sibling(0x1000 + 16 * uint32_t(i + 1));
        const uint32_t at = 0x1000 + 16 * uint32_t(i);
        if (stepOneNodes)
          scene.WriteList(at, { n.word0, n.word3, 0, 0, 0, n.child, n.sibling, n.size }); // no words 1 and 2
        else
          scene.WriteNode(at, n);
      }
      if (nodes.empty())
        vp.scene = 0;
      scene.WriteViewport(kViewport, vp);
      for (unsigned f = 0; f < frames; f++)
      {
        glDisable(GL_SCISSOR_TEST);
        glViewport(0, 0, GLsizei(totalXRes), GLsizei(totalYRes));
        glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        renderer->BeginFrame();
        renderer->RenderFrame();
        renderer->EndFrame();
      }
    }

    // A pixel by its place in the picture, as fractions from the top left.
    RGBA At(float fx, float fy)
    {
      return ReadBackPixel(int(fx * float(kWidth)), int((1.0f - fy) * float(kHeight)));
    }

    static bool Near(const RGBA &a, const RGBA &b, int tolerance = 3)
    {
      return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
    }

    void Texel(unsigned x, unsigned y, uint16_t value) { texture[Real3DFormat::SheetTexelIndex(x, y)] = value; }
  };

  const RGBA kBlue = { 0, 0, 255, 255 };

  std::string ProfileParamName(const ::testing::TestParamInfo<GLProfile> &info)
  {
    return ProfileName(info.param);
  }
}

TEST_P(RendererTest, DrawsAnOpaqueSquareWhereItLies)
{
  AddModel({ Square(10, -0.5f, 0.5f, -0.5f, 0.5f).Colour(255, 0, 0) });
  Draw();
  EXPECT_EQ(At(0.5f, 0.5f), (RGBA{ 255, 0, 0, 255 }));
  EXPECT_EQ(At(0.3f, 0.3f), (RGBA{ 255, 0, 0, 255 }));
  EXPECT_EQ(At(0.2f, 0.5f), kBlue);
  EXPECT_EQ(At(0.5f, 0.8f), kBlue);
}

TEST_P(RendererTest, PolygonFacingAwayIsNotDrawn)
{
  AddModel({ Square(10, -0.5f, 0.5f, -0.5f, 0.5f).Colour(255, 0, 0).Normal(1.0f, 0.0f, 0.0f) });
  Draw();
  EXPECT_EQ(At(0.5f, 0.5f), kBlue);
}

TEST_P(RendererTest, TriangleDrawsInBothVariants)
{
  // A triangle covering the top-left half of the square.
  AddModel({ TestPoly()
               .Normal(-1, 0, 0)
               .Bits(6, 0x10000)
               .Colour(0, 255, 0)
               .V(20480, -10240, -10240)
               .V(20480, 10240, -10240)
               .V(20480, -10240, 10240) });
  Draw();
  EXPECT_EQ(At(0.3f, 0.3f), (RGBA{ 0, 255, 0, 255 }));
  EXPECT_EQ(At(0.7f, 0.7f), kBlue);
}

TEST_P(RendererTest, NearerPolygonHidesFartherOneOfTheSamePriority)
{
  AddModel({ Square(20, -0.5f, 0.5f, -0.5f, 0.5f).Colour(255, 0, 0) });
  AddModel({ Square(10, -0.25f, 0.25f, -0.25f, 0.25f).Colour(0, 255, 0) });
  Draw();
  EXPECT_EQ(At(0.5f, 0.5f), (RGBA{ 0, 255, 0, 255 }));
  EXPECT_EQ(At(0.3f, 0.3f), (RGBA{ 255, 0, 0, 255 }));
}

TEST_P(RendererTest, TranslucentPolygonBlendsOverTheBackground)
{
  // Level 16: alpha 127 of 255.
  AddModel({ Square(10, -0.5f, 0.5f, -0.5f, 0.5f).Colour(255, 0, 0).Translucency(16) });
  Draw();
  EXPECT_TRUE(Near(At(0.5f, 0.5f), RGBA{ 127, 0, 128, 255 })) << At(0.5f, 0.5f);
  EXPECT_EQ(At(0.2f, 0.5f), kBlue);
}

TEST_P(RendererTest, TextureCoordinatesRunAcrossThePolygon)
{
  // A 32 x 32 texture, left half red, right half green, top quarter blue.
  for (unsigned y = 0; y < 32; y++)
    for (unsigned x = 0; x < 32; x++)
      Texel(x, y, y < 8 ? 0x001F : (x < 16 ? 0x7C00 : 0x03E0));
  renderer->UploadTextures(0, 0, 0, 32, 32);
  AddModel({ Square(10, -0.5f, 0.5f, -0.5f, 0.5f).Colour(255, 255, 255).Texture(0, 0, 0, 0, 0) });
  Draw();
  EXPECT_TRUE(Near(At(0.35f, 0.6f), RGBA{ 255, 0, 0, 255 })) << At(0.35f, 0.6f);
  EXPECT_TRUE(Near(At(0.65f, 0.6f), RGBA{ 0, 255, 0, 255 })) << At(0.65f, 0.6f);
  EXPECT_TRUE(Near(At(0.5f, 0.28f), RGBA{ 0, 0, 255, 255 })) << At(0.5f, 0.28f);
}

INSTANTIATE_TEST_SUITE_P(Profiles, RendererTest, ::testing::Values(GLProfile::Core41, GLProfile::Core45),
                         ProfileParamName);

// The rest of the behaviour does not depend on the primitive: triangles only.
class RendererFrameTest : public RendererTest
{
};

TEST_P(RendererFrameTest, LaterPriorityDrawsOverEarlierAndWipesItsTranslucency)
{
  // Priority 0: a near translucent square. Priority 1 (its own viewport): a
  // far opaque square over the left half. The later priority wins whatever
  // the depth, and the translucent pixel under it is gone.
  AddModel({ Square(5, -0.5f, 0.5f, -0.5f, 0.5f).Colour(255, 0, 0).Translucency(16) });
  TestViewport second = vp;
  second.priority = 1;
  second.scene = NodePtr(0x2000);
  vp.next = 0x800100;
  scene.WriteViewport(0x800100, second);
  WriteModel(scene.polygon, 0x8000, { Square(50, -0.9f, 0.0f, -0.9f, 0.9f).Colour(0, 255, 0) });
  scene.WriteNode(0x2000, TestNode().Child(ModelPtr(0x8000)));
  Draw();
  EXPECT_EQ(At(0.4f, 0.5f), (RGBA{ 0, 255, 0, 255 }));
  EXPECT_TRUE(Near(At(0.6f, 0.5f), RGBA{ 127, 0, 128, 255 })) << At(0.6f, 0.5f);
}

TEST_P(RendererFrameTest, LayeredPolygonsDrawInTheirOwnLaterPass)
{
  // A layered square behind an ordinary one still shows over it.
  AddModel({ Square(10, -0.25f, 0.25f, -0.25f, 0.25f).Colour(0, 255, 0) });
  AddModel({ Square(20, -0.5f, 0.5f, -0.5f, 0.5f).Colour(255, 0, 0).Bits(6, 0x10) });
  Draw();
  EXPECT_EQ(At(0.5f, 0.5f), (RGBA{ 255, 0, 0, 255 }));
}

TEST_P(RendererFrameTest, StencilMaskedPolygonsDrawOncePerPixel)
{
  // Two stencil-masked squares: the nearer, drawn second, shows only where
  // the first did not draw. (Siblings are walked from the last added.)
  AddModel({ Square(10, -0.25f, 0.25f, -0.25f, 0.25f).Colour(0, 255, 0).Bits(6, 0x08) });
  AddModel({ Square(20, -0.5f, 0.0f, -0.5f, 0.5f).Colour(255, 0, 0).Bits(6, 0x08) });
  Draw();
  EXPECT_EQ(At(0.45f, 0.5f), (RGBA{ 255, 0, 0, 255 }));
  EXPECT_EQ(At(0.55f, 0.5f), (RGBA{ 0, 255, 0, 255 }));
}

TEST_P(RendererFrameTest, SecondTranslucentLayerIsNotHiddenByTheFirst)
{
  // Red in layer 1 in front, green in layer 2 behind it, both at alpha 127:
  // composited they cover the background with the mean of the two colours.
  AddModel({ Square(10, -0.5f, 0.5f, -0.5f, 0.5f).Colour(255, 0, 0).Translucency(16) });
  AddModel({ Square(20, -0.5f, 0.5f, -0.5f, 0.5f).Colour(0, 255, 0).Translucency(16).Bits(6, 0x20000) });
  Draw();
  EXPECT_TRUE(Near(At(0.5f, 0.5f), RGBA{ 128, 128, 0, 255 }, 4)) << At(0.5f, 0.5f);
}

TEST_P(RendererFrameTest, TexturesAreDecodedFromTheSheet)
{
  struct Case
  {
    const char *name;
    unsigned format;
    uint16_t texel;
    uint32_t word6Bits; // texture alpha, alpha test...
    RGBA expected;
  };
  const Case cases[] = {
    { "T1RGB5 red", 0, 0x7C00, 0, { 255, 0, 0, 255 } },
    { "T1RGB5 transparent with texture alpha", 0, 0x8000 | 0x03E0, 0x01, kBlue },
    { "L8 low 0xFE is opaque grey", 5, 0x00FE, 0x01, { 254, 254, 254, 255 } },
    { "L8 low 0xFF is transparent", 5, 0x00FF, 0x01, kBlue },
    { "L8 high", 6, 0x8012, 0, { 128, 128, 128, 255 } },
    { "RGBA4 red", 7, 0xF00F, 0, { 255, 0, 0, 255 } },
    { "A4L4 low, opaque", 1, 0x00F5, 0x01, { 85, 85, 85, 255 } },
    { "A4L4 high, contour: nibble 15 is transparent", 3, 0x0F00, 0x80000000 | 0x01, kBlue },
  };
  AddModel({ Square(10, -0.5f, 0.5f, -0.5f, 0.5f) });
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    for (unsigned y = 0; y < 32; y++)
      for (unsigned x = 0; x < 32; x++)
        Texel(64 + x, 32 + y, c.texel);
    renderer->UploadTextures(0, 64, 32, 32, 32);
    TestPoly p = Square(10, -0.5f, 0.5f, -0.5f, 0.5f)
                   .Colour(255, 255, 255)
                   .Texture(64, 32, 0, 0, c.format)
                   .WholeTexels()
                   .Bits(6, c.word6Bits);
    // Raw coordinates in whole texels: 0 to 32 across the square.
    for (auto &v : p.verts)
      v[3] = ((v[3] >> 16) >> 3) << 16 | ((v[3] & 0xFFFF) >> 3);
    WriteModel(scene.polygon, 0x100, { p });
    Draw();
    EXPECT_TRUE(Near(At(0.5f, 0.5f), c.expected, 2)) << At(0.5f, 0.5f);
  }
}

TEST_P(RendererFrameTest, LightingWithoutIntensityClampDoublesAndClamps)
{
  // Sun straight into the face, diffuse 1 and ambient 1: twice the colour,
  // clamped per channel.
  vp.sun[0] = 1.0f; // Real3D x: GL -z, towards the eye from the face's side
  vp.sunIntensity = 1.0f;
  vp.word36 = 0xFF << 8;
  TestPoly lit = Square(10, -0.5f, 0.5f, -0.5f, 0.5f).Colour(100, 50, 200).Clear(6, 0x10000);
  // The normal the sun meets: GL (0, 0, 1) in view space is Real3D -x.
  AddModel({ lit });
  vp.sun[0] = -1.0f;
  Draw();
  EXPECT_TRUE(Near(At(0.5f, 0.5f), RGBA{ 200, 100, 255, 255 })) << At(0.5f, 0.5f);

  // Step 1.0 clamps the intensity at 1.
  renderer->SetStep(0x10);
  stepOneNodes = true;
  WriteModel(scene.polygon, 0x100,
             { TestPoly()
                 .Quad()
                 .Normal(-1, 0, 0)
                 .Colour(100, 50, 200)
                 .V(1280, -640, -640)
                 .V(1280, 640, -640)
                 .V(1280, 640, 640)
                 .V(1280, -640, 640) });
  Draw();
  EXPECT_TRUE(Near(At(0.5f, 0.5f), RGBA{ 100, 50, 200, 255 })) << At(0.5f, 0.5f);
}

TEST_P(RendererFrameTest, FogColoursByDepth)
{
  // Fog intensity 1 and a dense fog: the polygon takes the fog colour times
  // the fog ambient.
  vp.fogColour = 0x0000FF00;
  vp.fogDensity = 10.0f;
  vp.word37 = 0x00FF0000; // fog ambient 1, start 0
  AddModel({ Square(10, -0.5f, 0.5f, -0.5f, 0.5f).Colour(255, 0, 0).Bits(6, 16u << 11) });
  Draw();
  EXPECT_TRUE(Near(At(0.5f, 0.5f), RGBA{ 0, 255, 0, 255 })) << At(0.5f, 0.5f);

  // A spotlight of extent 0 lights nothing but still tints the fog inside
  // its ellipse: ambient 1/4 plus a white spot at fog attenuation 1/4 at the
  // ellipse's centre.
  vp.word37 = 0x00400000;
  vp.word36 = 0x00400000;
  vp.word30 = 248 * 8; // centre x 248, size code 0: the largest spot
  vp.word29 = 192 * 8;
  vp.spotExtent = 0.0f;
  Draw();
  EXPECT_TRUE(Near(At(0.5f, 0.5f), RGBA{ 0, 64, 0, 255 })) << At(0.5f, 0.5f);
  vp.word32 = 7u << 8; // white spotlight fog colour
  Draw();
  EXPECT_TRUE(Near(At(0.5f, 0.5f), RGBA{ 0, 128, 0, 255 })) << At(0.5f, 0.5f);
}

TEST_P(RendererFrameTest, ScrollFogCoversTheViewportBehindTheScene)
{
  // Scroll-fog density 255 and a viewport with fog of the same colour: the
  // background turns to the fog colour times the fog ambient.
  vp.word32 = 0xFF;
  vp.fogColour = 0x00FF0000;
  vp.fogDensity = 0.001f;
  vp.word37 = 0x00800000; // fog ambient 128/255
  vp.word36 = 0x000000FF; // scroll-fog attenuation 1: no spotlight on the layer
  vp.word32 |= 7u << 8;   // white spotlight fog colour
  AddModel({ Square(10, -0.25f, 0.25f, -0.25f, 0.25f).Colour(0, 0, 0) });
  Draw();
  EXPECT_TRUE(Near(At(0.2f, 0.2f), RGBA{ 128, 0, 0, 255 })) << At(0.2f, 0.2f);

  // Scroll-fog attenuation 0: the spotlight (centred at the top left, the
  // largest size) adds its fog colour on top.
  vp.word36 = 0;
  Draw();
  EXPECT_GE(At(0.2f, 0.2f).r, 250) << At(0.2f, 0.2f);

  // Without a fogged viewport of that colour nothing is laid: here a second
  // viewport has fog of another colour, and the first has none.
  TestViewport other = vp;
  other.word32 = 0;
  other.fogColour = 0x000000FF;
  other.scene = 0;
  vp.fogDensity = 0.0f;
  vp.next = 0x800100;
  scene.WriteViewport(0x800100, other);
  Draw();
  EXPECT_EQ(At(0.2f, 0.2f), kBlue);
}

TEST_P(RendererFrameTest, NoViewportLeavesTheBackgroundAlone)
{
  vp.disabled = true;
  Draw();
  EXPECT_EQ(At(0.5f, 0.5f), kBlue);
  // A viewport whose models all lie behind the eye draws nothing either.
  vp.disabled = false;
  AddModel({ Square(-10, -0.5f, 0.5f, -0.5f, 0.5f).Colour(255, 0, 0) });
  Draw();
  EXPECT_EQ(At(0.5f, 0.5f), kBlue);
}

TEST_P(RendererFrameTest, LineOfSightOfTheLastFrame)
{
  EXPECT_EQ(renderer->ReadLineOfSight(0), 0.0f);
  EXPECT_EQ(renderer->ReadLineOfSight(4), 0.0f);
  EXPECT_EQ(renderer->ReadLineOfSight(-1), 0.0f);

  // A near square at the top and a far one under the sample point, which is
  // at the picture's centre.
  vp.losX = 248.0f;
  vp.losY = 192.0f;
  AddModel({ Square(1, -0.3f, 0.3f, -0.9f, -0.6f).Colour(0, 255, 0) });
  AddModel({ Square(500, -0.5f, 0.5f, -0.5f, 0.5f).Colour(255, 0, 0) });
  Draw();
  // Measured in this frame, published by the next.
  EXPECT_EQ(renderer->ReadLineOfSight(0), 0.0f);
  Draw();
  // The priority's z range is -1 to -500, so it is drawn with the planes
  // 0.96 and 525; the depth of the far square under the point turns into a
  // distance with the range itself (1 and 500), not with the planes:
  // 2nf / (n + f - (2d - 1)(f - n)), about 478.15. The depth buffer's 24 bits
  // leave it a few hundredths off.
  const double nearPlane = 0.96, farPlane = 525.0;
  const double ndc = (farPlane + nearPlane) / (farPlane - nearPlane) -
                     2.0 * farPlane * nearPlane / ((farPlane - nearPlane) * 500.0);
  const double expected = 2.0 * 1.0 * 500.0 / (1.0 + 500.0 - ndc * (500.0 - 1.0));
  EXPECT_NEAR(expected, 478.146, 0.001);
  EXPECT_NEAR(renderer->ReadLineOfSight(0), expected, 0.05);
  EXPECT_EQ(renderer->ReadLineOfSight(1), 0.0f);

  // Nothing under the point: depth 1.0, the value 0.
  vp.losX = 20.0f;
  Draw(2);
  EXPECT_EQ(renderer->ReadLineOfSight(0), 0.0f);
}

TEST_P(RendererFrameTest, CachedVROMModelsDrawAgainAndColourTablesFollowTheGame)
{
  AddModel({ Square(10, -0.5f, 0.0f, -0.5f, 0.5f).Colour(255, 0, 0) }, 0x200000);
  AddModel({ Square(10, 0.0f, 0.5f, -0.5f, 0.5f).ColourIndex(2) }, 0x300000);
  scene.polygon[1024 + 2] = 0x0000FF00;
  Draw();
  EXPECT_EQ(At(0.4f, 0.5f), (RGBA{ 255, 0, 0, 255 }));
  EXPECT_EQ(At(0.6f, 0.5f), (RGBA{ 0, 255, 0, 255 }));
  EXPECT_EQ(renderer->Scene().CachedModelCount(), 1u);

  scene.polygon[1024 + 2] = 0x00FFFF00;
  Draw();
  EXPECT_EQ(At(0.4f, 0.5f), (RGBA{ 255, 0, 0, 255 }));
  EXPECT_EQ(At(0.6f, 0.5f), (RGBA{ 255, 255, 0, 255 }));
}

TEST_P(RendererFrameTest, TextureUploadsStayInsideTheSheet)
{
  Texel(2047, 2047, 0x1234);
  Texel(0, 0, 0x4321);
  // Zero sizes change nothing; rectangles past the edge are cut at it.
  renderer->UploadTextures(0, 0, 0, 0, 16);
  renderer->UploadTextures(0, 2040, 2040, 100, 100);
  renderer->UploadTextures(0, 4096, 0, 16, 16);
  std::vector<uint16_t> sheet(Real3DFormat::kSheetTexels, 0xEEEE);
  glBindTexture(GL_TEXTURE_2D, renderer->TextureSheet());
  glPixelStorei(GL_PACK_ALIGNMENT, 2);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RED_INTEGER, GL_UNSIGNED_SHORT, sheet.data());
  EXPECT_EQ(sheet[Real3DFormat::SheetTexelIndex(2047, 2047)], 0x1234);
  EXPECT_EQ(sheet[Real3DFormat::SheetTexelIndex(0, 0)], 0);
}

TEST_P(RendererFrameTest, StepAndShadingOptionsReachTheScene)
{
  renderer->SetStep(0x16);
  EXPECT_EQ(renderer->Scene().Step(), 0x10);
  renderer->SetStep(0x21);
  EXPECT_EQ(renderer->Scene().Step(), 0x21);
  EXPECT_TRUE(renderer->Scene().SunClamp());
  EXPECT_TRUE(renderer->Scene().SignedShading());
  renderer->SetSunClamp(false);
  renderer->SetSignedShading(false);
  EXPECT_FALSE(renderer->Scene().SunClamp());
  EXPECT_FALSE(renderer->Scene().SignedShading());
}

INSTANTIATE_TEST_SUITE_P(Triangles, RendererFrameTest, ::testing::Values(GLProfile::Core41), ProfileParamName);

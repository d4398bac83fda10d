// The legacy renderer's built-in shader sources on a compatibility context:
// the interface the renderer looks up, and what a fragment comes out as for
// lighting, specular, fog, spotlight, texture wrapping, contour and map choice.

#include "Graphics/Legacy3D/Shaders3D.h"
#include "Graphics/ShaderLoader.h"

#include "Graphics/GLTestFixture.h"
#include "Graphics/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace VelmoranteTest;

namespace
{
  // Per-vertex inputs of one flat quad; every vertex gets the same values.
  struct QuadInputs
  {
    float colour[3] = { 1.0f, 1.0f, 1.0f };
    float normal[3] = { 0.0f, 0.0f, 1.0f };
    float uv[2] = { 0.5f, 0.5f };
    float subTexture[4] = { 0.0f, 0.0f, 32.0f, 32.0f };
    float texParams[4] = { 0.0f, -1.0f, 0.0f, 0.0f };
    float texFormat = 7.0f;
    float texMap = 0.0f;
    float transLevel = 1.0f;
    float lightEnable = 0.0f;
    float specular = 0.0f;
    float shininess = -1.0f;
    float fogIntensity = 0.0f;
  };

  constexpr int kSize = 64;

  class LegacyShaderTest : public GLScreenTest
  {
  protected:
    void SetUp() override
    {
      GLScreenTest::SetUp();
      if (IsSkipped())
        return;
      ASSERT_TRUE(OpenScreen(GLProfile::Compatibility, kSize, kSize));
      glDisable(GL_SCISSOR_TEST);
      glDisable(GL_DEPTH_TEST);
      glViewport(0, 0, kSize, kSize);
    }

    void TearDown() override
    {
      if (!textures.empty())
        glDeleteTextures(GLsizei(textures.size()), textures.data());
      if (program || vertex || fragment)
        FreeShaderProgram(program, vertex, fragment);
      GLScreenTest::TearDown();
    }

    ::testing::AssertionResult Build(bool multiSheet)
    {
      CLogCapture log;
      const char *fragmentText = Legacy3D::FragmentShaderSource(multiSheet);
      if (BuildShaderProgram(program, vertex, fragment, "", "", Legacy3D::kVertexShaderSource, fragmentText) != OK)
      {
        auto failure = ::testing::AssertionFailure() << "build failed:";
        for (const auto &e : log.Errors())
          failure << "\n" << e;
        return failure;
      }
      const float identity[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
      glUniformMatrix4fv(Uniform("modelViewMatrix"), 1, GL_FALSE, identity);
      glUniformMatrix4fv(Uniform("projectionMatrix"), 1, GL_FALSE, identity);
      const float lighting[6] = { 0, 0, 0, 0, 1, 0 };
      glUniform3fv(Uniform("lighting"), 2, lighting);
      glUniform1f(Uniform("mapSize"), 64.0f);
      // A spot whose depth range contains nothing.
      glUniform4f(Uniform("spotEllipse"), 0.0f, 0.0f, 1.0f, 1.0f);
      glUniform2f(Uniform("spotRange"), 0.0f, 0.0f);
      glUniform3f(Uniform("spotColor"), 0.0f, 0.0f, 0.0f);
      const float black[4] = { 0, 0, 0, 0 };
      glFogfv(GL_FOG_COLOR, black);
      glFogf(GL_FOG_START, 0.0f);
      glFogf(GL_FOG_DENSITY, 0.0f);
      return ::testing::AssertionSuccess();
    }

    GLint Uniform(const char *name) const { return glGetUniformLocation(program, name); }
    GLint Attribute(const char *name) const { return glGetAttribLocation(program, name); }

    void SetAttribute(const char *name, int count, const float *v)
    {
      // The single-map source has no use for texMap, so the driver drops it.
      const GLint loc = Attribute(name);
      if (loc < 0)
        return;
      switch (count)
      {
      case 1: glVertexAttrib1f(GLuint(loc), v[0]); break;
      case 4: glVertexAttrib4fv(GLuint(loc), v); break;
      }
    }

    // Draws a quad over the whole viewport at view depth z and reads the
    // centre pixel.
    RGBA DrawQuad(const QuadInputs &in, float z = -0.5f)
    {
      glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      SetAttribute("subTexture", 4, in.subTexture);
      SetAttribute("texParams", 4, in.texParams);
      SetAttribute("texFormat", 1, &in.texFormat);
      SetAttribute("texMap", 1, &in.texMap);
      SetAttribute("transLevel", 1, &in.transLevel);
      SetAttribute("lightEnable", 1, &in.lightEnable);
      SetAttribute("specular", 1, &in.specular);
      SetAttribute("shininess", 1, &in.shininess);
      SetAttribute("fogIntensity", 1, &in.fogIntensity);
      glBegin(GL_QUADS);
      const float corners[4][2] = { { -1, -1 }, { 1, -1 }, { 1, 1 }, { -1, 1 } };
      for (const auto &c : corners)
      {
        glColor3fv(in.colour);
        glNormal3fv(in.normal);
        glTexCoord2fv(in.uv);
        glVertex3f(c[0], c[1], z);
      }
      glEnd();
      return ReadBackPixel(kSize / 2, kSize / 2);
    }

    // A 64 x 64 RGBA8 map on `unit` whose texel (x, y) is (4x, 4y, blue, alpha).
    void MakeMap(unsigned unit, uint8_t blue, uint8_t alpha = 255)
    {
      std::vector<uint8_t> texels(kSize * kSize * 4);
      for (int y = 0; y < kSize; y++)
        for (int x = 0; x < kSize; x++)
        {
          uint8_t *t = &texels[size_t(y * kSize + x) * 4];
          t[0] = uint8_t(4 * x);
          t[1] = uint8_t(4 * y);
          t[2] = blue;
          t[3] = alpha;
        }
      GLuint name = 0;
      glGenTextures(1, &name);
      textures.push_back(name);
      glActiveTexture(GL_TEXTURE0 + unit);
      glBindTexture(GL_TEXTURE_2D, name);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
      glActiveTexture(GL_TEXTURE0);
    }

    static QuadInputs Textured(float u, float v)
    {
      QuadInputs in;
      in.texParams[0] = 1.0f;
      in.uv[0] = u;
      in.uv[1] = v;
      return in;
    }

    GLuint program = 0, vertex = 0, fragment = 0;
    std::vector<GLuint> textures;
  };

  ::testing::AssertionResult Near(RGBA expected, RGBA actual, int tolerance = 2)
  {
    auto close = [tolerance](int a, int b) { return std::abs(a - b) <= tolerance; };
    if (close(expected.r, actual.r) && close(expected.g, actual.g) && close(expected.b, actual.b))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected " << expected << ", got " << actual;
  }
}

TEST_F(LegacyShaderTest, BothProgramsBuildAndOfferTheRendererInterface)
{
  const char *uniforms[] = { "modelViewMatrix", "projectionMatrix", "lighting", "mapSize",
                             "spotEllipse", "spotRange", "spotColor" };
  const char *attributes[] = { "subTexture", "texParams", "texFormat", "texMap", "transLevel",
                               "lightEnable", "specular", "shininess", "fogIntensity" };
  for (bool multi : { false, true })
  {
    SCOPED_TRACE(multi ? "multi-sheet" : "single-map");
    ASSERT_TRUE(Build(multi));
    for (const char *name : uniforms)
      EXPECT_NE(-1, Uniform(name)) << name;
    for (const char *name : attributes)
    {
      // The single-map source never reads texMap: the driver drops it, and
      // the renderer skips attributes it cannot find.
      if (!multi && std::string(name) == "texMap")
        continue;
      // Generic attribute 0 aliases the built-in vertex position.
      EXPECT_GT(Attribute(name), 0) << name;
    }
    if (multi)
    {
      EXPECT_EQ(-1, Uniform("textureMap"));
      for (unsigned i = 0; i < 8; i++)
        EXPECT_NE(-1, Uniform(("textureMap" + std::to_string(i)).c_str())) << i;
    }
    else
    {
      EXPECT_NE(-1, Uniform("textureMap"));
      EXPECT_EQ(-1, Uniform("textureMap0"));
    }
    FreeShaderProgram(program, vertex, fragment);
    program = vertex = fragment = 0;
  }
}

TEST_F(LegacyShaderTest, LightingOfUntexturedPolygons)
{
  ASSERT_TRUE(Build(false));
  // Sun straight at the viewer once the y and z axes are flipped.
  const float lighting[6] = { 0, 0, -1, 0.5f, 0.25f, 0 };
  glUniform3fv(Uniform("lighting"), 2, lighting);

  QuadInputs in;
  in.colour[0] = 0.2f;
  in.colour[1] = 0.4f;
  in.colour[2] = 0.6f;
  // Luminous: the vertex colour as it is.
  EXPECT_TRUE(Near({ 51, 102, 153, 255 }, DrawQuad(in)));

  // Lit: colour x min(1, d x diffuse + ambient) = colour x 0.75.
  in.lightEnable = 1.0f;
  EXPECT_TRUE(Near({ 38, 77, 115, 255 }, DrawQuad(in)));

  // A normal facing away from the sun gets the ambient part only.
  in.normal[2] = -1.0f;
  EXPECT_TRUE(Near({ 13, 26, 38, 255 }, DrawQuad(in)));

  // The light never exceeds 1.
  const float bright[6] = { 0, 0, -1, 2.0f, 0.5f, 0 };
  glUniform3fv(Uniform("lighting"), 2, bright);
  in.normal[2] = 1.0f;
  EXPECT_TRUE(Near({ 51, 102, 153, 255 }, DrawQuad(in)));
}

TEST_F(LegacyShaderTest, SpecularIsAddedToEveryChannelOfLitPolygonsOnly)
{
  ASSERT_TRUE(Build(false));
  const float lighting[6] = { 0, 0, -1, 1.0f, 0.0f, 0 };
  glUniform3fv(Uniform("lighting"), 2, lighting);
  // Far along -z so that the direction to the viewer is +z everywhere; the
  // projection brings the depth back into the clip volume.
  const float projection[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.0f / 2000.0f, 0, 0, 0, 0, 1 };
  glUniformMatrix4fv(Uniform("projectionMatrix"), 1, GL_FALSE, projection);

  QuadInputs in;
  in.colour[0] = in.colour[1] = in.colour[2] = 0.0f;
  in.lightEnable = 1.0f;
  in.specular = 0.5f;
  in.shininess = 4.0f;
  EXPECT_TRUE(Near({ 128, 128, 128, 255 }, DrawQuad(in, -1000.0f)));

  // Negative shininess: no highlight.
  in.shininess = -1.0f;
  EXPECT_TRUE(Near({ 0, 0, 0, 255 }, DrawQuad(in, -1000.0f)));

  // Luminous polygons get none either.
  in.shininess = 4.0f;
  in.lightEnable = 0.0f;
  EXPECT_TRUE(Near({ 0, 0, 0, 255 }, DrawQuad(in, -1000.0f)));
}

TEST_F(LegacyShaderTest, FogMixesTowardsTheFogColourByPolygonWeight)
{
  ASSERT_TRUE(Build(false));
  const float blue[4] = { 0, 0, 1, 1 };
  glFogfv(GL_FOG_COLOR, blue);
  glFogf(GL_FOG_START, 0.25f);
  glFogf(GL_FOG_DENSITY, 0.1f);

  QuadInputs in;
  in.colour[1] = in.colour[2] = 0.0f; // red
  in.fogIntensity = 1.0f;
  // Fog is computed per vertex; every corner lies 1.5 from the eye:
  // F = 0.25 + 1.5 x 0.1.
  EXPECT_TRUE(Near({ 153, 0, 102, 255 }, DrawQuad(in, -0.5f)));

  in.fogIntensity = 0.0f;
  EXPECT_TRUE(Near({ 255, 0, 0, 255 }, DrawQuad(in, -0.5f)));

  // The factor is clamped at 1.
  glFogf(GL_FOG_DENSITY, 100.0f);
  in.fogIntensity = 1.0f;
  EXPECT_TRUE(Near({ 0, 0, 255, 255 }, DrawQuad(in, -0.5f)));

  // Luminous polygons are fogged like any other (lightEnable is 0 here).
  in.fogIntensity = 0.5f;
  EXPECT_TRUE(Near({ 128, 0, 128, 255 }, DrawQuad(in, -0.5f)));
}

TEST_F(LegacyShaderTest, SpotlightAddsItsColourInsideEllipseAndDepthRange)
{
  ASSERT_TRUE(Build(false));
  glUniform4f(Uniform("spotEllipse"), kSize / 2.0f, kSize / 2.0f, 16.0f, 16.0f);
  glUniform3f(Uniform("spotColor"), 1.0f, 0.0f, 0.0f);

  QuadInputs in;
  in.colour[0] = in.colour[1] = in.colour[2] = 0.25f;
  // Centre pixel: q = (0.5 / 16)^2 x 2, so nearly the whole spot colour.
  glUniform2f(Uniform("spotRange"), 0.0f, 10.0f);
  EXPECT_TRUE(Near({ 128, 64, 64, 255 }, DrawQuad(in, -0.5f)));

  // Outside the depth range: nothing, even inside the ellipse.
  glUniform2f(Uniform("spotRange"), 1.0f, 10.0f);
  EXPECT_TRUE(Near({ 64, 64, 64, 255 }, DrawQuad(in, -0.5f)));

  // Outside the ellipse: nothing.
  glUniform2f(Uniform("spotRange"), 0.0f, 10.0f);
  glUniform4f(Uniform("spotEllipse"), 0.0f, 0.0f, 16.0f, 16.0f);
  EXPECT_TRUE(Near({ 64, 64, 64, 255 }, DrawQuad(in, -0.5f)));

  // A luminous textured polygon still receives the spot.
  MakeMap(0, 255);
  glUniform4f(Uniform("spotEllipse"), kSize / 2.0f, kSize / 2.0f, 16.0f, 16.0f);
  // Texel (32, 0) = (128, 0, 255): red gets 0.25 + spot, blue 0.25.
  QuadInputs t = Textured(32.5f, 0.5f);
  t.subTexture[2] = t.subTexture[3] = 64.0f;
  t.colour[0] = t.colour[1] = t.colour[2] = 0.25f;
  EXPECT_TRUE(Near({ 160, 0, 64, 255 }, DrawQuad(t, -0.5f)));
}

TEST_F(LegacyShaderTest, TexturedColourModulatesTheLightAndTexelReplacesIt)
{
  ASSERT_TRUE(Build(false));
  MakeMap(0, 200);
  QuadInputs in = Textured(5.5f, 2.5f);
  in.colour[0] = 1.0f;
  in.colour[1] = 0.5f;
  in.colour[2] = 0.5f;
  // Texel (5, 2) = (20, 8, 200) times the colour.
  EXPECT_TRUE(Near({ 20, 4, 100, 255 }, DrawQuad(in)));
}

TEST_F(LegacyShaderTest, TexelCentresWrapByRepeatOrMirror)
{
  ASSERT_TRUE(Build(false));
  MakeMap(0, 0);
  // Texture of 32 x 32 texels at (16, 8) of the map.
  struct Case
  {
    float u, v;
    float mirrorU, mirrorV;
    int texelX, texelY; // inside the texture
  } cases[] = {
    { 40.5f, 0.5f, 0, 0, 8, 0 },
    { 40.5f, 0.5f, 1, 0, 23, 0 },
    { 0.5f, 40.5f, 0, 1, 0, 23 },
    { 0.5f, 40.5f, 1, 0, 0, 8 }, // mirroring u does not touch v
    { -0.5f, 3.5f, 0, 0, 31, 3 },
    { -0.5f, 3.5f, 1, 0, 0, 3 },
    { 70.5f, 3.5f, 1, 0, 6, 3 }, // two widths on: not mirrored
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(testing::Message() << "u " << c.u << " v " << c.v << " mirror " << c.mirrorU << c.mirrorV);
    QuadInputs in = Textured(c.u, c.v);
    in.subTexture[0] = 16.0f;
    in.subTexture[1] = 8.0f;
    in.texParams[2] = c.mirrorU;
    in.texParams[3] = c.mirrorV;
    const RGBA p = DrawQuad(in);
    EXPECT_TRUE(Near({ uint8_t(4 * (16 + c.texelX)), uint8_t(4 * (8 + c.texelY)), 0, 255 }, p, 0));
  }

  // Half-way between texel centres the four texels are mixed equally.
  QuadInputs in = Textured(3.0f, 5.0f);
  EXPECT_TRUE(Near({ 10, 18, 0, 255 }, DrawQuad(in), 1));
}

TEST_F(LegacyShaderTest, ContourDiscardsClearTexelsAndFormatZeroIsOpaque)
{
  ASSERT_TRUE(Build(false));
  MakeMap(0, 0, 0); // every texel transparent
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

  QuadInputs in = Textured(0.5f, 0.5f); // texel (0, 0): black, alpha 0
  in.texFormat = 0.0f;
  // Contour on: discarded, the red background stays.
  in.texParams[1] = 1.0f;
  EXPECT_TRUE(Near({ 255, 0, 0, 255 }, DrawQuad(in)));
  // Contour off: format 0 is drawn opaque black.
  in.texParams[1] = -1.0f;
  EXPECT_TRUE(Near({ 0, 0, 0, 255 }, DrawQuad(in)));
  // Other formats keep the texel's alpha: blended away.
  in.texFormat = 1.0f;
  EXPECT_TRUE(Near({ 255, 0, 0, 255 }, DrawQuad(in)));
  // Translucency scales alpha.
  QuadInputs flat;
  flat.colour[0] = flat.colour[1] = flat.colour[2] = 0.0f;
  flat.transLevel = 0.5f;
  EXPECT_TRUE(Near({ 128, 0, 0, 255 }, DrawQuad(flat)));
  glDisable(GL_BLEND);
}

TEST_F(LegacyShaderTest, MultiSheetSourceChoosesTheMapByNumber)
{
  ASSERT_TRUE(Build(true));
  for (unsigned i = 0; i < 8; i++)
  {
    MakeMap(i, uint8_t(30 * i + 10));
    glUniform1i(Uniform(("textureMap" + std::to_string(i)).c_str()), GLint(i));
  }
  for (unsigned i = 0; i < 8; i++)
  {
    SCOPED_TRACE(i);
    QuadInputs in = Textured(1.5f, 1.5f);
    in.texMap = float(i);
    EXPECT_TRUE(Near({ 4, 4, uint8_t(30 * i + 10), 255 }, DrawQuad(in), 0));
  }
}

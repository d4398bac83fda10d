// CReal3DShader against a real GL context: both variants build, and the
// per-viewport, per-model and per-mesh uniforms reach the program, the
// per-mesh ones only when they change.

#include "Graphics/New3D/R3DShader.h"

#include "Graphics/GLTestFixture.h"
#include "Graphics/New3D/GLSpy.h"
#include "Util/NewConfig.h"

#include <gtest/gtest.h>

using namespace New3D;
using namespace VelmoranteTest;

// Checks the texture placement arithmetic on plain numbers, then drives a shader in an open GL
// context and compares what it sent with what GL reports back. The fixture opens a 64 x 64 screen
// for the profile under test and fills the config from which each test builds its own shader.
// Tests go through load, enable, then uniforms, because loading makes the program and enabling
// resets the caches. Values are read back from the program itself, while a spy counts the GL
// calls, so a redundant send shows up even when the value is right.
TEST(BaseTexInfoTest, ModelOffsetsAndPageMoveTheTexture)
{
  struct Case
  {
    int x, y, offsetX, offsetY, page;
    int expectX, expectY;
  };
  // The sheet is 2048 wide and two pages of 1024 rows high. In the last row y 2000 is row 976 of
  // the upper page; adding 64 gives 1040, which wraps to 16, and the page base puts it at 1040
  // again instead of letting it run into the lower page.
  const Case cases[] = {
    { 0, 100, 0, 0, 1, 0, 1124 },       // page 1 moves a lower-page texture up
    { 0, 1100, 0, 0, 1, 0, 76 },        // and an upper-page one down
    { 2016, 0, 64, 0, 0, 32, 0 },       // x wraps round the sheet
    { 64, 1000, 0, 64, 0, 64, 40 },     // y wraps within its page
    { 64, 2000, 32, 64, 0, 96, 1024 + ((976 + 64) & 1023) },
  };
  for (const Case &c : cases)
  {
    Mesh m;
    m.x = c.x;
    m.y = c.y;
    m.width = 64;
    m.height = 128;
    const BaseTexInfo info = CalcBaseTexInfo(m, c.offsetX, c.offsetY, c.page);
    EXPECT_EQ(info.x, c.expectX) << c.x << "," << c.y;
    EXPECT_EQ(info.y, c.expectY) << c.x << "," << c.y;
    EXPECT_EQ(info.width, 64);
    EXPECT_EQ(info.height, 128);
  }
}

namespace
{
  class R3DShaderTest : public GLScreenTest, public ::testing::WithParamInterface<GLProfile>
  {
  protected:
    Util::Config::Node config{ "Global" };

    void SetUp() override
    {
      GLScreenTest::SetUp();
      // A skip inside the base SetUp only returns from that function, so it has to be looked for
      // here before a screen is opened.
      if (IsSkipped())
        return;
      ASSERT_TRUE(OpenScreen(GetParam(), 64, 64));
      // True for Core45 and false for Core41, so the two runs hand the shader different settings.
      // It must be set before a test body constructs its shader.
      config.Set("QuadRendering", GetParam() == GLProfile::Core45);
    }

    GLint Location(const CReal3DShader &shader, const char *name)
    {
      return glGetUniformLocation(shader.Program(), name);
    }

    // GL writes only as many values as the uniform has components, so a scalar fills v[0] and the
    // rest stay -1. Four entries are enough for a vec4 or one array element, not for a matrix.
    std::array<GLint, 4> UniformInts(const CReal3DShader &shader, const char *name)
    {
      std::array<GLint, 4> v = { -1, -1, -1, -1 };
      glGetUniformiv(shader.Program(), Location(shader, name), v.data());
      return v;
    }

    // Only for scalar uniforms: GL would write a vector's further components past v. Tests that
    // need vectors or matrices read them into arrays of their own.
    float UniformFloat(const CReal3DShader &shader, const char *name)
    {
      float v = -1.0f;
      glGetUniformfv(shader.Program(), Location(shader, name), &v);
      return v;
    }
  };

  std::string ProfileParamName(const ::testing::TestParamInfo<GLProfile> &info)
  {
    return ProfileName(info.param);
  }
}

TEST_P(R3DShaderTest, BuiltInProgramLinksWithEveryUniformAndAttribute)
{
  CReal3DShader shader(config);
  // Capturing starts before the load, so whatever LoadShader writes to standard output lands in
  // the text that must be empty.
  TestSupport::CaptureFd out(1);
  ASSERT_TRUE(shader.LoadShader());
  const std::string printed = out.Text();
  EXPECT_EQ(printed, "") << printed;

  GLint linked = GL_FALSE;
  glGetProgramiv(shader.Program(), GL_LINK_STATUS, &linked);
  EXPECT_EQ(linked, GL_TRUE);

  // A GLSL linker may drop a uniform that does not affect the output, and its location is then -1.
  // The list therefore checks that each name is really used, not just declared.
  const char *uniforms[] = { "tex1", "textureEnabled", "microTexture", "textureAlpha", "alphaTest",
                             "microTextureScale", "microTextureID", "baseTexInfo", "baseTexType", "textureInverted",
                             "textureWrapMode", "fogIntensity", "fogDensity", "fogStart", "fogColour",
                             "fogAttenuation", "fogAmbient", "lighting", "lightEnabled", "sunClamp",
                             "intensityClamp", "shininess", "specularValue", "specularEnabled", "fixedShading",
                             "translatorMap", "spotEllipse", "spotRange", "spotColor", "spotFogColor", "modelScale",
                             "projMat", "modelMat", "hardwareStep", "discardAlpha" };
  for (const char *name : uniforms)
    EXPECT_GE(Location(shader, name), 0) << name;
  for (const char *name : { "inVertex", "inNormal", "inTexCoord", "inColour", "inFaceNormal", "inFixedShade" })
    EXPECT_GE(shader.GetAttribLocation(name), 0) << name;

  shader.UnloadShader();
  EXPECT_EQ(shader.Program(), 0u);
  shader.UnloadShader(); // nothing left: nothing done
}

TEST_P(R3DShaderTest, EqualMeshesSendNothingAndChangesSendOnlyThemselves)
{
  CReal3DShader shader(config);
  shader.LoadShader();
  shader.SetShader(true);

  Mesh a;
  a.textured = true;
  a.x = 64;
  a.y = 128;
  a.width = 32;
  a.height = 64;
  a.format = 5;
  a.lighting = true;
  Model model;
  model.scale = 1.0f;

  // Created after SetShader, so calls made while enabling are not counted.
  New3DTest::CGLSpy spy;
  shader.SetModelUniforms(&model);
  shader.SetMeshUniforms(&a);
  // The first mesh after enabling sends everything, "tex1" included.
  EXPECT_EQ(spy.uniformCalls[Location(shader, "tex1")], 1);
  EXPECT_GE(spy.UniformCalls(), 20);
  EXPECT_EQ(UniformInts(shader, "baseTexInfo"), (std::array<GLint, 4>{ 64, 128, 32, 64 }));
  EXPECT_EQ(UniformInts(shader, "baseTexType")[0], 5);

  spy.Clear();
  Mesh same = a;
  same.vboOffset = 1000; // where a mesh's vertices lie is no uniform
  shader.SetMeshUniforms(&same);
  EXPECT_EQ(spy.UniformCalls(), 0);

  spy.Clear();
  Mesh other = a;
  other.fogIntensity = 0.5f;
  other.wrapModeU = 2;
  shader.SetMeshUniforms(&other);
  // A total of 2 with one call for each changed field leaves no room for a third, unneeded send.
  EXPECT_EQ(spy.UniformCalls(), 2);
  EXPECT_EQ(spy.uniformCalls[Location(shader, "fogIntensity")], 1);
  EXPECT_EQ(spy.uniformCalls[Location(shader, "textureWrapMode")], 1);
  EXPECT_FLOAT_EQ(UniformFloat(shader, "fogIntensity"), 0.5f);

  // A new model sends its matrix and its mesh's base texture again; the
  // model scale only when it changed.
  spy.Clear();
  shader.SetModelUniforms(&model);
  EXPECT_EQ(spy.UniformCalls(), 1);
  EXPECT_EQ(spy.uniformCalls[Location(shader, "modelMat")], 1);
  shader.SetMeshUniforms(&other);
  // The spy was not cleared after SetModelUniforms, so this is the one modelMat call plus one for
  // baseTexInfo.
  EXPECT_EQ(spy.UniformCalls(), 2);
  EXPECT_EQ(spy.uniformCalls[Location(shader, "baseTexInfo")], 1);

  spy.Clear();
  Model paged = model;
  paged.scale = 2.0f;
  paged.page = 1;
  paged.textureOffsetX = 2016;
  shader.SetModelUniforms(&paged);
  EXPECT_EQ(spy.uniformCalls[Location(shader, "modelScale")], 1);
  shader.SetMeshUniforms(&other);
  // The mesh's own 64, 128 are unchanged; the model moves them. 64 + 2016 = 2080 wraps to 32, and
  // page 1 lifts y from 128 to 1152. The model has to be set before the mesh for this to reach the
  // program.
  EXPECT_EQ(UniformInts(shader, "baseTexInfo"), (std::array<GLint, 4>{ (64 + 2016) & 2047, 1024 + 128, 32, 64 }));
  EXPECT_FLOAT_EQ(UniformFloat(shader, "modelScale"), 2.0f);

  // Enabling again forgets the caches.
  shader.SetShader(true);
  spy.Clear();
  shader.SetModelUniforms(&paged);
  shader.SetMeshUniforms(&other);
  EXPECT_EQ(spy.uniformCalls[Location(shader, "modelScale")], 1);
  EXPECT_EQ(spy.uniformCalls[Location(shader, "tex1")], 1);
  EXPECT_EQ(UniformInts(shader, "discardAlpha")[0], 0);
  shader.SetShader(false);
}

TEST_P(R3DShaderTest, StencilTestFollowsTheMesh)
{
  CReal3DShader shader(config);
  shader.LoadShader();
  shader.SetShader(true);
  Mesh plain, masked;
  masked.stencilMasked = true;
  // Switched on first, so that the plain mesh has to switch it off; GL's initial state is already
  // off and would prove nothing.
  glEnable(GL_STENCIL_TEST);
  shader.SetMeshUniforms(&plain);
  EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
  shader.SetMeshUniforms(&masked);
  EXPECT_TRUE(glIsEnabled(GL_STENCIL_TEST));
  shader.SetMeshUniforms(&masked);
  EXPECT_TRUE(glIsEnabled(GL_STENCIL_TEST));
  shader.SetMeshUniforms(&plain);
  EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
  shader.SetMeshUniforms(nullptr); // nothing
  shader.SetShader(false);
}

TEST_P(R3DShaderTest, ViewportUniformsAndDiscardAlpha)
{
  CReal3DShader shader(config);
  shader.LoadShader();
  shader.SetShader(true);
  Viewport vp;
  vp.fogDensity = 0.25f;
  vp.fogStart = -1.0f;
  vp.fogParams[1] = 0.5f;
  vp.lightingParams[0] = 0.5f;
  vp.lightingParams[3] = 0.75f;
  vp.lightingParams[4] = 0.125f;
  vp.spotEllipse[2] = 100.0f;
  vp.spotRange[1] = 3.0f;
  vp.hardwareStep = 0x15;
  vp.intensityClamp = true;
  vp.projectionMatrix[14] = -2.0f;
  shader.SetViewportUniforms(&vp);
  shader.DiscardAlpha(true);

  EXPECT_FLOAT_EQ(UniformFloat(shader, "fogDensity"), 0.25f);
  EXPECT_FLOAT_EQ(UniformFloat(shader, "fogStart"), -1.0f);
  EXPECT_EQ(UniformInts(shader, "hardwareStep")[0], 0x15);
  EXPECT_EQ(UniformInts(shader, "intensityClamp")[0], 1);
  EXPECT_EQ(UniformInts(shader, "discardAlpha")[0], 1);
  float lighting[3] = {};
  // Element 1 of the vec3 array holds lightingParams[3] to [5], which shows that the six floats
  // are split in threes.
  glGetUniformfv(shader.Program(), glGetUniformLocation(shader.Program(), "lighting[1]"), lighting);
  EXPECT_FLOAT_EQ(lighting[0], 0.75f);
  EXPECT_FLOAT_EQ(lighting[1], 0.125f);
  float proj[16] = {};
  glGetUniformfv(shader.Program(), Location(shader, "projMat"), proj);
  // Element 14 coming back at 14 shows that the matrix is sent without transposing; otherwise the
  // value would be at 11. Element 0 was not set here, so its 1.0 is the Viewport's default.
  EXPECT_FLOAT_EQ(proj[14], -2.0f);
  EXPECT_FLOAT_EQ(proj[0], 1.0f);
  float spot[4] = {};
  glGetUniformfv(shader.Program(), Location(shader, "spotEllipse"), spot);
  EXPECT_FLOAT_EQ(spot[2], 100.0f);
  shader.SetShader(false);
}

TEST_P(R3DShaderTest, AttributeLocationsAreAskedOnce)
{
  CReal3DShader shader(config);
  shader.LoadShader();
  New3DTest::CGLSpy spy;
  const GLint first = shader.GetAttribLocation("inVertex");
  const GLint again = shader.GetAttribLocation("inVertex");
  EXPECT_EQ(first, again);
  EXPECT_EQ(shader.GetAttribLocation("noSuchAttribute"), -1);
  EXPECT_EQ(shader.GetAttribLocation("noSuchAttribute"), -1);
  // Four lookups but two GL calls, one for each name: the -1 of an unknown attribute is remembered
  // as well.
  EXPECT_EQ(spy.Count("glGetAttribLocation"), 2);
}

// Runs each TEST_P once per profile. The BaseTexInfoTest case is a plain TEST and runs once,
// without a context.
INSTANTIATE_TEST_SUITE_P(Profiles, R3DShaderTest, ::testing::Values(GLProfile::Core41, GLProfile::Core45),
                         ProfileParamName);

// CLayerFrameBuffers against a real GL context: the layers, the draw
// targets, depth copies and the three composite passes.

#include "Graphics/New3D/R3DFrameBuffers.h"

#include "Graphics/GLTestFixture.h"
#include "Graphics/New3D/GLSpy.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace New3D;
using namespace VelmoranteTest;

namespace
{
  // Every test builds its own CLayerFrameBuffers on a 32 x 32 window. Fills split it at 16, so
  // sample points such as 4 and 28 lie well inside a half and do not depend on how edges are
  // rasterised.
  class LayerFrameBuffersTest : public GLScreenTest
  {
  protected:
    static constexpr unsigned kSize = 32;

    void SetUp() override
    {
      GLScreenTest::SetUp();
      // A skip raised in the base SetUp returns only from that function, so it has to be checked
      // here before a window is opened.
      if (IsSkipped())
        return;
      ASSERT_TRUE(OpenScreen(GLProfile::Core41, kSize, kSize));
      glDisable(GL_SCISSOR_TEST);
      glClearColor(0, 0, 0, 0);
      glClear(GL_COLOR_BUFFER_BIT);
    }

    // Fills a rectangle of the current target with a colour.
    static void Fill(int x, int y, int w, int h, float r, float g, float b, float a)
    {
      // glClear ignores the viewport but obeys the scissor box, which is what limits the fill to
      // the rectangle. It writes the colour unblended to every enabled draw buffer, so one call
      // under kAllTrans fills both translucent layers. The clear colour stays changed and the
      // scissor test is left off.
      glEnable(GL_SCISSOR_TEST);
      glScissor(x, y, w, h);
      glClearColor(r, g, b, a);
      glClear(GL_COLOR_BUFFER_BIT);
      glDisable(GL_SCISSOR_TEST);
    }

    // Binds the read framebuffer directly, without SetFBO, so CurrentTarget() does not change. The
    // binding is then restored from that target, while the framebuffer's read buffer stays on the
    // layer just read.
    static RGBA ReadLayer(CLayerFrameBuffers &fbo, int layer, int x, int y)
    {
      RGBA c = { 0, 0, 0, 0 };
      glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo.FrameBuffer());
      glReadBuffer(GLenum(GL_COLOR_ATTACHMENT0 + layer));
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &c);
      glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo.CurrentTarget() == CLayerFrameBuffers::kScreen ? 0 : fbo.FrameBuffer());
      return c;
    }

    // Alpha is compared too. The tolerance absorbs 8-bit rounding: 0.5 may be stored as 127 or
    // 128.
    static bool Near(const RGBA &a, const RGBA &b, int tolerance = 2)
    {
      return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
             std::abs(a.a - b.a) <= tolerance;
    }
  };
}

TEST_F(LayerFrameBuffersTest, CreatesCompleteLayersAndDestroysThem)
{
  CLayerFrameBuffers fbo;
  EXPECT_EQ(fbo.CurrentTarget(), CLayerFrameBuffers::kScreen);
  ASSERT_TRUE(fbo.CreateFBO(kSize, kSize));
  EXPECT_EQ(fbo.Width(), kSize);
  EXPECT_NE(fbo.FrameBuffer(), 0u);
  for (int i = 0; i < 3; i++)
    EXPECT_TRUE(glIsTexture(fbo.LayerTexture(i)));
  // The name is kept because it is needed after DestroyFBO, to ask GL whether the texture itself
  // is gone.
  const GLuint texture = fbo.LayerTexture(1);
  fbo.DestroyFBO();
  EXPECT_EQ(fbo.FrameBuffer(), 0u);
  EXPECT_EQ(fbo.Width(), 0u);
  EXPECT_FALSE(glIsTexture(texture));
  fbo.DestroyFBO(); // nothing left
  ASSERT_TRUE(fbo.CreateFBO(kSize, kSize));
}

TEST_F(LayerFrameBuffersTest, SetFBOSelectsTheAttachmentsAndSkipsTheCurrentTarget)
{
  CLayerFrameBuffers fbo;
  ASSERT_TRUE(fbo.CreateFBO(kSize, kSize));
  // Created after CreateFBO, so the binds made during creation are not counted.
  New3DTest::CGLSpy spy;
  fbo.SetFBO(CLayerFrameBuffers::kScreen);
  EXPECT_EQ(spy.Count("glBindFramebuffer"), 0);

  struct Case
  {
    CLayerFrameBuffers::Layer layer;
    std::vector<GLenum> buffers;
  };
  // No two neighbouring cases are the same, so each first SetFBO is a real switch. Ending with
  // kTrans1 after kAll checks that the two surplus draw buffers go back to GL_NONE.
  const Case cases[] = {
    { CLayerFrameBuffers::kBase, { GL_COLOR_ATTACHMENT0 } },
    { CLayerFrameBuffers::kTrans2, { GL_COLOR_ATTACHMENT2 } },
    { CLayerFrameBuffers::kAllTrans, { GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2 } },
    { CLayerFrameBuffers::kAll, { GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2 } },
    { CLayerFrameBuffers::kTrans1, { GL_COLOR_ATTACHMENT1 } },
  };
  for (const Case &c : cases)
  {
    fbo.SetFBO(c.layer);
    GLint bound = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(GLuint(bound), fbo.FrameBuffer()) << c.layer;
    for (size_t i = 0; i < 3; i++)
    {
      GLint buffer = 0;
      glGetIntegerv(GLenum(GL_DRAW_BUFFER0 + i), &buffer);
      // Attachments are packed from draw buffer 0 up: kAllTrans puts attachment 1 in buffer 0 and
      // attachment 2 in buffer 1, leaving buffer 2 at GL_NONE.
      EXPECT_EQ(GLenum(buffer), i < c.buffers.size() ? c.buffers[i] : GLenum(GL_NONE)) << c.layer << " buffer " << i;
    }
    // Forgets the calls of the real switch, so that only the repeated SetFBO is counted.
    spy.Clear();
    fbo.SetFBO(c.layer);
    EXPECT_EQ(spy.Count("glBindFramebuffer") + spy.Count("glDrawBuffers"), 0) << c.layer;
  }
  fbo.SetFBO(CLayerFrameBuffers::kScreen);
  // Starts at -1 so that a query that writes nothing cannot pass for the window's framebuffer 0.
  GLint bound = -1;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(bound, 0);
}

TEST_F(LayerFrameBuffersTest, DepthAndStencilAreStoredAndRestored)
{
  CLayerFrameBuffers fbo;
  ASSERT_TRUE(fbo.CreateFBO(kSize, kSize));
  fbo.SetFBO(CLayerFrameBuffers::kBase);
  glClearDepth(0.25);
  glClearStencil(7);
  glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  fbo.StoreDepth();
  // Overwrites both values, so 0.25 and 7 can only come back through RestoreDepth.
  glClearDepth(1.0);
  glClearStencil(0);
  glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  fbo.RestoreDepth();

  // The glReadPixels calls below use the read binding, so RestoreDepth must leave it on the
  // layers' framebuffer.
  GLint read = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
  EXPECT_EQ(GLuint(read), fbo.FrameBuffer());
  float depth = -1.0f;
  glReadPixels(5, 5, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
  // Depth gets a small tolerance for its stored precision, whereas the stencil is an integer and
  // must match exactly.
  EXPECT_NEAR(depth, 0.25f, 1e-5f);
  GLubyte stencil = 0;
  glReadPixels(5, 5, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stencil);
  EXPECT_EQ(stencil, 7);
}

TEST_F(LayerFrameBuffersTest, BaseLayerShowsOnlyOpaquePixels)
{
  CLayerFrameBuffers fbo;
  ASSERT_TRUE(fbo.CreateFBO(kSize, kSize));
  fbo.SetFBO(CLayerFrameBuffers::kBase);
  Fill(0, 0, kSize, kSize, 0, 0, 0, 0);
  Fill(0, 0, kSize / 2, kSize, 1, 0, 0, 1);          // left half opaque red
  // At alpha 0.5 this half must vanish entirely rather than blend: the screen is expected to stay
  // pure blue there.
  Fill(kSize / 2, 0, kSize / 2, kSize, 0, 1, 0, 0.5f); // right half half-transparent green
  fbo.SetFBO(CLayerFrameBuffers::kScreen);
  Fill(0, 0, kSize, kSize, 0, 0, 1, 1);
  fbo.DrawBaseLayer();
  EXPECT_EQ(ReadBackPixel(4, 16), (RGBA{ 255, 0, 0, 255 }));
  EXPECT_EQ(ReadBackPixel(28, 16), (RGBA{ 0, 0, 255, 255 }));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

TEST_F(LayerFrameBuffersTest, TranslucentLayersCompositeByTheirAlphas)
{
  CLayerFrameBuffers fbo;
  ASSERT_TRUE(fbo.CreateFBO(kSize, kSize));
  fbo.SetFBO(CLayerFrameBuffers::kAllTrans);
  // Zeroes both layers in one clear, since a new texture's contents are undefined and the right
  // half is never filled again.
  Fill(0, 0, kSize, kSize, 0, 0, 0, 0);
  fbo.SetFBO(CLayerFrameBuffers::kTrans1);
  Fill(0, 0, kSize / 2, kSize, 1, 0, 0, 0.5f);   // left: red at 0.5
  fbo.SetFBO(CLayerFrameBuffers::kTrans2);
  // Window y runs upwards, so this covers the lower left quarter. That gives three regions: both
  // layers at (4, 4), layer 1 alone at (4, 28) and neither at (28, 28).
  Fill(0, 0, kSize / 2, kSize / 2, 0, 0, 1, 0.5f); // bottom left: blue at 0.5
  fbo.SetFBO(CLayerFrameBuffers::kScreen);
  Fill(0, 0, kSize, kSize, 0, 1, 0, 1);
  // Layer colours are stored unmultiplied, so the composite must weight them: full red at alpha
  // 0.5 adds about 128. With both layers the alphas sum to 1 and none of the green screen remains.
  fbo.DrawAlphaLayer();

  // Both layers: alpha 1.0 and the mean of the two colours.
  EXPECT_TRUE(Near(ReadBackPixel(4, 4), RGBA{ 128, 0, 128, 255 })) << ReadBackPixel(4, 4);
  // Layer 1 alone: red at 0.5 over the green screen (whose buffer keeps no
  // alpha of its own).
  EXPECT_TRUE(Near(ReadBackPixel(4, 28), RGBA{ 128, 128, 0, 255 })) << ReadBackPixel(4, 28);
  // Neither: the screen shows through.
  EXPECT_EQ(ReadBackPixel(28, 28), (RGBA{ 0, 255, 0, 255 }));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

TEST_F(LayerFrameBuffersTest, WipeClearsTranslucentPixelsUnderOpaqueBasePixels)
{
  CLayerFrameBuffers fbo;
  ASSERT_TRUE(fbo.CreateFBO(kSize, kSize));
  fbo.SetFBO(CLayerFrameBuffers::kBase);
  Fill(0, 0, kSize, kSize, 0, 0, 0, 0);
  Fill(0, 0, kSize / 2, kSize, 1, 1, 1, 1);
  fbo.SetFBO(CLayerFrameBuffers::kAllTrans);
  // Four different channel values make a swapped or partly cleared channel show up. In 8 bits they
  // are 51, 102, 153 and 204.
  Fill(0, 0, kSize, kSize, 0.2f, 0.4f, 0.6f, 0.8f);
  fbo.DrawOverTransLayers();
  // The wipe draws into both translucent layers and leaves them as the target, so a caller that
  // wants another one must call SetFBO again.
  EXPECT_EQ(fbo.CurrentTarget(), CLayerFrameBuffers::kAllTrans);
  // Each layer is read separately, because a wipe that reached only one attachment would otherwise
  // go unnoticed.
  for (int layer : { 1, 2 })
  {
    EXPECT_EQ(ReadLayer(fbo, layer, 4, 16), (RGBA{ 0, 0, 0, 0 })) << layer;
    EXPECT_TRUE(Near(ReadLayer(fbo, layer, 28, 16), RGBA{ 51, 102, 153, 204 })) << layer;
  }
  // The base layer is left as it was.
  EXPECT_EQ(ReadLayer(fbo, 0, 4, 16), (RGBA{ 255, 255, 255, 255 }));
}

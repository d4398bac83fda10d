/*
 * Draws into three off-screen colour layers and brings them onto the window with full-screen
 * quads. The constructor makes only the programs and the vertex array, so CreateFBO has to run
 * before a layer is selected, and DestroyFBO before the layers are created again at another size.
 * SetFBO picks the target and records it in m_lastLayer, which lets it skip repeated binds and
 * lets the depth copies return to the right frame buffer. The three compositing draws call SetFBO
 * themselves, so each leaves its own target selected for whatever is drawn next.
 */
#include "Graphics/New3D/R3DFrameBuffers.h"

namespace New3D
{
  namespace
  {
    // The full-screen quad from the vertex index alone.
    const char *const kQuadVertexShader = R"glsl(#version 410 core
out vec2 fsTexCoord;
void main()
{
  const vec2 corners[4] = vec2[4](vec2(-1.0, -1.0), vec2(-1.0, 1.0), vec2(1.0, -1.0), vec2(1.0, 1.0));
  vec2 p = corners[gl_VertexID % 4];
  fsTexCoord = (p + 1.0) / 2.0;
  gl_Position = vec4(p, 0.0, 1.0);
}
)glsl";

    // Only texels with full alpha reach the window; the others are discarded, so what the window
    // already shows stays visible there.
    const char *const kBaseFragmentShader = R"glsl(#version 410 core
uniform sampler2D tex1;
in vec2 fsTexCoord;
out vec4 fragColor;
void main()
{
  vec4 colBase = texture(tex1, fsTexCoord);
  if (colBase.a < 1.0)
    discard;
  fragColor = colBase;
}
)glsl";

    // Mixes both translucent layers into one colour weighted by alpha. With alphas 0.5 and 0.25
    // and red values 1 and 0, the sum is 0.75 and red becomes 0.5 / 0.75, about 0.67. The test
    // avoids dividing by zero where both layers are empty; the output alpha is then 0 and blending
    // leaves the window unchanged.
    const char *const kTransFragmentShader = R"glsl(#version 410 core
uniform sampler2D tex1;
uniform sampler2D tex2;
in vec2 fsTexCoord;
out vec4 fragColor;
void main()
{
  vec4 c1 = texture(tex1, fsTexCoord);
  vec4 c2 = texture(tex2, fsTexCoord);
  float alpha = c1.a + c2.a;
  if (alpha > 0.0)
    fragColor = vec4((c1.rgb * c1.a + c2.rgb * c2.a) / alpha, alpha);
  else
    fragColor = c1;
}
)glsl";

    // Writes zero to two outputs at once wherever the base texel's alpha is not 0. Discarding
    // elsewhere keeps the translucent texels that have no base colour in front of them.
    const char *const kWipeFragmentShader = R"glsl(#version 410 core
uniform sampler2D texColor;
in vec2 fsTexCoord;
layout(location = 0) out vec4 out1;
layout(location = 1) out vec4 out2;
void main()
{
  if (texture(texColor, fsTexCoord).a == 0.0)
    discard;
  out1 = vec4(0.0);
  out2 = vec4(0.0);
}
)glsl";
  }

  CLayerFrameBuffers::CLayerFrameBuffers()
  {
    // The index into uniformLoc is a private agreement with the draw methods below, which must use
    // the same slot for the same sampler.
    m_shaderBase.LoadShaders(kQuadVertexShader, kBaseFragmentShader);
    m_shaderBase.uniformLoc[0] = m_shaderBase.GetUniformLocation("tex1");

    m_shaderTrans.LoadShaders(kQuadVertexShader, kTransFragmentShader);
    m_shaderTrans.uniformLoc[0] = m_shaderTrans.GetUniformLocation("tex1");
    m_shaderTrans.uniformLoc[1] = m_shaderTrans.GetUniformLocation("tex2");

    m_shaderWipe.LoadShaders(kQuadVertexShader, kWipeFragmentShader);
    m_shaderWipe.uniformLoc[0] = m_shaderWipe.GetUniformLocation("texColor");

    // A core profile context refuses to draw without a bound vertex array, even though the quad
    // reads no attributes.
    glGenVertexArrays(1, &m_vao);
  }

  CLayerFrameBuffers::~CLayerFrameBuffers()
  {
    DestroyFBO();
    m_shaderBase.UnloadShaders();
    m_shaderTrans.UnloadShaders();
    m_shaderWipe.UnloadShaders();
    if (m_vao)
      glDeleteVertexArrays(1, &m_vao);
    m_vao = 0;
  }

  void CLayerFrameBuffers::CreateTexture(GLuint &id)
  {
    // The default minifying filter expects mipmaps, and only level 0 is allocated, so the filter
    // must be set for the texture to be complete. Clamping keeps linear filtering at one border
    // from mixing in texels of the opposite one. The contents are undefined until a layer is
    // cleared or drawn.
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(m_width), GLsizei(m_height), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
  }

  bool CLayerFrameBuffers::CreateFBO(unsigned width, unsigned height)
  {
    // The size is stored first because CreateTexture reads it from the members, not from
    // arguments.
    m_width = width;
    m_height = height;
    for (GLuint &id : m_texIDs)
      CreateTexture(id);

    glGenFramebuffers(1, &m_frameBufferID);
    glBindFramebuffer(GL_FRAMEBUFFER, m_frameBufferID);
    // Layer i becomes colour attachment i, the numbering SetFBO and BindLayerTextures depend on.
    for (int i = 0; i < 3; i++)
      glFramebufferTexture2D(GL_FRAMEBUFFER, GLenum(GL_COLOR_ATTACHMENT0 + i), GL_TEXTURE_2D, m_texIDs[i], 0);

    glGenRenderbuffers(1, &m_renderBufferID);
    glBindRenderbuffer(GL_RENDERBUFFER, m_renderBufferID);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, GLsizei(width), GLsizei(height));
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_renderBufferID);

    // The check applies to the frame buffer bound at this moment, so it has to come before the
    // copy is bound. The result says nothing about the copy.
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;

    glGenFramebuffers(1, &m_frameBufferIDCopy);
    glBindFramebuffer(GL_FRAMEBUFFER, m_frameBufferIDCopy);
    glGenRenderbuffers(1, &m_renderBufferIDCopy);
    glBindRenderbuffer(GL_RENDERBUFFER, m_renderBufferIDCopy);
    // Same format and size as the main depth-stencil buffer: a depth or stencil blit is an error
    // when the formats differ.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, GLsizei(width), GLsizei(height));
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_renderBufferIDCopy);

    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    m_lastLayer = kScreen;
    return complete;
  }

  void CLayerFrameBuffers::DestroyFBO()
  {
    // Each name is tested and then zeroed, so a second call, or one before CreateFBO, deletes
    // nothing.
    if (m_frameBufferID)
      glDeleteFramebuffers(1, &m_frameBufferID);
    if (m_renderBufferID)
      glDeleteRenderbuffers(1, &m_renderBufferID);
    if (m_frameBufferIDCopy)
      glDeleteFramebuffers(1, &m_frameBufferIDCopy);
    if (m_renderBufferIDCopy)
      glDeleteRenderbuffers(1, &m_renderBufferIDCopy);
    for (GLuint &id : m_texIDs)
    {
      if (id)
        glDeleteTextures(1, &id);
      id = 0;
    }
    m_frameBufferID = 0;
    m_renderBufferID = 0;
    m_frameBufferIDCopy = 0;
    m_renderBufferIDCopy = 0;
    m_width = 0;
    m_height = 0;
    // Deleting a bound frame buffer binds the default one.
    m_lastLayer = kScreen;
  }

  void CLayerFrameBuffers::SetFBO(Layer layer)
  {
    // This relies on m_lastLayer matching the real binding. Code that binds another frame buffer
    // on its own has to put the old one back, or a needed bind is skipped here.
    if (layer == m_lastLayer)
      return;

    static const GLenum kBuffers[3] = { GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2 };
    switch (layer)
    {
    case kBase:
    case kTrans1:
    case kTrans2:
      glBindFramebuffer(GL_FRAMEBUFFER, m_frameBufferID);
      // The enum values 0 to 2 double as attachment indices, so kTrans2 sends the shader's first
      // output to GL_COLOR_ATTACHMENT2.
      glDrawBuffers(1, &kBuffers[layer]);
      break;
    case kAllTrans:
      glBindFramebuffer(GL_FRAMEBUFFER, m_frameBufferID);
      // Starts at the second entry: output 0 goes to attachment 1 and output 1 to attachment 2,
      // leaving the base layer unwritten.
      glDrawBuffers(2, &kBuffers[1]);
      break;
    case kAll:
      glBindFramebuffer(GL_FRAMEBUFFER, m_frameBufferID);
      glDrawBuffers(3, kBuffers);
      break;
    case kScreen:
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      glDrawBuffer(GL_BACK);
      break;
    }
    m_lastLayer = layer;
  }

  void CLayerFrameBuffers::StoreDepth()
  {
    // Source and destination rectangles are equal, and GL_NEAREST is the only filter GL accepts
    // for depth and stencil.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_frameBufferID);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_frameBufferIDCopy);
    glBlitFramebuffer(0, 0, GLint(m_width), GLint(m_height), 0, 0, GLint(m_width), GLint(m_height),
                      GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, GL_NEAREST);
    RebindTarget();
  }

  void CLayerFrameBuffers::RestoreDepth()
  {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_frameBufferIDCopy);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_frameBufferID);
    glBlitFramebuffer(0, 0, GLint(m_width), GLint(m_height), 0, 0, GLint(m_width), GLint(m_height),
                      GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, GL_NEAREST);
    RebindTarget();
  }

  void CLayerFrameBuffers::RebindTarget()
  {
    // The blits change both bindings; the current target's frame buffer is
    // bound again (its draw buffers are kept with it).
    glBindFramebuffer(GL_FRAMEBUFFER, m_lastLayer == kScreen ? 0 : m_frameBufferID);
  }

  void CLayerFrameBuffers::BindLayerTextures()
  {
    for (int i = 0; i < 3; i++)
    {
      // Texture unit i holds layer i, which is why the draws set their samplers to 0, 1 and 2.
      // Unit 0 is made active again so that later binds land there.
      glActiveTexture(GLenum(GL_TEXTURE0 + i));
      glBindTexture(GL_TEXTURE_2D, m_texIDs[i]);
    }
    glActiveTexture(GL_TEXTURE0);
  }

  void CLayerFrameBuffers::DrawQuad()
  {
    // Expects the program and vertex array to be bound by the caller and unbinds both, so each
    // draw has to bind them anew.
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glUseProgram(0);
    glBindVertexArray(0);
  }

  void CLayerFrameBuffers::DrawBaseLayer()
  {
    SetFBO(kScreen);
    glViewport(0, 0, GLsizei(m_width), GLsizei(m_height));
    glDisable(GL_DEPTH_TEST);
    // The strip's corners run clockwise on screen, which default culling would take for a back
    // face.
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    BindLayerTextures();
    glBindVertexArray(m_vao);
    m_shaderBase.EnableShader();
    glUniform1i(m_shaderBase.uniformLoc[0], 0);
    DrawQuad();
  }

  void CLayerFrameBuffers::DrawAlphaLayer()
  {
    SetFBO(kScreen);
    glViewport(0, 0, GLsizei(m_width), GLsizei(m_height));
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    BindLayerTextures();
    glEnable(GL_BLEND);
    // The shader's output is not premultiplied, hence the source alpha factor. Base pixels already
    // on the window show through by the remaining share.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindVertexArray(m_vao);
    m_shaderTrans.EnableShader();
    glUniform1i(m_shaderTrans.uniformLoc[0], 1);
    glUniform1i(m_shaderTrans.uniformLoc[1], 2);
    DrawQuad();
    glDisable(GL_BLEND);
  }

  void CLayerFrameBuffers::DrawOverTransLayers()
  {
    SetFBO(kAllTrans);
    glViewport(0, 0, GLsizei(m_width), GLsizei(m_height));
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glActiveTexture(GL_TEXTURE0);
    // Only the base layer is sampled, and it is not among the draw buffers that kAllTrans selects.
    glBindTexture(GL_TEXTURE_2D, m_texIDs[0]);
    glBindVertexArray(m_vao);
    m_shaderWipe.EnableShader();
    glUniform1i(m_shaderWipe.uniformLoc[0], 0);
    DrawQuad();
  }
}

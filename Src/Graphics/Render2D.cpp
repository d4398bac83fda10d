/*
 * Shows the tile layers as two textured full-screen quads, one behind and one in front of the 3D
 * picture. BeginLayerFrame has the layers drawn into two CPU surfaces and uploads those that
 * received a layer; DrawBottomLayers and DrawTopLayers then draw the textures, so it must run
 * before them in each frame. The two content flags link these steps: a surface without content is
 * neither uploaded nor drawn. Init has to succeed before there are surfaces to draw into.
 */
#include "Graphics/Render2D.h"

#include "Graphics/Render2DLayers.h"
#include "Graphics/Shader.h"
#include "Util/Logger.h"
#include "Util/NewConfig.h"

#include <GL/glew.h>

#include <new>

namespace
{
  constexpr unsigned kPoolWords = 2 * kTileSurfacePixels;
  constexpr double kPoolMB = double(kPoolWords * sizeof(uint32_t)) / 0x100000;

  // Surface pixels are the tile generator's palette colours, 32-bit words
  // (alpha << 24) | (red << 16) | (green << 8) | blue; GL_BGRA with the
  // reversed 8-8-8-8 type takes exactly that word, whatever the host's byte order.

  // A full-screen quad from the vertex index alone; surface row 0 at the top.
  const char *kVertexShaderSource = R"glsl(#version 410 core

out vec2 fsTexCoord;

void main(void)
{
  const vec2 vertices[4] = vec2[](vec2(-1.0, -1.0), vec2(-1.0, 1.0), vec2(1.0, -1.0), vec2(1.0, 1.0));
  vec2 v = vertices[gl_VertexID % 4];
  fsTexCoord = vec2((v.x + 1.0) / 2.0, 1.0 - (v.y + 1.0) / 2.0);
  gl_Position = vec4(v, 0.0, 1.0);
}
)glsl";

  const char *kFragmentShaderSource = R"glsl(#version 410 core

uniform sampler2D tex1;

in vec2 fsTexCoord;
out vec4 fragColor;

void main(void)
{
  fragColor = texture(tex1, fsTexCoord);
}
)glsl";

  // Reserves texture storage of the surface's size without filling it; BeginLayerFrame later
  // replaces the pixels in place. Leaves no texture bound.
  GLuint CreateSurfaceTexture()
  {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // With linear filtering, a repeating texture would blend each edge with the opposite one.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The default minifying filter expects mipmaps; with only level 0 present, the texture would
    // be incomplete and could not be sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTileSurfaceWidth, kTileSurfaceHeight, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
  }
}

// Makes GL calls, so the context must be current. The configuration is kept by reference and must
// outlive the renderer.
CRender2D::CRender2D(const Util::Config::Node &config)
  : m_config(config)
  , m_shader(std::make_unique<CShaderProgram>())
{
  DebugLog("Built Render2D\n");

  m_shader->LoadShaders(kVertexShaderSource, kFragmentShaderSource);
  // glUniform1i acts on the program in use, so the program is enabled while the sampler is tied to
  // texture unit 0, the unit DrawSurface binds to.
  m_shader->EnableShader();
  glUniform1i(m_shader->GetUniformLocation("tex1"), 0);
  m_shader->DisableShader();

  m_topTexture = CreateSurfaceTexture();
  m_bottomTexture = CreateSurfaceTexture();
  glGenVertexArrays(1, &m_vertexArray);
}

// Deletes GL objects, so the context must still be current at this point.
CRender2D::~CRender2D()
{
  m_shader.reset();
  glDeleteTextures(1, &m_topTexture);
  glDeleteTextures(1, &m_bottomTexture);
  glDeleteVertexArrays(1, &m_vertexArray);
  m_memoryPool.reset();
  DebugLog("Destroyed Render2D\n");
}

Result CRender2D::Init(unsigned xOffset, unsigned yOffset, unsigned xRes, unsigned yRes,
                       unsigned totalXRes, unsigned totalYRes)
{
  // The trailing parentheses zero the pool, and nothrow turns a failed allocation into a null
  // pointer for the test below.
  m_memoryPool.reset(new (std::nothrow) uint32_t[kPoolWords]());
  if (!m_memoryPool)
  {
    // With null surfaces DrawTileLayers reports no content, so nothing is uploaded or drawn.
    m_topSurface = m_bottomSurface = nullptr;
    return ErrorLog("Insufficient memory for tilemap surfaces (need %1.1f MB).", kPoolMB);
  }
  m_topSurface = m_memoryPool.get();
  m_bottomSurface = m_memoryPool.get() + kTileSurfacePixels;
  m_topSurfaceHasContent = m_bottomSurfaceHasContent = false;

  m_xOffset = xOffset;
  m_yOffset = yOffset;
  m_xPixels = xRes;
  m_yPixels = yRes;
  m_totalXPixels = totalXRes;
  m_totalYPixels = totalYRes;
  // Adding 0.5 rounds to the nearest pixel: 384 lines give 2, and 1080 lines give 5.625, rounded
  // to 6.
  m_correction = int(float(yRes) / 384.0f * 2.0f + 0.5f);

  DebugLog("Render2D initialized (allocated %1.1f MB)\n", kPoolMB);
  return OK;
}

void CRender2D::AttachRegisters(const uint32_t *regs)
{
  m_regs = regs;
  DebugLog("Render2D attached registers\n");
}

void CRender2D::AttachPalette(const uint32_t *const palette[2])
{
  m_palette[0] = palette[0];
  m_palette[1] = palette[1];
  DebugLog("Render2D attached palette\n");
}

void CRender2D::AttachVRAM(const uint32_t *vram)
{
  m_vram = vram;
  DebugLog("Render2D attached VRAM\n");
}

void CRender2D::BeginFrame()
{
}

void CRender2D::EndFrame()
{
}

// Both flags are replaced on each call, so a layer switched off since the last frame does not
// leave its old picture on screen.
void CRender2D::DrawTilemaps()
{
  TileLayerSources sources;
  sources.regs = m_regs;
  sources.vram = m_vram;
  sources.palette[0] = m_palette[0];
  sources.palette[1] = m_palette[1];
  const TileLayerContent content = DrawTileLayers(sources, m_topSurface, m_bottomSurface);
  m_topSurfaceHasContent = content.top;
  m_bottomSurfaceHasContent = content.bottom;
}

void CRender2D::BeginLayerFrame()
{
  DrawTilemaps();

  glActiveTexture(GL_TEXTURE0);
  // A texture that is skipped keeps its older pixels, which is harmless because the same flag also
  // stops it from being drawn.
  if (m_bottomSurfaceHasContent)
  {
    glBindTexture(GL_TEXTURE_2D, m_bottomTexture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kTileSurfaceWidth, kTileSurfaceHeight, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, m_bottomSurface);
  }
  if (m_topSurfaceHasContent)
  {
    glBindTexture(GL_TEXTURE_2D, m_topTexture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kTileSurfaceWidth, kTileSurfaceHeight, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, m_topSurface);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
}

// Sets the GL state for one surface and, for the bottom one, clears the window. Blending and depth
// testing are left off on return; DrawTopLayers turns blending on itself.
void CRender2D::Setup2D(bool isBottom)
{
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);

  if (isBottom)
  {
    // The whole window starts transparent black; the scissor rectangle of
    // the frame area applies again for the drawing.
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glViewport(0, 0, GLsizei(m_totalXPixels), GLsizei(m_totalYPixels));
    // glClear respects the scissor rectangle, so with the test on, the area outside the frame
    // would keep its old pixels.
    glDisable(GL_SCISSOR_TEST);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
  }

  // A wide bottom surface keeps the whole-window viewport set above, though the scissor test still
  // limits it. The top surface uses the frame area in either case. GL counts y upwards, so adding
  // the correction moves the picture up.
  const bool wideBackground = m_config["WideBackground"].ValueAs<bool>();
  if (!(isBottom && wideBackground))
    glViewport(int(m_xOffset) - m_correction, int(m_yOffset) + m_correction, GLsizei(m_xPixels), GLsizei(m_yPixels));
}

void CRender2D::DrawSurface(unsigned texture)
{
  m_shader->EnableShader();
  // The shader builds its corners from gl_VertexID and needs no attributes, but the core profile
  // still requires a bound vertex-array object to draw.
  glBindVertexArray(m_vertexArray);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindVertexArray(0);
  m_shader->DisableShader();
}

void CRender2D::DrawBottomLayers()
{
  // Runs even without a bottom layer, because it also clears the window for the new frame.
  Setup2D(true);
  if (m_bottomSurfaceHasContent)
    DrawSurface(m_bottomTexture);
}

void CRender2D::DrawTopLayers()
{
  // Returns before Setup2D, so the GL state is untouched when there is nothing to blend.
  if (!m_topSurfaceHasContent)
    return;
  Setup2D(false);
  // Must follow Setup2D, which disables blending; pixels with alpha 0 then leave the picture below
  // visible.
  glEnable(GL_BLEND);
  DrawSurface(m_topTexture);
}

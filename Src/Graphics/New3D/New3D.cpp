/*
 * Sets up and tears down the renderer's GL objects and passes the emulated board's state on to the
 * scene walk. The constructor builds the program, the texture sheet and the vertex layout, so a GL
 * context must already be current. AttachMemory supplies the memory that the walk and
 * UploadTextures read, and Init sizes the layers the frame draws into. Most setters only forward
 * to m_scene, which applies them when it walks or converts. Line-of-sight values come back through
 * a pair of arrays shared with RenderFrame under a mutex.
 */
#include "Graphics/New3D/New3D.h"

#include "Graphics/Real3DFormat/SceneMemory.h"
#include "Graphics/Real3DFormat/TexelFormat.h"
#include "Util/NewConfig.h"

#include <algorithm>
#include <cstddef>

namespace New3D
{
  CNew3D::CNew3D(const Util::Config::Node &config, const std::string &gameName)
    : m_config(config),
      m_gameName(gameName),
      m_r3dShader(config),
      m_r3dScrollFog(config)
  {
    if (m_config["QuadRendering"].ValueAsDefault<bool>(false))
    {
      m_vertsPerPrim = 4;
      // This mode hands the shader four vertices at a time, one whole quad. It must change
      // together with m_vertsPerPrim, or the draw calls would group the converted vertices
      // wrongly.
      m_primType = GL_LINES_ADJACENCY;
    }
    m_scene.SetVerticesPerPrimitive(m_vertsPerPrim);

    m_r3dShader.LoadShader();
    glUseProgram(0);

    // The texture sheet holds the raw 16-bit texels; the shader decodes them.
    glGenTextures(1, &m_textureBuffer);
    glBindTexture(GL_TEXTURE_2D, m_textureBuffer);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // Integer textures cannot be filtered linearly, and the default minifying filter expects
    // mipmaps that are not allocated here; either would leave the texture incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R16UI, Real3DFormat::kSheetWidth, Real3DFormat::kSheetHeight, 0,
                 GL_RED_INTEGER, GL_UNSIGNED_SHORT, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);

    glGenVertexArrays(1, &m_vao);
    glBindVertexArray(m_vao);
    // Only storage is reserved here; UploadVertices fills it each frame, appending cached vertices
    // and rewriting the dynamic part.
    m_vbo.Create(GL_ARRAY_BUFFER, GL_DYNAMIC_DRAW, kVertexBufferBytes, nullptr);
    m_vbo.Bind(true);

    struct Attribute
    {
      const char *name;
      GLint size;
      GLenum type;
      GLboolean normalised;
      size_t offset;
    };
    const Attribute attributes[] = {
      { "inVertex", 4, GL_FLOAT, GL_FALSE, offsetof(Vertex, pos) },
      { "inNormal", 3, GL_FLOAT, GL_FALSE, offsetof(Vertex, normal) },
      { "inTexCoord", 2, GL_FLOAT, GL_FALSE, offsetof(Vertex, texcoords) },
      { "inColour", 4, GL_UNSIGNED_BYTE, GL_TRUE, offsetof(Vertex, colour) },
      { "inFaceNormal", 3, GL_FLOAT, GL_FALSE, offsetof(Vertex, faceNormal) },
      { "inFixedShade", 1, GL_FLOAT, GL_FALSE, offsetof(Vertex, fixedShade) },
    };
    for (const Attribute &a : attributes)
    {
      const GLint location = m_r3dShader.GetAttribLocation(a.name);
      if (location < 0)
        continue; // a program that failed to build has no attributes
      glEnableVertexAttribArray(GLuint(location));
      // The vertex array records the buffer bound at this call, so m_vbo has to be bound by now.
      // Colour is normalised: a byte of 255 reaches the shader as 1.0.
      glVertexAttribPointer(GLuint(location), a.size, a.type, a.normalised, sizeof(Vertex),
                            reinterpret_cast<const void *>(a.offset));
    }

    glBindVertexArray(0);
    m_vbo.Bind(false);
  }

  CNew3D::~CNew3D()
  {
    m_vbo.Destroy();
    if (m_vao)
      glDeleteVertexArrays(1, &m_vao);
    m_vao = 0;
    if (m_textureBuffer)
      glDeleteTextures(1, &m_textureBuffer);
    m_textureBuffer = 0;
    m_r3dShader.UnloadShader();
    // The frame buffers and the scroll fog free their own objects.
  }

  void CNew3D::AttachMemory(const uint32_t *cullingRAMLow, const uint32_t *cullingRAMHigh, const uint32_t *polygonRAM,
                            const uint32_t *vrom, const uint16_t *textureRAM)
  {
    Real3DFormat::SceneMemory memory;
    memory.cullingRAMLow = cullingRAMLow;
    memory.cullingRAMHigh = cullingRAMHigh;
    memory.polygonRAM = polygonRAM;
    memory.vrom = vrom;
    m_scene.AttachMemory(memory);
    // Just the pointer is kept, so the texture RAM must outlive every later UploadTextures call.
    m_textureRAM = textureRAM;
  }

  void CNew3D::SetStep(int step)
  {
    m_scene.SetStep(step);
  }

  Result CNew3D::Init(unsigned xOffset, unsigned yOffset, unsigned xRes, unsigned yRes, unsigned totalXRes,
                      unsigned totalYRes)
  {
    m_scene.SetDisplay(xOffset, yOffset, xRes, yRes, totalXRes, totalYRes);

    // An incomplete frame buffer is not an error: drawing then has no effect.
    m_r3dFrameBuffers.DestroyFBO();
    // The layers span the total resolution, not just xRes by yRes. Destroying the old ones first
    // lets Init run again with a new size.
    m_r3dFrameBuffers.CreateFBO(totalXRes, totalYRes);
    return OK;
  }

  void CNew3D::UploadTextures(unsigned level, unsigned x, unsigned y, unsigned width, unsigned height)
  {
    (void)level; // the sheet already holds the levels where they belong
    if (m_textureRAM == nullptr || x >= Real3DFormat::kSheetWidth || y >= Real3DFormat::kSheetHeight)
      return;
    // A rectangle running past the sheet's edge is cut there: texture RAM
    // ends with the sheet.
    width = std::min(width, Real3DFormat::kSheetWidth - x);
    // The range check above keeps this subtraction from wrapping. With y 10 rows short of the
    // edge, a height of 32 becomes 10.
    height = std::min(height, Real3DFormat::kSheetHeight - y);
    if (width == 0 || height == 0)
      return;

    glBindTexture(GL_TEXTURE_2D, m_textureBuffer);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    // Successive rows of the rectangle lie a full sheet width apart in texture RAM, not `width`
    // texels.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(Real3DFormat::kSheetWidth));
    glTexSubImage2D(GL_TEXTURE_2D, 0, GLint(x), GLint(y), GLsizei(width), GLsizei(height), GL_RED_INTEGER,
                    GL_UNSIGNED_SHORT, m_textureRAM + Real3DFormat::SheetTexelIndex(x, y));
    // Back to the default, since this is global GL state and would skew later uploads from tightly
    // packed data.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  }

  void CNew3D::SetSunClamp(bool enable)
  {
    m_scene.SetSunClamp(enable);
  }

  void CNew3D::SetSignedShading(bool enable)
  {
    m_scene.SetSignedShading(enable);
  }

  float CNew3D::ReadLineOfSight(int layer)
  {
    if (layer < 0 || layer > 3)
      return 0.0f;
    // RenderFrame swaps the arrays as it starts, so depths measured in one frame become readable
    // when the next begins. A layer with no measurement reads 0.
    std::lock_guard<std::mutex> lock(m_losMutex);
    return m_losFront[layer];
  }

  void CNew3D::BeginFrame()
  {
  }

  void CNew3D::EndFrame()
  {
  }
}

// The legacy renderer's frame: GL state, the four priority passes, drawing
// the queued lists, and the GL objects behind the caches and texture sheets.

#include "Graphics/Legacy3D/Legacy3D.h"

#include "Util/NewConfig.h"

#include <cstdint>

namespace Legacy3D
{
  namespace
  {
    // Vertex field offsets are counted in floats, but GL takes a byte offset into the bound buffer
    // disguised as a pointer. An offset of 3 floats becomes 12 bytes.
    const void *FloatOffset(unsigned floats)
    {
      return reinterpret_cast<const void *>(uintptr_t(floats) * sizeof(float));
    }
  }

  // ---- Vertex store -------------------------------------------------------

  void CGLVertexStore::Create(bool dynamic)
  {
    // The usage hint is only stored here; Allocate passes it to GL, so Create has to come first.
    // Stream suits a buffer refilled every frame, static one that is filled and then reused.
    m_usage = dynamic ? GL_STREAM_DRAW : GL_STATIC_DRAW;
    // Old errors are dropped so that they are not mistaken for a failure when Allocate reads the
    // error flag.
    ClearGLErrors();
    if (m_buffer == 0)
      glGenBuffers(1, &m_buffer);
    glBindBuffer(GL_ARRAY_BUFFER, m_buffer);
  }

  // Reserves storage without filling it, so the contents are undefined until Upload. False means
  // GL reported an error, such as running out of memory. Calling it again replaces the storage and
  // loses what was there.
  bool CGLVertexStore::Allocate(uint32_t bytes)
  {
    glBindBuffer(GL_ARRAY_BUFFER, m_buffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), nullptr, m_usage);
    return glGetError() == GL_NO_ERROR;
  }

  // The range must lie inside the size given to Allocate, since glBufferSubData cannot grow a
  // buffer and rejects a range past its end.
  void CGLVertexStore::Upload(uint32_t offset, uint32_t bytes, const void *data)
  {
    glBindBuffer(GL_ARRAY_BUFFER, m_buffer);
    glBufferSubData(GL_ARRAY_BUFFER, GLintptr(offset), GLsizeiptr(bytes), data);
  }

  void CGLVertexStore::Destroy()
  {
    // The entry point is null when the GL functions were never loaded, and calling it then would
    // crash. Zeroing the name makes a second Destroy harmless and lets Create generate a new
    // buffer.
    if (m_buffer != 0 && glDeleteBuffers != nullptr)
      glDeleteBuffers(1, &m_buffer);
    m_buffer = 0;
  }

  void CGLVertexStore::Bind() const
  {
    glBindBuffer(GL_ARRAY_BUFFER, m_buffer);
  }

  // ---- Texture maps -------------------------------------------------------

  void CLegacy3D::WriteTexels(unsigned map, unsigned x, unsigned y, unsigned width, unsigned height,
                              const float *rgba)
  {
    // Slots from m_textureMapCount on hold no texture, so writes to them are dropped.
    if (map >= m_textureMapCount)
      return;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Map n lives on texture unit n throughout this renderer, so binding it here does not disturb
    // the map of another unit.
    glActiveTexture(GL_TEXTURE0 + map);
    glBindTexture(GL_TEXTURE_2D, m_textureMaps[map]);
    glTexSubImage2D(GL_TEXTURE_2D, 0, GLint(x), GLint(y), GLsizei(width), GLsizei(height), GL_RGBA, GL_FLOAT, rgba);
  }

  // ---- Frame --------------------------------------------------------------

  void CLegacy3D::RenderFrame()
  {
    // Until Init has succeeded there may be no program, texture maps or vertex buffers to draw
    // with.
    if (!m_initialised)
      return;
    const bool wideScreen = m_config["WideScreen"].ValueAs<bool>();

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glStencilFunc(GL_EQUAL, 0, 0xFF);
    glStencilOp(GL_KEEP, GL_REPLACE, GL_REPLACE);
    glStencilMask(0xFF);
    glDisable(GL_STENCIL_TEST);
    glUseProgram(m_program);
    // Other drawing in the same context, such as the crosshair overlay, may have bound something
    // else to these units, so each map is put back before the frame.
    for (unsigned i = 0; i < m_textureMapCount; i++)
    {
      glActiveTexture(GL_TEXTURE0 + i);
      glBindTexture(GL_TEXTURE_2D, m_textureMaps[i]);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    }

    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // A location of -1 means that the linked shader does not use the attribute. As an unsigned
    // index it would be invalid, hence the same test wherever these locations are used.
    for (GLint loc : m_attribLoc)
      if (loc != -1)
        glEnableVertexAttribArray(GLuint(loc));

    // One-shot reports cleared; the dynamic models are rebuilt every frame.
    m_scene.BeginFrame();

    for (int pass = 0; pass < 4; pass++)
    {
      // Depth is cleared before each pass, so a later pass covers an earlier one whatever their
      // distances. The lists queued by WalkPass must therefore be drawn before the next clear.
      glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
      m_scene.WalkPass(pass, wideScreen);
      DrawQueuedLists();
    }

    glFrontFace(GL_CW);
    // m_frontFace mirrors the GL state and must change together with it, or FlushDrawList would
    // skip a glFrontFace call that is needed.
    m_frontFace = GL_CW;
    glDisable(GL_STENCIL_TEST);
    // Counts down from AttribCount - 1 to 0. The decrement sits in the condition because an
    // unsigned i >= 0 would never become false.
    for (unsigned i = AttribCount; i-- > 0;)
      if (m_attribLoc[i] != -1)
        glDisableVertexAttribArray(GLuint(m_attribLoc[i]));
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
  }

  // Both caches' opaque lists go first, so that translucent polygons blend with finished opaque
  // ones behind them. Swapping the middle two calls would let static translucent polygons blend
  // before the dynamic opaque models exist.
  void CLegacy3D::DrawQueuedLists()
  {
    FlushDrawList(m_scene.StaticCache(), m_staticStore, OpaqueList);
    FlushDrawList(m_scene.DynamicCache(), m_dynamicStore, OpaqueList);
    FlushDrawList(m_scene.StaticCache(), m_staticStore, TranslucentList);
    FlushDrawList(m_scene.DynamicCache(), m_dynamicStore, TranslucentList);
  }

  // Walks one linked list in which viewport items and model items are mixed. A viewport item sets
  // lighting, projection, spotlight, fog and the GL viewport, and these hold for the models after
  // it until the next one, so list order matters.
  void CLegacy3D::FlushDrawList(const CLegacyModelCache &cache, const CGLVertexStore &store, unsigned list)
  {
    const DrawItem *item = cache.ListHead(list);
    if (item == nullptr)
      return;

    // The pointer calls below capture the buffer bound at this moment, so the store has to be
    // bound before them and they are repeated for each list.
    store.Bind();
    const GLsizei stride = GLsizei(kVertexBytes);
    glVertexPointer(3, GL_FLOAT, stride, FloatOffset(VertexField::Position));
    glNormalPointer(GL_FLOAT, stride, FloatOffset(VertexField::Normal));
    glColorPointer(3, GL_FLOAT, stride, FloatOffset(VertexField::Colour));
    glTexCoordPointer(2, GL_FLOAT, stride, FloatOffset(VertexField::TexCoord));
    // Each row gives the attribute, its number of floats and its offset in floats within a vertex.
    // Offsets become bytes through FloatOffset.
    const struct
    {
      Attribute attribute;
      GLint size;
      unsigned offset;
    } attributes[] = {
      { AttribSubTexture, 4, VertexField::SubTexture },   { AttribTexParams, 4, VertexField::TexParams },
      { AttribTexFormat, 1, VertexField::TexFormat },     { AttribTexMap, 1, VertexField::TexMap },
      { AttribTransLevel, 1, VertexField::TransLevel },   { AttribLightEnable, 1, VertexField::LightEnable },
      { AttribSpecular, 1, VertexField::Specular },       { AttribShininess, 1, VertexField::Shininess },
      { AttribFogIntensity, 1, VertexField::FogIntensity },
    };
    for (const auto &a : attributes)
    {
      const GLint loc = m_attribLoc[a.attribute];
      if (loc != -1)
        glVertexAttribPointer(GLuint(loc), a.size, GL_FLOAT, GL_FALSE, stride, FloatOffset(a.offset));
    }

    if (list == TranslucentList)
    {
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    else
      glDisable(GL_BLEND);
    glDisable(GL_STENCIL_TEST);
    bool stencil = false;

    for (; item != nullptr; item = item->next)
    {
      if (item->isViewport)
      {
        // A viewport with nothing drawn after it on this list changes nothing.
        if (item->next == nullptr || item->next->isViewport)
          continue;
        const ViewportValues &v = item->viewport;
        // The count of 2 uploads six floats as an array of two vec3 values.
        glUniform3fv(m_uniformLoc[UniformLighting], 2, v.lighting);
        glUniformMatrix4fv(m_uniformLoc[UniformProjection], 1, GL_FALSE, item->matrix);
        glUniform4fv(m_uniformLoc[UniformSpotEllipse], 1, v.spotEllipse);
        glUniform2fv(m_uniformLoc[UniformSpotRange], 1, v.spotRange);
        glUniform3fv(m_uniformLoc[UniformSpotColour], 1, v.spotColour);
        // GL_FOG_COLOR reads four floats, while the viewport holds three, so alpha is added here.
        const GLfloat fogColour[4] = { v.fogColour[0], v.fogColour[1], v.fogColour[2], 1.0f };
        glFogf(GL_FOG_DENSITY, v.fogDensity);
        glFogf(GL_FOG_START, v.fogStart);
        glFogfv(GL_FOG_COLOR, fogColour);
        glViewport(v.viewport[0], v.viewport[1], v.viewport[2], v.viewport[3]);
        continue;
      }

      if (item->useStencil != stencil)
      {
        stencil = item->useStencil;
        if (stencil)
          glEnable(GL_STENCIL_TEST);
        else
          glDisable(GL_STENCIL_TEST);
      }
      // Culling is enabled by Init and expected to be on at the start of each item. An item that
      // turns it off must turn it on again after its draw, or the following models would show
      // their back faces.
      if (item->frontFace == FrontFace::CullingOff)
        glDisable(GL_CULL_FACE);
      else
      {
        const GLenum face = item->frontFace == FrontFace::Clockwise ? GL_CW : GL_CCW;
        // The winding is sent to GL only when it differs from the last one set, which saves state
        // changes over long runs of similar models.
        if (face != m_frontFace)
        {
          glFrontFace(face);
          m_frontFace = face;
        }
      }
      glUniformMatrix4fv(m_uniformLoc[UniformModelView], 1, GL_FALSE, item->matrix);
      // Positions count whole vertices, not bytes: first 300 with count 6 draws vertices 300 to
      // 305, two triangles.
      glDrawArrays(GL_TRIANGLES, GLint(item->firstVertex), GLsizei(item->vertexCount));
      if (item->frontFace == FrontFace::CullingOff)
        glEnable(GL_CULL_FACE);
    }
  }
}

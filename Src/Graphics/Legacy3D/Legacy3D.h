#ifndef INCLUDED_GRAPHICS_LEGACY3D_LEGACY3D_H
#define INCLUDED_GRAPHICS_LEGACY3D_LEGACY3D_H

// The legacy 3D renderer: IRender3D over the fixed-function pipeline of a
// compatibility context and one GLSL 1.20 program. Real3D textures are
// converted on demand into GL texture maps, models into vertex-buffer ranges
// of two caches, and the scene memory is walked once per priority pass.
//
//   Legacy3D.h/.cpp         the renderer: construction, Init, IRender3D
//   Frame.cpp               RenderFrame, drawing the lists, GL buffers and maps
//   Shaders3D.h/.cpp        built-in shader sources
//   Scene.h, SceneWalk.cpp  scene walk over viewports, nodes, lists, models
//   ModelCache.h/.cpp       model caches and draw lists
//   PolygonConversion.cpp   Real3D polygons into vertices
//   Textures.h, TextureDecode.cpp  texture sheets and texel conversion
//   TextureRefSet.h/.cpp    textures used by a cached model
//
// Configuration read: "MaxTexMaps" and "MaxTexMapExtent" (optional),
// "MultiTexture", "VertexShader", "FragmentShader" (Init), "WideScreen"
// (every frame).

#include "Graphics/IRender3D.h"
#include "Graphics/Legacy3D/ModelCache.h"
#include "Graphics/Legacy3D/Scene.h"
#include "Graphics/Legacy3D/Textures.h"

#include <GL/glew.h>

#include <cstdint>

namespace Util { namespace Config { class Node; } }

namespace Legacy3D
{
  // Drops the errors GL has queued, so that the next glGetError reports only
  // what follows.
  void ClearGLErrors();

  // A cache's vertices in a GL array buffer.
  class CGLVertexStore : public IVertexStore
  {
  public:
    void Create(bool dynamic) override;
    bool Allocate(uint32_t bytes) override;
    void Upload(uint32_t offset, uint32_t bytes, const void *data) override;
    void Destroy() override;
    void Bind() const;
    GLuint Buffer() const { return m_buffer; }

  private:
    GLuint m_buffer = 0;
    GLenum m_usage = GL_STATIC_DRAW;
  };

  class CLegacy3D : public IRender3D, private ISceneDrawer, private ITextureMapWriter
  {
  public:
    static constexpr unsigned kMaxTextureMaps = 9;

    explicit CLegacy3D(const Util::Config::Node &config);
    ~CLegacy3D() override;

    CLegacy3D(const CLegacy3D &) = delete;
    CLegacy3D &operator=(const CLegacy3D &) = delete;

    void RenderFrame() override;
    void BeginFrame() override;
    void EndFrame() override;
    void UploadTextures(unsigned level, unsigned x, unsigned y, unsigned width, unsigned height) override;
    void AttachMemory(const uint32_t *cullingRAMLow, const uint32_t *cullingRAMHigh, const uint32_t *polygonRAM,
                      const uint32_t *vrom, const uint16_t *textureRAM) override;
    void SetStep(int step) override;
    Result Init(unsigned xOffset, unsigned yOffset, unsigned xRes, unsigned yRes, unsigned totalXRes,
                unsigned totalYRes) override;
    void SetSunClamp(bool enable) override;
    void SetSignedShading(bool enable) override;
    float ReadLineOfSight(int layer) override;

    // What Init arrived at.
    unsigned TextureMapCount() const { return m_textureMapCount; }
    unsigned TextureMapSize() const { return m_mapSize; }
    GLuint TextureMap(unsigned i) const { return i < m_textureMapCount ? m_textureMaps[i] : 0; }
    GLuint Program() const { return m_program; }
    CLegacyScene &Scene() { return m_scene; }
    const CLegacyScene &Scene() const { return m_scene; }

  private:
    enum Uniform
    {
      UniformModelView,
      UniformProjection,
      UniformLighting,
      UniformMapSize,
      UniformSpotEllipse,
      UniformSpotRange,
      UniformSpotColour,
      UniformCount
    };

    enum Attribute
    {
      AttribSubTexture,
      AttribTexParams,
      AttribTexFormat,
      AttribTexMap,
      AttribTransLevel,
      AttribLightEnable,
      AttribSpecular,
      AttribShininess,
      AttribFogIntensity,
      AttribCount
    };

    void DrawQueuedLists() override;
    void WriteTexels(unsigned map, unsigned x, unsigned y, unsigned width, unsigned height,
                     const float *rgba) override;
    void FlushDrawList(const CLegacyModelCache &cache, const CGLVertexStore &store, unsigned list);
    Result CreateTextureMaps(unsigned &extent, unsigned mapLimit, unsigned sheetsNeeded);
    void DeleteTextureMaps();

    const Util::Config::Node &m_config;
    // The stores outlive the caches in the scene that use them.
    CGLVertexStore m_staticStore;
    CGLVertexStore m_dynamicStore;
    CLegacyScene m_scene;
    bool m_initialised = false;
    unsigned m_textureMapCount = 0;
    GLuint m_textureMaps[kMaxTextureMaps] = {};
    unsigned m_mapSize = 0;
    GLuint m_program = 0;
    GLuint m_vertexShader = 0;
    GLuint m_fragmentShader = 0;
    GLint m_textureMapLoc = -1;
    GLint m_textureMapLocs[8] = { -1, -1, -1, -1, -1, -1, -1, -1 };
    GLint m_uniformLoc[UniformCount] = {};
    GLint m_attribLoc[AttribCount] = {};
    GLenum m_frontFace = GL_CW;
  };
}

#endif

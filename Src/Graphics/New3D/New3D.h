#ifndef INCLUDED_GRAPHICS_NEW3D_NEW3D_H
#define INCLUDED_GRAPHICS_NEW3D_NEW3D_H

// The new 3D renderer behind IRender3D. Each frame it walks the Real3D scene
// into viewports with the models to draw, converts models into meshes held in
// one large GL vertex buffer (VROM models once, polygon RAM models every
// frame), and draws the viewports priority by priority into an off-screen
// base layer and two translucent layers with one program that decodes the
// Real3D textures itself; it also measures the line-of-sight values the game
// reads back. Needs an OpenGL 4.1 core context, 4.5 with "QuadRendering".
//
//   New3D.h/.cpp          CNew3D: set-up, IRender3D operations, texture upload
//   New3DFrame.cpp        CNew3D: the frame, its passes per priority, line of
//                         sight and the scroll-fog decision
//   SceneWalk.h/.cpp      CSceneWalk: viewport list, culling nodes, culling,
//                         z range, model cache and vertex stores (no GL)
//   ModelConverter.h/.cpp CModelConverter: models into meshes (no GL)
//   PolyHeader.h/.cpp     CPolygonHeader: the polygon header cursor
//   Model.h               Vertex, Polygon, Mesh, Model, Viewport
//   R3DShader.h/.cpp      CReal3DShader: the program and its uniforms
//   R3DShaderSources.h,   the built-in GLSL: shared fragment text, triangle
//   R3DShaderCommon.cpp,  (4.10) and quad (4.50) variants
//   R3DShaderTriangles.cpp, R3DShaderQuads.cpp
//   R3DFrameBuffers.h/.cpp CLayerFrameBuffers: layers and composite passes
//   R3DScrollFog.h/.cpp   CScrollFog: the scroll-fog layer

#include "Graphics/IRender3D.h"
#include "Graphics/New3D/Model.h"
#include "Graphics/New3D/R3DFrameBuffers.h"
#include "Graphics/New3D/R3DScrollFog.h"
#include "Graphics/New3D/R3DShader.h"
#include "Graphics/New3D/SceneWalk.h"
#include "Graphics/VertexBuffer.h"

#include <GL/glew.h>

#include <mutex>
#include <string>

namespace Util { namespace Config { class Node; } }

namespace New3D
{
  class CNew3D : public IRender3D
  {
  public:
    CNew3D(const Util::Config::Node &config, const std::string &gameName);
    ~CNew3D() override;
    CNew3D(const CNew3D &) = delete;
    CNew3D &operator=(const CNew3D &) = delete;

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

    // For tests: the scene walk of the last frame and the GL objects.
    const CSceneWalk &Scene() const { return m_scene; }
    GLuint TextureSheet() const { return m_textureBuffer; }
    const CLayerFrameBuffers &FrameBuffers() const { return m_r3dFrameBuffers; }
    int VerticesPerPrimitive() const { return m_vertsPerPrim; }

  private:
    void RenderScrollFog();
    void UploadVertices();
    void RenderScene(int priority);
    void DrawMeshes(int priority, bool (*match)(const Mesh &, bool), bool subPass, bool &anyLayered,
                    float nearVal, float farVal);
    void SetRenderStates();
    void DisableRenderStates();
    void ReadLineOfSightOf(int priority);
    bool MeshDrawable(const Mesh &mesh) const;

    const Util::Config::Node &m_config;
    std::string m_gameName;

    int m_vertsPerPrim = 3;
    GLenum m_primType = GL_TRIANGLES;

    const uint16_t *m_textureRAM = nullptr;

    // Line-of-sight values: ReadLineOfSight returns the front array, the
    // frame fills the back one; the pointers swap under the mutex.
    float m_losValues[2][4] = {};
    float *m_losFront = m_losValues[0];
    float *m_losBack = m_losValues[1];
    std::mutex m_losMutex;

    CSceneWalk m_scene;

    // Vertices of the GL buffer that hold this frame's data.
    size_t m_cachedDrawLimit = 0;
    size_t m_dynamicDrawLimit = 0;

    CReal3DShader m_r3dShader;
    CScrollFog m_r3dScrollFog;
    CLayerFrameBuffers m_r3dFrameBuffers;

    GLuint m_textureBuffer = 0;
    GLuint m_vao = 0;
    CVertexBuffer m_vbo;
  };
}

#endif

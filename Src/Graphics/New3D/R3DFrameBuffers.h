#ifndef INCLUDED_GRAPHICS_NEW3D_R3DFRAMEBUFFERS_H
#define INCLUDED_GRAPHICS_NEW3D_R3DFRAMEBUFFERS_H

// CLayerFrameBuffers: the new renderer's off-screen layers. One frame buffer
// holds three colour layers (base, translucent 1, translucent 2) sharing one
// depth-stencil buffer; a second frame buffer keeps a copy of depth and
// stencil between the two translucent layers. Three full-screen programs
// bring the layers onto the window and wipe the translucent layers under
// opaque pixels. Main thread, with the GL context current.

#include "Graphics/Shader.h"

#include <GL/glew.h>

namespace New3D
{
  class CLayerFrameBuffers
  {
  public:
    // Draw targets.
    enum Layer : int
    {
      kBase = 0,
      kTrans1 = 1,
      kTrans2 = 2,
      kAllTrans = 3,  // both translucent layers
      kAll = 4,       // all three layers
      kScreen = 5     // the window's back buffer
    };

    CLayerFrameBuffers();
    ~CLayerFrameBuffers();
    CLayerFrameBuffers(const CLayerFrameBuffers &) = delete;
    CLayerFrameBuffers &operator=(const CLayerFrameBuffers &) = delete;

    // Creates the layers at that size; true when the frame buffer is complete.
    bool CreateFBO(unsigned width, unsigned height);
    void DestroyFBO();

    // Selects the draw target; nothing when it is the current one.
    void SetFBO(Layer layer);
    Layer CurrentTarget() const { return m_lastLayer; }

    // Copies depth and stencil to the second frame buffer and back.
    void StoreDepth();
    void RestoreDepth();

    // Composites the base layer, then the two translucent layers, onto the
    // window; clears the translucent layers where the base layer has colour.
    void DrawBaseLayer();
    void DrawAlphaLayer();
    void DrawOverTransLayers();

    GLuint FrameBuffer() const { return m_frameBufferID; }
    GLuint LayerTexture(int layer) const { return m_texIDs[layer]; }
    unsigned Width() const { return m_width; }
    unsigned Height() const { return m_height; }

  private:
    void CreateTexture(GLuint &id);
    void BindLayerTextures();
    void DrawQuad();
    void RebindTarget();

    GLuint m_frameBufferID = 0;
    GLuint m_renderBufferID = 0;
    GLuint m_texIDs[3] = {};
    GLuint m_frameBufferIDCopy = 0;
    GLuint m_renderBufferIDCopy = 0;
    Layer m_lastLayer = kScreen;
    unsigned m_width = 0;
    unsigned m_height = 0;

    CShaderProgram m_shaderBase;
    CShaderProgram m_shaderTrans;
    CShaderProgram m_shaderWipe;
    GLuint m_vao = 0;
  };
}

#endif

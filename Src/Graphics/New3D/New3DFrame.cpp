// CNew3D's frame: the walk, the vertex upload, the passes of each priority
// into the layers, the line of sight and the scroll fog.

#include "Graphics/New3D/New3D.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace New3D
{
  namespace
  {
    bool OpaqueMatch(const Mesh &m, bool subPass)
    {
      return !m.translucent && m.layered == subPass;
    }

    bool FirstTranslucentMatch(const Mesh &m, bool subPass)
    {
      return (m.textureAlpha || m.translucent) && m.layered == subPass && !m.secondLayer;
    }

    bool SecondTranslucentMatch(const Mesh &m, bool subPass)
    {
      return (m.textureAlpha || m.translucent) && m.layered == subPass && m.secondLayer;
    }

    // The first viewport, in priority order and then list order, for which
    // `test` holds; null when there is none.
    template <typename Test>
    const Viewport *FirstByPriority(const std::vector<Viewport> &viewports, Test test)
    {
      for (int priority = 0; priority < 4; priority++)
        for (const Viewport &vp : viewports)
          if (vp.priority == priority && test(vp))
            return &vp;
      return nullptr;
    }
  }

  void CNew3D::RenderFrame()
  {
    {
      std::lock_guard<std::mutex> lock(m_losMutex);
      std::swap(m_losFront, m_losBack);
      std::fill(m_losBack, m_losBack + 4, 0.0f);
    }

    // Z ranges, the dynamic store and the last frame's viewports start anew.
    m_scene.WalkFrame();

    RenderScrollFog();
    UploadVertices();

    m_r3dFrameBuffers.SetFBO(CLayerFrameBuffers::kAllTrans);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);

    for (int priority = 0; priority < 4; priority++)
    {
      const auto &viewports = m_scene.Viewports();
      const bool hasModels = std::any_of(viewports.begin(), viewports.end(), [priority](const Viewport &vp) {
        return vp.priority == priority && !vp.models.empty();
      });
      if (hasModels)
        RenderScene(priority);
    }

    m_r3dFrameBuffers.DrawAlphaLayer();
  }

  void CNew3D::UploadVertices()
  {
    m_vbo.Bind(true);

    // The dynamic store is uploaded whole; what the buffer's dynamic part
    // cannot hold is not drawn.
    const std::vector<Vertex> &dynamic = m_scene.DynamicVertices();
    m_dynamicDrawLimit = std::min(dynamic.size(), size_t(kMaxDynamicVertices));
    if (m_dynamicDrawLimit != 0)
      m_vbo.BufferSubData(kDynamicBufferOffset, uint32_t(m_dynamicDrawLimit * sizeof(Vertex)), dynamic.data());

    // The cached store only grows: its new tail is appended. When it has
    // outgrown the buffer's cached part it starts again from nothing; this
    // frame draws only what the buffer held before.
    const std::vector<Vertex> &cached = m_scene.CachedVertices();
    const size_t usedVertices = m_vbo.GetSize() / sizeof(Vertex);
    m_cachedDrawLimit = usedVertices;
    if (!cached.empty() && cached.size() * sizeof(Vertex) != m_vbo.GetSize())
    {
      if (cached.size() < size_t(kMaxCachedVertices) && cached.size() > usedVertices)
      {
        const size_t newVertices = cached.size() - usedVertices;
        if (m_vbo.AppendData(uint32_t(newVertices * sizeof(Vertex)), cached.data() + usedVertices))
          m_cachedDrawLimit = cached.size();
      }
      else
      {
        m_scene.ClearModelCache();
        m_vbo.Reset();
      }
    }

    m_vbo.Bind(false);
  }

  bool CNew3D::MeshDrawable(const Mesh &mesh) const
  {
    if (mesh.vboCount <= 0 || mesh.vboOffset < 0)
      return false;
    const size_t count = size_t(mesh.vboCount);
    if (mesh.vboOffset >= kDynamicVertexBase)
    {
      const size_t first = size_t(mesh.vboOffset - kDynamicVertexBase);
      return first <= m_dynamicDrawLimit && count <= m_dynamicDrawLimit - first;
    }
    const size_t first = size_t(mesh.vboOffset);
    return first <= m_cachedDrawLimit && count <= m_cachedDrawLimit - first;
  }

  void CNew3D::RenderScrollFog()
  {
    const auto &viewports = m_scene.Viewports();
    const Viewport *fogged = FirstByPriority(viewports, [](const Viewport &vp) { return vp.scrollFog != 0.0f; });
    if (fogged == nullptr)
      return;

    const float rgba[4] = { fogged->fogParams[0], fogged->fogParams[1], fogged->fogParams[2], fogged->scrollFog };

    // The layer takes its place and lighting from the first viewport with
    // fog of exactly that colour.
    const Viewport *match = FirstByPriority(viewports, [&rgba](const Viewport &vp) {
      return vp.fogDensity != 0.0f && vp.fogParams[0] == rgba[0] && vp.fogParams[1] == rgba[1] &&
             vp.fogParams[2] == rgba[2];
    });
    if (match == nullptr)
      return;

    m_r3dFrameBuffers.SetFBO(CLayerFrameBuffers::kScreen);
    glViewport(match->viewportX, match->viewportY, match->viewportWidth, match->viewportHeight);
    m_r3dScrollFog.DrawScrollFog(rgba, match->scrollAtt, match->fogAmbient, match->spotFogColor, match->spotEllipse);
  }

  void CNew3D::SetRenderStates()
  {
    m_vbo.Bind(true);
    glBindVertexArray(m_vao);
    m_r3dShader.SetShader(true);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glActiveTexture(GL_TEXTURE0);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);

    glStencilFunc(GL_EQUAL, 0, 0xFF);
    glStencilOp(GL_KEEP, GL_INCR, GL_INCR);
    glStencilMask(0xFF);
  }

  void CNew3D::DisableRenderStates()
  {
    m_vbo.Bind(false);
    glBindVertexArray(0);
    m_r3dShader.SetShader(false);
    glDisable(GL_STENCIL_TEST);
  }

  void CNew3D::DrawMeshes(int priority, bool (*match)(const Mesh &, bool), bool subPass, bool &anyLayered,
                          float nearVal, float farVal)
  {
    for (Viewport &vp : m_scene.Viewports())
    {
      if (vp.priority != priority || vp.models.empty())
        continue;

      m_scene.CalcViewport(vp, nearVal, farVal);
      glViewport(vp.viewportX, vp.viewportY, vp.viewportWidth, vp.viewportHeight);
      m_r3dShader.SetViewportUniforms(&vp);

      for (const Model &model : vp.models)
      {
        if (!model.meshes)
          continue;
        bool modelUniformsSent = false;
        for (const Mesh &mesh : *model.meshes)
        {
          if (mesh.layered)
            anyLayered = true;
          if (!match(mesh, subPass) || !MeshDrawable(mesh))
            continue;
          if (!modelUniformsSent)
          {
            m_r3dShader.SetModelUniforms(&model);
            modelUniformsSent = true;
          }
          m_r3dShader.SetMeshUniforms(&mesh);
          glDrawArrays(m_primType, mesh.vboOffset, mesh.vboCount);
        }
      }
    }
  }

  void CNew3D::RenderScene(int priority)
  {
    const float nearVal = std::fabs(0.96f * m_scene.NearestZ(priority));
    const float farVal = std::fabs(1.05f * m_scene.FarthestZ(priority));
    // Nothing of this priority was seen in front of the eye: the projection
    // would be degenerate, and nothing it drew could be visible.
    if (!std::isfinite(nearVal) || !std::isfinite(farVal))
      return;

    bool subPass = false;
    for (;;)
    {
      bool anyLayered = false;

      m_r3dFrameBuffers.SetFBO(CLayerFrameBuffers::kBase);
      glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
      glClearDepth(1.0);
      glClearStencil(0);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

      SetRenderStates();
      m_r3dShader.DiscardAlpha(true);
      glBindTexture(GL_TEXTURE_2D, m_textureBuffer);
      DrawMeshes(priority, OpaqueMatch, subPass, anyLayered, nearVal, farVal);

      if (!subPass)
        ReadLineOfSightOf(priority);

      DisableRenderStates();

      m_r3dFrameBuffers.DrawOverTransLayers();
      m_r3dFrameBuffers.DrawBaseLayer();

      SetRenderStates();
      glDepthFunc(GL_LESS);
      m_r3dShader.DiscardAlpha(false);
      glBindTexture(GL_TEXTURE_2D, m_textureBuffer);

      m_r3dFrameBuffers.StoreDepth();
      m_r3dFrameBuffers.SetFBO(CLayerFrameBuffers::kTrans1);
      DrawMeshes(priority, FirstTranslucentMatch, subPass, anyLayered, nearVal, farVal);

      m_r3dFrameBuffers.RestoreDepth();
      m_r3dFrameBuffers.SetFBO(CLayerFrameBuffers::kTrans2);
      DrawMeshes(priority, SecondTranslucentMatch, subPass, anyLayered, nearVal, farVal);

      DisableRenderStates();

      if (!anyLayered || subPass)
        break;
      subPass = true;
    }
  }

  void CNew3D::ReadLineOfSightOf(int priority)
  {
    for (const Viewport &vp : m_scene.Viewports())
    {
      if (vp.priority != priority || (vp.losPosX == 0 && vp.losPosY == 0))
        continue;

      const int x = m_scene.DisplayX(vp.losPosX);
      const int y = m_scene.DisplayY(vp.losPosY);
      // Only the first such viewport is examined; a point outside the layers
      // has no depth to read.
      if (x < 0 || y < 0 || unsigned(x) >= m_r3dFrameBuffers.Width() || unsigned(y) >= m_r3dFrameBuffers.Height())
        return;

      float depth = 1.0f;
      glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
      if (depth >= 0.99f && depth < 1.0f)
      {
        // The distance from the depth value, with the priority's z range as
        // the planes; the range is in view space (negative z), the distance
        // is positive.
        const float n = std::fabs(m_scene.NearestZ(priority));
        const float f = std::fabs(m_scene.FarthestZ(priority));
        m_losBack[priority] = 2.0f * n * f / (n + f - (2.0f * depth - 1.0f) * (f - n));
      }
      return;
    }
  }
}

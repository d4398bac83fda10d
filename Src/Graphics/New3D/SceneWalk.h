#ifndef INCLUDED_GRAPHICS_NEW3D_SCENEWALK_H
#define INCLUDED_GRAPHICS_NEW3D_SCENEWALK_H

// CSceneWalk: the CPU side of the new renderer's frame. It walks the Real3D
// scene graph from the viewport list down through culling nodes and pointer
// lists to models, culls nodes by their bounding size against the viewport's
// frustum, converts or shares the models' meshes (keeping the model cache and
// the cached and dynamic vertex stores) and measures per priority the range of
// view-space depth that visible geometry occupies. No GL calls: the renderer
// uploads the stores and draws the viewports it leaves behind.
//
// The scene data is written by the game and may be damaged or cyclic. The
// walk stays bounded: nodes are entered only while the attribute stack has
// room (depth 128), a frame visits at most kMaxNodeVisits culling nodes and
// kMaxViewports viewport list entries, the dynamic store stops taking new
// models once it holds what the GL buffer's dynamic part can draw, and every
// read (viewports, nodes, list words, pointers, model words) costs steps of
// the frame's walk budget. A walk stopped by any limit draws what it reached
// and is reported once per frame.

#include "Graphics/Math/Matrix4.h"
#include "Graphics/Math/NodeAttribStack.h"
#include "Graphics/New3D/Model.h"
#include "Graphics/New3D/ModelConverter.h"
#include "Graphics/Real3DFormat/SceneFormat.h"
#include "Graphics/Real3DFormat/SceneMemory.h"
#include "Graphics/Real3DFormat/WalkBudget.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace New3D
{
  class CSceneWalk
  {
  public:
    static constexpr unsigned kMaxNodeVisits = 1u << 18;
    static constexpr unsigned kMaxViewports = 256;

    // Box states of the attribute stack's top.
    enum BoxState : int
    {
      BoxInside = 0,
      BoxOutside = 1,
      BoxPartial = 2,
      BoxNone = 3
    };

    CSceneWalk();

    void AttachMemory(const Real3DFormat::SceneMemory &memory) { m_memory = memory; }
    const Real3DFormat::SceneMemory &Memory() const { return m_memory; }

    // 0x10, 0x15, 0x20 and 0x21 are kept, anything else becomes 0x10.
    void SetStep(int step);
    int Step() const { return m_step; }
    unsigned NodeWordOffset() const { return m_offset; }
    float VertexFactor() const { return m_vertexFactor; }

    void SetSunClamp(bool enable) { m_sunClamp = enable; }
    void SetSignedShading(bool enable) { m_signedShading = enable; }
    bool SunClamp() const { return m_sunClamp; }
    bool SignedShading() const { return m_signedShading; }

    // 3 vertices per primitive (triangles) or 4 (quads).
    void SetVerticesPerPrimitive(int count) { m_vertsPerPrim = count == 4 ? 4 : 3; }
    int VerticesPerPrimitive() const { return m_vertsPerPrim; }

    // The picture's place inside the window (IRender3D::Init).
    void SetDisplay(unsigned xOffset, unsigned yOffset, unsigned xRes, unsigned yRes, unsigned totalXRes,
                    unsigned totalYRes);

    // Window pixel of a screen x (0 to 496) and of a screen y counted from
    // the top (0 to 384; the window's y runs upwards).
    int DisplayX(int x) const { return int(float(x) * m_xRatio) + int(m_xOffset); }
    int DisplayY(int yFromTop) const { return int(float(384 - yFromTop) * m_yRatio) + int(m_yOffset); }

    // One frame's walk: resets the z ranges, empties the dynamic store and
    // the viewports of the last frame, resets both stacks and walks the
    // viewport list from culling RAM address 0x800000.
    void WalkFrame();

    // The walk's steps, public so that tests can drive them one by one.
    void RenderViewport(uint32_t address);
    void DescendPointer(uint32_t pointer);
    void DescendCullingNode(uint32_t address);
    void DrawModel(uint32_t address);
    void CalcViewport(Viewport &vp, float nearVal, float farVal) const;
    void CalcFrustumPlanes(const float p[16]);
    void ComputeModelZRange(const Model &model);

    // Widens priority `priority`'s z range by z when it lies in front of the eye.
    void AddToZRange(int priority, float z);

    // Results of the walk.
    std::vector<Viewport> &Viewports() { return m_viewports; }
    const std::vector<Viewport> &Viewports() const { return m_viewports; }
    float NearestZ(int priority) const { return m_zRange[priority & 3][0]; }
    float FarthestZ(int priority) const { return m_zRange[priority & 3][1]; }
    const float (&FrustumPlanes() const)[5][4] { return m_planes; }

    // The vertex stores and the model cache.
    std::vector<Vertex> &DynamicVertices() { return m_dynamicVertices; }
    std::vector<Vertex> &CachedVertices() { return m_cachedVertices; }
    const std::vector<Vertex> &DynamicVertices() const { return m_dynamicVertices; }
    const std::vector<Vertex> &CachedVertices() const { return m_cachedVertices; }
    size_t CachedModelCount() const { return m_modelCache.size(); }
    // Empties the cached store and the model cache (when the store overflows
    // the GL buffer's cached part).
    void ClearModelCache();

    // The vertices of a mesh in the store it lives in; null (and count 0)
    // when its range lies outside the store.
    const Vertex *MeshVertices(const Mesh &mesh, size_t &count) const;

    uint32_t ColourTableAddress() const { return m_colourTableAddress; }

    const CMatrix4 &ModelMatrix() const { return m_modelMat; }
    const CNodeAttribStack &Attribs() const { return m_attribs; }

    // Whether the last frame's walk stopped at one of its limits, and the
    // steps it took.
    bool HitLimit() const { return m_budget.Stopped(); }
    const Real3DFormat::CWalkBudget &Budget() const { return m_budget; }

  private:
    bool HasVisitsLeft();
    bool ConsumeVisit();
    void WalkNode(const Real3DFormat::CullingNode &node);
    int ClassifyBox(float size, float corners[8][4]) const;
    void ConvertModel(Real3DFormat::WordRef model, bool dynamic, MeshList &meshes);

    Real3DFormat::SceneMemory m_memory;
    int m_step = Real3DFormat::kStep10;
    unsigned m_offset = 2;
    float m_vertexFactor = 1.0f / 128.0f;
    bool m_sunClamp = true;
    bool m_signedShading = true;
    int m_vertsPerPrim = 3;

    float m_xRatio = 0.0f, m_yRatio = 0.0f;
    unsigned m_xOffset = 0, m_yOffset = 0, m_xRes = 0, m_yRes = 0, m_totalXRes = 0, m_totalYRes = 0;

    Real3DFormat::WordRef m_matrixBase; // the current viewport's matrix table
    uint32_t m_colourTableAddress = Real3DFormat::kInitialColourTableAddress;

    CNodeAttribStack m_attribs;
    CMatrix4 m_modelMat;

    std::vector<Viewport> m_viewports;
    std::vector<Vertex> m_dynamicVertices;
    std::vector<Vertex> m_cachedVertices;
    std::unordered_map<uint32_t, std::shared_ptr<MeshList>> m_modelCache;
    CModelConverter m_converter;

    float m_planes[5][4] = {};
    float m_zRange[4][2] = {};
    int m_currentPriority = 0;

    // Nodes of sibling chains still to be walked (see DescendCullingNode).
    std::vector<Real3DFormat::CullingNode> m_chain;
    unsigned m_visits = 0;
    Real3DFormat::CWalkBudget m_budget;
  };
}

#endif

#ifndef INCLUDED_GRAPHICS_LEGACY3D_SCENE_H
#define INCLUDED_GRAPHICS_LEGACY3D_SCENE_H

// The legacy renderer's view of the Real3D scene: the attached memories, the
// board step, the texture sheets, both model caches and the walk of the
// scene graph that queues models on the caches' draw lists (SceneWalk.cpp).
// No OpenGL here: matrices are computed on the host, textures reach the GL
// maps through the sheets' writer, and lists are drawn by the ISceneDrawer.
//
// Every walk is bounded: culling nodes nest at most 575 deep (siblings
// count), pointer lists 3 deep, each pass visits a limited number of nodes
// and list words, viewport lists end at a repeated viewport or after
// kMaxViewports, models are converted within a per-frame polygon budget, and
// every read (viewports, nodes, list words, model references and polygons)
// costs steps of the frame's walk budget. A walk stopped by one of these
// budgets draws what it reached and is reported once per frame; the depth
// limits end their branch silently.

#include "Graphics/Legacy3D/ModelCache.h"
#include "Graphics/Legacy3D/Textures.h"
#include "Graphics/Math/Matrix4.h"
#include "Graphics/Real3DFormat/SceneMemory.h"
#include "Graphics/Real3DFormat/WalkBudget.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Legacy3D
{
  // Draws what the caches have queued: static opaque, dynamic opaque,
  // static translucent, dynamic translucent.
  class ISceneDrawer
  {
  public:
    virtual void DrawQueuedLists() = 0;

  protected:
    ~ISceneDrawer() = default;
  };

  class CLegacyScene
  {
  public:
    static constexpr int kMaxNodeDepth = 575;
    static constexpr int kMaxListDepth = 3;
    static constexpr unsigned kMaxViewports = 1024;
    // Culling nodes and pointer-list words one pass may visit.
    static constexpr uint32_t kPassVisitBudget = 1u << 18;
    // Polygons that may be converted (or scanned for a cache) per frame.
    static constexpr uint32_t kFramePolygonBudget = 1u << 21;

    explicit CLegacyScene(ISceneDrawer &drawer);
    CLegacyScene(const CLegacyScene &) = delete;
    CLegacyScene &operator=(const CLegacyScene &) = delete;

    // Board step; anything but 0x10, 0x15, 0x20 and 0x21 is taken as 0x10.
    void SetStep(int step);
    void AttachMemory(const uint32_t *cullingRAMLow, const uint32_t *cullingRAMHigh, const uint32_t *polygonRAM,
                      const uint32_t *vrom, const uint16_t *textureRAM);
    // Tests attach smaller regions.
    void AttachMemory(const Real3DFormat::SceneMemory &memory);
    // The picture's place in the window (Init's geometry).
    void SetGeometry(unsigned xOffset, unsigned yOffset, unsigned xRes, unsigned yRes, unsigned totalXRes,
                     unsigned totalYRes);

    // Start of a frame: one-shot reports cleared, the dynamic cache emptied,
    // the walk budget renewed.
    void BeginFrame();
    // One priority pass: both draw lists reset and the viewport list at
    // 0x800000 walked for `pass`; the caller draws the lists afterwards.
    void WalkPass(int pass, bool wideScreen);

    // The recursive walk.
    void DrawViewportList(uint32_t address, int pass, bool wideScreen);
    void WalkNodePointer(uint32_t pointer);
    void WalkCullingNode(uint32_t address);
    void WalkNodeList(uint32_t address);
    void EmitModel(uint32_t address);
    void LoadViewportMatrices(uint32_t address);
    void ApplyNodeMatrix(unsigned index);

    CLegacyModelCache &StaticCache() { return m_staticCache; }
    CLegacyModelCache &DynamicCache() { return m_dynamicCache; }
    const CLegacyModelCache &StaticCache() const { return m_staticCache; }
    const CLegacyModelCache &DynamicCache() const { return m_dynamicCache; }
    CLegacyTextures &Textures() { return m_textures; }
    CErrorReports &Reports() { return m_reports; }
    // This frame's walk budget: steps taken and whether the walk stopped.
    const Real3DFormat::CWalkBudget &Budget() const { return m_budget; }

    int Step() const { return m_step; }
    unsigned NodeWordOffset() const { return m_nodeWordOffset; }
    float VertexFactor() const { return m_vertexFactor; }
    uint32_t ColourTableBase() const { return m_colourTableBase; }
    const float *ModelView() const { return m_modelView.Data(); }
    const float *Projection() const { return m_projection.Data(); }
    const ViewportValues &CurrentViewport() const { return m_viewport; }

  private:
    struct TextureOffsetState
    {
      int x = 0;
      int y = 0;
      int page = 0;
      uint16_t word = 0;
    };

    void PushModelView();
    void PopModelView();
    // Word 5 of matrix 0 of the viewport being walked (0 without a matrix table).
    float WindingFactor() const;
    ConversionContext Context();
    void QueueViewport();
    // The cache a VROM model goes to; null when the budget ended the scan.
    CLegacyModelCache *ChooseCache(Real3DFormat::WordRef data);
    bool Visit(uint32_t cost);

    ISceneDrawer &m_drawer;
    int m_step = 0x10;
    unsigned m_nodeWordOffset = 2;
    float m_vertexFactor = 1.0f / 128.0f;
    Real3DFormat::SceneMemory m_memory;
    CErrorReports m_reports;
    Real3DFormat::CWalkBudget m_budget;
    Real3DFormat::WordRef m_matrixBase;
    ViewportValues m_viewport;   // lighting, fog, spotlight and GL viewport of the current viewport
    int m_listDepth = 0;
    int m_nodeDepth = 0;
    TextureOffsetState m_texOffset;
    uint32_t m_colourTableBase = 1024;
    float m_xRatio = 1.0f;
    float m_yRatio = 1.0f;
    int m_xOffset = 0;
    int m_yOffset = 0;
    int m_totalXRes = 496;
    int m_totalYRes = 384;
    CMatrix4 m_projection;
    CMatrix4 m_modelView;
    std::vector<std::array<float, 16>> m_modelViewStack;
    std::vector<uint32_t> m_viewportChain;
    uint32_t m_visitsLeft = 0;
    uint32_t m_polygonsLeft = 0;
    CLegacyTextures m_textures;
    CLegacyModelCache m_staticCache;
    CLegacyModelCache m_dynamicCache;
  };
}

#endif

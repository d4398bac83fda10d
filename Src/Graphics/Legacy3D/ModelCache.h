#ifndef INCLUDED_GRAPHICS_LEGACY3D_MODELCACHE_H
#define INCLUDED_GRAPHICS_LEGACY3D_MODELCACHE_H

// Model caches of the legacy renderer: Real3D models converted once into
// triangles of LegacyVertex, kept in a vertex store (a GL buffer in the
// renderer), found again by model address and texture offset word, and
// queued per priority pass on an opaque and a translucent draw list.
//
//   ModelCache.cpp         set-up, lookup, entries, draw lists
//   PolygonConversion.cpp  polygons and vertices into LegacyVertex
//
// Nothing here calls OpenGL: the store is reached through IVertexStore, and
// the renderer draws the lists (CLegacy3D::FlushDrawList).

#include "Graphics/Legacy3D/TextureRefSet.h"
#include "Graphics/Real3DFormat/SceneMemory.h"
#include "Util/Result.h"

#include <cstdint>
#include <memory>

namespace Legacy3D
{
  class CLegacyTextures;

  // One vertex as the shader program reads it (stride 104 bytes).
  struct LegacyVertex
  {
    float position[3];
    float normal[3];
    float colour[3];
    float transLevel;
    float lightEnable;
    float specular;
    float shininess;
    float fogIntensity;
    float texCoord[2];
    float subTexture[4]; // x, y in the texture map, width, height
    float texParams[4];  // textured, contour (+1/-1), mirror u, mirror v
    float texFormat;
    float texMap;
  };
  static_assert(sizeof(LegacyVertex) == 104, "vertex layout is 26 floats");

  // Float offsets of the vertex fields, as the renderer binds them.
  namespace VertexField
  {
    constexpr unsigned Position = 0, Normal = 3, Colour = 6, TransLevel = 9, LightEnable = 10, Specular = 11,
                       Shininess = 12, FogIntensity = 13, TexCoord = 14, SubTexture = 16, TexParams = 20,
                       TexFormat = 24, TexMap = 25;
  }

  constexpr uint32_t kVertexBytes = sizeof(LegacyVertex);

  enum ListIndex : unsigned
  {
    OpaqueList = 0,
    TranslucentList = 1
  };

  enum class FrontFace : uint8_t
  {
    Clockwise,
    CounterClockwise,
    CullingOff
  };

  // Per-frame one-shot error messages.
  class CErrorReports
  {
  public:
    enum Bit : uint32_t
    {
      LocalBufferOverflow = 1,
      ModelTooLarge = 2
    };

    void Clear() { m_bits = 0; }
    // Logs the message unless this bit was reported already this frame;
    // always FAIL.
    Result Report(Bit bit, const char *format, ...);
    uint32_t Bits() const { return m_bits; }

  private:
    uint32_t m_bits = 0;
  };

  // The per-viewport values a viewport draw item captures.
  struct ViewportValues
  {
    float lighting[6] = {};    // sun x, y, z; diffuse, ambient, 0
    float spotEllipse[4] = {};
    float spotRange[2] = {};
    float spotColour[3] = {};
    float fogColour[3] = {};
    float fogDensity = 0.0f;
    float fogStart = 0.0f;
    int viewport[4] = {};      // GL viewport x, y, width, height
  };

  struct DrawItem
  {
    bool isViewport = false;
    float matrix[16] = {};     // projection (viewport item) or model-view (model item)
    ViewportValues viewport;   // viewport items
    uint32_t firstVertex = 0;  // model items
    uint32_t vertexCount = 0;
    FrontFace frontFace = FrontFace::Clockwise;
    bool useStencil = false;
    const DrawItem *next = nullptr;
  };

  struct CachedModel
  {
    uint32_t firstVertex[2] = {}; // per list, in vertices from the store's start
    uint32_t vertexCount[2] = {};
    uint32_t address = 0;
    CachedModel *next = nullptr;  // older entry of the same address
    uint16_t texOffsetWord = 0;
    bool useStencil = false;
    CTextureRefSet textureRefs;
  };

  // Where a cache keeps its vertices.
  class IVertexStore
  {
  public:
    // Makes the store's buffer, for static or per-frame contents.
    virtual void Create(bool dynamic) = 0;
    // Gives the buffer `bytes` bytes of storage; false when refused.
    virtual bool Allocate(uint32_t bytes) = 0;
    virtual void Upload(uint32_t offset, uint32_t bytes, const void *data) = 0;
    virtual void Destroy() = 0;

  protected:
    ~IVertexStore() = default;
  };

  // What conversion reads of the renderer's walk state.
  struct ConversionContext
  {
    const Real3DFormat::SceneMemory *memory = nullptr;
    float vertexFactor = 1.0f / 128.0f;
    uint32_t colourTableBase = 1024;
    int texOffsetX = 0;
    int texOffsetY = 0;
    int texPage = 0;             // 0 or 1024
    float windingFactor = 0.0f;  // word 5 of matrix 0 of the viewport walked
    CLegacyTextures *textures = nullptr;
    CErrorReports *reports = nullptr;
  };

  class CLegacyModelCache
  {
  public:
    // A model of more polygons than this cannot be drawn from the local
    // buffers anyway; conversion gives up on it instead of reading on.
    static constexpr unsigned kMaxModelPolygons = 65536;

    CLegacyModelCache() = default;
    ~CLegacyModelCache() { ReleaseModelCache(); }
    CLegacyModelCache(const CLegacyModelCache &) = delete;
    CLegacyModelCache &operator=(const CLegacyModelCache &) = delete;

    // Sizes in vertices, entries and draw items; the store must outlive the
    // cache's use. FAIL (logged) when the store or memory cannot be had.
    Result SetUpModelCache(IVertexStore *store, uint32_t maxVertices, uint32_t minVertices, uint32_t maxModels,
                           uint32_t lookupSize, uint32_t maxDrawItems, bool isDynamic);
    void ReleaseModelCache();
    void EmptyModelCache();
    void ResetDrawList();

    CachedModel *FindCacheEntry(uint32_t address, uint16_t texOffsetWord) const;
    // Converts the model at `data`; null when there is no data, the cache is
    // full or the model does not fit (the caller flushes, empties and tries
    // again).
    CachedModel *BuildCacheEntry(uint32_t address, uint16_t texOffsetWord, Real3DFormat::WordRef data,
                                 const ConversionContext &context);

    // A viewport item on both lists (projection matrix and viewport values).
    Result QueueDrawItem(const ViewportValues &viewport, const float projection[16]);
    // A model item per non-empty list of the entry.
    Result QueueDrawItem(const CachedModel &entry, const float modelView[16], float windingFactor);

    const DrawItem *ListHead(unsigned list) const { return m_listHead[list & 1]; }

    bool IsDynamic() const { return m_isDynamic; }
    bool IsSetUp() const { return m_models != nullptr; }
    uint32_t BufferBytes() const { return m_bufferBytes; }
    uint32_t UsedBytes() const { return m_usedBytes; }
    uint32_t ModelCount() const { return m_modelCount; }
    uint32_t DrawItemCount() const { return m_drawItemCount; }
    uint32_t LocalCapacity() const { return m_localCapacity; }
    // Polygons read by the last BuildCacheEntry.
    uint32_t LastPolygonCount() const { return m_lastPolygonCount; }

    // Front face of a model item drawn with model-view matrix m.
    static FrontFace FrontFaceOf(const float m[16], float windingFactor);

  private:
    struct Vertex
    {
      float position[3] = {};
      float normal[3] = {};
      float shade = 0.0f;
      float u = 0.0f;
      float v = 0.0f;
    };

    void OpenCacheEntry();
    CachedModel *CloseCacheEntry(uint32_t address, uint16_t texOffsetWord, bool useStencil);
    void AbandonCacheEntry();
    bool StorePolygon(const uint32_t h[7], const Vertex *v, unsigned vertexCount, unsigned list,
                      const float faceNormal[3], const ConversionContext &context);
    void StoreVertex(const LegacyVertex &polygonValues, const uint32_t h[7], const Vertex &v, float normalSign,
                     unsigned list);
    void PolygonValues(const uint32_t h[7], const ConversionContext &context, LegacyVertex &out) const;
    DrawItem *AppendItem(unsigned list);

    bool m_isDynamic = false;
    uint32_t m_bufferBytes = 0;
    uint32_t m_usedBytes = 0;
    IVertexStore *m_store = nullptr;
    uint32_t m_localCapacity = 0;
    uint32_t m_localCount[2] = {};
    std::unique_ptr<LegacyVertex[]> m_localVertices[2];
    uint32_t m_maxModels = 0;
    uint32_t m_modelCount = 0;
    std::unique_ptr<CachedModel[]> m_models;
    uint32_t m_lookupSize = 0;
    std::unique_ptr<int16_t[]> m_lookup;
    uint32_t m_lastPolygonCount = 0;
    uint32_t m_maxDrawItems = 0;
    uint32_t m_drawItemCount = 0;
    std::unique_ptr<DrawItem[]> m_drawItems;
    const DrawItem *m_listHead[2] = {};
    DrawItem *m_listTail[2] = {};
  };
}

#endif

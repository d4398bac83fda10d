/*
 * Keeps the books of a model cache: it sizes the vertex store, finds converted models by address
 * and texture offset word, and strings draw items onto an opaque and a translucent list.
 * SetUpModelCache has to succeed before models can be built or items queued. The lookup table maps
 * an address to its newest entry, from which older ones are chained. Both lists take their items
 * from one shared array. EmptyModelCache makes vertices, entries and items reusable while keeping
 * the memory; ReleaseModelCache gives it all back.
 */
#include "Graphics/Legacy3D/ModelCache.h"

#include "Util/Logger.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

namespace Legacy3D
{
  Result CErrorReports::Report(Bit bit, const char *format, ...)
  {
    if (m_bits & bit)
      return FAIL;
    m_bits |= bit;
    // Text beyond 4095 characters is cut off. The finished text is passed through "%s" so that a
    // percent sign in it is not read as a format.
    char message[4096];
    va_list vl;
    va_start(vl, format);
    std::vsnprintf(message, sizeof(message), format, vl);
    va_end(vl);
    return ErrorLog("%s", message);
  }

  Result CLegacyModelCache::SetUpModelCache(IVertexStore *store, uint32_t maxVertices, uint32_t minVertices,
                                            uint32_t maxModels, uint32_t lookupSize, uint32_t maxDrawItems,
                                            bool isDynamic)
  {
    ReleaseModelCache();
    m_isDynamic = isDynamic;
    m_store = store;
    const char *kind = isDynamic ? "dynamic" : "static";
    if (store == nullptr || minVertices == 0)
      return ErrorLog("OpenGL was unable to provide a %s vertex buffer.", kind);

    store->Create(isDynamic);
    const uint64_t step = uint64_t(minVertices) * kVertexBytes;
    uint64_t size = std::min<uint64_t>(uint64_t(maxVertices) * kVertexBytes, UINT32_MAX);
    bool allocated = false;
    // Asks for the largest buffer first and comes down by minVertices at a time. With maxVertices
    // 10 and minVertices 4 it tries 1040 and 624 bytes; 208 is less than one step of 416, so the
    // loop ends and 416 is tried once below. The condition also keeps the unsigned subtraction
    // from wrapping.
    while (size >= step)
    {
      if (store->Allocate(uint32_t(size)))
      {
        allocated = true;
        break;
      }
      size -= step;
    }
    if (!allocated)
    {
      size = step;
      allocated = step <= UINT32_MAX && store->Allocate(uint32_t(size));
    }
    if (!allocated)
    {
      ReleaseModelCache();
      return ErrorLog("OpenGL was unable to provide a %s vertex buffer.", kind);
    }
    m_bufferBytes = uint32_t(size);
    const double megabytes = double(m_bufferBytes) / 1048576.0;
    DebugLog("%s vertex buffer size: %1.2f MB", isDynamic ? "Dynamic" : "Static", megabytes);
    InfoLog("%s vertex buffer size: %1.2f MB", isDynamic ? "Dynamic" : "Static", megabytes);

    // Entry indices are kept in 16-bit lookup slots.
    maxModels = std::min<uint32_t>(maxModels, INT16_MAX);
    m_localCapacity = minVertices;
    m_maxModels = maxModels;
    m_lookupSize = lookupSize;
    m_maxDrawItems = maxDrawItems;
    m_localVertices[0].reset(new (std::nothrow) LegacyVertex[minVertices]);
    m_localVertices[1].reset(new (std::nothrow) LegacyVertex[minVertices]);
    m_models.reset(new (std::nothrow) CachedModel[maxModels]);
    m_lookup.reset(new (std::nothrow) int16_t[lookupSize]);
    m_drawItems.reset(new (std::nothrow) DrawItem[maxDrawItems]);
    if (!m_localVertices[0] || !m_localVertices[1] || !m_models || !m_lookup || !m_drawItems)
    {
      ReleaseModelCache();
      return ErrorLog("Insufficient memory for model cache.");
    }
    // The whole table is filled here because EmptyModelCache resets just the slots of existing
    // entries, and there are none yet.
    std::fill_n(m_lookup.get(), lookupSize, int16_t(-1));
    EmptyModelCache();
    return OK;
  }

  void CLegacyModelCache::ReleaseModelCache()
  {
    if (m_store != nullptr)
      m_store->Destroy();
    m_store = nullptr;
    m_localVertices[0].reset();
    m_localVertices[1].reset();
    m_models.reset();
    m_lookup.reset();
    m_drawItems.reset();
    m_bufferBytes = m_usedBytes = 0;
    m_localCapacity = 0;
    m_localCount[0] = m_localCount[1] = 0;
    m_maxModels = m_modelCount = 0;
    m_lookupSize = 0;
    m_maxDrawItems = m_drawItemCount = 0;
    m_listHead[0] = m_listHead[1] = nullptr;
    m_listTail[0] = m_listTail[1] = nullptr;
  }

  void CLegacyModelCache::EmptyModelCache()
  {
    m_usedBytes = 0;
    m_localCount[0] = m_localCount[1] = 0;
    // Going through the entries makes the cost follow the number of models, not the table size. It
    // has to happen before m_modelCount is zeroed.
    for (uint32_t i = 0; i < m_modelCount; i++)
      m_lookup[m_models[i].address] = -1;
    m_modelCount = 0;
    // Queued items refer to vertex ranges that the next models will overwrite.
    ResetDrawList();
  }

  void CLegacyModelCache::ResetDrawList()
  {
    m_drawItemCount = 0;
    m_listHead[0] = m_listHead[1] = nullptr;
    m_listTail[0] = m_listTail[1] = nullptr;
  }

  CachedModel *CLegacyModelCache::FindCacheEntry(uint32_t address, uint16_t texOffsetWord) const
  {
    if (address >= m_lookupSize)
      return nullptr;
    const int16_t slot = m_lookup[address];
    if (slot < 0)
      return nullptr;
    // Entries of one address differ in their texture offset word; the newest is met first.
    for (CachedModel *entry = &m_models[slot]; entry != nullptr; entry = entry->next)
      if (entry->texOffsetWord == texOffsetWord)
        return entry;
    return nullptr;
  }

  DrawItem *CLegacyModelCache::AppendItem(unsigned list)
  {
    // There is no bounds check here: both QueueDrawItem overloads make sure of two free items
    // first.
    DrawItem *item = &m_drawItems[m_drawItemCount++];
    item->next = nullptr;
    if (m_listTail[list] != nullptr)
      m_listTail[list]->next = item;
    else
      m_listHead[list] = item;
    m_listTail[list] = item;
    return item;
  }

  Result CLegacyModelCache::QueueDrawItem(const ViewportValues &viewport, const float projection[16])
  {
    if (m_drawItems == nullptr || m_drawItemCount + 2 > m_maxDrawItems)
      return FAIL;
    for (unsigned list = 0; list < 2; list++)
    {
      DrawItem *item = AppendItem(list);
      item->isViewport = true;
      std::memcpy(item->matrix, projection, sizeof(item->matrix));
      item->viewport = viewport;
    }
    return OK;
  }

  Result CLegacyModelCache::QueueDrawItem(const CachedModel &entry, const float modelView[16], float windingFactor)
  {
    // Two free items are required even if one list of the entry is empty, so a failure leaves both
    // lists untouched.
    if (m_drawItems == nullptr || m_drawItemCount + 2 > m_maxDrawItems)
      return FAIL;
    const FrontFace face = FrontFaceOf(modelView, windingFactor);
    for (unsigned list = 0; list < 2; list++)
    {
      if (entry.vertexCount[list] == 0)
        continue;
      DrawItem *item = AppendItem(list);
      item->isViewport = false;
      std::memcpy(item->matrix, modelView, sizeof(item->matrix));
      item->firstVertex = entry.firstVertex[list];
      item->vertexCount = entry.vertexCount[list];
      item->useStencil = entry.useStencil;
      item->frontFace = face;
    }
    return OK;
  }

  FrontFace CLegacyModelCache::FrontFaceOf(const float m[16], float windingFactor)
  {
    // Upper-left 3 x 3, element (r, c) at m[4c + r].
    const float m00 = m[0], m01 = m[4], m02 = m[8];
    const float m10 = m[1], m11 = m[5], m12 = m[9];
    const float m20 = m[2], m21 = m[6], m22 = m[10];
    const float det = m00 * (m11 * m22 - m12 * m21) - m01 * (m10 * m22 - m12 * m20) + m02 * (m10 * m21 - m11 * m20);
    if (det == 0.0f)
      return FrontFace::CullingOff;
    const float d = m00 * m11 - m01 * m10;
    // As d is squared, t has the opposite sign of windingFactor * det. The identity with factor 1
    // gives t = -1, counter-clockwise; mirroring x makes det -1 and t = 1, clockwise. A zero d or
    // factor gives zero and turns culling off.
    const float t = -(d * d) * windingFactor / det;
    if (std::isnan(t) || t == 0.0f)
      return FrontFace::CullingOff;
    return t > 0.0f ? FrontFace::Clockwise : FrontFace::CounterClockwise;
  }
}

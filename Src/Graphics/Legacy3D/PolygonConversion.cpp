// Conversion of a Real3D model (polygon headers h0-h6 and their new vertices)
// into triangles of LegacyVertex in a cache's local buffers, and the upload
// of a finished model into the cache's store.

#include "Graphics/Legacy3D/ModelCache.h"
#include "Graphics/Legacy3D/Textures.h"
#include "Graphics/Real3DFormat/ModelFormat.h"

#include <cmath>
#include <cstring>

namespace Legacy3D
{
  namespace
  {
    struct TextureRect
    {
      unsigned format, x, y, width, height;
    };

    // Texture of a polygon in the sheet, before the sheet's place in its map
    // is added. Width and height codes 6 and 7 give 2048 and 4096 texels,
    // which are never converted.
    TextureRect PolygonTexture(const uint32_t h[7], const ConversionContext &c)
    {
      TextureRect t;
      t.format = (h[6] >> 7) & 7;
      // Steps of 64 texels plus an optional 32, wrapped at 2048: an offset of 0, a field of 3 and
      // the extra bit set give 224. A negative offset also wraps correctly, because 2048 divides
      // the unsigned range.
      t.x = (unsigned(c.texOffsetX) + 64 * (h[4] & 0x1F) + 32 * ((h[5] >> 7) & 1)) % 2048;
      // The row wraps inside a page of 1024 rows, and the page bit is flipped by texPage. With
      // texOffsetY 1000 and a field of 1, the row is 1032 % 1024 = 8; a clear page bit with
      // texPage 1024 then gives y = 1032, a set one y = 8.
      t.y = ((unsigned(c.texOffsetY) + 32 * (h[5] & 0x1F)) % 1024) + ((1024 * ((h[4] >> 6) & 1)) ^ unsigned(c.texPage));
      t.width = 32u << ((h[3] >> 3) & 7);
      t.height = 32u << (h[3] & 7);
      return t;
    }

    // For formats 1 and 3 the bit tested here is the same one that sends the polygon to the
    // translucent list in BuildCacheEntry.
    bool IsContour(const uint32_t h[7])
    {
      const unsigned format = (h[6] >> 7) & 7;
      return (h[6] & 0x80000000) || format == 7 || (format == 1 && (h[6] & 2)) || (format == 3 && (h[6] & 4));
    }

    void Cross(const float a[3], const float b[3], float out[3])
    {
      out[0] = a[1] * b[2] - a[2] * b[1];
      out[1] = a[2] * b[0] - a[0] * b[2];
      out[2] = a[0] * b[1] - a[1] * b[0];
    }
  }

  // Prepares the slot after the last finished entry without counting it. m_modelCount and the
  // lookup table change only in CloseCacheEntry, so an abandoned model leaves nothing to be found
  // and its slot is used again.
  void CLegacyModelCache::OpenCacheEntry()
  {
    m_localCount[0] = m_localCount[1] = 0;
    CachedModel &entry = m_models[m_modelCount];
    entry.textureRefs.Clear();
    entry.vertexCount[0] = entry.vertexCount[1] = 0;
    entry.next = nullptr;
    entry.useStencil = false;
    entry.firstVertex[0] = entry.firstVertex[1] = m_usedBytes / kVertexBytes;
  }

  void CLegacyModelCache::AbandonCacheEntry()
  {
    // The space the unfinished model took is given back.
    CachedModel &entry = m_models[m_modelCount];
    m_usedBytes = entry.firstVertex[0] * kVertexBytes;
    m_localCount[0] = m_localCount[1] = 0;
    entry.textureRefs.Clear();
  }

  // Places the opaque vertices first and the translucent ones right behind them, which is possible
  // only now that the opaque count is known. A model starting at vertex 300 with 12 opaque and 6
  // translucent vertices gets ranges starting at 300 and 312. m_usedBytes already includes them,
  // as StoreVertex counts while storing.
  CachedModel *CLegacyModelCache::CloseCacheEntry(uint32_t address, uint16_t texOffsetWord, bool useStencil)
  {
    const uint32_t index = m_modelCount++;
    CachedModel &entry = m_models[index];
    entry.firstVertex[1] = entry.firstVertex[0] + m_localCount[0];
    for (unsigned list = 0; list < 2; list++)
    {
      entry.vertexCount[list] = m_localCount[list];
      if (m_localCount[list] != 0 && m_store != nullptr)
        m_store->Upload(entry.firstVertex[list] * kVertexBytes, m_localCount[list] * kVertexBytes,
                        m_localVertices[list].get());
    }
    entry.address = address;
    entry.texOffsetWord = texOffsetWord;
    entry.useStencil = useStencil;
    // The new entry goes to the front of the chain for its address. The index fits 16 bits because
    // SetUpModelCache limits the number of models.
    const int16_t older = m_lookup[address];
    entry.next = older >= 0 ? &m_models[older] : nullptr;
    m_lookup[address] = int16_t(index);
    m_localCount[0] = m_localCount[1] = 0;
    return &entry;
  }

  // Walks the polygons one by one: reads the header, chooses a list, deals with the texture,
  // gathers the vertices and hands them to StorePolygon. The entry is published by CloseCacheEntry
  // at the end; any failure on the way abandons the whole model, so a partly converted one is
  // never found.
  CachedModel *CLegacyModelCache::BuildCacheEntry(uint32_t address, uint16_t texOffsetWord,
                                                  Real3DFormat::WordRef data, const ConversionContext &context)
  {
    m_lastPolygonCount = 0;
    if (!IsSetUp() || !data.IsValid() || m_modelCount >= m_maxModels || address >= m_lookupSize)
      return nullptr;

    OpenCacheEntry();
    CachedModel &entry = m_models[m_modelCount];
    // Stays true only while each polygon that takes part has bit 0x08 of h[6] set; one without it
    // settles the matter for the whole model.
    bool stencil = true;
    // Vertices of the previous polygon that a polygon may reuse; zero at the
    // start of a model.
    Vertex previous[4] = {};
    unsigned polygons = 0;
    Real3DFormat::WordRef pos = data;

    while (pos.IsValid())
    {
      uint32_t h[7];
      for (unsigned i = 0; i < 7; i++)
        h[i] = pos.Word(i);
      if (h[6] == 0)
        break;
      m_lastPolygonCount = ++polygons;
      if (polygons > kMaxModelPolygons)
      {
        AbandonCacheEntry();
        return nullptr;
      }

      const unsigned format = (h[6] >> 7) & 7;
      const unsigned count = (h[0] & 0x40) ? 4 : 3;
      unsigned list;
      // For formats 1 and 3 their own bit decides alone, whatever 0x800000 says. For the others a
      // clear 0x800000 means translucent, and formats 4 and 7 are translucent regardless.
      if (format == 1)
        list = (h[6] & 0x02) ? TranslucentList : OpaqueList;
      else if (format == 3)
        list = (h[6] & 0x04) ? TranslucentList : OpaqueList;
      else
        list = (!(h[6] & 0x800000) || format == 4 || format == 7) ? TranslucentList : OpaqueList;

      // Luminous untextured translucent polygons neither take part in the
      // stencil decision nor use a texture.
      if (!((h[6] & 0x10000) && !(h[6] & 0x400) && !(h[6] & 0x800000)))
      {
        stencil = stencil && (h[6] & 0x08);
        if ((h[6] & 0x400) && context.textures != nullptr)
        {
          const TextureRect t = PolygonTexture(h, context);
          // A dynamic cache has its textures converted during the build. A static one notes them
          // in the entry's reference set, and converts at once only when Insert returns false.
          if (m_isDynamic)
            context.textures->UnpackTexture(t.format, t.x, t.y, t.width, t.height);
          else if (!entry.textureRefs.Insert(t.format, t.x, t.y, t.width, t.height))
            context.textures->UnpackTexture(t.format, t.x, t.y, t.width, t.height);
        }
      }

      const float faceNormal[3] = { Real3DFormat::FaceNormalComponent(h[1]), Real3DFormat::FaceNormalComponent(h[2]),
                                    Real3DFormat::FaceNormalComponent(h[3]) };

      Vertex v[4] = {};
      unsigned slot = 0;
      // Reused vertices are packed to the front in bit order, and new ones fill the rest. For a
      // quad with low bits 1010, previous[1] and previous[3] become v[0] and v[1], two vertices of
      // four words are read, and the next header lies at word 7 + 8 = 15.
      for (unsigned k = 0; k < 4; k++)
        if (h[0] & (1u << k))
          v[slot++] = previous[k];
      // Without the bit, coordinates count eighths of a unit: a stored 100 becomes 12.5.
      const float uvScale = (h[1] & 0x40) ? 1.0f : 0.125f;
      unsigned read = 0;
      for (; slot < count; slot++, read++)
      {
        const Real3DFormat::VertexData d = Real3DFormat::ReadVertex(pos.Offset(7 + 4 * read));
        Vertex &out = v[slot];
        out.position[0] = float(d.x) * context.vertexFactor;
        out.position[1] = float(d.y) * context.vertexFactor;
        out.position[2] = float(d.z) * context.vertexFactor;
        const float n[3] = { float(d.nx), float(d.ny), float(d.nz) };
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // A zero normal stays zero instead of being divided by its length.
        for (unsigned i = 0; i < 3; i++)
          out.normal[i] = length > 0.0f ? n[i] / length : 0.0f;
        // The x component of the normal doubles as a fixed shade, with -128 giving 0 and 127
        // giving 1. StoreVertex decides which of the two readings is used.
        out.shade = (float(d.nx) + 128.0f) / 255.0f;
        out.u = float(d.u) * uvScale;
        out.v = float(d.v) * uvScale;
      }
      const Real3DFormat::WordRef next = pos.Offset(7 + 4 * read);

      // A polygon with both bits set is not stored and leaves previous as it was. Its new vertices
      // still had to be read to find the next header.
      if ((h[0] & 0x300) != 0x300)
      {
        std::memcpy(previous, v, sizeof(previous));
        if (!StorePolygon(h, v, count, list, faceNormal, context))
        {
          AbandonCacheEntry();
          return nullptr;
        }
      }
      if (h[1] & 0x04)
        break;
      pos = next;
    }

    // A model without stored polygons also gets an entry, with zero counts. Later lookups find it,
    // and QueueDrawItem adds nothing for it.
    return CloseCacheEntry(address, texOffsetWord, stencil);
  }

  // Computes what all vertices of a polygon share, so that StorePolygon does it once and
  // StoreVertex merely copies it. Position, normal, light enable and texture coordinates are left
  // zero for those two to fill in.
  void CLegacyModelCache::PolygonValues(const uint32_t h[7], const ConversionContext &c, LegacyVertex &out) const
  {
    std::memset(&out, 0, sizeof(out));
    if (h[1] & 0x02)
    {
      out.colour[0] = float((h[4] >> 24) & 0xFF) / 255.0f;
      out.colour[1] = float((h[4] >> 16) & 0xFF) / 255.0f;
      out.colour[2] = float((h[4] >> 8) & 0xFF) / 255.0f;
    }
    else
    {
      // The colour is a 12-bit index into the colour table; without scene memory it comes out
      // black.
      const uint32_t rgb = c.memory != nullptr
                             ? Real3DFormat::ColourTableEntry(*c.memory, c.colourTableBase, (h[4] >> 8) & 0xFFF)
                             : 0;
      out.colour[0] = float((rgb >> 16) & 0xFF) / 255.0f;
      out.colour[1] = float((rgb >> 8) & 0xFF) / 255.0f;
      out.colour[2] = float(rgb & 0xFF) / 255.0f;
    }

    out.transLevel = (h[6] & 0x800000) ? 1.0f : float((h[6] >> 18) & 0x1F) / 31.0f;
    if (h[0] & 0x80)
    {
      out.specular = float((h[0] >> 26) & 0x3F) / 63.0f;
      // The two bits give 2, 4, 8 or 16. Polygons without specular get -1, which lies outside that
      // range.
      out.shininess = std::exp2(float(((h[6] >> 5) & 3) + 1));
    }
    else
    {
      out.specular = 0.0f;
      out.shininess = -1.0f;
    }
    // Five bits are divided by 15, not 31, so the result can exceed 1: 15 gives 1.0 and 31 about
    // 2.07.
    out.fogIntensity = float((h[6] >> 11) & 0x1F) / 15.0f;

    const TextureRect t = PolygonTexture(h, c);
    const TextureSheet *sheet = c.textures != nullptr ? c.textures->FormatSheet(t.format) : nullptr;
    // The sheet's offset turns a position in the sheet into one in its texture map. With no sheet,
    // the position stands as it is, in map 0.
    out.subTexture[0] = float(t.x + (sheet != nullptr ? sheet->xOffset : 0));
    out.subTexture[1] = float(t.y + (sheet != nullptr ? sheet->yOffset : 0));
    out.subTexture[2] = float(t.width);
    out.subTexture[3] = float(t.height);
    out.texParams[0] = (h[6] & 0x400) ? 1.0f : 0.0f;
    out.texParams[1] = IsContour(h) ? 1.0f : -1.0f;
    out.texParams[2] = float((h[2] >> 1) & 1);
    out.texParams[3] = float(h[2] & 1);
    out.texFormat = float(t.format);
    out.texMap = float(sheet != nullptr ? sheet->mapNumber : 0);
  }

  bool CLegacyModelCache::StorePolygon(const uint32_t h[7], const Vertex *v, unsigned vertexCount, unsigned list,
                                       const float faceNormal[3], const ConversionContext &context)
  {
    // Twelve is the most a polygon can produce: a double-sided quad makes four triangles. The same
    // room is asked for a single triangle, so with a capacity of 100 a list holding 87 vertices is
    // accepted and one holding 88 is refused.
    if (m_localCount[list] + 12 >= m_localCapacity)
    {
      if (context.reports != nullptr)
        context.reports->Report(CErrorReports::LocalBufferOverflow, "Overflow in local vertex buffer!");
      return false;
    }
    // m_usedBytes covers both lists of the open model, so passing this check also guarantees room
    // for the upload in CloseCacheEntry.
    if (uint64_t(m_usedBytes) + 12 * kVertexBytes >= m_bufferBytes)
      return false;

    LegacyVertex values;
    PolygonValues(h, context, values);
    std::memcpy(values.normal, faceNormal, sizeof(values.normal));

    const Vertex &a = v[0], &b = v[1], &c = v[2], &d = v[3];
    float ab[3], cb[3], cross[3];
    for (unsigned i = 0; i < 3; i++)
    {
      ab[i] = a.position[i] - b.position[i];
      cb[i] = c.position[i] - b.position[i];
    }
    Cross(ab, cb, cross);
    // Compares the winding of a, b, c with the face normal. With b at the origin, a on +x, c on
    // +y, normal (0, 0, 1) and factor 1, the cross product is (0, 0, 1) and s is -1, so the order
    // is reversed. A zero result keeps the given order.
    const float s = (cross[0] * faceNormal[0] + cross[1] * faceNormal[1] + cross[2] * faceNormal[2]) *
                    -context.windingFactor;
    const bool quad = vertexCount == 4;
    const bool doubleSided = (h[1] & 0x10) != 0;

    auto triangle = [&](const Vertex &p, const Vertex &q, const Vertex &r, float sign) {
      StoreVertex(values, h, p, sign, list);
      StoreVertex(values, h, q, sign, list);
      StoreVertex(values, h, r, sign, list);
    };

    if (s >= 0.0f)
    {
      triangle(a, b, c, 1.0f);
      // The back face repeats the triangle in the opposite order with its normal negated.
      if (doubleSided)
        triangle(c, b, a, -1.0f);
      if (quad)
      {
        // A quad is split along the diagonal from a to c, in both winding cases.
        triangle(a, c, d, 1.0f);
        if (doubleSided)
          triangle(a, d, c, -1.0f);
      }
    }
    else
    {
      triangle(c, b, a, 1.0f);
      if (doubleSided)
        triangle(a, b, c, -1.0f);
      if (quad)
      {
        triangle(a, d, c, 1.0f);
        if (doubleSided)
          triangle(a, c, d, -1.0f);
      }
    }
    return true;
  }

  // Appends one vertex to the local buffer of its list. It does not check for room; StorePolygon
  // has done so for the whole polygon.
  void CLegacyModelCache::StoreVertex(const LegacyVertex &polygonValues, const uint32_t h[7], const Vertex &v,
                                      float normalSign, unsigned list)
  {
    LegacyVertex &out = m_localVertices[list][m_localCount[list]];
    out = polygonValues;
    std::memcpy(out.position, v.position, sizeof(out.position));

    float intensity = 1.0f;
    // The first match wins: luminous polygons are unlit at full intensity, then come vertex
    // normals, then the fixed shade, and otherwise the face normal that StorePolygon put into the
    // shared values.
    if (h[6] & 0x10000)
    {
      out.normal[0] = out.normal[1] = out.normal[2] = 0.0f;
      out.lightEnable = 0.0f;
    }
    else if (h[1] & 0x08)
    {
      std::memcpy(out.normal, v.normal, sizeof(out.normal));
      out.lightEnable = 1.0f;
    }
    else if (h[1] & 0x20)
    {
      intensity = v.shade;
      out.lightEnable = 0.0f;
    }
    else
      out.lightEnable = 1.0f; // the face normal, already in place
    for (float &n : out.normal)
      n = (h[1] & 0x20) ? 0.0f : n * normalSign;

    // In the first case the intensity replaces the polygon's colour, in the second it scales it. A
    // shade of 0.5 on (1, 0.5, 0) gives (0.5, 0.5, 0.5) or (0.5, 0.25, 0).
    if ((h[6] & 0x400) && (h[4] & 0x80))
      out.colour[0] = out.colour[1] = out.colour[2] = intensity;
    else
      for (float &c : out.colour)
        c *= intensity;

    out.texCoord[0] = v.u;
    out.texCoord[1] = v.v;

    m_localCount[list]++;
    // Store space is claimed while the vertex is still local; AbandonCacheEntry resets the count
    // if the model fails.
    m_usedBytes += kVertexBytes;
  }
}

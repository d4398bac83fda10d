/*
 * Turns the polygons of a Real3D model into GL vertices, sorted into one mesh per render state.
 * CacheModel first walks the model to count what the budget allows, then walks it again to convert
 * each polygon, collecting vertices in the group that FindGroup returns for its state hash. At the
 * end the groups are appended to the vertex store and their meshes to the list. A polygon may
 * reuse corners of the one before it, kept in m_prev and m_prevTexCoords, so polygons must be
 * converted in model order.
 */
#include "Graphics/New3D/ModelConverter.h"

#include "Graphics/Math/Vec3.h"

#include <algorithm>

namespace New3D
{
  namespace
  {
    // Room reserved per mesh group: the whole model's triangle count, but no
    // more than this many vertices, so that a garbage model with a huge run
    // of polygons cannot make every group reserve a huge block.
    constexpr size_t kMaxGroupReserve = 1 << 16;

    // Joins the values of one corner with the face normal and colour, which are the same for all
    // corners of the polygon.
    Vertex MakeVertex(const PolyVertex &v, const Polygon &p)
    {
      Vertex out;
      std::copy(std::begin(v.pos), std::end(v.pos), out.pos);
      std::copy(std::begin(v.normal), std::end(v.normal), out.normal);
      out.texcoords[0] = v.texcoords[0];
      out.texcoords[1] = v.texcoords[1];
      out.fixedShade = v.fixedShade;
      std::copy(std::begin(p.faceNormal), std::end(p.faceNormal), out.faceNormal);
      std::copy(std::begin(p.faceColour), std::end(p.faceColour), out.colour);
      return out;
    }

    // Averages two corners for EmitPolygon; the averaged normal is not brought back to unit
    // length.
    PolyVertex Midpoint(const PolyVertex &a, const PolyVertex &b)
    {
      PolyVertex m;
      for (int i = 0; i < 3; i++)
      {
        m.pos[i] = (a.pos[i] + b.pos[i]) * 0.5f;
        m.normal[i] = (a.normal[i] + b.normal[i]) * 0.5f;
      }
      m.pos[3] = 1.0f;
      m.texcoords[0] = (a.texcoords[0] + b.texcoords[0]) * 0.5f;
      m.texcoords[1] = (a.texcoords[1] + b.texcoords[1]) * 0.5f;
      m.fixedShade = (a.fixedShade + b.fixedShade) * 0.5f;
      return m;
    }

    // Compares exactly, without a tolerance, and ignores normals and texture coordinates.
    bool SamePosition(const PolyVertex &a, const PolyVertex &b)
    {
      return a.pos[0] == b.pos[0] && a.pos[1] == b.pos[1] && a.pos[2] == b.pos[2];
    }
  }

  // Without a texture the texture fields keep their zero defaults. The vertex range is not set
  // here; CacheModel fills it in once the group is complete.
  Mesh CModelConverter::MeshState(const CPolygonHeader &ph)
  {
    Mesh m;
    if (ph.TexEnabled())
    {
      m.format = ph.TexFormat();
      m.x = ph.X();
      m.y = ph.Y();
      m.width = ph.TexWidth();
      m.height = ph.TexHeight();
      m.wrapModeU = ph.TexUWrapMode();
      m.wrapModeV = ph.TexVWrapMode();
      m.inverted = ph.TextureInverted();
      m.microTexture = ph.MicroTexture();
      m.microTextureID = ph.MicroTextureID();
      m.microTextureScale = ph.MicroTextureScale();
    }
    m.textured = ph.TexEnabled();
    m.translucent = ph.PolyAlpha();
    m.textureAlpha = ph.TextureAlpha();
    m.alphaTest = ph.AlphaTest();
    m.stencilMasked = ph.StencilPoly();
    m.layered = ph.Layered();
    m.secondLayer = ph.AlphaTranslucent();
    m.colourTranslator = ph.TranslatorMap();
    m.fixedShading = ph.FixedShading();
    m.lighting = ph.LightEnabled();
    m.specular = ph.SpecularEnabled();
    m.shininess = ph.Shininess();
    m.specularValue = ph.SpecularValue();
    m.fogIntensity = ph.LightModifier();
    return m;
  }

  // Appends exactly four vertices per polygon when verticesPerPrimitive is 4. Any other value
  // gives triangles: corners 0, 1, 2 and, for a quad, also 0, 2, 3.
  void CModelConverter::EmitPolygon(const Polygon &p, int verticesPerPrimitive, std::vector<Vertex> &out)
  {
    if (verticesPerPrimitive != 4)
    {
      out.push_back(MakeVertex(p.v[0], p));
      out.push_back(MakeVertex(p.v[1], p));
      out.push_back(MakeVertex(p.v[2], p));
      if (p.number == 4)
      {
        out.push_back(MakeVertex(p.v[0], p));
        out.push_back(MakeVertex(p.v[2], p));
        out.push_back(MakeVertex(p.v[3], p));
      }
      return;
    }

    // A triangle is padded to four corners with the middle of the edge between corners 2 and 0,
    // which leaves its outline unchanged.
    PolyVertex v[4] = { p.v[0], p.v[1], p.v[2], p.v[3] };
    if (p.number == 4)
    {
      // Coinciding corners would leave the quad's interpolation undefined;
      // the second of the first such pair moves halfway to the next corner.
      for (int i = 0; i < 4; i++)
      {
        // The indices wrap round: if corners 3 and 0 coincide, corner 0 moves halfway to corner 1.
        const int a = i, b = (i + 1) & 3, c = (i + 2) & 3;
        if (SamePosition(v[a], v[b]))
        {
          v[b] = Midpoint(v[b], v[c]);
          break;
        }
      }
    }
    else
      v[3] = Midpoint(v[0], v[2]);
    for (int i = 0; i < 4; i++)
      out.push_back(MakeVertex(v[i], p));
  }

  // Returns the group for a state hash, starting one from this polygon's header if the hash is
  // new. Only the first m_groupCount entries of m_groups belong to the current model; later ones
  // are left from earlier models and are reused.
  CModelConverter::Group &CModelConverter::FindGroup(uint64_t key, const CPolygonHeader &ph, size_t reserve)
  {
    auto it = m_groupIndex.find(key);
    if (it != m_groupIndex.end())
      return m_groups[it->second];
    if (m_groupCount == m_groups.size())
      m_groups.emplace_back();
    Group &g = m_groups[m_groupCount];
    m_groupIndex.emplace(key, m_groupCount);
    m_groupCount++;
    g.mesh = MeshState(ph);
    // Drops an earlier model's vertices but keeps their storage for reuse.
    g.verts.clear();
    g.verts.reserve(reserve);
    return g;
  }

  // Appends to store and meshes without clearing them, so several models can share one store. A
  // null model adds nothing, and a null budget means no limit.
  void CModelConverter::CacheModel(Real3DFormat::WordRef model, const Real3DFormat::SceneMemory &memory,
                                   const ConversionSettings &settings, std::vector<Vertex> &store, int storeBase,
                                   MeshList &meshes, Real3DFormat::CWalkBudget *budget)
  {
    if (!model)
      return;

    // The polygons to convert (all of them, or those the budget allows) and
    // their triangles.
    CPolygonHeader ph(model);
    size_t polygons = 0;
    size_t triangles = 0;
    // Walks a copy of the header, so that ph still stands at the first polygon for the second
    // pass.
    for (CPolygonHeader p(ph); !p.EndOfModel();)
    {
      if (budget != nullptr && !budget->Take(p.Words()))
        break;
      polygons++;
      triangles += p.NumVerts() == 4 ? 2 : 1;
      if (!p.NextPoly())
        break;
    }
    // A model of 100 quads has 200 triangles and reserves 600 vertices per group. This is only a
    // hint: double-sided polygons can need more, and the vector then grows.
    const size_t reserve = std::min(3 * triangles, kMaxGroupReserve);

    m_groupCount = 0;
    m_groupIndex.clear();
    Group *current = nullptr;
    uint64_t lastKey = 0;
    bool haveKey = false;

    for (size_t converted = 0; converted < polygons && !ph.EndOfModel(); converted++)
    {
      const uint64_t key = ph.StateHash();
      // haveKey is needed because a hash could equal lastKey's starting value of 0. It also
      // ensures that the first polygon sets current.
      const bool keyChanged = !haveKey || key != lastKey;
      if (keyChanged)
      {
        current = &FindGroup(key, ph, reserve);
        lastKey = key;
        haveKey = true;
      }
      const Mesh &mesh = current->mesh;

      Polygon p{};
      p.number = ph.NumVerts();
      const float uvScale = ph.UVScale();
      ph.FaceNormal(p.faceNormal);
      // Raw coordinates, u in the upper and v in the lower 16 bits, kept so that a following
      // polygon can scale them for its own texture.
      uint32_t texCoords[4] = {};

      // Shared vertices come first, in the order of their flags. A polygon
      // flagged to share more vertices than it has keeps only the first ones.
      int slot = 0;
      // The flag index picks the previous polygon's corner while slot packs the results: with
      // flags 0 and 2 set, corners 0 and 2 land in slots 0 and 1.
      for (int i = 0; i < 4 && slot < p.number; i++)
      {
        if (!ph.SharedVertex(i))
          continue;
        p.v[slot] = m_prev.v[i];
        texCoords[slot] = m_prevTexCoords[i];
        // The copied coordinates were scaled for the previous state's texture. With a scale of 1,
        // a raw u of 128 is 2.0 on a texture 64 wide but 1.0 on one 128 wide.
        if (keyChanged && mesh.textured)
        {
          p.v[slot].texcoords[0] = float(texCoords[slot] >> 16) * uvScale / float(mesh.width);
          p.v[slot].texcoords[1] = float(texCoords[slot] & 0xFFFF) * uvScale / float(mesh.height);
        }
        slot++;
      }

      // Colour, from the header or the colour table (VROM models too).
      if (ph.ColourInHeader())
        ph.Colour(p.faceColour);
      else
      {
        const uint32_t entry = Real3DFormat::ColourTableEntry(memory, settings.colourTableAddress, ph.ColourIndex());
        // An entry of 0xFF8040 gives the bytes 255, 128 and 64.
        p.faceColour[0] = uint8_t(entry >> 16);
        p.faceColour[1] = uint8_t(entry >> 8);
        p.faceColour[2] = uint8_t(entry);
      }
      p.faceColour[3] = ph.Transparency();

      const bool smooth = ph.SmoothShading();
      const bool fixedShading = ph.FixedShading();
      // Shared corners arrive with normals from the previous polygon, so flat shading has to
      // replace them with this face's normal.
      if (!smooth)
      {
        for (int i = 0; i < slot; i++)
          std::copy(std::begin(p.faceNormal), std::end(p.faceNormal), p.v[i].normal);
      }

      // The stored vertices fill the remaining slots.
      const Real3DFormat::WordRef data = ph.StartOfData();
      // n counts stored vertices separately from slot: a quad that shares two corners reads stored
      // vertices 0 and 1 into slots 2 and 3.
      for (int n = 0; slot < p.number; n++, slot++)
      {
        const Real3DFormat::VertexData vd =
          Real3DFormat::ReadVertex(data.Offset(size_t(n) * Real3DFormat::kVertexWords));
        PolyVertex &v = p.v[slot];
        v.pos[0] = float(vd.x) * settings.vertexFactor;
        v.pos[1] = float(vd.y) * settings.vertexFactor;
        v.pos[2] = float(vd.z) * settings.vertexFactor;
        v.pos[3] = 1.0f;
        if (smooth)
        {
          v.normal[0] = Real3DFormat::VertexNormalComponent(vd.nx);
          v.normal[1] = Real3DFormat::VertexNormalComponent(vd.ny);
          v.normal[2] = Real3DFormat::VertexNormalComponent(vd.nz);
        }
        else
          std::copy(std::begin(p.faceNormal), std::end(p.faceNormal), v.normal);
        // With fixed shading, nx is read as the shade value, whether or not it also serves as a
        // normal component.
        v.fixedShade = fixedShading ? Real3DFormat::ShadeValue(vd.nx, settings.signedShading) : 0.0f;
        // Recorded for untextured polygons too, since a textured one may share this corner next.
        texCoords[slot] = uint32_t(vd.u) << 16 | vd.v;
        if (mesh.textured)
        {
          v.texcoords[0] = float(vd.u) * uvScale / float(mesh.width);
          v.texcoords[1] = float(vd.v) * uvScale / float(mesh.height);
        }
        else
        {
          v.texcoords[0] = 0.0f;
          v.texcoords[1] = 0.0f;
        }
      }

      const bool drawn = !ph.Discard();
      if (drawn && ph.DoubleSided() && p.faceColour[3] != 0)
      {
        // The back copy goes out before the front one and differs only in its negated normals; the
        // corner order stays the same.
        Polygon back = p;
        for (int i = 0; i < p.number; i++)
          Vec3::Negate(back.v[i].normal);
        Vec3::Negate(back.faceNormal);
        EmitPolygon(back, settings.verticesPerPrimitive, current->verts);
      }
      if (drawn && p.faceColour[3] != 0)
        EmitPolygon(p, settings.verticesPerPrimitive, current->verts);

      // Also a polygon that is not drawn may lend its vertices to the next.
      for (int i = 0; i < 4; i++)
      {
        // After a triangle, the fourth corner in m_prev stays as an earlier quad left it.
        if (i < p.number)
        {
          m_prev.v[i] = p.v[i];
          m_prevTexCoords[i] = texCoords[i];
        }
      }
      m_prev.number = p.number;
      std::copy(std::begin(p.faceNormal), std::end(p.faceNormal), m_prev.faceNormal);
      std::copy(std::begin(p.faceColour), std::end(p.faceColour), m_prev.faceColour);

      if (!ph.NextPoly())
        break;
    }

    // Meshes come out in the order in which their states first appeared. A state whose polygons
    // were all undrawn still yields a mesh, with a count of 0.
    for (size_t g = 0; g < m_groupCount; g++)
    {
      Group &group = m_groups[g];
      // Must be taken before the insert below moves the end of the store. With a base of 1,500,000
      // and 300 vertices already stored, the mesh starts at vertex 1,500,300.
      group.mesh.vboOffset = int(store.size()) + storeBase;
      group.mesh.vboCount = int(group.verts.size());
      store.insert(store.end(), group.verts.begin(), group.verts.end());
      meshes.push_back(group.mesh);
    }
  }
}

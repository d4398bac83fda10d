/*
 * Walks the Real3D scene graph once per frame and turns it into a list of viewports, each with the
 * models to draw in it. WalkFrame clears the per-frame state and RenderViewport follows the linked
 * viewport list; from there DescendPointer, DescendCullingNode and WalkNode recurse down to
 * DrawModel, which appends to the newest viewport. The matrix and attribute stacks carry inherited
 * state, and m_budget with the visit count bounds the work when scene data is cyclic or damaged.
 * SetStep and SetDisplay supply values the walk reads, so they belong before WalkFrame.
 */
#include "Graphics/New3D/SceneWalk.h"

#include "Graphics/New3D/PolyHeader.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace New3D
{
  namespace
  {
    // Real3D axes into GL axes: GL x = Real3D y, GL y = -Real3D z,
    // GL z = -Real3D x (column-major).
    constexpr float kCoordinateSystem[16] = {
      0.0f, 0.0f, -1.0f, 0.0f,
      1.0f, 0.0f, 0.0f, 0.0f,
      0.0f, -1.0f, 0.0f, 0.0f,
      0.0f, 0.0f, 0.0f, 1.0f
    };

    // Rounding half up, as the viewport's fixed-point fields are rounded.
    int RoundHalfUp(float v) { return int(std::floor(v + 0.5f)); }

    // Element (row r, column c) is m[4 * c + r], which puts the translation in m[12] to m[14]. The
    // arrays in and out must not overlap, since out is written while in is still being read.
    void Transform(const float m[16], const float in[4], float out[4])
    {
      for (int r = 0; r < 4; r++)
        out[r] = m[r] * in[0] + m[4 + r] * in[1] + m[8 + r] * in[2] + m[12 + r] * in[3];
    }

    // The result is zero or positive on the inner side. It is a true distance only for a unit
    // normal, which CalcFrustumPlanes provides.
    float PlaneDistance(const float plane[4], const float p[3])
    {
      return plane[0] * p[0] + plane[1] * p[1] + plane[2] * p[2] + plane[3];
    }
  }

  CSceneWalk::CSceneWalk()
  {
    // An empty range is stored inverted, nearest at -FLT_MAX and farthest at FLT_MAX, so the first
    // z that AddToZRange accepts replaces both ends.
    for (auto &range : m_zRange)
    {
      range[0] = -FLT_MAX;
      range[1] = FLT_MAX;
    }
  }

  // The other two values are derived from the normalised step, so it is stored first. Models
  // already in the cache were converted under the earlier vertex factor and stay so until
  // ClearModelCache.
  void CSceneWalk::SetStep(int step)
  {
    m_step = Real3DFormat::NormaliseStep(step);
    m_offset = Real3DFormat::NodeWordOffset(m_step);
    m_vertexFactor = Real3DFormat::VertexFactor(m_step);
  }

  void CSceneWalk::SetDisplay(unsigned xOffset, unsigned yOffset, unsigned xRes, unsigned yRes, unsigned totalXRes,
                              unsigned totalYRes)
  {
    m_xOffset = xOffset;
    m_yOffset = yOffset;
    m_xRes = xRes;
    m_yRes = yRes;
    m_totalXRes = totalXRes;
    m_totalYRes = totalYRes;
    // Scale from the 496 x 384 screen that the viewport nodes use to the drawn area: 992 x 768
    // gives 2 on both axes.
    m_xRatio = float(xRes) / 496.0f;
    m_yRatio = float(yRes) / 384.0f;
  }

  // Both go together, because a cached mesh holds an offset into m_cachedVertices and would point
  // at other vertices if just the store were emptied.
  void CSceneWalk::ClearModelCache()
  {
    m_cachedVertices.clear();
    m_modelCache.clear();
  }

  // Offsets from kDynamicVertexBase up refer to this frame's dynamic vertices, lower ones to the
  // cached store. The pointer returned goes stale as soon as that store grows or is cleared.
  const Vertex *CSceneWalk::MeshVertices(const Mesh &mesh, size_t &count) const
  {
    count = 0;
    const bool dynamic = mesh.vboOffset >= kDynamicVertexBase;
    const std::vector<Vertex> &store = dynamic ? m_dynamicVertices : m_cachedVertices;
    const size_t first = size_t(mesh.vboOffset - (dynamic ? kDynamicVertexBase : 0));
    // The count is compared with what is left after first, rather than adding the two, so a huge
    // count cannot wrap round. A negative offset has become a huge first by now, but it is
    // rejected here before it is used.
    if (mesh.vboOffset < 0 || mesh.vboCount < 0 || first > store.size() || store.size() - first < size_t(mesh.vboCount))
      return nullptr;
    count = size_t(mesh.vboCount);
    return store.data() + first;
  }

  // Tests without counting a visit, but reaching the limit also stops the budget, so this is more
  // than a plain query.
  bool CSceneWalk::HasVisitsLeft()
  {
    if (m_visits >= kMaxNodeVisits)
    {
      m_budget.Stop("262144 culling nodes");
      return false;
    }
    return true;
  }

  bool CSceneWalk::ConsumeVisit()
  {
    // The node limit is tested first, so no step is taken for a node that would be refused anyway.
    // A refused node is not counted as a visit.
    if (!HasVisitsLeft() || !m_budget.Take())
      return false;
    m_visits++;
    return true;
  }

  void CSceneWalk::WalkFrame()
  {
    for (auto &range : m_zRange)
    {
      range[0] = -FLT_MAX;
      range[1] = FLT_MAX;
    }
    // The viewports hold meshes that index the dynamic vertices, so both are emptied for a new
    // frame. The cached vertices and the model cache live on from frame to frame.
    m_dynamicVertices.clear();
    m_viewports.clear();
    m_modelMat.ReleaseStack();
    m_modelMat.LoadIdentity();
    m_attribs.Reset();
    m_chain.clear();
    m_visits = 0;
    m_budget.BeginFrame();
    RenderViewport(Real3DFormat::kFirstViewportAddress);
  }

  // View space looks down negative z, so the larger value is the nearer one: -5 followed by -200
  // leaves -5 in range[0] and -200 in range[1]. Points level with or behind the eye are ignored,
  // and the mask keeps the index between 0 and 3.
  void CSceneWalk::AddToZRange(int priority, float z)
  {
    if (z < 0.0f)
    {
      float *range = m_zRange[priority & 3];
      range[0] = std::max(range[0], z);
      range[1] = std::min(range[1], z);
    }
  }

  void CSceneWalk::RenderViewport(uint32_t address)
  {
    unsigned entries = 0;
    while ((address & 0xFFFFFF) != 0)
    {
      const Real3DFormat::WordRef node = m_memory.ResolveCulling(address);
      if (!node)
        return;
      // Disabled viewports are counted too, so a list that links back to itself still comes to an
      // end.
      if (entries++ >= kMaxViewports)
      {
        m_budget.Stop("256 viewports");
        return;
      }
      if (!m_budget.Take())
        return;
      const Real3DFormat::ViewportNode vpn = Real3DFormat::DecodeViewport(node);

      if (!vpn.disabled)
      {
        m_viewports.emplace_back();
        // This reference stays good through the descent below, because the descent adds to
        // vp.models and never to m_viewports.
        Viewport &vp = m_viewports.back();
        vp.models.reserve(2048);
        vp.priority = int(vpn.priority);
        // AddToZRange calls made deeper in the walk file their depths under this priority.
        m_currentPriority = vp.priority;

        vp.x = RoundHalfUp(Real3DFormat::Fixed12_4(vpn.left));
        vp.y = RoundHalfUp(Real3DFormat::Fixed12_4(vpn.top));
        vp.width = RoundHalfUp(Real3DFormat::Fixed14_2(vpn.width));
        vp.height = RoundHalfUp(Real3DFormat::Fixed14_2(vpn.height));

        const Real3DFormat::FrustumTangents tangents = Real3DFormat::ViewportFrustum(vpn);
        vp.angleLeft = tangents.left;
        vp.angleRight = tangents.right;
        vp.angleTop = tangents.top;
        vp.angleBottom = tangents.bottom;
        // CalcFrustumPlanes reads the projection built here, so this call comes first. The side
        // planes do not depend on the 1 and 1000: the frustum's edges scale with the near value,
        // which cancels out.
        CalcViewport(vp, 1.0f, 1000.0f);
        CalcFrustumPlanes(vp.projectionMatrix);

        // Lighting: the sun's Real3D vector in GL axes.
        vp.lightingParams[0] = vpn.sunDirection[1];
        vp.lightingParams[1] = -vpn.sunDirection[2];
        vp.lightingParams[2] = -vpn.sunDirection[0];
        vp.lightingParams[3] = std::clamp(vpn.sunIntensity, 0.0f, 1.0f);
        vp.lightingParams[4] = float(vpn.ambient) / 255.0f;
        vp.lightingParams[5] = 0.0f;
        vp.sunClamp = m_sunClamp;
        vp.intensityClamp = m_step == Real3DFormat::kStep10;
        vp.hardwareStep = m_step;

        // Spotlight ellipse in window pixels, y up.
        const float centreX = Real3DFormat::Fixed13_3(vpn.spotCentreX);
        const float centreY = Real3DFormat::Fixed13_3(vpn.spotCentreY);
        // The size field is a reciprocal: 10 gives 2047 / 10 = 204.7, rounded to 205 pixels of
        // half-width. Sizes 0 and 1 take the full 2047, which also avoids dividing by zero.
        const float halfX = vpn.spotSizeX > 1 ? float(RoundHalfUp(2047.0f / float(vpn.spotSizeX))) : 2047.0f;
        const float halfY = vpn.spotSizeY > 1 ? float(RoundHalfUp(2047.0f / float(vpn.spotSizeY))) : 2047.0f;
        vp.spotEllipse[0] = float(m_xOffset) + centreX * m_xRatio;
        // The node counts y downwards and the window upwards, hence the subtraction from 384. A
        // centre at 100 with a ratio of 2 lands 568 pixels above the offset.
        vp.spotEllipse[1] = float(m_yOffset) + (384.0f - centreY) * m_yRatio;
        vp.spotEllipse[2] = m_xRatio * halfX;
        vp.spotEllipse[3] = m_yRatio * halfY;
        // The node stores the reciprocal of the start distance, so 0.01 starts the spotlight at
        // depth 100.
        vp.spotRange[0] = 1.0f / vpn.spotStartReciprocal;
        vp.spotRange[1] = vpn.spotExtent;
        const Real3DFormat::RGB spot = Real3DFormat::ThreeBitColour(vpn.spotColour);
        const Real3DFormat::RGB spotFog = Real3DFormat::ThreeBitColour(vpn.spotFogColour);
        vp.spotColor[0] = spot.r;
        vp.spotColor[1] = spot.g;
        vp.spotColor[2] = spot.b;
        vp.spotFogColor[0] = spotFog.r;
        vp.spotFogColor[1] = spotFog.g;
        vp.spotFogColor[2] = spotFog.b;

        vp.losPosX = RoundHalfUp(Real3DFormat::Fixed12_4(vpn.lineOfSightX));
        vp.losPosY = RoundHalfUp(Real3DFormat::Fixed12_4(vpn.lineOfSightY));

        const Real3DFormat::FogParams fog = Real3DFormat::ViewportFog(vpn);
        vp.fogParams[0] = fog.colour.r;
        vp.fogParams[1] = fog.colour.g;
        vp.fogParams[2] = fog.colour.b;
        vp.fogDensity = fog.density;
        vp.fogStart = fog.start;
        vp.fogAttenuation = float(vpn.fogAttenuation) / 255.0f;
        vp.fogAmbient = float(vpn.fogAmbient) / 255.0f;
        vp.scrollFog = float(vpn.scrollFogDensity) / 255.0f;
        vp.scrollAtt = float(vpn.scrollFogAttenuation) / 255.0f;

        m_attribs.Reset();

        m_modelMat.LoadMatrix(kCoordinateSystem);
        // Entry 0 of this table is the camera, multiplied onto the axis change. Without a table
        // the axis change stands alone, and WalkNode skips its indexed matrices.
        m_matrixBase = m_memory.ResolveCulling(vpn.matrixTable);
        if (m_matrixBase)
        {
          float camera[16];
          if (Real3DFormat::ReadMatrix(m_matrixBase, 0, camera))
            m_modelMat.MultMatrix(camera);
        }

        // A scene pointer with bit 24 or bit 26 set is not descended into, but the viewport itself
        // stays in the list.
        if ((vpn.scene & 0x05000000) == 0)
          DescendPointer(vpn.scene);
      }

      // Done for disabled viewports as well, so that one of them does not cut off those linked
      // after it.
      address = vpn.next;
      if (address == Real3DFormat::kViewportListEnd)
        return;
    }
  }

  // The low 24 bits are the address and the whole word decides the kind of target. Address 0 means
  // there is nothing below.
  void CSceneWalk::DescendPointer(uint32_t pointer)
  {
    const uint32_t address = pointer & 0xFFFFFF;
    if (address == 0)
      return;
    switch (Real3DFormat::ClassifyPointer(pointer))
    {
    case Real3DFormat::PointerKind::Node:
      DescendCullingNode(address);
      break;
    case Real3DFormat::PointerKind::Model:
      DrawModel(address);
      break;
    case Real3DFormat::PointerKind::List:
    {
      // Entries are visited as they are read: a word with bit 24 set ends
      // the list unused, one with bit 25 set is the last entry. Every word
      // read costs a step, and a spent node budget ends the list at once.
      const Real3DFormat::WordRef list = m_memory.ResolveCulling(address);
      if (!list)
        return;
      // Caps the loop for a list that carries no end mark.
      const size_t limit = list.WordsLeft();
      for (size_t i = 0; i < limit && HasVisitsLeft() && m_budget.Take(); i++)
      {
        const uint32_t word = list.Word(i);
        if (word & 0x01000000)
          break;
        DescendCullingNode(word & 0xFFFFFF);
        if (word & 0x02000000)
          break;
      }
      break;
    }
    case Real3DFormat::PointerKind::None:
      break;
    }
  }

  void CSceneWalk::DescendCullingNode(uint32_t address)
  {
    // Following the pointer costs a step even when the node is refused.
    if (!m_budget.Take() || m_attribs.StackLimit())
      return;

    // A node walks its sibling before its own content, so a chain of siblings
    // is walked from its last member back to the first. The chain is gathered
    // first and then walked backwards, which keeps long (or cyclic) sibling
    // chains off the call stack; the node budget bounds the chain.
    const size_t start = m_chain.size();
    uint32_t next = address;
    for (;;)
    {
      // Running out here ends the gathering, yet the nodes gathered so far are still walked below.
      if (!ConsumeVisit())
        break;
      const Real3DFormat::WordRef ref = m_memory.ResolveCulling(next);
      if (!ref)
        break;
      const Real3DFormat::CullingNode node = Real3DFormat::DecodeCullingNode(ref, m_step);
      if (node.Ignored())
        break;
      m_chain.push_back(node);
      if (node.SiblingSuppressed() || node.NoSibling() || (node.word8 & 0x1FFFFFF) == 0)
        break;
      next = node.SiblingAddress();
    }

    for (size_t i = m_chain.size(); i-- > start;)
    {
      // Copied rather than referenced, because WalkNode can come back into DescendCullingNode,
      // whose push_back may move the storage of m_chain.
      const Real3DFormat::CullingNode node = m_chain[i];
      WalkNode(node);
    }
    m_chain.resize(start);
  }

  // The box is a cube of half-width size about the current matrix's origin. The view-space corners
  // are handed back so that the caller can take their depths.
  int CSceneWalk::ClassifyBox(float size, float corners[8][4]) const
  {
    const float *m = m_modelMat.Data();
    for (int i = 0; i < 8; i++)
    {
      // The bits of i choose the signs: corner 5 is +x, -y, +z.
      const float corner[4] = { (i & 1) ? size : -size, (i & 2) ? size : -size, (i & 4) ? size : -size, 1.0f };
      Transform(m, corner, corners[i]);
    }
    bool allInside = true;
    for (const auto &plane : m_planes)
    {
      int outside = 0;
      for (int i = 0; i < 8; i++)
      {
        if (PlaneDistance(plane, corners[i]) < 0.0f)
          outside++;
      }
      // A box counts as outside only when a single plane has all eight corners behind it. One that
      // misses the view past a corner of the frustum may therefore come out as partial, which
      // costs work but never drops something visible.
      if (outside == 8)
        return BoxOutside;
      if (outside != 0)
        allInside = false;
    }
    return allInside ? BoxInside : BoxPartial;
  }

  void CSceneWalk::WalkNode(const Real3DFormat::CullingNode &node)
  {
    // This address is not on the attribute stack, so it remains in force after the node is left,
    // for whatever is walked next, until another node sets it.
    if (node.SetsColourTable())
      m_colourTableAddress = node.ColourTableAddress();

    // The attribute stack has room: DescendCullingNode checked it, and
    // nothing pushed since is still on it.
    m_attribs.Push();
    NodeAttribs &top = m_attribs.Top();
    if (node.hasExtendedWords)
    {
      if (node.HasModelScale())
        top.modelScale = node.modelScale;
      if (node.HasTextureOffset())
      {
        // Offsets are in units of 32 texels. A word2 of 0x4182 gives x = 3 * 32 = 96, y = 2 * 32 =
        // 64 and page 1.
        top.texOffsetX = int(((node.word2 >> 7) & 0x3F) * 32);
        top.texOffsetY = int((node.word2 & 0x1F) * 32);
        top.page = int((node.word2 >> 14) & 1);
      }
    }

    const bool pushedMatrix = m_modelMat.PushMatrix();
    // Each way out of this method must go through here. The matrix is popped only if the push
    // succeeded, since otherwise the parent's matrix would be taken off.
    auto popBoth = [&] {
      if (pushedMatrix)
        m_modelMat.PopMatrix();
      m_attribs.Pop();
    };

    // Matrix index 0 means that the node has no matrix of its own; entry 0 is the camera, which
    // RenderViewport has already applied.
    if (node.TranslationOnly())
      m_modelMat.Translate(node.translation[0], node.translation[1], node.translation[2]);
    else if (node.MatrixIndex() != 0 && m_matrixBase)
    {
      float matrix[16];
      if (Real3DFormat::ReadMatrix(m_matrixBase, node.MatrixIndex(), matrix))
        m_modelMat.MultMatrix(matrix);
    }

    const float size = node.BoundingSize();
    // Whatever lies in a box that is wholly inside is inside too, so the test is skipped below
    // such a node. Under a partial or untested node, the children are tested afresh.
    if (top.boxState != BoxInside)
    {
      if (!node.BoundingSizeTested())
        top.boxState = BoxNone;
      else
      {
        float corners[8][4];
        top.boxState = ClassifyBox(size, corners);
        // The corners stand in for the depths of the whole subtree, which is why DrawModel leaves
        // out its per-polygon pass in this state.
        if (top.boxState == BoxInside)
        {
          for (const auto &corner : corners)
            AddToZRange(m_currentPriority, corner[2]);
        }
        else if (top.boxState == BoxOutside)
        {
          popBoth();
          return;
        }
      }
    }

    // A node with a bounding size of practically zero draws nothing, though a colour table address
    // it set above still holds.
    if (size > 1e-7f)
    {
      if (node.IndirectChild())
      {
        // Here word7 leads to a word in memory that holds the child's address, so the extra read
        // costs a step of its own.
        const Real3DFormat::WordRef child = m_memory.ResolveCulling(node.word7 & 0xFFFFFF);
        if (!child || !m_budget.Take())
        {
          popBoth();
          return;
        }
        const uint32_t target = child.Word(0) & 0xFFFFFF;
        if (node.IndirectChildIsNode())
          DescendCullingNode(target);
        else
          DrawModel(target);
      }
      else
        DescendPointer(node.ChildPointer());
    }

    popBoth();
  }

  // Picks the vertex store and the offset base as a pair, which MeshVertices relies on to tell the
  // two stores apart. The colour table address is the one in force at this point of the walk, so
  // the call cannot be put off until later.
  void CSceneWalk::ConvertModel(Real3DFormat::WordRef model, bool dynamic, MeshList &meshes)
  {
    ConversionSettings settings;
    settings.vertexFactor = m_vertexFactor;
    settings.signedShading = m_signedShading;
    settings.verticesPerPrimitive = m_vertsPerPrim;
    settings.colourTableAddress = m_colourTableAddress;
    if (dynamic)
      m_converter.CacheModel(model, m_memory, settings, m_dynamicVertices, kDynamicVertexBase, meshes, &m_budget);
    else
      m_converter.CacheModel(model, m_memory, settings, m_cachedVertices, 0, meshes, &m_budget);
  }

  void CSceneWalk::DrawModel(uint32_t address)
  {
    if (m_viewports.empty() || !m_budget.Take())
      return;
    address &= 0xFFFFFF;
    const Real3DFormat::WordRef ref = m_memory.ResolveModel(address);

    // A VROM model can be kept unless it takes colours from the colour
    // table, which the game may change at any time. VROM does not change, so
    // a model found in the cache was cacheable when it was stored. A scan
    // cut short by the budget draws nothing.
    bool cacheable = address > 0xFFFFF;
    auto cached = cacheable ? m_modelCache.find(address) : m_modelCache.end();
    if (cacheable && cached == m_modelCache.end())
    {
      CPolygonHeader ph(ref);
      while (!ph.EndOfModel())
      {
        // The scan costs as many steps as the header has words. Nothing has been added to the
        // viewport yet, so returning here leaves no half-made model behind.
        if (!m_budget.Take(ph.Words()))
          return;
        if (!ph.ColourInHeader())
        {
          cacheable = false;
          break;
        }
        if (!ph.NextPoly())
          break;
      }
    }

    Viewport &vp = m_viewports.back();
    vp.models.emplace_back();
    Model &model = vp.models.back();
    model.dynamic = true;
    model.scale = 1.0f;

    bool convert = true;
    if (cacheable)
    {
      if (cached != m_modelCache.end())
      {
        // The mesh list is shared, not copied, so a model drawn many times is converted once.
        model.meshes = cached->second;
        convert = false;
      }
      else
      {
        model.meshes = std::make_shared<MeshList>();
        m_modelCache.emplace(address, model.meshes);
      }
      model.dynamic = false;
    }
    else
    {
      model.meshes = std::make_shared<MeshList>();
      // What the GL buffer's dynamic part cannot hold would not be drawn.
      if (m_dynamicVertices.size() >= size_t(kMaxDynamicVertices))
      {
        m_budget.Stop("300000 dynamic vertices");
        // The model stays in the viewport with an empty mesh list.
        convert = false;
      }
    }

    // Matrix, texture offsets, page and scale go into the Model and not into the shared mesh list,
    // so one cached list can serve instances placed and textured differently.
    m_modelMat.CopyMatrix(m_modelMat.Data(), model.modelMat);
    const NodeAttribs &top = m_attribs.Top();
    model.textureOffsetX = top.texOffsetX;
    model.textureOffsetY = top.texOffsetY;
    model.page = top.page;
    model.scale = top.modelScale;

    if (convert)
    {
      ConvertModel(ref, model.dynamic, *model.meshes);
      // A cached model cut short by the budget is converted whole another
      // time rather than kept in part.
      if (!model.dynamic && m_budget.Spent())
        m_modelCache.erase(address);
    }

    // This has to follow the conversion, as it reads the vertices which that produced.
    if (top.boxState != BoxInside)
      ComputeModelZRange(model);
  }

  // Clips each polygon to the side planes and records the depths of what remains, so parts off the
  // screen do not stretch the range. The plane through the eye is not needed here, because
  // AddToZRange ignores depths that are not in front.
  void CSceneWalk::ComputeModelZRange(const Model &model)
  {
    if (!model.meshes)
      return;
    const size_t group = size_t(m_vertsPerPrim);
    for (const Mesh &mesh : *model.meshes)
    {
      size_t count = 0;
      const Vertex *verts = MeshVertices(mesh, count);
      if (verts == nullptr)
        continue;
      if (!m_budget.Take(count))
        return;
      // Vertices left over that do not fill a whole primitive are passed over.
      for (size_t first = 0; first + group <= count; first += group)
      {
        // Polygon clipped against the four side planes. A convex polygon
        // gains at most one vertex per plane; a bent quad can gain more, so
        // the buffers are generous and never overrun.
        constexpr int kCapacity = 32;
        float poly[kCapacity][3];
        int n = int(group);
        for (int i = 0; i < n; i++)
        {
          float out[4];
          Transform(model.modelMat, verts[first + size_t(i)].pos, out);
          poly[i][0] = out[0];
          poly[i][1] = out[1];
          poly[i][2] = out[2];
        }
        for (int p = 0; p < 4 && n > 0; p++)
        {
          float clipped[kCapacity][3];
          int m = 0;
          for (int i = 0; i < n && m < kCapacity; i++)
          {
            const float *a = poly[i];
            const float *b = poly[(i + 1) % n];
            const float da = PlaneDistance(m_planes[p], a);
            const float db = PlaneDistance(m_planes[p], b);
            if (da >= 0.0f)
            {
              std::copy(a, a + 3, clipped[m]);
              m++;
            }
            // An edge that crosses the plane adds the crossing point, after its start point if
            // that was inside. This order keeps the outline in sequence for the next plane.
            if ((da >= 0.0f) != (db >= 0.0f) && m < kCapacity)
            {
              // With distances 3 and -1 this gives t = 0.75, three quarters of the way from a to
              // b. One distance is negative and the other is not, so the divisor cannot be zero.
              const float t = da / (da - db);
              for (int k = 0; k < 3; k++)
                clipped[m][k] = a[k] + t * (b[k] - a[k]);
              m++;
            }
          }
          n = m;
          std::copy(&clipped[0][0], &clipped[0][0] + m * 3, &poly[0][0]);
        }
        for (int i = 0; i < n; i++)
          AddToZRange(m_currentPriority, poly[i][2]);
      }
    }
  }

  void CSceneWalk::CalcViewport(Viewport &vp, float nearVal, float farVal) const
  {
    if (farVal > 1e30f)
      farVal = nearVal * 1000000.0f;
    // Keeps far / near at a million or less, for the sake of depth precision: far 1000 with near
    // 0.0001 raises near to 0.001. It must precede the edge calculations below, which scale by
    // nearVal.
    nearVal = std::max(nearVal, farVal / 1000000.0f);

    float l = vp.angleLeft * nearVal;
    float r = vp.angleRight * nearVal;
    const float t = vp.angleTop * nearVal;
    const float b = vp.angleBottom * nearVal;

    // One pixel short of 496 x 384 still counts as full screen.
    const bool fullScreen = vp.x == 0 && vp.y == 0 && vp.width >= 495 && vp.height >= 383;
    if (!fullScreen)
    {
      vp.viewportX = DisplayX(vp.x);
      // GL places a viewport by its lower left corner, so the bottom edge is converted and not the
      // top.
      vp.viewportY = DisplayY(vp.y + vp.height);
      vp.viewportWidth = int(float(vp.width) * m_xRatio);
      vp.viewportHeight = int(float(vp.height) * m_yRatio);
    }
    else
    {
      vp.viewportX = 0;
      vp.viewportY = DisplayY(vp.height);
      vp.viewportWidth = int(m_totalXRes);
      vp.viewportHeight = int(float(vp.height) * m_yRatio);
      // Widen the frustum so that it fills the window's whole width.
      if (m_totalYRes != 0 && m_xRes != 0 && m_yRes != 0)
      {
        // The window's aspect ratio over that of the drawn area: 1920 x 1080 around 1440 x 1080
        // gives 1.333, so an edge at -0.6 moves to -0.8. Equal ratios give 1 and change nothing.
        const float widen = (float(m_totalXRes) / float(m_totalYRes)) / (float(m_xRes) / float(m_yRes));
        l *= widen;
        r *= widen;
      }
    }

    CMatrix4 projection;
    projection.LoadIdentity();
    projection.Frustum(l, r, b, t, nearVal, farVal);
    CMatrix4::CopyMatrix(projection.Data(), vp.projectionMatrix);
  }

  // A point is within the sides when -w <= x <= w and -w <= y <= w after projection. Each of these
  // inequalities, such as w + x >= 0, is a sum or difference of matrix rows and so a plane in view
  // space, with its positive side inwards.
  void CSceneWalk::CalcFrustumPlanes(const float p[16])
  {
    // Rows of the column-major projection matrix.
    auto row = [p](int r, int c) { return p[4 * c + r]; };
    for (int c = 0; c < 4; c++)
    {
      m_planes[0][c] = row(3, c) + row(0, c); // left
      m_planes[1][c] = row(3, c) - row(0, c); // right
      m_planes[2][c] = row(3, c) + row(1, c); // bottom
      m_planes[3][c] = row(3, c) - row(1, c); // top
    }
    for (int i = 0; i < 4; i++)
    {
      const float length = std::sqrt(m_planes[i][0] * m_planes[i][0] + m_planes[i][1] * m_planes[i][1] +
                                     m_planes[i][2] * m_planes[i][2]);
      if (length > 0.0f)
      {
        for (int c = 0; c < 4; c++)
          m_planes[i][c] /= length;
      }
    }
    // The last plane passes through the eye, with distance -z, and not through the near plane.
    // Boxes between the eye and the near value are therefore kept.
    m_planes[4][0] = 0.0f;
    m_planes[4][1] = 0.0f;
    m_planes[4][2] = -1.0f;
    m_planes[4][3] = 0.0f;
  }
}

/*
 * Walks the Real3D viewport list and scene graph in the attached memories and queues the models it
 * meets on the static or dynamic cache, each with its model-view matrix. BeginFrame renews the
 * frame's budgets, then WalkPass runs once per priority. For each viewport of the pass,
 * DrawViewportList sets projection, light and fog, loads the coordinate matrix and follows the
 * root pointer. WalkNodePointer, WalkCullingNode and WalkNodeList recurse from there until
 * EmitModel finds or converts a model. Matrix, texture offset and colour table base travel in
 * members rather than arguments, so the order of saving, walking and restoring decides what each
 * node inherits.
 */
#include "Graphics/Legacy3D/Scene.h"

#include "Graphics/Real3DFormat/ModelFormat.h"
#include "Graphics/Real3DFormat/SceneFormat.h"
#include "Util/Logger.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace Legacy3D
{
  namespace
  {
    // Real3D axes into GL eye axes: x' = y, y' = -z, z' = -x.
    constexpr float kAxes[16] = { 0, 0, -1, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 1 };

    // The projection GLU's perspective function makes, multiplied in.
    void MultPerspective(CMatrix4 &m, double fovy, double aspect, double zNear, double zFar)
    {
      // fovy is the full angle in degrees, halved here: 90 gives a cotangent of 1, so p[5] is 1
      // and, with an aspect of 4/3, p[0] is 0.75.
      const double radians = fovy / 2.0 * 3.14159265358979323846 / 180.0;
      const double deltaZ = zFar - zNear;
      const double sine = std::sin(radians);
      // A degenerate frustum leaves the matrix as it was instead of dividing by zero.
      if (deltaZ == 0.0 || sine == 0.0 || aspect == 0.0)
        return;
      const double cotangent = std::cos(radians) / sine;
      float p[16] = {};
      p[0] = float(cotangent / aspect);
      p[5] = float(cotangent);
      p[10] = float(-(zFar + zNear) / deltaZ);
      p[11] = -1.0f;
      p[14] = float(-2.0 * zNear * zFar / deltaZ);
      m.MultMatrix(p);
    }

    // Squaring ignores the sign, so values of about 0.975 to 1.025 pass in either direction.
    bool OutsideUnit(float v)
    {
      const float square = v * v;
      return square < 0.95f || square > 1.05f;
    }
  }

  // The polygon budget starts full so that a walk before the first BeginFrame can convert models.
  // The stack's reserve covers one push for each level of node depth, so pushes within the limit
  // never reallocate.
  CLegacyScene::CLegacyScene(ISceneDrawer &drawer)
    : m_drawer(drawer), m_polygonsLeft(kFramePolygonBudget)
  {
    m_modelViewStack.reserve(kMaxNodeDepth + 1);
    m_viewportChain.reserve(64);
  }

  void CLegacyScene::SetStep(int step)
  {
    // Normalised first, so that the node layout and the vertex factor below follow from the same
    // accepted step.
    m_step = Real3DFormat::NormaliseStep(step);
    m_nodeWordOffset = Real3DFormat::NodeWordOffset(m_step);
    m_vertexFactor = Real3DFormat::VertexFactor(m_step);
  }

  void CLegacyScene::AttachMemory(const uint32_t *cullingRAMLow, const uint32_t *cullingRAMHigh,
                                  const uint32_t *polygonRAM, const uint32_t *vrom, const uint16_t *textureRAM)
  {
    Real3DFormat::SceneMemory memory;
    memory.cullingRAMLow = cullingRAMLow;
    memory.cullingRAMHigh = cullingRAMHigh;
    memory.polygonRAM = polygonRAM;
    memory.vrom = vrom;
    memory.textureRAM = textureRAM;
    AttachMemory(memory);
  }

  void CLegacyScene::AttachMemory(const Real3DFormat::SceneMemory &memory)
  {
    // The structure is copied but the regions it points to are not, so they must outlive every
    // walk.
    m_memory = memory;
    m_textures.AttachTextureRAM(memory.textureRAM);
  }

  void CLegacyScene::SetGeometry(unsigned xOffset, unsigned yOffset, unsigned xRes, unsigned yRes,
                                 unsigned totalXRes, unsigned totalYRes)
  {
    // Viewports are given in a 496 by 384 picture; a 992 by 768 window picture gives ratios of 2.
    m_xRatio = float(xRes) / 496.0f;
    m_yRatio = float(yRes) / 384.0f;
    m_xOffset = int(xOffset);
    m_yOffset = int(yOffset);
    m_totalXRes = int(totalXRes);
    m_totalYRes = int(totalYRes);
  }

  void CLegacyScene::BeginFrame()
  {
    m_reports.Clear();
    m_budget.BeginFrame();
    // Only the dynamic cache is emptied: its models can depend on state that changes between
    // frames, while static ones are kept.
    m_dynamicCache.EmptyModelCache();
    m_polygonsLeft = kFramePolygonBudget;
  }

  void CLegacyScene::WalkPass(int pass, bool wideScreen)
  {
    m_dynamicCache.ResetDrawList();
    m_staticCache.ResetDrawList();
    DrawViewportList(Real3DFormat::kFirstViewportAddress, pass, wideScreen);
  }

  // Charges the pass's visit limit and the frame's step budget together. Once the pass limit is
  // hit, the counter is set to 0 so that every later visit of the pass fails too.
  bool CLegacyScene::Visit(uint32_t cost)
  {
    if (m_visitsLeft < cost)
    {
      m_visitsLeft = 0;
      m_budget.Stop("262144 culling nodes and pointer-list words in a pass");
      return false;
    }
    if (!m_budget.Take(cost))
      return false;
    m_visitsLeft -= cost;
    return true;
  }

  void CLegacyScene::DrawViewportList(uint32_t address, int pass, bool wideScreen)
  {
    m_visitsLeft = kPassVisitBudget;

    // The list is drawn from its last viewport towards its first. A next
    // word of 0 leaves that viewport and the rest undrawn; a viewport met a
    // second time ends the list rather than looping.
    m_viewportChain.clear();
    uint32_t a = address & 0xFFFFFF;
    for (;;)
    {
      const Real3DFormat::WordRef p = m_memory.ResolveCulling(a);
      if (!p || !m_budget.Take())
        break;
      // Tested only when a further viewport has been read, so a list of exactly 1024 that ends
      // properly is not reported.
      if (m_viewportChain.size() >= kMaxViewports)
      {
        m_budget.Stop("1024 viewports");
        break;
      }
      const uint32_t next = p.Word(1);
      if (next == 0)
        break;
      if (std::find(m_viewportChain.begin(), m_viewportChain.end(), a) != m_viewportChain.end())
        break;
      // Stored before the end marker is tested, so the last viewport is drawn as well: A, then B
      // with the end marker, gives the chain A, B and the drawing order B, A.
      m_viewportChain.push_back(a);
      if (next == Real3DFormat::kViewportListEnd)
        break;
      a = next & 0xFFFFFF;
    }

    for (size_t i = m_viewportChain.size(); i-- > 0;)
    {
      const Real3DFormat::WordRef p = m_memory.ResolveCulling(m_viewportChain[i]);
      // Bits 3 and 4 of word 0 hold the viewport's priority, 0 to 3; other passes pick up the
      // rest.
      if (int((p.Word(0) >> 3) & 3) != pass)
        continue;

      // Projection and GL viewport.
      const int x = int((p.Word(26) >> 4) & 0xFFF);
      const int y = int((p.Word(26) >> 20) & 0xFFF);
      // Size is kept in quarter pixels, width in the low half and height in the high half:
      // 0x060007C0 gives 496 by 384.
      const int w = int((p.Word(20) >> 2) & 0x3FFF);
      const int h = int((p.Word(20) >> 18) & 0x3FFF);
      // Words 14 and 18 are sines of the angles on either side of the view axis; 0.5 and 0.5 give
      // 30 + 30 = 60 degrees.
      const double fovy = (std::asin(double(p.Float(14))) + std::asin(double(p.Float(18)))) * 57.29578;
      m_projection.LoadIdentity();
      int *vp = m_viewport.viewport;
      // A viewport that practically fills the picture is spread over the whole window width. Its
      // aspect is then taken from the window's pixels, so more of the scene shows at the sides and
      // shapes keep their proportions.
      if (wideScreen && x == 0 && y == 0 && w > 494 && h > 382)
      {
        vp[0] = 0;
        vp[1] = int(float(384 - h) * m_yRatio) + m_yOffset;
        vp[2] = m_totalXRes;
        vp[3] = int(float(h) * m_yRatio);
        MultPerspective(m_projection, fovy, double(m_totalXRes) / double(vp[3]), 0.1, 100000.0);
      }
      else
      {
        vp[0] = int(float(x) * m_xRatio) + m_xOffset;
        // Rows count from the top here but from the bottom in GL: y = 0 with h = 192 starts at row
        // 192 when the ratio is 1 and the offset 0.
        vp[1] = int(float(384 - (y + h)) * m_yRatio) + m_yOffset;
        vp[2] = int(float(w) * m_xRatio);
        vp[3] = int(float(h) * m_yRatio);
        MultPerspective(m_projection, fovy, double(w) / double(h), 0.1, 100000.0);
      }

      // Sun and ambient light.
      float *lighting = m_viewport.lighting;
      // Words 5, 6, 4 are the direction's y, z, x. With the signs (1, -1, -1) applied in the
      // vertex shader this is the same axis change as kAxes.
      lighting[0] = p.Float(5);
      lighting[1] = p.Float(6);
      lighting[2] = p.Float(4);
      lighting[3] = p.Float(7);
      lighting[4] = float((p.Word(36) >> 8) & 0xFF) / 255.0f;
      lighting[5] = 0.0f;

      // Spotlight.
      const float sx = float((p.Word(30) >> 3) & 0x1FFF);
      const float sy = float((p.Word(29) >> 3) & 0x1FFF);
      const float sw = float(p.Word(30) >> 16);
      const float sh = float(p.Word(29) >> 16);
      m_viewport.spotEllipse[0] = sx * m_xRatio + float(m_xOffset);
      m_viewport.spotEllipse[1] = float(m_yOffset) + (384.0f - sy) * m_yRatio;
      // The register holds an inverse square, so larger values make a smaller ellipse: 4 gives a
      // half-width of 248 pixels at a ratio of 1.
      m_viewport.spotEllipse[2] = (496.0f / std::sqrt(sw)) * m_xRatio;
      m_viewport.spotEllipse[3] = (384.0f / std::sqrt(sh)) * m_yRatio;
      // Word 33 is the reciprocal of the start depth and word 31 a length: 0.01 and 500 give a
      // range of 100 to 600.
      const float spotStart = 1.0f / p.Float(33);
      m_viewport.spotRange[0] = spotStart;
      m_viewport.spotRange[1] = spotStart + p.Float(31);
      const Real3DFormat::RGB spot = Real3DFormat::ThreeBitColour((p.Word(32) >> 11) & 7);
      m_viewport.spotColour[0] = spot.r;
      m_viewport.spotColour[1] = spot.g;
      m_viewport.spotColour[2] = spot.b;

      // Fog.
      const uint32_t fog = p.Word(34);
      m_viewport.fogColour[0] = float((fog >> 16) & 0xFF) / 255.0f;
      m_viewport.fogColour[1] = float((fog >> 8) & 0xFF) / 255.0f;
      m_viewport.fogColour[2] = float(fog & 0xFF) / 255.0f;
      m_viewport.fogDensity = p.Float(35);
      // The low half is signed, so fog may start behind the eye: 0xFF01 is -255 and gives -1.
      m_viewport.fogStart = float(int16_t(p.Word(37) & 0xFFFF)) / 255.0f;
      // Zero for both makes the shader's fog factor 0, so unusable values turn the fog off.
      if (!std::isfinite(m_viewport.fogDensity) || !std::isfinite(m_viewport.fogStart))
        m_viewport.fogDensity = m_viewport.fogStart = 0.0f;

      // Offsets set by nodes of the previous viewport must not carry over. The colour table base
      // is not reset and stays until a node sets another.
      m_texOffset = TextureOffsetState{};

      LoadViewportMatrices(p.Word(22) & 0xFFFFFF);
      // A viewport whose matrix 0 lacks values near +1 or -1 in these words is skipped before
      // anything is queued for it. One without a matrix table is still walked.
      if (m_matrixBase && (OutsideUnit(m_matrixBase.Float(6)) || OutsideUnit(m_matrixBase.Float(10)) ||
                           OutsideUnit(m_matrixBase.Float(5))))
        continue;

      QueueViewport();
      m_listDepth = 0;
      m_nodeDepth = 0;
      m_modelViewStack.clear();
      WalkNodePointer(p.Word(2));
    }
  }

  // Multiplies from the eye inwards: step scale, axis change, then matrix 0 of the table, so node
  // matrices multiplied in later act on the vertices first. Without a table m_matrixBase is null,
  // which ApplyNodeMatrix and WindingFactor both test.
  void CLegacyScene::LoadViewportMatrices(uint32_t address)
  {
    m_modelView.LoadIdentity();
    if (m_step <= 0x10)
      m_modelView.Scale(1.0f / 2048.0f, 1.0f / 2048.0f, 1.0f / 2048.0f);
    m_modelView.MultMatrix(kAxes);
    m_matrixBase = m_memory.ResolveCulling(address);
    if (!m_matrixBase)
      return;
    float m[16];
    Real3DFormat::ReadMatrix(m_matrixBase, 0, m);
    m_modelView.MultMatrix(m);
  }

  void CLegacyScene::ApplyNodeMatrix(unsigned index)
  {
    if (!m_matrixBase)
      return;
    float m[16];
    Real3DFormat::ReadMatrix(m_matrixBase, index, m);
    m_modelView.MultMatrix(m);
  }

  void CLegacyScene::PushModelView()
  {
    std::array<float, 16> saved;
    CMatrix4::CopyMatrix(m_modelView.Data(), saved.data());
    m_modelViewStack.push_back(saved);
  }

  void CLegacyScene::PopModelView()
  {
    if (m_modelViewStack.empty())
      return;
    m_modelView.LoadMatrix(m_modelViewStack.back().data());
    m_modelViewStack.pop_back();
  }

  float CLegacyScene::WindingFactor() const
  {
    // Without a matrix table the coordinate-system matrix counts as the
    // identity, whose word 5 is 0.
    return m_matrixBase ? m_matrixBase.Float(5) : 0.0f;
  }

  // The top byte chooses the kind of target and the low 24 bits its address: 0x04000100 walks the
  // list at 0x100. Address 0 ends the branch, and unlisted types are ignored.
  void CLegacyScene::WalkNodePointer(uint32_t pointer)
  {
    const uint32_t address = pointer & 0xFFFFFF;
    if (address == 0)
      return;
    switch (pointer >> 24)
    {
    case 0:
      WalkCullingNode(address);
      break;
    case 1:
    case 3:
      EmitModel(address);
      break;
    case 4:
      WalkNodeList(address);
      break;
    default:
      break;
    }
  }

  // Walks the child with this node's matrix, then the sibling with the parent's. Matrix, texture
  // offset and depth are back at their old values on return; a colour table base set here stays in
  // force for whatever is walked next.
  void CLegacyScene::WalkCullingNode(uint32_t address)
  {
    // Following the pointer costs a step even when the node is refused.
    if (!m_budget.Take() || m_nodeDepth >= kMaxNodeDepth || !Visit(1))
      return;
    const Real3DFormat::WordRef p = m_memory.ResolveCulling(address);
    if (!p)
      return;
    // Every early return lies above this line, so the count is always matched by the decrement at
    // the end.
    m_nodeDepth++;

    const unsigned shift = m_nodeWordOffset;
    // Numbers words as in the longer layout: with an offset of 2, w(3) reads word 1 and w(8) word
    // 6. It must not be called with n below the offset, where the unsigned index would wrap.
    auto w = [&p, shift](unsigned n) { return p.Word(n - shift); };
    const uint32_t word0 = p.Word(0);

    // The 20-bit base is put together from three words: bits 0 to 12 from w(3), 13 to 16 from w(7)
    // and 17 to 19 from w(8).
    if (word0 & 0x04)
      m_colourTableBase = (w(3) >> 19) | ((w(7) >> 28) << 13) | (((w(8) >> 25) & 7) << 17);

    const TextureOffsetState saved = m_texOffset;
    // Only the longer layout has this word; in the shorter one word 2 is w(4), the x translation.
    if (shift == 0 && (p.Word(2) & 0x8000))
    {
      const uint32_t word2 = p.Word(2);
      // For example 0xC083 gives x = 32, y = 96, page 1024 and the cache key word 0x4083.
      m_texOffset.x = int(((word2 >> 7) & 0x3F) * 32);
      m_texOffset.y = int((word2 & 0x7F) * 32);
      m_texOffset.page = (word2 & 0x4000) ? 1024 : 0;
      m_texOffset.word = uint16_t(word2 & 0x7FFF);
    }

    PushModelView();
    // A translation takes precedence over a matrix. Index 0 means no node matrix, as matrix 0 is
    // already part of the viewport's.
    if (word0 & 0x10)
      m_modelView.Translate(std::bit_cast<float>(w(4)), std::bit_cast<float>(w(5)), std::bit_cast<float>(w(6)));
    else if (w(3) & 0xFFF)
      ApplyNodeMatrix(w(3) & 0xFFF);

    if (word0 & 0x08)
    {
      // Instance: the child's address is in the word the child pointer names.
      const Real3DFormat::WordRef q = m_memory.ResolveCulling(w(7) & 0xFFFFFF);
      if (q)
      {
        const uint32_t child = q.Word(0) & 0xFFFFFF;
        // The type byte of the child word is masked off, so bit 29 of w(3) alone tells a node from
        // a model.
        if (w(3) & 0x20000000)
          WalkCullingNode(child);
        else
          EmitModel(child);
      }
    }
    else
      WalkNodePointer(w(7));
    // Popped before the sibling is walked, so that it starts from the parent's matrix and not this
    // node's.
    PopModelView();

    // The sibling is walked before the texture offset is restored, so it
    // sees this node's.
    if ((word0 & 7) != 6)
      WalkNodePointer(w(8));

    m_texOffset = saved;
    m_nodeDepth--;
  }

  // Finds the length of the list first, then walks its nodes from the last to the first.
  void CLegacyScene::WalkNodeList(uint32_t address)
  {
    if (!m_budget.Take() || m_listDepth >= kMaxListDepth)
      return;
    const Real3DFormat::WordRef p = m_memory.ResolveCulling(address);
    if (!p)
      return;
    m_listDepth++;

    // The list ends before a word that is 0 or has a type bit set, except
    // that a word with bit 25 set is the last entry.
    size_t count = 0;
    const size_t limit = p.WordsLeft();
    for (size_t i = 0; i < limit && Visit(1); i++)
    {
      const uint32_t word = p.Word(i);
      // Tested before the type bits, which would otherwise end the list in front of its last
      // entry: 0x100, 0x200, 0x02000300 gives three entries.
      if (word & 0x02000000)
      {
        count = i + 1;
        break;
      }
      if (word == 0 || (word >> 24) != 0)
        break;
      count = i + 1;
    }

    for (size_t i = count; i-- > 0;)
    {
      const uint32_t word = p.Word(i);
      const uint32_t node = word & 0xFFFFFF;
      // Only a last entry can still carry bit 24 here, since the scan stops before any other word
      // with a type bit.
      if ((word & 0x01000000) || node == 0 || node == 0x800800)
        continue;
      WalkCullingNode(node);
    }
    m_listDepth--;
  }

  // Built anew for each conversion, because the colour table base and texture offset change from
  // node to node.
  ConversionContext CLegacyScene::Context()
  {
    ConversionContext c;
    c.memory = &m_memory;
    c.vertexFactor = m_vertexFactor;
    c.colourTableBase = m_colourTableBase;
    c.texOffsetX = m_texOffset.x;
    c.texOffsetY = m_texOffset.y;
    c.texPage = m_texOffset.page;
    c.windingFactor = WindingFactor();
    c.textures = &m_textures;
    c.reports = &m_reports;
    return c;
  }

  void CLegacyScene::QueueViewport()
  {
    m_staticCache.QueueDrawItem(m_viewport, m_projection.Data());
    m_dynamicCache.QueueDrawItem(m_viewport, m_projection.Data());
  }

  // Steps through the polygon headers until one reads the colour table or the model ends. The
  // polygons passed over count against the frame's polygon budget.
  CLegacyModelCache *CLegacyScene::ChooseCache(Real3DFormat::WordRef data)
  {
    // Models that read the colour table depend on state outside them and are
    // converted again every frame; the others are kept.
    uint32_t scanned = 0;
    CLegacyModelCache *choice = &m_staticCache;
    for (Real3DFormat::WordRef pos = data; pos.IsValid() && scanned < CLegacyModelCache::kMaxModelPolygons;
         scanned++)
    {
      const uint32_t h0 = pos.Word(0), h1 = pos.Word(1), h6 = pos.Word(6);
      if (!m_budget.Take(Real3DFormat::kPolygonHeaderWords))
      {
        choice = nullptr;
        break;
      }
      if (!(h1 & 0x02))
      {
        choice = &m_dynamicCache;
        break;
      }
      if (h6 == 0 || (h1 & 0x04))
        break;
      const unsigned count = (h0 & 0x40) ? 4 : 3;
      const unsigned shared = unsigned(std::popcount(h0 & 0xF));
      // A polygon takes 7 header words and 4 for each vertex not shared with the one before: a
      // quad sharing 2 takes 15. The test keeps a triangle with 4 shared bits from wrapping the
      // subtraction.
      pos = pos.Offset(7 + 4 * (shared >= count ? 0 : count - shared));
    }
    m_polygonsLeft -= std::min(m_polygonsLeft, scanned);
    return choice;
  }

  void CLegacyScene::EmitModel(uint32_t address)
  {
    address &= 0xFFFFFF;
    if (address == 0x200000)
      return;
    const Real3DFormat::WordRef data = m_memory.ResolveModel(address);
    // A model outside the attached memories has nothing to draw.
    if (!data || !m_budget.Take())
      return;
    // Texture offsets are built into a converted model, so the same address under another offset
    // needs its own entry.
    const uint16_t key = m_texOffset.word;

    CLegacyModelCache *cache = &m_dynamicCache;
    CachedModel *entry = nullptr;
    if (Real3DFormat::IsVROMModelAddress(address))
    {
      cache = &m_staticCache;
      entry = m_staticCache.FindCacheEntry(address, key);
      if (entry == nullptr)
      {
        // A VROM model may have gone to the dynamic cache earlier this frame; finding it there
        // saves another scan.
        entry = m_dynamicCache.FindCacheEntry(address, key);
        if (entry != nullptr)
          cache = &m_dynamicCache;
        else if ((cache = ChooseCache(data)) == nullptr)
          return;
      }
    }
    else
      entry = m_dynamicCache.FindCacheEntry(address, key);

    if (entry == nullptr)
    {
      // Checked only when a conversion is needed, so models already cached are still drawn after
      // the budget is spent.
      if (m_polygonsLeft == 0)
      {
        m_budget.Stop("2097152 polygons");
        return;
      }
      // The conversion costs a step per polygon; a model that spends the
      // budget is still drawn.
      auto build = [&]() {
        CachedModel *built = cache->BuildCacheEntry(address, key, data, Context());
        m_polygonsLeft -= std::min(m_polygonsLeft, cache->LastPolygonCount());
        m_budget.Take(cache->LastPolygonCount());
        return built;
      };
      entry = build();
      if (entry == nullptr)
      {
        // Draw what is queued, start both caches afresh and try once more.
        // The current viewport is queued again so that the models after it
        // are drawn with its projection and viewport.
        m_drawer.DrawQueuedLists();
        // Emptied only after drawing, since the queued items refer to models held in these caches.
        m_staticCache.EmptyModelCache();
        m_dynamicCache.EmptyModelCache();
        QueueViewport();
        entry = build();
        if (entry == nullptr)
        {
          m_reports.Report(CErrorReports::ModelTooLarge, "Encountered a model that was too large to cache (at %08X)!",
                           address);
          return;
        }
      }
    }

    // A static model outlives the frame it was converted in, and its textures may have been
    // overwritten in texture RAM or on the sheets since then.
    if (cache == &m_staticCache)
      entry->textureRefs.DecodeAll(m_textures);
    cache->QueueDrawItem(*entry, m_modelView.Data(), WindingFactor());
  }
}

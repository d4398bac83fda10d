// Walks scene graphs built from random memories through every decoder. Each
// region is an exactly sized heap block and most random pointers land near
// the ends of the regions, so a read outside memory shows up under
// AddressSanitizer; in every build the walk must end.

#include "Graphics/Math/Matrix4.h"
#include "Graphics/Math/NodeAttribStack.h"
#include "Graphics/Real3DFormat/Real3DFormat.h"
#include "Graphics/Real3DFormat/SceneFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>

using namespace Real3DFormat;

namespace
{
  // Random memories with planted records: viewports, culling nodes, pointer
  // lists and models at random places (some running into the end of their
  // region), whose pointers name other planted records or random addresses
  // near the ends of the regions, over a background of random words.
  class RandomScene
  {
  public:
    explicit RandomScene(uint32_t seed)
      : m_rng(seed),
        m_fixture(Size(2048), Size(2048), Size(4096), 0x100000 + Size(2048))
    {
      Fill(m_fixture.cullingLow, 0);
      Fill(m_fixture.cullingHigh, 0);
      Fill(m_fixture.polygon, 0);
      Fill(m_fixture.vrom, 0x100000);
      for (unsigned i = 0; i < 24; i++)
      {
        m_nodes.push_back(CullingPlace());
        m_lists.push_back(CullingPlace());
        m_models.push_back(ModelPlace());
        m_tables.push_back(CullingPlace());
      }
      m_viewports.push_back(0x800000);
      for (unsigned i = 0; i < 3; i++)
        m_viewports.push_back(CullingPlace());
      for (uint32_t a : m_tables)
        PlantTable(a);
      for (uint32_t a : m_models)
        PlantModel(a);
      for (uint32_t a : m_lists)
        PlantList(a);
      for (uint32_t a : m_nodes)
        PlantNode(a);
      for (uint32_t a : m_viewports)
        PlantViewport(a);
    }

    SceneMemory Memory() const { return m_fixture.Memory(); }

  private:
    size_t Size(size_t max) { return 1 + m_rng() % max; }
    unsigned Pick(unsigned n) { return unsigned(m_rng() % n); }
    bool Chance(unsigned inN) { return Pick(inN) == 0; }

    // An index that is often within a few words of the region's end.
    uint32_t Near(size_t size)
    {
      if (Chance(3))
        return uint32_t(size - 1 - Pick(unsigned(std::min<size_t>(size, 12))));
      return uint32_t(m_rng() % (size + 16));
    }

    uint32_t CullingPlace()
    {
      return Chance(2) ? 0x800000 + Near(m_fixture.cullingHigh.size()) : Near(m_fixture.cullingLow.size());
    }

    uint32_t ModelPlace()
    {
      return Chance(2) ? Near(m_fixture.polygon.size()) : 0x100000 + Near(m_fixture.vrom.size() - 0x100000);
    }

    template <typename T> T From(const std::vector<T> &v) { return v[Pick(unsigned(v.size()))]; }

    // A child pointer to some planted record.
    uint32_t ChildPointer()
    {
      switch (Pick(5))
      {
      case 0: return From(m_nodes);
      case 1: return 0x01000000 | From(m_models);
      case 2: return 0x04000000 | From(m_lists);
      case 3: return 0x05000000 | From(m_nodes);
      default: return RandomWord();
      }
    }

    uint32_t RandomWord()
    {
      static const uint32_t kTypes[] = { 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x08, 0xFF };
      const uint32_t type = kTypes[Pick(8)] << 24;
      switch (Pick(10))
      {
      case 0: return type | CullingPlace();
      case 1: return type | ModelPlace();
      case 2: return FloatWord(float(int(Pick(64)) - 32) / 8.0f);
      case 3: return m_rng() & 0xFF;
      case 4: return 0;
      default: return uint32_t(m_rng());
      }
    }

    void Fill(std::vector<uint32_t> &region, size_t from)
    {
      for (size_t i = from; i < region.size(); i++)
        region[i] = RandomWord();
    }

    // Word n of the record at a culling or model address, if it lies inside.
    uint32_t *Culling(uint32_t address, size_t n)
    {
      const bool high = address >= 0x800000;
      std::vector<uint32_t> &r = high ? m_fixture.cullingHigh : m_fixture.cullingLow;
      const size_t i = size_t(high ? address - 0x800000 : address) + n;
      return i < r.size() ? &r[i] : nullptr;
    }

    uint32_t *Model(uint32_t address, size_t n)
    {
      std::vector<uint32_t> &r = IsVROMModelAddress(address) ? m_fixture.vrom : m_fixture.polygon;
      const size_t i = size_t(address) + n;
      return i < r.size() ? &r[i] : nullptr;
    }

    static void Set(uint32_t *w, uint32_t value)
    {
      if (w != nullptr)
        *w = value;
    }

    void PlantTable(uint32_t a)
    {
      for (size_t n = 0; n < 12 * 8; n++)
        Set(Culling(a, n), FloatWord(float(int(Pick(9)) - 4) / 4.0f));
    }

    void PlantModel(uint32_t a)
    {
      size_t at = 0;
      const unsigned polygons = 1 + Pick(6);
      for (unsigned p = 0; p < polygons; p++)
      {
        const uint32_t w0 = uint32_t(m_rng()) & ~0x300u;
        const bool quad = (w0 & 0x40) != 0;
        const unsigned stored = (quad ? 4 : 3) - std::min<unsigned>(quad ? 4 : 3, unsigned(std::popcount(w0 & 0xF)));
        Set(Model(a, at + 0), w0 | (Chance(5) ? 0x300 : 0));
        Set(Model(a, at + 1), (uint32_t(m_rng()) & ~4u) | (p + 1 == polygons && !Chance(4) ? 4 : 0));
        for (size_t n = 2; n < 6; n++)
          Set(Model(a, at + n), uint32_t(m_rng()));
        Set(Model(a, at + 6), uint32_t(m_rng()) | 1);
        at += 7 + 4 * stored;
      }
    }

    void PlantList(uint32_t a)
    {
      const unsigned entries = 1 + Pick(6);
      for (unsigned i = 0; i < entries; i++)
        Set(Culling(a, i), From(m_nodes));
      switch (Pick(3))
      {
      case 0: Set(Culling(a, entries - 1), From(m_nodes) | 0x02000000); break;
      case 1: Set(Culling(a, entries), 0x01000000); break;
      default: break;  // unterminated
      }
    }

    void PlantNode(uint32_t a)
    {
      static const uint32_t kWord0[] = { 0x01, 0x02, 0x03, 0x05, 0x06, 0x07, 0x0B, 0x13, 0x0F, 0x00 };
      Set(Culling(a, 0), kWord0[Pick(10)]);
      // Words for both layouts: at step 1.0 words 3-9 lie two earlier.
      for (size_t shift : { size_t(0), size_t(2) })
      {
        if (shift == 0)
        {
          Set(Culling(a, 1), FloatWord(Chance(2) ? 1.5f : 0.0f));
          Set(Culling(a, 2), uint32_t(m_rng()) & 0xFFFF);
        }
        if (Chance(2))
          continue;
        Set(Culling(a, 3 - shift), (uint32_t(m_rng()) & 0xFFF80000) | Pick(10));
        Set(Culling(a, 7 - shift), ChildPointer());
        Set(Culling(a, 8 - shift), Chance(2) ? 0x01000000 : From(m_nodes));
        Set(Culling(a, 9 - shift), Chance(3) ? 0x7FFF : uint32_t(m_rng()) & 0xFFFF);
      }
    }

    void PlantViewport(uint32_t a)
    {
      Set(Culling(a, 0), Pick(64));
      Set(Culling(a, 1), Chance(2) ? kViewportListEnd : From(m_viewports));
      Set(Culling(a, 2), ChildPointer());
      Set(Culling(a, 22), From(m_tables));
    }

    std::mt19937 m_rng;
    SceneFixture m_fixture;
    std::vector<uint32_t> m_nodes, m_lists, m_models, m_tables, m_viewports;
  };

  // A scene walk in the manner of a renderer, bounded by the attribute and
  // matrix stacks and by a budget of visited nodes.
  class Walker
  {
  public:
    unsigned nodes = 0;
    unsigned polygons = 0;

    Walker(const SceneMemory &memory, int step) : m_memory(memory), m_step(step) {}

    uint64_t Run()
    {
      uint32_t address = kFirstViewportAddress;
      for (unsigned n = 0; n < 64 && (address & 0xFFFFFF) != 0; n++)
      {
        const WordRef ref = m_memory.ResolveCulling(address);
        if (!ref)
          break;
        const ViewportNode vp = DecodeViewport(ref);
        Mix(vp.word0 ^ vp.width ^ vp.spotSizeX ^ uint32_t(vp.fogStart));
        const FogParams fog = ViewportFog(vp);
        const FrustumTangents t = ViewportFrustum(vp);
        MixFloat(fog.density + fog.start + t.left + t.bottom);
        m_attribs.Reset();
        m_matrix.LoadIdentity();
        m_matrix.ReleaseStack();
        m_table = m_memory.ResolveCulling(vp.matrixTable);
        float camera[16];
        ReadMatrix(m_table, 0, camera);
        m_matrix.MultMatrix(camera);
        Pointer(vp.scene);
        if (ViewportListEnds(vp.next))
          break;
        address = vp.next;
      }
      return m_checksum;
    }

  private:
    void Mix(uint64_t v) { m_checksum = (m_checksum ^ v) * 0x100000001B3ull; }
    void MixFloat(float f) { Mix(std::bit_cast<uint32_t>(f)); }

    void Pointer(uint32_t word)
    {
      const uint32_t address = PointerAddress(word);
      switch (ClassifyPointer(word))
      {
      case PointerKind::Node:
        Node(address);
        break;
      case PointerKind::Model:
        Model(address);
        break;
      case PointerKind::List:
      {
        const WordRef list = m_memory.ResolveCulling(address);
        const size_t length = PointerListLength(list);
        for (size_t i = 0; i < length; i++)
          Node(PointerAddress(list.Word(i)));
        // The other reading: entries from the last to the first.
        for (size_t i = length; i-- > 0;)
          Mix(list.Word(i));
        break;
      }
      case PointerKind::None:
        break;
      }
    }

    void Node(uint32_t address)
    {
      // Sibling chains recurse without saving attributes, so they need a
      // depth limit of their own.
      if (m_budget == 0 || m_attribs.StackLimit() || m_depth >= kMaxDepth)
        return;
      m_budget--;
      const WordRef ref = m_memory.ResolveCulling(address);
      if (!ref)
        return;
      m_depth++;
      NodeBody(ref);
      m_depth--;
    }

    void NodeBody(WordRef ref)
    {
      nodes++;
      const CullingNode n = DecodeCullingNode(ref, m_step);
      if (n.Ignored())
        return;
      if (!n.SiblingSuppressed() && !n.NoSibling() && n.SiblingAddress() != 0)
        Node(n.SiblingAddress());
      if (n.SetsColourTable())
        m_colourTable = n.ColourTableAddress();
      if (!m_attribs.Push())
        return;
      if (n.HasModelScale())
        m_attribs.Top().modelScale = n.modelScale;
      if (n.HasTextureOffset())
      {
        m_attribs.Top().texOffsetX = int(n.TextureOffsetX());
        m_attribs.Top().texOffsetY = int(n.TextureOffsetY());
        m_attribs.Top().page = int(n.TexturePage());
      }
      const bool pushed = m_matrix.PushMatrix();
      if (n.TranslationOnly())
        m_matrix.Translate(n.translation[0], n.translation[1], n.translation[2]);
      else if (n.MatrixIndex() != 0)
      {
        float m[16];
        ReadMatrix(m_table, n.MatrixIndex(), m);
        m_matrix.MultMatrix(m);
      }
      MixFloat(n.BoundingSize());
      if (n.IndirectChild())
      {
        if (const auto child = ReadIndirectChild(m_memory, n))
        {
          if (n.IndirectChildIsNode())
            Node(*child);
          else
            Model(*child);
        }
      }
      else
        Pointer(n.ChildPointer());
      if (pushed)
        m_matrix.PopMatrix();
      m_attribs.Pop();
    }

    void Model(uint32_t address)
    {
      if (m_budget == 0)
        return;
      m_budget--;
      for (CModelReader r(m_memory.ResolveModel(address)); r.AtPolygon(); r.Next())
      {
        const PolygonHeader &h = r.Header();
        polygons++;
        Mix(h.TextureX() ^ h.TextureY() << 11 ^ h.Alpha() ^ h.EffectiveTextureFormat() ^ h.WrapModeU());
        MixFloat(h.NormalX() + h.NormalY() + h.NormalZ());
        if (!h.ColourInHeader())
          Mix(ColourTableEntry(m_memory, m_colourTable, h.ColourTableIndex()));
        for (unsigned i = 0; i < h.NewVertexCount(); i++)
        {
          const VertexData v = r.NewVertex(i);
          MixFloat(float(v.x) * VertexFactor(m_step) + VertexNormalComponent(v.nx) + ShadeValue(v.nx, true));
          Mix(v.u ^ v.v);
        }
      }
    }

    const SceneMemory m_memory;
    int m_step;
    CMatrix4 m_matrix;
    CNodeAttribStack m_attribs;
    WordRef m_table;
    uint32_t m_colourTable = kInitialColourTableAddress;
    static constexpr unsigned kMaxDepth = 512;
    unsigned m_budget = 20000;
    unsigned m_depth = 0;
    uint64_t m_checksum = 0xCBF29CE484222325ull;
  };
}

TEST(Real3DFuzz, RandomMemoriesNeverReadOutsideTheirRegions)
{
  const unsigned scenes = 1000;
  unsigned nodes = 0, polygons = 0;
  for (unsigned seed = 1; seed <= scenes; seed++)
  {
    SCOPED_TRACE(seed);
    const RandomScene scene(seed);
    const SceneMemory memory = scene.Memory();
    for (int step : { 0x10, 0x21 })
    {
      Walker a(memory, step), b(memory, step);
      EXPECT_EQ(a.Run(), b.Run());  // deterministic: nothing outside the memories is read
      nodes += a.nodes;
      polygons += a.polygons;
    }
  }
  // The random scenes must reach deep enough to exercise the decoders.
  std::printf("walked %u culling nodes and %u polygons\n", nodes, polygons);
  EXPECT_GT(nodes, scenes * 10);
  EXPECT_GT(polygons, scenes * 10);
}

TEST(Real3DFuzz, CyclicSceneDataEnds)
{
  // A node that is its own sibling and child, a viewport that is its own next,
  // a pointer list of itself: the walk ends by its limits.
  SceneFixture f(4, 64, 4, 4);
  f.cullingHigh[0] = 0;
  f.cullingHigh[1] = 0x800000;
  f.cullingHigh[2] = 0x00800010;
  uint32_t *node = &f.cullingHigh[0x10];
  node[0] = 0x03;
  node[7] = 0x04800020;
  node[8] = 0x00800010;
  node[9] = 0x7FFF;
  f.cullingHigh[0x20] = 0x00800010;
  f.cullingHigh[0x21] = 0x00800010;
  Walker w(f.Memory(), 0x20);
  w.Run();
  SUCCEED();
}

// Walks scene graphs built from random memories through every decoder. Each
// region is an exactly sized heap block and most random pointers land near
// the ends of the regions, so a read outside memory shows up under
// AddressSanitizer; in every build the walk must end.

#include "Graphics/Math/Matrix4.h"
#include "Graphics/Math/NodeAttribStack.h"
#include "Graphics/Real3DFormat/Real3DFormat.h"
#include "Graphics/Real3DFormat/RandomScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>

using namespace Real3DFormat;
using Real3DFormatTest::RandomScene;

namespace
{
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

// The scene walk without GL: viewport lists, projection and per-viewport
// values, culling nodes, pointer lists, depth limits and budgets, the colour
// table and texture offset state, the choice of cache and the recovery when
// a model does not fit. What the walk queues is read from the caches' lists.

#include "Graphics/Legacy3D/Scene.h"

#include "Graphics/Legacy3D/RecordingFakes.h"
#include "Graphics/Legacy3D/SceneBuilder.h"
#include "Graphics/LogCapture.h"
#include "Graphics/Real3DFormat/RandomScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace Legacy3D;
using namespace Legacy3DTest;

namespace
{
  constexpr uint32_t kLookupSize = 0x110000;
  constexpr uint32_t kFirstViewport = 0x800000;
  constexpr uint32_t kMatrices = 0x800100;
  constexpr uint32_t kPolygonModel = 0x100;
  constexpr uint32_t kVROMModel = 0x100100;

  class CRecordingDrawer : public ISceneDrawer
  {
  public:
    void DrawQueuedLists() override
    {
      flushes++;
      if (onFlush)
        onFlush();
    }
    int flushes = 0;
    std::function<void()> onFlush;
  };

  class SceneWalkTest : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      ASSERT_EQ(OK, SetUpCaches(512, 64));
      ASSERT_EQ(OK, scene.Textures().AllocateDecodeBuffer());
      ASSERT_EQ(OK, scene.Textures().AssignSheets(8, 3));
      scene.Textures().AttachWriter(&writer);
      scene.AttachMemory(memory.Memory());
      scene.SetStep(0x20);
      scene.SetGeometry(0, 0, 496, 384, 496, 384);
      WriteEyeMatrix(memory, kMatrices);
    }

    Result SetUpCaches(uint32_t localVertices, uint32_t maxModels)
    {
      if (scene.StaticCache().SetUpModelCache(&staticStore, 8192, localVertices, maxModels, kLookupSize, 4096,
                                              false) != OK)
        return FAIL;
      return scene.DynamicCache().SetUpModelCache(&dynamicStore, 8192, localVertices, maxModels, kLookupSize, 4096,
                                                  true);
    }

    void Frame(int pass = 0, bool wide = false)
    {
      scene.BeginFrame();
      scene.WalkPass(pass, wide);
    }

    // A whole frame: the four priority passes.
    void AllPasses()
    {
      scene.BeginFrame();
      for (int pass = 0; pass < 4; pass++)
        scene.WalkPass(pass, false);
    }

    // One viewport at 0x800000 over the picture, drawing `root`.
    void OneViewport(uint32_t root, Viewport vp = Viewport{})
    {
      vp.scene = root;
      vp.matrices = kMatrices;
      WriteViewport(memory, kFirstViewport, vp);
    }

    // A translation-only node at `address` that draws `child` and goes on to
    // `sibling`.
    void TranslationNode(uint32_t address, float x, uint32_t child, uint32_t sibling = 0, unsigned offset = 0)
    {
      Node n;
      n.word0 = 0x13;
      n.translation[0] = x;
      n.child = child;
      n.sibling = sibling;
      WriteNode(memory, address, n, offset);
    }

    static std::vector<const DrawItem *> Items(const CLegacyModelCache &cache, unsigned list)
    {
      std::vector<const DrawItem *> items;
      for (const DrawItem *i = cache.ListHead(list); i != nullptr; i = i->next)
        items.push_back(i);
      return items;
    }

    // GL viewport x of each viewport item of the static opaque list.
    std::vector<int> ViewportXs() const
    {
      std::vector<int> xs;
      for (const DrawItem *i : Items(scene.StaticCache(), OpaqueList))
        if (i->isViewport)
          xs.push_back(i->viewport.viewport[0]);
      return xs;
    }

    // Model-view x translation of each model item of a cache's opaque list.
    static std::vector<float> ModelXs(const CLegacyModelCache &cache)
    {
      std::vector<float> xs;
      for (const DrawItem *i : Items(cache, OpaqueList))
        if (!i->isViewport)
          xs.push_back(i->matrix[12]);
      return xs;
    }

    void ColourQuadAt(uint32_t address, uint32_t rgb = 0xFFFFFF)
    {
      CModelWriter(memory, address).ColourQuad(rgb, -1, -1, 1, 1, -10);
    }

    // The stores and the writer outlive the scene that uses them.
    CSceneMemory memory;
    CRecordingDrawer drawer;
    CRecordingStore staticStore, dynamicStore;
    CCountingWriter writer;
    CLegacyScene scene{ drawer };
  };

  using Xs = std::vector<float>;
}

TEST_F(SceneWalkTest, ViewportListIsDrawnFromItsLastViewportToItsFirst)
{
  auto list = [this](uint32_t next1, uint32_t next2, uint32_t next3) {
    const uint32_t next[3] = { next1, next2, next3 };
    for (unsigned i = 0; i < 3; i++)
    {
      Viewport vp;
      vp.x = 10 * (i + 1);
      vp.width = 100;
      vp.next = next[i];
      vp.matrices = kMatrices;
      WriteViewport(memory, kFirstViewport + 0x40 * i, vp);
    }
    Frame();
    return ViewportXs();
  };
  EXPECT_EQ((std::vector<int>{ 30, 20, 10 }), list(0x800040, 0x800080, kListEnd));
  // A next word of 0: that viewport and the rest are not drawn.
  EXPECT_EQ((std::vector<int>{ 10 }), list(0x800040, 0, kListEnd));
  EXPECT_EQ((std::vector<int>{}), list(0, 0x800080, kListEnd));
  // The end marker makes the first viewport the only one.
  EXPECT_EQ((std::vector<int>{ 10 }), list(kListEnd, 0x800080, kListEnd));
  // A list that comes back to its start is drawn once and the walk ends.
  EXPECT_EQ((std::vector<int>{ 30, 20, 10 }), list(0x800040, 0x800080, kFirstViewport));
  EXPECT_EQ((std::vector<int>{ 20, 10 }), list(0x800040, 0x800040, kListEnd));
  // A next viewport at an address that selects nothing ends the list there.
  EXPECT_EQ((std::vector<int>{ 20, 10 }), list(0x800040, 0x900000, kListEnd));
}

TEST_F(SceneWalkTest, EachPassDrawsTheViewportsOfItsPriority)
{
  for (unsigned i = 0; i < 4; i++)
  {
    Viewport vp;
    vp.x = 10 * (i + 1);
    vp.width = 100;
    vp.priority = (i * 3) % 4; // 0, 3, 2, 1
    vp.next = i < 3 ? kFirstViewport + 0x40 * (i + 1) : kListEnd;
    vp.matrices = kMatrices;
    WriteViewport(memory, kFirstViewport + 0x40 * i, vp);
  }
  const std::vector<int> expected[4] = { { 10 }, { 40 }, { 30 }, { 20 } };
  for (int pass = 0; pass < 4; pass++)
  {
    Frame(pass);
    EXPECT_EQ(expected[pass], ViewportXs()) << "pass " << pass;
  }
}

TEST_F(SceneWalkTest, ViewportWhoseCoordinateMatrixIsNotARotationIsSkipped)
{
  ColourQuadAt(kPolygonModel);
  OneViewport(kTypeModel | kPolygonModel);
  Frame();
  EXPECT_EQ(1u, ModelXs(scene.DynamicCache()).size());

  memory.Culling(kMatrices + 5) = FloatWord(2.0f);
  Frame();
  EXPECT_TRUE(ViewportXs().empty());
  EXPECT_TRUE(ModelXs(scene.DynamicCache()).empty());

  // Squares within 0.95 to 1.05 pass.
  memory.Culling(kMatrices + 5) = FloatWord(-1.0f);
  memory.Culling(kMatrices + 6) = FloatWord(0.98f);
  memory.Culling(kMatrices + 10) = FloatWord(-1.02f);
  Frame();
  EXPECT_EQ(1u, ViewportXs().size());

  // Without a matrix table the viewport is drawn with the axis change alone,
  // and its models with face culling off.
  Viewport vp;
  vp.scene = kTypeModel | kPolygonModel;
  vp.matrices = 0x900000;
  WriteViewport(memory, kFirstViewport, vp);
  Frame();
  const auto items = Items(scene.DynamicCache(), OpaqueList);
  ASSERT_EQ(2u, items.size());
  EXPECT_EQ(FrontFace::CullingOff, items[1]->frontFace);
  EXPECT_EQ(-1.0f, items[1]->matrix[2]); // x' = y, y' = -z, z' = -x
  EXPECT_EQ(1.0f, items[1]->matrix[4]);
}

TEST_F(SceneWalkTest, ViewportValuesFollowTheNodeAndTheDisplayGeometry)
{
  scene.SetGeometry(10, 20, 992, 768, 1012, 788);
  Viewport vp;
  vp.x = 8;
  vp.y = 16;
  vp.width = 240;
  vp.height = 192;
  vp.sun[0] = 0.1f;
  vp.sun[1] = 0.2f;
  vp.sun[2] = 0.3f;
  vp.diffuse = 0.7f;
  vp.ambient = 51;
  vp.spotX = 100;
  vp.spotY = 50;
  vp.spotWidthCode = 16;
  vp.spotHeightCode = 4;
  vp.spotStartReciprocal = 0.5f;
  vp.spotExtent = 3.0f;
  vp.spotColour = 5;
  vp.fogColour = 0x336699;
  vp.fogDensity = 0.25f;
  vp.fogStart = -255;
  OneViewport(0, vp);
  Frame();
  const auto items = Items(scene.StaticCache(), OpaqueList);
  ASSERT_EQ(1u, items.size());
  const DrawItem &item = *items[0];
  const ViewportValues &v = item.viewport;
  EXPECT_EQ(26, v.viewport[0]);
  EXPECT_EQ(372, v.viewport[1]); // (384 - (16 + 192)) x 2 + 20, from the bottom
  EXPECT_EQ(480, v.viewport[2]);
  EXPECT_EQ(384, v.viewport[3]);
  const float lighting[6] = { 0.1f, 0.2f, 0.3f, 0.7f, 0.2f, 0.0f };
  for (unsigned i = 0; i < 6; i++)
    EXPECT_FLOAT_EQ(lighting[i], v.lighting[i]) << i;
  EXPECT_FLOAT_EQ(210.0f, v.spotEllipse[0]);
  EXPECT_FLOAT_EQ(688.0f, v.spotEllipse[1]);
  EXPECT_FLOAT_EQ(248.0f, v.spotEllipse[2]);
  EXPECT_FLOAT_EQ(384.0f, v.spotEllipse[3]);
  EXPECT_FLOAT_EQ(2.0f, v.spotRange[0]);
  EXPECT_FLOAT_EQ(5.0f, v.spotRange[1]);
  EXPECT_EQ((std::vector<float>{ 1, 0, 1 }), (std::vector<float>{ v.spotColour[0], v.spotColour[1], v.spotColour[2] }));
  EXPECT_FLOAT_EQ(0.2f, v.fogColour[0]);
  EXPECT_FLOAT_EQ(0.4f, v.fogColour[1]);
  EXPECT_FLOAT_EQ(0.6f, v.fogColour[2]);
  EXPECT_FLOAT_EQ(0.25f, v.fogDensity);
  EXPECT_FLOAT_EQ(-1.0f, v.fogStart);

  // The projection of GLU's perspective: field of view from the two sines,
  // aspect of the viewport, planes at 0.1 and 100000.
  const double f = 1.0 / std::tan((std::asin(0.5) + std::asin(0.5)) * 57.29578 / 2.0 * M_PI / 180.0);
  EXPECT_NEAR(f / 1.25, item.matrix[0], 1e-5);
  EXPECT_NEAR(f, item.matrix[5], 1e-5);
  EXPECT_NEAR(-100000.1 / 99999.9, item.matrix[10], 1e-6);
  EXPECT_EQ(-1.0f, item.matrix[11]);
  EXPECT_NEAR(-0.2 * 100000.0 / 99999.9, item.matrix[14], 1e-6);
  EXPECT_EQ(0.0f, item.matrix[15]);

  // An unusable fog density switches fog off.
  vp.fogDensity = NAN;
  OneViewport(0, vp);
  Frame();
  EXPECT_EQ(0.0f, Items(scene.StaticCache(), OpaqueList)[0]->viewport.fogDensity);
  EXPECT_EQ(0.0f, Items(scene.StaticCache(), OpaqueList)[0]->viewport.fogStart);
  vp.fogDensity = INFINITY;
  OneViewport(0, vp);
  Frame();
  EXPECT_EQ(0.0f, Items(scene.StaticCache(), OpaqueList)[0]->viewport.fogStart);
}

TEST_F(SceneWalkTest, WideScreenWidensOnlyFullPictureViewports)
{
  // The picture (296 pixels wide here) centred in a 496-pixel window.
  scene.SetGeometry(100, 0, 296, 384, 496, 384);
  OneViewport(0);
  Frame(0, true);
  auto item = Items(scene.StaticCache(), OpaqueList).at(0);
  EXPECT_EQ((std::vector<int>{ 0, 0, 496, 384 }), (std::vector<int>(item->viewport.viewport, item->viewport.viewport + 4)));
  const float f = item->matrix[5];
  EXPECT_NEAR(f / (496.0f / 384.0f), item->matrix[0], 1e-5);

  Frame(0, false);
  item = Items(scene.StaticCache(), OpaqueList).at(0);
  EXPECT_EQ((std::vector<int>{ 100, 0, 296, 384 }), (std::vector<int>(item->viewport.viewport, item->viewport.viewport + 4)));
  EXPECT_NEAR(f / (496.0f / 384.0f), item->matrix[0], 1e-5);

  Viewport narrow;
  narrow.width = 400;
  OneViewport(0, narrow);
  Frame(0, true);
  item = Items(scene.StaticCache(), OpaqueList).at(0);
  EXPECT_EQ(100, item->viewport.viewport[0]);
  EXPECT_EQ(int(400 * (296.0f / 496.0f)), item->viewport.viewport[2]);
  EXPECT_NEAR(f / (400.0f / 384.0f), item->matrix[0], 1e-5);
}

TEST_F(SceneWalkTest, NodesTransformTheirChildrenButNotTheirSiblings)
{
  ColourQuadAt(kPolygonModel);
  const uint32_t model = kTypeModel | kPolygonModel;
  // A (x 1) draws the model and C (x 4, drawing the model); its sibling B (x 2)
  // draws the model.
  TranslationNode(0x800200, 1, kTypeNode | 0x800240, kTypeNode | 0x800220);
  TranslationNode(0x800220, 2, model);
  Node c;
  c.word0 = 0x13;
  c.translation[0] = 4;
  c.child = model;
  c.sibling = model; // a sibling pointer may name a model too
  WriteNode(memory, 0x800240, c);
  OneViewport(kTypeNode | 0x800200);
  Frame();
  EXPECT_EQ((Xs{ 5, 1, 2 }), ModelXs(scene.DynamicCache()));

  // A node matrix instead of a translation: matrix 1 of the table.
  WriteMatrix(memory, kMatrices, 1, { 8, 0, 0 }, { { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } } });
  Node m;
  m.word3 = 1;
  m.child = model;
  WriteNode(memory, 0x800260, m);
  OneViewport(kTypeNode | 0x800260);
  Frame();
  EXPECT_EQ((Xs{ 8 }), ModelXs(scene.DynamicCache()));
  // Matrix index 0 means none.
  m.word3 = 0;
  WriteNode(memory, 0x800260, m);
  Frame();
  EXPECT_EQ((Xs{ 0 }), ModelXs(scene.DynamicCache()));
  // Bits 0-2 equal to 6: the sibling is not followed.
  TranslationNode(0x800200, 1, model, kTypeNode | 0x800220);
  memory.Culling(0x800200) = 0x16;
  OneViewport(kTypeNode | 0x800200);
  Frame();
  EXPECT_EQ((Xs{ 1 }), ModelXs(scene.DynamicCache()));
}

TEST_F(SceneWalkTest, PointerTypesSelectNodesModelsAndLists)
{
  ColourQuadAt(kPolygonModel);
  TranslationNode(0x800200, 3, kTypeModel | kPolygonModel);
  memory.Culling(0x800300) = 0x800200; // a list of one node
  memory.Culling(0x800301) = 0x02000000 | 0x800200;
  const struct
  {
    uint32_t root;
    Xs drawn;
  } cases[] = {
    { kTypeNode | 0x800200, { 3 } },
    { kTypeModel | kPolygonModel, { 0 } },
    { 0x03000000 | kPolygonModel, { 0 } },
    { kTypeList | 0x800300, { 3, 3 } },
    { 0x02000000 | 0x800200, {} },
    { 0x05000000 | 0x800200, {} },
    { 0xFF000000 | 0x800200, {} },
    { kTypeModel, {} }, // address 0
  };
  for (const auto &c : cases)
  {
    OneViewport(c.root);
    Frame();
    EXPECT_EQ(c.drawn, ModelXs(scene.DynamicCache())) << std::hex << c.root;
  }
}

TEST_F(SceneWalkTest, InstanceNodesReachTheirChildThroughOneMoreWord)
{
  ColourQuadAt(kPolygonModel);
  TranslationNode(0x800400, 3, kTypeModel | kPolygonModel);
  Node instance;
  instance.word0 = 0x0B;
  instance.child = 0x800300;
  WriteNode(memory, 0x800200, instance);
  OneViewport(kTypeNode | 0x800200);

  // Bit 29 of word 3 clear: a model, whatever the pointed word's type bits.
  memory.Culling(0x800300) = kTypeNode | kPolygonModel;
  Frame();
  EXPECT_EQ((Xs{ 0 }), ModelXs(scene.DynamicCache()));
  // Set: a culling node.
  instance.word3 = 0x20000000;
  WriteNode(memory, 0x800200, instance);
  memory.Culling(0x800300) = 0x800400;
  Frame();
  EXPECT_EQ((Xs{ 3 }), ModelXs(scene.DynamicCache()));
  // A pointed word that selects nothing draws nothing.
  instance.child = 0x900000;
  WriteNode(memory, 0x800200, instance);
  Frame();
  EXPECT_TRUE(ModelXs(scene.DynamicCache()).empty());
}

TEST_F(SceneWalkTest, PointerListsAreWalkedFromTheirLastEntry)
{
  ColourQuadAt(kPolygonModel);
  for (unsigned i = 1; i <= 3; i++)
    TranslationNode(0x800200 + 0x20 * i, float(i), kTypeModel | kPolygonModel);
  const uint32_t n1 = 0x800220, n2 = 0x800240, n3 = 0x800260;
  const struct
  {
    std::vector<uint32_t> words;
    Xs drawn;
  } cases[] = {
    { { n1, 0x02000000 | n2, n3 }, { 2, 1 } },
    { { n1, 0x01000000 | n2, n3 }, { 1 } },
    { { 0x02000000 | n1, n2 }, { 1 } },
    { { 0x01000000 | n1, n2 }, {} },
    { { 0x03000000 | n1, n2 }, {} },          // last entry, but bit 24 skips it
    { { n1, 0x800800, n3, 0, n2 }, { 3, 1 } },  // 0x800800 skipped, 0 ends
    { { n1, 0x02000000, n2 }, { 1 } },          // a last entry of address 0 is skipped
    { { n1, 0x10000000 | n2, n3 }, { 1 } },     // any type bit ends the list
  };
  for (const auto &c : cases)
  {
    for (size_t i = 0; i < 8; i++)
      memory.Culling(0x800300 + uint32_t(i)) = i < c.words.size() ? c.words[i] : 0;
    OneViewport(kTypeList | 0x800300);
    Frame();
    EXPECT_EQ(c.drawn, ModelXs(scene.DynamicCache())) << testing::PrintToString(c.words);
  }
}

TEST_F(SceneWalkTest, PointerListsNestThreeDeep)
{
  ColourQuadAt(kPolygonModel);
  // List k (at 0x800300 + 0x10 k) holds node k (at 0x800400 + 0x20 k), whose
  // child is list k + 1; the node after the last list draws the model.
  auto build = [this](unsigned lists) {
    for (unsigned k = 0; k < lists; k++)
    {
      memory.Culling(0x800300 + 0x10 * k) = 0x02000000 | (0x800400 + 0x20 * k);
      const uint32_t child = k + 1 < lists ? kTypeList | (0x800300 + 0x10 * (k + 1)) : kTypeModel | kPolygonModel;
      TranslationNode(0x800400 + 0x20 * k, 1, child);
    }
    OneViewport(kTypeList | 0x800300);
    Frame();
    return ModelXs(scene.DynamicCache()).size();
  };
  EXPECT_EQ(1u, build(3));
  EXPECT_EQ(0u, build(4));
}

TEST_F(SceneWalkTest, CullingNodesNest575DeepCountingSiblings)
{
  ColourQuadAt(kPolygonModel);
  auto chain = [this](unsigned nodes, bool siblings) {
    for (unsigned i = 0; i < nodes; i++)
    {
      const uint32_t next = i + 1 < nodes ? kTypeNode | (0x801000 + 0x10 * (i + 1)) : 0;
      if (siblings)
        TranslationNode(0x801000 + 0x10 * i, 0, kTypeModel | kPolygonModel, next);
      else
        TranslationNode(0x801000 + 0x10 * i, 0, i + 1 < nodes ? next : kTypeModel | kPolygonModel);
    }
    OneViewport(kTypeNode | 0x801000);
    Frame();
    return ModelXs(scene.DynamicCache()).size();
  };
  EXPECT_EQ(575u, chain(576, true));
  EXPECT_EQ(575u, chain(575, true));
  EXPECT_EQ(574u, chain(574, true));
  EXPECT_EQ(1u, chain(575, false));
  EXPECT_EQ(0u, chain(576, false));
}

TEST_F(SceneWalkTest, StepOneReadsNodeWordsTwoEarlierAndScalesTheView)
{
  scene.SetStep(0x10);
  EXPECT_EQ(2u, scene.NodeWordOffset());
  EXPECT_FLOAT_EQ(1.0f / 128.0f, scene.VertexFactor());
  CModelWriter(memory, kPolygonModel, 1.0f / 128.0f).ColourQuad(0xFFFFFF, -1, -1, 1, 1, -10);
  // A translation whose bits would read as a texture offset word at later
  // steps: step 1.0 has no such word.
  const float x = std::bit_cast<float>(0x3F808000u);
  TranslationNode(0x800200, x, kTypeModel | kPolygonModel, 0, 2);
  OneViewport(kTypeNode | 0x800200);
  Frame();
  const Xs drawn = ModelXs(scene.DynamicCache());
  ASSERT_EQ(1u, drawn.size());
  EXPECT_FLOAT_EQ(x / 2048.0f, drawn[0]);
  EXPECT_NE(nullptr, scene.DynamicCache().FindCacheEntry(kPolygonModel, 0));
}

TEST_F(SceneWalkTest, ColourTableBaseHoldsUntilAnotherNodeSetsIt)
{
  EXPECT_EQ(1024u, scene.ColourTableBase());
  // Index 3 of a table at 0x1234 of polygon RAM.
  memory.polygon[0x1234 + 3] = 0x00336699;
  CModelWriter(memory, kPolygonModel)
    .Polygon({ 0x40, kH1Last, 0, 0, 3 << 8, 0, kH6Opaque | kH6Luminous },
             { { -1, -1, -10 }, { 1, -1, -10 }, { 1, 1, -10 }, { -1, 1, -10 } });
  Node n;
  n.word0 = 0x07;
  n.word3 = 0x1234u << 19;
  n.child = kTypeModel | kPolygonModel;
  WriteNode(memory, 0x800200, n);
  OneViewport(kTypeNode | 0x800200);
  Frame();
  EXPECT_EQ(0x1234u, scene.ColourTableBase());
  const CachedModel *entry = scene.DynamicCache().FindCacheEntry(kPolygonModel, 0);
  ASSERT_NE(nullptr, entry);
  const LegacyVertex v = dynamicStore.Vertex(entry->firstVertex[0]);
  EXPECT_FLOAT_EQ(0x33 / 255.0f, v.colour[0]);
  EXPECT_FLOAT_EQ(0x99 / 255.0f, v.colour[2]);

  // The higher bits come from words 7 and 8.
  n.word3 = 0;
  n.child = kTypeModel | kPolygonModel;
  n.sibling = (5u << 25);
  WriteNode(memory, 0x800200, n);
  Frame();
  EXPECT_EQ(5u << 17, scene.ColourTableBase());

  // A node without bit 2 leaves it, in later frames too.
  n.word0 = 0x03;
  n.word3 = 0x777u << 19;
  WriteNode(memory, 0x800200, n);
  Frame();
  Frame();
  EXPECT_EQ(5u << 17, scene.ColourTableBase());
}

TEST_F(SceneWalkTest, TextureOffsetsKeyModelsAndReachSiblingsUntilTheNodeEnds)
{
  // A textured VROM model (its colour in the header: static cache).
  CModelWriter(memory, kVROMModel)
    .Polygon({ 0x40, kH1ColourInHeader | kH1Last, 0, 0, 0xFFFFFF00, 0, kH6Opaque | kH6Luminous | kH6Textured },
             { { -1, -1, -10 }, { 1, -1, -10 }, { 1, 1, -10 }, { -1, 1, -10 } });
  const uint32_t model = kTypeModel | kVROMModel;
  const uint32_t offsetWord = 0x8000 | 0x4000 | (2 << 7) | 3; // x 64, y 96, second page
  // R draws P then its sibling S; P sets the offset and draws the model, and
  // its sibling Q (walked before P's offset is undone) draws it too.
  Node r;
  r.child = kTypeNode | 0x800220;
  r.sibling = kTypeNode | 0x800260;
  WriteNode(memory, 0x800200, r);
  Node p;
  p.word2 = offsetWord;
  p.child = model;
  p.sibling = kTypeNode | 0x800240;
  WriteNode(memory, 0x800220, p);
  TranslationNode(0x800240, 1, model); // Q
  TranslationNode(0x800260, 2, model); // S
  OneViewport(kTypeNode | 0x800200);
  Frame();

  EXPECT_EQ(2u, scene.StaticCache().ModelCount());
  const CachedModel *offset = scene.StaticCache().FindCacheEntry(kVROMModel, uint16_t(offsetWord & 0x7FFF));
  const CachedModel *plain = scene.StaticCache().FindCacheEntry(kVROMModel, 0);
  ASSERT_NE(nullptr, offset);
  ASSERT_NE(nullptr, plain);
  EXPECT_EQ(offset, plain->next) << "built second, found first";
  EXPECT_EQ((Xs{ 0, 1, 2 }), ModelXs(scene.StaticCache()));
  // The offset texture was converted at (64, 96 + 1024), the plain one at (0, 0).
  bool offsetConverted = false, plainConverted = false;
  for (const auto &w : writer.writes)
  {
    offsetConverted |= w[1] == 64 && w[2] == 1120;
    plainConverted |= w[1] == 0 && w[2] == 0;
  }
  EXPECT_TRUE(offsetConverted);
  EXPECT_TRUE(plainConverted);
}

TEST_F(SceneWalkTest, ModelsGoToTheCacheTheirDataCallsFor)
{
  const std::vector<Vertex> quad = { { -1, -1, -10 }, { 1, -1, -10 }, { 1, 1, -10 }, { -1, 1, -10 } };
  const uint32_t flat = kH6Opaque | kH6Luminous;
  const struct
  {
    const char *what;
    uint32_t address;
    std::vector<std::array<uint32_t, 7>> polygons;
    bool inStatic;
  } cases[] = {
    { "VROM, colours in headers", kVROMModel, { { 0x40, 2, 0, 0, 0, 0, flat }, { 0x40, 2 | 4, 0, 0, 0, 0, flat } }, true },
    { "VROM, a colour-table polygon", kVROMModel, { { 0x40, 2, 0, 0, 0, 0, flat }, { 0x40, 4, 0, 0, 0, 0, flat } }, false },
    { "VROM, ends at a zero word 6", kVROMModel, { { 0x40, 2, 0, 0, 0, 0, flat }, { 0x40, 2, 0, 0, 0, 0, 0 } }, true },
    { "VROM, a zero word 6 but no colour bit", kVROMModel, { { 0x40, 2, 0, 0, 0, 0, flat }, { 0x40, 0, 0, 0, 0, 0, 0 } }, false },
    { "polygon RAM", kPolygonModel, { { 0x40, 2 | 4, 0, 0, 0, 0, flat } }, false },
  };
  for (const auto &c : cases)
  {
    SCOPED_TRACE(c.what);
    scene.StaticCache().EmptyModelCache();
    CModelWriter writerAt(memory, c.address);
    for (const auto &h : c.polygons)
      writerAt.Polygon(h, quad);
    OneViewport(kTypeModel | c.address);
    Frame();
    EXPECT_EQ(c.inStatic, scene.StaticCache().FindCacheEntry(c.address, 0) != nullptr);
    EXPECT_EQ(!c.inStatic, scene.DynamicCache().FindCacheEntry(c.address, 0) != nullptr);
    EXPECT_EQ(1u, ModelXs(c.inStatic ? scene.StaticCache() : scene.DynamicCache()).size());
  }

  // A static model stays built over frames; a dynamic one is built anew.
  scene.StaticCache().EmptyModelCache();
  CModelWriter(memory, kVROMModel).Polygon({ 0x40, 2 | 4, 0, 0, 0, 0, flat }, quad);
  OneViewport(kTypeModel | kVROMModel);
  Frame();
  const int uploads = staticStore.uploads;
  Frame();
  EXPECT_EQ(uploads, staticStore.uploads);
  OneViewport(kTypeModel | kPolygonModel);
  Frame();
  const int dynamicUploads = dynamicStore.uploads;
  Frame();
  EXPECT_GT(dynamicStore.uploads, dynamicUploads);
}

TEST_F(SceneWalkTest, ModelsWithoutDataOrAtTheNullModelAreNotDrawn)
{
  CLogCapture log;
  for (uint32_t address : { 0x200000u, 0x400100u /* past this test's VROM */ })
  {
    CModelWriter(memory, kPolygonModel).ColourQuad(0xFFFFFF, -1, -1, 1, 1, -10);
    OneViewport(kTypeModel | address);
    Frame();
    EXPECT_TRUE(ModelXs(scene.StaticCache()).empty());
    EXPECT_TRUE(ModelXs(scene.DynamicCache()).empty());
  }
  EXPECT_EQ(0, drawer.flushes);
  EXPECT_TRUE(log.Errors().empty());
}

TEST_F(SceneWalkTest, ModelTooLargeEvenForEmptiedCachesIsReportedOncePerFrame)
{
  // Local buffers of 64 vertices: 30 triangles cannot fit.
  ASSERT_EQ(OK, SetUpCaches(64, 64));
  CModelWriter writerAt(memory, kPolygonModel);
  for (int i = 0; i < 30; i++)
    writerAt.Polygon({ 0, kH1ColourInHeader | (i == 29 ? kH1Last : 0), 0, 0, 0, 0, kH6Opaque },
                     { { 0, 0, -10 }, { 1, 0, -10 }, { 0, 1, -10 } });
  ColourQuadAt(0x2000);
  TranslationNode(0x800200, 1, kTypeModel | kPolygonModel, kTypeNode | 0x800220);
  TranslationNode(0x800220, 2, kTypeModel | kPolygonModel, kTypeNode | 0x800240);
  TranslationNode(0x800240, 3, kTypeModel | 0x2000);
  OneViewport(kTypeNode | 0x800200);

  std::vector<size_t> queuedAtFlush;
  drawer.onFlush = [&] { queuedAtFlush.push_back(Items(scene.DynamicCache(), OpaqueList).size()); };
  CLogCapture log;
  Frame();
  // Each attempt drew what was queued and emptied both caches.
  EXPECT_EQ(2, drawer.flushes);
  EXPECT_EQ((std::vector<size_t>{ 1, 1 }), queuedAtFlush);
  EXPECT_EQ((std::vector<std::string>{ "Overflow in local vertex buffer!",
                                       "Encountered a model that was too large to cache (at 00000100)!" }),
            log.Errors());
  // The viewport was queued again after the flush, so the model after it
  // draws with its projection.
  const auto items = Items(scene.DynamicCache(), OpaqueList);
  ASSERT_EQ(2u, items.size());
  EXPECT_TRUE(items[0]->isViewport);
  EXPECT_EQ(3.0f, items[1]->matrix[12]);

  log.Clear();
  Frame();
  EXPECT_EQ(2u, log.Errors().size()) << "reported again in the next frame";
}

TEST_F(SceneWalkTest, FullCachesAreDrawnAndEmptiedForTheNextModel)
{
  ASSERT_EQ(OK, SetUpCaches(512, 2));
  for (uint32_t i = 0; i < 3; i++)
  {
    CModelWriter(memory, kVROMModel + 0x100 * i).ColourQuad(0xFFFFFF, -1, -1, 1, 1, -10);
    TranslationNode(0x800200 + 0x20 * i, float(i), kTypeModel | (kVROMModel + 0x100 * i),
                    i < 2 ? kTypeNode | (0x800220 + 0x20 * i) : 0);
  }
  OneViewport(kTypeNode | 0x800200);
  CLogCapture log;
  Frame();
  EXPECT_EQ(1, drawer.flushes);
  EXPECT_TRUE(log.Errors().empty());
  EXPECT_EQ(1u, scene.StaticCache().ModelCount());
  EXPECT_EQ((Xs{ 2 }), ModelXs(scene.StaticCache()));
  EXPECT_TRUE(Items(scene.StaticCache(), OpaqueList).front()->isViewport);
}

TEST_F(SceneWalkTest, StaticModelsConvertTheirStaleTexturesWhenDrawn)
{
  CModelWriter(memory, kVROMModel)
    .Polygon({ 0x40, kH1ColourInHeader | kH1Last, 0, 0x09, 0xFFFFFF00 | 2, 1, kH6Opaque | kH6Textured | (3 << 7) },
             { { -1, -1, -10 }, { 1, -1, -10 }, { 1, 1, -10 }, { -1, 1, -10 } });
  OneViewport(kTypeModel | kVROMModel);
  Frame();
  ASSERT_EQ(1u, writer.writes.size());
  // Format 3 lies in sheet 3: column 0, row 1 of the 3 x 3 map.
  EXPECT_EQ((std::array<unsigned, 5>{ 0, 128, 2048 + 32, 64, 64 }), writer.writes[0]);
  Frame();
  EXPECT_EQ(1u, writer.writes.size());
  scene.Textures().UploadTextures(128, 32, 64, 64);
  Frame();
  EXPECT_EQ(2u, writer.writes.size());
}

TEST_F(SceneWalkTest, WalksOfSharedSubtreesAndHugeListsEndWithinTheBudget)
{
  ColourQuadAt(kPolygonModel);
  // Forty nodes, each with both child and sibling naming the next: without a
  // visit budget that is 2^40 visits.
  for (unsigned i = 0; i < 40; i++)
  {
    const uint32_t next = i < 39 ? kTypeNode | (0x801000 + 0x10 * (i + 1)) : kTypeModel | kPolygonModel;
    TranslationNode(0x801000 + 0x10 * i, 0, next, next);
  }
  OneViewport(kTypeNode | 0x801000);
  Frame();
  EXPECT_FALSE(ModelXs(scene.DynamicCache()).empty());

  // A list of 100,000 entries, each a node whose child is the same list again.
  for (uint32_t i = 0; i < 100000; i++)
    memory.Culling(0x810000 + i) = 0x800200;
  TranslationNode(0x800200, 0, kTypeList | 0x810000);
  OneViewport(kTypeList | 0x810000);
  Frame();
  SUCCEED();
}

TEST_F(SceneWalkTest, SelfReferencingListEndsWithinTheStepBudgetAndIsReportedOncePerFrame)
{
  memory.low.resize(0x100 + 65536 + 16);
  scene.AttachMemory(memory.Memory());
  ColourQuadAt(kPolygonModel);
  for (uint32_t entries : { 4000u, 65536u })
  {
    SCOPED_TRACE(entries);
    // The first viewport points at node 0x10, whose child is a list at 0x100
    // of `entries` words that all name 0x10; the second (walked first)
    // draws one model.
    Viewport hostile, drawn;
    hostile.scene = kTypeNode | 0x10;
    hostile.matrices = kMatrices;
    hostile.next = 0x800040;
    WriteViewport(memory, kFirstViewport, hostile);
    drawn.scene = kTypeNode | 0x20;
    drawn.matrices = kMatrices;
    WriteViewport(memory, 0x800040, drawn);
    TranslationNode(0x20, 0, kTypeModel | kPolygonModel);
    TranslationNode(0x10, 0, kTypeList | 0x100);
    for (uint32_t i = 0; i < entries; i++)
      memory.low[0x100 + i] = 0x10;
    memory.low[0x100 + entries] = 0;

    CLogCapture log;
    for (size_t frame = 1; frame <= 2; frame++)
    {
      scene.BeginFrame();
      scene.WalkPass(0, false);
      EXPECT_EQ((Xs{ 0.0f }), ModelXs(scene.DynamicCache())) << "what the walk reached is drawn";
      for (int pass = 1; pass < 4; pass++)
        scene.WalkPass(pass, false);
      EXPECT_GT(scene.Budget().Used(), 0u);
      EXPECT_LE(scene.Budget().Used(), scene.Budget().Limit());
      EXPECT_EQ(Real3DFormat::CWalkBudget::kFrameSteps, scene.Budget().Limit());
      EXPECT_TRUE(scene.Budget().Stopped());
      ASSERT_EQ(frame, log.Errors().size()) << "one line per frame";
      EXPECT_EQ("The 3D scene walk stopped at its limit of 262144 culling nodes and pointer-list words in a pass in "
                "one frame; the rest of the scene is not drawn.",
                log.Errors().back());
    }
  }
}

TEST_F(SceneWalkTest, FuzzedScenesEndWithinTheStepBudget)
{
  CLogCapture log;
  uint64_t steps = 0;
  for (uint32_t seed = 1; seed <= 300; seed++)
  {
    SCOPED_TRACE(seed);
    const Real3DFormatTest::RandomScene random(seed);
    Real3DFormat::SceneMemory fuzzed = random.Memory();
    fuzzed.textureRAM = memory.texture.data();
    scene.AttachMemory(fuzzed);
    for (int step : { 0x10, 0x21 })
    {
      scene.SetStep(step);
      AllPasses();
      EXPECT_LE(scene.Budget().Used(), scene.Budget().Limit());
      steps += scene.Budget().Used();
    }
  }
  // The scenes must be deep enough to exercise the walk.
  EXPECT_GT(steps, 300u * 2u * 10u);
}

// The new renderer's scene walk without GL: viewport records, culling nodes,
// pointer lists, siblings, bounding-box culling, the z range, the model cache
// and the walk's limits on damaged or cyclic scene data.

#include "Graphics/New3D/SceneWalk.h"

#include "Graphics/LogCapture.h"
#include "Graphics/New3D/SceneBuilder.h"
#include "Graphics/Real3DFormat/RandomScene.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

using namespace New3D;
using namespace New3DTest;

namespace
{
  constexpr uint32_t kViewport = 0x800000;
  constexpr uint32_t kPolyModel = 0x100;   // polygon RAM
  constexpr uint32_t kVROMModel = 0x100100; // VROM

  class SceneWalkTest : public ::testing::Test
  {
  protected:
    TestScene scene;
    CSceneWalk walk;
    TestViewport vp;

    void SetUp() override
    {
      walk.SetStep(0x20);
      walk.SetDisplay(0, 0, 496, 384, 496, 384);
      // A triangle 10 units in front of the eye (Real3D x is depth).
      WriteModel(scene.polygon, kPolyModel, { Triangle(10.0f) });
    }

    // A triangle at Real3D depth x, spanning 1 unit in y and z.
    static TestPoly Triangle(float depth, float size = 1.0f)
    {
      const int32_t x = int32_t(depth * 2048);
      const int32_t s = int32_t(size * 2048);
      return TestPoly().V(x, -s, -s).V(x, s, -s).V(x, 0, s);
    }

    void Walk()
    {
      scene.WriteViewport(kViewport, vp);
      walk.AttachMemory(scene.Memory());
      walk.WalkFrame();
    }

    const std::vector<Model> &Models(size_t viewport = 0) { return walk.Viewports().at(viewport).models; }
  };
}

TEST_F(SceneWalkTest, ViewportListEndsAtTheEndMarkerOrAZeroAddress)
{
  vp.next = 0x1000000;
  Walk();
  EXPECT_EQ(walk.Viewports().size(), 1u);

  // Three viewports, the middle one disabled but still followed.
  TestViewport second = vp, third = vp;
  vp.next = 0x800100;
  second.disabled = true;
  second.next = 0x800200;
  third.priority = 2;
  third.next = 0x02000000; // address bits zero
  scene.WriteViewport(0x800100, second);
  scene.WriteViewport(0x800200, third);
  Walk();
  ASSERT_EQ(walk.Viewports().size(), 2u);
  EXPECT_EQ(walk.Viewports()[1].priority, 2);

  // A next pointer that resolves nowhere ends the list.
  vp.next = 0x500000;
  Walk();
  EXPECT_EQ(walk.Viewports().size(), 1u);
}

TEST_F(SceneWalkTest, CyclicViewportListIsBoundedAndReportedOncePerFrame)
{
  VelmoranteTest::CLogCapture log;
  vp.next = kViewport;
  Walk();
  EXPECT_EQ(walk.Viewports().size(), CSceneWalk::kMaxViewports);
  EXPECT_TRUE(walk.HitLimit());
  EXPECT_EQ(log.Errors().size(), 1u);
  walk.WalkFrame();
  EXPECT_EQ(log.Errors().size(), 2u) << "reported again in the next frame";

  // A frame within the limits clears the flag and reports nothing.
  vp.next = 0x01000000;
  Walk();
  EXPECT_FALSE(walk.HitLimit());
  EXPECT_EQ(log.Errors().size(), 2u);
}

TEST_F(SceneWalkTest, ViewportFields)
{
  vp.priority = 3;
  vp.left = 16.25f;
  vp.top = 8.5f;
  vp.width = 100.25f;
  vp.height = 50.5f;
  vp.sun[0] = 1.0f;
  vp.sun[1] = 2.0f;
  vp.sun[2] = 3.0f;
  vp.sunIntensity = 1.5f;
  vp.word36 = 0x00FF3311; // fog attenuation 1, ambient 0x33, scroll-fog attenuation 0x11
  vp.word37 = 0x00800000 | uint16_t(int16_t(-255)); // fog ambient 0x80, start -1
  vp.word32 = (5u << 11) | (1u << 8) | 0x7F; // spot colour magenta, spot fog colour blue, scroll fog 0x7F
  vp.fogColour = 0x00FF8000;
  vp.fogDensity = -0.25f;
  vp.losX = 100.5f;
  vp.losY = 20.0f;
  vp.word30 = (4u << 16) | uint16_t(int16_t(-16)); // centre x -2, size code 4
  vp.word29 = (1u << 16) | 80;                      // centre y 10, size code 1
  vp.spotStartReciprocal = 0.5f;
  vp.spotExtent = 7.0f;
  Walk();
  ASSERT_EQ(walk.Viewports().size(), 1u);
  const Viewport &v = walk.Viewports()[0];
  EXPECT_EQ(v.priority, 3);
  EXPECT_EQ(v.x, 16);      // 16.25 rounds down
  EXPECT_EQ(v.y, 9);       // 8.5 rounds up
  EXPECT_EQ(v.width, 100);
  EXPECT_EQ(v.height, 51);
  EXPECT_FLOAT_EQ(v.lightingParams[0], 2.0f);
  EXPECT_FLOAT_EQ(v.lightingParams[1], -3.0f);
  EXPECT_FLOAT_EQ(v.lightingParams[2], -1.0f);
  EXPECT_FLOAT_EQ(v.lightingParams[3], 1.0f);
  EXPECT_FLOAT_EQ(v.lightingParams[4], 0x33 / 255.0f);
  EXPECT_FLOAT_EQ(v.lightingParams[5], 0.0f);
  EXPECT_TRUE(v.sunClamp);
  EXPECT_FALSE(v.intensityClamp);
  EXPECT_EQ(v.hardwareStep, 0x20);
  EXPECT_FLOAT_EQ(v.spotEllipse[0], -2.0f);
  EXPECT_FLOAT_EQ(v.spotEllipse[1], 374.0f);
  EXPECT_FLOAT_EQ(v.spotEllipse[2], 512.0f); // round(2047 / 4)
  EXPECT_FLOAT_EQ(v.spotEllipse[3], 2047.0f); // size code 1
  EXPECT_FLOAT_EQ(v.spotRange[0], 2.0f);
  EXPECT_FLOAT_EQ(v.spotRange[1], 7.0f);
  EXPECT_FLOAT_EQ(v.spotColor[0], 1.0f);
  EXPECT_FLOAT_EQ(v.spotColor[1], 0.0f);
  EXPECT_FLOAT_EQ(v.spotColor[2], 1.0f);
  EXPECT_FLOAT_EQ(v.spotFogColor[0], 0.0f);
  EXPECT_FLOAT_EQ(v.spotFogColor[2], 1.0f);
  EXPECT_FLOAT_EQ(v.fogParams[0], 1.0f);
  EXPECT_FLOAT_EQ(v.fogParams[1], 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(v.fogParams[2], 0.0f);
  EXPECT_FLOAT_EQ(v.fogDensity, 0.25f);
  EXPECT_FLOAT_EQ(v.fogStart, -1.0f);
  EXPECT_FLOAT_EQ(v.fogAttenuation, 1.0f);
  EXPECT_FLOAT_EQ(v.fogAmbient, 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(v.scrollFog, 127.0f / 255.0f);
  EXPECT_FLOAT_EQ(v.scrollAtt, 0x11 / 255.0f);
  EXPECT_EQ(v.losPosX, 101);
  EXPECT_EQ(v.losPosY, 20);
}

TEST_F(SceneWalkTest, InfiniteFogDensitySwitchesFogOff)
{
  vp.fogColour = 0x00FFFFFF;
  vp.fogDensity = INFINITY;
  vp.word37 = 100;
  Walk();
  const Viewport &v = walk.Viewports().at(0);
  EXPECT_EQ(v.fogParams[0], 0.0f);
  EXPECT_EQ(v.fogDensity, 0.0f);
  EXPECT_EQ(v.fogStart, 0.0f);
}

TEST_F(SceneWalkTest, StepOneZeroClampsIntensityAndReadsShortNodes)
{
  walk.SetStep(0x16); // any unknown step is 1.0
  EXPECT_EQ(walk.Step(), 0x10);
  EXPECT_EQ(walk.NodeWordOffset(), 2u);
  EXPECT_FLOAT_EQ(walk.VertexFactor(), 1.0f / 128.0f);

  // Step 1.0 node: matrix index in word 1, child pointer in word 5.
  vp.matrixTable = 0x2000;
  scene.WriteIdentityMatrix(0x2000, 0);
  scene.WriteIdentityMatrix(0x2000, 3, 0.0f, 0.0f, 5.0f);
  vp.scene = NodePtr(0x1000);
  scene.WriteList(0x1000, { 0x03, 3, 0, 0, 0, ModelPtr(kPolyModel), 0x01000000, 0x7FFF });
  Walk();
  ASSERT_EQ(Models().size(), 1u);
  EXPECT_TRUE(walk.Viewports()[0].intensityClamp);
  // Real3D z 5 is GL y -5.
  EXPECT_FLOAT_EQ(Models()[0].modelMat[13], -5.0f);
}

TEST_F(SceneWalkTest, PointerListsEndByTheirFlags)
{
  struct Case
  {
    const char *name;
    std::vector<uint32_t> list;
    size_t models;
  };
  const Case cases[] = {
    { "first word ends the list", { 0x01000000 | 0x1100, 0x1100 }, 0 },
    { "first word is the last one", { 0x02000000 | 0x1100, 0x1100 }, 1 },
    { "two then end", { 0x1100, 0x1100, 0x01000000 }, 2 },
    { "address 0 is visited", { 0x0, 0x02000000 | 0x1100 }, 1 },
  };
  scene.WriteNode(0x1100, TestNode().Child(ModelPtr(kPolyModel)));
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    for (size_t i = 0; i < c.list.size(); i++)
      scene.low[0x1000 + i] = c.list[i];
    vp.scene = NodePtr(0x1200);
    scene.WriteNode(0x1200, TestNode().Child(ListPtr(0x1000)));
    Walk();
    EXPECT_EQ(Models().size(), c.models);
  }
}

TEST_F(SceneWalkTest, ScenePointerOfTheViewportMustBeANode)
{
  vp.scene = ModelPtr(kPolyModel);
  Walk();
  EXPECT_TRUE(Models().empty());
  vp.scene = NodePtr(0x1000);
  scene.WriteNode(0x1000, TestNode().Child(ModelPtr(kPolyModel)));
  Walk();
  EXPECT_EQ(Models().size(), 1u);
}

TEST_F(SceneWalkTest, SiblingsAreWalkedFromTheLastBack)
{
  vp.scene = NodePtr(0x1000);
  scene.WriteNode(0x1000, TestNode().Translate(1, 0, 0).Child(ModelPtr(kPolyModel)).Sibling(0x1010));
  scene.WriteNode(0x1010, TestNode().Translate(2, 0, 0).Child(ModelPtr(kPolyModel)).Sibling(0x1020));
  scene.WriteNode(0x1020, TestNode().Translate(3, 0, 0).Child(ModelPtr(kPolyModel)));
  Walk();
  ASSERT_EQ(Models().size(), 3u);
  // Real3D x n is GL z -n.
  EXPECT_FLOAT_EQ(Models()[0].modelMat[14], -3.0f);
  EXPECT_FLOAT_EQ(Models()[1].modelMat[14], -2.0f);
  EXPECT_FLOAT_EQ(Models()[2].modelMat[14], -1.0f);

  // Word 0 bits 0-2 equal to 6: the sibling is not followed. An ignored
  // node ends the chain with its own sibling.
  TestNode stop = TestNode().Translate(2, 0, 0).Child(ModelPtr(kPolyModel)).Sibling(0x1020);
  stop.word0 = 0x16;
  scene.WriteNode(0x1010, stop);
  Walk();
  EXPECT_EQ(Models().size(), 2u);
  TestNode ignored = stop;
  ignored.word0 = 0x10;
  scene.WriteNode(0x1010, ignored);
  Walk();
  EXPECT_EQ(Models().size(), 1u);
}

TEST_F(SceneWalkTest, SelfSiblingAndSelfChildStayBounded)
{
  VelmoranteTest::CLogCapture log;
  vp.scene = NodePtr(0x1000);
  scene.WriteNode(0x1000, TestNode().Child(ModelPtr(kPolyModel)).Sibling(0x1000));
  Walk();
  EXPECT_TRUE(walk.HitLimit());
  EXPECT_EQ(walk.Attribs().SavedCount(), 0u);
  EXPECT_EQ(walk.ModelMatrix().SavedCount(), 0u);

  // A node whose child is itself nests only as deep as the attribute stack.
  scene.WriteNode(0x1000, TestNode().Child(NodePtr(0x1000)));
  Walk();
  EXPECT_FALSE(walk.HitLimit());
  EXPECT_EQ(walk.Attribs().SavedCount(), 0u);

  // Two self references per node would double at every level: the node
  // budget ends the walk.
  scene.WriteList(0x1100, { 0x1000, 0x02000000 | 0x1000 });
  scene.WriteNode(0x1000, TestNode().Child(ListPtr(0x1100)));
  Walk();
  EXPECT_TRUE(walk.HitLimit());
  EXPECT_EQ(walk.Attribs().SavedCount(), 0u);
  EXPECT_EQ(log.Errors().size(), 2u) << "one line for each frame that stopped";
}

TEST_F(SceneWalkTest, BoundingBoxesCullAndClassify)
{
  // A box of half-size 1 (Real3D float 0) around a point at depth d.
  struct Case
  {
    const char *name;
    float depth;      // Real3D x of the node's translation
    float side;       // Real3D y
    uint16_t size;
    size_t models;
  };
  const Case cases[] = {
    { "inside", 10.0f, 0.0f, 0x0000, 1 },
    { "partly inside", 10.0f, 10.0f, 0x0000, 1 },
    { "wholly outside to the side", 10.0f, 30.0f, 0x0000, 0 },
    { "wholly behind the eye", -10.0f, 0.0f, 0x0000, 0 },
    { "no size test", -10.0f, 0.0f, 0x7FFF, 1 },
    { "size at most 1e-7 draws nothing below", 10.0f, 0.0f, 0x8000, 0 },
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    vp.scene = NodePtr(0x1000);
    scene.WriteNode(0x1000, TestNode().Translate(c.depth, c.side, 0).Size(c.size).Child(ModelPtr(kPolyModel)));
    WriteModel(scene.polygon, kPolyModel, { Triangle(0.0f, 0.5f) });
    Walk();
    EXPECT_EQ(Models().size(), c.models);
  }
}

TEST_F(SceneWalkTest, NodeWithoutBoxHasItsChildrenTestedAgain)
{
  vp.scene = NodePtr(0x1000);
  scene.WriteNode(0x1000, TestNode().Size(0x7FFF).Child(NodePtr(0x1010)));
  scene.WriteNode(0x1010, TestNode().Translate(-10, 0, 0).Size(0).Child(ModelPtr(kPolyModel)));
  Walk();
  EXPECT_TRUE(Models().empty());

  // Below a wholly-inside node nothing is tested: the same child is kept.
  scene.WriteNode(0x1000, TestNode().Translate(20, 0, 0).Size(0x0400).Child(NodePtr(0x1010)));
  scene.WriteNode(0x1010, TestNode().Translate(-30, 0, 0).Size(0).Child(ModelPtr(kPolyModel)));
  Walk();
  EXPECT_EQ(Models().size(), 1u);
}

TEST_F(SceneWalkTest, ZRangeComesFromInsideBoxesAndClippedModels)
{
  // Before anything is met the range is empty.
  Walk();
  EXPECT_EQ(walk.NearestZ(0), -FLT_MAX);
  EXPECT_EQ(walk.FarthestZ(0), FLT_MAX);

  // A wholly-inside box of half-size 2 at depth 20: its corners give -18 to
  // -22, and the model below it adds nothing of its own.
  vp.scene = NodePtr(0x1000);
  scene.WriteNode(0x1000, TestNode().Translate(20, 0, 0).Size(0x0400).Child(ModelPtr(kPolyModel)));
  WriteModel(scene.polygon, kPolyModel, { Triangle(-15.0f, 0.5f) });
  Walk();
  ASSERT_EQ(Models().size(), 1u);
  EXPECT_FLOAT_EQ(walk.NearestZ(0), -18.0f);
  EXPECT_FLOAT_EQ(walk.FarthestZ(0), -22.0f);

  // A model under a node without a box adds its own vertices; the part of a
  // polygon outside the side planes is clipped away first. The triangle
  // runs from depth 10 to 30 along the right plane (x = -z) and beyond it.
  scene.WriteNode(0x1000, TestNode().Child(ModelPtr(kPolyModel)));
  WriteModel(scene.polygon, kPolyModel,
             { TestPoly().V(10 * 2048, 0, 0).V(30 * 2048, 0, 0).V(30 * 2048, 60 * 2048, 0) });
  vp.priority = 1;
  Walk();
  EXPECT_FLOAT_EQ(walk.NearestZ(1), -10.0f);
  EXPECT_FLOAT_EQ(walk.FarthestZ(1), -30.0f);
  EXPECT_EQ(walk.NearestZ(0), -FLT_MAX);

  // What lies behind the eye does not count: a triangle from depth -5 to 5
  // widens the range only by its part in front.
  WriteModel(scene.polygon, kPolyModel, { TestPoly().V(-5 * 2048, 0, 0).V(5 * 2048, 0, 0).V(5 * 2048, 1024, 0) });
  Walk();
  EXPECT_FLOAT_EQ(walk.FarthestZ(1), -5.0f);
  EXPECT_LT(walk.NearestZ(1), 0.0f);
  EXPECT_GE(walk.NearestZ(1), -5.0f);
}

TEST_F(SceneWalkTest, NodeTransformsAndAttributes)
{
  vp.matrixTable = 0x2000;
  // Camera matrix: translate Real3D x by -4 (GL z +4).
  scene.WriteIdentityMatrix(0x2000, 0, -4.0f, 0.0f, 0.0f);
  scene.WriteIdentityMatrix(0x2000, 7, 0.0f, 3.0f, 0.0f);
  vp.scene = NodePtr(0x1000);
  TestNode outer = TestNode().Matrix(7).Child(NodePtr(0x1010));
  outer.scale = 2.5f;
  outer.word2 = 0x8000 | 0x4000 | (0x7Fu << 7) | 0x7F; // offsets use bits 7-12 and 0-4 only
  scene.WriteNode(0x1000, outer);
  TestNode inner = TestNode().Translate(10, 0, 0).Child(ModelPtr(kPolyModel));
  inner.scale = 1e-39f; // denormal: no scale
  scene.WriteNode(0x1010, inner);
  Walk();
  ASSERT_EQ(Models().size(), 1u);
  const Model &m = Models()[0];
  EXPECT_FLOAT_EQ(m.scale, 2.5f);
  EXPECT_EQ(m.textureOffsetX, 63 * 32);
  EXPECT_EQ(m.textureOffsetY, 31 * 32);
  EXPECT_EQ(m.page, 1);
  EXPECT_FLOAT_EQ(m.modelMat[12], 3.0f);   // Real3D y 3
  EXPECT_FLOAT_EQ(m.modelMat[14], -6.0f);  // Real3D x 10 - 4
  EXPECT_TRUE(m.dynamic);
}

TEST_F(SceneWalkTest, MatrixIndexWithoutATableDoesNothing)
{
  vp.scene = NodePtr(0x1000);
  scene.WriteIdentityMatrix(0x0, 5, 0.0f, 7.0f, 0.0f);
  scene.WriteNode(0x1000, TestNode().Matrix(5).Child(ModelPtr(kPolyModel)));
  Walk();
  ASSERT_EQ(Models().size(), 1u);
  EXPECT_FLOAT_EQ(Models()[0].modelMat[12], 0.0f);
}

TEST_F(SceneWalkTest, IndirectChildren)
{
  struct Case
  {
    const char *name;
    uint32_t word3;
    uint32_t target;
    uint32_t indirectAddress;
    size_t models;
  };
  const Case cases[] = {
    { "model", 0, kPolyModel, 0x1100, 1 },
    { "node", 0x20000000, 0x1020, 0x1100, 1 },
    { "word that resolves nowhere", 0, kPolyModel, 0x500000, 0 },
  };
  scene.WriteNode(0x1020, TestNode().Child(ModelPtr(kPolyModel)));
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    vp.scene = NodePtr(0x1000);
    TestNode n = TestNode().Child(c.indirectAddress);
    n.word0 |= 0x08;
    n.word3 = c.word3;
    scene.WriteNode(0x1000, n);
    scene.low[0x1100] = 0xFF000000 | c.target;
    Walk();
    EXPECT_EQ(Models().size(), c.models);
    EXPECT_EQ(walk.Attribs().SavedCount(), 0u);
  }
}

TEST_F(SceneWalkTest, ColourTableAddressIsSetByNodesAndKept)
{
  EXPECT_EQ(walk.ColourTableAddress(), 1024u);
  vp.scene = NodePtr(0x1000);
  TestNode n = TestNode().Child(ModelPtr(kPolyModel));
  n.word0 |= 0x04;
  n.word3 = 0x1555u << 19;           // bits 0-12
  n.child |= 0xAu << 28;             // bits 13-16
  n.sibling = 0x01000000 | 5u << 25; // bits 17-19
  scene.WriteNode(0x1000, n);
  Walk();
  const uint32_t expected = 0x1555 | 0xA << 13 | 5 << 17;
  EXPECT_EQ(walk.ColourTableAddress(), expected);

  // A later frame without such a node keeps it.
  scene.WriteNode(0x1000, TestNode().Child(ModelPtr(kPolyModel)));
  Walk();
  EXPECT_EQ(walk.ColourTableAddress(), expected);
}

TEST_F(SceneWalkTest, VROMModelsWithHeaderColoursAreCachedAndShared)
{
  WriteModel(scene.vrom, kVROMModel, { Triangle(10.0f), Triangle(11.0f) });
  vp.scene = NodePtr(0x1000);
  scene.WriteNode(0x1000, TestNode().Child(ModelPtr(kVROMModel)).Sibling(0x1010));
  scene.WriteNode(0x1010, TestNode().Child(ModelPtr(kVROMModel)));
  Walk();
  ASSERT_EQ(Models().size(), 2u);
  EXPECT_FALSE(Models()[0].dynamic);
  EXPECT_EQ(Models()[0].meshes, Models()[1].meshes);
  EXPECT_EQ(walk.CachedVertices().size(), 6u);
  EXPECT_TRUE(walk.DynamicVertices().empty());
  EXPECT_EQ(walk.CachedModelCount(), 1u);

  // The next frame converts nothing again.
  auto meshes = Models()[0].meshes;
  Walk();
  EXPECT_EQ(Models()[0].meshes, meshes);
  EXPECT_EQ(walk.CachedVertices().size(), 6u);

  walk.ClearModelCache();
  EXPECT_TRUE(walk.CachedVertices().empty());
  EXPECT_EQ(walk.CachedModelCount(), 0u);
}

TEST_F(SceneWalkTest, ColourTableModelsAndPolygonRAMModelsAreConvertedEveryFrame)
{
  // The second polygon (the last one) takes its colour from the table.
  WriteModel(scene.vrom, kVROMModel, { Triangle(10.0f), Triangle(11.0f).ColourIndex(3) });
  vp.scene = NodePtr(0x1000);
  scene.WriteNode(0x1000, TestNode().Child(ModelPtr(kVROMModel)).Sibling(0x1010));
  scene.WriteNode(0x1010, TestNode().Child(ModelPtr(kPolyModel)));
  Walk();
  ASSERT_EQ(Models().size(), 2u);
  EXPECT_TRUE(Models()[0].dynamic);
  EXPECT_TRUE(Models()[1].dynamic);
  EXPECT_EQ(walk.DynamicVertices().size(), 9u);
  EXPECT_EQ(walk.CachedModelCount(), 0u);
  ASSERT_FALSE(Models()[0].meshes->empty());
  EXPECT_GE((*Models()[0].meshes)[0].vboOffset, kDynamicVertexBase);
  Walk();
  EXPECT_EQ(walk.DynamicVertices().size(), 9u);
}

TEST_F(SceneWalkTest, DynamicStoreStopsTakingModelsWhenFull)
{
  VelmoranteTest::CLogCapture log;
  // 600 quads (3600 vertices) drawn 100 times: 360,000 vertices wanted.
  std::vector<TestPoly> quads;
  for (int i = 0; i < 600; i++)
    quads.push_back(TestPoly().Quad().V(20480, 0, 0).V(20480, 2048, 0).V(20480, 2048, 2048).V(20480, 0, 2048));
  WriteModel(scene.polygon, 0x200, quads);
  vp.scene = NodePtr(0x1000);
  scene.WriteNode(0x1000, TestNode().Child(ListPtr(0x1100)));
  scene.WriteNode(0x1010, TestNode().Child(ModelPtr(0x200)));
  for (uint32_t i = 0; i < 100; i++)
    scene.low[0x1100 + i] = 0x1010;
  scene.low[0x1100 + 100] = 0x01000000;
  Walk();
  EXPECT_EQ(Models().size(), 100u);
  // Models are converted while the store holds less than the buffer's part.
  EXPECT_GE(walk.DynamicVertices().size(), size_t(kMaxDynamicVertices));
  EXPECT_LT(walk.DynamicVertices().size(), size_t(kMaxDynamicVertices) + 3600);
  EXPECT_TRUE(Models().back().meshes->empty());
  EXPECT_TRUE(walk.HitLimit());
  EXPECT_EQ(log.Errors().size(), 1u);
}

TEST_F(SceneWalkTest, CalcViewportPlacesTheRectangleInTheWindow)
{
  // The picture at (10, 20) of a 1000 x 800 window, 992 x 768 large.
  walk.SetDisplay(10, 20, 992, 768, 1000, 800);
  Viewport v;
  v.x = 100;
  v.y = 50;
  v.width = 200;
  v.height = 100;
  v.angleLeft = -1.0f;
  v.angleRight = 1.0f;
  v.angleTop = 0.5f;
  v.angleBottom = -0.5f;
  walk.CalcViewport(v, 2.0f, 200.0f);
  EXPECT_EQ(v.viewportX, 210);
  EXPECT_EQ(v.viewportY, 20 + (384 - 150) * 2);
  EXPECT_EQ(v.viewportWidth, 400);
  EXPECT_EQ(v.viewportHeight, 200);
  // glFrustum(-2, 2, -1, 1, 2, 200)
  EXPECT_FLOAT_EQ(v.projectionMatrix[0], 1.0f);
  EXPECT_FLOAT_EQ(v.projectionMatrix[5], 2.0f);
  EXPECT_FLOAT_EQ(v.projectionMatrix[10], -202.0f / 198.0f);
  EXPECT_FLOAT_EQ(v.projectionMatrix[11], -1.0f);
  EXPECT_FLOAT_EQ(v.projectionMatrix[14], -800.0f / 198.0f);

  // A full-screen viewport covers the window's whole width and widens its
  // frustum by the window's shape over the picture's.
  v.x = 0;
  v.y = 0;
  v.width = 496;
  v.height = 384;
  walk.CalcViewport(v, 2.0f, 200.0f);
  EXPECT_EQ(v.viewportX, 0);
  EXPECT_EQ(v.viewportY, 20);
  EXPECT_EQ(v.viewportWidth, 1000);
  EXPECT_EQ(v.viewportHeight, 768);
  const float widen = (1000.0f / 800.0f) / (992.0f / 768.0f);
  EXPECT_FLOAT_EQ(v.projectionMatrix[0], 1.0f / widen);
}

TEST_F(SceneWalkTest, CalcViewportBoundsTheDepthRange)
{
  Viewport v;
  v.angleLeft = -1.0f;
  v.angleRight = 1.0f;
  v.angleTop = 1.0f;
  v.angleBottom = -1.0f;
  // A far plane past 1e30 becomes a million times the near plane.
  walk.CalcViewport(v, 1.0f, 1e31f);
  EXPECT_FLOAT_EQ(v.projectionMatrix[14], -2.0f * 1e6f / (1e6f - 1.0f));
  // The near plane is at least a millionth of the far plane.
  walk.CalcViewport(v, 0.0f, 1e6f);
  EXPECT_FLOAT_EQ(v.projectionMatrix[0], 1.0f);
}

TEST_F(SceneWalkTest, FrustumPlanesOfAProjection)
{
  Viewport v;
  v.angleLeft = -1.0f;
  v.angleRight = 1.0f;
  v.angleTop = 1.0f;
  v.angleBottom = -1.0f;
  walk.CalcViewport(v, 1.0f, 1000.0f);
  walk.CalcFrustumPlanes(v.projectionMatrix);
  const auto &planes = walk.FrustumPlanes();
  const float h = std::sqrt(0.5f);
  const float expected[5][4] = { { h, 0, -h, 0 }, { -h, 0, -h, 0 }, { 0, h, -h, 0 }, { 0, -h, -h, 0 }, { 0, 0, -1, 0 } };
  for (int p = 0; p < 5; p++)
    for (int c = 0; c < 4; c++)
      EXPECT_NEAR(planes[p][c], expected[p][c], 1e-6f) << "plane " << p << " component " << c;
}

TEST(SceneWalkBudget, SelfReferencingListEndsWithinTheStepBudget)
{
  using Real3DFormat::CWalkBudget;
  for (uint32_t entries : { 4000u, 65536u })
  {
    SCOPED_TRACE(entries);
    // A first viewport draws one model; the second points at node 0x10,
    // whose child is a list at 0x100 of `entries` words that all name 0x10.
    TestScene scene(0x100 + 65536 + 16);
    WriteModel(scene.polygon, kPolyModel, { TestPoly().V(20480, -2048, -2048).V(20480, 2048, -2048).V(20480, 0, 2048) });
    TestViewport first, hostile;
    first.scene = NodePtr(0x20);
    first.next = 0x800100;
    scene.WriteNode(0x20, TestNode().Child(ModelPtr(kPolyModel)));
    hostile.scene = NodePtr(0x10);
    scene.WriteNode(0x10, TestNode().Child(ListPtr(0x100)));
    for (uint32_t i = 0; i < entries; i++)
      scene.low[0x100 + i] = 0x10;
    scene.low[0x100 + entries] = 0x01000000;
    scene.WriteViewport(kViewport, first);
    scene.WriteViewport(0x800100, hostile);

    CSceneWalk walk;
    walk.SetStep(0x20);
    walk.SetDisplay(0, 0, 496, 384, 496, 384);
    walk.AttachMemory(scene.Memory());
    VelmoranteTest::CLogCapture log;
    for (int frame = 1; frame <= 2; frame++)
    {
      walk.WalkFrame();
      EXPECT_EQ(walk.Budget().Limit(), CWalkBudget::kFrameSteps);
      EXPECT_EQ(walk.Budget().Used(), walk.Budget().Limit());
      EXPECT_TRUE(walk.HitLimit());
      // What was reached is drawn, and the stacks are balanced.
      ASSERT_EQ(walk.Viewports().size(), 2u);
      EXPECT_EQ(walk.Viewports()[0].models.size(), 1u);
      EXPECT_EQ(walk.Attribs().SavedCount(), 0u);
      EXPECT_EQ(walk.ModelMatrix().SavedCount(), 0u);
      ASSERT_EQ(log.Errors().size(), size_t(frame)) << "one line per frame";
      EXPECT_EQ(log.Errors().back(), "The 3D scene walk stopped at its limit of 8388608 steps in one frame; the rest "
                                     "of the scene is not drawn.");
    }
  }
}

TEST(SceneWalkBudget, FuzzedScenesEndWithinTheStepBudget)
{
  VelmoranteTest::CLogCapture log;
  uint64_t steps = 0;
  for (uint32_t seed = 1; seed <= 300; seed++)
  {
    SCOPED_TRACE(seed);
    const Real3DFormatTest::RandomScene scene(seed);
    for (int step : { 0x10, 0x21 })
    {
      for (int verts : { 3, 4 })
      {
        CSceneWalk walk;
        walk.SetStep(step);
        walk.SetVerticesPerPrimitive(verts);
        walk.SetDisplay(0, 0, 496, 384, 496, 384);
        walk.AttachMemory(scene.Memory());
        walk.WalkFrame();
        EXPECT_LE(walk.Budget().Used(), walk.Budget().Limit());
        EXPECT_EQ(walk.Attribs().SavedCount(), 0u);
        EXPECT_EQ(walk.ModelMatrix().SavedCount(), 0u);
        steps += walk.Budget().Used();
      }
    }
  }
  // The scenes must be deep enough to exercise the walk.
  EXPECT_GT(steps, 300u * 4u * 20u);
}

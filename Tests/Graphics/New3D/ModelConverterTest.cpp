// Conversion of Real3D models into meshes of GL vertices: grouping by render
// state, shared vertices, colours and alpha, double-sided polygons and the
// triangle and quad layouts. No GL context needed.

#include "Graphics/New3D/ModelConverter.h"
#include "Graphics/New3D/PolyHeader.h"

#include "Graphics/New3D/SceneBuilder.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace New3D;
using namespace New3DTest;

namespace
{
  // The converter appends to store and meshes, so tests that convert more than once clear them in
  // between when they want indices to start at zero. The converter itself keeps the vertices of
  // the last polygon across calls, which some tests rely on. GoogleTest builds a new fixture for
  // each test, so nothing leaks from one test to another.
  class ModelConverterTest : public ::testing::Test
  {
  protected:
    TestScene scene{ 0x100, 0x100, 0x2000, 0x100 };
    ConversionSettings settings;
    CModelConverter converter;
    std::vector<Vertex> store;
    MeshList meshes;

    // The address is a word index into polygon RAM. The base is added to the vertex offsets of the
    // meshes, not to positions in the store.
    void Convert(size_t at, int base = 0)
    {
      const Real3DFormat::SceneMemory memory = scene.Memory();
      converter.CacheModel(memory.ResolveModel(uint32_t(at)), memory, settings, store, base, meshes);
    }

    void ConvertModel(std::vector<TestPoly> polys, int base = 0)
    {
      WriteModel(scene.polygon, 0x100, std::move(polys));
      Convert(0x100, base);
    }

    // With the default vertex factor 2048 raw units make 1.0, so this is a unit right triangle. x0
    // shifts it so that a test can recognise its vertices in the store.
    static TestPoly Triangle(int32_t x0 = 0)
    {
      return TestPoly().V(x0, 0, 0).V(x0 + 2048, 0, 0).V(x0, 2048, 0);
    }

    static TestPoly Square()
    {
      return TestPoly().Quad().V(0, 0, 0).V(2048, 0, 0).V(2048, 2048, 0).V(0, 2048, 0);
    }

    // The checked access throws when fewer vertices came out than expected, so a test fails
    // instead of reading past the end.
    const Vertex &At(size_t i) const { return store.at(i); }
  };
}

TEST_F(ModelConverterTest, FirstHeaderWithZeroWordSixYieldsNoMeshes)
{
  // Word 6 of zero marks the end of a model, so the valid triangle behind this header must not be
  // reached.
  TestPoly end = Triangle();
  end.h[6] = 0;
  ConvertModel({ end, Triangle() });
  EXPECT_TRUE(meshes.empty());
  EXPECT_TRUE(store.empty());
}

TEST_F(ModelConverterTest, NullMemoryConvertsNothing)
{
  converter.CacheModel(Real3DFormat::WordRef(), scene.Memory(), settings, store, 0, meshes);
  EXPECT_TRUE(meshes.empty());
}

TEST_F(ModelConverterTest, TrianglesAndQuadsAsTrianglesAndAsQuads)
{
  struct Case
  {
    int perPrimitive;
    bool quad;
    // A quad split into triangles gives corners 0, 1, 2 and then 0, 2, 3. A triangle padded to
    // four vertices gets the midpoint of its last and first corners: halfway from (0, 1) to (0, 0)
    // is (0, 0.5).
    std::vector<float> xs; // position x of the emitted vertices, in units of 2048
    std::vector<float> ys;
  };
  const Case cases[] = {
    { 3, false, { 0, 1, 0 }, { 0, 0, 1 } },
    { 3, true, { 0, 1, 1, 0, 1, 0 }, { 0, 0, 1, 0, 1, 1 } },
    { 4, false, { 0, 1, 0, 0 }, { 0, 0, 1, 0.5f } },
    { 4, true, { 0, 1, 1, 0 }, { 0, 0, 1, 1 } },
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(::testing::Message() << "per primitive " << c.perPrimitive << (c.quad ? " quad" : " triangle"));
    store.clear();
    meshes.clear();
    settings.verticesPerPrimitive = c.perPrimitive;
    ConvertModel({ c.quad ? Square() : Triangle() });
    ASSERT_EQ(meshes.size(), 1u);
    ASSERT_EQ(size_t(meshes[0].vboCount), c.xs.size());
    for (size_t i = 0; i < c.xs.size(); i++)
    {
      EXPECT_FLOAT_EQ(At(i).pos[0], c.xs[i]) << i;
      EXPECT_FLOAT_EQ(At(i).pos[1], c.ys[i]) << i;
      EXPECT_FLOAT_EQ(At(i).pos[3], 1.0f) << i;
    }
  }
}

TEST_F(ModelConverterTest, QuadWithCoincidingCornersMovesTheSecondHalfwayToTheNext)
{
  settings.verticesPerPrimitive = 4;
  // Corners 1 and 2 coincide: corner 2 moves halfway towards corner 3.
  ConvertModel({ TestPoly().Quad().V(0, 0, 0).V(2048, 0, 0).V(2048, 0, 0).V(0, 2048, 0) });
  ASSERT_EQ(store.size(), 4u);
  // Corner 1 stays at (1, 0), while corner 2 lands midway between (1, 0) and (0, 1), at (0.5,
  // 0.5).
  EXPECT_FLOAT_EQ(At(1).pos[0], 1.0f);
  EXPECT_FLOAT_EQ(At(2).pos[0], 0.5f);
  EXPECT_FLOAT_EQ(At(2).pos[1], 0.5f);
  EXPECT_FLOAT_EQ(At(3).pos[1], 1.0f);

  // Corners 3 and 0 coincide: corner 0 moves halfway towards corner 1.
  store.clear();
  meshes.clear();
  ConvertModel({ TestPoly().Quad().V(0, 0, 0).V(2048, 0, 0).V(2048, 2048, 0).V(0, 0, 0) });
  // Corner 0 goes to the midpoint of (0, 0) and (1, 0); corner 3 keeps its place.
  EXPECT_FLOAT_EQ(At(0).pos[0], 0.5f);
  EXPECT_FLOAT_EQ(At(3).pos[0], 0.0f);
}

TEST_F(ModelConverterTest, PositionsScaleByTheVertexFactor)
{
  settings.vertexFactor = 1.0f / 128.0f;
  // The last vertex uses both ends of the signed 24-bit range, so a lost sign would show: -8388608
  // / 128 = -65536.
  ConvertModel({ TestPoly().V(128, -256, 64).V(1, 2, 3).V(-8388608, 8388607, 0) });
  EXPECT_FLOAT_EQ(At(0).pos[0], 1.0f);
  EXPECT_FLOAT_EQ(At(0).pos[1], -2.0f);
  EXPECT_FLOAT_EQ(At(0).pos[2], 0.5f);
  EXPECT_FLOAT_EQ(At(2).pos[0], -65536.0f);
  EXPECT_FLOAT_EQ(At(2).pos[1], 8388607.0f / 128.0f);
}

TEST_F(ModelConverterTest, PolygonsDifferingOnlyInColourShareOneMesh)
{
  ConvertModel({ Triangle().Colour(255, 0, 0), Triangle().Colour(0, 0, 255) });
  ASSERT_EQ(meshes.size(), 1u);
  // Colour is stored per vertex and is no part of the render state, so both triangles fit in one
  // mesh of six vertices.
  EXPECT_EQ(meshes[0].vboCount, 6);
  EXPECT_EQ(At(0).colour[0], 255);
  EXPECT_EQ(At(3).colour[2], 255);
  EXPECT_EQ(At(3).colour[0], 0);
}

TEST_F(ModelConverterTest, DifferentStatesMakeMeshesInOrderOfFirstUseWithTheirOffsets)
{
  // States A, B, A: two meshes, A holding both of its triangles.
  ConvertModel({ Triangle(), Triangle().Bits(6, 0x10000), Triangle(4096) }, kDynamicVertexBase);
  ASSERT_EQ(meshes.size(), 2u);
  // Vertices are stored mesh by mesh, not in polygon order: A's two triangles fill 0 to 5 and B's
  // starts at 6.
  EXPECT_EQ(meshes[0].vboOffset, kDynamicVertexBase);
  EXPECT_EQ(meshes[0].vboCount, 6);
  EXPECT_EQ(meshes[1].vboOffset, kDynamicVertexBase + 6);
  EXPECT_EQ(meshes[1].vboCount, 3);
  EXPECT_TRUE(meshes[0].lighting);
  EXPECT_FALSE(meshes[1].lighting);
  // The third polygon follows the first directly, since they share a state: 4096 / 2048 = 2.
  EXPECT_FLOAT_EQ(At(3).pos[0], 2.0f);

  // A second model continues after the first in the store.
  meshes.clear();
  WriteModel(scene.polygon, 0x400, { Triangle() });
  Convert(0x400, kDynamicVertexBase);
  ASSERT_EQ(meshes.size(), 1u);
  // Only the mesh list was cleared, so the 6 + 3 vertices already stored push the new offset to 9.
  EXPECT_EQ(meshes[0].vboOffset, kDynamicVertexBase + 9);
}

TEST_F(ModelConverterTest, ColourComesFromTheHeaderOrTheColourTable)
{
  settings.colourTableAddress = 0x1000;
  // The colour index counts words from the table address, and the entry holds red, green and blue
  // from bit 16 down.
  scene.polygon[0x1000 + 5] = 0x00123456;
  ConvertModel({ Triangle().Colour(1, 2, 3), Triangle().ColourIndex(5) });
  ASSERT_EQ(store.size(), 6u);
  EXPECT_EQ(At(0).colour[0], 1);
  EXPECT_EQ(At(0).colour[1], 2);
  EXPECT_EQ(At(0).colour[2], 3);
  EXPECT_EQ(At(3).colour[0], 0x12);
  EXPECT_EQ(At(3).colour[1], 0x34);
  EXPECT_EQ(At(3).colour[2], 0x56);
  EXPECT_EQ(At(3).colour[3], 255);
}

TEST_F(ModelConverterTest, ColourTableOutsidePolygonRAMReadsBlack)
{
  // The table address plus the index lies far beyond the polygon RAM of this scene; words out of
  // range read as zero, which gives black.
  settings.colourTableAddress = 0xFFFFF;
  ConvertModel({ Triangle().ColourIndex(0xFFF).Bits(4, 0) });
  ASSERT_EQ(store.size(), 3u);
  EXPECT_EQ(At(0).colour[0], 0);
}

TEST_F(ModelConverterTest, AlphaOfTranslucentPolygons)
{
  struct Case
  {
    unsigned level;
    bool halve;
    uint8_t alpha;
  };
  // Alpha agrees with level * 255 / 32 rounded down: 31 gives 247, 16 gives 127 and 1 gives 7. The
  // halving bit turns 247 into 123 and 7 into 3, again rounded down.
  const Case cases[] = { { 31, false, 247 }, { 16, false, 127 }, { 1, false, 7 }, { 1, true, 3 }, { 31, true, 123 } };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(::testing::Message() << "level " << c.level << " halve " << c.halve);
    store.clear();
    meshes.clear();
    TestPoly p = Triangle().Translucency(c.level).Bits(6, 0x10000);
    if (c.halve)
      p.Bits(0, 0x200);
    ConvertModel({ p });
    ASSERT_EQ(store.size(), 3u);
    EXPECT_EQ(At(0).colour[3], c.alpha);
    EXPECT_TRUE(meshes[0].translucent);
  }
}

TEST_F(ModelConverterTest, PolygonOfAlphaZeroEmitsNothingEvenDoubleSided)
{
  ConvertModel({ Triangle().Translucency(0).Bits(6, 0x10000).Bits(1, 0x10) });
  // The mesh is created even though nothing goes into it, so code using the list has to cope with
  // a vertex count of 0.
  ASSERT_EQ(meshes.size(), 1u);
  EXPECT_EQ(meshes[0].vboCount, 0);
  EXPECT_TRUE(store.empty());
}

TEST_F(ModelConverterTest, DoubleSidedPolygonEmitsTheReversedCopyFirst)
{
  ConvertModel({ Triangle().Normal(0, 0, 1).Bits(1, 0x10) });
  // Bit 0x10 of word 1 doubles the output to two triangles; the one stored first has both its face
  // and vertex normals negated.
  ASSERT_EQ(store.size(), 6u);
  EXPECT_FLOAT_EQ(At(0).faceNormal[2], -1.0f);
  EXPECT_FLOAT_EQ(At(0).normal[2], -1.0f);
  EXPECT_FLOAT_EQ(At(3).faceNormal[2], 1.0f);
  EXPECT_FLOAT_EQ(At(3).normal[2], 1.0f);
  EXPECT_FLOAT_EQ(At(0).pos[0], At(3).pos[0]);
}

TEST_F(ModelConverterTest, HiddenPolygonDrawsNothingButLendsItsVertices)
{
  // Bits 8 and 9 set: no geometry, not even the double-sided copy; the next
  // triangle shares vertices 1 and 2 of it and stores one more.
  TestPoly hidden = Triangle().Bits(0, 0x300).Bits(1, 0x10);
  // Mask 0x6 has bits 1 and 2 set, which picks those vertices of the previous polygon. Shared
  // vertices come before the newly stored one.
  TestPoly next = TestPoly().Shared(0x6).V(4096, 4096, 0);
  ConvertModel({ hidden, next });
  ASSERT_EQ(store.size(), 3u);
  EXPECT_FLOAT_EQ(At(0).pos[0], 1.0f); // hidden vertex 1
  EXPECT_FLOAT_EQ(At(1).pos[1], 1.0f); // hidden vertex 2
  EXPECT_FLOAT_EQ(At(2).pos[0], 2.0f);
}

TEST_F(ModelConverterTest, SharedVerticesCarryOverFromTheLastModelConverted)
{
  ConvertModel({ Triangle(2048) });
  // Emptying the store must not matter: the converter takes shared vertices from its own copy, not
  // from the output.
  store.clear();
  meshes.clear();
  WriteModel(scene.polygon, 0x400, { TestPoly().Shared(0x1).V(0, 0, 4096).V(0, 4096, 0) });
  Convert(0x400);
  ASSERT_EQ(store.size(), 3u);
  EXPECT_FLOAT_EQ(At(0).pos[0], 1.0f); // vertex 0 of the other model's triangle
  EXPECT_FLOAT_EQ(At(1).pos[2], 2.0f);
}

TEST_F(ModelConverterTest, OverSharedTriangleTakesOnlyThreeVertices)
{
  // A triangle flagged to share all four vertices stores none and keeps the
  // first three of the previous quad; the model goes on after its header.
  ConvertModel({ Square(), TestPoly().Shared(0xF), Triangle(8192) });
  // The quad takes 6 vertices as two triangles, and the two triangles 3 each. Vertex 9 at 8192 /
  // 2048 = 4 shows that the cursor moved past the sharing header alone, without skipping words for
  // vertices.
  ASSERT_EQ(store.size(), 12u);
  EXPECT_FLOAT_EQ(At(6).pos[0], 0.0f);
  EXPECT_FLOAT_EQ(At(7).pos[0], 1.0f);
  EXPECT_FLOAT_EQ(At(8).pos[1], 1.0f);
  EXPECT_FLOAT_EQ(At(9).pos[0], 4.0f);
}

TEST_F(ModelConverterTest, SharedVertexUnderANewTextureSizeIsRescaled)
{
  // Whole-texel coordinates: u 16 of a 32-wide texture is 0.5, of a 64-wide one 0.25.
  TestPoly first = TestPoly().Texture(0, 0, 0, 0, 0).WholeTexels().V(0, 0, 0, 0, 0, 0, 16, 8).V(2048, 0, 0).V(0, 2048, 0);
  TestPoly same = TestPoly().Texture(0, 0, 0, 0, 0).WholeTexels().Shared(0x1).V(4096, 0, 0).V(0, 4096, 0);
  TestPoly bigger = TestPoly().Texture(0, 0, 1, 1, 0).WholeTexels().Shared(0x1).V(4096, 0, 0).V(0, 4096, 0);
  ConvertModel({ first, same, bigger });
  // The first two polygons share a state and fill vertices 0 to 5, so the bigger texture's mesh
  // starts at 6. Its shared vertex must be divided by 64 instead of 32: 16 / 64 = 0.25 and 8 / 64
  // = 0.125.
  ASSERT_EQ(meshes.size(), 2u);
  EXPECT_FLOAT_EQ(At(0).texcoords[0], 0.5f);
  EXPECT_FLOAT_EQ(At(0).texcoords[1], 0.25f);
  EXPECT_FLOAT_EQ(At(3).texcoords[0], 0.5f); // same state: copied as it is
  EXPECT_FLOAT_EQ(At(6).texcoords[0], 0.25f);
  EXPECT_FLOAT_EQ(At(6).texcoords[1], 0.125f);
}

TEST_F(ModelConverterTest, TextureCoordinatesUseTheCoordinateScale)
{
  // Three fractional bits: raw 128 is 16 texels, half of a 32-texel texture.
  ConvertModel({ TestPoly().Texture(0, 0, 0, 1, 0).V(0, 0, 0, 0, 0, 0, 128, 128).V(2048, 0, 0).V(0, 2048, 0),
                 Triangle() });
  // The height code 1 means 64 texels, so the same 16 texels make 0.25 in v.
  EXPECT_FLOAT_EQ(At(0).texcoords[0], 0.5f);
  EXPECT_FLOAT_EQ(At(0).texcoords[1], 0.25f);
  // Untextured polygons get (0, 0) whatever they store.
  WriteModel(scene.polygon, 0x400, { TestPoly().V(0, 0, 0, 0, 0, 0, 99, 99).V(1, 0, 0).V(0, 1, 0) });
  store.clear();
  meshes.clear();
  Convert(0x400);
  EXPECT_FLOAT_EQ(At(0).texcoords[0], 0.0f);
  EXPECT_FLOAT_EQ(At(0).texcoords[1], 0.0f);
}

TEST_F(ModelConverterTest, NormalsAndFixedShades)
{
  struct Case
  {
    uint32_t word1Bits;
    bool signedShading;
    float normalX;  // vertex 0 normal x
    // The shade comes from the x byte of the vertex normal. Signed, -128 becomes (2 * -128 + 1) /
    // 255 = -1; unsigned, the same byte reads as 128 and gives 128 / 255.
    float shade;    // vertex 0 fixed shade
  };
  // Vertex 0 carries the bytes (-128, 127, 0); the face normal is (0, 1, 0).
  const Case cases[] = {
    { 0x00, true, 0.0f, 0.0f },                  // flat: face normal
    { 0x08, true, -255.0f / 255.0f, 0.0f },      // smooth: (2n + 1) / 255
    { 0x20, true, 0.0f, -255.0f / 255.0f },      // fixed shading, signed
    { 0x20, false, 0.0f, 128.0f / 255.0f },      // fixed shading, unsigned
    { 0x28, true, -1.0f, 0.0f },                 // smooth wins over fixed shading
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(::testing::Message() << "word 1 bits " << c.word1Bits << " signed " << c.signedShading);
    store.clear();
    meshes.clear();
    settings.signedShading = c.signedShading;
    ConvertModel({ TestPoly().Normal(0, 1, 0).Bits(1, c.word1Bits).V(0, 0, 0, -128, 127, 0).V(2048, 0, 0).V(0, 2048, 0) });
    ASSERT_EQ(store.size(), 3u);
    EXPECT_FLOAT_EQ(At(0).normal[0], c.normalX);
    EXPECT_FLOAT_EQ(At(0).fixedShade, c.shade);
    EXPECT_FLOAT_EQ(At(0).faceNormal[1], 1.0f);
    // The y byte 127 maps to (2 * 127 + 1) / 255 = 1, which equals the face normal's y, so both
    // branches expect 1.
    if (c.word1Bits & 0x08)
      EXPECT_FLOAT_EQ(At(0).normal[1], 255.0f / 255.0f);
    else
      EXPECT_FLOAT_EQ(At(0).normal[1], 1.0f);
    // The mesh flag is set only when fixed shading is asked for without smooth shading, matching
    // the vertex data above.
    EXPECT_EQ(meshes[0].fixedShading, c.word1Bits == 0x20);
  }
}

TEST_F(ModelConverterTest, ModelRunningToTheEndOfItsRegionStops)
{
  // A polygon at the last words of polygon RAM whose vertices would lie past
  // the end: the missing words read as zero, and the run ends there.
  const size_t at = scene.polygon.size() - 9;
  // The value makes word 6 nonzero, so the header counts as a polygon and not as the end of the
  // model.
  for (size_t i = 0; i < 9; i++)
    scene.polygon[at + i] = 0x00800000;
  Convert(at);
  for (const Vertex &v : store)
    EXPECT_TRUE(std::isfinite(v.pos[0]));
  // The bound is loose on purpose of the check: it matters that the conversion ends with finite
  // positions, not how many vertices it yields.
  EXPECT_LE(store.size(), 6u);
}

TEST_F(ModelConverterTest, MeshStateFromTheHeader)
{
  struct Case
  {
    const char *name;
    TestPoly poly;
    Mesh expected;
  };
  // Each expectation starts from a default Mesh with lighting on, as a header without bit 0x10000
  // in word 6 is lit. The cases then set only the fields that differ.
  auto mesh = [](auto set) {
    Mesh m;
    m.lighting = true;
    set(m);
    return m;
  };
  const Case cases[] = {
    { "plain", Triangle(), mesh([](Mesh &) {}) },
    { "textured", Triangle().Texture(96, 1024 + 64, 2, 5, 3).Bits(3, 0xC0),
      mesh([](Mesh &m) {
        m.textured = true;
        m.format = 3;
        m.x = 96;
        m.y = 1024 + 64;
        // Sizes are 32 shifted left by the code: code 2 gives 128 and code 5 gives 1024.
        m.width = 128;
        m.height = 1024;
        m.wrapModeU = 0;
        m.wrapModeV = 0;
        m.microTextureScale = 2.0f; // scale index 0, though micro-texture is off
      }) },
    { "alpha test turns format 1 into 8 and stops repeating",
      Triangle().Texture(0, 0, 6, 7, 1).Bits(3, 0xC0).Bits(2, 0x02).Bits(6, 0x80000000),
      mesh([](Mesh &m) {
        m.textured = true;
        m.format = 8;
        // Codes 6 and 7 do not continue the doubling; both stand for 32 texels.
        m.width = 32;
        m.height = 32;
        // Bits 0xC0 of word 3 alone give wrap mode 0 in both directions, as in the case before.
        // The alpha test turns that into 1, and bit 0x02 of word 2 adds 2 for u, making 3.
        m.wrapModeU = 3;
        m.wrapModeV = 1;
        m.alphaTest = true;
        m.microTextureScale = 2.0f;
      }) },
    { "format 7 has no alpha test", Triangle().Texture(0, 0, 0, 0, 7).Bits(6, 0x80000000),
      mesh([](Mesh &m) {
        m.textured = true;
        m.format = 7;
        m.width = 32;
        m.height = 32;
        m.wrapModeU = 1;
        m.wrapModeV = 1;
        m.microTextureScale = 2.0f;
      }) },
    { "micro-texture and inverted", Triangle().Texture(0, 0, 0, 0, 0).Bits(2, 0x10 | 0x0C | 0xA0).Bits(6, 0x02000000),
      mesh([](Mesh &m) {
        m.textured = true;
        m.width = 32;
        m.height = 32;
        m.wrapModeU = 1;
        m.wrapModeV = 1;
        m.microTexture = true;
        // The ID sits in the top three bits of the low byte: 0xA0 >> 5 = 5. Bits 0x0C hold the
        // scale index, here 3, which selects 256.
        m.microTextureID = 5;
        m.microTextureScale = 256.0f;
        m.inverted = true;
      }) },
    { "untextured polygons keep no texture fields", Triangle().Bits(2, 0xFF).Bits(3, 0x3F).Bits(6, 0x380),
      mesh([](Mesh &) {}) },
    { "word 6 flags", Triangle().Translucency(8).Bits(6, 0x07 | 0x08 | 0x10 | 0x60 | 0x20000 | 0x10000 | (20u << 11)),
      mesh([](Mesh &m) {
        m.translucent = true;
        m.textureAlpha = true;
        m.stencilMasked = true;
        m.layered = true;
        // Bits 0x60 of word 6 hold the shininess: 0x60 >> 5 = 3.
        m.shininess = 3.0f;
        m.secondLayer = true;
        m.lighting = false;
        // The field at bit 11 counts sixteenths, so 20 gives 1.25; values above 1 are not clamped.
        m.fogIntensity = 20.0f / 16.0f;
      }) },
    { "specular and translator", Triangle().Bits(0, 0x80 | (63u << 26)).Bits(4, 0x80),
      mesh([](Mesh &m) {
        m.specular = true;
        // The specular field is six bits wide and is divided by its maximum, 63.
        m.specularValue = 1.0f;
        m.colourTranslator = true;
      }) },
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    CPolygonHeader ph;
    std::vector<uint32_t> words(c.poly.h.begin(), c.poly.h.end());
    ph.Set(Real3DFormat::WordRef(words.data(), words.size(), 0));
    // The state depends on the header alone, so no converter or scene is needed here. Vertex
    // offset and count are not compared. A field added to Mesh needs its own line below, or a
    // wrong value would pass unnoticed.
    const Mesh m = CModelConverter::MeshState(ph);
    const Mesh &e = c.expected;
    EXPECT_EQ(m.format, e.format);
    EXPECT_EQ(m.x, e.x);
    EXPECT_EQ(m.y, e.y);
    EXPECT_EQ(m.width, e.width);
    EXPECT_EQ(m.height, e.height);
    EXPECT_EQ(m.wrapModeU, e.wrapModeU);
    EXPECT_EQ(m.wrapModeV, e.wrapModeV);
    EXPECT_EQ(m.inverted, e.inverted);
    EXPECT_EQ(m.microTexture, e.microTexture);
    EXPECT_EQ(m.microTextureID, e.microTextureID);
    EXPECT_FLOAT_EQ(m.microTextureScale, e.microTextureScale);
    EXPECT_EQ(m.textured, e.textured);
    EXPECT_EQ(m.translucent, e.translucent);
    EXPECT_EQ(m.textureAlpha, e.textureAlpha);
    EXPECT_EQ(m.alphaTest, e.alphaTest);
    EXPECT_EQ(m.stencilMasked, e.stencilMasked);
    EXPECT_EQ(m.layered, e.layered);
    EXPECT_EQ(m.secondLayer, e.secondLayer);
    EXPECT_EQ(m.colourTranslator, e.colourTranslator);
    EXPECT_EQ(m.fixedShading, e.fixedShading);
    EXPECT_EQ(m.lighting, e.lighting);
    EXPECT_EQ(m.specular, e.specular);
    EXPECT_FLOAT_EQ(m.shininess, e.shininess);
    EXPECT_FLOAT_EQ(m.specularValue, e.specularValue);
    EXPECT_FLOAT_EQ(m.fogIntensity, e.fogIntensity);
  }
}

TEST(PolygonHeaderTest, StateKeyTakesTheRenderStateBitsOnly)
{
  // Header bits that change the key, and bits that do not (colour, face
  // normal, translucency level, last-polygon and shared flags...).
  struct Case
  {
    unsigned word;
    uint32_t bit;
    bool changesKey;
  };
  std::vector<Case> cases;
  // Adds one case for each bit, with both ends included. Together the ranges cover all 32 bits of
  // all seven words.
  auto range = [&](unsigned word, int from, int to, bool changes) {
    for (int b = from; b <= to; b++)
      cases.push_back({ word, 1u << b, changes });
  };
  range(0, 0, 6, false);
  range(0, 7, 7, true);
  range(0, 8, 25, false);
  range(0, 26, 31, true);
  range(1, 0, 2, false);
  range(1, 3, 5, true);
  range(1, 6, 31, false);
  range(2, 0, 7, true);
  range(2, 8, 31, false);
  range(3, 0, 7, true);
  range(3, 8, 31, false);
  range(4, 0, 4, true);
  range(4, 5, 5, false);
  range(4, 6, 7, true);
  range(4, 8, 31, false);
  range(5, 0, 4, true);
  range(5, 5, 6, false);
  range(5, 7, 7, true);
  range(5, 8, 31, false);
  range(6, 0, 17, true);
  range(6, 18, 22, false);
  range(6, 23, 23, true);
  range(6, 24, 30, false);
  range(6, 31, 31, true);

  std::vector<uint32_t> words(7, 0);
  // The base header has this bit set so that it is not an end marker; the flip below clears it in
  // its own case and sets the bit in the others.
  words[6] = 0x00800000;
  const uint64_t base = CPolygonHeader(Real3DFormat::WordRef(words.data(), 7, 0)).StateHash();
  std::vector<uint64_t> seen;
  for (const Case &c : cases)
  {
    std::vector<uint32_t> w = words;
    w[c.word] ^= c.bit;
    const uint64_t key = CPolygonHeader(Real3DFormat::WordRef(w.data(), 7, 0)).StateHash();
    EXPECT_EQ(key != base, c.changesKey) << "word " << c.word << " bit mask " << std::hex << c.bit;
    if (c.changesKey)
    {
      // Every key bit comes from one header bit: no two bits collide.
      EXPECT_EQ(std::count(seen.begin(), seen.end(), key ^ base), 0) << "word " << c.word << " bit " << std::hex << c.bit;
      // The XOR with the base key leaves just the key bits that this header bit controls, which is
      // what the collision check compares.
      seen.push_back(key ^ base);
    }
  }
  // The ranges marked true hold 7, 3, 8, 8, 7, 6 and 20 bits for words 0 to 6, together 59, so
  // they fit in the 64-bit key.
  EXPECT_EQ(seen.size(), 59u);
}

TEST(PolygonHeaderTest, CursorCountsTrianglesAndStopsAtTheEnd)
{
  std::vector<uint32_t> mem(0x200, 0);
  WriteModel(mem, 0, { TestPoly().V(0, 0, 0).V(1, 0, 0).V(0, 1, 0), TestPoly().Quad().Shared(0x3).V(1, 1, 0).V(2, 2, 0),
                       TestPoly().Quad().V(0, 0, 0).V(1, 0, 0).V(0, 1, 0).V(1, 1, 0) });
  CPolygonHeader ph(Real3DFormat::WordRef(mem.data(), mem.size(), 0));
  // A triangle counts once and a quad twice: 1 + 2 + 2 = 5. Counting leaves the cursor on the
  // first polygon, as the next check shows.
  EXPECT_EQ(ph.NumTrianglesTotal(), 5);
  EXPECT_EQ(ph.StartOfData().Index(), 7u);
  ASSERT_TRUE(ph.NextPoly());
  EXPECT_EQ(ph.NumSharedVerts(), 2);
  // The first polygon takes 7 header words and 3 * 4 vertex words, so the second starts at 19 and
  // its data 7 words later.
  EXPECT_EQ(ph.StartOfData().Index(), 19 + 7u);
  ASSERT_TRUE(ph.NextPoly());
  EXPECT_EQ(ph.NumVerts(), 4);
  EXPECT_TRUE(ph.LastPoly());
  // The last-polygon flag stops the cursor.
  EXPECT_FALSE(ph.NextPoly());

  // A header of word 6 zero ends the run without being counted.
  std::vector<uint32_t> ended(0x40, 0);
  WriteModel(ended, 0, { TestPoly().V(0, 0, 0).V(1, 0, 0).V(0, 1, 0) }, false);
  CPolygonHeader e(Real3DFormat::WordRef(ended.data(), ended.size(), 0));
  EXPECT_EQ(e.NumTrianglesTotal(), 1);
  // The step onto the end marker still succeeds, so a loop has to test EndOfModel after NextPoly
  // before using the header.
  ASSERT_TRUE(e.NextPoly());
  EXPECT_TRUE(e.EndOfModel());
  EXPECT_FALSE(e.NextPoly());
}

TEST(PolygonHeaderTest, FieldConversions)
{
  std::vector<uint32_t> w(7, 0);
  // Bit 0x40 makes the polygon a quad, and mask 0x5 shares vertices 0 and 2, leaving two new ones.
  w[0] = 0x40 | (21u << 26) | 0x5;
  // Normal components sit above the low byte as signed fixed point with 22 fractional bits: -(1 <<
  // 21) is -0.5 and 1 << 22 is 1.
  w[1] = 0x40 | (uint32_t(-(1 << 21)) << 8);
  w[2] = uint32_t(1 << 22) << 8;
  w[3] = 0x3F; // width and height codes 7: 32
  w[6] = 0x00800000 | (8u << 11);
  const CPolygonHeader ph(Real3DFormat::WordRef(w.data(), 7, 0));
  EXPECT_EQ(ph.NumVerts(), 4);
  EXPECT_EQ(ph.NumSharedVerts(), 2);
  EXPECT_EQ(ph.NumNewVerts(), 2);
  EXPECT_TRUE(ph.SharedVertex(0));
  EXPECT_FALSE(ph.SharedVertex(1));
  EXPECT_FLOAT_EQ(ph.SpecularValue(), 21.0f / 63.0f);
  EXPECT_FLOAT_EQ(ph.UVScale(), 1.0f);
  float n[3];
  ph.FaceNormal(n);
  EXPECT_FLOAT_EQ(n[0], -0.5f);
  EXPECT_FLOAT_EQ(n[1], 1.0f);
  EXPECT_EQ(ph.TexWidth(), 32);
  EXPECT_EQ(ph.TexHeight(), 32);
  // The modifier counts sixteenths: 8 / 16 = 0.5.
  EXPECT_FLOAT_EQ(ph.LightModifier(), 0.5f);
  // Bit 0x00800000 of word 6 makes the polygon opaque, so the result is 255 although the
  // translucency level is zero.
  EXPECT_EQ(ph.Transparency(), 255);
}

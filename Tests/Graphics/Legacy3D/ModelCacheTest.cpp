// Model caches without GL: store sizing, conversion of polygons into
// vertices (read back from a recording store), lookup chains, overflows and
// draw lists.

#include "Graphics/Legacy3D/ModelCache.h"
#include "Graphics/Legacy3D/Textures.h"

#include "Graphics/LogCapture.h"
#include "Graphics/Legacy3D/RecordingFakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

using namespace Legacy3D;
using Legacy3DTest::CCountingWriter;
using Legacy3DTest::CRecordingStore;

namespace
{
  // Vertex words: position in bits 8-31, a normal byte in bits 0-7, then u, v.
  struct Vtx
  {
    // Raw integer units that the context's vertexFactor scales: 2048 becomes 1.0 under a factor of
    // 1/2048.
    int32_t x, y, z;
    // Signed bytes. With fixed shading the x byte carries the shade instead, where 63 comes out as
    // 191/255, that is 63 + 128.
    int8_t nx = 0, ny = 0, nz = 0;
    uint16_t u = 0, v = 0;
  };

  // Bit 23 of header word 6. It also keeps that word from being zero, which would end the model.
  constexpr uint32_t kOpaque = 0x00800000;
  constexpr uint32_t kTextured = 0x400;
  // Flags in the low byte of header word 1, the part that Polygon leaves as the caller passed it.
  constexpr uint32_t kColourInHeader = 0x02;
  constexpr uint32_t kLast = 0x04;

  // Builds models in a word vector standing for polygon RAM.
  class CModelWriter
  {
  public:
    // Header words; word 1 and 3 keep their low byte, the face normal
    // (x, y, z times 2^22) goes into bits 8-31 of words 1-3.
    void Polygon(std::array<uint32_t, 7> h, const std::vector<Vtx> &vertices, std::array<int, 3> normal = { 0, 0, 1 })
    {
      // A component of 1 becomes 0x40000000 in the word and -1 becomes 0xC0000000. The field is a
      // signed 24-bit number, so only -2 to 1 fit. Anything the caller put into bits 8-31 of these
      // three words is dropped.
      h[1] = (h[1] & 0xFF) | (uint32_t(normal[0] << 22) << 8);
      h[2] = (h[2] & 0xFF) | (uint32_t(normal[1] << 22) << 8);
      h[3] = (h[3] & 0xFF) | (uint32_t(normal[2] << 22) << 8);
      words.insert(words.end(), h.begin(), h.end());
      for (const Vtx &v : vertices)
      {
        // The uint8_t cast matters for negative normals: without it the sign would extend over the
        // position bits. The shift drops the top 8 bits of the position, so it has to fit in 24
        // signed bits.
        words.push_back((uint32_t(v.x) << 8) | uint8_t(v.nx));
        words.push_back((uint32_t(v.y) << 8) | uint8_t(v.ny));
        words.push_back((uint32_t(v.z) << 8) | uint8_t(v.nz));
        words.push_back((uint32_t(v.u) << 16) | v.v);
      }
    }
    // A plain opaque triangle or quad with its colour in the header.
    void Flat(uint32_t h0, const std::vector<Vtx> &vertices, uint32_t h1Extra = 0, uint32_t h6 = kOpaque)
    {
      // Word 4 makes the polygon red. The number of vertices is not checked against h0: the caller
      // must pass as many as the quad bit 0x40 and the reuse bits 0-3 leave to be read, or the
      // next header is read from the wrong place.
      Polygon({ h0, kColourInHeader | h1Extra, 0, 0, 0xFF000000u, 0, h6 }, vertices);
    }
    // A header of seven zero words, whose zero word 6 stops the reader.
    void End() { words.insert(words.end(), 7, 0); }

    std::vector<uint32_t> words;
  };

  class ModelCacheTest : public ::testing::Test
  {
  protected:
    // The cache itself is not set up here, because each test picks its own sizes through
    // SetUpCache. A vertexFactor of 1 keeps positions as whole numbers that can be compared
    // exactly. With windingFactor -1 and the default +z normal, the triangle A B C is stored
    // reversed, so tests that need the written order set the factor to 0.
    void SetUp() override
    {
      ASSERT_EQ(OK, textures.AllocateDecodeBuffer());
      ASSERT_EQ(OK, textures.AssignSheets(8, 2));
      textures.AttachTextureRAM(textureRAM.data());
      textures.AttachWriter(&writer);
      context.memory = &memory;
      context.vertexFactor = 1.0f;
      context.windingFactor = -1.0f;
      context.textures = &textures;
      context.reports = &reports;
    }

    // minVertices works in two places: it is the step and the lower bound when the store is sized,
    // and it bounds the local buffer that a model is gathered in, which the overflow test reaches
    // by passing 64. A limit on the store has to be set before this call.
    Result SetUpCache(bool dynamic, uint32_t maxVertices = 4096, uint32_t minVertices = 512, uint32_t maxModels = 16,
                      uint32_t maxDrawItems = 64)
    {
      return cache.SetUpModelCache(&store, maxVertices, minVertices, maxModels, 0x10000, maxDrawItems, dynamic);
    }

    // Converts the model at word 0 of the writer's memory.
    CachedModel *Build(uint32_t address = 0, uint16_t texOffsetWord = 0)
    {
      // The pointer and size are taken again for each build, since adding words may have moved the
      // vector. The address serves as the cache key alone: the data comes from word 0 whatever it
      // is, so a test can store the same words under several addresses.
      memory.polygonRAM = model.words.data();
      memory.polygonRAMWords = model.words.size();
      return cache.BuildCacheEntry(address, texOffsetWord, memory.ResolveModel(0), context);
    }

    // Reads back from the recording store what the cache wrote for one list of the entry, in
    // stored order.
    std::vector<LegacyVertex> Vertices(const CachedModel &entry, unsigned list) const
    {
      std::vector<LegacyVertex> out;
      for (uint32_t i = 0; i < entry.vertexCount[list]; i++)
        out.push_back(store.Vertex(entry.firstVertex[list] + i));
      return out;
    }

    static std::array<float, 3> Position(const LegacyVertex &v) { return { v.position[0], v.position[1], v.position[2] }; }

    // Declared before the cache, which is given a pointer to it, so that it is destroyed after the
    // cache.
    CRecordingStore store;
    CLegacyModelCache cache;
    CModelWriter model;
    Real3DFormat::SceneMemory memory;
    std::vector<uint16_t> textureRAM = std::vector<uint16_t>(2048 * 2048);
    CLegacyTextures textures;
    CCountingWriter writer;
    // Remembers which errors were already reported, so that repeats stay quiet until Clear is
    // called.
    CErrorReports reports;
    ConversionContext context;
  };

  using P = std::array<float, 3>;
  // The corners of a unit square, but not in the order of its outline: D lies opposite A, so the
  // quad's triangles A B C and A C D overlap. The tests look at the order of the vertices, not at
  // the shape.
  const Vtx kA{ 0, 0, 0 }, kB{ 1, 0, 0 }, kC{ 0, 1, 0 }, kD{ 1, 1, 0 };
}

TEST_F(ModelCacheTest, StoreSizeStepsDownByTheMinimumUntilOneIsGranted)
{
  CLogCapture log;
  // The limit is in bytes, at 104 bytes for each vertex. Three steps down still ask for 700000 -
  // 98304 = 601696 vertices, which is too many; the fourth asks for 568928 and is granted, hence
  // five attempts.
  store.limit = 600000 * 104;
  ASSERT_EQ(OK, cache.SetUpModelCache(&store, 700000, 32768, 10, 0x10000, 10, false));
  // Refused attempts do not count as created stores.
  EXPECT_EQ(1, store.created);
  EXPECT_FALSE(store.dynamic);
  ASSERT_EQ(5u, store.attempts.size());
  EXPECT_EQ(72800000u, store.attempts[0]);
  EXPECT_EQ((700000u - 32768) * 104, store.attempts[1]);
  EXPECT_EQ((700000u - 4 * 32768) * 104, store.attempts[4]);
  EXPECT_EQ(store.attempts[4], cache.BufferBytes());
  ASSERT_EQ(1u, log.Info().size());
  // 568928 x 104 = 59168512 bytes, divided by 1048576, gives 56.43.
  EXPECT_EQ("Static vertex buffer size: 56.43 MB", log.Info()[0]);
  EXPECT_EQ("Static vertex buffer size: 56.43 MB", log.Debug().back());

  // Below every step but the minimum itself: the minimum is asked for last.
  log.Clear();
  store.attempts.clear();
  // Twenty steps down leave 44640 vertices, still above 40000. A further step would give 11872,
  // below the minimum, so 32768 is requested instead and fits.
  store.limit = 40000 * 104;
  ASSERT_EQ(OK, cache.SetUpModelCache(&store, 700000, 32768, 10, 0x10000, 10, true));
  EXPECT_TRUE(store.dynamic);
  EXPECT_EQ(32768u * 104, store.attempts.back());
  EXPECT_EQ(32768u * 104, cache.BufferBytes());
  EXPECT_EQ("Dynamic vertex buffer size: 3.25 MB", log.Info()[0]);

  // Nothing at all.
  log.Clear();
  // Less than one vertex, so both 64000 and the minimum of 32768 are refused.
  store.limit = 100;
  // The set-ups above may already have destroyed stores, so the count is compared with its value
  // at this point.
  const int destroyed = store.destroyed;
  EXPECT_EQ(FAIL, cache.SetUpModelCache(&store, 64000, 32768, 10, 0x10000, 10, true));
  ASSERT_EQ(1u, log.Errors().size());
  EXPECT_EQ("OpenGL was unable to provide a dynamic vertex buffer.", log.Errors()[0]);
  EXPECT_GT(store.destroyed, destroyed);
  EXPECT_FALSE(cache.IsSetUp());
}

TEST_F(ModelCacheTest, WindingFollowsTheFaceNormalAndTheViewportMatrix)
{
  ASSERT_EQ(OK, SetUpCache(false));
  // (A - B) x (C - B) = (0, 0, -1): against a +z normal the triangle is
  // stored reversed, against -z as it stands. The viewport's word 5 flips it.
  const struct
  {
    // Turning round either the normal or the winding factor reverses the stored order: rows 2 and
    // 3 each change one of them from row 1 and end with the same result.
    int normalZ;
    float winding;
    P first, last;
  } cases[] = {
    { 1, -1.0f, { 0, 1, 0 }, { 0, 0, 0 } },
    { -1, -1.0f, { 0, 0, 0 }, { 0, 1, 0 } },
    { 1, 1.0f, { 0, 0, 0 }, { 0, 1, 0 } },
    { 0, -1.0f, { 0, 0, 0 }, { 0, 1, 0 } }, // s = 0 keeps the order
  };
  for (const auto &c : cases)
  {
    SCOPED_TRACE(testing::Message() << "normal z " << c.normalZ << " winding " << c.winding);
    // Each row builds under the same address, so the earlier entry is dropped first and the new
    // one starts from an empty store.
    cache.EmptyModelCache();
    model.words.clear();
    model.Polygon({ 0, kColourInHeader | kLast, 0, 0, 0, 0, kOpaque }, { kA, kB, kC }, { 0, 0, c.normalZ });
    context.windingFactor = c.winding;
    CachedModel *entry = Build();
    ASSERT_NE(nullptr, entry);
    const auto v = Vertices(*entry, OpaqueList);
    ASSERT_EQ(3u, v.size());
    EXPECT_EQ(c.first, Position(v[0]));
    // Reversing a triangle swaps its ends, so B stays in the middle either way.
    EXPECT_EQ((P{ 1, 0, 0 }), Position(v[1]));
    EXPECT_EQ(c.last, Position(v[2]));
  }
}

TEST_F(ModelCacheTest, QuadsAndDoubleSidedPolygonsSplitIntoOrderedTriangles)
{
  ASSERT_EQ(OK, SetUpCache(false));
  // Bit 0x40 of word 0 makes a quad and bit 0x10 of word 1 makes it double-sided: 2 triangles x 2
  // sides x 3 vertices = 12.
  model.Polygon({ 0x40, kColourInHeader | 0x10 | kLast, 0, 0, 0, 0, kOpaque }, { kA, kB, kC, kD }, { 0, 0, -1 });
  CachedModel *entry = Build();
  ASSERT_NE(nullptr, entry);
  const auto v = Vertices(*entry, OpaqueList);
  ASSERT_EQ(12u, v.size());
  // s >= 0: A B C (+), C B A (-), A C D (+), A D C (-).
  const P expected[12] = { { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 0, 1, 0 }, { 1, 0, 0 }, { 0, 0, 0 },
                           { 0, 0, 0 }, { 0, 1, 0 }, { 1, 1, 0 }, { 0, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 } };
  const float sign[4] = { 1, -1, 1, -1 };
  for (unsigned i = 0; i < 12; i++)
  {
    EXPECT_EQ(expected[i], Position(v[i])) << i;
    // i / 3 is the number of the triangle, so front sides keep the normal's z of -1 and back sides
    // get +1.
    EXPECT_FLOAT_EQ(-sign[i / 3], v[i].normal[2]) << i; // face normal (0, 0, -1) times the sign
  }

  // s < 0: C B A (+), A B C (-), A D C (+), A C D (-).
  cache.EmptyModelCache();
  model.words.clear();
  // Only the normal differs from the first half. Each front and back pair changes places in vertex
  // order, while the signs still run +, -, +, -.
  model.Polygon({ 0x40, kColourInHeader | 0x10 | kLast, 0, 0, 0, 0, kOpaque }, { kA, kB, kC, kD }, { 0, 0, 1 });
  entry = Build();
  ASSERT_NE(nullptr, entry);
  const auto w = Vertices(*entry, OpaqueList);
  ASSERT_EQ(12u, w.size());
  const P reversed[12] = { { 0, 1, 0 }, { 1, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 },
                           { 0, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 }, { 0, 0, 0 }, { 0, 1, 0 }, { 1, 1, 0 } };
  for (unsigned i = 0; i < 12; i++)
  {
    EXPECT_EQ(reversed[i], Position(w[i])) << i;
    EXPECT_FLOAT_EQ(sign[i / 3], w[i].normal[2]) << i;
  }
}

// Bits 0-3 of word 0 name the vertices taken over from the previous drawn polygon. They come
// first, lowest bit first, and the new vertices follow them. Bits 0x300 keep a polygon from being
// drawn.
TEST_F(ModelCacheTest, SharedVerticesComeFromThePreviousDrawnPolygon)
{
  ASSERT_EQ(OK, SetUpCache(false));
  context.windingFactor = 0.0f; // keep every triangle's order
  const Vtx e{ 5, 5, 5 }, f{ 6, 6, 6 }, g{ 7, 7, 7 }, h{ 8, 8, 8 };
  model.Flat(0x40, { kA, kB, kC, kD });
  // Not drawn: its vertices are read and skipped, and it is not remembered.
  model.Flat(0x340, { e, f, g, h });
  // Quad reusing vertices 0 and 1 of the quad before the skipped one: two new
  // vertices, 8 words, follow its header.
  model.Flat(0x43, { g, h });
  // Triangle reusing vertex 3 (h) and vertex 1 (B).
  model.Flat(0x0A, { f }, kLast);
  // The third polygon replaces the first as the one to reuse from, so vertex 3 in the fourth means
  // H and not D, while B has been handed on twice.
  CachedModel *entry = Build();
  ASSERT_NE(nullptr, entry);
  const auto v = Vertices(*entry, OpaqueList);
  // Two quads of two triangles each and one triangle; the quad that is not drawn adds nothing.
  ASSERT_EQ(6u + 6u + 3u, v.size());
  // Third polygon: A B G H, as triangles A B G and A G H.
  EXPECT_EQ((P{ 0, 0, 0 }), Position(v[6]));
  EXPECT_EQ((P{ 1, 0, 0 }), Position(v[7]));
  EXPECT_EQ((P{ 7, 7, 7 }), Position(v[8]));
  EXPECT_EQ((P{ 8, 8, 8 }), Position(v[11]));
  // Fourth: B (its vertex 1), H (vertex 3), then the new F.
  EXPECT_EQ((P{ 1, 0, 0 }), Position(v[12]));
  EXPECT_EQ((P{ 8, 8, 8 }), Position(v[13]));
  EXPECT_EQ((P{ 6, 6, 6 }), Position(v[14]));
}

TEST_F(ModelCacheTest, ModelEndsAtTheLastFlagOrAZeroWordSix)
{
  ASSERT_EQ(OK, SetUpCache(false));
  model.Flat(0, { kA, kB, kC });
  model.Flat(0, { kA, kB, kC }, kLast);
  // If reading went past the last flag, this triangle would raise the count to 9.
  model.Flat(0, { kA, kB, kC }); // after the last one: not read
  CachedModel *entry = Build();
  ASSERT_NE(nullptr, entry);
  EXPECT_EQ(6u, entry->vertexCount[OpaqueList]);

  cache.EmptyModelCache();
  model.words.clear();
  model.Flat(0, { kA, kB, kC });
  model.End();
  model.Flat(0, { kA, kB, kC });
  entry = Build();
  ASSERT_NE(nullptr, entry);
  EXPECT_EQ(3u, entry->vertexCount[OpaqueList]);

  // A model running off the end of its memory reads the missing words as 0
  // and ends there.
  cache.EmptyModelCache();
  model.words.clear();
  model.Flat(0, { kA, kB, kC });
  model.Flat(0, { kA, kB, kC });
  // This cuts off the third vertex of the second triangle and the texture word of its second
  // vertex. The triangle still counts with zeros in their place, and the header after it has a
  // zero word 6, so the total stays 6.
  model.words.resize(model.words.size() - 5);
  entry = Build();
  ASSERT_NE(nullptr, entry);
  EXPECT_EQ(6u, entry->vertexCount[OpaqueList]);
}

// Fills every header word with distinct fields and follows one vertex through the conversion, so a
// shifted or swapped field shows up as a wrong number.
TEST_F(ModelCacheTest, VertexValuesFromTheHeader)
{
  ASSERT_EQ(OK, SetUpCache(false));
  context.vertexFactor = 1.0f / 2048.0f;
  context.texOffsetX = 64;
  context.texOffsetY = 1000;
  context.texPage = 1024;
  // h0: specular on with value 63; h1: colour in header, whole-texel
  // coordinates; h2: mirror u; h3: width code 2, height code 1; h4: colour
  // (0x80, 0x40, 0x20), texture x bits 6-10 = 3, page bit 6; h5: y bits 5-9 =
  // 2, x bit 5; h6: format 5, textured, fog 15, shininess index 2,
  // translucency 31, not opaque.
  const uint32_t h0 = 0xFC000080, h1 = kColourInHeader | 0x40 | kLast, h2 = 0x02, h3 = (2 << 3) | 1;
  const uint32_t h4 = 0x80402000 | 0x40 | 3, h5 = 0x80 | 2;
  const uint32_t h6 = (5 << 7) | kTextured | (15 << 11) | (2 << 5) | (31 << 18);
  model.Polygon({ h0, h1, h2, h3, h4, h5, h6 }, { { 2048, 4096, -2048, 0, 0, 0, 10, 20 }, kB, kC });
  CachedModel *entry = Build();
  ASSERT_NE(nullptr, entry);
  // The opaque bit is clear in h6, which sends the polygon to the translucent list.
  const auto v = Vertices(*entry, TranslucentList);
  ASSERT_EQ(3u, v.size());
  // The winding may have reversed the triangle, so the vertex is found by its position: 2048 x
  // 1/2048 = 1, while x is 1/2048 for B and 0 for C.
  const auto first = std::find_if(v.begin(), v.end(), [](const LegacyVertex &x) { return x.position[0] == 1.0f; });
  ASSERT_NE(v.end(), first);
  const LegacyVertex &a = *first;
  EXPECT_EQ((P{ 1, 2, -1 }), Position(a));
  EXPECT_FLOAT_EQ(128 / 255.0f, a.colour[0]);
  EXPECT_FLOAT_EQ(64 / 255.0f, a.colour[1]);
  EXPECT_FLOAT_EQ(32 / 255.0f, a.colour[2]);
  // The fields for translucency (31), specular (63) and fog (15) hold their largest values, and
  // each comes out as 1.0.
  EXPECT_FLOAT_EQ(1.0f, a.transLevel);
  EXPECT_FLOAT_EQ(1.0f, a.lightEnable);
  EXPECT_FLOAT_EQ(1.0f, a.specular);
  EXPECT_FLOAT_EQ(8.0f, a.shininess);
  EXPECT_FLOAT_EQ(1.0f, a.fogIntensity);
  // With whole-texel coordinates selected by bit 0x40 of word 1, the 10 and 20 arrive unscaled.
  EXPECT_FLOAT_EQ(10.0f, a.texCoord[0]);
  EXPECT_FLOAT_EQ(20.0f, a.texCoord[1]);
  // x = 64 + 64 x 3 + 32; y = ((1000 + 64) mod 1024) + (1024 xor 1024);
  // format 5 lies in sheet 5: map 1 at (2048, 0).
  EXPECT_FLOAT_EQ(2048.0f + 288, a.subTexture[0]);
  // 1000 + 64 = 1064 wraps to 40, and the two page values of 1024 cancel out.
  EXPECT_FLOAT_EQ(40.0f, a.subTexture[1]);
  // A size is 32 shifted left by its code: 32 << 2 = 128 wide and 32 << 1 = 64 high.
  EXPECT_FLOAT_EQ(128.0f, a.subTexture[2]);
  EXPECT_FLOAT_EQ(64.0f, a.subTexture[3]);
  EXPECT_EQ((std::array<float, 4>{ 1, -1, 1, 0 }),
            (std::array<float, 4>{ a.texParams[0], a.texParams[1], a.texParams[2], a.texParams[3] }));
  EXPECT_FLOAT_EQ(5.0f, a.texFormat);
  EXPECT_FLOAT_EQ(1.0f, a.texMap);
  // The vertex's own normal bytes are zero, but word 1 does not ask for vertex normals, so the
  // face normal is stored.
  EXPECT_FLOAT_EQ(1.0f, a.normal[2]);
}

TEST_F(ModelCacheTest, ColoursShadingAndNormals)
{
  ASSERT_EQ(OK, SetUpCache(false));
  // Colour table at word 64 of polygon RAM.
  context.colourTableBase = 64;
  context.windingFactor = 0.0f;
  const Vtx shaded{ 0, 0, 0, 63, 0, 0 };
  // A 3-4-5 triangle, so scaling to unit length gives 0.6 and 0.8.
  const Vtx normal{ 0, 0, 0, 0, 3, 4 };
  struct Case
  {
    const char *what;
    uint32_t h1, h4, h6;
    Vtx vertex;
    P colour;
    P normal;
    float lightEnable;
  } cases[] = {
    { "header colour, face normal", kColourInHeader, 0xFF804000, kOpaque, kA, { 1, 128 / 255.0f, 64 / 255.0f }, { 0, 0, 1 }, 1 },
    { "colour table entry 2", 0, 2 << 8, kOpaque, kA, { 0x11 / 255.0f, 0x22 / 255.0f, 0x33 / 255.0f }, { 0, 0, 1 }, 1 },
    { "vertex normals", kColourInHeader | 0x08, 0xFFFFFF00, kOpaque, normal, { 1, 1, 1 }, { 0, 0.6f, 0.8f }, 1 },
    { "fixed shade", kColourInHeader | 0x20, 0xFFFFFF00, kOpaque, shaded, { 191 / 255.0f, 191 / 255.0f, 191 / 255.0f }, { 0, 0, 0 }, 0 },
    { "shade with vertex normals wins", kColourInHeader | 0x28, 0xFFFFFF00, kOpaque, shaded, { 1, 1, 1 }, { 0, 0, 0 }, 1 },
    { "luminous", kColourInHeader | 0x08, 0xFF000000, kOpaque | 0x10000, normal, { 1, 0, 0 }, { 0, 0, 0 }, 0 },
    { "textured, colour ignored", kColourInHeader | 0x20, 0xFF000080, kOpaque | kTextured, shaded, { 191 / 255.0f, 191 / 255.0f, 191 / 255.0f }, { 0, 0, 0 }, 0 },
    { "untextured, bit 7 of h4 no matter", kColourInHeader, 0xFF000080, kOpaque, kA, { 1, 0, 0 }, { 0, 0, 1 }, 1 },
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.what);
    cache.EmptyModelCache();
    // Words 0-63 are padding, the colour table starts at word 64 and its entry 2 is word 66. The
    // model follows at word 128, clear of the table.
    model.words.assign(64, 0);
    model.words.insert(model.words.end(), { 0, 0, 0x112233 });
    model.words.resize(128, 0);
    const size_t start = model.words.size();
    // The three vertices are equal, so looking at the first one stored is enough.
    model.Polygon({ 0, c.h1 | kLast, 0, 0, c.h4, 0, c.h6 }, { c.vertex, c.vertex, c.vertex });
    memory.polygonRAM = model.words.data();
    memory.polygonRAMWords = model.words.size();
    // Build reads its model from word 0, which is padding here, so the entry is built directly
    // from the model's true start.
    CachedModel *entry = cache.BuildCacheEntry(uint32_t(start), 0, memory.ResolveModel(uint32_t(start)), context);
    ASSERT_NE(nullptr, entry);
    const auto v = Vertices(*entry, OpaqueList);
    ASSERT_EQ(3u, v.size());
    for (unsigned i = 0; i < 3; i++)
    {
      EXPECT_NEAR(c.colour[i], v[0].colour[i], 1e-6f) << i;
      EXPECT_NEAR(c.normal[i], v[0].normal[i], 1e-6f) << i;
    }
    EXPECT_EQ(c.lightEnable, v[0].lightEnable);
  }
}

TEST_F(ModelCacheTest, PolygonsGoToTheOpaqueOrTranslucentList)
{
  ASSERT_EQ(OK, SetUpCache(false));
  const struct
  {
    // None of these values is zero, even where the opaque bit is missing: a zero word 6 would end
    // the model before its first polygon.
    uint32_t h6;
    unsigned list;
  } cases[] = {
    { kOpaque, OpaqueList },
    { 0x10 << 18, TranslucentList },                // not opaque
    { kOpaque | (4 << 7), TranslucentList },        // format 4
    { kOpaque | (7 << 7), TranslucentList },        // format 7
    { (1 << 7), OpaqueList },                       // format 1 follows bit 1 only
    { kOpaque | (1 << 7) | 0x02, TranslucentList },
    { (3 << 7), OpaqueList },                       // format 3 follows bit 2 only
    { kOpaque | (3 << 7) | 0x04, TranslucentList },
  };
  for (const auto &c : cases)
  {
    SCOPED_TRACE(testing::Message() << std::hex << c.h6);
    cache.EmptyModelCache();
    model.words.clear();
    model.Flat(0, { kA, kB, kC }, kLast, c.h6);
    CachedModel *entry = Build();
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(3u, entry->vertexCount[c.list]);
    // The two lists are numbered 0 and 1, so the exclusive or picks the other one.
    EXPECT_EQ(0u, entry->vertexCount[c.list ^ 1]);
  }
}

TEST_F(ModelCacheTest, ListsOfOneModelLieBackToBackInTheStore)
{
  ASSERT_EQ(OK, SetUpCache(false));
  // The translucent polygon stands between the two opaque ones, so the counts below show that
  // vertices are gathered by list and not in the order they are read.
  model.Flat(0, { kA, kB, kC });                    // opaque
  model.Flat(0, { kA, kB, kC }, 0, 0x10 << 18);     // translucent
  model.Flat(0x40, { kA, kB, kC, kD }, kLast);      // opaque
  CachedModel *first = Build(0);
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(0u, first->firstVertex[0]);
  EXPECT_EQ(9u, first->vertexCount[0]);
  EXPECT_EQ(9u, first->firstVertex[1]);
  EXPECT_EQ(3u, first->vertexCount[1]);
  EXPECT_EQ(12u * 104, cache.UsedBytes());
  // The same words under another address make a second entry, which starts right behind the 12
  // vertices of the first: its opaque run is at 12 and its translucent run at 12 + 9 = 21.
  CachedModel *second = Build(100);
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(12u, second->firstVertex[0]);
  EXPECT_EQ(21u, second->firstVertex[1]);
  // The opaque run ends at vertex 8, the translucent one starts at 9.
  EXPECT_FLOAT_EQ(1.0f, store.Vertex(8).transLevel);
  EXPECT_FLOAT_EQ(16 / 31.0f, store.Vertex(9).transLevel);
}

// One polygon that counts and lacks the bit turns stencil use off for the whole model. In the
// third row the second polygon lacks the bit but does not count; in the fourth it is opaque, so it
// does count.
TEST_F(ModelCacheTest, StencilOnlyWhenEveryCountedPolygonAsksForIt)
{
  ASSERT_EQ(OK, SetUpCache(false));
  const uint32_t stencil = 0x08;
  const struct
  {
    uint32_t first, second;
    bool useStencil;
  } cases[] = {
    { kOpaque | stencil, kOpaque | stencil, true },
    { kOpaque | stencil, kOpaque, false },
    // Luminous, untextured and translucent: not counted.
    { kOpaque | stencil, 0x10000 | (8 << 18), true },
    { kOpaque | stencil, 0x10000 | kOpaque, false },
  };
  for (const auto &c : cases)
  {
    cache.EmptyModelCache();
    model.words.clear();
    model.Flat(0, { kA, kB, kC }, 0, c.first);
    model.Flat(0, { kA, kB, kC }, kLast, c.second);
    CachedModel *entry = Build();
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(c.useStencil, entry->useStencil) << std::hex << c.second;
  }
}

TEST_F(ModelCacheTest, SameAddressUnderTwoTextureOffsetsChainsNewestFirst)
{
  ASSERT_EQ(OK, SetUpCache(false));
  model.Flat(0, { kA, kB, kC }, kLast);
  EXPECT_EQ(nullptr, cache.FindCacheEntry(0, 0));
  CachedModel *older = Build(0x123, 0);
  CachedModel *newer = Build(0x123, 0x4000);
  ASSERT_NE(nullptr, older);
  ASSERT_NE(nullptr, newer);
  EXPECT_EQ(older, newer->next);
  // The older entry is reached through the next link of the newer one, with the texture offset
  // deciding between them.
  EXPECT_EQ(older, cache.FindCacheEntry(0x123, 0));
  EXPECT_EQ(newer, cache.FindCacheEntry(0x123, 0x4000));
  EXPECT_EQ(nullptr, cache.FindCacheEntry(0x123, 0x4001));
  EXPECT_EQ(nullptr, cache.FindCacheEntry(0x124, 0));
  EXPECT_EQ(nullptr, cache.FindCacheEntry(0xFFFFFF, 0)); // past the lookup table
  EXPECT_EQ(2u, cache.ModelCount());

  cache.EmptyModelCache();
  // Emptying has to clear the lookup table as well, or these calls would return entries that are
  // no longer in use.
  EXPECT_EQ(nullptr, cache.FindCacheEntry(0x123, 0));
  EXPECT_EQ(nullptr, cache.FindCacheEntry(0x123, 0x4000));
  EXPECT_EQ(0u, cache.ModelCount());
  EXPECT_EQ(0u, cache.UsedBytes());
}

// Before each polygon there must be room for 12 vertices, the most one can produce as a
// double-sided quad, even if it is a plain triangle.
TEST_F(ModelCacheTest, LocalBufferOverflowIsReportedOncePerFrameAndNothingIsKept)
{
  ASSERT_EQ(OK, SetUpCache(false, 4096, 64));
  // 17 triangles leave 51 vertices: the next one still fits (51 + 12 < 64).
  for (int i = 0; i < 18; i++)
    model.Flat(0, { kA, kB, kC }, i == 17 ? kLast : 0);
  CLogCapture log;
  CachedModel *entry = Build(1);
  ASSERT_NE(nullptr, entry);
  EXPECT_EQ(54u, entry->vertexCount[0]);
  EXPECT_TRUE(log.Errors().empty());

  // A 19th arrives with 54 stored: 54 + 12 >= 64.
  model.words.clear();
  for (int i = 0; i < 19; i++)
    model.Flat(0, { kA, kB, kC }, i == 18 ? kLast : 0);
  const uint32_t used = cache.UsedBytes();
  EXPECT_EQ(nullptr, Build(2));
  // The second failure in the same frame returns null again but adds no message.
  EXPECT_EQ(nullptr, Build(2));
  ASSERT_EQ(1u, log.Errors().size());
  EXPECT_EQ("Overflow in local vertex buffer!", log.Errors()[0]);
  // A model that fails halfway must not be found later, or it would be drawn incomplete.
  EXPECT_EQ(nullptr, cache.FindCacheEntry(2, 0));
  EXPECT_EQ(used, cache.UsedBytes()) << "the failed model's space is given back";
  // Clearing the reports stands for the start of a new frame, so the same error is logged once
  // more.
  reports.Clear();
  EXPECT_EQ(nullptr, Build(2));
  EXPECT_EQ(2u, log.Errors().size());
}

TEST_F(ModelCacheTest, FullStoreOrEntriesRefuseNewModelsSilently)
{
  // A store of 24 vertices: a polygon needs 12 free beyond what all models use.
  store.limit = 24 * 104;
  // 30 vertices are refused, and a step of 24 down would leave 6, so the minimum of 24 is what is
  // granted. The last argument allows two models.
  ASSERT_EQ(OK, SetUpCache(false, 30, 24, 2));
  ASSERT_EQ(24u * 104, cache.BufferBytes());
  CLogCapture log;
  auto triangles = [this](int n) {
    model.words.clear();
    for (int i = 0; i < n; i++)
      model.Flat(0, { kA, kB, kC }, i == n - 1 ? kLast : 0);
  };
  triangles(3);
  ASSERT_NE(nullptr, Build(1)); // 9 used
  triangles(2);
  // The first triangle still passes with 9 + 12 = 21, which brings the use to 12; the second is
  // then refused.
  EXPECT_EQ(nullptr, Build(2)); // second polygon: 12 + 12 >= 24
  // The triangle that had already been taken in is given back too.
  EXPECT_EQ(9u * 104, cache.UsedBytes());
  triangles(1);
  // That this succeeds also shows that the failed build did not use up one of the two entries.
  EXPECT_NE(nullptr, Build(3)); // 9 + 12 < 24: now both entries are taken
  EXPECT_EQ(nullptr, Build(4));
  cache.EmptyModelCache();
  EXPECT_NE(nullptr, Build(4));
  EXPECT_TRUE(log.Errors().empty());

  // No data: no entry.
  EXPECT_EQ(nullptr, cache.BuildCacheEntry(5, 0, Real3DFormat::WordRef(), context));
}

// Word 0 of 0x307 reuses vertices 0 to 2 and is not drawn, so these polygons fill neither the
// local buffer nor the store, and the polygon limit is what stops the build.
TEST_F(ModelCacheTest, ModelsOfTooManyPolygonsAreGivenUp)
{
  ASSERT_EQ(OK, SetUpCache(false));
  // Triangles that reuse all their vertices store none: 7 words each.
  for (unsigned i = 0; i < CLegacyModelCache::kMaxModelPolygons; i++)
    model.Flat(0x307, {});
  model.Flat(0x307, {});
  EXPECT_EQ(nullptr, Build(1));
  // Drops the one polygon too many; with the end header added, a model of exactly the limit is
  // accepted.
  model.words.resize(model.words.size() - 7);
  model.End();
  EXPECT_NE(nullptr, Build(1));
}

// A static cache notes the textures a model needs and converts them when DecodeAll is called,
// while a dynamic one converts them during the build and keeps no references.
TEST_F(ModelCacheTest, StaticEntriesReferenceTexturesDynamicOnesConvertAtOnce)
{
  const uint32_t h6 = kOpaque | kTextured | (7 << 7);
  for (bool dynamic : { false, true })
  {
    SCOPED_TRACE(dynamic ? "dynamic" : "static");
    ASSERT_EQ(OK, SetUpCache(dynamic));
    writer.writes.clear();
    // Marks all of texture memory as changed, so the dynamic pass has to convert again what
    // DecodeAll converted in the static pass.
    textures.UploadTextures(0, 0, 2048, 2048);
    model.words.clear();
    model.Polygon({ 0, kColourInHeader, 0, 0, 1, 0, h6 }, { kA, kB, kC });              // 32 x 32 at (64, 0)
    model.Polygon({ 0, kColourInHeader, 0, 0x09, 2, 0, h6 }, { kA, kB, kC });           // 64 x 64 at (128, 0)
    model.Polygon({ 0x300, kColourInHeader | kLast, 0, 0, 3, 0, h6 }, { kA, kB, kC });  // not drawn, still used
    CachedModel *entry = Build();
    ASSERT_NE(nullptr, entry);
    if (dynamic)
    {
      EXPECT_EQ(3u, writer.writes.size());
      EXPECT_EQ(0u, entry->textureRefs.Count());
    }
    else
    {
      EXPECT_EQ(0u, writer.writes.size());
      EXPECT_EQ(3u, entry->textureRefs.Count());
      // The second polygon's texture: size codes 1 and 1 give 32 << 1 = 64 each way, and x field 2
      // gives 2 x 64 = 128.
      EXPECT_TRUE(entry->textureRefs.Contains(CTextureRefSet::MakeKey(7, 128, 0, 64, 64)));
      entry->textureRefs.DecodeAll(textures);
      EXPECT_EQ(3u, writer.writes.size());
    }
  }
}

TEST_F(ModelCacheTest, SizeCodesSixAndSevenGiveTexturesThatAreNeverConverted)
{
  // The dynamic cache is used because it converts during the build, so an empty list of writes
  // shows that this texture was passed over.
  ASSERT_EQ(OK, SetUpCache(true));
  // Width code 6, height code 7: 2048 x 4096 texels.
  model.Polygon({ 0, kColourInHeader | kLast, 0, (6 << 3) | 7, 0, 0, kOpaque | kTextured }, { kA, kB, kC });
  CachedModel *entry = Build();
  ASSERT_NE(nullptr, entry);
  const LegacyVertex v = store.Vertex(entry->firstVertex[0]);
  EXPECT_EQ(2048.0f, v.subTexture[2]);
  EXPECT_EQ(4096.0f, v.subTexture[3]);
  EXPECT_TRUE(writer.writes.empty());
}

TEST_F(ModelCacheTest, DrawListsCarryViewportAndModelItems)
{
  ASSERT_EQ(OK, SetUpCache(false, 4096, 512, 16, 6));
  ViewportValues vp;
  // The 496 here and the 2.0 below are marks by which the queued viewport is recognised in the
  // list.
  vp.viewport[2] = 496;
  float projection[16] = {};
  projection[0] = 2.0f;
  ASSERT_EQ(OK, cache.QueueDrawItem(vp, projection));
  model.Flat(0, { kA, kB, kC }, kLast); // opaque only
  CachedModel *entry = Build();
  ASSERT_NE(nullptr, entry);
  const float identity[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
  ASSERT_EQ(OK, cache.QueueDrawItem(*entry, identity, -1.0f));
  // The viewport went into both lists and the model into the opaque one alone, as it has no
  // translucent vertices: 2 + 1 = 3.
  EXPECT_EQ(3u, cache.DrawItemCount());

  const DrawItem *opaque = cache.ListHead(OpaqueList);
  ASSERT_NE(nullptr, opaque);
  EXPECT_TRUE(opaque->isViewport);
  EXPECT_EQ(496, opaque->viewport.viewport[2]);
  EXPECT_EQ(2.0f, opaque->matrix[0]);
  ASSERT_NE(nullptr, opaque->next);
  EXPECT_FALSE(opaque->next->isViewport);
  EXPECT_EQ(entry->firstVertex[0], opaque->next->firstVertex);
  EXPECT_EQ(3u, opaque->next->vertexCount);
  EXPECT_EQ(FrontFace::Clockwise, opaque->next->frontFace);
  EXPECT_EQ(nullptr, opaque->next->next);
  const DrawItem *translucent = cache.ListHead(TranslucentList);
  ASSERT_NE(nullptr, translucent);
  EXPECT_TRUE(translucent->isViewport);
  EXPECT_EQ(nullptr, translucent->next);

  // Room is asked for two items whatever is appended.
  ASSERT_EQ(OK, cache.QueueDrawItem(*entry, identity, -1.0f));
  ASSERT_EQ(OK, cache.QueueDrawItem(*entry, identity, -1.0f));
  EXPECT_EQ(5u, cache.DrawItemCount());
  // Five items are queued and 5 + 2 is more than 6, so the call fails although this model would
  // need a single item.
  EXPECT_EQ(FAIL, cache.QueueDrawItem(*entry, identity, -1.0f));
  EXPECT_EQ(FAIL, cache.QueueDrawItem(vp, projection));
  cache.ResetDrawList();
  EXPECT_EQ(nullptr, cache.ListHead(OpaqueList));
  // Succeeds again because the reset gave back all the items.
  EXPECT_EQ(OK, cache.QueueDrawItem(vp, projection));
  EXPECT_NE(nullptr, cache.FindCacheEntry(0, 0)) << "resetting the lists keeps the models";
}

// The sign that picks the front face comes from the matrix and the winding factor together:
// mirroring x or turning the factor round changes it, and where no sign can be had, culling is
// turned off.
TEST(ModelCacheFrontFace, FromTheModelViewMatrixAndTheViewportWinding)
{
  const float identity[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
  const float mirrored[16] = { -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
  // Its upper-left 2 x 2 has determinant 1 but the full matrix has none, the reverse of the matrix
  // below, whose 3 x 3 determinant is 1. Either case must turn culling off.
  const float singular[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1 };
  // x' = y, y' = -z, z' = -x: its upper-left 2 x 2 has determinant 0.
  const float axes[16] = { 0, 0, -1, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 1 };
  // A NaN fails every ordered comparison, so it must end up with culling off and not with one of
  // the two faces.
  const float nan[16] = { NAN, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
  EXPECT_EQ(FrontFace::Clockwise, CLegacyModelCache::FrontFaceOf(identity, -1.0f));
  EXPECT_EQ(FrontFace::CounterClockwise, CLegacyModelCache::FrontFaceOf(identity, 1.0f));
  EXPECT_EQ(FrontFace::CounterClockwise, CLegacyModelCache::FrontFaceOf(mirrored, -1.0f));
  EXPECT_EQ(FrontFace::CullingOff, CLegacyModelCache::FrontFaceOf(identity, 0.0f));
  EXPECT_EQ(FrontFace::CullingOff, CLegacyModelCache::FrontFaceOf(singular, -1.0f));
  EXPECT_EQ(FrontFace::CullingOff, CLegacyModelCache::FrontFaceOf(axes, -1.0f));
  EXPECT_EQ(FrontFace::CullingOff, CLegacyModelCache::FrontFaceOf(nan, -1.0f));
}

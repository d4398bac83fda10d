// A hand-made scene (one viewport, its matrix table, one culling node and a
// one-quad model) decoded field by field, and the format's edge cases.

#include "Graphics/Real3DFormat/Real3DFormat.h"
#include "Graphics/Real3DFormat/SceneFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace Real3DFormat;

namespace
{
  // Places a signed 24-bit value in bits 8-31 and an unrelated byte in bits 0-7, the shape shared
  // by header normals and vertex words. The conversion to unsigned comes first, so a negative
  // value keeps its two's complement bits: Pack24(-0x100000, 0x1A) gives 0xF000001A.
  uint32_t Pack24(int32_t value, uint8_t low) { return uint32_t(value) << 8 | low; }

  // The records are linked by address, so moving one means changing its pointer too. The viewport
  // at high culling word 0 names the node at 0x800100, which is cullingHigh[0x100], and that node
  // names the model at polygon RAM word 0x200. The expected values in the tests below are worked
  // out from the words written here.
  struct HandMadeScene : SceneFixture
  {
    HandMadeScene() : SceneFixture(0x100, 0x1000, 0x400, 0x100)
    {
      uint32_t *vp = &cullingHigh[0];
      // The priority starts at bit 3: 0x10 >> 3 = 2.
      vp[0] = 0x10;                      // priority 2, enabled
      vp[1] = kViewportListEnd;
      vp[2] = 0x00800100;                // culling node at 0x800100
      vp[4] = FloatWord(0.5f);
      vp[5] = FloatWord(-1.0f);
      vp[6] = FloatWord(0.25f);
      vp[7] = FloatWord(0.75f);
      // Words 8 to 11 give the frustum expected later: 2.0 goes with the offset 0.25 for left and
      // right, 4.0 with the offset 0.5 for top and bottom.
      vp[8] = FloatWord(2.0f);
      vp[9] = FloatWord(4.0f);
      vp[10] = FloatWord(0.5f);
      vp[11] = FloatWord(0.25f);
      vp[14] = FloatWord(0.5f);
      vp[18] = FloatWord(0.25f);
      // Height is in the high half and width in the low half, both with two fraction bits: 496 is
      // stored as 1984.
      vp[20] = (384u * 4) << 16 | (496u * 4);
      vp[22] = 0xAB800040;               // matrix table at 0x800040 (bits 24-31 not part of it)
      // Top is in the high half and left in the low half, with four fraction bits. Left is 8 * 16
      // + 8 = 136, and 136 / 16 = 8.5, so a decoder that drops the fraction fails the test.
      vp[26] = (16u * 16) << 16 | (8u * 16 + 8);
      vp[28] = (192u * 16) << 16 | (248u * 16);
      // The low half is signed with three fraction bits: 0xFF9C is -100, and -100 / 8 = -12.5. In
      // the next word 0x0322 is 802, and 802 / 8 = 100.25.
      vp[29] = 0x0020FF9C;               // size code 0x20, centre y -12.5
      vp[30] = 0x00400322;               // size code 0x40, centre x 100.25
      vp[31] = FloatWord(50.0f);
      vp[32] = 5u << 11 | 3u << 8 | 0x80;
      vp[33] = FloatWord(0.125f);
      vp[34] = 0x00FF8040;
      vp[35] = FloatWord(0.5f);
      vp[36] = 0x00C04020;
      // The low half is a signed fog start, 0xFF01 = -255, and the fog ambient 0x99 sits above it
      // in bits 16-23.
      vp[37] = 0x0099FF01;

      // Matrix table: matrix 0 then matrix 1.
      for (unsigned i = 0; i < 24; i++)
        cullingHigh[0x40 + i] = FloatWord(float(i + 1));

      uint32_t *node = &cullingHigh[0x100];
      const uint32_t colourTable = 0x12345;
      node[0] = 0x05;                    // sets the colour table
      node[1] = FloatWord(1.5f);
      // The texture offset is stored in units of 32, x from bit 7 and y in the lowest bits, so
      // 0x45 decodes to 2208 and 0x23 to 1120. The two top bits carry the presence of the offset
      // and the texture page.
      node[2] = 0x8000 | 0x4000 | 0x45u << 7 | 0x23;
      // The 20-bit colour table address is split over three words: bits 0-12 here above the matrix
      // index, bits 13-16 in word 7 and bits 17-19 in word 8. For 0x12345 the parts are 0x345, 9
      // and 0, and 9 * 0x2000 + 0x345 gives the address back. The top part is zero for this value.
      node[3] = (colourTable & 0x1FFF) << 19 | 1;
      node[4] = FloatWord(7.0f);
      node[5] = FloatWord(8.0f);
      node[6] = FloatWord(9.0f);
      node[7] = ((colourTable >> 13) & 0xF) << 28 | 0x01000200;   // model at polygon RAM 0x200
      node[8] = ((colourTable >> 17) & 7) << 25 | 0x01000000;     // no sibling
      node[9] = 0x0400;                  // size 2.0

      uint32_t *poly = &polygon[0x200];
      // The low four bits, which mark shared vertices, are clear, so all four corners of the quad
      // are stored after the header.
      poly[0] = 42u << 26 | 0x80 | 0x40;                       // specular 42, quad
      // Normals are scaled by 2^-22: 0x200000 is 0.5, and in the next two words -0x100000 is -0.25
      // and 0x400000 is 1.0.
      poly[1] = Pack24(0x200000, 0x46);                        // normal x 0.5; colour in word 4, last, whole texels
      poly[2] = Pack24(-0x100000, 0x02 | 0x08 | 0x10 | 5u << 5);  // normal y -0.25; mirror u, micro scale 16, micro 5
      // Size codes count doublings of 32: width code 3 gives 256 and height code 1 gives 64.
      poly[3] = Pack24(0x400000, 0x80 | 3u << 3 | 1);          // normal z 1.0; repeat u, 256 x 64
      // The texture x is split between this word and the next: 0x13 << 6 is 1216, and bit 7 of
      // word 5 adds 32, making 1248. The y is 13 * 32 = 416, plus 1024 for page 1.
      poly[4] = 0x11223300 | 0x80 | 0x40 | 0x13;               // colour, translator, page, x bits 6-10
      poly[5] = 0x80 | 13;                                     // x bit 5, y bits 5-9
      poly[6] = 0x800000 | 16u << 11 | 0x400 | 7u << 7 | 2u << 5 | 1;
      const int32_t xs[4] = { 2048, -4096, 1024, 0 };
      for (unsigned v = 0; v < 4; v++)
      {
        // Vertices follow the seven header words, four words each, so vertex 1 starts at word 11
        // of the polygon.
        uint32_t *w = &poly[7 + 4 * v];
        // The top 24 bits hold the coordinate and the low byte a signed normal component; 0x7F is
        // 127 here and 0x80 in the next word reads back as -128.
        w[0] = Pack24(xs[v], 0x7F);
        w[1] = Pack24(-xs[v], 0x80);
        w[2] = Pack24(v * 100, uint8_t(v));
        // u is in the high half and v in the low half. They grow at different rates, so swapped
        // halves or a wrong vertex index change the result.
        w[3] = (16u * (v + 1)) << 16 | (32u * v);
      }
    }
  };
}

// Reads the viewport back through DecodeViewport and compares its raw fields, then the values that
// the fixed-point helpers, ViewportFrustum and ViewportFog derive from them. Exact float
// comparison works for the fixed-point and frustum values because they are sums of powers of two.
TEST(Real3DScene, HandMadeViewportDecodesToItsFields)
{
  const HandMadeScene s;
  const SceneMemory m = s.Memory();
  const ViewportNode vp = DecodeViewport(m.ResolveCulling(kFirstViewportAddress));
  EXPECT_FALSE(vp.disabled);
  EXPECT_EQ(vp.priority, 2u);
  EXPECT_TRUE(ViewportListEnds(vp.next));
  EXPECT_EQ(ClassifyPointer(vp.scene), PointerKind::Node);
  EXPECT_EQ(vp.sunDirection[0], 0.5f);
  EXPECT_EQ(vp.sunDirection[1], -1.0f);
  EXPECT_EQ(vp.sunDirection[2], 0.25f);
  EXPECT_EQ(vp.sunIntensity, 0.75f);
  EXPECT_EQ(vp.halfAngleSine[0], 0.5f);
  EXPECT_EQ(vp.halfAngleSine[1], 0.25f);
  EXPECT_EQ(Fixed14_2(vp.width), 496.0f);
  EXPECT_EQ(Fixed14_2(vp.height), 384.0f);
  // The word was stored as 0xAB800040, so this fails if the top byte is left in the address.
  EXPECT_EQ(vp.matrixTable, 0x800040u);
  EXPECT_EQ(Fixed12_4(vp.left), 8.5f);
  EXPECT_EQ(Fixed12_4(vp.top), 16.0f);
  EXPECT_EQ(Fixed12_4(vp.lineOfSightX), 248.0f);
  EXPECT_EQ(Fixed12_4(vp.lineOfSightY), 192.0f);
  EXPECT_EQ(Fixed13_3(vp.spotCentreY), -12.5f);
  EXPECT_EQ(vp.spotSizeY, 0x20);
  EXPECT_EQ(Fixed13_3(vp.spotCentreX), 100.25f);
  EXPECT_EQ(vp.spotSizeX, 0x40);
  EXPECT_EQ(vp.spotExtent, 50.0f);
  EXPECT_EQ(vp.scrollFogDensity, 0x80);
  EXPECT_EQ(vp.spotFogColour, 3);
  EXPECT_EQ(vp.spotColour, 5);
  EXPECT_EQ(vp.spotStartReciprocal, 0.125f);
  EXPECT_EQ(vp.fogRed, 0xFF);
  EXPECT_EQ(vp.fogGreen, 0x80);
  EXPECT_EQ(vp.fogBlue, 0x40);
  EXPECT_EQ(vp.fogDensity, 0.5f);
  EXPECT_EQ(vp.scrollFogAttenuation, 0x20);
  EXPECT_EQ(vp.ambient, 0x40);
  EXPECT_EQ(vp.fogAttenuation, 0xC0);
  EXPECT_EQ(vp.fogStart, -255);
  EXPECT_EQ(vp.fogAmbient, 0x99);

  // The expected tangents equal (0 - 0.25) / 2 and (1 - 0.25) / 2 for left and right, and 0.5 / 4
  // and -(1 - 0.5) / 4 for top and bottom.
  const FrustumTangents t = ViewportFrustum(vp);
  EXPECT_EQ(t.left, -0.125f);
  EXPECT_EQ(t.right, 0.375f);
  EXPECT_EQ(t.top, 0.125f);
  EXPECT_EQ(t.bottom, -0.125f);
  // The fog start is scaled by 255, so the stored -255 becomes -1.0, and the blue byte 0x40
  // becomes 64 / 255.
  const FogParams fog = ViewportFog(vp);
  EXPECT_EQ(fog.start, -1.0f);
  EXPECT_EQ(fog.colour.b, 64 / 255.0f);
}

TEST(Real3DScene, HandMadeMatrixIsColumnMajorWithTranslationLast)
{
  const HandMadeScene s;
  const SceneMemory m = s.Memory();
  const ViewportNode vp = DecodeViewport(m.ResolveCulling(kFirstViewportAddress));
  float mat[16];
  // A matrix takes 12 words, so matrix 1 starts 12 words into the table, where the value 13 was
  // stored. The test stops here on failure because mat would have no values to compare.
  ASSERT_TRUE(ReadMatrix(m.ResolveCulling(vp.matrixTable), 1, mat));
  // Matrix 1 holds words 13..24: translation 13, 14, 15, rows (16 17 18) (19 20 21) (22 23 24).
  const float expected[16] = { 16, 19, 22, 0, 17, 20, 23, 0, 18, 21, 24, 0, 13, 14, 15, 1 };
  for (unsigned i = 0; i < 16; i++)
    EXPECT_EQ(mat[i], expected[i]) << i;
}

// Decodes the node with step 0x20, the layout in which the scale and texture offset words are
// present. At step 0x10 the same words would be read two places earlier.
TEST(Real3DScene, HandMadeCullingNodeDecodesToItsFields)
{
  const HandMadeScene s;
  const SceneMemory m = s.Memory();
  const CullingNode n = DecodeCullingNode(m.ResolveCulling(0x800100), 0x20);
  EXPECT_FALSE(n.Ignored());
  EXPECT_TRUE(n.SetsColourTable());
  EXPECT_FALSE(n.IndirectChild());
  EXPECT_FALSE(n.TranslationOnly());
  EXPECT_TRUE(n.HasModelScale());
  EXPECT_EQ(n.modelScale, 1.5f);
  EXPECT_TRUE(n.HasTextureOffset());
  EXPECT_EQ(n.TextureOffsetX(), 0x45u * 32);
  EXPECT_EQ(n.TextureOffsetY(), 0x23u * 32);
  EXPECT_EQ(n.TexturePage(), 1u);
  EXPECT_EQ(n.MatrixIndex(), 1u);
  // This matches when the three parts from words 3, 7 and 8 are joined in the right order.
  EXPECT_EQ(n.ColourTableAddress(), 0x12345u);
  EXPECT_EQ(n.translation[0], 7.0f);
  EXPECT_EQ(n.translation[2], 9.0f);
  EXPECT_EQ(ClassifyPointer(n.ChildPointer()), PointerKind::Model);
  EXPECT_EQ(PointerAddress(n.ChildPointer()), 0x200u);
  EXPECT_TRUE(n.NoSibling());
  EXPECT_TRUE(n.BoundingSizeTested());
  EXPECT_EQ(n.BoundingSize(), 2.0f);
}

// Walks the one-polygon model with CModelReader, checking the header first, then the vertices,
// then how the reader ends. The header checks come before Next() because that call moves the
// reader on.
TEST(Real3DScene, HandMadeQuadModelDecodesToItsFields)
{
  const HandMadeScene s;
  const SceneMemory m = s.Memory();
  CModelReader model(m.ResolveModel(0x200));
  ASSERT_TRUE(model.AtPolygon());
  const PolygonHeader &h = model.Header();
  EXPECT_EQ(h.SharedCount(), 0u);
  EXPECT_TRUE(h.IsQuad());
  EXPECT_EQ(h.VertexCount(), 4u);
  EXPECT_EQ(h.NewVertexCount(), 4u);
  EXPECT_TRUE(h.SpecularEnabled());
  EXPECT_EQ(h.SpecularValue(), 42u);
  EXPECT_FALSE(h.NotDrawn());
  EXPECT_TRUE(h.ColourInHeader());
  EXPECT_TRUE(h.IsLast());
  EXPECT_FALSE(h.SmoothShading());
  EXPECT_FALSE(h.DoubleSided());
  EXPECT_EQ(h.TexCoordScale(), 1.0f);
  EXPECT_EQ(h.NormalX(), 0.5f);
  EXPECT_EQ(h.NormalY(), -0.25f);
  EXPECT_EQ(h.NormalZ(), 1.0f);
  EXPECT_FALSE(h.MirrorV());
  EXPECT_TRUE(h.MirrorU());
  EXPECT_EQ(MicroTextureScale(h.MicroTextureScaleIndex()), 16.0f);
  EXPECT_TRUE(h.MicroTextureEnabled());
  EXPECT_EQ(h.MicroTextureNumber(), 5u);
  EXPECT_EQ(h.TextureWidth(), 256u);
  EXPECT_EQ(h.TextureHeight(), 64u);
  // Mirror and repeat are both set for u and alpha testing is off, which gives the full mirror
  // mode. Neither bit is set for v, so it clamps.
  EXPECT_EQ(h.WrapModeU(), WrapMirror);
  EXPECT_EQ(h.WrapModeV(), WrapClamp);
  EXPECT_EQ(h.TextureX(), 0x13u << 6 | 32);
  EXPECT_EQ(h.TextureY(), 1024u + 13 * 32);
  EXPECT_EQ(h.TexturePage(), 1u);
  EXPECT_TRUE(h.ColourTranslator());
  EXPECT_EQ(h.Red(), 0x11);
  EXPECT_EQ(h.Green(), 0x22);
  EXPECT_EQ(h.Blue(), 0x33);
  EXPECT_TRUE(h.TextureAlpha());
  EXPECT_EQ(h.ShininessIndex(), 2u);
  EXPECT_EQ(h.TextureFormat(), 7u);
  EXPECT_EQ(h.EffectiveTextureFormat(), 7u);
  EXPECT_TRUE(h.Textured());
  EXPECT_EQ(h.FogIntensity(), 16u);
  EXPECT_TRUE(h.Opaque());
  EXPECT_EQ(h.Alpha(), 255);
  EXPECT_FALSE(h.AlphaTest());

  const int32_t xs[4] = { 2048, -4096, 1024, 0 };
  for (unsigned i = 0; i < 4; i++)
  {
    SCOPED_TRACE(i);
    const VertexData v = model.NewVertex(i);
    EXPECT_EQ(v.x, xs[i]);
    EXPECT_EQ(v.y, -xs[i]);
    EXPECT_EQ(v.z, int32_t(i * 100));
    EXPECT_EQ(v.nx, 0x7F);
    EXPECT_EQ(v.ny, -128);
    EXPECT_EQ(v.u, 16 * (i + 1));
    EXPECT_EQ(v.v, 32 * i);
  }
  // The factor depends on the step: 2048 becomes 1.0 at 0x20, a factor of 1/2048, while -4096
  // becomes -32.0 at 0x10, a factor of 1/128.
  EXPECT_EQ(model.NewVertex(0).x * VertexFactor(0x20), 1.0f);
  EXPECT_EQ(model.NewVertex(1).x * VertexFactor(0x10), -32.0f);
  EXPECT_EQ(model.NewVertex(4).x, 0);  // no fifth vertex
  // The last-polygon bit ends the model, and after the failed Next() the reader no longer stands
  // on a polygon.
  EXPECT_FALSE(model.Next());
  EXPECT_FALSE(model.AtPolygon());

  // The node set colour table 0x12345, which lies past this small polygon RAM.
  EXPECT_EQ(ColourTableEntry(m, 0x12345, 0), 0u);
}

// The edge cases of the format, one row each.
TEST(Real3DScene, EdgeCases)
{
  // A row is a named check with its own small memories, so no state passes from one row to the
  // next.
  struct Row { std::string name; std::function<void()> check; };
  const Row rows[] = {
    { "a viewport list whose first next word is 0x1000000 has exactly one viewport", [] {
        SceneFixture f(4, 200, 4, 4);
        f.cullingHigh[1] = kViewportListEnd;
        // Nothing links to this record at 0x800064; the walk would reach it if it took viewports
        // as adjacent records instead of following the next word.
        f.cullingHigh[100 + 1] = kViewportListEnd;  // a second viewport that must not be reached
        const SceneMemory m = f.Memory();
        unsigned count = 0;
        uint32_t address = kFirstViewportAddress;
        // The cap of 10 keeps a wrong end test from looping forever on a list that links back to
        // itself; the zero address and an unresolvable one also stop the walk.
        while ((address & 0xFFFFFF) != 0 && count < 10)
        {
          const WordRef ref = m.ResolveCulling(address);
          if (!ref)
            break;
          // Counting comes before the end test because the end mark sits in the next word of a
          // viewport that is itself valid.
          count++;
          const ViewportNode vp = DecodeViewport(ref);
          if (ViewportListEnds(vp.next))
            break;
          address = vp.next;
        }
        EXPECT_EQ(count, 1u);
        EXPECT_TRUE(ViewportListEnds(0x1000000));
        // Bit 24 decides, not equality with one value: 0x3000000 has it set, while 0x800040 does
        // not.
        EXPECT_TRUE(ViewportListEnds(0x3000000));
        EXPECT_FALSE(ViewportListEnds(0x800040));
      } },
    { "a pointer list whose first word has bit 24 set visits nothing", [] {
        SceneFixture f(4, 4, 4, 4);
        // Bit 24 ends the list before its own entry, so the address 0x800010 in the same word is
        // not visited. Bit 25, in the next row, ends the list after its entry.
        f.cullingHigh[0] = 0x01800010;
        f.cullingHigh[1] = 0x00800020;
        EXPECT_EQ(PointerListLength(f.Memory().ResolveCulling(0x800000)), 0u);
      } },
    { "a pointer list whose first word has bit 25 set visits exactly that node", [] {
        SceneFixture f(4, 4, 4, 4);
        f.cullingHigh[0] = 0x02800010;
        f.cullingHigh[1] = 0x00800020;
        const WordRef list = f.Memory().ResolveCulling(0x800000);
        ASSERT_EQ(PointerListLength(list), 1u);
        EXPECT_EQ(PointerAddress(list.Word(0)), 0x800010u);
      } },
    { "at step 1.0 a node's matrix index is its second word and its child pointer its sixth", [] {
        // The 1.0 layout lacks the two words for scale and texture offset, so later fields lie two
        // words earlier. The same memory is decoded under both steps to show that the step alone
        // selects the layout.
        SceneFixture f(4, 16, 4, 4);
        f.cullingHigh[0] = 0x01;
        f.cullingHigh[1] = 0x0000007;     // matrix index 7
        f.cullingHigh[5] = 0x01000300;    // child: model 0x300
        f.cullingHigh[6] = 0x00800040;    // sibling
        f.cullingHigh[7] = 0x7FFF;        // no size test
        const WordRef ref = f.Memory().ResolveCulling(0x800000);
        const CullingNode n10 = DecodeCullingNode(ref, 0x10);
        EXPECT_EQ(n10.MatrixIndex(), 7u);
        EXPECT_EQ(n10.ChildPointer(), 0x01000300u);
        EXPECT_EQ(n10.SiblingAddress(), 0x800040u);
        EXPECT_FALSE(n10.BoundingSizeTested());
        EXPECT_FALSE(n10.HasModelScale());
        EXPECT_FALSE(n10.HasTextureOffset());
        const CullingNode n20 = DecodeCullingNode(ref, 0x20);
        EXPECT_EQ(n20.MatrixIndex(), 0u);
        // At step 0x20 the child comes from word 7, which holds the 1.0 size value here, and the
        // matrix index and sibling come from words 3 and 8, which were left zero.
        EXPECT_EQ(n20.ChildPointer(), 0x7FFFu);       // word 7 at later steps
        EXPECT_EQ(n20.SiblingAddress(), 0u);
      } },
    { "a polygon with word 0 bits 8 and 9 set is not drawn but its vertices advance the model", [] {
        SceneFixture f(4, 4, 64, 4);
        uint32_t *p = f.polygon.data();
        p[0] = 0x300;                 // triangle, not drawn
        p[6] = 0x800000;              // opaque
        for (unsigned i = 0; i < 12; i++)
          p[7 + i] = 0x100 * (i + 1);
        // The reader must step over 7 header words and 3 * 4 vertex words even for a polygon that
        // is not drawn, or it would take vertex data for the next header.
        uint32_t *q = p + 7 + 12;     // the next header follows the three vertices
        q[0] = 0x01;                  // shares vertex 0 of the previous polygon
        q[1] = 0x04;                  // last
        q[6] = 0x800000;
        q[7] = 0xABCD00;
        CModelReader model(f.Memory().ResolveModel(0));
        ASSERT_TRUE(model.AtPolygon());
        EXPECT_TRUE(model.Header().NotDrawn());
        // Bit 9 halves alpha when bit 8 is clear; with both set the pair means not drawn instead.
        EXPECT_FALSE(model.Header().HalvesAlpha());
        ASSERT_TRUE(model.Next());
        EXPECT_EQ(model.HeaderRef().Index(), 19u);
        EXPECT_TRUE(model.Header().SharesVertex(0));
        // A triangle that shares one vertex stores two, and NewVertex counts the stored ones, so
        // index 0 is the first word after the header.
        EXPECT_EQ(model.Header().NewVertexCount(), 2u);
        EXPECT_EQ(model.NewVertex(0).x, 0xABCD);
        EXPECT_FALSE(model.Next());
      } },
    { "a translucent polygon of level 1 with bit 9 set and bit 8 clear has alpha 3", [] {
        PolygonHeader h;
        h.word[0] = 0x200;
        // The level starts at bit 18. The expected alphas fit level * 8 - 1, with level 0 giving
        // 0: level 1 gives 7, halved to 3 by integer division, and level 31 gives 247.
        h.word[6] = 1u << 18;
        EXPECT_TRUE(h.HalvesAlpha());
        EXPECT_EQ(h.Alpha(), 3);
        h.word[0] = 0;
        EXPECT_EQ(h.Alpha(), 7);
        h.word[6] = 31u << 18;
        EXPECT_EQ(h.Alpha(), 247);
        h.word[6] = 0;
        EXPECT_EQ(h.Alpha(), 0);    // alpha 0: not drawn
        h.word[6] = 0x800000;
        h.word[0] = 0x200;
        EXPECT_EQ(h.Alpha(), 255);  // opaque is never halved
      } },
    { "texture width code 6 or 7 gives a width of 32", [] {
        const unsigned sizes[8] = { 32, 64, 128, 256, 512, 1024, 32, 32 };
        for (unsigned code = 0; code < 8; code++)
        {
          PolygonHeader h;
          // The same code goes into both fields, width in bits 3-5 and height in bits 0-2, so one
          // loop covers both. Codes 0 to 5 give 32 << code, up to 1024.
          h.word[3] = code << 3 | code;
          EXPECT_EQ(h.TextureWidth(), sizes[code]) << code;
          EXPECT_EQ(h.TextureHeight(), sizes[code]) << code;
        }
      } },
  };
  for (const Row &row : rows)
  {
    SCOPED_TRACE(row.name);
    // A failed ASSERT inside a check returns from that lambda alone, so the remaining rows still
    // run, and the trace names the row that failed.
    row.check();
  }
}

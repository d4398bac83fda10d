#ifndef INCLUDED_TESTS_GRAPHICS_NEW3D_SCENEBUILDER_H
#define INCLUDED_TESTS_GRAPHICS_NEW3D_SCENEBUILDER_H

// Small Real3D scenes built in test memory for the new renderer's tests:
// polygons and models, culling nodes, pointer lists and viewports written
// word by word into exactly sized regions (so AddressSanitizer sees any read
// past their ends).

#include "Graphics/Real3DFormat/SceneMemory.h"
#include "Graphics/Real3DFormat/SceneRegions.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace New3DTest
{
  inline uint32_t F(float f) { return std::bit_cast<uint32_t>(f); }

  // One polygon: its 7 header words and its stored vertices.
  struct TestPoly
  {
    std::array<uint32_t, 7> h{};
    std::vector<std::array<uint32_t, 4>> verts;

    TestPoly()
    {
      h[1] = 0x02;       // colour in the header
      h[6] = 0x00800000; // opaque, and word 6 non-zero
    }

    TestPoly &Quad()
    {
      h[0] |= 0x40;
      return *this;
    }
    TestPoly &Colour(uint8_t r, uint8_t g, uint8_t b)
    {
      h[4] = (h[4] & 0xFF) | uint32_t(r) << 24 | uint32_t(g) << 16 | uint32_t(b) << 8;
      return *this;
    }
    TestPoly &ColourIndex(unsigned index)
    {
      h[1] &= ~0x02u;
      h[4] = (h[4] & 0xFF) | (index & 0xFFF) << 8;
      return *this;
    }
    TestPoly &Shared(unsigned flags)
    {
      h[0] = (h[0] & ~0xFu) | (flags & 0xF);
      return *this;
    }
    TestPoly &Normal(float x, float y, float z)
    {
      auto fixed = [](float v) { return uint32_t(int32_t(std::lround(v * 4194304.0f))) << 8; };
      h[1] = (h[1] & 0xFF) | fixed(x);
      h[2] = (h[2] & 0xFF) | fixed(y);
      h[3] = (h[3] & 0xFF) | fixed(z);
      return *this;
    }
    // Texture at (x, y) of the sheet, size codes, format.
    TestPoly &Texture(unsigned x, unsigned y, unsigned widthCode, unsigned heightCode, unsigned format)
    {
      h[3] = (h[3] & ~0x3Fu) | (widthCode & 7) << 3 | (heightCode & 7);
      h[4] = (h[4] & ~0x5Fu) | ((x >> 6) & 0x1F) | ((y >> 10) & 1) << 6;
      h[5] = (h[5] & ~0x9Fu) | ((x >> 5) & 1) << 7 | ((y >> 5) & 0x1F);
      h[6] = (h[6] & ~0x780u) | 0x400 | (format & 7) << 7;
      return *this;
    }
    TestPoly &WholeTexels()
    {
      h[1] |= 0x40;
      return *this;
    }
    // Translucent with a level 0 to 31 (opaque bit cleared). Word 6 must stay
    // non-zero, or the header ends the model.
    TestPoly &Translucency(unsigned level)
    {
      h[6] = (h[6] & ~0x007C0000u & ~0x00800000u) | (level & 0x1F) << 18;
      return *this;
    }
    TestPoly &Bits(unsigned word, uint32_t set)
    {
      h[word] |= set;
      return *this;
    }
    TestPoly &Clear(unsigned word, uint32_t clear)
    {
      h[word] &= ~clear;
      return *this;
    }

    // A stored vertex: positions in units of the vertex factor, normal (or
    // shade) bytes, raw texture coordinates.
    TestPoly &V(int32_t x, int32_t y, int32_t z, int8_t nx = 0, int8_t ny = 0, int8_t nz = 0, uint16_t u = 0,
                uint16_t v = 0)
    {
      verts.push_back({ uint32_t(x) << 8 | uint8_t(nx), uint32_t(y) << 8 | uint8_t(ny), uint32_t(z) << 8 | uint8_t(nz),
                        uint32_t(u) << 16 | v });
      return *this;
    }

    size_t Words() const { return 7 + 4 * verts.size(); }
  };

  // Writes the polygons one after another from word `at`; the last one is
  // marked last unless `markLast` is false. Returns the word after the model.
  inline size_t WriteModel(std::vector<uint32_t> &mem, size_t at, std::vector<TestPoly> polys, bool markLast = true)
  {
    if (markLast && !polys.empty())
      polys.back().h[1] |= 0x04;
    for (const TestPoly &p : polys)
    {
      for (uint32_t w : p.h)
        mem.at(at++) = w;
      for (const auto &v : p.verts)
        for (uint32_t w : v)
          mem.at(at++) = w;
    }
    return at;
  }

  // A luminous square facing the eye at Real3D depth `depth`, spanning y
  // (across) and z (down the screen) from the given fractions of the depth;
  // in the 90 degree test frustum a fraction of -1 to 1 is the whole picture.
  inline TestPoly Square(float depth, float left, float right, float top, float bottom)
  {
    auto u = [](float v) { return int32_t(v * 2048.0f); };
    return TestPoly()
      .Quad()
      .Normal(-1.0f, 0.0f, 0.0f)
      .Bits(6, 0x10000) // luminous: the colour as it is
      .V(u(depth), u(left * depth), u(top * depth), 0, 0, 0, 0, 0)
      .V(u(depth), u(right * depth), u(top * depth), 0, 0, 0, 32 << 3, 0)
      .V(u(depth), u(right * depth), u(bottom * depth), 0, 0, 0, 32 << 3, 32 << 3)
      .V(u(depth), u(left * depth), u(bottom * depth), 0, 0, 0, 0, 32 << 3);
  }

  // Culling node fields (step 1.5 and later layout).
  struct TestNode
  {
    uint32_t word0 = 0x03;   // not ignored
    float scale = 0.0f;      // word 1
    uint32_t word2 = 0;
    uint32_t word3 = 0;      // matrix index, colour-table bits
    float translation[3] = {};
    uint32_t child = 0;      // word 7
    uint32_t sibling = 0x01000000; // word 8: no sibling
    uint16_t size = 0x7FFF;  // word 9: no size test

    TestNode &Child(uint32_t pointer)
    {
      child = pointer;
      return *this;
    }
    TestNode &Sibling(uint32_t address)
    {
      sibling = address & 0xFFFFFF;
      return *this;
    }
    TestNode &Size(uint16_t s)
    {
      size = s;
      return *this;
    }
    TestNode &Translate(float x, float y, float z)
    {
      word0 |= 0x10;
      translation[0] = x;
      translation[1] = y;
      translation[2] = z;
      return *this;
    }
    TestNode &Matrix(unsigned index)
    {
      word3 = (word3 & ~0xFFFu) | (index & 0xFFF);
      return *this;
    }
  };

  // Model pointer, list pointer and node pointer words.
  constexpr uint32_t ModelPtr(uint32_t address) { return 0x01000000 | (address & 0xFFFFFF); }
  constexpr uint32_t ListPtr(uint32_t address) { return 0x04000000 | (address & 0xFFFFFF); }
  constexpr uint32_t NodePtr(uint32_t address) { return address & 0xFFFFFF; }

  // Viewport fields that the tests set; the rest stay zero.
  struct TestViewport
  {
    unsigned priority = 0;
    bool disabled = false;
    uint32_t next = 0x01000000;
    uint32_t scene = 0;
    float sun[3] = { 0.0f, 0.0f, 0.0f };
    float sunIntensity = 0.0f;
    // Projection: 90 degrees wide and tall, centred (tangents -1 to 1).
    float scaleX = 0.5f, scaleY = 0.5f, centreY = 0.5f, centreX = 0.5f;
    float width = 496.0f, height = 384.0f, left = 0.0f, top = 0.0f;
    uint32_t matrixTable = 0x400000; // resolves nowhere: no matrix table
    float losX = 0.0f, losY = 0.0f;
    uint32_t word29 = 0, word30 = 0;
    float spotExtent = 0.0f;
    uint32_t word32 = 0;
    float spotStartReciprocal = 1.0f;
    uint32_t fogColour = 0;
    float fogDensity = 0.0f;
    uint32_t word36 = 0, word37 = 0;
  };

  class TestScene
  {
  public:
    std::vector<uint32_t> low, high, polygon, vrom;

    explicit TestScene(size_t lowWords = 0x4000, size_t highWords = 0x4000, size_t polyWords = 0x4000,
                       size_t vromWords = 0x100400)
      : low(lowWords), high(highWords), polygon(polyWords), vrom(vromWords)
    {
    }

    Real3DFormat::SceneMemory Memory() const { return SceneMemoryOf(low, high, polygon, vrom); }

    // The culling RAM word at a culling address.
    uint32_t &Culling(uint32_t address)
    {
      address &= 0xFFFFFF;
      if (address >= 0x800000)
        return high.at(address & 0x3FFFF);
      return low.at(address);
    }

    void WriteNode(uint32_t address, const TestNode &n)
    {
      Culling(address + 0) = n.word0;
      Culling(address + 1) = F(n.scale);
      Culling(address + 2) = n.word2;
      Culling(address + 3) = n.word3;
      Culling(address + 4) = F(n.translation[0]);
      Culling(address + 5) = F(n.translation[1]);
      Culling(address + 6) = F(n.translation[2]);
      Culling(address + 7) = n.child;
      Culling(address + 8) = n.sibling;
      Culling(address + 9) = n.size;
    }

    void WriteList(uint32_t address, std::initializer_list<uint32_t> words)
    {
      for (uint32_t w : words)
        Culling(address++) = w;
    }

    void WriteViewport(uint32_t address, const TestViewport &v)
    {
      Culling(address + 0) = (v.priority & 3) << 3 | (v.disabled ? 0x20 : 0);
      Culling(address + 1) = v.next;
      Culling(address + 2) = v.scene;
      Culling(address + 4) = F(v.sun[0]);
      Culling(address + 5) = F(v.sun[1]);
      Culling(address + 6) = F(v.sun[2]);
      Culling(address + 7) = F(v.sunIntensity);
      Culling(address + 8) = F(v.scaleX);
      Culling(address + 9) = F(v.scaleY);
      Culling(address + 10) = F(v.centreY);
      Culling(address + 11) = F(v.centreX);
      Culling(address + 20) = uint32_t(std::lround(v.width * 4)) | uint32_t(std::lround(v.height * 4)) << 16;
      Culling(address + 22) = v.matrixTable;
      Culling(address + 26) = uint32_t(std::lround(v.left * 16)) | uint32_t(std::lround(v.top * 16)) << 16;
      Culling(address + 28) = uint32_t(std::lround(v.losX * 16)) | uint32_t(std::lround(v.losY * 16)) << 16;
      Culling(address + 29) = v.word29;
      Culling(address + 30) = v.word30;
      Culling(address + 31) = F(v.spotExtent);
      Culling(address + 32) = v.word32;
      Culling(address + 33) = F(v.spotStartReciprocal);
      Culling(address + 34) = v.fogColour;
      Culling(address + 35) = F(v.fogDensity);
      Culling(address + 36) = v.word36;
      Culling(address + 37) = v.word37;
    }

    // Matrix `index` of a table: translation and the 3 x 3 part by rows.
    void WriteMatrix(uint32_t table, unsigned index, const float t[3], const float rows[9])
    {
      const uint32_t at = table + 12 * index;
      for (int i = 0; i < 3; i++)
        Culling(at + uint32_t(i)) = F(t[i]);
      for (int i = 0; i < 9; i++)
        Culling(at + 3 + uint32_t(i)) = F(rows[i]);
    }

    void WriteIdentityMatrix(uint32_t table, unsigned index, float tx = 0, float ty = 0, float tz = 0)
    {
      const float t[3] = { tx, ty, tz };
      const float rows[9] = { 1, 0, 0, 0, 1, 0, 0, 0, 1 };
      WriteMatrix(table, index, t, rows);
    }
  };
}

#endif

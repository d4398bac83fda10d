#ifndef INCLUDED_TESTS_GRAPHICS_LEGACY3D_SCENEBUILDER_H
#define INCLUDED_TESTS_GRAPHICS_LEGACY3D_SCENEBUILDER_H

// Real3D scene memories built in test memory for the legacy renderer's
// tests: viewports, matrix tables, culling nodes, pointer lists and models,
// written word by word in the layout the game uses.

#include "Graphics/Real3DFormat/SceneMemory.h"
#include "Graphics/Real3DFormat/SceneFixture.h"
#include "Graphics/Real3DFormat/SceneRegions.h"

#include <array>
#include <bit>
#include <cstdint>
#include <vector>

namespace Legacy3DTest
{
  using ::FloatWord;

  constexpr uint32_t kTypeNode = 0x00000000;
  constexpr uint32_t kTypeModel = 0x01000000;
  constexpr uint32_t kTypeList = 0x04000000;
  constexpr uint32_t kListEnd = 0x1000000;

  // Culling RAM high (1 MB), a smaller culling RAM low, polygon RAM, a VROM
  // just large enough for model addresses from 0x100000, the texture sheet.
  struct CSceneMemory
  {
    std::vector<uint32_t> low = std::vector<uint32_t>(0x10000);
    std::vector<uint32_t> high = std::vector<uint32_t>(0x40000);
    std::vector<uint32_t> polygon = std::vector<uint32_t>(0x40000);
    std::vector<uint32_t> vrom = std::vector<uint32_t>(0x110000);
    std::vector<uint16_t> texture = std::vector<uint16_t>(2048 * 2048);

    // Word at a culling RAM address (high from 0x800000, else low).
    uint32_t &Culling(uint32_t address)
    {
      return address >= 0x800000 ? high.at(address & 0x3FFFF) : low.at(address);
    }
    // Word at a model address (VROM when bits 20-23 are set).
    uint32_t &Model(uint32_t address)
    {
      return (address & 0xF00000) ? vrom.at(address & 0xFFFFFF) : polygon.at(address);
    }

    Real3DFormat::SceneMemory Memory() const { return SceneMemoryOf(low, high, polygon, vrom, texture.data()); }
  };

  struct Viewport
  {
    uint32_t next = kListEnd;
    unsigned priority = 0;
    uint32_t scene = 0;         // typed pointer
    uint32_t matrices = 0;      // culling address of the matrix table (0: none)
    unsigned x = 0, y = 0, width = 496, height = 384;
    float upperSine = 0.5f, lowerSine = 0.5f; // 60 degrees in all
    float sun[3] = { 0, 0, 0 };              // x, y, z
    float diffuse = 0.0f;
    unsigned ambient = 255;
    unsigned spotX = 0, spotY = 0, spotWidthCode = 0, spotHeightCode = 0;
    float spotExtent = 0.0f, spotStartReciprocal = 1.0f;
    unsigned spotColour = 0;
    uint32_t fogColour = 0;
    float fogDensity = 0.0f;
    int16_t fogStart = 0;
  };

  inline void WriteViewport(CSceneMemory &m, uint32_t address, const Viewport &v)
  {
    auto w = [&](unsigned n) -> uint32_t & { return m.Culling(address + n); };
    w(0) = v.priority << 3;
    w(1) = v.next;
    w(2) = v.scene;
    w(4) = FloatWord(v.sun[2]);
    w(5) = FloatWord(v.sun[0]);
    w(6) = FloatWord(v.sun[1]);
    w(7) = FloatWord(v.diffuse);
    w(14) = FloatWord(v.upperSine);
    w(18) = FloatWord(v.lowerSine);
    w(20) = (v.width << 2) | (v.height << 18);
    w(22) = v.matrices;
    w(26) = (v.x << 4) | (v.y << 20);
    w(29) = (v.spotY << 3) | (v.spotHeightCode << 16);
    w(30) = (v.spotX << 3) | (v.spotWidthCode << 16);
    w(31) = FloatWord(v.spotExtent);
    w(32) = v.spotColour << 11;
    w(33) = FloatWord(v.spotStartReciprocal);
    w(34) = v.fogColour;
    w(35) = FloatWord(v.fogDensity);
    w(36) = v.ambient << 8;
    w(37) = uint16_t(v.fogStart);
  }

  // Matrix i of a table: translation, then the 3 x 3 part by rows.
  inline void WriteMatrix(CSceneMemory &m, uint32_t table, unsigned i, std::array<float, 3> translation,
                          std::array<std::array<float, 3>, 3> rows)
  {
    const uint32_t base = table + 12 * i;
    for (unsigned k = 0; k < 3; k++)
      m.Culling(base + k) = FloatWord(translation[k]);
    for (unsigned r = 0; r < 3; r++)
      for (unsigned c = 0; c < 3; c++)
        m.Culling(base + 3 + 3 * r + c) = FloatWord(rows[r][c]);
  }

  // The coordinate-system matrix that undoes the renderer's axis change, so
  // that model coordinates are GL eye coordinates (looking down -z). Its
  // word 5 is -1.
  inline void WriteEyeMatrix(CSceneMemory &m, uint32_t table)
  {
    WriteMatrix(m, table, 0, { 0, 0, 0 }, { { { 0, 0, -1 }, { 1, 0, 0 }, { 0, -1, 0 } } });
  }

  // A culling node laid out for step 1.5 and later (offset 0) or step 1.0
  // (offset 2: words from 3 on lie two earlier, words 1 and 2 are missing).
  struct Node
  {
    uint32_t word0 = 0x03;
    uint32_t word2 = 0;         // texture offset word (offset 0 only)
    uint32_t word3 = 0;         // matrix index, colour-table bits, instance kind
    float translation[3] = { 0, 0, 0 };
    uint32_t child = 0;         // typed pointer (word 7)
    uint32_t sibling = 0;       // typed pointer (word 8)
  };

  inline void WriteNode(CSceneMemory &m, uint32_t address, const Node &n, unsigned offset = 0)
  {
    auto w = [&](unsigned k) -> uint32_t & { return m.Culling(address + k - offset); };
    m.Culling(address) = n.word0;
    if (offset == 0)
    {
      m.Culling(address + 1) = FloatWord(1.0f);
      m.Culling(address + 2) = n.word2;
    }
    w(3) = n.word3;
    w(4) = FloatWord(n.translation[0]);
    w(5) = FloatWord(n.translation[1]);
    w(6) = FloatWord(n.translation[2]);
    w(7) = n.child;
    w(8) = n.sibling;
    w(9) = 0x7FFF;
  }

  // Vertex of a model: position in model units (times 2048 at step 1.5 and
  // later), one normal byte per axis, texture coordinates.
  struct Vertex
  {
    float x, y, z;
    int8_t nx = 0, ny = 0, nz = 0;
    uint16_t u = 0, v = 0;
  };

  constexpr uint32_t kH1ColourInHeader = 0x02;
  constexpr uint32_t kH1Last = 0x04;
  constexpr uint32_t kH6Opaque = 0x00800000;
  constexpr uint32_t kH6Luminous = 0x10000;
  constexpr uint32_t kH6Textured = 0x400;

  // Writes models polygon by polygon at a model address.
  class CModelWriter
  {
  public:
    CModelWriter(CSceneMemory &m, uint32_t address, float vertexFactor = 1.0f / 2048.0f)
      : m_memory(m), m_next(address), m_scale(1.0f / vertexFactor)
    {
    }

    // h1 to h3 get the face normal (times 2^22) in bits 8-31 over their low
    // bytes.
    void Polygon(std::array<uint32_t, 7> h, const std::vector<Vertex> &vertices,
                 std::array<float, 3> normal = { 0, 0, 1 })
    {
      for (unsigned k = 0; k < 3; k++)
        h[1 + k] = (h[1 + k] & 0xFF) | (uint32_t(int32_t(normal[k] * 4194304.0f)) << 8);
      for (uint32_t word : h)
        m_memory.Model(m_next++) = word;
      for (const Vertex &v : vertices)
      {
        m_memory.Model(m_next++) = (uint32_t(int32_t(v.x * m_scale)) << 8) | uint8_t(v.nx);
        m_memory.Model(m_next++) = (uint32_t(int32_t(v.y * m_scale)) << 8) | uint8_t(v.ny);
        m_memory.Model(m_next++) = (uint32_t(int32_t(v.z * m_scale)) << 8) | uint8_t(v.nz);
        m_memory.Model(m_next++) = (uint32_t(v.u) << 16) | v.v;
      }
    }

    // A luminous opaque quad of one colour (0xRRGGBB), counter-clockwise as
    // seen from +z, its normal towards +z.
    void ColourQuad(uint32_t rgb, float left, float bottom, float right, float top, float z, bool last = true)
    {
      Polygon({ 0x40, kH1ColourInHeader | (last ? kH1Last : 0), 0, 0, rgb << 8, 0, kH6Opaque | kH6Luminous },
              { { left, bottom, z }, { right, bottom, z }, { right, top, z }, { left, top, z } });
    }

    uint32_t Next() const { return m_next; }

  private:
    CSceneMemory &m_memory;
    uint32_t m_next;
    float m_scale;
  };
}

#endif

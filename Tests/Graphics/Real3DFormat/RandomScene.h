#ifndef INCLUDED_TESTS_GRAPHICS_REAL3DFORMAT_RANDOMSCENE_H
#define INCLUDED_TESTS_GRAPHICS_REAL3DFORMAT_RANDOMSCENE_H

// Scene memories built from a seed for the fuzz tests of the scene decoders
// and of both renderers' walks.

#include "Graphics/Real3DFormat/Real3DFormat.h"
#include "Graphics/Real3DFormat/SceneFixture.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <vector>

namespace Real3DFormatTest
{
  using namespace Real3DFormat;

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
      // Half the camera matrices have unit entries where the legacy renderer
      // wants them, so that it walks their viewports too.
      if (Chance(2))
      {
        for (size_t n : { 5, 6, 10 })
          Set(Culling(a, n), FloatWord(Chance(2) ? 1.0f : -1.0f));
      }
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
}

#endif

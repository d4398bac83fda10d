// The tile layers drawn on the CPU into the bottom and top surfaces.

#include "Graphics/Render2DLayers.h"

#include "Render2DTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using Render2DTest::CTileScene;

namespace
{
  constexpr uint32_t kUntouched = 0x5A5A5A5A;

  struct Surfaces
  {
    Surfaces() : top(kTileSurfacePixels, kUntouched), bottom(kTileSurfacePixels, kUntouched) {}

    TileLayerContent Draw(const CTileScene &scene) { return DrawTileLayers(scene.Sources(), top.data(), bottom.data()); }
    uint32_t Top(unsigned x, unsigned y) const { return top.at(y * kTileSurfaceWidth + x); }
    uint32_t Bottom(unsigned x, unsigned y) const { return bottom.at(y * kTileSurfaceWidth + x); }

    std::vector<uint32_t> top, bottom;
  };

  TEST(Render2DLayers, NoEnabledLayerLeavesBothSurfaces)
  {
    CTileScene scene;
    scene.FillLayer(0, 0x0001);
    scene.regs[0x60 / 4] = 0x7FFFFFFF;   // everything but the enable bit
    Surfaces s;
    const TileLayerContent content = s.Draw(scene);
    EXPECT_FALSE(content.top);
    EXPECT_FALSE(content.bottom);
    EXPECT_EQ(std::vector<uint32_t>(kTileSurfacePixels, kUntouched), s.bottom);
    EXPECT_EQ(std::vector<uint32_t>(kTileSurfacePixels, kUntouched), s.top);
  }

  TEST(Render2DLayers, MissingMemoriesDrawNothing)
  {
    CTileScene scene;
    scene.EnableLayer(0);
    Surfaces s;
    TileLayerSources sources = scene.Sources();
    sources.palette[1] = nullptr;
    const TileLayerContent content = DrawTileLayers(sources, s.top.data(), s.bottom.data());
    EXPECT_FALSE(content.top || content.bottom);
    EXPECT_EQ(kUntouched, s.Bottom(0, 0));
  }

  TEST(Render2DLayers, FourBitTilesByNumberNibbleAndPaletteBase)
  {
    CTileScene scene;
    scene.EnableLayer(0);
    scene.Set4Bit(0, true);
    // Entry 0xC123: tile 0x123 * 2 + 1, palette base 0x4120.
    scene.SetEntry(0, 0, 0, 0xC123);
    scene.Set4BitLine(0x247, 0, { 0x0, 0x1, 0x2, 0x3, 0xC, 0xD, 0xE, 0xF });
    scene.Set4BitLine(0x247, 3, { 0x5, 0x5, 0x5, 0x5, 0x5, 0x5, 0x5, 0x6 });
    for (unsigned i = 0; i < 16; i++)
      scene.paletteA[0x4120 + i] = 0xFF000000u | (0x4120 + i);
    Surfaces s;
    const TileLayerContent content = s.Draw(scene);
    EXPECT_TRUE(content.bottom);
    EXPECT_FALSE(content.top);
    const unsigned expected[8] = { 0x0, 0x1, 0x2, 0x3, 0xC, 0xD, 0xE, 0xF };
    for (unsigned x = 0; x < 8; x++)
      EXPECT_EQ(0xFF004120u + expected[x], s.Bottom(x, 0)) << x;
    EXPECT_EQ(0xFF004125u, s.Bottom(0, 3));
    EXPECT_EQ(0xFF004126u, s.Bottom(7, 3));
  }

  TEST(Render2DLayers, EightBitTilesFromTwoWordsWithTheirPaletteBase)
  {
    CTileScene scene;
    scene.EnableLayer(2);
    // Entry 0x8AB3 in column 1 (the low half of the first word): tile
    // 0x0AB3, palette base 0x0A00; layer 2 uses palette B.
    scene.SetEntry(2, 0, 1, 0x8AB3);
    scene.Set8BitLine(0x0AB3, 5, { 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0xFF });
    for (unsigned i = 0; i < 256; i++)
    {
      scene.paletteB[0x0A00 + i] = 0xFF000000u | (0x0A00 + i);
      scene.paletteA[0x0A00 + i] = 0xFFFFFFFFu;
    }
    Surfaces s;
    s.Draw(scene);
    const unsigned expected[8] = { 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0xFF };
    for (unsigned x = 0; x < 8; x++)
      EXPECT_EQ(0xFF000A00u + expected[x], s.Bottom(8 + x, 5)) << x;
  }

  // Map column c of row 0 shown in colour 0xFF000000 + c, one 8-bit tile
  // per column; map row r of column 0 in colour 0xFF100000 + r.
  CTileScene NumberedMap(unsigned hScroll, unsigned vScroll)
  {
    CTileScene scene;
    scene.EnableLayer(0, hScroll, vScroll);
    for (unsigned column = 0; column < 64; column++)
    {
      scene.SetEntry(0, 0, column, uint16_t(column));
      for (unsigned line = 0; line < 8; line++)
        scene.Set8BitLine(column, line, { 0, 1, 2, 3, 4, 5, 6, 7 });
    }
    for (unsigned row = 1; row < 64; row++)
    {
      scene.SetEntry(0, row, 0, uint16_t(0x100 + row));
      scene.Set8BitTile(0x100 + row, uint8_t(row));
    }
    for (unsigned i = 0; i < 0x8000; i++)
      scene.paletteA[i] = 0xFF000000u | i;
    return scene;
  }

  TEST(Render2DLayers, HorizontalScrollWrapsAt512)
  {
    Surfaces s;
    s.Draw(NumberedMap(511, 0));
    // Map pixel 511 (column 63, pixel 7) at x = 0, pixel 0 at x = 1.
    EXPECT_EQ(0xFF000007u, s.Bottom(0, 0));
    EXPECT_EQ(0xFF000000u, s.Bottom(1, 0));
    EXPECT_EQ(0xFF000007u, s.Bottom(8, 0));
    EXPECT_EQ(0xFF000000u, s.Bottom(9, 0));

    s.Draw(NumberedMap(100, 0));
    EXPECT_EQ(0xFF000004u, s.Bottom(0, 0));     // map x 100: column 12, pixel 4
    EXPECT_EQ(0xFF000007u, s.Bottom(411, 0));   // map x 511
    EXPECT_EQ(0xFF000000u, s.Bottom(412, 0));   // map x 512 = 0
  }

  TEST(Render2DLayers, VerticalScrollPicksRowAndLineAndWraps)
  {
    Surfaces s;
    // Row r of column 0 is tile 0x100 + r, colour index 0x100 + r.
    s.Draw(NumberedMap(0, 8 * 5 + 3));
    EXPECT_EQ(0xFF000105u, s.Bottom(0, 0));
    EXPECT_EQ(0xFF000105u, s.Bottom(0, 4));
    EXPECT_EQ(0xFF000106u, s.Bottom(0, 5));

    s.Draw(NumberedMap(0, 511));
    EXPECT_EQ(0xFF00013Fu, s.Bottom(0, 0));   // row 63, line 7
    EXPECT_EQ(0xFF000000u, s.Bottom(0, 1));   // row 0 again
  }

  TEST(Render2DLayers, PerLineScrollFromTheLineScrollTable)
  {
    CTileScene scene = NumberedMap(0, 0);
    scene.EnableLayer(0, 3, 0, true);   // the register's own scroll is not used
    scene.SetLineScroll(0, 0, 0xFE05);  // bits 9-15 ignored: 5
    scene.SetLineScroll(0, 1, 0x0002);
    scene.SetLineScroll(1, 0, 0x0001);  // another layer's table
    Surfaces s;
    s.Draw(scene);
    EXPECT_EQ(0x0002FE05u, scene.vram[0xF6000 / 4]);
    EXPECT_EQ(0xFF000005u, s.Bottom(0, 0));
    EXPECT_EQ(0xFF000002u, s.Bottom(0, 1));
    EXPECT_EQ(0xFF000000u, s.Bottom(0, 2));
  }

  TEST(Render2DLayers, MaskHalvesAndTheInvertedPartner)
  {
    CTileScene scene;
    for (unsigned layer = 0; layer < 4; layer++)
    {
      // Entry L * 0x101: 8-bit tile L * 0x101, palette base L * 0x100.
      scene.EnableLayer(layer);
      scene.FillLayer(layer, uint16_t(layer * 0x101));
      scene.Set8BitTile(layer * 0x101, 1);
    }
    scene.SetTop(2, true);
    scene.SetTop(3, true);
    for (unsigned i = 0; i < 4; i++)
      scene.paletteA[i * 0x100 + 1] = scene.paletteB[i * 0x100 + 1] = 0xFF000010u + i;
    // Line 0: layer 0 in the first 32 pixels, layer 2 everywhere but the
    // last 16; line 1: layer 0 nowhere, layer 2 everywhere.
    scene.SetLineMask(0, 0x8000FFFE);
    scene.SetLineMask(1, 0x0000FFFF);
    Surfaces s;
    const TileLayerContent content = s.Draw(scene);
    EXPECT_TRUE(content.top && content.bottom);
    // Bottom: layer 1 drawn first, layer 0 over it where its bit is set.
    EXPECT_EQ(0xFF000010u, s.Bottom(31, 0));
    EXPECT_EQ(0xFF000011u, s.Bottom(32, 0));
    EXPECT_EQ(0xFF000011u, s.Bottom(495, 0));
    EXPECT_EQ(0xFF000011u, s.Bottom(0, 1));
    // Top: layer 3 (the inverted low half) first, layer 2 over it.
    EXPECT_EQ(0xFF000012u, s.Top(0, 0));
    EXPECT_EQ(0xFF000012u, s.Top(479, 0));
    EXPECT_EQ(0xFF000013u, s.Top(480, 0));
    EXPECT_EQ(0xFF000012u, s.Top(495, 1));
  }

  TEST(Render2DLayers, PalettePerLayerPair)
  {
    CTileScene scene;
    scene.SetAllLineMasks(0x00000000);   // layers 1 and 3 shown
    for (unsigned layer : { 1u, 3u })
    {
      scene.EnableLayer(layer);
      scene.SetTop(layer, layer == 3);
      scene.FillLayer(layer, 0x0005);
      scene.Set8BitTile(5, 0x42);
    }
    scene.paletteA[0x42] = 0xFF0000AA;
    scene.paletteB[0x42] = 0xFF0000BB;
    Surfaces s;
    s.Draw(scene);
    EXPECT_EQ(0xFF0000AAu, s.Bottom(200, 200));
    EXPECT_EQ(0xFF0000BBu, s.Top(200, 200));
  }

  TEST(Render2DLayers, FirstLayerIsOpaqueTheOthersKeepWhatIsBelow)
  {
    CTileScene scene;
    // Layer 2 is drawn first, layer 0 over it.
    scene.EnableLayer(2);
    scene.FillLayer(2, 0x0002);
    scene.Set8BitTile(2, 1);
    scene.paletteB[0x0001] = 0x00204060;   // alpha 0: written only by the first layer
    scene.EnableLayer(0);
    scene.FillLayer(0, 0x0000);
    scene.Set8BitLine(0, 0, { 1, 2, 3, 1, 1, 1, 1, 1 });
    scene.Set8BitLine(0, 2, { 2, 2, 2, 2, 2, 2, 2, 2 });
    scene.paletteA[0x0001] = 0x00FF0000;
    scene.paletteA[0x0002] = 0x01FFFFFF;   // any non-zero alpha is drawn
    scene.paletteA[0x0003] = 0x00FFFFFF;
    scene.SetLineMask(1, 0xFFFF7FFF);      // line 1: layer 2 hidden at x 0-31
    scene.SetLineMask(2, 0x7FFFFFFF);      // line 2: layer 0 hidden at x 0-31
    Surfaces s;
    s.Draw(scene);
    EXPECT_EQ(0x00204060u, s.Bottom(0, 0));   // layer 2's colour, alpha 0 and all
    EXPECT_EQ(0x01FFFFFFu, s.Bottom(1, 0));   // layer 0 over it
    EXPECT_EQ(0x00204060u, s.Bottom(2, 0));   // layer 0 transparent there
    EXPECT_EQ(0x00204060u, s.Bottom(3, 0));
    EXPECT_EQ(0u, s.Bottom(0, 1));            // the first layer writes 0 where hidden
    EXPECT_EQ(0x00204060u, s.Bottom(32, 1));
    EXPECT_EQ(0x00204060u, s.Bottom(31, 2));  // a hidden pixel keeps what is below
    EXPECT_EQ(0x01FFFFFFu, s.Bottom(32, 2));
    EXPECT_EQ(std::vector<uint32_t>(kTileSurfacePixels, kUntouched), s.top);
  }

  TEST(Render2DLayers, DepthAndSurfaceFollowTheConfigurationPerLayer)
  {
    CTileScene scene;
    scene.SetAllLineMasks(0x00000000);   // layer 1 shown
    scene.EnableLayer(1);
    scene.SetTop(1, true);
    scene.Set4Bit(1, true);
    scene.FillLayer(1, 0x0010);              // 4-bit tile 0x20, base 0x0010
    scene.Set4BitTile(0x20, 0x4);
    scene.paletteA[0x0014] = 0xFF000014;
    scene.paletteA[0x0010] = 0xFF0000EE;     // 8-bit tile 0x10 would read here
    Surfaces s;
    const TileLayerContent content = s.Draw(scene);
    EXPECT_TRUE(content.top);
    EXPECT_FALSE(content.bottom);
    EXPECT_EQ(0xFF000014u, s.Top(100, 100));
    EXPECT_EQ(kUntouched, s.Bottom(100, 100));
  }
}

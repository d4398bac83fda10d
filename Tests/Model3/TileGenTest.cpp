// The tile generator against a recording 2D renderer and a real interrupt
// controller driving a recording line.

#include "Model3/TileGen.h"

#include "FakeRender2D.h"
#include "Model3/IRQ.h"
#include "Util/NewConfig.h"
#include "Util/RecordingLogger.h"
#include "Util/StateFile.h"
#include "Util/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
  // Drives the tile generator through its register, RAM and frame calls and checks both what it
  // reads back and what a renderer would see through the pointers it was given on attachment.
  // Apart from the message test, the tests build a Device, which wires configuration, interrupt
  // line, controller, generator and recording renderer together. With "GPUMultiThreaded" off the
  // renderer reads live memory; with it on it reads copies that follow at RefreshSnapshots. Colour
  // offset registers wait for that call in both modes, so the order of register writes, hand-over
  // and checks matters throughout. The last groups scribble over the copies to see which pages
  // move, and round-trip the state through a file.
  class CLine final : public IIRQLine
  {
  public:
    void SetIRQLine(int state) override { level = state; }
    int level = 0;
  };

  // The flag decides whether the renderer gets separate copies (true) or the generator's live
  // arrays (false); tests that depend on the difference run both.
  Util::Config::Node MakeConfig(bool copies)
  {
    Util::Config::Node config("Global");
    config.Set("GPUMultiThreaded", copies);
    return config;
  }

  // A tile generator, initialised and reset, attached to a recording renderer.
  struct Device
  {
    explicit Device(bool copies)
      : config(MakeConfig(copies))
      , irq(&line)
      , tileGen(config)
    {
      // EXPECT rather than ASSERT, because a fatal GoogleTest assertion returns from the function
      // and cannot be used in a constructor.
      EXPECT_EQ(OK, tileGen.Init(&irq));
      tileGen.Reset();
      // Attached last, so a fresh Device has just the three attach calls recorded in render.calls.
      tileGen.AttachRenderer(&render);
    }

    // What the renderer reads.
    uint32_t RenderPalette(int k, unsigned entry) const { return render.palette[k][entry]; }
    uint32_t RenderVRAMByte(uint32_t offset) const { return reinterpret_cast<const uint8_t *>(render.vram)[offset]; }
    // Takes a byte offset, as the RAM accessors do, and turns it into a word index: 0x2000 reads
    // vram[0x800].
    uint32_t RenderVRAMWord(uint32_t offset) const { return render.vram[offset / 4]; }

    // Members are constructed in this order: the controller takes the address of line and the
    // generator takes config, so both must stay above their users.
    Util::Config::Node config;
    CLine line;
    CIRQController irq;
    CTileGen tileGen;
    FakeRender2D render;
  };

  // Palette RAM is the tail of the same address space: entry e is the 32-bit word at kPal + e * 4,
  // and entry 0x7FFF is the last word, at 0x11FFFC.
  constexpr uint32_t kPal = CTileGen::kPaletteRAMOffset;

  // --- Palette colours --------------------------------------------------------

  struct PaletteCase
  {
    const char *name;
    uint16_t colour;
    // Written to registers 0x40 and 0x44, which act on palette 0 and palette 1 respectively.
    uint32_t offsetA, offsetB;
    uint32_t expectA, expectB;
  };

  // Each 5-bit component is scaled to 8 bits, then a signed byte from the offset register is
  // doubled and added, and the sum is clamped to 0..255. Offset 0xFF is -1, so 0xFF becomes 0xFD;
  // 0x80 is -128, so 255 - 256 clamps to 0. Bit 15 makes alpha and the components zero before the
  // offsets are added, which is why 0x8000 with 0x00102030 gives 0x00204060.
  const PaletteCase kPaletteCases[] = {
    { "White", 0x7FFF, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF },
    { "Transparent", 0x8000, 0, 0, 0x00000000, 0x00000000 },
    { "TransparentIgnoresItsComponents", 0xFFFF, 0, 0, 0x00000000, 0x00000000 },
    { "LowComponent", 0x001F, 0, 0, 0xFF0000FF, 0xFF0000FF },
    { "MiddleComponent", 0x03E0, 0, 0, 0xFF00FF00, 0xFF00FF00 },
    { "HighComponent", 0x7C00, 0, 0, 0xFFFF0000, 0xFFFF0000 },
    { "FiveBitSteps", 0x0421, 0, 0, 0xFF080808, 0xFF080808 },
    { "MinusOneOffsetTakesTwo", 0x7C00, 0x00FF0000, 0, 0xFFFD0000, 0xFFFF0000 },
    { "LargestOffsetFromZero", 0x0000, 0x007F0000, 0, 0xFFFE0000, 0xFF000000 },
    { "OffsetsPerPalette", 0x0000, 0x00000010, 0x00100000, 0xFF000020, 0xFF200000 },
    { "ClampedAtZero", 0x001F, 0x00000080, 0, 0xFF000000, 0xFF0000FF },
    { "ClampedAt255", 0x7FE0, 0x00017F00, 0x00000001, 0xFFFFFF00, 0xFFFFFF02 },
    { "TransparentGetsTheOffsetsWithAlphaZero", 0x8000, 0x00102030, 0, 0x00204060, 0x00000000 },
  };

  class PaletteColours : public ::testing::TestWithParam<PaletteCase>
  {
  };

  TEST_P(PaletteColours, EntryFromThe32BitWriteWithTheOffsets)
  {
    const PaletteCase &c = GetParam();
    Device d(false);
    // The offsets must be handed over before the colour is written: the case checks that a RAM
    // write uses the offsets already in force, with no second hand-over afterwards.
    d.tileGen.WriteRegister(0x40, c.offsetA);
    d.tileGen.WriteRegister(0x44, c.offsetB);
    d.tileGen.RefreshSnapshots();
    // The upper half of the word is not part of the colour.
    d.tileGen.WriteRAM32(kPal + 5 * 4, 0xABCD0000u | c.colour);
    EXPECT_EQ(c.expectA, d.RenderPalette(0, 5));
    EXPECT_EQ(c.expectB, d.RenderPalette(1, 5));
  }

  // The case name becomes the test's suffix, so names in the table must be unique and hold only
  // characters GoogleTest accepts there.
  INSTANTIATE_TEST_SUITE_P(Table, PaletteColours, ::testing::ValuesIn(kPaletteCases),
                           [](const auto &info) { return std::string(info.param.name); });

  TEST(TileGenPalette, ComponentScaleIsIntegerDivisionOf255By31)
  {
    Device d(false);
    // Covers the whole range of the low component; the other two stay zero, so only the lowest
    // byte of the result changes.
    for (unsigned v = 0; v < 32; v++)
    {
      d.tileGen.WriteRAM32(kPal + v * 4, v);
      EXPECT_EQ(0xFF000000u | (v * 255 / 31), d.RenderPalette(0, v)) << v;
    }
    // A literal to back up the computed values above: 2 * 255 / 31 = 510 / 31 = 16, which is 0x10.
    EXPECT_EQ(0xFF000010u, d.RenderPalette(0, 2));
  }

  TEST(TileGenPalette, NarrowWritesRecomputeFromTheWordsLowHalf)
  {
    Device d(false);
    // Low component at its maximum, so any accidental recomputation from the wrong half would show
    // as a different colour.
    d.tileGen.WriteRAM32(kPal + 0, 0x0000001F);

    // A byte in the upper half changes only that byte; entry 0 keeps its colour.
    d.tileGen.WriteRAM8(kPal + 3, 0x7C);
    EXPECT_EQ(0x7C00001Fu, d.tileGen.ReadRAM32(kPal + 0));
    EXPECT_EQ(0xFF0000FFu, d.RenderPalette(0, 0));

    // A byte in the lower half does change it.
    d.tileGen.WriteRAM8(kPal + 1, 0x80);
    // Byte 1 holds bits 8 to 15, so 0x80 sets bit 15 and the low half 0x801F is now transparent.
    EXPECT_EQ(0x7C00801Fu, d.tileGen.ReadRAM32(kPal + 0));
    EXPECT_EQ(0x00000000u, d.RenderPalette(0, 0));

    // The upper half of word 1 by 16 bits: entry 1 keeps the low half's colour.
    d.tileGen.WriteRAM32(kPal + 4, 0x000003E0);
    // With little-endian addressing, kPal + 6 is the upper half of the word at kPal + 4, outside
    // the colour.
    d.tileGen.WriteRAM16(kPal + 6, 0x7FFF);
    EXPECT_EQ(0x7FFF03E0u, d.tileGen.ReadRAM32(kPal + 4));
    EXPECT_EQ(0xFF00FF00u, d.RenderPalette(0, 1));
    d.tileGen.WriteRAM16(kPal + 4, 0x7C00);
    EXPECT_EQ(0x7FFF7C00u, d.tileGen.ReadRAM32(kPal + 4));
    // Read from palette 1 this time, since a narrow write has to update both palettes.
    EXPECT_EQ(0xFFFF0000u, d.RenderPalette(1, 1));
  }

  TEST(TileGenPalette, TileDataWritesLeaveThePalettesAlone)
  {
    Device d(false);
    // The last word below palette RAM: an index computed without a range check would come out as
    // entry -1, or 0x7FFF once masked.
    d.tileGen.WriteRAM32(kPal - 4, 0x7FFF7FFF);
    d.tileGen.WriteRAM16(0, 0x7FFF);
    d.tileGen.WriteRAM8(kPal - 1, 0xFF);
    // The first and last entries are where a stray tile write would land, from offset 0 or from
    // just below kPal. Opaque black is the colour of a zero word.
    for (unsigned e : { 0u, 0x7FFFu })
    {
      EXPECT_EQ(0xFF000000u, d.RenderPalette(0, e));
      EXPECT_EQ(0xFF000000u, d.RenderPalette(1, e));
    }
  }

  TEST(TileGenPalette, ColourOffsetChangeWaitsForTheHandOver)
  {
    // Both modes are needed: without copies other writes show at once, yet colour offsets still
    // have to wait.
    for (bool copies : { false, true })
    {
      SCOPED_TRACE(copies ? "with copies" : "without copies");
      Device d(copies);
      d.tileGen.WriteRAM32(kPal + 9 * 4, 0x7C00);
      d.tileGen.RefreshSnapshots();
      ASSERT_EQ(0xFFFF0000u, d.RenderPalette(0, 9));

      d.tileGen.WriteRegister(0x40, 0x00FF0000);
      d.tileGen.WriteRegister(0x44, 0x00800000);
      // The register itself changes immediately; only its effect on the palettes is deferred.
      EXPECT_EQ(0x00FF0000u, d.tileGen.ReadRegister(0x40));
      EXPECT_EQ(0xFFFF0000u, d.RenderPalette(0, 9));
      EXPECT_EQ(0xFFFF0000u, d.RenderPalette(1, 9));

      d.tileGen.RefreshSnapshots();
      // Offset 0xFF is -1, doubled to -2: 0xFF - 2 = 0xFD. Palette 1 has 0x80, that is -256, which
      // clamps the same component to 0.
      EXPECT_EQ(0xFFFD0000u, d.RenderPalette(0, 9));
      EXPECT_EQ(0xFF000000u, d.RenderPalette(1, 9));
      // Every entry is recomputed, also those never written.
      EXPECT_EQ(0xFF000000u, d.RenderPalette(0, 0x7FFF));
      d.tileGen.WriteRegister(0x44, 0x007F0000);
      d.tileGen.RefreshSnapshots();
      // Entry 0x7FFF is zero in RAM, so the result is the offset alone: 2 * 0x7F = 0xFE.
      EXPECT_EQ(0xFFFE0000u, d.RenderPalette(1, 0x7FFF));
    }
  }

  // --- VRAM and registers -----------------------------------------------------

  TEST(TileGenVRAM, ValuesAreStoredLeastSignificantByteFirst)
  {
    Device d(false);
    d.tileGen.WriteRAM32(0x100, 0x11223344);
    // The lowest address holds the least significant byte, so 16-bit reads at 0x100 and 0x102 give
    // the low and the high half.
    EXPECT_EQ(0x44, d.tileGen.ReadRAM8(0x100));
    EXPECT_EQ(0x11, d.tileGen.ReadRAM8(0x103));
    EXPECT_EQ(0x3344, d.tileGen.ReadRAM16(0x100));
    EXPECT_EQ(0x1122, d.tileGen.ReadRAM16(0x102));
    EXPECT_EQ(0x11223344u, d.tileGen.ReadRAM32(0x100));

    d.tileGen.WriteRAM16(0x106, 0xAABB);
    // The lower half of the word is still zero from the reset, which shows that a 16-bit write
    // leaves its neighbour alone.
    EXPECT_EQ(0xAABB0000u, d.tileGen.ReadRAM32(0x104));
    d.tileGen.WriteRAM16(0x104, 0xCCDD);
    EXPECT_EQ(0xAABBCCDDu, d.tileGen.ReadRAM32(0x104));
    d.tileGen.WriteRAM8(0x105, 0x00);
    EXPECT_EQ(0xAABB00DDu, d.tileGen.ReadRAM32(0x104));
    d.tileGen.WriteRAM8(0x107, 0x99);
    EXPECT_EQ(0x99BB00DDu, d.tileGen.ReadRAM32(0x104));

    // The renderer reads the same bytes as host words.
    EXPECT_EQ(0x99BB00DDu, d.RenderVRAMWord(0x104));
    // The last word of the address space, inside palette RAM: all 32 bits must be kept although
    // only the low 16 make a colour.
    d.tileGen.WriteRAM32(0x11FFFC, 0xCAFEF00D);
    EXPECT_EQ(0xCAFEF00Du, d.tileGen.ReadRAM32(0x11FFFC));
  }

  struct RegisterCase
  {
    uint32_t offset;
    // Whether a write to this offset produces a debug line; the value is stored and readable in
    // either case.
    bool logged;
  };

  const RegisterCase kRegisterCases[] = {
    { 0x00, false }, { 0x04, true }, { 0x08, false }, { 0x0C, false }, { 0x10, false }, { 0x14, true },
    { 0x20, false }, { 0x24, true }, { 0x40, false }, { 0x44, false }, { 0x48, true }, { 0x60, false },
    { 0x64, false }, { 0x68, false }, { 0x6C, false }, { 0x70, true }, { 0xFC, true },
  };

  TEST(TileGenRegisters, StoredWithDebugLinesForUnknownOffsets)
  {
    for (const RegisterCase &c : kRegisterCases)
    {
      SCOPED_TRACE(c.offset);
      // Built before the log capture starts, because initialising, resetting and attaching write
      // debug lines that would spoil the exact comparison below.
      Device d(false);
      CLogCapture log;
      // Carries the offset in its low byte, so a value stored in the wrong register is noticed:
      // offset 0x24 gets 0x12345624.
      const uint32_t value = 0x12345600 | c.offset;
      d.tileGen.WriteRegister(c.offset, value);
      EXPECT_EQ(value, d.tileGen.ReadRegister(c.offset));
      // Without copies the renderer's register array is the live one, so no hand-over is needed
      // here.
      EXPECT_EQ(value, d.render.regs[c.offset / 4]);
      if (c.logged)
      {
        char line[64];
        std::snprintf(line, sizeof(line), "Tile Generator reg %02X = %08X\n", c.offset, value);
        EXPECT_EQ(std::vector<std::string>{ line }, log.Debug());
      }
      else
        EXPECT_TRUE(log.Debug().empty());
    }
  }

  TEST(TileGenRegisters, OffsetsAreTheAddressLowByte)
  {
    Device d(false);
    // Only the low byte selects the register: 0xF11800FC, 0x1FC and 0xFC name the same one, and
    // 0x120 names 0x20.
    d.tileGen.WriteRegister(0xF11800FC, 0xA5A5A5A5);
    EXPECT_EQ(0xA5A5A5A5u, d.tileGen.ReadRegister(0xFC));
    EXPECT_EQ(0xA5A5A5A5u, d.tileGen.ReadRegister(0x1FC));
    d.tileGen.WriteRegister(0x120, 7);
    EXPECT_EQ(7u, d.tileGen.ReadRegister(0x20));
  }

  TEST(TileGenRegisters, AcknowledgeDeassertsTheLowByteAtTheController)
  {
    Device d(false);
    d.irq.WriteEnableMask(0xFF);
    // Nine bits are raised, one more than the acknowledge register can clear.
    d.irq.Assert(0x1FF);
    ASSERT_EQ(1, d.line.level);

    d.tileGen.WriteRegister(0x10, 0x000001AB);
    // The low byte 0xAB is cleared from the pending bits: 0xFF & ~0xAB = 0x54. Bit 0x100 of the
    // written value has no effect on the controller but is kept in the register.
    EXPECT_EQ(0x54, d.irq.ReadPendingBits());
    EXPECT_EQ(0x000001ABu, d.tileGen.ReadRegister(0x10));
    EXPECT_EQ(1, d.line.level);

    // Bit 0x100 stays: only an 8-bit acknowledge.
    d.tileGen.WriteRegister(0x10, 0xFF);
    // Reads zero while the line is still up, since this read shows only the low eight bits.
    EXPECT_EQ(0, d.irq.ReadPendingBits());
    EXPECT_EQ(1, d.line.level);
    d.irq.Deassert(0x100);
    EXPECT_EQ(0, d.line.level);
  }

  // --- Life cycle and renderer ------------------------------------------------

  TEST(TileGenLifeCycle, Messages)
  {
    struct Case
    {
      bool copies;
      const char *init;
    };
    // Created outside the loop and before the log capture, so the controller outlives each
    // generator and adds nothing to the expected lines.
    CLine line;
    CIRQController irq(&line);
    // 0x120000 bytes of VRAM and two palettes of 0x8000 words make 1.375 MB, or 2.75 MB with the
    // copies; the message rounds to one decimal.
    for (const Case &c : { Case{ false, "Initialized Tile Generator (allocated 1.4 MB and connected to IRQ controller)\n" },
                           Case{ true, "Initialized Tile Generator (allocated 2.8 MB and connected to IRQ controller)\n" } })
    {
      CLogCapture log;
      {
        // This inner scope ends before the log is compared, so that the destructor's message is
        // part of it.
        const Util::Config::Node config = MakeConfig(c.copies);
        CTileGen tileGen(config);
        EXPECT_EQ(OK, tileGen.Init(&irq));
        tileGen.Reset();
        FakeRender2D render;
        tileGen.AttachRenderer(&render);
      }
      // The whole debug log in order: an extra or missing line fails as well as a wrong one.
      const std::vector<std::string> expected = { "Built Tile Generator\n", c.init, "Tile Generator reset\n",
                                                  "Tile Generator attached a Render2D object\n",
                                                  "Destroyed Tile Generator\n" };
      EXPECT_EQ(expected, log.Debug());
      EXPECT_TRUE(log.Errors().empty());
    }
  }

  TEST(TileGenLifeCycle, AttachesLiveMemoriesOrTheRenderSideCopies)
  {
    using Op = FakeRender2D::Op;
    for (bool copies : { false, true })
    {
      SCOPED_TRACE(copies);
      Device d(copies);
      // The order in which the renderer receives its pointers is part of the contract checked
      // here.
      EXPECT_EQ((std::vector<Op>{ Op::AttachVRAM, Op::AttachPalette, Op::AttachRegisters }), d.render.calls);
      ASSERT_NE(nullptr, d.render.vram);
      ASSERT_NE(nullptr, d.render.palette[0]);
      ASSERT_NE(nullptr, d.render.palette[1]);
      ASSERT_NE(nullptr, d.render.regs);
      EXPECT_NE(d.render.palette[0], d.render.palette[1]);

      d.tileGen.WriteRAM32(0x2000, 0xDEADBEEF);
      d.tileGen.WriteRAM32(kPal + 8, 0x7FFF);
      d.tileGen.WriteRegister(0x60, 0x80000000);
      // With copies the renderer still sees the reset state: zero VRAM and registers, and opaque
      // black for the palettes, which hold converted colours rather than raw words.
      const uint32_t seenBefore = copies ? 0 : 0xDEADBEEF;
      EXPECT_EQ(seenBefore, d.RenderVRAMWord(0x2000));
      EXPECT_EQ(copies ? 0xFF000000u : 0xFFFFFFFFu, d.RenderPalette(0, 2));
      EXPECT_EQ(copies ? 0u : 0x80000000u, d.render.regs[0x60 / 4]);

      // After the hand-over both modes must show the same picture; without copies nothing changes
      // for these values.
      d.tileGen.RefreshSnapshots();
      EXPECT_EQ(0xDEADBEEFu, d.RenderVRAMWord(0x2000));
      EXPECT_EQ(0xFFFFFFFFu, d.RenderPalette(0, 2));
      EXPECT_EQ(0xFFFFFFFFu, d.RenderPalette(1, 2));
      EXPECT_EQ(0x80000000u, d.render.regs[0x60 / 4]);
    }
  }

  TEST(TileGenLifeCycle, FrameStepsReachTheRendererInOrder)
  {
    using Op = FakeRender2D::Op;
    Device d(false);
    // Drops the attach calls made by the Device constructor.
    d.render.calls.clear();
    d.tileGen.StartVerticalBlank();
    d.tileGen.FinishVerticalBlank();
    d.tileGen.BeginFrame();
    d.tileGen.PreRenderFrame();
    d.tileGen.RenderFrameBottom();
    d.tileGen.RenderFrameTop();
    d.tileGen.EndFrame();
    // Seven steps give five calls, because the two vertical blank steps do not reach the renderer.
    EXPECT_EQ((std::vector<Op>{ Op::BeginFrame, Op::BeginLayerFrame, Op::DrawBottomLayers, Op::DrawTopLayers,
                                Op::EndFrame }),
              d.render.calls);

    // Detached: the steps do nothing.
    d.tileGen.AttachRenderer(nullptr);
    // Cleared after detaching, so only calls made by the frame steps themselves can fail the
    // check.
    d.render.calls.clear();
    d.tileGen.BeginFrame();
    d.tileGen.PreRenderFrame();
    d.tileGen.RenderFrameBottom();
    d.tileGen.RenderFrameTop();
    d.tileGen.EndFrame();
    EXPECT_TRUE(d.render.calls.empty());
  }

  TEST(TileGenLifeCycle, ResetClearsMemoriesRegistersAndCopies)
  {
    for (bool copies : { false, true })
    {
      SCOPED_TRACE(copies);
      Device d(copies);
      d.tileGen.WriteRAM32(0x40, 0x01020304);
      d.tileGen.WriteRAM32(kPal + 0x100, 0x7FFF);
      d.tileGen.WriteRegister(0x40, 0x00101010);
      d.tileGen.WriteRegister(0x20, 0xF00);
      // Puts non-zero data on the render side first; otherwise the copies would still be clear and
      // the checks after the reset would prove nothing.
      d.tileGen.RefreshSnapshots();

      d.tileGen.Reset();
      EXPECT_EQ(0u, d.tileGen.ReadRAM32(0x40));
      EXPECT_EQ(0u, d.tileGen.ReadRAM32(kPal + 0x100));
      EXPECT_EQ(0u, d.tileGen.ReadRegister(0x40));
      EXPECT_EQ(0u, d.tileGen.ReadRegister(0x20));
      // No hand-over after the reset: the render side has to be cleared by Reset itself.
      EXPECT_EQ(0u, d.RenderVRAMWord(0x40));
      EXPECT_EQ(0u, d.render.regs[0x20 / 4]);
      for (unsigned e : { 0u, 0x40u, 0x7FFFu })
      {
        // Also shows that the colour offsets are gone: with 0x00101010 still applied, palette 0
        // would hold 0xFF202020.
        EXPECT_EQ(0xFF000000u, d.RenderPalette(0, e));
        EXPECT_EQ(0xFF000000u, d.RenderPalette(1, e));
      }
    }
  }

  TEST(TileGenLifeCycle, SecondInitKeepsTheRenderersPointers)
  {
    Device d(true);
    // The renderer is not attached again below, so this address has to remain valid across the
    // second Init.
    const uint32_t *vram = d.render.vram;
    d.tileGen.WriteRAM32(0x10, 5);
    EXPECT_EQ(OK, d.tileGen.Init(&d.irq));
    d.tileGen.Reset();
    d.tileGen.WriteRAM32(0x10, 6);
    d.tileGen.RefreshSnapshots();
    EXPECT_EQ(vram, d.render.vram);
    // A fresh value, 6 instead of 5, proves that the generator still writes to the memory the
    // renderer holds, not merely that the pointer is unchanged.
    EXPECT_EQ(6u, d.RenderVRAMWord(0x10));
  }

  // --- Render-side copies by 1 KB pages ---------------------------------------

  // Scribbles over the render side, which the device never writes except at a
  // hand-over, to see which pages a hand-over copies.
  uint8_t *Writable(const uint32_t *p)
  {
    // For devices built with copies only; without them the pointer leads to the generator's live
    // memory and a scribble would change the device itself.
    return reinterpret_cast<uint8_t *>(const_cast<uint32_t *>(p));
  }

  TEST(TileGenCopies, OnlyWrittenPagesAndTheNextWordAreCopied)
  {
    Device d(true);
    uint8_t *vramCopy = Writable(d.render.vram);
    std::memset(vramCopy + 0x1000, 0xEE, 0xC00);   // pages 4, 5 and 6
    d.tileGen.WriteRAM8(0x17FF, 0x11);             // last byte of page 5
    d.tileGen.RefreshSnapshots();

    EXPECT_EQ(0xEE, vramCopy[0x13FF]);   // page 4 untouched
    // The live page is zero except for the written byte, so a zero over the 0xEE pattern means
    // this byte was copied.
    EXPECT_EQ(0x00, vramCopy[0x1400]);   // page 5 copied
    EXPECT_EQ(0x11, vramCopy[0x17FF]);
    // Copying page 5 takes 0x400 bytes and one more word: 0x1400 up to and including 0x1803.
    EXPECT_EQ(0x00, vramCopy[0x1803]);   // and the first word of page 6
    EXPECT_EQ(0xEE, vramCopy[0x1804]);

    // Copied once: the page is clean again.
    std::memset(vramCopy + 0x1400, 0xEE, 0x400);
    d.tileGen.RefreshSnapshots();
    EXPECT_EQ(0xEE, vramCopy[0x1400]);
  }

  TEST(TileGenCopies, LastPageOfARegionStopsAtItsEnd)
  {
    Device d(true);
    uint8_t *vramCopy = Writable(d.render.vram);
    uint8_t *paletteACopy = Writable(d.render.palette[0]);
    uint8_t *paletteBCopy = Writable(d.render.palette[1]);
    // Markers at the start of both palettes catch a copy that takes the extra word past the end of
    // the region before them.
    std::memset(paletteACopy, 0xEE, 8);
    std::memset(paletteBCopy, 0xEE, 8);
    std::memset(vramCopy + 0x11FC00, 0xEE, 0x400);

    // Entry 0x7FFF: the last page of VRAM and of both palettes.
    d.tileGen.WriteRAM32(0x11FFFC, 0x001F);
    d.tileGen.RefreshSnapshots();
    // 0x11FFFC lies in page 0x11FC00, the last one, which has no next word to copy.
    EXPECT_EQ(0x001Fu, d.RenderVRAMWord(0x11FFFC));
    EXPECT_EQ(0x00, vramCopy[0x11FC00]);
    EXPECT_EQ(0xFF0000FFu, d.RenderPalette(0, 0x7FFF));
    EXPECT_EQ(0xFF0000FFu, d.RenderPalette(1, 0x7FFF));
    EXPECT_EQ(0xEE, paletteACopy[0]);
    EXPECT_EQ(0xEE, paletteBCopy[0]);
  }

  TEST(TileGenCopies, PaletteWritesMarkTheMatchingPalettePage)
  {
    Device d(true);
    uint8_t *paletteACopy = Writable(d.render.palette[0]);
    uint8_t *paletteBCopy = Writable(d.render.palette[1]);
    // Palette RAM byte 0x2400 (entry 0x900) is in page 9 of each palette.
    std::memset(paletteACopy + 0x2000, 0xEE, 0x800);
    std::memset(paletteBCopy + 0x2000, 0xEE, 0x800);
    // Byte 0x2400 / 0x400 is page 9, and 0x2400 / 4 is entry 0x900. Pages 8 and 9 of the copies
    // were scribbled over, so page 8 shows whether too much is copied.
    d.tileGen.WriteRAM16(kPal + 0x2400, 0x03E0);
    d.tileGen.RefreshSnapshots();
    EXPECT_EQ(0xFF00FF00u, d.RenderPalette(0, 0x900));
    EXPECT_EQ(0xFF00FF00u, d.RenderPalette(1, 0x900));
    // Never written, but in the same page, so the live opaque black replaces the pattern.
    EXPECT_EQ(0xFF000000u, d.RenderPalette(0, 0x901));
    EXPECT_EQ(0xEE, paletteACopy[0x23FF]);
    EXPECT_EQ(0xEE, paletteBCopy[0x23FF]);

    // A colour-offset change recomputes and copies every page.
    d.tileGen.WriteRegister(0x44, 0x00000002);
    d.tileGen.RefreshSnapshots();
    // Entry 0x800 starts page 8, which kept its pattern until now. Palette 0 is copied again too,
    // although only the offset of palette 1 changed; there 2 is doubled to 4.
    EXPECT_EQ(0xFF000000u, d.RenderPalette(0, 0x800));
    EXPECT_EQ(0xFF000004u, d.RenderPalette(1, 0x800));
  }

  // --- State ------------------------------------------------------------------

  class TileGenState : public ::testing::TestWithParam<bool>
  {
  protected:
    std::string Path() const { return m_dir.Path("tilegen.st"); }

    void Save(const CTileGen &tileGen)
    {
      CStateFile file;
      ASSERT_EQ(OK, file.Create(Path(), "Velmorante Save State", "test"));
      // An unrelated block comes first, so loading has to find its own block by name rather than
      // read from the start.
      file.NewBlock("Other", "test");
      file.Write("unrelated");
      tileGen.SaveState(&file);
      ASSERT_EQ(OK, file.Close());
    }

    Result Load(CTileGen &tileGen)
    {
      CStateFile file;
      // EXPECT, as a function returning a value cannot use ASSERT; the generator's own result is
      // passed on for tests that expect a failure.
      EXPECT_EQ(OK, file.Load(Path()));
      return tileGen.LoadState(&file);
    }

    void SaveRaw(const std::string &name, const std::vector<uint8_t> &bytes)
    {
      CStateFile file;
      ASSERT_EQ(OK, file.Create(Path(), "Velmorante Save State", "test"));
      file.NewBlock(name, "test");
      file.Write(bytes.data(), uint32_t(bytes.size()));
      ASSERT_EQ(OK, file.Close());
    }

    std::vector<uint8_t> Block()
    {
      CStateFile file;
      // Larger than the block, so the byte count returned by Read gives the true size, and a block
      // that is too long would be noticed.
      std::vector<uint8_t> bytes(0x130000, 0);
      EXPECT_EQ(OK, file.Load(Path()));
      EXPECT_EQ(OK, file.FindBlock("Tile Generator"));
      bytes.resize(file.Read(bytes.data(), uint32_t(bytes.size())));
      return bytes;
    }

    // A scene: tiles, a few palette words and the registers.
    static void Fill(CTileGen &tg, uint32_t seed)
    {
      // The multiplication wraps modulo 2^32 and gives each word its own value, so words stored at
      // the wrong place do not compare equal.
      for (uint32_t o = 0; o < 0x4000; o += 4)
        tg.WriteRAM32(o, o * 2654435761u + seed);
      for (uint32_t e = 0; e < 0x100; e++)
        tg.WriteRAM32(kPal + e * 4, (e * 0x0123 + seed) & 0xFFFF);
      // The upper half of the last palette word: saved as data, but without influence on the
      // colour.
      tg.WriteRAM16(kPal + 0x1FFFE, 0x8001);
      tg.WriteRegister(0x20, 0x0000F300);
      tg.WriteRegister(0x60, 0x80000000 | seed);
      tg.WriteRegister(0x40, 0x00FE0102);
      tg.WriteRegister(0x44, 0x00050580);
      tg.WriteRegister(0x0C, seed);
    }

    // Everything the renderer sees, after a hand-over.
    static std::vector<uint32_t> RenderView(Device &d)
    {
      // Hands over first, so the view is up to date in both modes and pending colour offsets are
      // applied.
      d.tileGen.RefreshSnapshots();
      std::vector<uint32_t> view(d.render.vram, d.render.vram + CTileGen::kVRAMSize / 4);
      view.insert(view.end(), d.render.palette[0], d.render.palette[0] + CTileGen::kPaletteEntries);
      view.insert(view.end(), d.render.palette[1], d.render.palette[1] + CTileGen::kPaletteEntries);
      view.insert(view.end(), d.render.regs, d.render.regs + CTileGen::kNumRegs);
      return view;
    }

    TestSupport::TempDir m_dir;
  };

  TEST_P(TileGenState, SaveLoadRunsOnIdentically)
  {
    Device original(GetParam());
    Fill(original.tileGen, 0x1234);
    // The colour offsets changed after the last hand-over are saved too.
    Save(original.tileGen);

    Device loaded(GetParam());
    // A different seed, handed over as well, so anything the load fails to replace shows up as a
    // difference.
    Fill(loaded.tileGen, 0x9999);
    loaded.tileGen.RefreshSnapshots();
    ASSERT_EQ(OK, Load(loaded.tileGen));
    // With copies the renderer sees the loaded state at once.
    if (GetParam())
    {
      EXPECT_EQ(original.tileGen.ReadRAM32(0x3FFC), loaded.RenderVRAMWord(0x3FFC));
      EXPECT_EQ(original.tileGen.ReadRegister(0x60), loaded.render.regs[0x60 / 4]);
    }

    for (Device *d : { &original, &loaded })
    {
      // Both devices go on with the same writes; state that was lost in the file, such as stale
      // colours or offsets, would make them diverge here.
      d->tileGen.WriteRAM32(0x8000, 0x55AA55AA);
      d->tileGen.WriteRAM8(kPal + 0x40, 0x1F);
      d->tileGen.WriteRegister(0x44, 0x00000010);
      d->tileGen.WriteRegister(0x64, 0x80001234);
    }
    EXPECT_EQ(RenderView(original), RenderView(loaded));
    for (uint32_t o : { 0u, 0x3FFCu, 0x8000u, kPal + 0x40, kPal + 0x1FFFC })
      EXPECT_EQ(original.tileGen.ReadRAM32(o), loaded.tileGen.ReadRAM32(o)) << o;
    for (uint32_t r = 0; r < 0x100; r += 4)
      EXPECT_EQ(original.tileGen.ReadRegister(r), loaded.tileGen.ReadRegister(r)) << r;
  }

  TEST_P(TileGenState, BlockIsVRAMThenLittleEndianRegisters)
  {
    Device d(GetParam());
    d.tileGen.WriteRAM32(0, 0x11223344);
    d.tileGen.WriteRAM32(kPal + 4, 0x7FFF);
    d.tileGen.WriteRegister(0x08, 0xA1B2C3D4);
    Save(d.tileGen);
    const std::vector<uint8_t> block = Block();
    // 0x120000 bytes of VRAM followed by 64 registers of 4 bytes.
    ASSERT_EQ(0x120100u, block.size());
    EXPECT_EQ((std::vector<uint8_t>{ 0x44, 0x33, 0x22, 0x11 }), std::vector<uint8_t>(block.begin(), block.begin() + 4));
    EXPECT_EQ(0xFF, block[kPal + 4]);
    EXPECT_EQ(0x7F, block[kPal + 5]);
    // Register 0x08 is found at 0x120000 + 8, least significant byte first.
    EXPECT_EQ((std::vector<uint8_t>{ 0xD4, 0xC3, 0xB2, 0xA1 }),
              std::vector<uint8_t>(block.begin() + 0x120008, block.begin() + 0x12000C));
  }

  TEST_P(TileGenState, MissingOrShortBlockFailsAndChangesNothing)
  {
    Device d(GetParam());
    Fill(d.tileGen, 7);
    const std::vector<uint32_t> before = RenderView(d);

    // The first pass has no block of the right name; the second has one that is a single byte
    // short of 0x120100.
    for (int damaged = 0; damaged < 2; damaged++)
    {
      if (damaged == 0)
        SaveRaw("Other", { 1, 2, 3 });
      else
        SaveRaw("Tile Generator", std::vector<uint8_t>(0x120000 + 255, 0x5A));
      CLogCapture log;
      EXPECT_EQ(FAIL, Load(d.tileGen));
      EXPECT_EQ(std::vector<std::string>{ "Unable to load tile generator state. Save state file is corrupt." },
                log.Errors());
      // The short block is filled with 0x5A, so a load that stored data before noticing the
      // missing byte would be visible here.
      EXPECT_EQ(before, RenderView(d));
    }
  }

  INSTANTIATE_TEST_SUITE_P(Copies, TileGenState, ::testing::Bool(),
                           [](const auto &info) { return info.param ? std::string("WithCopies") : std::string("Live"); });
}

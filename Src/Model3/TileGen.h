#ifndef INCLUDED_MODEL3_TILEGEN_H
#define INCLUDED_MODEL3_TILEGEN_H

// The board's tile generator: VRAM with the four 2D layers' tile and scroll
// data and the palette RAM, 64 registers, and two 32-bit palettes computed
// from the palette RAM and the two colour-offset registers. It draws nothing
// itself: the 2D renderer reads its memories and draws the layers.
//
//   TileGen.cpp        life cycle, renderer attachment, frame calls, registers
//   TileGenMemory.cpp  VRAM accesses, palette colours, dirty pages and the
//                      hand-over to the render side
//   TileGenState.cpp   the "Tile Generator" state block
//
// VRAM is a byte image in the PowerPC's address order: the board reverses the
// bytes of the PowerPC's 32-bit and 16-bit values in both directions, and the
// device stores a value at offset o with its least significant byte at o.
// Palette RAM (VRAM from 0x100000) word i holds palette entry i's 16-bit
// colour in its low half: bit 15 transparent, then three 5-bit components in
// bits 10-14, 5-9 and 0-4, which become bits 16-23, 8-15 and 0-7 of the
// colour (alpha in 24-31). The colour-offset registers 0x40 (palette A) and
// 0x44 (palette B) hold one signed byte per component in the same positions.
//
// With "GPUMultiThreaded" the device keeps render-side copies of VRAM, both
// palettes and the registers, which the renderer reads while the PowerPC's
// thread writes the live ones; RefreshSnapshots copies the 1 KB pages written
// since the last hand-over while neither thread runs. No lock.

#include "Util/Result.h"
#include "Util/StateLoad.h"

#include <cstdint>
#include <memory>

namespace Util { namespace Config { class Node; } }
class CIRQController;
class CStateFile;
class IRender2D;

class CTileGen
{
public:
  static constexpr uint32_t kVRAMSize = 0x120000;
  static constexpr uint32_t kPaletteRAMOffset = 0x100000;
  static constexpr uint32_t kPaletteEntries = 0x8000;
  static constexpr unsigned kNumRegs = 64;

  // Reads "GPUMultiThreaded" once.
  explicit CTileGen(const Util::Config::Node &config);
  ~CTileGen();
  CTileGen(const CTileGen &) = delete;
  CTileGen &operator=(const CTileGen &) = delete;

  // Allocates the memory (again zeroed when called once more) and keeps the
  // interrupt controller, which is not owned. FAIL when out of memory.
  Result Init(CIRQController *irq);
  void Reset();

  // Hands VRAM, the palettes and the registers (the render-side copies with
  // "GPUMultiThreaded") to the renderer, which is not owned; null detaches.
  void AttachRenderer(IRender2D *render2D);

  // VRAM byte offsets 0 to 0x11FFFF; the board keeps them in range.
  uint32_t ReadRAM32(uint32_t offset) const;
  uint16_t ReadRAM16(uint32_t offset) const;
  uint8_t ReadRAM8(uint32_t offset) const;
  void WriteRAM32(uint32_t offset, uint32_t data);
  void WriteRAM16(uint32_t offset, uint16_t data);
  void WriteRAM8(uint32_t offset, uint8_t data);

  // Register offsets: the address's low byte.
  uint32_t ReadRegister(uint32_t offset) const;
  void WriteRegister(uint32_t offset, uint32_t data);

  void StartVerticalBlank();
  void FinishVerticalBlank();

  // Hand-over at the end of the PowerPC's frame: recomputes the palettes
  // after a colour-offset change and brings the render-side copies up to date.
  void RefreshSnapshots();

  // The frame steps, passed on to the renderer: begin, layer frame, bottom
  // layers, (3D scene), top layers, end.
  void BeginFrame();
  void PreRenderFrame();
  void RenderFrameBottom();
  void RenderFrameTop();
  void EndFrame();

  void SaveState(CStateFile *state) const;
  Result LoadState(CStateFile *state, StateLoad mode = StateLoad::Apply);

private:
  // Pool offsets in bytes.
  static constexpr uint32_t kPaletteBytes = kPaletteEntries * 4;
  static constexpr uint32_t kPaletteAOffset = 0x120000;
  static constexpr uint32_t kPaletteBOffset = 0x140000;
  static constexpr uint32_t kLivePoolSize = 0x160000;
  static constexpr uint32_t kVRAMCopyOffset = 0x160000;
  static constexpr uint32_t kPaletteACopyOffset = 0x280000;
  static constexpr uint32_t kPaletteBCopyOffset = 0x2A0000;
  static constexpr uint32_t kVRAMDirtyOffset = 0x2C0000;
  static constexpr uint32_t kPaletteADirtyOffset = 0x2C0090;
  static constexpr uint32_t kPaletteBDirtyOffset = 0x2C00A0;
  static constexpr uint32_t kCopyPoolSize = 0x2C00B0;
  static constexpr uint32_t kVRAMDirtyBytes = kVRAMSize >> 13;
  static constexpr uint32_t kPaletteDirtyBytes = kPaletteBytes >> 13;

  uint32_t PoolSize() const { return m_gpuMultiThreaded ? kCopyPoolSize : kLivePoolSize; }
  uint8_t *PoolBytes() const { return reinterpret_cast<uint8_t *>(m_memoryPool.get()); }
  uint32_t *PoolWords(uint32_t byteOffset) const { return m_memoryPool.get() + byteOffset / 4; }

  uint32_t VRAMWord(uint32_t offset) const;
  void SetVRAMWord(uint32_t offset, uint32_t word);
  void MarkDirty(uint32_t offset);
  void WritePalette(unsigned entry, uint16_t colour);
  void RecomputePalettes();
  void CopyAllToRenderSide();

  const Util::Config::Node &m_config;
  bool m_gpuMultiThreaded;
  CIRQController *m_irq = nullptr;
  IRender2D *m_render2D = nullptr;

  // Host words, so that the renderer can read VRAM and palettes as words.
  std::unique_ptr<uint32_t[]> m_memoryPool;
  uint8_t *m_vram = nullptr;
  uint32_t *m_palette[2] = { nullptr, nullptr };
  uint8_t *m_vramCopy = nullptr;
  uint32_t *m_paletteCopy[2] = { nullptr, nullptr };
  uint8_t *m_vramDirty = nullptr;
  uint8_t *m_paletteDirty[2] = { nullptr, nullptr };

  bool m_recomputePalettes = false;
  uint32_t m_regs[kNumRegs] = {};
  uint32_t m_regsCopy[kNumRegs] = {};
};

#endif

#ifndef INCLUDED_MODEL3_REAL3D_H
#define INCLUDED_MODEL3_REAL3D_H

// The board's view of the Real3D graphics hardware. It owns the memories that
// the game fills with the 3D scene (culling RAM low and high, polygon RAM),
// the 2048 x 2048 texture sheet and the texture FIFO; it has a status word,
// line-of-sight registers, a DMA engine and two configuration words written
// through JTAG. It draws nothing: it hands its memories to an IRender3D,
// reports changed texture rectangles and passes the frame calls on.
//
// With "GPUMultiThreaded" the renderer draws from render-side copies while
// the PowerPC runs the next frame; every memory write marks its 4 KB page and
// the hand-over between frames (RefreshSnapshots) copies the marked pages and
// passes the texture uploads queued during the frame, and the configuration
// words last written through JTAG, to the drawing side, where BeginFrame
// hands them to the renderer.
//
// Files:
//   Real3D.h             this class
//   Real3D.cpp           life cycle, pool, memory writes, stepping and JTAG ID
//                        codes, PCI configuration space, renderer connection,
//                        hand-over, frame calls, the "Real3D" state block
//   Real3DRegisters.cpp  status word, line of sight, DMA registers and copy,
//                        JTAG configuration words
//   Real3DTexture.cpp    texture FIFO, flush, texture port, texture store
//   Real3DMemory.h       pool layout, dirty pages and page copies
//   Real3DTexture.h      header decoding, tile order, bounded texel reads
//
// All operations run on the thread that runs the PowerPC, except the frame
// calls, which run on the drawing thread; the board calls RefreshSnapshots
// only while neither runs. No lock is taken here.

#include "Model3/IRQ.h"
#include "Model3/PCI.h"
#include "Model3/Real3DTexture.h"
#include "Util/Result.h"
#include "Util/StateLoad.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class CStateFile;
class IBus;
class IRender3D;
namespace Util { namespace Config { class Node; } }

// A rectangle of the texture sheet changed by one stored texture level.
struct Real3DUpload
{
  uint32_t level = 0;
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;

  bool operator==(const Real3DUpload &) const = default;
};

// The memories that have render-side copies.
enum class Real3DRegion
{
  CullingRAMLow,
  CullingRAMHigh,
  PolygonRAM,
  TextureSheet
};

class CReal3D : public IPCIDevice
{
public:
  // Reads "GPUMultiThreaded" (which must exist). The configuration must
  // outlive the device.
  explicit CReal3D(const Util::Config::Node &config);
  ~CReal3D();
  CReal3D(const CReal3D &) = delete;
  CReal3D &operator=(const CReal3D &) = delete;

  // Allocates the memory pool and keeps the board's VROM (64 MB of host-order
  // words), bus and interrupt controller, none of them owned.
  Result Init(const uint32_t *vrom, IBus *bus, CIRQController *irq, uint32_t irqBit);

  // Clears the memories, FIFO, texture port, DMA registers, configuration
  // words and upload lists; keeps the step, the ID table, the renderer and
  // the status timing, and does not call the renderer.
  void Reset();

  // The board revision (0x10, 0x15, 0x20, 0x21; anything else becomes 0x10)
  // and the identifier that PCI configuration reads and the DMA ID command
  // return.
  void SetStepping(uint32_t step, uint32_t pciIdentifier);

  // Hands the renderer the memories it draws from and the step. Null
  // disconnects.
  void ConnectRenderer(IRender3D *renderer);

  // PCI configuration space (device 13).
  uint32_t PCIConfigRead(uint32_t device, uint32_t reg, uint32_t bits, uint32_t offset) override;
  void PCIConfigWrite(uint32_t device, uint32_t reg, uint32_t bits, uint32_t offset, uint32_t data) override;

  // Memory writes: byte offset within the region, word as the board hands it
  // over (already byte-reversed).
  void WriteLowCullingRAM(uint32_t offset, uint32_t data);
  void WriteHighCullingRAM(uint32_t offset, uint32_t data);
  void WritePolygonRAM(uint32_t offset, uint32_t data);

  // Texture upload path (Real3DTexture.cpp).
  void WriteFIFO(uint32_t data);
  void Flush();
  void WriteTexturePort(uint32_t reg, uint32_t data);

  // Registers (Real3DRegisters.cpp).
  uint32_t ReadRegister(uint32_t reg);
  uint8_t ReadDMARegister8(uint32_t reg);
  void WriteDMARegister8(uint32_t reg, uint8_t data);
  uint32_t ReadDMARegister32(uint32_t reg);
  void WriteDMARegister32(uint32_t reg, uint32_t data);
  void StartVerticalBlank(int32_t cycles);
  void FinishVerticalBlank();
  void WriteJTAGRegister(uint64_t instruction, uint64_t data);

  // JTAG ID code of an ASIC for the current step; 0 for an unknown index.
  uint32_t GetASICIDCode(uint32_t asic) const;

  // Hand-over between frames, and the frame calls of the drawing side.
  void RefreshSnapshots();
  void BeginFrame();
  void RenderFrame();
  void EndFrame();

  // Block "Real3D".
  void SaveState(CStateFile *state);
  Result LoadState(CStateFile *state, StateLoad mode = StateLoad::Apply);

  // Inspection, for the board's tests and debugging.
  bool RenderCopiesOn() const { return m_copiesOn; }
  uint32_t GetStep() const { return m_step; }
  uint32_t GetPCIIdentifier() const { return m_pciIdentifier; }
  const uint8_t *LiveMemory(Real3DRegion region) const;
  const uint8_t *RenderCopy(Real3DRegion region) const;   // null without copies
  const uint8_t *DirtyPages(Real3DRegion region) const;   // null without copies
  const uint16_t *TextureSheet() const { return m_textureSheet; }
  const uint32_t *FIFO() const { return m_fifo; }
  uint32_t FIFOCount() const { return m_fifoCount; }
  bool FlushWritten() const { return m_flushWritten; }
  const std::vector<Real3DUpload> &PendingUploads() const { return m_pendingUploads; }
  const std::vector<Real3DUpload> &UploadsToReplay() const { return m_replayUploads; }

  // Most texture uploads queued in one frame before the queue is replaced by
  // one upload of the whole sheet.
  static constexpr size_t kMaxPendingUploads = 0x10000;

  // Most words one DMA copy moves.
  static constexpr uint32_t kMaxDMAWords = 0x400000;

private:
  struct PoolDeleter
  {
    void operator()(uint8_t *p) const;
  };

  void PushFIFOWords(const uint32_t *vrom, uint32_t index, uint32_t count);
  void UploadTexture(uint32_t header, const Real3DTexture::CTexelUnits &data);
  uint32_t StoreTexture(uint32_t level, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                        const Real3DTexture::CTexelUnits &data, bool sixteenBit, bool lowByte, bool highByte);
  void ReportUpload(uint32_t level, uint32_t x, uint32_t y, uint32_t width, uint32_t height);
  void DMACopy();
  uint32_t StatusWord() const;
  uint32_t RegisterValue(uint32_t reg) const;
  uint32_t LineOfSightWord(int layer) const;
  void ApplyConfiguration(const std::array<uint64_t, 2> &words);
  void FullUpdate();
  uint8_t *RegionPointer(size_t offset) const { return m_pool.get() + offset; }

  const Util::Config::Node &m_config;
  bool m_copiesOn = false;
  IRender3D *m_renderer = nullptr;
  const uint32_t *m_vrom = nullptr;
  uint32_t m_step = 0x10;
  uint32_t m_pciIdentifier = 0;
  bool m_fifoOverflowReported = false;

  std::unique_ptr<uint8_t, PoolDeleter> m_pool;
  size_t m_poolBytes = 0;
  uint32_t *m_cullingRAMLow = nullptr;
  uint32_t *m_cullingRAMHigh = nullptr;
  uint32_t *m_polygonRAM = nullptr;
  uint16_t *m_textureSheet = nullptr;
  uint32_t *m_fifo = nullptr;
  uint8_t *m_dirtyCullingRAMLow = nullptr;
  uint8_t *m_dirtyCullingRAMHigh = nullptr;
  uint8_t *m_dirtyPolygonRAM = nullptr;
  uint8_t *m_dirtyTextureSheet = nullptr;

  uint32_t m_fifoCount = 0;
  std::array<uint32_t, 2> m_texturePort{};
  uint32_t m_texturePortCount = 0;
  std::vector<Real3DUpload> m_pendingUploads;
  bool m_pendingFull = false;
  std::vector<Real3DUpload> m_replayUploads;

  IBus *m_bus = nullptr;
  CIRQController *m_irq = nullptr;
  uint32_t m_irqBit = 0;

  uint32_t m_dmaSource = 0;
  uint32_t m_dmaDest = 0;
  uint32_t m_dmaLength = 0;
  uint32_t m_dmaData = 0;
  uint32_t m_dmaReserved = 0;
  uint8_t m_dmaStatus = 0;
  uint8_t m_dmaControl = 0;
  bool m_dmaActive = false;

  bool m_flushWritten = false;
  uint32_t m_reserved = 0;

  int64_t m_statusDeadline = 0;
  bool m_statusPolarity = false;

  std::array<uint32_t, 5> m_asicIDCodes{};
  std::array<uint64_t, 2> m_configWords{};
  // With render-side copies: the words of a configuration write made during
  // the PowerPC frame, and those the hand-over passed to the drawing side.
  std::optional<std::array<uint64_t, 2>> m_pendingConfig;
  std::optional<std::array<uint64_t, 2>> m_replayConfig;
};

#endif

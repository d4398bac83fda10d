/*
 * Allocates one memory pool for VRAM and two computed palettes, hands its addresses to the 2D
 * renderer and forwards the frame steps to it. With GPUMultiThreaded the pool also holds
 * render-side copies and dirty-page bits, and the renderer gets the copies instead. Init has to
 * run before AttachRenderer, since the addresses are null until then. A write to a colour-offset
 * register only sets a flag, which RefreshSnapshots acts on.
 */
#include "Model3/TileGen.h"

#include "Graphics/Render2D.h"
#include "Model3/IRQ.h"
#include "Util/Logger.h"
#include "Util/NewConfig.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
  constexpr unsigned kColourOffsetA = 0x40;
  constexpr unsigned kColourOffsetB = 0x44;
  constexpr unsigned kIRQAcknowledge = 0x10;
}

// The node is kept by reference and must outlive this object. The flag selects the pool's size and
// layout, so it must not change after Init.
CTileGen::CTileGen(const Util::Config::Node &config)
  : m_config(config)
  , m_gpuMultiThreaded(config["GPUMultiThreaded"].ValueAs<bool>())
{
  DebugLog("Built Tile Generator\n");
}

CTileGen::~CTileGen()
{
  m_memoryPool.reset();
  DebugLog("Destroyed Tile Generator\n");
}

Result CTileGen::Init(CIRQController *irq)
{
  const uint32_t size = PoolSize();
  const double sizeMB = double(size) / 0x100000;

  // A renderer may already hold pointers into the pool: a second Init keeps
  // the pool and only clears it.
  if (m_memoryPool)
    std::memset(PoolBytes(), 0, size);
  else
  {
    // The parentheses zero the new words, matching the cleared pool of a repeated Init. The size
    // is 1.4 MB, or 2.8 MB with the copies.
    m_memoryPool.reset(new (std::nothrow) uint32_t[size / 4]());
    if (!m_memoryPool)
      return ErrorLog("Insufficient memory for tile generator object (needs %1.1f MB).", sizeMB);
  }

  m_vram = PoolBytes();
  m_palette[0] = PoolWords(kPaletteAOffset);
  m_palette[1] = PoolWords(kPaletteBOffset);
  if (m_gpuMultiThreaded)
  {
    // Without GPUMultiThreaded these pointers stay null and must not be used.
    m_vramCopy = PoolBytes() + kVRAMCopyOffset;
    m_paletteCopy[0] = PoolWords(kPaletteACopyOffset);
    m_paletteCopy[1] = PoolWords(kPaletteBCopyOffset);
    m_vramDirty = PoolBytes() + kVRAMDirtyOffset;
    m_paletteDirty[0] = PoolBytes() + kPaletteADirtyOffset;
    m_paletteDirty[1] = PoolBytes() + kPaletteBDirtyOffset;
  }

  m_irq = irq;
  DebugLog("Initialized Tile Generator (allocated %1.1f MB and connected to IRQ controller)\n", sizeMB);
  return OK;
}

void CTileGen::Reset()
{
  if (m_memoryPool)
  {
    // This clears the dirty bits too, which works because live memory and copies are given equal
    // contents here.
    std::memset(PoolBytes(), 0, PoolSize());
    // Every entry takes the colour of a zero palette word with zero offsets.
    for (int k = 0; k < 2; k++)
    {
      std::fill_n(m_palette[k], kPaletteEntries, 0xFF000000u);
      if (m_gpuMultiThreaded)
        std::fill_n(m_paletteCopy[k], kPaletteEntries, 0xFF000000u);
    }
  }
  std::fill(std::begin(m_regs), std::end(m_regs), 0);
  std::fill(std::begin(m_regsCopy), std::end(m_regsCopy), 0);
  // The palettes filled above already match the zeroed offset registers.
  m_recomputePalettes = false;
  DebugLog("Tile Generator reset\n");
}

void CTileGen::AttachRenderer(IRender2D *render2D)
{
  m_render2D = render2D;
  if (!m_render2D)
    return;
  if (m_gpuMultiThreaded)
  {
    // This array ends with the block, so AttachPalette has to take the two addresses out of it.
    const uint32_t *const palettes[2] = { m_paletteCopy[0], m_paletteCopy[1] };
    m_render2D->AttachVRAM(reinterpret_cast<const uint32_t *>(m_vramCopy));
    m_render2D->AttachPalette(palettes);
    m_render2D->AttachRegisters(m_regsCopy);
  }
  else
  {
    const uint32_t *const palettes[2] = { m_palette[0], m_palette[1] };
    m_render2D->AttachVRAM(reinterpret_cast<const uint32_t *>(m_vram));
    m_render2D->AttachPalette(palettes);
    m_render2D->AttachRegisters(m_regs);
  }
  DebugLog("Tile Generator attached a Render2D object\n");
}

uint32_t CTileGen::ReadRegister(uint32_t offset) const
{
  // The low two bits are dropped and the index wraps at 64: 0x44 and 0x144 both read m_regs[17].
  return m_regs[(offset >> 2) & (kNumRegs - 1)];
}

void CTileGen::WriteRegister(uint32_t offset, uint32_t data)
{
  const uint32_t reg = offset & 0xFF;
  uint32_t &stored = m_regs[reg >> 2];
  switch (reg)
  {
  case 0x00:
  case 0x08:
  case 0x0C:
  case 0x20:
  case 0x60:
  case 0x64:
  case 0x68:
  case 0x6C:
    break;
  case kIRQAcknowledge:
    if (m_irq)
      m_irq->Deassert(data & 0xFF);
    break;
  case kColourOffsetA:
  case kColourOffsetB:
    // Takes effect on the palettes at the next hand-over.
    if (data != stored)
      m_recomputePalettes = true;
    break;
  default:
    DebugLog("Tile Generator reg %02X = %08X\n", reg, data);
    break;
  }
  // Stored last, because the colour-offset cases compare the new value with the old one; an
  // unchanged value spares recomputing 32768 entries in each palette.
  stored = data;
}

void CTileGen::StartVerticalBlank()
{
}

void CTileGen::FinishVerticalBlank()
{
}

void CTileGen::BeginFrame()
{
  // Without a renderer attached, the frame steps do nothing.
  if (m_render2D)
    m_render2D->BeginFrame();
}

void CTileGen::PreRenderFrame()
{
  if (m_render2D)
    m_render2D->BeginLayerFrame();
}

void CTileGen::RenderFrameBottom()
{
  if (m_render2D)
    m_render2D->DrawBottomLayers();
}

void CTileGen::RenderFrameTop()
{
  if (m_render2D)
    m_render2D->DrawTopLayers();
}

void CTileGen::EndFrame()
{
  if (m_render2D)
    m_render2D->EndFrame();
}

// Real3D device: life cycle, memory pool, memory writes, stepping and JTAG ID
// codes, PCI configuration space, renderer connection, hand-over between
// frames, frame calls and the "Real3D" state block.

#include "Model3/Real3D.h"

#include "CPU/PowerPC/PPC.h"
#include "Graphics/IRender3D.h"
#include "Model3/Real3DMemory.h"
#include "Model3/TextureDump.h"
#include "Util/Logger.h"
#include "Util/NewConfig.h"
#include "Util/StateFile.h"

#include <cstring>
#include <new>

using namespace Real3DMemory;

namespace
{
  constexpr const char *kStateBlockName = "Real3D";
  constexpr const char *kStateBlockComment = "Src/Model3/Real3D";

  // Bytes of the state block after the live memories.
  constexpr size_t kStateFieldBytes = 4 + 2 * 4 + 5 * 4 + 1 + 1 + 2 * 8 + 1 + 4 + 39 + 4;

  void PutU32(uint8_t *&p, uint32_t v)
  {
    for (int i = 0; i < 4; i++)
      *p++ = uint8_t(v >> (8 * i));
  }

  void PutU64(uint8_t *&p, uint64_t v)
  {
    for (int i = 0; i < 8; i++)
      *p++ = uint8_t(v >> (8 * i));
  }

  uint32_t GetU32(const uint8_t *&p)
  {
    uint32_t v = 0;
    for (int i = 0; i < 4; i++)
      v |= uint32_t(*p++) << (8 * i);
    return v;
  }

  uint64_t GetU64(const uint8_t *&p)
  {
    uint64_t v = 0;
    for (int i = 0; i < 8; i++)
      v |= uint64_t(*p++) << (8 * i);
    return v;
  }
}

void CReal3D::PoolDeleter::operator()(uint8_t *p) const
{
  ::operator delete(p);
}

CReal3D::CReal3D(const Util::Config::Node &config)
  : m_config(config)
  , m_copiesOn(config["GPUMultiThreaded"].ValueAs<bool>())
{
  DebugLog("Built Real3D\n");
}

CReal3D::~CReal3D()
{
  if (m_textureSheet != nullptr)
    TextureDump::DumpTexturesIfRequested(m_config, m_textureSheet);
  m_renderer = nullptr;
  m_pool.reset();
  DebugLog("Destroyed Real3D\n");
}

Result CReal3D::Init(const uint32_t *vrom, IBus *bus, CIRQController *irq, uint32_t irqBit)
{
  const size_t bytes = m_copiesOn ? kPoolBytesWithCopies : kLiveBytes;
  const double megabytes = m_copiesOn ? 35.0 : 18.0;

  // Nothing may point into an earlier pool, whatever happens next.
  m_cullingRAMLow = m_cullingRAMHigh = m_polygonRAM = m_fifo = nullptr;
  m_textureSheet = nullptr;
  m_dirtyCullingRAMLow = m_dirtyCullingRAMHigh = m_dirtyPolygonRAM = m_dirtyTextureSheet = nullptr;
  m_poolBytes = 0;

  // Raw storage: the words and texels living in it are created by use.
  m_pool.reset(static_cast<uint8_t *>(::operator new(bytes, std::nothrow)));
  if (!m_pool)
    return ErrorLog("Insufficient memory for Real3D object (needs %1.1f MB).", megabytes);
  m_poolBytes = bytes;
  std::memset(m_pool.get(), 0, bytes);

  m_cullingRAMLow = reinterpret_cast<uint32_t *>(RegionPointer(kCullingRAMLowOffset));
  m_cullingRAMHigh = reinterpret_cast<uint32_t *>(RegionPointer(kCullingRAMHighOffset));
  m_polygonRAM = reinterpret_cast<uint32_t *>(RegionPointer(kPolygonRAMOffset));
  m_textureSheet = reinterpret_cast<uint16_t *>(RegionPointer(kTextureSheetOffset));
  m_fifo = reinterpret_cast<uint32_t *>(RegionPointer(kFIFOOffset));
  if (m_copiesOn)
  {
    m_dirtyCullingRAMLow = RegionPointer(kDirtyCullingRAMLowOffset);
    m_dirtyCullingRAMHigh = RegionPointer(kDirtyCullingRAMHighOffset);
    m_dirtyPolygonRAM = RegionPointer(kDirtyPolygonRAMOffset);
    m_dirtyTextureSheet = RegionPointer(kDirtyTextureSheetOffset);
  }

  m_vrom = vrom;
  m_bus = bus;
  m_irq = irq;
  m_irqBit = irqBit;
  DebugLog("Initialized Real3D (allocated %1.1f MB)\n", megabytes);
  return OK;
}

void CReal3D::Reset()
{
  m_fifoOverflowReported = false;
  m_dmaReserved = 0;
  m_reserved = 0;
  m_flushWritten = false;
  m_pendingUploads.clear();
  m_pendingFull = false;
  m_replayUploads.clear();
  m_fifoCount = 0;
  m_dmaStatus = 0;
  m_dmaControl = 0;
  m_texturePort = {};
  m_texturePortCount = 0;
  m_dmaSource = 0;
  m_dmaDest = 0;
  m_dmaLength = 0;
  m_dmaData = 0;
  m_configWords = {};
  if (m_pool)
    std::memset(m_pool.get(), 0, m_poolBytes);
  DebugLog("Real3D reset\n");
}

void CReal3D::SetStepping(uint32_t step, uint32_t pciIdentifier)
{
  if (step != 0x10 && step != 0x15 && step != 0x20 && step != 0x21)
  {
    DebugLog("Real3D: Unrecognized stepping: %d.%d\n", int(step >> 4), int(step & 0xF));
    step = 0x10;
  }
  m_step = step;
  m_pciIdentifier = pciIdentifier;
  if (m_renderer != nullptr)
    m_renderer->SetStep(int(m_step));

  switch (m_step)
  {
  case 0x10:
    m_asicIDCodes = {0x216C3057, 0x116C4057, 0x216C5057, 0x116C6057, 0x116C7057};
    break;
  case 0x15:
    m_asicIDCodes = {0x316C3057, 0x216C4057, 0x316C5057, 0x216C6057, 0x316C7057};
    break;
  default:
    m_asicIDCodes = {0x416C3057, 0x316C4057, 0x416C5057, 0x316C6057, 0x416C7057};
    break;
  }
  DebugLog("Real3D set to Step %d.%d\n", int(m_step >> 4), int(m_step & 0xF));
}

uint32_t CReal3D::GetASICIDCode(uint32_t asic) const
{
  return asic < m_asicIDCodes.size() ? m_asicIDCodes[asic] : 0;
}

uint32_t CReal3D::PCIConfigRead(uint32_t device, uint32_t reg, uint32_t bits, uint32_t offset)
{
  (void)device;
  if (bits == 8)
  {
    DebugLog("Real3D: %d-bit PCI read request for reg=%02X\n", int(bits), unsigned(reg));
    return 0;
  }
  if (reg != 0)
  {
    DebugLog("Real3D: PCI read request for reg=%02X (%d-bit)\n", unsigned(reg), int(bits));
    return 0;
  }
  const uint32_t v = __builtin_bswap32(m_pciIdentifier);
  uint32_t result = v;
  if (bits == 16)
  {
    // Offset 0 gives the high half, 2 the low half; an unaligned offset 3
    // reads like 2 rather than shifting by a negative count.
    const int shift = (2 - int(offset & 3)) * 8;
    result = (shift > 0 ? (v >> shift) : v) & 0xFFFF;
  }
  DebugLog("Real3D: PCI ID read. Returning %X (%d-bits). PC=%08X, LR=%08X\n", unsigned(result), int(bits),
           unsigned(PPCGetPC()), unsigned(PPCGetLR()));
  return result;
}

void CReal3D::PCIConfigWrite(uint32_t device, uint32_t reg, uint32_t bits, uint32_t offset, uint32_t data)
{
  (void)device;
  (void)offset;
  DebugLog("Real3D: PCI %d-bit write request for reg=%02X, data=%08X\n", int(bits), unsigned(reg), unsigned(data));
}

// The board masks the offsets to the region; the masks here keep a wrong
// caller inside it too.
void CReal3D::WriteLowCullingRAM(uint32_t offset, uint32_t data)
{
  offset &= uint32_t(kCullingRAMLowBytes - 1);
  if (m_copiesOn)
    MarkDirty(m_dirtyCullingRAMLow, offset);
  m_cullingRAMLow[offset / 4] = data;
}

void CReal3D::WriteHighCullingRAM(uint32_t offset, uint32_t data)
{
  offset &= uint32_t(kCullingRAMHighBytes - 1);
  if (m_copiesOn)
    MarkDirty(m_dirtyCullingRAMHigh, offset);
  m_cullingRAMHigh[offset / 4] = data;
}

void CReal3D::WritePolygonRAM(uint32_t offset, uint32_t data)
{
  offset &= uint32_t(kPolygonRAMBytes - 1);
  if (m_copiesOn)
    MarkDirty(m_dirtyPolygonRAM, offset);
  m_polygonRAM[offset / 4] = data;
}

void CReal3D::ConnectRenderer(IRender3D *renderer)
{
  m_renderer = renderer;
  if (m_renderer == nullptr)
    return;
  if (m_copiesOn && m_pool)
  {
    m_renderer->AttachMemory(reinterpret_cast<const uint32_t *>(RegionPointer(kCopyCullingRAMLowOffset)),
                             reinterpret_cast<const uint32_t *>(RegionPointer(kCopyCullingRAMHighOffset)),
                             reinterpret_cast<const uint32_t *>(RegionPointer(kCopyPolygonRAMOffset)), m_vrom,
                             reinterpret_cast<const uint16_t *>(RegionPointer(kCopyTextureSheetOffset)));
  }
  else
    m_renderer->AttachMemory(m_cullingRAMLow, m_cullingRAMHigh, m_polygonRAM, m_vrom, m_textureSheet);
  m_renderer->SetStep(int(m_step));
  DebugLog("Real3D attached a Render3D object\n");
}

const uint8_t *CReal3D::LiveMemory(Real3DRegion region) const
{
  if (!m_pool)
    return nullptr;
  switch (region)
  {
  case Real3DRegion::CullingRAMLow: return RegionPointer(kCullingRAMLowOffset);
  case Real3DRegion::CullingRAMHigh: return RegionPointer(kCullingRAMHighOffset);
  case Real3DRegion::PolygonRAM: return RegionPointer(kPolygonRAMOffset);
  case Real3DRegion::TextureSheet: return RegionPointer(kTextureSheetOffset);
  }
  return nullptr;
}

const uint8_t *CReal3D::RenderCopy(Real3DRegion region) const
{
  if (!m_pool || !m_copiesOn)
    return nullptr;
  switch (region)
  {
  case Real3DRegion::CullingRAMLow: return RegionPointer(kCopyCullingRAMLowOffset);
  case Real3DRegion::CullingRAMHigh: return RegionPointer(kCopyCullingRAMHighOffset);
  case Real3DRegion::PolygonRAM: return RegionPointer(kCopyPolygonRAMOffset);
  case Real3DRegion::TextureSheet: return RegionPointer(kCopyTextureSheetOffset);
  }
  return nullptr;
}

const uint8_t *CReal3D::DirtyPages(Real3DRegion region) const
{
  if (!m_pool || !m_copiesOn)
    return nullptr;
  switch (region)
  {
  case Real3DRegion::CullingRAMLow: return m_dirtyCullingRAMLow;
  case Real3DRegion::CullingRAMHigh: return m_dirtyCullingRAMHigh;
  case Real3DRegion::PolygonRAM: return m_dirtyPolygonRAM;
  case Real3DRegion::TextureSheet: return m_dirtyTextureSheet;
  }
  return nullptr;
}

void CReal3D::RefreshSnapshots()
{
  m_flushWritten = false;
  if (!m_copiesOn || !m_pool)
    return;

  // An assignment, not an append; swapping keeps both lists' storage.
  m_replayUploads.swap(m_pendingUploads);
  m_pendingUploads.clear();
  m_pendingFull = false;

  CopyDirtyPages(RegionPointer(kCopyCullingRAMLowOffset), RegionPointer(kCullingRAMLowOffset), m_dirtyCullingRAMLow,
                 kCullingRAMLowBytes);
  CopyDirtyPages(RegionPointer(kCopyCullingRAMHighOffset), RegionPointer(kCullingRAMHighOffset),
                 m_dirtyCullingRAMHigh, kCullingRAMHighBytes);
  CopyDirtyPages(RegionPointer(kCopyPolygonRAMOffset), RegionPointer(kPolygonRAMOffset), m_dirtyPolygonRAM,
                 kPolygonRAMBytes);
  CopyDirtyPages(RegionPointer(kCopyTextureSheetOffset), RegionPointer(kTextureSheetOffset), m_dirtyTextureSheet,
                 kTextureSheetBytes);
}

void CReal3D::FullUpdate()
{
  CopyWholeRegion(RegionPointer(kCopyCullingRAMLowOffset), RegionPointer(kCullingRAMLowOffset), m_dirtyCullingRAMLow,
                  kCullingRAMLowBytes);
  CopyWholeRegion(RegionPointer(kCopyCullingRAMHighOffset), RegionPointer(kCullingRAMHighOffset),
                  m_dirtyCullingRAMHigh, kCullingRAMHighBytes);
  CopyWholeRegion(RegionPointer(kCopyPolygonRAMOffset), RegionPointer(kPolygonRAMOffset), m_dirtyPolygonRAM,
                  kPolygonRAMBytes);
  CopyWholeRegion(RegionPointer(kCopyTextureSheetOffset), RegionPointer(kTextureSheetOffset), m_dirtyTextureSheet,
                  kTextureSheetBytes);
}

void CReal3D::BeginFrame()
{
  if (m_copiesOn)
  {
    if (m_renderer != nullptr)
    {
      for (const Real3DUpload &u : m_replayUploads)
        m_renderer->UploadTextures(u.level, u.x, u.y, u.width, u.height);
    }
    m_replayUploads.clear();
  }
  if (m_renderer != nullptr)
    m_renderer->BeginFrame();
}

void CReal3D::RenderFrame()
{
  if (m_renderer != nullptr)
    m_renderer->RenderFrame();
}

void CReal3D::EndFrame()
{
  if (m_renderer != nullptr)
    m_renderer->EndFrame();
}

void CReal3D::SaveState(CStateFile *state)
{
  if (state == nullptr || !m_pool)
    return;
  state->NewBlock(kStateBlockName, kStateBlockComment);
  state->Write(m_pool.get(), uint32_t(kLiveBytes));

  uint8_t fields[kStateFieldBytes] = {};
  uint8_t *p = fields;
  PutU32(p, m_fifoCount);
  PutU32(p, m_texturePort[0]);
  PutU32(p, m_texturePort[1]);
  PutU32(p, m_dmaSource);
  PutU32(p, m_dmaDest);
  PutU32(p, m_dmaLength);
  PutU32(p, m_dmaData);
  PutU32(p, m_dmaReserved);
  *p++ = m_dmaStatus;
  *p++ = m_dmaControl;
  PutU64(p, m_configWords[0]);
  PutU64(p, m_configWords[1]);
  *p++ = m_flushWritten ? 1 : 0;
  PutU32(p, m_reserved);
  p += 39;
  PutU32(p, m_texturePortCount);
  state->Write(fields, uint32_t(sizeof(fields)));
}

Result CReal3D::LoadState(CStateFile *state, StateLoad mode)
{
  if (state == nullptr || state->FindBlock(kStateBlockName) != OK)
    return ErrorLog("Unable to load Real3D GPU state. Save state file is corrupt.");
  if (!m_pool)
    return ErrorLog("Unable to load Real3D GPU state. The device has no memory.");

  // Everything is read and checked before anything changes, so a short or
  // inconsistent block leaves the device as it was.
  constexpr size_t kBlockBytes = kLiveBytes + kStateFieldBytes;
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[kBlockBytes]);
  if (!block)
    return ErrorLog("Insufficient memory to load Real3D GPU state (needs %1.1f MB).",
                    double(kBlockBytes) / (1024.0 * 1024.0));
  if (state->Read(block.get(), uint32_t(kBlockBytes)) != kBlockBytes)
    return ErrorLog("Unable to load Real3D GPU state. Save state file is corrupt.");

  const uint8_t *p = block.get() + kLiveBytes;
  const uint32_t fifoCount = GetU32(p);
  const uint32_t port0 = GetU32(p);
  const uint32_t port1 = GetU32(p);
  const uint32_t dmaSource = GetU32(p);
  const uint32_t dmaDest = GetU32(p);
  const uint32_t dmaLength = GetU32(p);
  const uint32_t dmaData = GetU32(p);
  const uint32_t dmaReserved = GetU32(p);
  const uint8_t dmaStatus = *p++;
  const uint8_t dmaControl = *p++;
  const uint64_t config0 = GetU64(p);
  const uint64_t config1 = GetU64(p);
  const bool flushWritten = *p++ != 0;
  const uint32_t reserved = GetU32(p);
  p += 39;
  const uint32_t portCount = GetU32(p);
  if (fifoCount > kFIFOWords || portCount > m_texturePort.size())
    return ErrorLog("Unable to load Real3D GPU state. Save state file is corrupt.");

  if (mode == StateLoad::Check)
    return OK;

  std::memcpy(m_pool.get(), block.get(), kLiveBytes);
  if (m_copiesOn)
    FullUpdate();
  if (m_renderer != nullptr)
    m_renderer->UploadTextures(0, 0, 0, 2048, 2048);

  m_fifoCount = fifoCount;
  m_texturePort = {port0, port1};
  m_dmaSource = dmaSource;
  m_dmaDest = dmaDest;
  m_dmaLength = dmaLength;
  m_dmaData = dmaData;
  m_dmaReserved = dmaReserved;
  m_dmaStatus = dmaStatus;
  m_dmaControl = dmaControl;
  m_configWords = {config0, config1};
  ApplyConfiguration();
  m_flushWritten = flushWritten;
  m_reserved = reserved;
  m_texturePortCount = portCount;
  return OK;
}

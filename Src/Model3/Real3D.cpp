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
#include "Util/StateBlock.h"
#include "Util/StateFile.h"

#include <cstring>
#include <new>

using namespace Real3DMemory;

namespace
{
  // Keeps all of the device's memories in one zero-filled block and gives out pointers into it.
  // Init must succeed before memory is written or a renderer is connected. With render-side copies
  // on, each memory write marks its page, RefreshSnapshots brings the copies up to date between
  // frames, and BeginFrame replays the queued uploads and configuration to the renderer; without
  // copies the renderer reads the live memories directly. A state block holds only the live
  // memories and a few registers, and loading one rebuilds the copies from them.
  constexpr const char *kStateBlockName = "Real3D";
  constexpr const char *kStateBlockComment = "Src/Model3/Real3D";

  // Bytes of the state block after the live memories.
  constexpr size_t kStateFieldBytes = 4 + 2 * 4 + 5 * 4 + 1 + 1 + 2 * 8 + 1 + 4 + 39 + 4;
}

// The pool comes from a plain ::operator new call, so it has to go back through ::operator delete;
// the default deleter's delete expression would not match that allocation.
void CReal3D::PoolDeleter::operator()(uint8_t *p) const
{
  ::operator delete(p);
}

// The copies setting is read once here. Pool size, attached addresses and page marking all depend
// on it, so it must not change during the object's life.
CReal3D::CReal3D(const Util::Config::Node &config)
  : m_config(config)
  , m_copiesOn(config["GPUMultiThreaded"].ValueAs<bool>())
{
  DebugLog("Built Real3D\n");
}

CReal3D::~CReal3D()
{
  // The sheet lies inside the pool, so the dump has to come before the pool is released. The
  // pointer is null when Init never ran or its allocation failed.
  if (m_textureSheet != nullptr)
    TextureDump::DumpTexturesIfRequested(m_config, m_textureSheet);
  m_renderer = nullptr;
  m_pool.reset();
  DebugLog("Destroyed Real3D\n");
}

Result CReal3D::Init(const uint32_t *vrom, IBus *bus, CIRQController *irq, uint32_t irqBit)
{
  // The layout ends at 0x1200000 bytes (18 MB) without copies and at 0x2300220 (just over 35 MB)
  // with them. The megabyte figures serve only the messages.
  const size_t bytes = m_copiesOn ? kPoolBytesWithCopies : kLiveBytes;
  const double megabytes = m_copiesOn ? 35.0 : 18.0;

  // Nothing may point into an earlier pool, whatever happens next.
  m_cullingRAMLow = m_cullingRAMHigh = m_polygonRAM = m_fifo = nullptr;
  m_textureSheet = nullptr;
  m_dirtyCullingRAMLow = m_dirtyCullingRAMHigh = m_dirtyPolygonRAM = m_dirtyTextureSheet = nullptr;
  m_poolBytes = 0;

  // Raw storage: the words and texels living in it are created by use.
  m_pool.reset(static_cast<uint8_t *>(::operator new(bytes, std::nothrow)));
  // On failure any earlier pool is already gone, since reset took the null pointer. The region
  // pointers and m_poolBytes were cleared above, so nothing refers to the freed block.
  if (!m_pool)
    return ErrorLog("Insufficient memory for Real3D object (needs %1.1f MB).", megabytes);
  m_poolBytes = bytes;
  // This zeroes the copies and dirty bitmaps too, so both sides start out equal with no page
  // marked.
  std::memset(m_pool.get(), 0, bytes);

  m_cullingRAMLow = reinterpret_cast<uint32_t *>(RegionPointer(kCullingRAMLowOffset));
  m_cullingRAMHigh = reinterpret_cast<uint32_t *>(RegionPointer(kCullingRAMHighOffset));
  m_polygonRAM = reinterpret_cast<uint32_t *>(RegionPointer(kPolygonRAMOffset));
  m_textureSheet = reinterpret_cast<uint16_t *>(RegionPointer(kTextureSheetOffset));
  m_fifo = reinterpret_cast<uint32_t *>(RegionPointer(kFIFOOffset));
  // Without copies the bitmap pointers stay null, which is why the write methods test m_copiesOn
  // before marking a page.
  if (m_copiesOn)
  {
    m_dirtyCullingRAMLow = RegionPointer(kDirtyCullingRAMLowOffset);
    m_dirtyCullingRAMHigh = RegionPointer(kDirtyCullingRAMHighOffset);
    m_dirtyPolygonRAM = RegionPointer(kDirtyPolygonRAMOffset);
    m_dirtyTextureSheet = RegionPointer(kDirtyTextureSheetOffset);
  }

  // ConnectRenderer passes on this pointer and the pool's addresses, so it has to be called after
  // Init; Init does not attach a renderer itself.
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
  // Clears the copies and page marks along with the live memories, so the two sides agree without
  // a hand-over. The test allows a reset before Init.
  if (m_pool)
    std::memset(m_pool.get(), 0, m_poolBytes);
  DebugLog("Real3D reset\n");
}

void CReal3D::SetStepping(uint32_t step, uint32_t pciIdentifier)
{
  // The high digit is the major and the low digit the minor revision, so 0x15 is logged as 1.5.
  if (step != 0x10 && step != 0x15 && step != 0x20 && step != 0x21)
  {
    DebugLog("Real3D: Unrecognized stepping: %d.%d\n", int(step >> 4), int(step & 0xF));
    step = 0x10;
  }
  m_step = step;
  m_pciIdentifier = pciIdentifier;
  // A renderer connected later gets the step from ConnectRenderer, so the two calls work in either
  // order.
  if (m_renderer != nullptr)
    m_renderer->SetStep(int(m_step));

  // Only the top hex digit of each code differs between steps. It does not rise evenly: the last
  // code goes from 1 to 3 to 4, so the tables are spelled out. The default case serves 0x20 and
  // 0x21, as other values have become 0x10 by now.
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
  // Byte-wide reads give 0 for every register, even the identifier; only register 0 has a value at
  // the other widths.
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
  // The identifier is returned byte-reversed. For 0x11223344, v is 0x44332211: a 32-bit read
  // returns all of it, a 16-bit read at offset 0 shifts by 16 and gives 0x4433, and one at offset
  // 2 shifts by 0 and gives 0x2211.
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

// Writes are logged and dropped, so the identifier changes only through SetStepping.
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
  // The mask works because the region size is a power of two: offset 0x400010 becomes 0x10, which
  // is word 4. The page mark takes the byte offset, while the array index drops the low two bits.
  offset &= uint32_t(kCullingRAMLowBytes - 1);
  if (m_copiesOn)
    MarkDirty(m_dirtyCullingRAMLow, offset);
  m_cullingRAMLow[offset / 4] = data;
}

void CReal3D::WriteHighCullingRAM(uint32_t offset, uint32_t data)
{
  // This region is only 0x100000 bytes, a quarter of the low one, so offsets wrap sooner.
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
  // The renderer gets fixed addresses, and later hand-overs refresh the bytes behind them, so it
  // need not be attached again each frame. VROM has no copy and is shared in both cases.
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
  // Reached only by a value outside the enumeration.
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
  // Cleared ahead of the early return, so the flag also drops at each hand-over when there are no
  // copies.
  m_flushWritten = false;
  if (!m_copiesOn || !m_pool)
    return;

  // An assignment, not an append; swapping keeps both lists' storage.
  m_replayUploads.swap(m_pendingUploads);
  // After the swap this holds the previous replay list. BeginFrame normally has emptied it;
  // entries not yet replayed are discarded here, so each hand-over needs a BeginFrame before the
  // next one.
  m_pendingUploads.clear();
  m_pendingFull = false;
  // Replaced only when a newer write exists, so configuration words still waiting for BeginFrame
  // survive a hand-over that brings none.
  if (m_pendingConfig)
  {
    m_replayConfig = m_pendingConfig;
    m_pendingConfig.reset();
  }

  CopyDirtyPages(RegionPointer(kCopyCullingRAMLowOffset), RegionPointer(kCullingRAMLowOffset), m_dirtyCullingRAMLow,
                 kCullingRAMLowBytes);
  CopyDirtyPages(RegionPointer(kCopyCullingRAMHighOffset), RegionPointer(kCullingRAMHighOffset),
                 m_dirtyCullingRAMHigh, kCullingRAMHighBytes);
  CopyDirtyPages(RegionPointer(kCopyPolygonRAMOffset), RegionPointer(kPolygonRAMOffset), m_dirtyPolygonRAM,
                 kPolygonRAMBytes);
  CopyDirtyPages(RegionPointer(kCopyTextureSheetOffset), RegionPointer(kTextureSheetOffset), m_dirtyTextureSheet,
                 kTextureSheetBytes);
}

// Copies every region whatever its page marks say. LoadState needs this because it fills the live
// memories without marking pages. The caller must have checked that the pool and the copies exist.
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
  // Uploads and configuration go out before the renderer's own BeginFrame, so the new frame starts
  // with both in place.
  if (m_copiesOn)
  {
    if (m_renderer != nullptr)
    {
      for (const Real3DUpload &u : m_replayUploads)
        m_renderer->UploadTextures(u.level, u.x, u.y, u.width, u.height);
    }
    // Emptied even with no renderer connected, so old rectangles are not replayed to one connected
    // later.
    m_replayUploads.clear();
    if (m_replayConfig)
      ApplyConfiguration(*m_replayConfig);
    m_replayConfig.reset();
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
  // Only the live part is stored, as raw host-order words. Copies and page marks are left out
  // because a load can rebuild them, so the block has the same size with copies on or off.
  state->Write(m_pool.get(), uint32_t(kLiveBytes));

  // The fields add up to 98 bytes, and LoadState reads them in this same order. A change here
  // needs the same change there and in kStateFieldBytes.
  Util::CStateBlockWriter w(kStateFieldBytes);
  w.U32(m_fifoCount);
  w.U32(m_texturePort[0]);
  w.U32(m_texturePort[1]);
  w.U32(m_dmaSource);
  w.U32(m_dmaDest);
  w.U32(m_dmaLength);
  w.U32(m_dmaData);
  w.U32(m_dmaReserved);
  w.U8(m_dmaStatus);
  w.U8(m_dmaControl);
  w.U64(m_configWords[0]);
  w.U64(m_configWords[1]);
  w.Bool(m_flushWritten);
  w.U32(m_reserved);
  // The fields so far take 55 bytes; this gap puts the port count at byte 94, the last four of the
  // 98.
  w.Skip(39);
  w.U32(m_texturePortCount);
  w.WriteTo(state);
}

// Check mode runs every test without changing the device; Apply mode runs the same tests and then
// commits. Unlike SaveState, which returns quietly, a missing file or pool is an error here.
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

  // The fields start right after the 0x1200000 bytes of live memory in the buffer.
  Util::CStateBlockReader r(block.get() + kLiveBytes, kStateFieldBytes);
  const uint32_t fifoCount = r.U32();
  const uint32_t port0 = r.U32();
  const uint32_t port1 = r.U32();
  const uint32_t dmaSource = r.U32();
  const uint32_t dmaDest = r.U32();
  const uint32_t dmaLength = r.U32();
  const uint32_t dmaData = r.U32();
  const uint32_t dmaReserved = r.U32();
  const uint8_t dmaStatus = r.U8();
  const uint8_t dmaControl = r.U8();
  const uint64_t config0 = r.U64();
  const uint64_t config1 = r.U64();
  const bool flushWritten = r.Bool();
  const uint32_t reserved = r.U32();
  r.Skip(39);
  const uint32_t portCount = r.U32();
  // Both counts describe fixed-size storage, and a full one is valid: a FIFO count of 0x40000
  // passes and 0x40001 is refused, while the port count may be at most 2.
  if (fifoCount > kFIFOWords || portCount > m_texturePort.size())
    return ErrorLog("Unable to load Real3D GPU state. Save state file is corrupt.");

  if (mode == StateLoad::Check)
    return OK;

  std::memcpy(m_pool.get(), block.get(), kLiveBytes);
  // Has to precede the upload below, because with copies on the renderer was attached to the
  // copied sheet and would otherwise read old texels.
  if (m_copiesOn)
    FullUpdate();
  // One rectangle covers the whole sheet, since any texel may have changed.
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
  // The loaded words win over any write still on its way to the renderer;
  // the board's threads are paused, so the renderer is called at once.
  m_pendingConfig.reset();
  m_replayConfig.reset();
  ApplyConfiguration(m_configWords);
  m_flushWritten = flushWritten;
  m_reserved = reserved;
  m_texturePortCount = portCount;
  return OK;
}

// The board object: construction, Init, Reset, the attach operations, the
// destructor and the board's own PCI configuration space.

#include "Model3/Model3.h"

#include "Graphics/Render2D.h"
#include "Graphics/Window.h"
#include "Network/NetBoard.h"
#include "Network/SimNetBoard.h"
#include "Util/Logger.h"
#include "Util/NewConfig.h"
#include "Util/Outputs.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

namespace
{
  // 0xF120000 bytes are 241.125 MB, which the messages print as 241.1.
  constexpr double kPoolMB = double(CModel3::kPoolSize) / (1024.0 * 1024.0);

  void HostMessageBox(const char *title, const char *text)
  {
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr);
  }
}

void CModel3::PoolDeleter::operator()(uint8_t *p) const
{
  std::free(p);
}

// Construction only wires the parts together; the pool, its region pointers and the network board
// come with Init. m_jtag can take the address of m_gpu because m_gpu is declared, and so
// constructed, before it.
CModel3::CModel3(const Util::Config::Node &config)
  : m_config(config)
  , m_multiThreaded(config["MultiThreaded"].ValueAs<bool>())
  , m_gpuMultiThreaded(config["GPUMultiThreaded"].ValueAs<bool>())
  , m_ppcFrequencyNode(config.FindPath("PowerPCFrequency"))
  , m_threadFactory(CThread::CreateThread)
  , m_messageBox(HostMessageBox)
  , m_prepareFrame(PrepareFrameDisplay)
  , m_presentFrame(PresentFrame)
  , m_tileGen(config)
  , m_gpu(config)
  , m_soundBoard(config)
  , m_jtag(&m_gpu)
{
  DebugLog("Built Model 3\n");
}

CModel3::~CModel3()
{
  // The board threads run the boards released below, so they must end first.
  if (m_started)
    StopThreads();

  // Daughter boards go before the pool they were given pointers into.
  m_netAttached = false;
  m_netBoard.reset();
  // The sound board lets go of the DSB before it is deleted, so that it keeps no dangling pointer.
  m_soundBoard.ConnectDSB(nullptr);
  m_dsb.reset();
  m_driveBoard.reset();

  // The PowerPC core is not a member and outlives the board, so its bus and fetch regions are
  // cleared before the memory goes.
  if (m_ppcAttached)
  {
    PPCAttachBus(nullptr);
    PPCSetFetchRegions(nullptr);
    m_ppcAttached = false;
  }
  m_pool.reset();
  m_ram = m_crom = m_cromBanked = m_vrom = nullptr;
  m_backupRAM = m_secondRAM = m_soundROM = m_sampleROM = nullptr;
  m_dsbROM = m_mpegROM = m_driveROM = m_netBuffer = m_netRAM = nullptr;
  m_cromBankWindow = nullptr;
  DebugLog("Destroyed Model 3\n");
}

// The region pointers are set early because the graphics and sound devices take them in their own
// Init. A FAIL from a device leaves the pool allocated for the destructor to free.
Result CModel3::Init()
{
  // calloc: the pool is zero without touching every page of it.
  m_pool.reset(static_cast<uint8_t *>(std::calloc(kPoolSize, 1)));
  if (!m_pool)
    return ErrorLog("Insufficient memory for Model 3 object (needs %1.1f MB).", kPoolMB);

  uint8_t *pool = m_pool.get();
  m_ram = pool + kRAMOffset;
  m_crom = pool + kCROMOffset;
  m_cromBanked = pool + kBankedCROMOffset;
  m_vrom = pool + kVROMOffset;
  m_backupRAM = pool + kBackupRAMOffset;
  m_secondRAM = pool + kSecondRAMOffset;
  m_soundROM = pool + kSoundROMOffset;
  m_sampleROM = pool + kSampleROMOffset;
  m_dsbROM = pool + kDSBROMOffset;
  m_mpegROM = pool + kMPEGROMOffset;
  m_driveROM = pool + kDriveROMOffset;
  m_netBuffer = pool + kNetBufferOffset;
  m_netRAM = pool + kNetRAMOffset;

  SelectCROMBank(0xFF);

  m_irq.Init();
  m_pciBridge.Init();
  m_pciBus.Init();
  m_scsi.Init(this, &m_irq, kIRQPCIDevices);
  m_rtc.Init();
  m_eeprom.Init();
  if (m_tileGen.Init(&m_irq) != OK)
    return FAIL;
  if (m_gpu.Init(reinterpret_cast<const uint32_t *>(m_vrom), this, &m_irq, kIRQPCIDevices) != OK)
    return FAIL;
  if (m_soundBoard.Init(m_soundROM, m_sampleROM) != OK)
    return FAIL;

  // Configuration accesses run from the bridge through the bus to these device numbers. An address
  // port write of 0x00800080 decodes to device 16, the board itself, which answers in
  // PCIConfigRead.
  m_pciBridge.AttachPCIBus(&m_pciBus);
  m_pciBus.AttachDevice(13, &m_gpu);
  m_pciBus.AttachDevice(14, &m_scsi);
  m_pciBus.AttachDevice(16, this);

  if (m_config["SimulateNet"].ValueAs<bool>())
    m_netBoard = std::make_unique<CSimNetBoard>(m_config);
  else
    m_netBoard = std::make_unique<CNetBoard>(m_config);

  DebugLog("Initialized Model 3 (allocated %1.1f MB)\n", kPoolMB);
  return OK;
}

void CModel3::Reset()
{
  // This clears main RAM alone, not the backup RAM, second RAM or ROM regions of the pool.
  if (m_ram)
    std::memset(m_ram, 0, kRAMSize);
  SelectCROMBank(0xFF);

  m_reserved = 0;
  m_outputLatch = 0;
  m_serialStatus = 0;
  m_serialData = 0;
  m_adcChannel = 0;
  m_soundControl = 0;

  PPCReset();
  m_irq.Reset();
  m_pciBridge.Reset();
  m_pciBus.Reset();
  m_scsi.Reset();
  m_rtc.Reset();
  m_eeprom.Reset();
  m_tileGen.Reset();
  m_gpu.Reset();
  m_soundBoard.Reset();
  m_jtag.Reset();
  if (DriveBoardAttached())
    m_driveBoard->Reset();

  // Until HandOverFrame sets this again, nothing is drawn and RunPowerPCFrame executes just 67
  // percent of the frame's cycles, without raising the vertical-blank interrupts.
  m_frameReady = false;
  if (m_netBoard)
    m_netBoard->Reset();
  DebugLog("Model 3 reset\n");
}

void CModel3::AttachRenderers(IRender2D *render2D, IRender3D *render3D)
{
  m_tileGen.AttachRenderer(render2D);
  m_gpu.ConnectRenderer(render3D);
}

void CModel3::AttachInputs(CInputs *inputs)
{
  m_inputs = inputs;
  if (DriveBoardAttached())
    m_driveBoard->AttachInputs(inputs, m_game.inputs);
  DebugLog("Model 3 attached inputs\n");
}

void CModel3::AttachOutputs(COutputs *outputs)
{
  m_outputs = outputs;
  // Null detaches the outputs, and the drive board below is handed the null too. SetGame goes
  // before Attached, so the game is known by then.
  if (m_outputs)
  {
    m_outputs->SetGame(m_game);
    m_outputs->Attached();
  }
  if (DriveBoardAttached())
    m_driveBoard->AttachOutputs(outputs);
  DebugLog("Model 3 attached outputs\n");
}

// Either hook may be null: RenderFrame then takes preparation as successful, or skips presenting.
void CModel3::SetFramePresentation(PrepareFrameFunction prepare, PresentFrameFunction present)
{
  m_prepareFrame = prepare;
  m_presentFrame = present;
}

uint32_t CModel3::PCIConfigRead(uint32_t device, uint32_t reg, uint32_t bits, uint32_t offset)
{
  (void)offset;
  // Byte and halfword reads give 0 even for the identifier; a 32-bit read of register 0 as device
  // 16 gives 0x182711DB.
  if (bits == 8 || bits == 16)
  {
    DebugLog("Model 3: %d-bit PCI read request for reg=%02X\n", int(bits), reg);
    return 0;
  }
  if (device == 16 && reg == 0)
    return kPCIIdentifier;
  DebugLog("Model 3: PCI %d-bit read request for device=%d, reg=%02X\n", int(bits), int(device), reg);
  return 0;
}

void CModel3::PCIConfigWrite(uint32_t device, uint32_t reg, uint32_t bits, uint32_t offset, uint32_t data)
{
  (void)offset;
  // The board keeps no writable configuration registers, so a write is logged and dropped.
  DebugLog("Model 3: PCI %d-bit write request for device=%d, reg=%02X, data=%08X\n", int(bits), int(device), reg, data);
}


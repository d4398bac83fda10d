#ifndef INCLUDED_MODEL3_MODEL3_H
#define INCLUDED_MODEL3_MODEL3_H

// The Model 3 system board: the front end's IEmulator, the PowerPC's IBus and
// device 16 on its own PCI bus. It owns one memory pool holding every ROM and
// RAM region, its devices (held by value) and the daughter boards it makes
// for the loaded game.
//
// Files:
//   Model3.h            this class
//   Model3.cpp          construction, Init, Reset, the attach operations,
//                       destructor, PCI configuration space
//   Model3Load.cpp      LoadGame: ROM placement, stepping, daughter boards,
//                       the game information printed on loading
//   Model3Memory.cpp    the PowerPC's memory map (the IBus operations): RAM,
//                       Real3D windows, 53C810, tile generator, bridge
//                       registers, CROM, split and unmapped accesses
//   Model3System.cpp    the system area (sound port, backup RAM, control
//                       registers, RTC, second RAM, PCI bridge ports) and the
//                       network board's window
//   Model3Frame.cpp     RunFrame, RenderFrame, the PowerPC frame with its
//                       vertical-blank interrupts, the hand-over to drawing
//   Model3Threads.cpp   the board threads ("MainBoard", "SoundBoardNoSync",
//                       "DriveBoard"), pausing, stopping, the audio wake-up
//   Model3State.cpp     save states and NVRAM
//   Model3Inputs.cpp    the input ports: switches, analog read-out, light-gun
//                       serial interface, EEPROM lines, drive board, lamps
//
// Memory pool regions hold the big-endian PowerPC's memory as host-order
// 32-bit words (an 8-bit access at A uses byte A ^ 3, a 16-bit one A ^ 2),
// the sound ROMs the 68000's memory as host-order 16-bit words.
//
// Without attached inputs the input ports read every input as 0 (released,
// analog controls at 0).

#include "CPU/PowerPC/PPC.h"
#include "Model3/53C810.h"
#include "Model3/93C46.h"
#include "Model3/DSB.h"
#include "Model3/DriveBoard/DriveBoard.h"
#include "Model3/IEmulator.h"
#include "Model3/IRQ.h"
#include "Model3/JTAG.h"
#include "Model3/MPC10x.h"
#include "Model3/PCI.h"
#include "Model3/RTC72421.h"
#include "Model3/Real3D.h"
#include "Model3/SoundBoard.h"
#include "Model3/TileGen.h"
#include "Network/INetBoard.h"
#include "ROMs/Game.h"
#include "Util/BusInterface.h"
#include "Util/Result.h"
#include "Util/StateLoad.h"
#include "Util/Thread.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Util { namespace Config { class Node; } }

// The wake-up that the host audio output calls (on its own thread) when its
// buffer has room; data is the board.
void WakeSoundBoardThread(void *data);

class CModel3 : public IEmulator, public IBus, public IPCIDevice
{
public:
  // Shows a modal message box (title, text) and returns when it is closed.
  using MessageBoxFunction = void (*)(const char *title, const char *text);
  // The frame presentation hooks called around the drawing of a frame.
  using PrepareFrameFunction = bool (*)();
  using PresentFrameFunction = void (*)();
  // Starts a named thread (CThread::CreateThread by default).
  using ThreadFactory = std::unique_ptr<CThread> (*)(const std::string &name, CThread::ThreadStart start, void *param);

  // Pool layout: offsets and sizes in bytes.
  static constexpr size_t kPoolSize = 0xF120000;
  static constexpr size_t kRAMOffset = 0x0000000, kRAMSize = 0x800000;
  static constexpr size_t kCROMOffset = 0x0800000, kCROMSize = 0x800000;
  static constexpr size_t kBankedCROMOffset = 0x1000000, kBankedCROMSize = 0x8000000;
  static constexpr size_t kVROMOffset = 0x9000000, kVROMSize = 0x4000000;
  static constexpr size_t kBackupRAMOffset = 0xD000000, kBackupRAMSize = 0x20000;
  static constexpr size_t kSecondRAMOffset = 0xD020000, kSecondRAMSize = 0x20000;
  static constexpr size_t kSoundROMOffset = 0xD040000, kSoundROMSize = 0x80000;
  static constexpr size_t kSampleROMOffset = 0xD0C0000, kSampleROMSize = 0x1000000;
  static constexpr size_t kDSBROMOffset = 0xE0C0000, kDSBROMSize = 0x20000;
  static constexpr size_t kMPEGROMOffset = 0xE0E0000, kMPEGROMSize = 0x1000000;
  static constexpr size_t kDriveROMOffset = 0xF0E0000, kDriveROMSize = 0x10000;
  static constexpr size_t kNetBufferOffset = 0xF0F0000, kNetBufferSize = 0x20000;
  static constexpr size_t kNetRAMOffset = 0xF110000, kNetRAMSize = 0x10000;
  static constexpr size_t kCROMBankSize = 0x800000;

  // Interrupt bits the board raises.
  static constexpr uint32_t kIRQVerticalBlank = 0x02;
  static constexpr uint32_t kIRQSoundPort = 0x40;
  static constexpr uint32_t kIRQEndOfBlank = 0x0D;
  static constexpr uint32_t kIRQPCIDevices = 0x100;

  // The board's own PCI identifier (vendor 0x11DB, device 0x1827).
  static constexpr uint32_t kPCIIdentifier = 0x182711DB;

  // Reads "MultiThreaded" and "GPUMultiThreaded". The configuration must
  // outlive the board.
  explicit CModel3(const Util::Config::Node &config);
  ~CModel3() override;
  CModel3(const CModel3 &) = delete;
  CModel3 &operator=(const CModel3 &) = delete;

  // IEmulator
  void SaveState(CStateFile *state) override;
  Result LoadState(CStateFile *state) override;
  void SaveNVRAM(CStateFile *nvram) override;
  Result LoadNVRAM(CStateFile *nvram) override;
  void ClearNVRAM() override;
  void RunFrame() override;
  void RenderFrame() override;
  void Reset() override;
  const Game &GetGame() const override { return m_game; }
  Result LoadGame(const Game &game, const ROMSet &romSet) override;
  void AttachRenderers(IRender2D *render2D, IRender3D *render3D) override;
  void AttachInputs(CInputs *inputs) override;
  void AttachOutputs(COutputs *outputs) override;
  Result Init() override;
  bool PauseThreads() override;
  bool ResumeThreads() override;

  // IPCIDevice (device 16)
  uint32_t PCIConfigRead(uint32_t device, uint32_t reg, uint32_t bits, uint32_t offset) override;
  void PCIConfigWrite(uint32_t device, uint32_t reg, uint32_t bits, uint32_t offset, uint32_t data) override;

  // IBus: the PowerPC's physical address space (Model3Memory.cpp)
  uint8_t Read8(uint32_t addr) override;
  uint16_t Read16(uint32_t addr) override;
  uint32_t Read32(uint32_t addr) override;
  uint64_t Read64(uint32_t addr) override;
  void Write8(uint32_t addr, uint8_t data) override;
  void Write16(uint32_t addr, uint16_t data) override;
  void Write32(uint32_t addr, uint32_t data) override;
  void Write64(uint32_t addr, uint64_t data) override;

  // The frame's two steps (Model3Frame.cpp).
  void RunPowerPCFrame();
  void HandOverFrame();

  // Board threads (Model3Threads.cpp). LaunchThreads is called by the first
  // multi-threaded frame, StopThreads by the destructor; both true on
  // success. The member wake-up is true when it set the wake-up flag.
  bool LaunchThreads();
  bool StopThreads();
  bool WakeSoundBoardThread();

  // The message box of the unmapped 16-bit reads and the network window's
  // out-of-range reads; the default uses the host library. Null shows none.
  void SetMessageBoxFunction(MessageBoxFunction function) { m_messageBox = function; }
  // Replaces the window's frame presentation hooks (for running without a
  // window); the defaults are PrepareFrameDisplay and PresentFrame.
  void SetFramePresentation(PrepareFrameFunction prepare, PresentFrameFunction present);
  // Replaces the network board that Init made (tests put a fake in); call
  // after Init and before LoadGame.
  void ReplaceNetBoard(std::unique_ptr<INetBoard> netBoard) { m_netBoard = std::move(netBoard); }
  // Replaces the way the board starts its threads (tests make it fail).
  void SetThreadFactory(ThreadFactory factory) { m_threadFactory = factory; }

  // Inspection, for tests and debugging. Null before Init.
  uint8_t *RAM() const { return m_ram; }
  uint8_t *CROM() const { return m_crom; }
  uint8_t *BankedCROM() const { return m_cromBanked; }
  const uint8_t *CROMBankWindow() const { return m_cromBankWindow; }
  uint8_t *VROM() const { return m_vrom; }
  uint8_t *BackupRAM() const { return m_backupRAM; }
  uint8_t *SecondRAM() const { return m_secondRAM; }
  uint8_t *SoundROM() const { return m_soundROM; }
  uint8_t *SampleROM() const { return m_sampleROM; }
  uint8_t *DSBROM() const { return m_dsbROM; }
  uint8_t *MPEGROM() const { return m_mpegROM; }
  uint8_t *DriveROM() const { return m_driveROM; }
  uint8_t *NetBuffer() const { return m_netBuffer; }
  uint8_t *NetRAM() const { return m_netRAM; }
  uint32_t GetCROMBankRegister() const { return m_cromBankReg; }
  uint8_t GetSoundControl() const { return m_soundControl; }
  bool FrameReady() const { return m_frameReady; }
  bool NetworkAttached() const { return m_netAttached; }
  bool MultiThreaded() const { return m_multiThreaded.load(); }
  bool ThreadsStarted() const { return m_started; }
  // Names of the board threads that exist.
  std::vector<std::string> ThreadNames() const;
  // Sound frames the sound thread has run.
  uint64_t SoundThreadFrames() const { return m_soundThreadFrames.load(); }
  CIRQController &IRQ() { return m_irq; }
  CMPC10x &PCIBridge() { return m_pciBridge; }
  C53C810 &SCSI() { return m_scsi; }
  C93C46 &EEPROM() { return m_eeprom; }
  CTileGen &TileGen() { return m_tileGen; }
  CReal3D &Real3D() { return m_gpu; }
  CSoundBoard &SoundBoard() { return m_soundBoard; }
  CJTAG &JTAG() { return m_jtag; }
  CDSB *DSB() const { return m_dsb.get(); }
  CDriveBoard *DriveBoard() const { return m_driveBoard.get(); }
  INetBoard *NetBoard() const { return m_netBoard.get(); }

private:
  struct PoolDeleter
  {
    void operator()(uint8_t *p) const;
  };

  // Model3State.cpp: the "Model 3" block, and every component's blocks in
  // the load order, checked or applied.
  Result LoadBoardBlock(CStateFile *state, StateLoad mode);
  Result LoadComponents(CStateFile *state, StateLoad mode);

  // Model3Load.cpp
  Result PlaceROMs(const ROMSet &romSet);
  Result MakeDSB(const Game &game, const ROMSet &romSet);
  Result MakeDriveBoard(const Game &game, const ROMSet &romSet);
  void PrintGameInfo(const Game &game) const;
  bool DriveBoardAttached() const { return m_driveBoard && m_driveBoard->IsAttached(); }

  // Model3Memory.cpp: the decode of each width outside RAM.
  uint8_t ReadWindow8(uint32_t addr);
  uint16_t ReadWindow16(uint32_t addr);
  uint32_t ReadWindow32(uint32_t addr);
  void WriteWindow8(uint32_t addr, uint8_t data);
  void WriteWindow16(uint32_t addr, uint16_t data);
  void WriteWindow32(uint32_t addr, uint32_t data);
  // The 53C810's byte registers as one big-endian word.
  uint32_t ReadSCSI32(uint32_t addr);
  void WriteSCSI32(uint32_t addr, uint32_t data);

  // Unmapped accesses: unknown top byte, or a handled window that does not
  // decode the address.
  uint8_t UnknownRead8(uint32_t addr);
  uint16_t UnknownRead16(uint32_t addr);
  uint32_t UnknownRead32(uint32_t addr);
  uint8_t UnhandledRead8(uint32_t addr);
  uint16_t UnhandledRead16(uint32_t addr);
  uint32_t UnhandledRead32(uint32_t addr);
  void UnmappedWrite8(uint32_t addr, uint8_t data);
  void UnmappedWrite16(uint32_t addr, uint16_t data);
  void UnknownWrite32(uint32_t addr, uint32_t data);
  void UnhandledWrite32(uint32_t addr, uint32_t data);
  void ShowMessageBox(const char *text);

  // Model3System.cpp: top bytes 0xF0 and 0xFE.
  uint8_t ReadSystem8(uint32_t addr);
  uint16_t ReadSystem16(uint32_t addr);
  uint32_t ReadSystem32(uint32_t addr);
  void WriteSystem8(uint32_t addr, uint8_t data);
  void WriteSystem16(uint32_t addr, uint16_t data);
  void WriteSystem32(uint32_t addr, uint32_t data);
  uint8_t ReadControlRegister(unsigned reg);
  void WriteControlRegister(unsigned reg, uint8_t data);
  // Points the banked window at the bank the register selects and logs it.
  void SelectCROMBank(uint32_t reg);
  // Top byte 0xC0.
  uint8_t ReadNetwork8(uint32_t addr);
  uint16_t ReadNetwork16(uint32_t addr);
  uint32_t ReadNetwork32(uint32_t addr);
  void WriteNetwork8(uint32_t addr, uint8_t data);
  void WriteNetwork16(uint32_t addr, uint16_t data);
  void WriteNetwork32(uint32_t addr, uint32_t data);

  // Model3Inputs.cpp: the input ports (sub-window 0x04), one byte register
  // each.
  uint8_t ReadInputs(unsigned reg);
  void WriteInputs(unsigned reg, uint8_t data);
  void SerialCommand(uint8_t command);
  uint8_t ReadPort1();
  uint8_t ReadPort2();
  uint8_t ReadPort3();
  void FillAnalogBuffer(uint8_t *buffer);
  uint8_t GunData(unsigned gunReg);
  bool IsGame(const char *name) const;

  // Model3Frame.cpp
  uint32_t PowerPCFrequency() const;
  void RunFrameSingleThreaded();
  void RunFrameMultiThreaded();

  // Model3Threads.cpp
  static int MainBoardThreadEntry(void *data);
  static int SoundBoardThreadEntry(void *data);
  static int DriveBoardThreadEntry(void *data);
  int RunMainBoardThread();
  int RunSoundBoardThread();
  int RunDriveBoardThread();
  // One frame per post of the semaphore: the main-board or drive-board body.
  int RunPostedThread(CSemaphore *semaphore, bool &running, bool &done, std::atomic<bool> &failed,
                      void (CModel3::*frame)(), const char *where);
  void RunDriveBoardFrame();
  // Logs the thread's error, switches to single-threaded mode, marks the
  // thread failed and wakes the waiters; returns the thread's result, 1.
  int BoardThreadFailed(const char *where, std::atomic<bool> &failed, bool holdingNotify);
  bool WaitForBoardThreads();
  bool AnyThreadRunning() const;
  bool EndThreads();
  void DestroyThreadObjects();
  void ThreadingError(const char *where);

  const Util::Config::Node &m_config;
  std::atomic<bool> m_multiThreaded;
  bool m_gpuMultiThreaded;
  // "PowerPCFrequency", found once so that board threads read only its value.
  const Util::Config::Node *m_ppcFrequencyNode = nullptr;

  Game m_game;
  CInputs *m_inputs = nullptr;
  COutputs *m_outputs = nullptr;

  // Input-port latches.
  uint8_t m_outputLatch = 0;
  uint8_t m_serialStatus = 0;
  uint8_t m_serialData = 0;
  uint8_t m_gunReg = 0;
  uint32_t m_adcChannel = 0;

  // Last byte written to register 4 of the sound port; bit 5 enables the
  // sound-port interrupt pulses.
  uint8_t m_soundControl = 0;

  std::unique_ptr<uint8_t, PoolDeleter> m_pool;
  uint8_t *m_ram = nullptr;
  uint8_t *m_crom = nullptr;
  uint8_t *m_cromBanked = nullptr;
  uint8_t *m_vrom = nullptr;
  uint8_t *m_backupRAM = nullptr;
  uint8_t *m_secondRAM = nullptr;
  uint8_t *m_soundROM = nullptr;
  uint8_t *m_sampleROM = nullptr;
  uint8_t *m_dsbROM = nullptr;
  uint8_t *m_mpegROM = nullptr;
  uint8_t *m_driveROM = nullptr;
  uint8_t *m_netBuffer = nullptr;
  uint8_t *m_netRAM = nullptr;

  uint8_t m_driveOutput = 0;
  uint8_t m_lampOutput = 0;

  uint8_t *m_cromBankWindow = nullptr;
  uint32_t m_cromBankReg = 0xFF;
  uint32_t m_reserved = 0;

  PPCFetchRegion m_fetchRegions[3] = {};
  bool m_ppcAttached = false;   // the PowerPC core has this board as its bus

  bool m_frameReady = false;

  // Thread state. paused, stop and the running and done flags are guarded
  // by the notify mutex, wake by the sound mutex; a thread's failed flag is
  // set by the thread as it ends on an error.
  bool m_started = false;
  bool m_paused = false;
  bool m_stop = false;
  std::unique_ptr<CThread> m_mainBoardThread;
  std::unique_ptr<CThread> m_soundBoardThread;
  std::unique_ptr<CThread> m_driveBoardThread;
  bool m_mainRunning = false;
  bool m_mainDone = false;
  bool m_driveRunning = false;
  bool m_driveDone = false;
  bool m_soundRunning = false;
  bool m_wake = false;
  std::atomic<bool> m_mainFailed{false};
  std::atomic<bool> m_driveFailed{false};
  std::atomic<bool> m_soundFailed{false};
  std::unique_ptr<CSemaphore> m_mainBoardSemaphore;
  std::unique_ptr<CSemaphore> m_driveBoardSemaphore;
  std::unique_ptr<CMutex> m_soundMutex;
  std::unique_ptr<CCondVar> m_soundCondVar;
  std::unique_ptr<CMutex> m_notifyMutex;
  std::unique_ptr<CCondVar> m_notifyCondVar;
  std::atomic<uint64_t> m_soundThreadFrames{0};
  ThreadFactory m_threadFactory;

  MessageBoxFunction m_messageBox;
  PrepareFrameFunction m_prepareFrame;
  PresentFrameFunction m_presentFrame;

  // Devices, constructed in this order and destroyed in the reverse order.
  CIRQController m_irq;
  CMPC10x m_pciBridge;
  CPCIBus m_pciBus;
  C53C810 m_scsi;
  CRTC72421 m_rtc;
  C93C46 m_eeprom;
  CTileGen m_tileGen;
  CReal3D m_gpu;
  CSoundBoard m_soundBoard;

  std::unique_ptr<CDSB> m_dsb;
  std::unique_ptr<CDriveBoard> m_driveBoard;
  CJTAG m_jtag;
  std::unique_ptr<INetBoard> m_netBoard;
  bool m_netAttached = false;
  // Stepping 1.0: the 53C810 also answers at 0xC0000000 while no network
  // board takes that window.
  bool m_scsiAtC0 = false;
};

#endif

#ifndef INCLUDED_NETWORK_NETBOARD_H
#define INCLUDED_NETWORK_NETBOARD_H

// The emulated network board: the board's own 68000 runs the game's network
// program from the network RAM, talks to the PowerPC through the shared
// CommRAM and IO registers, and moves CommRAM blocks around the ring of
// machines over TCP (TCPSend to the next machine, TCPReceive from the
// previous one).
//
// Its 68000 is the program's one 68000 core, shared with the sound board:
// the board installs its Cpu68KContext around every use. It is meant for
// single-threaded runs; with "MultiThreaded" on, a reset asked for by the
// PowerPC leaves the core alone (the sound thread may be using it) and is
// carried out when the board next runs its frame.
//
// Memory as the 68000 sees it (address bits 16-19 select the region):
//   0x0xxxxx  network RAM, 64 KB (work RAM and program)
//   0x4000xx  control block, 256 bytes owned by the board
//   0x8xxxxx  CommRAM: the first 64 KB of the network buffer
//   0xC000xx  IO registers: 256 bytes at 0x10000 of the network buffer
// RAM, CommRAM and IO registers hold the 68000's big-endian words as host-
// order 16-bit words (a byte at A is host byte A ^ 1); the control block is
// read by bytes without that swap and by host words at the offset.
//
// Files:
//   NetBoard.h, NetBoard.cpp  life cycle, Init and the ring connection,
//                             Reset, RunFrame, the PowerPC's IO registers
//   NetBoardBus.cpp           the 68000's memory map, the control block and
//                             the reports of unrecognised accesses
//   NetBoardIO.cpp            the 68000's IO-register accesses: transfers,
//                             offsets and sizes, immediate runs
//   NetBoardBase.h/.cpp       what it shares with the simulated board: the
//                             game, the link's ends, the PowerPC's CommRAM
//   HostWord.h                host-order words in the board's memory

#include "CPU/68K/68K.h"
#include "Network/NetBoardBase.h"
#include "Util/BusInterface.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace Util { namespace Config { class Node; } }

// The board's interrupt acknowledge: clears the line, takes the autovector.
int NetBoardIrqAck(int level);

class CNetBoard : public IBus, public CNetBoardBase
{
public:
  // Shows a modal message box (title, text); the default uses the host
  // library and holds the emulation until the box is closed.
  using MessageBoxFunction = std::function<void(const char *title, const char *text)>;

  explicit CNetBoard(const Util::Config::Node &config, const NetLinkTimeouts &timeouts = NetLinkTimeouts());
  ~CNetBoard() override;

  // The 68000's bus (NetBoardBus.cpp).
  uint8_t Read8(uint32_t addr) override;
  uint16_t Read16(uint32_t addr) override;
  uint32_t Read32(uint32_t addr) override;
  void Write8(uint32_t addr, uint8_t data) override;
  void Write16(uint32_t addr, uint16_t data) override;
  void Write32(uint32_t addr, uint32_t data) override;

  // INetBoard (IsAttached, SetGame and the CommRAM in CNetBoardBase)
  void RunFrame() override;
  void Reset() override;
  bool IsRunning() override;
  Result Init(uint8_t *netRAM, uint8_t *netBuffer) override;
  uint16_t ReadIORegister(unsigned reg) override;
  void WriteIORegister(unsigned reg, uint16_t data) override;

  void SetMessageBoxFunction(MessageBoxFunction function) { m_messageBox = std::move(function); }

private:
  static constexpr uint32_t kRAMSize = 0x10000;
  static constexpr uint32_t kBufferSize = 0x20000;
  static constexpr uint32_t kIORegOffset = 0x10000;
  static constexpr int kMaxNestedRuns = 8;

  void ResetProcessor();
  void Report(const char *box, const char *fmt, ...) __attribute__((format(gnu_printf, 3, 4)));

  // The 68000's bus for bytes, words and longs (NetBoardBus.cpp).
  unsigned Route(uint32_t addr, size_t size);
  template <typename T> T ReadBus(uint32_t addr);
  template <typename T> void WriteBus(uint32_t addr, T data);
  template <typename T> void ReportUnknownRead(uint32_t addr);
  template <typename T> void ReportUnknownWrite(uint32_t addr, T data);

  // Control block (NetBoardBus.cpp).
  uint8_t CtrlRead8(unsigned offset);
  uint16_t CtrlRead16(unsigned offset);
  void CtrlWrite8(unsigned offset, uint8_t data);
  void CtrlWrite16(unsigned offset, uint16_t data);

  // IO registers seen by the 68000 (NetBoardIO.cpp).
  uint8_t IORead8(unsigned offset);
  uint16_t IORead16(unsigned offset);
  void IOWrite8(unsigned offset, uint8_t data);
  void IOWrite16(unsigned offset, uint16_t data);
  void RunNested(int cycles);
  void ReceiveIntoCommRAM();
  void SendFromCommRAM();
  void SetIOFlagBit0();

  Cpu68KContext m_cpu{};

  uint8_t *m_ram = nullptr;        // 64 KB, not owned
  uint8_t *m_commRAM = nullptr;    // the 128 KB network buffer, not owned
  uint8_t *m_ioRegs = nullptr;     // network buffer + 0x10000
  std::array<uint8_t, 256> m_ctrl{};

  bool m_initialised = false;
  bool m_resetPending = false;
  int m_nestedRuns = 0;            // runs of the 68000 inside its own writes

  uint16_t m_commBank = 0;
  uint16_t m_recvOffset = 0;
  uint16_t m_recvSize = 0;
  uint16_t m_sendOffset = 0;
  uint16_t m_sendSize = 0;

  MessageBoxFunction m_messageBox;
};

#endif

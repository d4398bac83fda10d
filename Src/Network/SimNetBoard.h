#ifndef INCLUDED_NETWORK_SIMNETBOARD_H
#define INCLUDED_NETWORK_SIMNETBOARD_H

// The simulated network board: links machines without emulating the
// board's processor. It answers the game's IO-register handshake itself,
// sets up a ring of machines over TCP (a same-build check, then node
// numbering), and then once per frame passes every machine's data block
// along the ring.
//
// The 128 KB network buffer is two 64 KB halves: the ring is exchanged in
// the ring side while the PowerPC reads and writes the other half; they
// swap after every exchanged frame.
//
// Two families of games are known by their ROM-set names (the game's own
// name or its parent's). The game writes its role and block layout into
// the network RAM (16-bit host words):
//   family 1: role at 1024 (0 master, else slave), block size at 1028,
//             block base at 1026
//   family 2: role at 512 (0 master, negative slave of kind A, positive
//             slave of kind B), block size at 516, block base at 518
//
// Set-up states: 0 start (the connect thread is started), 1 wait for the
// game, 2 ring set-up, 3 running, 4 stopped until a reset.
//
// A connect thread opens the outgoing link and waits for the incoming one,
// so start-up is never held up; the exchange itself runs on the thread of
// the board's frame and waits for each neighbour's block (within the
// receive time-out), which keeps the machines of the ring in step.
//
// Files:
//   SimNetBoard.h, SimNetBoard.cpp  life cycle, Init, the connect thread,
//                                   IO registers and CommRAM
//   SimNetBoardRing.cpp             the per-frame state machine: ring
//                                   set-up and the block exchange
//   NetBoardBase.h/.cpp             what it shares with the emulated board:
//                                   the game, the link's ends, the
//                                   PowerPC's CommRAM accesses

#include "Network/NetBoardBase.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace Util { namespace Config { class Node; } }
class CThread;

class CSimNetBoard : public CNetBoardBase
{
public:
  // Sent around the ring by the master before the numbering; the same in
  // every machine of one build (changed whenever the exchange changes).
  static constexpr uint64_t kBuildCheckValue = 0x56454C4D52494E47ULL;

  explicit CSimNetBoard(const Util::Config::Node &config, const NetLinkTimeouts &timeouts = NetLinkTimeouts());
  ~CSimNetBoard() override;

  // INetBoard (IsAttached, SetGame and the CommRAM in CNetBoardBase)
  void RunFrame() override;
  void Reset() override;
  bool IsRunning() override;
  Result Init(uint8_t *netRAM, uint8_t *netBuffer) override;
  uint16_t ReadIORegister(unsigned reg) override;
  void WriteIORegister(unsigned reg, uint16_t data) override;

private:
  static constexpr size_t kBufferSize = 0x20000;
  static constexpr size_t kHalfSize = 0x10000;
  static constexpr size_t kBlockStart = 256;

  enum class Step
  {
    Done,       // this step of the set-up completed
    Retry,      // an empty message: stay in state 2, start again next frame
    Stopped     // reported; the board is in state 4
  };

  static int ConnectProc(void *thisPtr);
  void StartConnectThread();
  void StopConnectThread();

  // SimNetBoardRing.cpp
  void RunSetUp();
  Step CheckSameBuild(bool master);
  Step SameBuildResult(bool same);
  Step NumberNodes(int16_t role, size_t width, uint8_t id[2], uint8_t count[2]);
  void WriteRingHeader(uint16_t role, uint16_t blockBase);
  void RunExchange();
  bool SendCheckValue(uint64_t value);
  bool ReceiveInto(uint8_t *dest, size_t size);
  size_t RoomAt(size_t offset) const;

  bool IsGame(const char *name) const;
  uint16_t NetRAMWord(size_t offset) const;
  void SetRingWord(size_t offset, uint16_t value);

  uint8_t *m_netRAM = nullptr;     // 64 KB, not owned
  uint8_t *m_buffer = nullptr;     // 128 KB, not owned
  uint8_t *m_ringSide = nullptr;   // the other half is the base's m_ppcSide

  std::unique_ptr<CThread> m_connectThread;
  std::atomic<bool> m_stop{ false };
  std::atomic<bool> m_connected{ false };

  int m_family = 0;
  int m_state = 0;
  unsigned m_nodeCount = 0;        // 1 to 256
  uint16_t m_frameCounter = 0;
  uint16_t m_blockSize = 0;
  bool m_running = false;

  uint16_t m_regFlags = 0;         // IO register 0x00
  uint16_t m_regCommand = 0;       // IO register 0x88
  uint16_t m_regStatus = 0;        // IO register 0x8A

  bool m_swapToggle = false;
};

#endif

#ifndef INCLUDED_NETWORK_INETBOARD_H
#define INCLUDED_NETWORK_INETBOARD_H

// The network board as the main board drives it. Two implementations:
// CNetBoard (NetBoard.h) emulates the board's own 68000 running the game's
// network program; CSimNetBoard (SimNetBoard.h) does the board's job without
// a processor. Both build on CNetBoardBase (NetBoardBase.h), which keeps
// what they share.
//
// The main board calls SetGame, then Init (a failure fails its LoadGame),
// IsAttached, Reset with every board reset, RunFrame once per frame while
// IsRunning, the CommRAM and IO-register operations for the PowerPC's
// accesses, and deletes the board through this interface.

#include "Util/Result.h"

#include <cstdint>

struct Game;

class INetBoard
{
public:
  virtual ~INetBoard() = default;

  // Kept for the interface's slot order; nothing calls them.
  virtual void UnusedHook1() {}
  virtual void UnusedHook2() {}

  // One video frame of network activity; nothing while not running.
  virtual void RunFrame() = 0;

  // Back to the start state.
  virtual void Reset() = 0;

  // The game has a network board and "Network" is on.
  virtual bool IsAttached() = 0;

  // Attached and started by the game (a non-zero write to IO register 0xC0).
  virtual bool IsRunning() = 0;

  // netRAM: 64 KB, netBuffer: 128 KB; both owned by the main board and
  // kept until the network board is deleted.
  virtual Result Init(uint8_t *netRAM, uint8_t *netBuffer) = 0;

  // Keeps a copy of the game (name, parent and network-board flag are used).
  virtual void SetGame(const Game &game) = 0;

  // Host-order access to the communication RAM the PowerPC sees, at byte
  // offsets 0 to 0xFFFF.
  virtual uint8_t ReadCommRAM8(unsigned addr) = 0;
  virtual uint16_t ReadCommRAM16(unsigned addr) = 0;
  virtual uint32_t ReadCommRAM32(unsigned addr) = 0;
  virtual void WriteCommRAM8(unsigned addr, uint8_t data) = 0;
  virtual void WriteCommRAM16(unsigned addr, uint16_t data) = 0;
  virtual void WriteCommRAM32(unsigned addr, uint32_t data) = 0;

  // IO registers 0x00-0xFF; reads give 0 while the board is not running.
  virtual uint16_t ReadIORegister(unsigned reg) = 0;
  virtual void WriteIORegister(unsigned reg, uint16_t data) = 0;
};

#endif

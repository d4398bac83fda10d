#ifndef INCLUDED_NETWORK_NETBOARDBASE_H
#define INCLUDED_NETWORK_NETBOARDBASE_H

// What both network boards keep and do alike (NetBoardBase.cpp): the
// configuration and time-outs, the game and whether the board is attached,
// the ring's endpoints and the two ends of the link, and the PowerPC's
// window on the CommRAM.

#include "Network/INetBoard.h"
#include "Network/NetLink.h"
#include "Network/TCPReceive.h"
#include "Network/TCPSend.h"
#include "ROMs/Game.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Util { namespace Config { class Node; } }

class CNetBoardBase : public INetBoard
{
public:
  CNetBoardBase(const CNetBoardBase &) = delete;
  CNetBoardBase &operator=(const CNetBoardBase &) = delete;

  bool IsAttached() override;
  void SetGame(const Game &game) override;

  // Host-order access at the byte offset (taken modulo 64 KB) of the
  // PowerPC's window; nothing while there is none, and an access that would
  // pass the window's end reads 0 and writes nothing.
  uint8_t ReadCommRAM8(unsigned addr) override;
  uint16_t ReadCommRAM16(unsigned addr) override;
  uint32_t ReadCommRAM32(unsigned addr) override;
  void WriteCommRAM8(unsigned addr, uint8_t data) override;
  void WriteCommRAM16(unsigned addr, uint16_t data) override;
  void WriteCommRAM32(unsigned addr, uint32_t data) override;

protected:
  CNetBoardBase(const Util::Config::Node &config, const NetLinkTimeouts &timeouts);
  ~CNetBoardBase() override = default;

  // Init's first check: the main board hands over both memories.
  static Result CheckMemory(const uint8_t *netRAM, const uint8_t *netBuffer);

  // New ends of the link for the endpoints in m_link, in place of the old.
  void OpenLinkEnds();

  // The lines on standard output while the outgoing connection is made.
  void PrintConnecting() const;
  static void PrintConnected();

  const Util::Config::Node &m_config;
  NetLinkTimeouts m_timeouts;

  NetLinkSettings m_link;          // PortIn, PortOut, AddressOut
  std::unique_ptr<TCPSend> m_sender;
  std::unique_ptr<TCPReceive> m_receiver;

  Game m_game;
  bool m_attached = false;

  // The CommRAM as the PowerPC sees it: m_ppcSideSize bytes at m_ppcSide
  // (not owned).
  uint8_t *m_ppcSide = nullptr;
  size_t m_ppcSideSize = 0;

private:
  uint8_t *PowerPCSide(unsigned addr, size_t size) const;
  template <typename T> T ReadPowerPCSide(unsigned addr) const;
  template <typename T> void WritePowerPCSide(unsigned addr, T data);
};

#endif

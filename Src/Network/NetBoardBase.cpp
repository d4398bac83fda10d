/*
 * Keeps the state both network boards need and gives the PowerPC bounds-checked access to its
 * window on the CommRAM. The six accessors share one pointer lookup, which gives null until a
 * derived board's Init has set the window's address and size. Init must also fill m_link before it
 * opens the link's ends.
 */
#include "Network/NetBoardBase.h"
#include "Network/HostWord.h"
#include "Util/Logger.h"

#include <cstdio>

CNetBoardBase::CNetBoardBase(const Util::Config::Node &config, const NetLinkTimeouts &timeouts)
  : m_config(config),
    m_timeouts(timeouts)
{
}

bool CNetBoardBase::IsAttached()
{
  return m_attached;
}

void CNetBoardBase::SetGame(const Game &game)
{
  m_game = game;
}

Result CNetBoardBase::CheckMemory(const uint8_t *netRAM, const uint8_t *netBuffer)
{
  if (netRAM == nullptr || netBuffer == nullptr)
    return ErrorLog("Network board initialised without its memory.");
  return OK;
}

void CNetBoardBase::OpenLinkEnds()
{
  m_sender = std::make_unique<TCPSend>(m_link.addressOut, m_link.portOut);
  m_receiver = std::make_unique<TCPReceive>(m_link.portIn, m_timeouts.receiveMs);
}

void CNetBoardBase::PrintConnecting() const
{
  std::printf("Connecting to %s:%i ..\n", m_link.addressOut.c_str(), int(m_link.portOut));
  // Flushed at once, or the line could sit in the buffer for as long as the connection is awaited.
  std::fflush(stdout);
}

void CNetBoardBase::PrintConnected()
{
  std::printf("Successfully connected.\n");
  std::fflush(stdout);
}

uint8_t *CNetBoardBase::PowerPCSide(unsigned addr, size_t size) const
{
  // The mask wraps addr to 64 KB before the end is checked: with a 64 KB window, four bytes at
  // 0x1FFFE become offset 0xFFFE, would end at 0x10002 and give null.
  const size_t offset = addr & 0xFFFF;
  if (m_ppcSide == nullptr || offset + size > m_ppcSideSize)
    return nullptr;
  return m_ppcSide + offset;
}

template <typename T>
T CNetBoardBase::ReadPowerPCSide(unsigned addr) const
{
  const uint8_t *p = PowerPCSide(addr, sizeof(T));
  return p != nullptr ? HostWord::Load<T>(p) : T(0);
}

template <typename T>
void CNetBoardBase::WritePowerPCSide(unsigned addr, T data)
{
  if (uint8_t *p = PowerPCSide(addr, sizeof(T)))
    HostWord::Store<T>(p, data);
}

uint8_t CNetBoardBase::ReadCommRAM8(unsigned addr) { return ReadPowerPCSide<uint8_t>(addr); }
uint16_t CNetBoardBase::ReadCommRAM16(unsigned addr) { return ReadPowerPCSide<uint16_t>(addr); }
uint32_t CNetBoardBase::ReadCommRAM32(unsigned addr) { return ReadPowerPCSide<uint32_t>(addr); }
void CNetBoardBase::WriteCommRAM8(unsigned addr, uint8_t data) { WritePowerPCSide(addr, data); }
void CNetBoardBase::WriteCommRAM16(unsigned addr, uint16_t data) { WritePowerPCSide(addr, data); }
void CNetBoardBase::WriteCommRAM32(unsigned addr, uint32_t data) { WritePowerPCSide(addr, data); }

/*
 * Handles the simulated board's start-up, ring connection and registers. Init gives one half of
 * the network buffer to the ring and the other to the PowerPC, picks the game's family and opens
 * the link's ends. The connect thread joins both neighbours and reports through m_connected;
 * m_stop ends it early. The PowerPC starts and stops the board through register 0xC0, and a stop
 * returns it to state 0.
 */
#include "Network/SimNetBoard.h"
#include "Util/Logger.h"
#include "Util/NewConfig.h"
#include "Util/Thread.h"

namespace
{
  const char *const kFamily1[] = { "daytona2", "harley", "scud", "srally2", "skichamp", "spikeout", "spikeofe" };
  const char *const kFamily2[] = { "lemans24", "von2", "dirtdvls" };

  // Pause between two attempts of the outgoing connection.
  constexpr uint32_t kConnectRetryMs = 50;
}

CSimNetBoard::CSimNetBoard(const Util::Config::Node &config, const NetLinkTimeouts &timeouts)
  : CNetBoardBase(config, timeouts)
{
  DebugLog("Built SimNetBoard\n");
}

CSimNetBoard::~CSimNetBoard()
{
  // The thread uses both ends of the link, so it is joined before they are destroyed.
  StopConnectThread();
  m_receiver.reset();
  m_sender.reset();
  DebugLog("Destroyed SimNetBoard\n");
}

bool CSimNetBoard::IsGame(const char *name) const
{
  return m_game.name == name || m_game.parent == name;
}

Result CSimNetBoard::Init(uint8_t *netRAM, uint8_t *netBuffer)
{
  if (CheckMemory(netRAM, netBuffer) != OK)
    return FAIL;
  m_netRAM = netRAM;
  m_buffer = netBuffer;
  m_ringSide = netBuffer;
  // The PowerPC's half: an access that would run past its end (only
  // possible at unaligned offsets) reads 0 and writes nothing.
  m_ppcSide = netBuffer + kHalfSize;
  m_ppcSideSize = kHalfSize;
  m_swapToggle = false;

  // Stays false unless Init runs to its end; a game without the board, or with networking off,
  // still gives OK.
  m_attached = false;
  if (!m_game.netboard)
    return OK;
  if (!m_config["Network"].ValueAs<bool>())
    return OK;

  m_family = 0;
  for (const char *name : kFamily1)
    if (IsGame(name))
      m_family = 1;
  for (const char *name : kFamily2)
    if (IsGame(name))
      m_family = 2;
  if (m_family == 0)
    return ErrorLog("Game not recognized or supported");
  m_state = 0;

  if (ReadNetLinkSettings(m_config, &m_link) != OK)
    return FAIL;
  // The connect thread uses the link's ends: it must be gone before they
  // are replaced.
  StopConnectThread();
  // StopConnectThread leaves m_stop set, which would make a new connect thread quit after its
  // first failed attempt.
  m_stop = false;
  m_connected = false;
  OpenLinkEnds();
  m_attached = true;
  return OK;
}

bool CSimNetBoard::IsRunning()
{
  return m_attached && m_running;
}

int CSimNetBoard::ConnectProc(void *thisPtr)
{
  auto *self = static_cast<CSimNetBoard *>(thisPtr);
  if (self->m_connected)
    return 0;
  self->PrintConnecting();
  while (!self->m_sender->Connect())
  {
    if (self->m_stop)
      return 0;
    CThread::Sleep(kConnectRetryMs);
  }
  // The outgoing connection is only half the link: the previous machine must have connected here
  // too.
  while (!self->m_receiver->HasPeer())
  {
    if (self->m_stop)
      return 0;
    CThread::Sleep(1);
  }
  PrintConnected();
  self->m_connected = true;
  return 0;
}

void CSimNetBoard::StartConnectThread()
{
  m_connectThread = CThread::CreateThread("SimNetBoardConnect", ConnectProc, this);
  if (!m_connectThread)
    ErrorLog("Unable to start the network connection thread: %s", CThread::GetLastError());
}

void CSimNetBoard::StopConnectThread()
{
  // The thread looks at m_stop only after an attempt, so Wait may last through a pause and one
  // more try.
  m_stop = true;
  if (m_connectThread)
  {
    m_connectThread->Wait();
    m_connectThread.reset();
  }
}

void CSimNetBoard::Reset()
{
  if (m_state == 3)
  {
    // Lets the neighbours finish this frame's exchange.
    m_sender->Send(nullptr, 0);
    // Waits for the previous machine's message, up to the receive time-out, and drops it.
    m_receiver->Receive();
  }
  m_running = false;
  m_state = 0;
}

uint16_t CSimNetBoard::ReadIORegister(unsigned reg)
{
  if (!IsRunning())
    return 0;
  switch (reg)
  {
  case 0x00:
    return m_regFlags;
  case 0x88:
    return m_regCommand;
  case 0x8A:
    return m_regStatus;
  default:
    ErrorLog("read from unknown IO register 0x%02x", reg);
    return 0;
  }
}

void CSimNetBoard::WriteIORegister(unsigned reg, uint16_t data)
{
  switch (reg)
  {
  case 0x00:
    m_regFlags = data;
    break;
  case 0x88:
    m_regCommand = data;
    break;
  case 0x8A:
    m_regStatus = data;
    break;
  case 0xC0:
    // Reset already clears m_running; a non-zero write sets it and leaves m_state alone.
    if (data == 0)
      Reset();
    m_running = data != 0;
    break;
  default:
    ErrorLog("write to unknown IO register 0x%02x", reg);
    break;
  }
}

#include "Network/NetBoard.h"
#include "Util/Logger.h"
#include "Util/NewConfig.h"
#include "Util/Thread.h"

#include <SDL.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace
{
  void ShowHostMessageBox(const char *title, const char *text)
  {
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr);
  }

  uint16_t LoadWord(const uint8_t *p)
  {
    uint16_t v;
    std::memcpy(&v, p, sizeof(v));
    return v;
  }

  void StoreWord(uint8_t *p, uint16_t v)
  {
    std::memcpy(p, &v, sizeof(v));
  }
}

int NetBoardIrqAck(int level)
{
  (void)level;
  Cpu68KSetIrq(0);
  return -1;
}

CNetBoard::CNetBoard(const Util::Config::Node &config, const NetLinkTimeouts &timeouts)
  : m_config(config),
    m_timeouts(timeouts),
    m_messageBox(ShowHostMessageBox)
{
  DebugLog("Built NetBoard\n");
}

CNetBoard::~CNetBoard()
{
  m_sender.reset();
  m_receiver.reset();
  DebugLog("Destroyed NetBoard\n");
}

void CNetBoard::SetGame(const Game &game)
{
  m_game = game;
}

Result CNetBoard::Init(uint8_t *netRAM, uint8_t *netBuffer)
{
  if (netRAM == nullptr || netBuffer == nullptr)
    return ErrorLog("Network board initialised without its memory.");

  m_attached = m_game.netboard && m_config["Network"].ValueAs<bool>();

  m_ram = netRAM;
  m_commRAM = netBuffer;
  m_ioRegs = netBuffer + kIORegOffset;
  m_ctrl.fill(0);

  DebugLog("Init netboard\n");
  Cpu68KRestoreContext(&m_cpu);
  Cpu68KInit();
  Cpu68KAttachBus(this);
  Cpu68KSetIrqCallback(NetBoardIrqAck);
  Cpu68KSaveContext(&m_cpu);
  m_initialised = true;

  // The link's ends exist whether or not the board takes part in a network.
  m_sender.reset();
  m_receiver.reset();
  if (ReadNetLinkSettings(m_config, &m_link) != OK)
  {
    if (m_attached)
      return FAIL;
    return OK;
  }
  m_sender = std::make_unique<TCPSend>(m_link.addressOut, m_link.portOut);
  m_receiver = std::make_unique<TCPReceive>(m_link.portIn, m_timeouts.receiveMs);

  if (m_attached)
  {
    // Start-up waits here until the next machine of the ring listens, but
    // not for ever.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(m_timeouts.connectMs);
    while (!m_sender->Connect())
    {
      std::printf("Connecting to %s:%i ..\n", m_link.addressOut.c_str(), int(m_link.portOut));
      std::fflush(stdout);
      if (Clock::now() >= deadline)
        return ErrorLog("Unable to connect to the next machine of the network at %s:%i within %u seconds.",
                        m_link.addressOut.c_str(), int(m_link.portOut), m_timeouts.connectMs / 1000);
      CThread::Sleep(m_timeouts.connectRetryMs);
    }
    std::printf("Successfully connected.\n");
    std::fflush(stdout);
  }
  return OK;
}

bool CNetBoard::IsAttached()
{
  return m_attached;
}

bool CNetBoard::IsRunning()
{
  return m_attached && m_ioRegs != nullptr && (LoadWord(m_ioRegs + 0xC0) & 0xFF) != 0;
}

void CNetBoard::ResetProcessor()
{
  Cpu68KRestoreContext(&m_cpu);
  DebugLog("RESET NetBoard PC=%06X\n", Cpu68KGetPC());
  Cpu68KReset();
  Cpu68KSaveContext(&m_cpu);
  m_resetPending = false;
}

void CNetBoard::Reset()
{
  m_commBank = 0;
  m_recvOffset = 0;
  m_recvSize = 0;
  m_sendOffset = 0;
  m_sendSize = 0;
  if (!m_initialised)
    return;
  // The core has no lock: while board threads may run, the sound thread
  // could be in the middle of using it.
  const Util::Config::Node *multiThreaded = m_config.FindPath("MultiThreaded");
  if (multiThreaded != nullptr && multiThreaded->ValueAsDefault<bool>(false))
    m_resetPending = true;
  else
    ResetProcessor();
}

void CNetBoard::RunFrame()
{
  if (!IsRunning())
    return;
  if (m_resetPending)
    ResetProcessor();
  Cpu68KRestoreContext(&m_cpu);
  for (int i = 0; i < 4; i++)
  {
    Cpu68KSetIrq(5);
    Cpu68KRun(66666);
  }
  Cpu68KSaveContext(&m_cpu);
}

// The PowerPC's side. Offsets stay inside the 64 KB CommRAM and the 256
// bytes of IO registers (a word or long at the very end reaches into the
// bytes after them, which still lie in the network buffer).

uint8_t CNetBoard::ReadCommRAM8(unsigned addr)
{
  return m_commRAM != nullptr ? m_commRAM[addr & 0xFFFF] : 0;
}

uint16_t CNetBoard::ReadCommRAM16(unsigned addr)
{
  return m_commRAM != nullptr ? LoadWord(m_commRAM + (addr & 0xFFFF)) : 0;
}

uint32_t CNetBoard::ReadCommRAM32(unsigned addr)
{
  uint32_t v = 0;
  if (m_commRAM != nullptr)
    std::memcpy(&v, m_commRAM + (addr & 0xFFFF), sizeof(v));
  return v;
}

void CNetBoard::WriteCommRAM8(unsigned addr, uint8_t data)
{
  if (m_commRAM != nullptr)
    m_commRAM[addr & 0xFFFF] = data;
}

void CNetBoard::WriteCommRAM16(unsigned addr, uint16_t data)
{
  if (m_commRAM != nullptr)
    StoreWord(m_commRAM + (addr & 0xFFFF), data);
}

void CNetBoard::WriteCommRAM32(unsigned addr, uint32_t data)
{
  if (m_commRAM != nullptr)
    std::memcpy(m_commRAM + (addr & 0xFFFF), &data, sizeof(data));
}

uint16_t CNetBoard::ReadIORegister(unsigned reg)
{
  if (!IsRunning())
    return 0;
  return LoadWord(m_ioRegs + (reg & 0xFF));
}

void CNetBoard::WriteIORegister(unsigned reg, uint16_t data)
{
  if (m_ioRegs == nullptr)
    return;
  reg &= 0xFF;
  // Register 0xC0 starts (non-zero) and stops (zero) the board; only a
  // start of a running board leaves its 68000 alone.
  if (reg == 0xC0 && !(data != 0 && IsRunning()))
    Reset();
  StoreWord(m_ioRegs + reg, data);
}

void CNetBoard::Report(const char *box, const char *fmt, ...)
{
  char line[4096];
  va_list vl;
  va_start(vl, fmt);
  std::vsnprintf(line, sizeof(line), fmt, vl);
  va_end(vl);
  DebugLog("%s", line);
  if (m_messageBox)
    m_messageBox("Info", box);
}

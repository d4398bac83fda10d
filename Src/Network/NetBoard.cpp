#include "Network/NetBoard.h"
#include "Network/HostWord.h"
#include "Util/Logger.h"
#include "Util/NewConfig.h"
#include "Util/Thread.h"

#include <SDL.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>

namespace
{
  void ShowHostMessageBox(const char *title, const char *text)
  {
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr);
  }
}

int NetBoardIrqAck(int level)
{
  (void)level;
  Cpu68KSetIrq(0);
  return -1;
}

CNetBoard::CNetBoard(const Util::Config::Node &config, const NetLinkTimeouts &timeouts)
  : CNetBoardBase(config, timeouts),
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

Result CNetBoard::Init(uint8_t *netRAM, uint8_t *netBuffer)
{
  if (CheckMemory(netRAM, netBuffer) != OK)
    return FAIL;

  m_attached = m_game.netboard && m_config["Network"].ValueAs<bool>();

  m_ram = netRAM;
  m_commRAM = netBuffer;
  m_ioRegs = netBuffer + kIORegOffset;
  // The PowerPC's offsets stay inside the 64 KB CommRAM; a word or long at
  // the very end reaches into the bytes after it, which still lie in the
  // network buffer.
  m_ppcSide = netBuffer;
  m_ppcSideSize = kBufferSize;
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
  OpenLinkEnds();

  if (m_attached)
  {
    // Start-up waits here until the next machine of the ring listens, but
    // not for ever.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(m_timeouts.connectMs);
    while (!m_sender->Connect())
    {
      PrintConnecting();
      if (Clock::now() >= deadline)
        return ErrorLog("Unable to connect to the next machine of the network at %s:%i within %u seconds.",
                        m_link.addressOut.c_str(), int(m_link.portOut), m_timeouts.connectMs / 1000);
      CThread::Sleep(m_timeouts.connectRetryMs);
    }
    PrintConnected();
  }
  return OK;
}

bool CNetBoard::IsRunning()
{
  return m_attached && m_ioRegs != nullptr && (HostWord::Load<uint16_t>(m_ioRegs + 0xC0) & 0xFF) != 0;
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

// The PowerPC's IO registers: 256 bytes (a word at the very end reaches
// into the byte after them, which still lies in the network buffer).

uint16_t CNetBoard::ReadIORegister(unsigned reg)
{
  if (!IsRunning())
    return 0;
  return HostWord::Load<uint16_t>(m_ioRegs + (reg & 0xFF));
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
  HostWord::Store(m_ioRegs + reg, data);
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

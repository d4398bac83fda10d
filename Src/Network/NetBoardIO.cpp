// The emulated network board's IO registers as its 68000 sees them: the
// transfer triggers, the receive and send windows, and the registers that
// run the 68000 at once from inside its own write.

#include "Network/NetBoard.h"
#include "Network/HostWord.h"
#include "Util/Logger.h"

#include <algorithm>
#include <cstring>

namespace
{
  using HostWord::Load;
  using HostWord::Store;

  // Two byte writes, low byte first, make a 16-bit value.
  uint16_t ShiftIn(uint16_t previous, uint8_t data)
  {
    return uint16_t(data << 8 | previous >> 8);
  }
}

void CNetBoard::SetIOFlagBit0()
{
  // Bit 0 of IO register 0 as the PowerPC reads it.
  Store(m_ioRegs, uint16_t(Load<uint16_t>(m_ioRegs) | 1));
}

void CNetBoard::RunNested(int cycles)
{
  // A program whose interrupt handler triggers the same run again would
  // nest without end; past a few levels the write only raises the line.
  if (m_nestedRuns >= kMaxNestedRuns)
  {
    DebugLog("NetBoard 68K: immediate run skipped, %d runs already nested\n", m_nestedRuns);
    return;
  }
  m_nestedRuns++;
  Cpu68KRun(cycles);
  m_nestedRuns--;
}

void CNetBoard::ReceiveIntoCommRAM()
{
  if (!m_receiver)
    return;
  const std::vector<uint8_t> &message = m_receiver->Receive();
  // Whatever arrives is cut at the end of the 128 KB network buffer.
  const size_t room = kBufferSize - m_recvOffset;
  const size_t count = std::min(message.size(), room);
  if (count > 0)
    std::memcpy(m_commRAM + m_recvOffset, message.data(), count);
}

void CNetBoard::SendFromCommRAM()
{
  // Offset and size are 16-bit, so the block lies inside the buffer.
  if (m_sender)
    m_sender->Send(m_commRAM + m_sendOffset, m_sendSize);
}

uint8_t CNetBoard::IORead8(unsigned offset)
{
  const uint8_t value = m_ioRegs[offset ^ 1];
  switch (offset)
  {
  case 0x11:
    DebugLog("Netboard R8\tioreg[%x]=%x\t\treceive result status\n", offset, value);
    return m_game.name == "spikeofe" ? 5 : value;
  case 0x19:
    DebugLog("Netboard R8\tioreg[%x]=%x\t\ttransmit result status\n", offset, value);
    return value;
  case 0x81:
  case 0x83:
  case 0x89:
  case 0x8A:
    DebugLog("Netboard R8\tioreg[%x]=%x\t\n", offset, value);
    return value;
  default:
    Report("Unknown R8 IOREG", "unknown c00(%x)\n", offset);
    return value;
  }
}

uint16_t CNetBoard::IORead16(unsigned offset)
{
  const uint16_t value = Load<uint16_t>(m_ioRegs + offset);
  switch (offset)
  {
  case 0x88:
  case 0x8A:
    DebugLog("Netboard R16\tioreg[%x] = %x\n", offset, value);
    return value;
  default:
    Report("Unknown R16 IOREG", "unknown c00(%x)\n", offset);
    return value;
  }
}

void CNetBoard::IOWrite16(unsigned offset, uint16_t data)
{
  switch (offset)
  {
  case 0x88:
    Store(m_ioRegs + offset, data);
    DebugLog("Netboard W16\tioreg[%x] <- %x\t\t", offset, data);
    if (data > 2)
      DebugLog("d=%x\n", data);
    DebugLog("d = %x \n", data);
    // Runs the 68000 at once, inside this write, with level 4 raised; the
    // level 2 interrupt is left pending for the run that continues.
    Cpu68KSetIrq(4);
    RunNested(1000);
    Cpu68KSetIrq(2);
    break;
  case 0x8A:
    Store(m_ioRegs + offset, data);
    DebugLog("Netboard W16\tioreg[%x] <- %x\t", offset, data);
    DebugLog("d = %x\n", data);
    break;
  default:
    Report("Unknown W16 IOREG", "unknown c00(%x)\n", offset);
    break;
  }
}

void CNetBoard::IOWrite8(unsigned offset, uint8_t data)
{
  m_ioRegs[offset ^ 1] = data;
  switch (offset)
  {
  case 0x01:
    break;

  case 0x03: case 0x05: case 0x29: case 0x51: case 0x55: case 0x57: case 0x59:
  case 0x5B: case 0x5D: case 0x5F: case 0x81: case 0x83: case 0x85: case 0x87:
  case 0x88: case 0x8A: case 0x8B:
    DebugLog("Netboard W8\tioreg[%x] <- %x\n", offset, data);
    break;

  case 0x15:
    DebugLog("Netboard W8\tioreg[%x] <- %x\t\t", offset, data);
    if (data == 0x01)
    {
      DebugLog("Irq 6 ack\n");
      Cpu68KSetIrq(0);
    }
    else if (data == 0x80)
    {
      DebugLog("receive enable off=%x size=%x\n", m_recvOffset, m_recvSize);
      ReceiveIntoCommRAM();
    }
    else if (data == 0x00)
      DebugLog("??? receive disable\n");
    else
      DebugLog("15 : other value %x\n", data);
    break;

  case 0x17:
    DebugLog("Netboard W8\tioreg[%x] <- %x\t\t", offset, data);
    if (data == 0x8C)
    {
      DebugLog("data receive enable\n");
      Cpu68KSetIrq(6);
      RunNested(6000);
    }
    else if (data == 0x00)
      DebugLog("??? data receive disable\n");
    else
      DebugLog("17 : other value %x\n", data);
    break;

  case 0x19:
    DebugLog("Netboard W8\tioreg[%x] <- %x\t\ttransmit result status\n", offset, data);
    break;

  case 0x1B:
    DebugLog("Netboard W8\tioreg[%x] <- %x\t\t\n", offset, data);
    if (data == 0x80)
    {
      SendFromCommRAM();
      DebugLog("send enable off=%x size=%x\n", m_sendOffset, m_sendSize);
    }
    else if (data == 0x00)
      DebugLog("??? transmit disable\n");
    else
      DebugLog("1b : other value %x\n", data);
    break;

  case 0x1D:
    DebugLog("Netboard W8\tioreg[%x] <- %x\n", offset, data);
    if (data == 0x8C)
    {
      Cpu68KSetIrq(6);
      RunNested(10000);
    }
    else if (data != 0x00)
      DebugLog("1d : other value %x\n", data);
    break;

  case 0x2F:
    DebugLog("Netboard W8\tioreg[%x] <- %x\n", offset, data);
    if (data == 0x40)
      DebugLog("********************************* trigger something ????\n");
    else if (data == 0x82)
      DebugLog("********************************* trigger something number 2 ????\n");
    break;

  case 0x41:
    m_recvOffset = ShiftIn(m_recvOffset, data);
    DebugLog("recv off = %x\n", m_recvOffset);
    break;
  case 0x43:
    m_recvSize = ShiftIn(m_recvSize, data);
    DebugLog("recv size = %x\n", m_recvSize);
    break;
  case 0x45:
    m_sendOffset = ShiftIn(m_sendOffset, data);
    DebugLog("send off = %x\n", m_sendOffset);
    break;
  case 0x47:
    m_sendSize = ShiftIn(m_sendSize, data);
    DebugLog("send size = %x\n", m_sendSize);
    break;

  case 0x89:
    if (m_game.name == "spikeout" || m_game.name == "spikeofe")
      m_commRAM[4] = data;
    DebugLog("Netboard W8\tioreg[%x] <- %x\n", offset, data);
    break;

  default:
    Report("Unknown W8 IOREG", "unknown c00(%x)\n", offset);
    break;
  }
}

// The simulated network board's frame: the handshake with the game, the
// ring set-up (same-build check, node numbering, the ring-side header) and
// the per-frame exchange of every machine's block.

#include "Network/SimNetBoard.h"
#include "Network/HostWord.h"
#include "Util/Logger.h"
#include "Util/Thread.h"

#include <algorithm>
#include <cstring>

namespace
{
  uint16_t Swap16(uint16_t v) { return uint16_t(v << 8 | v >> 8); }

  // At most this many stale messages are dropped before a same-build
  // check, so a peer that floods the link cannot hold the frame.
  constexpr int kMaxStaleMessages = 64;

  void EncodeCheck(uint64_t value, uint8_t out[8])
  {
    for (int i = 0; i < 8; i++)
      out[i] = uint8_t(value >> (8 * i));
  }

  uint64_t DecodeCheck(const uint8_t in[8])
  {
    uint64_t value = 0;
    for (int i = 0; i < 8; i++)
      value |= uint64_t(in[i]) << (8 * i);
    return value;
  }
}

uint16_t CSimNetBoard::NetRAMWord(size_t offset) const
{
  return HostWord::Load<uint16_t>(m_netRAM + offset);
}

void CSimNetBoard::SetRingWord(size_t offset, uint16_t value)
{
  HostWord::Store(m_ringSide + offset, value);
}

size_t CSimNetBoard::RoomAt(size_t offset) const
{
  return offset < kBufferSize ? kBufferSize - offset : 0;
}

bool CSimNetBoard::SendCheckValue(uint64_t value)
{
  uint8_t bytes[8];
  EncodeCheck(value, bytes);
  return m_sender->Send(bytes, sizeof(bytes));
}

// One message into a destination of the given size: as much as fits, the
// rest of the destination unchanged. False for an empty message.
bool CSimNetBoard::ReceiveInto(uint8_t *dest, size_t size)
{
  const std::vector<uint8_t> &message = m_receiver->Receive();
  if (message.empty())
    return false;
  std::memcpy(dest, message.data(), std::min(size, message.size()));
  return true;
}

void CSimNetBoard::RunFrame()
{
  if (!IsRunning())
    return;
  switch (m_state)
  {
  case 0:
    if (!m_connected && !m_connectThread)
      StartConnectThread();
    m_regCommand = 0;
    m_regStatus = IsGame("dirtdvls") ? 0x4004 : 0xE000;
    m_state = 1;
    break;

  case 1:
    std::memset(m_buffer, 0, kBufferSize);
    if (m_family == 1)
    {
      if (m_regCommand & 0x8000)
      {
        m_regFlags |= 1;
        if (m_regCommand == 0xF000)
        {
          m_regStatus = 0;
          SetRingWord(114, 0x0100);
          m_state = 2;
        }
        m_regCommand = 0;
      }
    }
    else
    {
      m_state = 2;
      m_regStatus = 0;
      m_frameCounter = 0;
    }
    break;

  case 2:
    if (m_family == 1)
      m_regCommand++;
    if (m_connected)
      RunSetUp();
    break;

  case 3:
    RunExchange();
    break;

  default:
    break;
  }
}

CSimNetBoard::Step CSimNetBoard::CheckSameBuild(bool master)
{
  uint8_t value[8] = {};
  if (master)
  {
    for (int i = 0; i < kMaxStaleMessages && m_receiver->CheckDataAvailable(0); i++)
      m_receiver->Receive();
    SendCheckValue(kBuildCheckValue);
    if (!ReceiveInto(value, sizeof(value)))
      return Step::Retry;
    const bool same = DecodeCheck(value) == kBuildCheckValue;
    SendCheckValue(same ? kBuildCheckValue : 0);
    m_receiver->Receive();   // the second pass, back from the ring
    return SameBuildResult(same);
  }

  if (!ReceiveInto(value, sizeof(value)))
    return Step::Retry;
  SendCheckValue(DecodeCheck(value) == kBuildCheckValue ? kBuildCheckValue : 0);
  std::memset(value, 0, sizeof(value));
  if (!ReceiveInto(value, sizeof(value)))
    return Step::Retry;
  const bool same = DecodeCheck(value) == kBuildCheckValue;
  SendCheckValue(same ? kBuildCheckValue : 0);
  return SameBuildResult(same);
}

// A machine of another build in the ring stops the board.
CSimNetBoard::Step CSimNetBoard::SameBuildResult(bool same)
{
  if (same)
    return Step::Done;
  ErrorLog("unable to verify connection. Make sure all machines are using same build!");
  m_state = 4;
  return Step::Stopped;
}

// The master sends id 0 round the ring, then the count that comes back;
// every slave passes on the id it got, counted up, then the count. Family 1
// numbers with single bytes, family 2 with pairs (width 2): the second byte
// counts only slaves of kind B, and a slave of kind A marks its own second
// byte with bit 7 afterwards (except in "dirtdvls").
CSimNetBoard::Step CSimNetBoard::NumberNodes(int16_t role, size_t width, uint8_t id[2], uint8_t count[2])
{
  if (role == 0)
  {
    id[0] = id[1] = 0;
    m_sender->Send(id, uint32_t(width));
    if (!ReceiveInto(count, width))
      return Step::Retry;
    m_sender->Send(count, uint32_t(width));
    uint8_t back[2] = {};
    if (!ReceiveInto(back, width))
      return Step::Retry;
    return Step::Done;
  }

  if (!ReceiveInto(id, width))
    return Step::Retry;
  id[0]++;
  if (width == 2 && role > 0)
    id[1]++;
  m_sender->Send(id, uint32_t(width));
  if (!ReceiveInto(count, width))
    return Step::Retry;
  m_sender->Send(count, uint32_t(width));
  if (width == 2 && role < 0 && !IsGame("dirtdvls"))
    id[1] |= 0x80;
  return Step::Done;
}

// Words 0 and 6 to 14 of the header; the caller writes the count at 2 and
// the id at 4.
void CSimNetBoard::WriteRingHeader(uint16_t role, uint16_t blockBase)
{
  SetRingWord(0, role);
  SetRingWord(6, Swap16(m_frameCounter));
  SetRingWord(8, Swap16(uint16_t(m_blockSize + 0x100)));
  SetRingWord(12, 1);
  if (m_family == 1)
  {
    SetRingWord(10, Swap16(uint16_t(blockBase - m_blockSize - 1)));
    SetRingWord(14, Swap16(uint16_t(blockBase - m_blockSize + 0x200)));
  }
  else
  {
    SetRingWord(10, Swap16(blockBase));
    SetRingWord(14, Swap16(uint16_t(blockBase + 0x80)));
  }
}

void CSimNetBoard::RunSetUp()
{
  const size_t roleOffset = m_family == 1 ? 1024 : 512;
  const uint16_t role = NetRAMWord(roleOffset);
  const bool master = role == 0;

  if (CheckSameBuild(master) != Step::Done)
    return;

  // Family 1 uses the first byte of each pair only.
  uint8_t idPair[2] = {}, countPair[2] = {};
  if (NumberNodes(int16_t(role), m_family == 1 ? 1 : 2, idPair, countPair) != Step::Done)
    return;
  const uint8_t id = idPair[0], count = countPair[0];

  const bool loopback = m_link.portIn == m_link.portOut && m_link.addressOut == "127.0.0.1";
  if (count == 0 && !loopback)
  {
    ErrorLog("no slave machines detected. Make sure only one machine is set to master!");
    if (IsGame("dirtdvls"))
      m_regStatus = 0x8085;
    m_state = 4;
    return;
  }

  m_nodeCount = unsigned(count) + 1;
  m_frameCounter = 0;
  if (m_family == 1)
  {
    m_regCommand = 0;
    m_regStatus = uint16_t(id + count * 32 + 0x2021);
    m_blockSize = NetRAMWord(1028);
    WriteRingHeader(role, NetRAMWord(1026));
    SetRingWord(2, count);
    SetRingWord(4, id);
  }
  else
  {
    m_regCommand = 5;
    if (IsGame("dirtdvls"))
      m_regStatus = uint16_t(idPair[1] | countPair[1] << 4 | 0x7400);
    else
      m_regStatus = uint16_t(countPair[1] << 8 | idPair[1]);
    m_blockSize = NetRAMWord(516);
    WriteRingHeader(role, NetRAMWord(518));
    std::memcpy(m_ringSide + 2, countPair, 2);   // the pairs as they travelled
    std::memcpy(m_ringSide + 4, idPair, 2);
  }
  m_state = 3;
}

void CSimNetBoard::RunExchange()
{
  m_frameCounter++;
  SetRingWord(6, Swap16(m_frameCounter));

  // Block i lies at 256 + i * block size of the ring side; whatever would
  // pass the end of the network buffer is cut there.
  const size_t ring = size_t(m_ringSide - m_buffer);
  for (unsigned i = 0; i < m_nodeCount; i++)
  {
    const size_t block = ring + kBlockStart + size_t(i) * m_blockSize;
    const size_t sent = std::min<size_t>(m_blockSize, RoomAt(block));
    m_sender->Send(m_buffer + (sent > 0 ? block : 0), uint32_t(sent));
    const size_t next = ring + kBlockStart + size_t(i + 1) * m_blockSize;
    const size_t room = RoomAt(next);
    if (!ReceiveInto(m_buffer + (room > 0 ? next : 0), room))
    {
      m_sender->Send(nullptr, 0);
      m_state = 4;
      if (m_family == 1)
        m_regStatus = 0x40;
      return;
    }
  }

  std::swap(m_ringSide, m_ppcSide);
  m_swapToggle = !m_swapToggle;
}

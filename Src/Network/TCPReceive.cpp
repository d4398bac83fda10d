/*
 * Accepts one peer at a time on a thread of its own and reads length-prefixed messages from it on
 * the caller's thread. The two threads meet in m_peer: the accept loop fills it only while it is
 * null, and only ClosePeer sets it back to null. A message is read in two steps, header then
 * payload, through the same deadline-bound loop. Every outcome but a complete message leaves
 * m_buffer empty; whether the peer is kept depends on whether the stream still stands at a message
 * boundary.
 */
#include "Network/TCPReceive.h"
#include "Network/NetMessage.h"
#include "Util/Logger.h"
#include "Util/Thread.h"

#include <algorithm>
#include <chrono>

TCPReceive::TCPReceive(uint16_t port, uint32_t timeoutMs)
  : m_timeoutMs(timeoutMs),
    m_port(port)
{
  if (SDLNet_Init() != 0)
  {
    ErrorLog("Unable to start the network library: %s", SDLNet_GetError());
    return;
  }
  m_netStarted = true;

  m_socketSet = SDLNet_AllocSocketSet(1);
  if (m_socketSet == nullptr)
  {
    ErrorLog("Unable to allocate a socket set for port %u: %s", unsigned(port), SDLNet_GetError());
    return;
  }

  IPaddress address;
  if (SDLNet_ResolveHost(&address, nullptr, port) != 0)
  {
    ErrorLog("Unable to resolve the local address for port %u: %s", unsigned(port), SDLNet_GetError());
    return;
  }
  m_listenSocket = SDLNet_TCP_Open(&address);
  if (m_listenSocket == nullptr)
  {
    ErrorLog("Unable to listen on port %u: %s", unsigned(port), SDLNet_GetError());
    return;
  }

  // Set before the thread starts, because ListenFunc leaves its loop as soon as it reads false.
  m_running = true;
  m_listenThread = CThread::CreateThread("TCPReceive", ListenFunc, this);
  if (!m_listenThread)
  {
    m_running = false;
    ErrorLog("Unable to start the accept thread for port %u: %s", unsigned(port), CThread::GetLastError());
    SDLNet_TCP_Close(m_listenSocket);
    m_listenSocket = nullptr;
  }
}

TCPReceive::~TCPReceive()
{
  // The accept thread must have ended before the sockets are freed: it uses the listener and the
  // socket set, and could otherwise install a new peer after ClosePeer.
  m_running = false;
  if (m_listenThread)
    m_listenThread->Wait();
  ClosePeer();
  if (m_listenSocket != nullptr)
    SDLNet_TCP_Close(m_listenSocket);
  if (m_socketSet != nullptr)
    SDLNet_FreeSocketSet(m_socketSet);
  if (m_netStarted)
    SDLNet_Quit();
}

int TCPReceive::ListenFunc(void *thisPtr)
{
  auto *self = static_cast<TCPReceive *>(thisPtr);
  while (self->m_running)
  {
    CThread::Sleep(16);
    // A new peer is taken only once the board's thread has closed the old
    // one (and taken it out of the set), so the set is never shared.
    if (self->m_peer.load() != nullptr)
      continue;
    // Accepting on a listening socket does not block: null means that nobody is waiting, and the
    // loop polls again after the sleep.
    TCPsocket socket = SDLNet_TCP_Accept(self->m_listenSocket);
    if (socket == nullptr)
      continue;
    if (SDLNet_TCP_AddSocket(self->m_socketSet, socket) < 1)
    {
      ErrorLog("Unable to watch the connection on port %u: %s", unsigned(self->m_port), SDLNet_GetError());
      SDLNet_TCP_Close(socket);
      continue;
    }
    // Stored last, since from here on the reading thread may use the peer and the socket set.
    self->m_peer.store(socket);
  }
  return 0;
}

void TCPReceive::ClosePeer()
{
  TCPsocket peer = m_peer.load();
  if (peer == nullptr)
    return;
  SDLNet_TCP_DelSocket(m_socketSet, peer);
  SDLNet_TCP_Close(peer);
  // Cleared last: until then the accept thread keeps away from the socket set.
  m_peer.store(nullptr);
}

bool TCPReceive::CheckDataAvailable(uint32_t timeoutMs)
{
  TCPsocket peer = m_peer.load();
  if (peer == nullptr)
    return false;
  return SDLNet_CheckSockets(m_socketSet, timeoutMs) > 0 && SDLNet_SocketReady(peer);
}

// Loops because TCP may deliver the bytes in pieces. The deadline is fixed once for the whole
// count, so a trickle of bytes does not extend it: with a time-out of 60000 ms and a first piece
// after 50000, 10000 remain for the rest. Header and payload are separate calls, each with its own
// deadline.
TCPReceive::ReadResult TCPReceive::ReadExactly(TCPsocket peer, uint8_t *dest, uint32_t count, uint32_t *received)
{
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(m_timeoutMs);
  *received = 0;
  while (*received < count)
  {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0)
      return ReadResult::TimedOut;
    const int ready = SDLNet_CheckSockets(m_socketSet, static_cast<uint32_t>(left));
    if (ready < 0)
      return ReadResult::Closed;
    if (ready == 0 || !SDLNet_SocketReady(peer))
      continue;   // the deadline decides
    // SDLNet_TCP_Recv takes its length as a signed int.
    const uint32_t want = std::min<uint32_t>(count - *received, 0x7FFFFFFF);
    const int got = SDLNet_TCP_Recv(peer, dest + *received, static_cast<int>(want));
    if (got < 1)
      return ReadResult::Closed;
    *received += static_cast<uint32_t>(got);
  }
  return ReadResult::Complete;
}

const std::vector<uint8_t> &TCPReceive::Fail()
{
  ClosePeer();
  m_buffer.clear();
  return m_buffer;
}

const std::vector<uint8_t> &TCPReceive::Receive()
{
  TCPsocket peer = m_peer.load();
  if (peer == nullptr)
  {
    m_buffer.clear();
    return m_buffer;
  }

  uint8_t header[NetMessage::kHeaderSize];
  uint32_t received = 0;
  switch (ReadExactly(peer, header, sizeof(header), &received))
  {
  case ReadResult::Complete:
    break;
  case ReadResult::Closed:
    DebugLog("Network connection on port %u closed.\n", unsigned(m_port));
    return Fail();
  case ReadResult::TimedOut:
    // A single header byte already read would make the next call start in the middle of a message,
    // so the peer is kept only when nothing arrived.
    if (received == 0)
    {
      // Nothing of a message has arrived: the stream is still in step.
      ErrorLog("No network message arrived on port %u within %u ms.", unsigned(m_port), m_timeoutMs);
      m_buffer.clear();
      return m_buffer;
    }
    ErrorLog("Network message header on port %u incomplete after %u ms; closing the connection.",
             unsigned(m_port), m_timeoutMs);
    return Fail();
  }

  const uint32_t length = NetMessage::DecodeLength(header);
  if (length > NetMessage::kMaxPayload)
  {
    ErrorLog("Network peer on port %u announced a message of %u bytes (at most %u are accepted); closing the connection.",
             unsigned(m_port), length, NetMessage::kMaxPayload);
    return Fail();
  }

  m_buffer.resize(length);
  // A valid empty message: the peer stays, though the caller sees the same empty result as after a
  // failure.
  if (length == 0)
    return m_buffer;
  switch (ReadExactly(peer, m_buffer.data(), length, &received))
  {
  case ReadResult::Complete:
    return m_buffer;
  case ReadResult::Closed:
    ErrorLog("Network connection on port %u closed after %u of %u message bytes.", unsigned(m_port), received, length);
    return Fail();
  case ReadResult::TimedOut:
  default:
    ErrorLog("Network message on port %u incomplete after %u ms (%u of %u bytes); closing the connection.",
             unsigned(m_port), m_timeoutMs, received, length);
    return Fail();
  }
}

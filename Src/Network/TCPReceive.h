#ifndef INCLUDED_NETWORK_TCPRECEIVE_H
#define INCLUDED_NETWORK_TCPRECEIVE_H

// The receiving end of one link of the ring: a TCP listener on a port of
// this machine that keeps at most one peer (the previous machine). An accept
// thread takes a new peer whenever there is none; the board's thread reads
// whole messages (NetMessage.h) from it.
//
// A receive waits for the peer's data, which keeps the machines of the ring
// in step, but never without end: a message that does not begin within the
// time-out gives an empty message (the peer stays, its framing intact), and
// one that stops arriving half-way, announces more than NetMessage::
// kMaxPayload bytes or ends with the connection gives an empty message and
// closes the peer, so that the next connection can be accepted.

#include <SDL_net.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class CThread;

class TCPReceive
{
public:
  static constexpr uint32_t kDefaultTimeoutMs = 60000;

  // Listens on the port (any interface). When the port cannot be opened
  // the object exists without a listener and never gets a peer.
  explicit TCPReceive(uint16_t port, uint32_t timeoutMs = kDefaultTimeoutMs);
  ~TCPReceive();

  TCPReceive(const TCPReceive &) = delete;
  TCPReceive &operator=(const TCPReceive &) = delete;

  // Whether the peer has data (or has closed) within the time-out; false
  // without a peer.
  bool CheckDataAvailable(uint32_t timeoutMs);

  bool HasPeer() const { return m_peer.load() != nullptr; }
  bool IsListening() const { return m_listenSocket != nullptr; }

  // One message; empty without a peer or when the receive failed. The
  // reference stays valid until the next call.
  const std::vector<uint8_t> &Receive();

private:
  enum class ReadResult
  {
    Complete,
    Closed,
    TimedOut
  };

  static int ListenFunc(void *thisPtr);
  ReadResult ReadExactly(TCPsocket peer, uint8_t *dest, uint32_t count, uint32_t *received);
  void ClosePeer();
  const std::vector<uint8_t> &Fail();

  TCPsocket m_listenSocket = nullptr;
  std::atomic<TCPsocket> m_peer{ nullptr };   // installed by the accept thread, cleared here
  SDLNet_SocketSet m_socketSet = nullptr;     // holds the peer while there is one
  std::unique_ptr<CThread> m_listenThread;
  std::atomic<bool> m_running{ false };
  std::vector<uint8_t> m_buffer;
  uint32_t m_timeoutMs;
  uint16_t m_port;
  bool m_netStarted = false;
};

#endif

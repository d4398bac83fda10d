#ifndef INCLUDED_TESTS_NETWORK_RINGPEER_H
#define INCLUDED_TESTS_NETWORK_RINGPEER_H

// The rest of a ring, played by the test: it listens where the board under
// test sends, connects to where the board listens, and runs a script of
// receives and sends on a thread of its own while the board runs frames.

#include "Network/NetTestSupport.h"

#include <functional>
#include <thread>
#include <vector>

namespace NetTest
{
  class RingPeer
  {
  public:
    using Script = std::function<void(RawSocket &fromBoard, RawSocket &toBoard)>;

    RingPeer() : m_listener(RawSocket::Listen()) {}
    ~RingPeer() { Join(); }
    RingPeer(const RingPeer &) = delete;
    RingPeer &operator=(const RingPeer &) = delete;

    // The board's "PortOut".
    uint16_t Port() const { return m_listener.Port(); }

    // Connects to the board's "PortIn" and takes the board's outgoing
    // connection (made by its connect thread once it runs).
    bool Link(uint16_t boardPortIn)
    {
      m_toBoard = RawSocket::Connect(boardPortIn);
      m_fromBoard = m_listener.Accept(5000);
      return m_toBoard.Valid() && m_fromBoard.Valid();
    }

    void Run(Script script)
    {
      m_thread = std::thread([this, script] { script(m_fromBoard, m_toBoard); });
    }

    void Join()
    {
      if (m_thread.joinable())
        m_thread.join();
    }

    RawSocket &FromBoard() { return m_fromBoard; }
    RawSocket &ToBoard() { return m_toBoard; }

  private:
    RawSocket m_listener;
    RawSocket m_fromBoard, m_toBoard;
    std::thread m_thread;
  };

  inline std::vector<uint8_t> CheckBytes(uint64_t value)
  {
    std::vector<uint8_t> bytes(8);
    for (int i = 0; i < 8; i++)
      bytes[size_t(i)] = uint8_t(value >> (8 * i));
    return bytes;
  }
}

#endif

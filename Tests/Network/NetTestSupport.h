#ifndef INCLUDED_TESTS_NETWORK_NETTESTSUPPORT_H
#define INCLUDED_TESTS_NETWORK_NETTESTSUPPORT_H

// Helpers of the network tests: free loopback ports, bounded waits, host
// words in a board's memory, and raw sockets (POSIX or Winsock) for peers
// that send exactly the bytes a test wants.

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace NetTest
{
  // The socket calls that differ between Winsock and POSIX.
#ifdef _WIN32
  using SocketFd = SOCKET;
  constexpr SocketFd kNoSocket = INVALID_SOCKET;
  constexpr int kSendFlags = 0;
  inline SocketFd OpenSocket()
  {
    // Winsock needs starting once per process.
    static const bool started = [] {
      WSADATA data;
      return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started ? socket(AF_INET, SOCK_STREAM, 0) : INVALID_SOCKET;
  }
  inline void CloseSocket(SocketFd fd) { closesocket(fd); }
  inline int PollSocket(SocketFd fd, int timeoutMs)
  {
    WSAPOLLFD p{ fd, POLLRDNORM, 0 };
    return WSAPoll(&p, 1, timeoutMs);
  }
  // A peek that does not wait: the socket is briefly non-blocking.
  inline int PeekNow(SocketFd fd, uint8_t *b)
  {
    u_long on = 1, off = 0;
    ioctlsocket(fd, FIONBIO, &on);
    int n = recv(fd, reinterpret_cast<char *>(b), 1, MSG_PEEK);
    ioctlsocket(fd, FIONBIO, &off);
    return n;
  }
#else
  using SocketFd = int;
  constexpr SocketFd kNoSocket = -1;
  constexpr int kSendFlags = MSG_NOSIGNAL;
  inline SocketFd OpenSocket() { return socket(AF_INET, SOCK_STREAM, 0); }
  inline void CloseSocket(SocketFd fd) { close(fd); }
  inline int PollSocket(SocketFd fd, int timeoutMs)
  {
    pollfd p{ fd, POLLIN, 0 };
    return poll(&p, 1, timeoutMs);
  }
  inline int PeekNow(SocketFd fd, uint8_t *b) { return int(recv(fd, b, 1, MSG_PEEK | MSG_DONTWAIT)); }
#endif

  // A port that was free a moment ago (the kernel's pick for port 0).
  inline uint16_t FreePort()
  {
    SocketFd fd = OpenSocket();
    if (fd == kNoSocket)
      return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = 0;
    uint16_t port = 0;
    socklen_t len = sizeof(addr);
    if (bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) == 0)
      port = ntohs(addr.sin_port);
    CloseSocket(fd);
    return port;
  }

  // Polls the condition every millisecond until it holds or the time is up.
  inline bool WaitUntil(const std::function<bool()> &condition, int timeoutMs = 3000)
  {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition())
    {
      if (std::chrono::steady_clock::now() >= deadline)
        return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  // The host-order 16-bit word at a byte offset of a board's memory.
  inline uint16_t Word(const std::vector<uint8_t> &memory, size_t offset)
  {
    uint16_t v;
    std::memcpy(&v, memory.data() + offset, sizeof(v));
    return v;
  }

  inline void SetWord(std::vector<uint8_t> &memory, size_t offset, uint16_t v)
  {
    std::memcpy(memory.data() + offset, &v, sizeof(v));
  }

  // A connected or listening socket on 127.0.0.1, closed with the object.
  class RawSocket
  {
  public:
    RawSocket() = default;
    explicit RawSocket(SocketFd fd) : m_fd(fd) {}
    ~RawSocket() { Close(); }
    RawSocket(RawSocket &&o) noexcept : m_fd(o.m_fd) { o.m_fd = kNoSocket; }
    RawSocket &operator=(RawSocket &&o) noexcept
    {
      if (this != &o)
      {
        Close();
        m_fd = o.m_fd;
        o.m_fd = kNoSocket;
      }
      return *this;
    }

    static RawSocket Connect(uint16_t port)
    {
      SocketFd fd = OpenSocket();
      sockaddr_in addr = Loopback(port);
      if (fd != kNoSocket && connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0)
      {
        CloseSocket(fd);
        fd = kNoSocket;
      }
      if (fd != kNoSocket)
      {
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&one), sizeof(one));
      }
      return RawSocket(fd);
    }

    // A listener on the loopback port (0: a free one; Port() tells which).
    static RawSocket Listen(uint16_t port = 0)
    {
      SocketFd fd = OpenSocket();
      int one = 1;
#ifndef _WIN32
      // (On Windows the option would let two listeners share the port.)
      if (fd != kNoSocket)
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
#endif
      (void)one;
      sockaddr_in addr = Loopback(port);
      if (fd != kNoSocket && (bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0 || listen(fd, 4) != 0))
      {
        CloseSocket(fd);
        fd = kNoSocket;
      }
      return RawSocket(fd);
    }

    uint16_t Port() const
    {
      sockaddr_in addr{};
      socklen_t len = sizeof(addr);
      if (m_fd == kNoSocket || getsockname(m_fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
        return 0;
      return ntohs(addr.sin_port);
    }

    // Waits at most timeoutMs for a connection.
    RawSocket Accept(int timeoutMs = 3000)
    {
      if (m_fd == kNoSocket || PollSocket(m_fd, timeoutMs) != 1)
        return RawSocket();
      return RawSocket(accept(m_fd, nullptr, nullptr));
    }

    bool Valid() const { return m_fd != kNoSocket; }

    bool SendBytes(const std::vector<uint8_t> &bytes)
    {
      size_t done = 0;
      while (done < bytes.size())
      {
        const auto n = send(m_fd, reinterpret_cast<const char *>(bytes.data()) + done, int(bytes.size() - done), kSendFlags);
        if (n <= 0)
          return false;
        done += size_t(n);
      }
      return true;
    }

    // A framed message: little-endian length, then the payload.
    bool SendMessage(const std::vector<uint8_t> &payload)
    {
      std::vector<uint8_t> bytes = LengthBytes(uint32_t(payload.size()));
      bytes.insert(bytes.end(), payload.begin(), payload.end());
      return SendBytes(bytes);
    }

    // Reads exactly count bytes, or fewer when the peer closes or the
    // time runs out.
    std::vector<uint8_t> ReadBytes(size_t count, int timeoutMs = 3000)
    {
      std::vector<uint8_t> out;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
      while (out.size() < count)
      {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0 || PollSocket(m_fd, int(left)) != 1)
          break;
        uint8_t buf[4096];
        const auto n = recv(m_fd, reinterpret_cast<char *>(buf), int(std::min(sizeof(buf), count - out.size())), 0);
        if (n <= 0)
          break;
        out.insert(out.end(), buf, buf + n);
      }
      return out;
    }

    // Reads one framed message; empty on failure.
    std::vector<uint8_t> ReadMessage(int timeoutMs = 3000)
    {
      std::vector<uint8_t> header = ReadBytes(4, timeoutMs);
      if (header.size() != 4)
        return {};
      uint32_t length = uint32_t(header[0]) | uint32_t(header[1]) << 8 | uint32_t(header[2]) << 16 | uint32_t(header[3]) << 24;
      return ReadBytes(length, timeoutMs);
    }

    // True when the peer has closed (end of stream, or a reset when it
    // closed with bytes unread) within the time.
    bool PeerClosed(int timeoutMs = 3000)
    {
      if (PollSocket(m_fd, timeoutMs) != 1)
        return false;
      uint8_t b;
      return PeekNow(m_fd, &b) <= 0;
    }

    void Close()
    {
      if (m_fd != kNoSocket)
        CloseSocket(m_fd);
      m_fd = kNoSocket;
    }

    static std::vector<uint8_t> LengthBytes(uint32_t length)
    {
      return { uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16), uint8_t(length >> 24) };
    }

  private:
    static sockaddr_in Loopback(uint16_t port)
    {
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      addr.sin_port = htons(port);
      return addr;
    }

    SocketFd m_fd = kNoSocket;
  };
}

#endif

#ifndef INCLUDED_NETWORK_TCPSEND_H
#define INCLUDED_NETWORK_TCPSEND_H

// The sending end of one link of the ring: a TCP connection to the next
// machine's address and port, over which whole messages (NetMessage.h) go.
// It is made unconnected; Connect tries once per call. A failed send closes
// the connection, and only a new Connect opens it again.

#include <SDL_net.h>

#include <cstdint>
#include <string>
#include <vector>

class TCPSend
{
public:
  TCPSend(std::string address, uint16_t port);
  ~TCPSend();

  TCPSend(const TCPSend &) = delete;
  TCPSend &operator=(const TCPSend &) = delete;

  // One attempt to connect; true when a connection is open afterwards (an
  // open connection is kept as it is).
  bool Connect();

  bool IsConnected() const { return m_socket != nullptr; }

  // Sends one message (header and payload together). False without a
  // connection, for a payload above NetMessage::kMaxPayload, or when the
  // send failed, which also closes the connection.
  bool Send(const void *data, uint32_t length);

  const std::string &GetAddress() const { return m_address; }
  uint16_t GetPort() const { return m_port; }

private:
  void Close();

  std::string m_address;
  uint16_t m_port;
  TCPsocket m_socket = nullptr;
  std::vector<uint8_t> m_frame;   // header and payload of the message being sent
  bool m_netStarted = false;
};

#endif

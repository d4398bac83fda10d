/*
 * Puts each payload behind a length header and writes both to one outgoing TCP connection. Connect
 * must have succeeded before Send can work. A non-null socket is what marks the connection as
 * open, and Close resets it so that a later Connect can try again.
 */
#include "Network/TCPSend.h"
#include "Network/NetMessage.h"
#include "Util/Logger.h"

#include <cstring>
#include <utility>

TCPSend::TCPSend(std::string address, uint16_t port)
  : m_address(std::move(address)),
    m_port(port)
{
  if (SDLNet_Init() != 0)
  {
    ErrorLog("Unable to start the network library: %s", SDLNet_GetError());
    return;
  }
  m_netStarted = true;
}

TCPSend::~TCPSend()
{
  Close();
  if (m_netStarted)
    SDLNet_Quit();
}

void TCPSend::Close()
{
  if (m_socket != nullptr)
  {
    SDLNet_TCP_Close(m_socket);
    m_socket = nullptr;
  }
}

bool TCPSend::Connect()
{
  if (m_socket != nullptr || !m_netStarted)
    return m_socket != nullptr;
  IPaddress address;
  if (SDLNet_ResolveHost(&address, m_address.c_str(), m_port) != 0)
    return false;
  m_socket = SDLNet_TCP_Open(&address);
  return m_socket != nullptr;
}

bool TCPSend::Send(const void *data, uint32_t length)
{
  if (m_socket == nullptr)
    return false;
  // A refused message leaves the connection open. Length 0 passes even with null data and goes out
  // as a header alone.
  if (length > NetMessage::kMaxPayload || (length > 0 && data == nullptr))
  {
    ErrorLog("Network message of %u bytes to %s:%i not sent (at most %u bytes).", length, m_address.c_str(),
             int(m_port), NetMessage::kMaxPayload);
    return false;
  }

  // Header and payload leave in one call, so a message is never split by
  // a failure between the two.
  m_frame.resize(NetMessage::kHeaderSize + length);
  NetMessage::EncodeLength(length, m_frame.data());
  if (length > 0)
    std::memcpy(m_frame.data() + NetMessage::kHeaderSize, data, length);
  const int total = static_cast<int>(m_frame.size());
  // A count below the total means an error, after which the receiver may hold only part of the
  // frame.
  if (SDLNet_TCP_Send(m_socket, m_frame.data(), total) < total)
  {
    DebugLog("Network connection to %s:%i lost.\n", m_address.c_str(), int(m_port));
    Close();
    return false;
  }
  return true;
}

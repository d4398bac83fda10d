#ifndef INCLUDED_NETWORK_NETMESSAGE_H
#define INCLUDED_NETWORK_NETMESSAGE_H

// Framing of the messages exchanged between linked machines: a 32-bit
// little-endian length followed by that many payload bytes. A length of 0
// is a message with no payload.

#include <cstddef>
#include <cstdint>

namespace NetMessage
{
  constexpr size_t kHeaderSize = 4;

  // The largest payload either side handles: the whole network buffer. The
  // boards never send more; a peer announcing more is treated as broken.
  constexpr uint32_t kMaxPayload = 0x20000;

  inline void EncodeLength(uint32_t length, uint8_t *out)
  {
    out[0] = static_cast<uint8_t>(length);
    out[1] = static_cast<uint8_t>(length >> 8);
    out[2] = static_cast<uint8_t>(length >> 16);
    out[3] = static_cast<uint8_t>(length >> 24);
  }

  inline uint32_t DecodeLength(const uint8_t *in)
  {
    return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
           static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
  }
}

#endif

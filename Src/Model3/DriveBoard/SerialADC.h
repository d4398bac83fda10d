#ifndef INCLUDED_MODEL3_DRIVEBOARD_SERIALADC_H
#define INCLUDED_MODEL3_DRIVEBOARD_SERIALADC_H

// The serial analog-to-digital converter of the wheel and joystick boards.
// An output to one of its four channel ports (0x24 to 0x27) selects that
// channel; the next eight inputs from the same port give the channel's byte
// one bit at a time, bit 7 first. Anything else is not served.

#include <cstdint>

struct CSerialADC
{
  static constexpr uint32_t kFirstPort = 0x24;
  static constexpr uint32_t kLastPort = 0x27;
  static constexpr uint8_t kBits = 8;

  uint16_t channel = 0;   // the port of the last select
  uint8_t bitCount = 0;   // bits still to be read from it

  static bool IsChannelPort(uint32_t port) { return port >= kFirstPort && port <= kLastPort; }

  void Select(uint32_t port)
  {
    channel = uint16_t(port);
    bitCount = kBits;
  }

  // True when the input is served: the selected channel with bits left.
  bool Serves(uint32_t port) const { return port == channel && bitCount != 0; }

  // The next bit of the channel's byte (call only when Serves is true).
  uint8_t NextBit(uint8_t value)
  {
    --bitCount;
    return uint8_t((value >> bitCount) & 1);
  }

  // A count restored from a state file; more than eight bits cannot be
  // pending, so a larger value (a damaged file) leaves the channel drained.
  void RestoreBitCount(uint8_t count) { bitCount = count <= kBits ? count : 0; }

  void Clear()
  {
    channel = 0;
    bitCount = 0;
  }
};

#endif

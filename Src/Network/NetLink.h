#ifndef INCLUDED_NETWORK_NETLINK_H
#define INCLUDED_NETWORK_NETLINK_H

// What both network boards need to join the ring: its endpoints from the
// configuration, and how long to wait for the neighbours (NetLink.cpp).

#include "Network/TCPReceive.h"
#include "Util/Result.h"

#include <cstdint>
#include <string>

namespace Util { namespace Config { class Node; } }

struct NetLinkTimeouts
{
  // Waiting for one message from the previous machine (TCPReceive). The
  // default leaves ample time for the machines of a ring to be started one
  // after another; tests use short ones.
  uint32_t receiveMs = TCPReceive::kDefaultTimeoutMs;

  // The emulated board's start-up wait for the next machine to accept the
  // outgoing connection, and the pause between two attempts.
  uint32_t connectMs = 120000;
  uint32_t connectRetryMs = 1000;
};

struct NetLinkSettings
{
  uint16_t portIn = 0;       // this machine listens here
  uint16_t portOut = 0;      // the next machine's port
  std::string addressOut;    // the next machine's address
};

// Reads "PortIn" and "PortOut" (decimal or "0x" hexadecimal) and
// "AddressOut". A port outside 1-65535 is reported and gives FAIL.
Result ReadNetLinkSettings(const Util::Config::Node &config, NetLinkSettings *settings);

#endif

/*
 * Turns the configuration's port and address entries into the ring's endpoints, logging a port
 * that is missing, not a number or out of range.
 */
#include "Network/NetLink.h"
#include "Util/Logger.h"
#include "Util/NewConfig.h"

#include <exception>

namespace
{
  Result ReadPort(const Util::Config::Node &config, const char *key, uint16_t *port)
  {
    uint64_t value = 0;
    try
    {
      value = config[key].ValueAs<uint64_t>();
    }
    catch (const std::exception &e)
    {
      // No such setting, or text that is no number ("PortIn = any").
      return ErrorLog("Invalid \"%s\" setting: %s", key, e.what());
    }
    // Checked at 64 bits, before narrowing: 65537 would otherwise turn into port 1.
    if (value == 0 || value > 0xFFFF)
      return ErrorLog("Invalid \"%s\" setting %llu: a network port is 1 to 65535.", key, static_cast<unsigned long long>(value));
    *port = static_cast<uint16_t>(value);
    return OK;
  }
}

Result ReadNetLinkSettings(const Util::Config::Node &config, NetLinkSettings *settings)
{
  // Filled locally and copied at the end, so a bad port leaves the caller's settings untouched.
  NetLinkSettings read;
  if (ReadPort(config, "PortIn", &read.portIn) != OK || ReadPort(config, "PortOut", &read.portOut) != OK)
    return FAIL;
  read.addressOut = config["AddressOut"].ValueAs<std::string>();
  *settings = read;
  return OK;
}

#ifndef INCLUDED_TESTS_SOUND_AUDIOTESTSUPPORT_H
#define INCLUDED_TESTS_SOUND_AUDIOTESTSUPPORT_H

// The settings the host audio output reads, at their built-in defaults
// (text values, as the defaults and the INI reader give them).

#include "Util/NewConfig.h"

#include <memory>
#include <string>

namespace AudioTest
{
  inline std::unique_ptr<Util::Config::Node> DefaultConfig()
  {
    auto config = std::make_unique<Util::Config::Node>("Global");
    config->Set("NbSoundChannels", std::string("4"));
    config->Set("BalanceLeftRight", std::string("0.0"));
    config->Set("BalanceFrontRear", std::string("0.0"));
    config->Set("SoundFreq", std::string("57.6"));
    return config;
  }
}

#endif

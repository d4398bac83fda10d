#ifndef INCLUDED_TESTS_MODEL3_BOARD_BOARDCONFIG_H
#define INCLUDED_TESTS_MODEL3_BOARD_BOARDCONFIG_H

// A run-time configuration with every key the board and its devices read,
// single-threaded at 50 MHz; shared by the board tests and the board
// benchmark.

#include "Util/NewConfig.h"

#include <string>

namespace BoardTest
{
  inline Util::Config::Node MakeConfig()
  {
    Util::Config::Node config("Global");
    config.Set("MultiThreaded", false);
    config.Set("GPUMultiThreaded", false);
    config.Set("PowerPCFrequency", 50u);
    config.Set("SimulateNet", true);
    config.Set("Network", false);
    config.Set("EmulateSound", true);
    config.Set("EmulateDSB", true);
    config.Set("SoundVolume", std::string("100"));
    config.Set("MusicVolume", std::string("100"));
    config.Set("FlipStereo", false);
    config.Set("Balance", std::string("0.0"));
    config.Set("LegacySoundDSP", false);
    config.Set("PortIn", 1970u);
    config.Set("PortOut", 1971u);
    config.Set("AddressOut", std::string("127.0.0.1"));
    config.Set("DumpTextures", false);
    config.Set("ForceFeedback", false);
    return config;
  }
}

#endif

#ifndef INCLUDED_FRONTEND_DEFAULTSETTINGS_H
#define INCLUDED_FRONTEND_DEFAULTSETTINGS_H

// The lowest configuration layer and the program's fixed file paths
// (DefaultSettings.cpp).

#include "Util/NewConfig.h"

#include <string>

namespace Frontend
{
  // "Config/Velmorante.ini": the configuration file.
  const std::string &ConfigFilePath();

  // "Config/Games.xml": the game definitions, default of "GameXMLFile".
  const std::string &GameXMLFilePath();

  // "Velmorante.log" in the working folder, default of "LogOutput".
  const std::string &LogFilePath();
}

// A tree keyed "Global" holding every setting that components read without
// testing for it first, in a fixed order and with the type each reader
// expects. "WindowXPosition" and "WindowYPosition" exist without a value
// (meaning: centre the window).
Util::Config::Node BuildDefaultSettings();

#endif

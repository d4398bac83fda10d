#ifndef INCLUDED_FRONTEND_STARTUP_H
#define INCLUDED_FRONTEND_STARTUP_H

// The steps of start-up that turn the command line and the configuration
// file into the run-time configuration, list the defined games and load the
// game (Startup.cpp). Main.cpp drives them.
//
// Precedence of the layers, lowest first: built-in defaults, the "Global"
// section of the configuration file, the game's own section, the command
// line.

#include "Frontend/CommandLine.h"
#include "ROMs/Game.h"
#include "ROMs/ROMSet.h"
#include "Util/NewConfig.h"

#include <cstdio>
#include <map>
#include <optional>
#include <string>

namespace Frontend
{
  // What layering leaves for the rest of start-up.
  struct StartupState
  {
    // The whole configuration file: its root holds the "Global" settings,
    // each other section is a child named after it.
    Util::Config::Node fileTree{ "Global" };
    Game game;      // empty unless a game was loaded
    ROMSet romSet;  // the loaded game's regions
  };

  // Defaults, then the file's "Global" settings, then the command line.
  Util::Config::Node MergeGlobalLayers(const Util::Config::Node &fileTree, const Util::Config::Node &commandLine);

  // The global layers, then the file's section named `gameName` (none when
  // empty or missing), then the command line once more.
  Util::Config::Node MergeGameLayers(const Util::Config::Node &globalLayers, const Util::Config::Node &fileTree,
                                     const std::string &gameName, const Util::Config::Node &commandLine);

  // The game list of "-print-games" for the definitions file at `xmlPath`.
  std::string GameListText(const std::string &xmlPath, const std::map<std::string, Game> &games);

  // Reads the configuration file at `configPath`, layers it with the command
  // line into `runtime`, and then either prints the game list on `out`
  // ("-print-games") or loads the first ROM set through the game loader
  // named by "GameXMLFile". Returns the exit code when the program ends here
  // (0 after the list, 1 when the game cannot be loaded), nothing when
  // start-up goes on with `runtime` and `state`.
  std::optional<int> LayerConfiguration(Util::Config::Node &runtime, StartupState &state,
                                        const ParsedCommandLine &commandLine, const std::string &configPath,
                                        std::FILE *out);

  // Logs (info) every top-level setting of the run-time configuration.
  void LogRuntimeConfiguration(const Util::Config::Node &runtime);
}

#endif

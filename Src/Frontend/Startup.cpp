/*
 * Builds the run-time settings by merging layers, where each later layer overrides the ones before
 * it. The global layers come first because they name the game definitions file; only after the
 * game is loaded is its name known and its own section merged in. The command line is therefore
 * applied twice, the second time so that it also wins over the game's section.
 */
#include "Frontend/Startup.h"

#include "Frontend/DefaultSettings.h"
#include "ROMs/GameLoader.h"
#include "Util/ConfigBuilders.h"
#include "Util/Logger.h"

namespace Frontend
{
  Util::Config::Node MergeGlobalLayers(const Util::Config::Node &fileTree, const Util::Config::Node &commandLine)
  {
    Util::Config::Node layer1("Global");
    Util::Config::MergeLayers(&layer1, BuildDefaultSettings(), fileTree);
    Util::Config::Node layer2("Global");
    Util::Config::MergeLayers(&layer2, layer1, commandLine);
    return layer2;
  }

  Util::Config::Node MergeGameLayers(const Util::Config::Node &globalLayers, const Util::Config::Node &fileTree,
                                     const std::string &gameName, const Util::Config::Node &commandLine)
  {
    // Starts as a copy, so with no game or no section for it the global layers pass through
    // unchanged.
    Util::Config::Node layer3 = globalLayers;
    if (!gameName.empty())
    {
      // Only a section counts; a "Global" setting that happens to carry the
      // game's name does not.
      const Util::Config::Node *section = fileTree.FindPath(gameName);
      if (section && section->HasChildren())
        Util::Config::MergeLayers(&layer3, globalLayers, *section);
    }
    Util::Config::Node runtime("Global");
    Util::Config::MergeLayers(&runtime, layer3, commandLine);
    return runtime;
  }

  std::string GameListText(const std::string &xmlPath, const std::map<std::string, Game> &games)
  {
    std::string text = "Games defined in " + xmlPath + ":\n";
    text += "\n";
    text += "    ROM Set         Title\n";
    text += "    -------         -----\n";
    // The map hands out the games in order of its keys, so the list is sorted by ROM set name.
    for (const auto &[name, game] : games)
    {
      text += "    " + name;
      // Pads to 9 columns, which with the 4 before and 7 after puts the title at column 20, under
      // its heading. An 8-letter name gets one space; a name longer than 9 pushes its title to the
      // right.
      if (name.size() < 9)
        text += std::string(9 - name.size(), ' ');
      text += "       " + game.title;
      if (!game.version.empty())
        text += " (" + game.version + ")";
      text += "\n";
    }
    if (games.empty())
      text += "No games defined.\n";
    return text;
  }

  std::optional<int> LayerConfiguration(Util::Config::Node &runtime, StartupState &state,
                                        const ParsedCommandLine &commandLine, const std::string &configPath,
                                        std::FILE *out)
  {
    // A missing file is reported by the reader and leaves the tree empty.
    state.fileTree = Util::Config::Node("Global");
    Util::Config::ReadINI(&state.fileTree, configPath);

    const Util::Config::Node globalLayers = MergeGlobalLayers(state.fileTree, commandLine.config);

    // Clears the game, so that without a ROM file its name is empty and no game section is merged.
    state.game = Game();
    if (commandLine.printGames || !commandLine.romFiles.empty())
    {
      const std::string xmlFile = globalLayers["GameXMLFile"].ValueAs<std::string>();
      GameLoader loader(xmlFile);
      // The list takes priority over loading: ROM files named as well are ignored, and `runtime`
      // is left untouched.
      if (commandLine.printGames)
      {
        fputs(GameListText(xmlFile, loader.GetGames()).c_str(), out);
        fflush(out);
        return 0;
      }
      // Only the first ROM set is loaded; further names are passed over.
      if (loader.Load(state.game, state.romSet, commandLine.romFiles.front()) != OK)
        return 1;
    }

    runtime = MergeGameLayers(globalLayers, state.fileTree, state.game.name, commandLine.config);
    return std::nullopt;
  }

  void LogRuntimeConfiguration(const Util::Config::Node &runtime)
  {
    InfoLog("Runtime configuration:");
    for (const Util::Config::Node &setting : runtime)
    {
      // A setting without a value is still listed, marked as empty, rather than read as a string.
      if (setting.HasValue())
        InfoLog("  %s=%s", setting.Key().c_str(), setting.ValueAs<std::string>().c_str());
      else
        InfoLog("  %s=<empty>", setting.Key().c_str());
    }
    InfoLog("%s", "");
  }
}

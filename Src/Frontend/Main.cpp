// The program's entry: banner, loggers, command line, configuration layering,
// the informational actions, and (once the emulation's parts exist) the
// creation of the window, board, inputs and outputs and the run loop.

#include "Frontend/CommandLine.h"
#include "Frontend/DefaultSettings.h"
#include "Frontend/Startup.h"
#include "Frontend/Version.h"
#include "Graphics/Window.h"
#include "Util/Logger.h"

#include <SDL.h>

#include <cstdio>
#include <memory>

namespace
{
  // The run-time configuration, read by reference by every component.
  Util::Config::Node s_runtimeConfig("Global");

  // Leaving after the host library was initialised: everything created so
  // far is released, the host library shut down and the outcome logged.
  int Terminate(int exitCode)
  {
    SDL_Quit();
    InfoLog(exitCode == 0 ? "Program terminated normally." : "Program terminated due to an error.");
    return exitCode;
  }
}

int main(int argc, char **argv)
{
  printf("%s: A Sega Model 3 Arcade Emulator (Version %s)\n", Frontend::kProgramName, Frontend::kVersion);
  printf("Run with -help for the options, or with -print-games to list the supported games.\n\n");
  fflush(stdout);

  if (argc < 2)
  {
    Help();
    return 0;
  }

  // Errors of the command line go to standard error.
  SetLogger(std::make_shared<CConsoleErrorLogger>());
  const ParsedCommandLine cmd = ParseCommandLine(argc, argv);
  if (cmd.error)
    return 1;

  // Only the command line chooses the log's sinks and level.
  std::shared_ptr<CLogger> logger = CreateLogger(cmd.config);
  if (!logger)
  {
    ErrorLog("Unable to initialize logging system.");
    return 1;
  }
  SetLogger(logger);

  InfoLog("%s Version %s", Frontend::kProgramName, Frontend::kVersion);
  InfoLog("Started as:");
  for (int i = 0; i < argc; ++i)
    InfoLog("  argv[%d] = %s", i, argv[i]);

  if (cmd.printHelp)
  {
    Help();
    return 0;
  }
  if (cmd.printGLInfo)
  {
    // The report creates its own window; the run-time configuration is still
    // empty here, so the window has no vertical synchronisation.
    ReportGLInfo(true, false);
    const bool reported = GetGLWindow() != nullptr;
    DestroyGLScreen();
    SDL_Quit();
    return reported ? 0 : 1;
  }

  if (!cmd.printGames && !cmd.configInputs && !cmd.printInputs && cmd.romFiles.empty())
  {
    ErrorLog("No ROM file specified.");
    return 0;
  }

  Frontend::StartupState state;
  if (auto exitCode = Frontend::LayerConfiguration(s_runtimeConfig, state, cmd, Frontend::ConfigFilePath(), stdout))
    return *exitCode;

  Frontend::LogRuntimeConfiguration(s_runtimeConfig);

  if (SDL_Init(0) != 0)
  {
    ErrorLog("Unable to initialize SDL: %s\n", SDL_GetError());
    return 1;
  }

  // ===== END OF START-UP IN THIS BUILD =====
  // The configuration is layered and the game (if any) is loaded. Creating
  // the window, the crosshair overlay, the board, the input back end, the
  // inputs and the outputs, the input actions ("-config-inputs",
  // "-print-inputs") and the run loop take the place of this block.
  ErrorLog("Emulation is not available yet: this build stops after reading the configuration and loading the ROM set.");
  return Terminate(1);
}

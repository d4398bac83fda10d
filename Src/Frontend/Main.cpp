// The program's entry: banner, loggers, command line, configuration layering,
// the informational actions, the creation of the window, the crosshair
// overlay, the board, the input back end, the inputs and the outputs, the
// input dialogue and listing, the run of the game and the tear-down.

#include "Frontend/CommandLine.h"
#include "Frontend/DefaultSettings.h"
#include "Frontend/RunHost.h"
#include "Frontend/RunLoop.h"
#include "Frontend/Startup.h"
#include "Frontend/Version.h"
#include "Frontend/WinOutputs.h"
#include "Graphics/Crosshair.h"
#include "Graphics/Window.h"
#include "Inputs/Inputs.h"
#include "Inputs/SDLInputSystem.h"
#ifdef _WIN32
#include "Inputs/WinInputHost.h"
#include "Inputs/WinInputSystem.h"
#endif
#include "Model3/Model3.h"
#include "Util/ConfigBuilders.h"
#include "Util/Logger.h"
#include "Util/Outputs.h"

#include <SDL.h>

#include <cstdio>
#include <memory>

namespace
{
  // The run-time configuration, read by reference by every component.
  Util::Config::Node s_runtimeConfig("Global");

  // What main creates for a run, deleted in the order of the members.
  struct Objects
  {
    std::unique_ptr<CModel3> board;
    std::unique_ptr<CInputs> inputs;
    std::unique_ptr<CInputSystem> inputSystem;
    std::unique_ptr<COutputs> outputs;
    std::unique_ptr<CCrosshair> crosshair;
  };

  // Leaving after the host library was initialised: everything created so
  // far is released, the window and the host library shut down and the
  // outcome logged.
  int Terminate(Objects &objects, int exitCode)
  {
    objects.board.reset();
    objects.inputs.reset();
    objects.inputSystem.reset();
    objects.outputs.reset();
    objects.crosshair.reset();
    DestroyGLScreen();
    SDL_Quit();
    InfoLog(exitCode == 0 ? "Program terminated normally." : "Program terminated due to an error.");
    return exitCode;
  }

  // The back end named by "InputSystem", compared exactly; null (reported)
  // when there is none of that name on this host.
  std::unique_ptr<CInputSystem> CreateInputSystem(const std::string &name)
  {
    if (name == "sdl")
      return std::make_unique<CSDLInputSystem>(s_runtimeConfig);
    if (name == "dinput" || name == "xinput" || name == "rawinput")
    {
#ifdef _WIN32
      return std::make_unique<CDirectInputSystem>(s_runtimeConfig, GetGLWindow(), name == "rawinput", name == "xinput",
                                                  WinInput::CreateSystemHost());
#else
      // The Windows back end needs the Windows input services.
      ErrorLog("Input system '%s' needs the Windows input services, which this build does not have; use 'sdl'.\n",
               name.c_str());
      return nullptr;
#endif
    }
    ErrorLog("Unknown input system: %s\n", name.c_str());
    return nullptr;
  }

  // The console dialogue: the mappings of the game's inputs (every input
  // without a game), kept in the configuration file's section of the game
  // (its "Global" section without one) and in the run-time configuration.
  void ConfigureInputs(CInputs &inputs, Frontend::StartupState &state, unsigned xOffset, unsigned yOffset,
                       unsigned xRes, unsigned yRes)
  {
    const bool haveGame = !state.game.name.empty();
    const std::string title = std::string(Frontend::kProgramName) + " - " +
                              (haveGame ? "Configuring Inputs for: " + state.game.title : "Configuring Default Inputs...");
    if (SDL_Window *window = GetGLWindow())
      SDL_SetWindowTitle(window, title.c_str());

    Util::Config::Node *section = &state.fileTree;
    if (haveGame)
    {
      section = state.fileTree.FindPath(state.game.name);
      if (section == nullptr)
      {
        section = &state.fileTree.Add(state.game.name);
        section->SetValue(std::string(""));
      }
    }

    if (inputs.ConfigureMappings(haveGame ? &state.game : nullptr, int(xOffset), int(yOffset), int(xRes), int(yRes)))
    {
      inputs.WriteToConfig(section);
      Util::Config::WriteINI(Frontend::ConfigFilePath(), state.fileTree, ";\n; Velmorante Configuration File\n;\n");
      inputs.WriteToConfig(&s_runtimeConfig);
    }
    else
      puts("Configuration aborted...");
    puts("");
    fflush(stdout);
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

  Objects objects;
  const std::string inputSystemName = s_runtimeConfig["InputSystem"].ValueAs<std::string>();

  // The window and its context follow the renderer that will draw.
  SetGLScreenConfig(&s_runtimeConfig);
  unsigned xOffset = 0, yOffset = 0, xRes = 496, yRes = 384, totalXRes = 0, totalYRes = 0;
  if (CreateGLScreen(s_runtimeConfig["New3DEngine"].ValueAs<bool>(), s_runtimeConfig["QuadRendering"].ValueAs<bool>(),
                     Frontend::kProgramName, xOffset, yOffset, xRes, yRes, totalXRes, totalYRes) != OK)
    return Terminate(objects, 1);

  objects.crosshair = std::make_unique<CCrosshair>(s_runtimeConfig);
  if (objects.crosshair->Init() != OK)
  {
    ErrorLog("Unable to load bitmap crosshair texture\n");
    return Terminate(objects, 1);
  }

  objects.board = std::make_unique<CModel3>(s_runtimeConfig);

  objects.inputSystem = CreateInputSystem(inputSystemName);
  if (!objects.inputSystem)
    return Terminate(objects, 1);
  objects.inputs = std::make_unique<CInputs>(objects.inputSystem.get());
  if (!objects.inputs->Initialize())
  {
    ErrorLog("Unable to initalize inputs.\n");
    return Terminate(objects, 1);
  }
  objects.inputs->ReadFromConfig(s_runtimeConfig);

  if (cmd.configInputs)
    ConfigureInputs(*objects.inputs, state, xOffset, yOffset, xRes, yRes);
  if (cmd.printInputs)
  {
    objects.inputs->PrintInputs(nullptr);
    objects.inputSystem->PrintSettings();
    fflush(stdout);
  }
  if (cmd.romFiles.empty())
    return Terminate(objects, 0);

  const std::string outputsName = s_runtimeConfig["Outputs"].ValueAs<std::string>();
  if (outputsName == "win")
  {
    objects.outputs = std::make_unique<CWinOutputs>();
    if (!objects.outputs->Initialize())
    {
      ErrorLog("Unable to initialize outputs.\n");
      return Terminate(objects, 1);
    }
  }
  else if (outputsName != "none")
  {
    ErrorLog("Unknown outputs: %s\n", outputsName.c_str());
    return Terminate(objects, 1);
  }

  int exitCode;
  {
    Frontend::CSDLRunHost host(s_runtimeConfig, objects.crosshair.get());
    exitCode = Frontend::RunEmulation(state.game, state.romSet, *objects.board, *objects.inputs, objects.outputs.get(),
                                      s_runtimeConfig, host) == OK ? 0 : 1;
  }
  return Terminate(objects, exitCode);
}

// The built program run as a user runs it, in a fresh working folder with its
// own Config/ files and ROM sets: exit codes, what reaches standard output
// and standard error, and the log file.

#include "Frontend/CommandLine.h"

#include "Frontend/FrontendTestSupport.h"
#include "Frontend/ProgramProcess.h"
#include "Graphics/XvfbFixture.h"
#include "ROMs/RomTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

using RomTest::TempDir;

namespace
{
  using FrontendTest::ScopedEnv;

  // The log line of the host's default input back end.
#ifdef _WIN32
  const char kDefaultInputSystemLine[] = "[Info]    InputSystem=dinput\n";
#else
  const char kDefaultInputSystemLine[] = "[Info]    InputSystem=sdl\n";
#endif

  const std::string kBanner =
    "Velmorante: A Sega Model 3 Arcade Emulator (Version 0.3a-WIP)\n"
    "Run with -help for the options, or with -print-games to list the supported games.\n"
    "\n";

  // Where the program cannot open its window: the X driver with no server
  // (on Windows SDL has no X driver at all).
  const std::string kNoVideo = "Error: Unable to initialize SDL video subsystem: ";

  const char kGamesXml[] =
    "<games>"
    "<game name=\"alpha\"><identity><title>Alpha Race</title><version>Rev. B</version></identity>"
    "<roms><region name=\"crom\" stride=\"4\" chunk_size=\"4\"><file name=\"alpha.bin\" offset=\"0\"/></region></roms></game>"
    "<game name=\"longgamename\"><identity><title>Long Name</title></identity>"
    "<roms><region name=\"crom\" stride=\"4\" chunk_size=\"4\"><file name=\"long.bin\" offset=\"0\"/></region></roms></game>"
    "</games>";

  struct Outcome
  {
    int exitCode = -1;
    std::string out;
    std::string err;
  };

  bool Contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

  // The program sees an X display that does not exist; what the X and
  // desktop-bus libraries keep after the failed connection is theirs, not the
  // program's, so there is no leak check for such a run.
  struct NoDisplay
  {
    ScopedEnv display{ "DISPLAY", ":65000" };
    ScopedEnv driver{ "SDL_VIDEODRIVER", "x11" };
    ScopedEnv asan{ "ASAN_OPTIONS", "detect_leaks=0" };
  };

  // A working folder with Config/Games.xml, Config/Velmorante.ini and the ROM
  // set alpha.zip.
  class Program : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      ASSERT_FALSE(dir.Root().empty());
      std::filesystem::create_directory(dir.Path("Config"));
      RomTest::WriteFile(dir.Path("Config/Games.xml"), kGamesXml);
      RomTest::WriteFile(dir.Path("Config/Velmorante.ini"),
                         "[ Global ]\nSoundVolume = 80\nMusicVolume = 60\nLogLevel = error\n"
                         "[ alpha ]\nSoundVolume = 90\n");
      ASSERT_TRUE(RomTest::WriteZip(dir.Path("alpha.zip"), { { "alpha.bin", RomTest::Pattern(16, 7) } }));
    }

    // Runs the program in the working folder and collects what it printed.
    Outcome Start(const std::vector<std::string> &args) const
    {
      Outcome run;
      FrontendTest::CRunningProgram program(VELMORANTE_PROGRAM, dir.Root(), args);
      const std::optional<int> exitCode = program.Wait(300);
      if (!exitCode || *exitCode < 0)
        return run;
      run.exitCode = *exitCode;
      run.out = program.Out();
      run.err = program.Err();
      std::filesystem::remove(dir.Path("stdout.txt"));
      std::filesystem::remove(dir.Path("stderr.txt"));
      return run;
    }

    std::string Log() const { return RomTest::ReadFile(dir.Path("Velmorante.log")); }
    bool LogExists() const { return std::filesystem::exists(dir.Path("Velmorante.log")); }

    TempDir dir;
  };
}

TEST_F(Program, NoArgumentPrintsBannerAndUsage)
{
  Outcome run = Start({});
  EXPECT_EQ(0, run.exitCode);
  EXPECT_EQ(kBanner + UsageText(), run.out);
  EXPECT_EQ("", run.err);
  EXPECT_FALSE(LogExists());
}

TEST_F(Program, Help)
{
  for (const char *form : { "-help", "-h", "-?", "--help" })
  {
    SCOPED_TRACE(form);
    // The ROM set is not loaded.
    Outcome run = Start({ form, "alpha.zip" });
    EXPECT_EQ(0, run.exitCode);
    EXPECT_EQ(kBanner + UsageText(), run.out);
    EXPECT_EQ("", run.err);
    const std::string log = Log();
    EXPECT_TRUE(Contains(log, "[Info]  Velmorante Version 0.3a-WIP\n[Info]  Started as:\n"));
    EXPECT_TRUE(Contains(log, "[Info]    argv[1] = " + std::string(form) + "\n[Info]    argv[2] = alpha.zip\n"));
    EXPECT_FALSE(Contains(log, "Opened"));
  }
}

TEST_F(Program, BadOptionIsReportedAndParsingGoesOn)
{
  Outcome run = Start({ "-bogus", "-FULLSCREEN", "-print-games" });
  EXPECT_EQ(0, run.exitCode);
  EXPECT_EQ("Error: Ignoring unrecognized option: -bogus\nError: Ignoring unrecognized option: -FULLSCREEN\n", run.err);
  EXPECT_TRUE(Contains(run.out, "Games defined in Config/Games.xml:"));
}

TEST_F(Program, BadCommandLineEndsWithOne)
{
  Outcome run = Start({ "-res=abc", "-channels", "alpha.zip" });
  EXPECT_EQ(1, run.exitCode);
  EXPECT_EQ(kBanner, run.out);
  EXPECT_EQ("Error: '-res' requires both a width and height (e.g., '-res=496,384').\n"
            "Error: '-channels' requires an argument.\n",
            run.err);
  EXPECT_FALSE(LogExists());
}

TEST_F(Program, BadLogLevelEndsWithOne)
{
  Outcome run = Start({ "-log-level=loud", "alpha.zip" });
  EXPECT_EQ(1, run.exitCode);
  EXPECT_EQ("Error: Invalid log level: loud\nError: Unable to initialize logging system.\n", run.err);
}

TEST_F(Program, PrintGames)
{
  Outcome run = Start({ "-print-games", "alpha.zip" });
  EXPECT_EQ(0, run.exitCode);
  EXPECT_EQ(kBanner +
              "Games defined in Config/Games.xml:\n"
              "\n"
              "    ROM Set         Title\n"
              "    -------         -----\n"
              "    alpha           Alpha Race (Rev. B)\n"
              "    longgamename       Long Name\n",
            run.out);
  EXPECT_EQ("", run.err);
  EXPECT_FALSE(Contains(Log(), "Opened"));
}

TEST_F(Program, NoRomFile)
{
  Outcome run = Start({ "-no-sound" });
  EXPECT_EQ(0, run.exitCode);
  EXPECT_EQ(kBanner, run.out);
  EXPECT_EQ("Error: No ROM file specified.\n", run.err);
}

TEST_F(Program, RomSetIsLoadedThenTheWindowIsMade)
{
  NoDisplay noDisplay;
  Outcome run = Start({ "alpha.zip", "-music-volume=30" });
  EXPECT_EQ(1, run.exitCode);
  EXPECT_EQ(kBanner, run.out);
  EXPECT_EQ(0u, run.err.find(kNoVideo)) << run.err;

  const std::string log = Log();
  // The loader's report, then the layered configuration: the game's section
  // over "Global", the command line over both; "LogLevel" of the file has
  // no effect. Then the window, which cannot be made here.
  for (const char *line : { "[Info]  Opened alpha.zip.\n", "[Info]  alpha:\n", "[Info]      alpha.bin, crc32=0x00000000, offset=0x00000000\n",
                            "[Info]  Runtime configuration:\n", "[Info]    SoundVolume=90\n", "[Info]    MusicVolume=30\n",
                            "[Info]    LogLevel=info\n", "[Info]    WindowXPosition=<empty>\n", kDefaultInputSystemLine,
                            "[Error] Unable to initialize SDL video subsystem", "[Info]  Program terminated due to an error.\n" })
    EXPECT_TRUE(Contains(log, line)) << line << "\nin:\n" << log;
  EXPECT_LT(log.find("Opened alpha.zip"), log.find("Runtime configuration:"));
  EXPECT_LT(log.find("Runtime configuration:"), log.find("Unable to initialize SDL video subsystem"));
  EXPECT_LT(log.find("Unable to initialize SDL video subsystem"), log.find("Program terminated due to an error."));

  // The same report on standard output when the command line says so.
  run = Start({ "alpha.zip", "-log-output=stdout" });
  EXPECT_EQ(1, run.exitCode);
  EXPECT_TRUE(Contains(run.out, "[Info]  Opened alpha.zip.\n")) << run.out;
  EXPECT_TRUE(Contains(run.out, "[Info]  Program terminated due to an error.\n")) << run.out;
  EXPECT_EQ(0u, run.err.find(kNoVideo)) << run.err;
}

TEST_F(Program, LogLevelFromTheCommandLine)
{
  NoDisplay noDisplay;
  // The file's "LogLevel" is passed over, the option is not.
  Outcome run = Start({ "alpha.zip", "-log-level=error" });
  EXPECT_EQ(1, run.exitCode);
  EXPECT_EQ(0u, run.err.find(kNoVideo)) << run.err;
  const std::string log = Log();
  EXPECT_FALSE(Contains(log, "[Info]")) << log;
  EXPECT_TRUE(Contains(log, "[Error] Unable to initialize SDL video subsystem")) << log;
}

TEST_F(Program, InputActionsNeedTheWindow)
{
  // The input actions load no game; they need the window for the input back
  // end, which cannot be made here.
  NoDisplay noDisplay;
  Outcome run = Start({ "-print-inputs" });
  EXPECT_EQ(1, run.exitCode);
  EXPECT_EQ(0u, run.err.find(kNoVideo)) << run.err;
  EXPECT_FALSE(Contains(Log(), "Opened"));
  EXPECT_TRUE(Contains(Log(), "[Info]  Program terminated due to an error.\n"));
}

TEST_F(Program, OpenGLInformationOnStandardOutput)
{
#ifdef _WIN32
  // The window opens on the desktop.
  ScopedEnv driverEnv("SDL_VIDEODRIVER", "windows");
#else
  std::string display, error;
  if (!VelmoranteTest::AcquireXvfbDisplay(640, 480, display, error))
    GTEST_SKIP() << error;
  ScopedEnv displayEnv("DISPLAY", display);
  ScopedEnv driverEnv("SDL_VIDEODRIVER", "x11");
#endif
  // Mesa's driver is unloaded when the display closes, so what it leaves
  // behind cannot be traced to a library at exit: no leak check for this run.
  ScopedEnv asanEnv("ASAN_OPTIONS", "detect_leaks=0");
  Outcome run = Start({ "-print-gl-info", "alpha.zip" });
  EXPECT_EQ(0, run.exitCode) << run.err;
  EXPECT_EQ(0u, run.out.find(kBanner + "GPU info: ")) << run.out;
  EXPECT_TRUE(Contains(run.out, "\nOpenGL information:\n\n  Vendor                   : ")) << run.out;
  EXPECT_TRUE(Contains(run.out, "  Maximum Texture Img Units: ")) << run.out;
  EXPECT_FALSE(Contains(Log(), "Opened"));
}

TEST_F(Program, OpenGLInformationWithoutADisplayFails)
{
  NoDisplay noDisplay;
  Outcome run = Start({ "-print-gl-info" });
  EXPECT_EQ(1, run.exitCode);
  EXPECT_TRUE(Contains(run.err, "Unable to query OpenGL.")) << run.err;
}

TEST_F(Program, MissingRomSet)
{
  Outcome run = Start({ "missing.zip" });
  EXPECT_EQ(1, run.exitCode);
  EXPECT_EQ(kBanner, run.out);
  EXPECT_EQ("Error: Could not open 'missing.zip'.\n", run.err);
  EXPECT_FALSE(Contains(Log(), "Runtime configuration:"));
}

TEST_F(Program, MissingConfigurationFiles)
{
  std::filesystem::remove_all(dir.Path("Config"));
  Outcome run = Start({ "alpha.zip" });
  EXPECT_EQ(1, run.exitCode);
  EXPECT_EQ("Error: Unable to open 'Config/Velmorante.ini'. Configuration will not be loaded.\n"
            "Error: Failed to parse Config/Games.xml (XML_ERROR_FILE_NOT_FOUND).\n"
            "Error: Game and ROM set definitions could not be loaded! ROMs will not be detected.\n"
            "Error: No complete Model 3 games found in 'alpha.zip'.\n",
            run.err);
}

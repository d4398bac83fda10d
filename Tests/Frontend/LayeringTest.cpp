// Configuration layering with a small INI file, a definitions file and a ROM
// set made by the tests: defaults < "Global" < game section < command line,
// the game list, and which actions read the definitions and load the game.

#include "Frontend/Startup.h"
#include "Frontend/DefaultSettings.h"
#include "Util/ConfigBuilders.h"

#include "FrontendTestSupport.h"
#include "ROMs/RomTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using FrontendTest::Describe;
using RomTest::LogCapture;
using RomTest::TempDir;

namespace
{
  // Both games need a single file, in the same "crom" layout. Alpha has a version and beta has
  // none, so a printed list shows a title with and without the part in parentheses. The names
  // match the section names in kIni.
  const char kGamesXml[] =
    "<games>"
    "<game name=\"alpha\"><identity><title>Alpha Race</title><version>Rev. B</version></identity>"
    "<roms><region name=\"crom\" stride=\"4\" chunk_size=\"4\"><file name=\"alpha.bin\" offset=\"0\"/></region></roms></game>"
    "<game name=\"beta\"><identity><title>Beta Fighters</title></identity>"
    "<roms><region name=\"crom\" stride=\"4\" chunk_size=\"4\"><file name=\"beta.bin\" offset=\"0\"/></region></roms></game>"
    "</games>";

  // The sections overlap unevenly on purpose: alpha replaces SoundVolume, XResolution and
  // InputStart1 but leaves MusicVolume at 60, while beta replaces just MusicVolume. A wrong merge
  // order therefore changes at least one checked value. LogLevel is set to debug so that a result
  // of "info" proves the file's value was passed over.
  const char kIni[] =
    "; test configuration\n"
    "[ Global ]\n"
    "SoundVolume = 80\n"
    "MusicVolume = 60\n"
    "XResolution = 640\n"
    "LogLevel = debug\n"
    "InputStart1 = KEY_1\n"
    "\n"
    "[ alpha ]\n"
    "SoundVolume = 90\n"
    "XResolution = 800\n"
    "InputStart1 = KEY_S\n"
    "\n"
    "[ beta ]\n"
    "MusicVolume = 10\n";

  // The argv pointers refer to the strings in args, which is taken by value and lives until the
  // return, so parsing has to happen in here.
  ParsedCommandLine Parse(std::vector<std::string> args)
  {
    // Entry 0 is the program's name, as in a real argv; the arguments under test follow it.
    std::vector<const char *> argv{ "velmorante" };
    for (const std::string &arg : args)
      argv.push_back(arg.c_str());
    return ParseCommandLine(int(argv.size()), argv.data());
  }

  // Gives the setting as text with its type, such as "SoundVolume=s:80". A key that is not found
  // gives "SoundVolume missing", so a comparison fails with a readable message instead of
  // following a null pointer. The key may be a path such as "alpha/SoundVolume".
  std::string Setting(const Util::Config::Node &config, const std::string &key)
  {
    const Util::Config::Node *node = config.FindPath(key);
    return node ? Describe(*node) : key + " missing";
  }

  // A folder with the INI file, the definitions and alpha's ROM set.
  class Layering : public ::testing::Test
  {
  protected:
    // The INI file does not name the definitions file, so a test that needs the definitions passes
    // "-game-xml-file" or rewrites the INI first. Beta gets no ROM set, and alpha's single file
    // has 16 bytes, the region size checked after loading.
    void SetUp() override
    {
      RomTest::WriteFile(Ini(), kIni);
      RomTest::WriteFile(Xml(), kGamesXml);
      ASSERT_TRUE(RomTest::WriteZip(dir.Path("alpha.zip"), { { "alpha.bin", RomTest::Pattern(16, 1) } }));
    }

    std::string Ini() const { return dir.Path("Velmorante.ini"); }
    std::string Xml() const { return dir.Path("Games.xml"); }

    struct Outcome
    {
      // Empty when start-up is to go on, 0 when an action such as the game list has finished the
      // run, 1 when the game could not be loaded.
      std::optional<int> exitCode;
      std::string out;
      std::vector<std::string> errors;
      std::vector<std::string> info;
    };

    // Runs the layering once and collects what it returned, printed and logged. The merged
    // settings and the loaded game go to the fixture's runtime and state, which this helper does
    // not reset between two calls in one test.
    Outcome Layer(const std::vector<std::string> &args, const std::string &iniPath)
    {
      ParsedCommandLine cmd = Parse(args);
      FILE *out = tmpfile();
      // The capture must exist before the call below, and its messages are copied into the outcome
      // before it goes out of scope.
      LogCapture log;
      Outcome outcome;
      outcome.exitCode = Frontend::LayerConfiguration(runtime, state, cmd, iniPath, out);
      if (out)
      {
        // Goes back to the start of what was written; C also requires a repositioning call between
        // writing to a stream and reading from it.
        rewind(out);
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof(buffer), out)) > 0)
          outcome.out.append(buffer, n);
        fclose(out);
      }
      outcome.errors = log.Errors();
      outcome.info = log.Info();
      return outcome;
    }

    TempDir dir;
    Util::Config::Node runtime{ "Global" };
    Frontend::StartupState state;
  };
}

TEST_F(Layering, Precedence)
{
  Util::Config::Node fileTree("Global");
  ASSERT_EQ(OK, Util::Config::ReadINI(&fileTree, Ini()));
  // "-res" fills two settings, XResolution and YResolution, and "-true-hz" stores RefreshRate as a
  // float, which is why that row expects the type letter f and not s.
  ParsedCommandLine cmd = Parse({ "-music-volume=30", "-res=1024,768", "-true-hz" });
  const Util::Config::Node global = Frontend::MergeGlobalLayers(fileTree, cmd.config);

  // The alpha column shows why the command line is applied twice. XResolution is 640 in "Global"
  // and 1024 after the first pass; alpha's section would then make it 800, and the second pass
  // brings back 1024. SoundVolume, absent from the command line, stays at alpha's 90.
  struct Row
  {
    const char *key;
    std::string global;  // defaults, "Global", command line
    std::string alpha;   // then alpha's section and the command line again
  };
  const Row rows[] = {
    { "SoundVolume", "SoundVolume=s:80", "SoundVolume=s:90" },          // game over "Global"
    { "MusicVolume", "MusicVolume=s:30", "MusicVolume=s:30" },          // command line over "Global"
    { "XResolution", "XResolution=s:1024", "XResolution=s:1024" },      // command line over game and "Global"
    { "YResolution", "YResolution=s:768", "YResolution=s:768" },        // command line over defaults
    { "RefreshRate", "RefreshRate=f:57.524", "RefreshRate=f:57.524" },  // typed command-line value
    { "Throttle", "Throttle=b:1", "Throttle=b:1" },                     // default with its type
    { "WindowXPosition", "WindowXPosition=<none>", "WindowXPosition=<none>" },
    { "InputStart1", "InputStart1=s:KEY_1", "InputStart1=s:KEY_S" },    // keys beyond the defaults
    { "LogLevel", "LogLevel=s:info", "LogLevel=s:info" },               // the file's log settings never count
    { "LogOutput", "LogOutput=s:Velmorante.log", "LogOutput=s:Velmorante.log" },
  };
  const Util::Config::Node alpha = Frontend::MergeGameLayers(global, fileTree, "alpha", cmd.config);
  // An empty name, and below it a name without a section in the file, add nothing: both results
  // must match the global column.
  const Util::Config::Node none = Frontend::MergeGameLayers(global, fileTree, "", cmd.config);
  const Util::Config::Node unknown = Frontend::MergeGameLayers(global, fileTree, "gamma", cmd.config);
  for (const Row &row : rows)
  {
    SCOPED_TRACE(row.key);
    EXPECT_EQ(row.global, Setting(global, row.key));
    EXPECT_EQ(row.alpha, Setting(alpha, row.key));
    EXPECT_EQ(row.global, Setting(none, row.key));
    EXPECT_EQ(row.global, Setting(unknown, row.key));
  }
  // The merged node keeps the root key "Global" and does not take the name of the game's section.
  EXPECT_EQ("Global", alpha.Key());
  // Sections are never settings of the result.
  EXPECT_EQ(nullptr, global.FindPath("alpha"));
  EXPECT_EQ(nullptr, alpha.FindPath("beta"));
  // Beta's section says 10, but the command line's 30 is applied after it.
  EXPECT_EQ("MusicVolume=s:30", Setting(Frontend::MergeGameLayers(global, fileTree, "beta", cmd.config), "MusicVolume"));
  // Every default is there, in the defaults' order, the others after them.
  std::vector<std::string> keys;
  for (const Util::Config::Node &setting : alpha)
    keys.push_back(setting.Key());
  // 63 defaults plus the three settings without a default. A new default changes this count, the
  // index 62 of the last default and the offset 63 below.
  ASSERT_EQ(63u + 3u, keys.size());
  EXPECT_EQ("GameXMLFile", keys.front());
  EXPECT_EQ("DumpTextures", keys[62]);
  // LogLevel stands before InputStart1, as in the file, although its value is not the file's;
  // LogOutput, which the file does not have, comes last.
  EXPECT_EQ((std::vector<std::string>{ "LogLevel", "InputStart1", "LogOutput" }),
            std::vector<std::string>(keys.begin() + 63, keys.end()));
}

TEST_F(Layering, GameSectionThenCommandLineForALoadedGame)
{
  // The text of kIni ends inside beta's section, so the added setting needs its own header. This
  // second "Global" section adds to the first one: MusicVolume is still 60 below.
  RomTest::WriteFile(Ini(), std::string(kIni) + "[ Global ]\nGameXMLFile = " + Xml() + "\n");
  Outcome o = Layer({ dir.Path("alpha.zip"), "-sound-volume=5" }, Ini());
  EXPECT_FALSE(o.exitCode.has_value());
  EXPECT_TRUE(o.errors.empty()) << o.errors.front();
  EXPECT_EQ("", o.out);
  EXPECT_EQ("alpha", state.game.name);
  EXPECT_EQ("Alpha Race", state.game.title);
  EXPECT_EQ(16u, state.romSet.Get("crom").size);
  // SoundVolume goes from 80 to alpha's 90 and then to the command line's 5. XResolution stops at
  // alpha's 800, and MusicVolume keeps the 60 of "Global" because alpha does not set it.
  EXPECT_EQ("SoundVolume=s:5", Setting(runtime, "SoundVolume"));
  EXPECT_EQ("XResolution=s:800", Setting(runtime, "XResolution"));
  EXPECT_EQ("MusicVolume=s:60", Setting(runtime, "MusicVolume"));
  EXPECT_EQ("GameXMLFile=s:" + Xml(), Setting(runtime, "GameXMLFile"));
  // The file tree is kept whole for the input dialogue.
  EXPECT_EQ("SoundVolume=s:90", Setting(state.fileTree, "alpha/SoundVolume"));
  // The loader's own report.
  EXPECT_NE(std::find(o.info.begin(), o.info.end(), "alpha:"), o.info.end());
}

TEST_F(Layering, OnlyTheFirstRomSetIsLoaded)
{
  // The second archive does not exist, and trying to open it would log an error as in the next
  // test, so an empty error list shows that it was left alone.
  Outcome o = Layer({ dir.Path("alpha.zip"), dir.Path("missing.zip"), "-game-xml-file=" + Xml() }, Ini());
  EXPECT_FALSE(o.exitCode.has_value());
  EXPECT_TRUE(o.errors.empty()) << o.errors.front();
  EXPECT_EQ("alpha", state.game.name);
}

TEST_F(Layering, GameThatCannotBeLoaded)
{
  Outcome o = Layer({ dir.Path("missing.zip"), "-game-xml-file=" + Xml() }, Ini());
  EXPECT_EQ(std::optional<int>(1), o.exitCode);
  // Comparing the whole list also checks that no second error follows the first.
  EXPECT_EQ(std::vector<std::string>{ "Could not open '" + dir.Path("missing.zip") + "'." }, o.errors);
  EXPECT_EQ("", state.game.name);

  // An archive that holds no defined game.
  ASSERT_TRUE(RomTest::WriteZip(dir.Path("other.zip"), { { "other.bin", RomTest::Pattern(16, 1) } }));
  // This archive opens, but no definition asks for other.bin, so the failure comes from matching
  // the games and has a different message.
  o = Layer({ dir.Path("other.zip"), "-game-xml-file=" + Xml() }, Ini());
  EXPECT_EQ(std::optional<int>(1), o.exitCode);
  EXPECT_EQ(std::vector<std::string>{ "No complete Model 3 games found in '" + dir.Path("other.zip") + "'." }, o.errors);
}

TEST_F(Layering, GameListFromTheDefinitionsOfTheLayers)
{
  const std::string list = "Games defined in " + Xml() + ":\n"
                           "\n"
                           "    ROM Set         Title\n"
                           "    -------         -----\n"
                           "    alpha           Alpha Race (Rev. B)\n"
                           "    beta            Beta Fighters\n";

  // From the "Global" section.
  RomTest::WriteFile(Ini(), std::string("GameXMLFile = ") + Xml() + "\n");
  // The INI now has no section header at all; a setting ahead of the first header counts as
  // "Global".
  Outcome o = Layer({ "-print-games" }, Ini());
  EXPECT_EQ(std::optional<int>(0), o.exitCode);
  EXPECT_EQ(list, o.out);
  EXPECT_TRUE(o.errors.empty());

  // The command line wins; a ROM set given too is not loaded.
  RomTest::WriteFile(Ini(), "GameXMLFile = nowhere.xml\n");
  o = Layer({ "-print-games", dir.Path("alpha.zip"), "-game-xml-file=" + Xml() }, Ini());
  EXPECT_EQ(std::optional<int>(0), o.exitCode);
  EXPECT_EQ(list, o.out);
  EXPECT_TRUE(o.errors.empty());
  // Loading alpha would have logged its "alpha:" report, so an empty list shows that the archive
  // was not loaded.
  EXPECT_TRUE(o.info.empty());
  EXPECT_EQ("", state.game.name);

  // A definitions file that cannot be read: the loader says why.
  o = Layer({ "-print-games" }, Ini());
  // Unreadable definitions do not make this action fail: it prints the headings with "No games
  // defined.", returns 0 and leaves the reason to the log.
  EXPECT_EQ(std::optional<int>(0), o.exitCode);
  EXPECT_EQ("Games defined in nowhere.xml:\n\n    ROM Set         Title\n    -------         -----\nNo games defined.\n", o.out);
  EXPECT_FALSE(o.errors.empty());
}

TEST_F(Layering, WithoutConfigurationFileOrGame)
{
  // Only an input action: the definitions are not read (the default file
  // does not exist here) and no game is loaded.
  Outcome o = Layer({ "-print-inputs", "-no-sound" }, dir.Path("absent.ini"));
  EXPECT_FALSE(o.exitCode.has_value());
  // A missing INI file is reported as an error, yet start-up goes on with the defaults and the
  // command line.
  EXPECT_EQ(std::vector<std::string>{ "Unable to open '" + dir.Path("absent.ini") + "'. Configuration will not be loaded." },
            o.errors);
  EXPECT_EQ("", state.game.name);
  std::vector<std::string> expected;
  for (const Util::Config::Node &setting : BuildDefaultSettings())
    expected.push_back(Describe(setting));
  // Index 12 is the place of EmulateSound among the defaults, so a default inserted before it
  // moves this index. "-no-sound" changes the value in place and keeps its boolean type.
  expected[12] = "EmulateSound=b:0";
  expected.push_back("LogOutput=s:Velmorante.log");
  expected.push_back("LogLevel=s:info");
  EXPECT_EQ(expected, FrontendTest::DescribeAll(runtime));
}

// A name is padded to nine characters and seven spaces follow, so titles start 16 columns after
// the name does. "a" gets 8 + 7 spaces and "ninechars" 0 + 7; "tenletters" is not cut, and its
// title moves one column to the right.
TEST(GameList, NamesPaddedToNineCharacters)
{
  std::map<std::string, Game> games;
  auto add = [&games](const std::string &name, const std::string &title, const std::string &version) {
    Game g;
    g.name = name;
    g.title = title;
    g.version = version;
    games[name] = g;
  };
  add("a", "One", "");
  add("ninechars", "Nine", "Japan");
  add("tenletters", "Ten", "");
  EXPECT_EQ("Games defined in x.xml:\n"
            "\n"
            "    ROM Set         Title\n"
            "    -------         -----\n"
            "    a               One\n"
            "    ninechars       Nine (Japan)\n"
            "    tenletters       Ten\n",
            Frontend::GameListText("x.xml", games));
  EXPECT_EQ("Games defined in x.xml:\n\n    ROM Set         Title\n    -------         -----\nNo games defined.\n",
            Frontend::GameListText("x.xml", {}));
}

TEST(RuntimeConfiguration, LoggedSettingBySetting)
{
  Util::Config::Node config = BuildDefaultSettings();
  // Replaces the empty default in place, so the number and order of the settings stay the same.
  config.Set("WindowYPosition", int(-5));
  LogCapture log;
  Frontend::LogRuntimeConfiguration(config);
  const std::vector<std::string> &info = log.Info();
  ASSERT_EQ(63u + 2u, info.size());
  EXPECT_EQ("Runtime configuration:", info.front());
  EXPECT_EQ("  GameXMLFile=Config/Games.xml", info[1]);
  EXPECT_EQ("  MultiThreaded=1", info[3]);
  // A setting without a value is logged as "<empty>", and the log lines carry no type letter.
  EXPECT_EQ("  WindowXPosition=<empty>", info[28]);
  EXPECT_EQ("  WindowYPosition=-5", info[29]);
  EXPECT_EQ("  RefreshRate=60", info[37]);
  EXPECT_EQ("  DumpTextures=0", info[63]);
  EXPECT_EQ("", info.back());
}

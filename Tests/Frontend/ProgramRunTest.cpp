// The built program running a game end to end on a private X display (on
// Windows the desktop), with SDL's disk audio driver: a tiny PowerPC game
// (Programs/nvram.s, assembled by the build) packed into a ZIP with its
// definitions file, run for a few seconds and ended by its exit key or by the
// host's request to quit. The keys go to the program's window as X events (on
// Windows as window messages); the log, standard output, the
// save state and the NVRAM file (the game keeps its records in backup RAM)
// are checked between runs. Runs show their frame rate in the title, which
// tells the test that frames are running.

#include "Frontend/FrontendTestSupport.h"
#include "Frontend/ProgramRunSupport.h"
#include "Graphics/XvfbFixture.h"
#include "ROMs/RomTestSupport.h"
#include "Util/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using RomTest::TempDir;

namespace
{
  using FrontendTest::Blocks;
  using FrontendTest::CRunningProgram;
  using FrontendTest::CWindowKeys;
  using FrontendTest::Key;
  using FrontendTest::LE32;
  using FrontendTest::PressUntil;
  using FrontendTest::ScopedEnv;
  using FrontendTest::WaitFor;

  const char kGamesXml[] =
    "<games>"
    "<game name=\"testgame\"><identity><title>Test Game</title><manufacturer>Tester</manufacturer>"
    "<year>1999</year></identity><hardware><stepping>2.1</stepping>"
    "<inputs><input type=\"common\"/></inputs></hardware>"
    "<roms><region name=\"crom\" stride=\"4\" chunk_size=\"4\"><file name=\"testgame.crom\" offset=\"0\"/>"
    "</region></roms></game>"
    "</games>";

  bool Contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

  // The assembled game, padded to the megabyte below 4 GB where the
  // processor starts; empty when the PowerPC tools were missing.
  std::string GameProgram()
  {
#ifdef FRONTEND_TEST_PROGRAM_DIR
    std::ifstream file(std::string(FRONTEND_TEST_PROGRAM_DIR) + "/nvram.bin", std::ios::binary);
    std::string program((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (program.empty() || program.size() > 0x100000)
      return {};
    program.resize(0x100000, '\0');
    return program;
#else
    return {};
#endif
  }

  // The game's records in the backup RAM of an NVRAM file's block (host-order
  // 32-bit words).
  struct Records
  {
    uint32_t magic = 0;
    uint32_t starts = 0;
    uint32_t vblanks = 0;
  };

  std::optional<Records> ReadRecords(const std::string &nvramFile)
  {
    const auto blocks = Blocks(nvramFile);
    const auto it = blocks.find("Backup RAM");
    if (it == blocks.end() || it->second.size() < 12)
      return std::nullopt;
    return Records{ LE32(it->second, 0), LE32(it->second, 4), LE32(it->second, 8) };
  }

  class ProgramRun : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      program = GameProgram();
      if (program.empty())
        GTEST_SKIP() << "The PowerPC tools were missing: no test game";
      std::string error;
      if (!FrontendTest::AcquireProgramDisplay(display, error))
        GTEST_SKIP() << error;
      ASSERT_FALSE(dir.Root().empty());
      for (const char *folder : { "Config", "Assets", "NVRAM", "Saves" })
        std::filesystem::create_directory(dir.Path(folder));
      RomTest::WriteFile(dir.Path("Config/Games.xml"), kGamesXml);
      RomTest::WriteFile(dir.Path("Config/Velmorante.ini"), "[ Global ]\nInputSystem = sdl\n");
      for (const char *name : { "p1crosshair.bmp", "p2crosshair.bmp" })
        std::filesystem::copy_file(std::string(VELMORANTE_SOURCE_DIR) + "/Assets/" + name,
                                   dir.Path(std::string("Assets/") + name));
      ASSERT_TRUE(RomTest::WriteZip(dir.Path("testgame.zip"), { { "testgame.crom", program } }));

      env = FrontendTest::ProgramVideoEnv(display);
      env.emplace_back("SDL_AUDIODRIVER", "disk");
      env.emplace_back("SDL_DISKAUDIOFILE", dir.Path("audio.raw"));
      // Mesa's driver is unloaded when the display closes, so what it leaves
      // behind cannot be traced to a library at exit: no leak check for the
      // program.
      env.emplace_back("ASAN_OPTIONS", "detect_leaks=0");
    }

    std::string Log() const { return RomTest::ReadFile(dir.Path("Velmorante.log")); }
    std::string NVRAM() const { return RomTest::ReadFile(dir.Path("NVRAM/testgame.nv")); }

    // Starts the game and waits for its window. A game run with "-show-fps"
    // is waited for until its title shows a frame rate: then it has run
    // frames for a second.
    CWindowKeys::WindowId StartGame(std::optional<CRunningProgram> &run, CWindowKeys &x,
                                    const std::vector<std::string> &args,
                                    const std::string &title = "Velmorante - Test Game - ")
    {
      return StartProgram(run, x, dir.Root(), args, title);
    }

    // Answers a dialogue prompt with the key until `done` holds (or 60 s).
    // The dialogue reads a key only once it is released, and ignores for the
    // whole prompt a key already down when it starts reading: a press that
    // reaches a busy program before its first look at the keyboard is never
    // taken. So after each try an unused key (x) is tapped, which the
    // dialogue reads and discards, starting a fresh read.
    bool TapUntil(CWindowKeys &x, CWindowKeys::WindowId window, Key key, const std::function<bool()> &done)
    {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      auto tap = [&](Key k) {
        x.SendKey(window, k, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        x.SendKey(window, k, false);
      };
      while (std::chrono::steady_clock::now() < deadline)
      {
        tap(key);
        if (WaitFor(3, done))
          return true;
        tap(Key::X);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
      }
      return false;
    }

    std::string program;
    std::string display;
    TempDir dir;
    std::vector<std::pair<const char *, std::string>> env;
  };
}

TEST_F(ProgramRun, GameRunsSavesAndKeepsItsNVRAM)
{
  std::vector<std::unique_ptr<ScopedEnv>> scoped;
  for (const auto &[name, value] : env)
    scoped.push_back(std::make_unique<ScopedEnv>(name, value));
  CWindowKeys x(display);
  ASSERT_TRUE(x.Open());

  // First run: no NVRAM file yet. A save state, then the exit key.
  {
    std::optional<CRunningProgram> run;
    const CWindowKeys::WindowId window = StartGame(run, x, { "testgame.zip", "-show-fps" });
    ASSERT_NE(CWindowKeys::WindowId{}, window);
    EXPECT_TRUE(PressUntil(x, window, Key::F5, [&] { return Contains(run->Out(), "Saved state to 'Saves/testgame.st0'.\n"); }))
      << run->Out() << run->Err();
    EXPECT_TRUE(PressUntil(x, window, Key::Escape, [&] { return !run->Running(); })) << run->Err();
    EXPECT_EQ(0, run->Wait(30).value_or(-2)) << run->Err();
    const std::string out = run->Out();
    EXPECT_TRUE(Contains(out, "    Title:          Test Game\n")) << out;
    EXPECT_TRUE(Contains(out, "GPU info: ")) << out;
    EXPECT_FALSE(Contains(run->Err(), "Error")) << run->Err();
    EXPECT_FALSE(Contains(run->Err(), "runtime error")) << run->Err();
  }
  // The sound went to the disk driver's file.
  EXPECT_GT(std::filesystem::file_size(dir.Path("audio.raw")), 0u);
  std::string log = Log();
  EXPECT_TRUE(Contains(log, "[Info]    InputSystem=sdl\n")) << log;
  EXPECT_TRUE(Contains(log, "[Info]  OpenGL information:\n")) << log;
  EXPECT_TRUE(Contains(log, "[Info]  Program terminated normally.\n")) << log;
  EXPECT_FALSE(Contains(log, "[Error]")) << log;

  // The NVRAM file: its first block, then the game's records.
  std::string nvram = NVRAM();
  const std::string firstBlock = std::string("Velmorante NVRAM State\0Velmorante Version 0.3a-WIP\0", 51) +
                                 std::string("\0\0\0\0testgame\0", 13);
  ASSERT_GE(nvram.size(), 12 + firstBlock.size());
  EXPECT_EQ(12 + firstBlock.size(), LE32(nvram, 0));
  EXPECT_EQ(firstBlock, nvram.substr(12, firstBlock.size()));
  std::optional<Records> records = ReadRecords(nvram);
  ASSERT_TRUE(records);
  EXPECT_EQ(0x564C4D52u, records->magic);
  EXPECT_EQ(1u, records->starts);
  EXPECT_GT(records->vblanks, 0u);
  const uint32_t firstVblanks = records->vblanks;

  const std::string state = RomTest::ReadFile(dir.Path("Saves/testgame.st0"));
  const auto stateBlocks = Blocks(state);
  ASSERT_TRUE(stateBlocks.count("Velmorante Save State"));
  EXPECT_EQ(std::string("\3\0\0\0testgame\0", 13), stateBlocks.at("Velmorante Save State"));
  EXPECT_TRUE(stateBlocks.count("PowerPC"));

  // Second run: the NVRAM file is loaded, so the game counts a second start;
  // the host's request to quit ends it normally.
  {
    std::optional<CRunningProgram> run;
    ASSERT_NE(CWindowKeys::WindowId{}, StartGame(run, x, { "testgame.zip", "-show-fps" }));
    run->RequestQuit();
    EXPECT_EQ(0, run->Wait(60).value_or(-2)) << run->Err();
  }
  EXPECT_TRUE(Contains(Log(), "[Info]  Program terminated normally.\n"));
  records = ReadRecords(NVRAM());
  ASSERT_TRUE(records);
  EXPECT_EQ(2u, records->starts);
  EXPECT_GT(records->vblanks, firstVblanks);

  // Third run from the save state: the game goes on from where it was saved
  // in its first run, so its start count is that run's again.
  {
    std::optional<CRunningProgram> run;
    ASSERT_NE(CWindowKeys::WindowId{}, StartGame(run, x, { "testgame.zip", "-show-fps", "-load-state=Saves/testgame.st0" }));
    run->RequestQuit();
    EXPECT_EQ(0, run->Wait(60).value_or(-2)) << run->Err();
    EXPECT_TRUE(Contains(run->Out(), "Loaded state from 'Saves/testgame.st0'.\n")) << run->Out();
  }
  records = ReadRecords(NVRAM());
  ASSERT_TRUE(records);
  EXPECT_EQ(1u, records->starts);

  // Fourth run from the save state with the processor's block cut short by a
  // byte: the state is refused whole and not announced as loaded; the game
  // runs on from reset with its NVRAM (a second start).
  {
    std::string damaged = state;
    size_t pos = 0;
    while (pos + 12 <= damaged.size() && damaged.compare(pos + 12, 8, std::string("PowerPC\0", 8)) != 0)
      pos += LE32(damaged, pos);
    ASSERT_LT(pos + 12, damaged.size());
    const uint32_t length = LE32(damaged, pos);
    damaged.erase(pos + length - 1, 1);
    for (int i = 0; i < 4; i++)
      damaged[pos + size_t(i)] = char(uint8_t((length - 1) >> (8 * i)));
    RomTest::WriteFile(dir.Path("Saves/damaged.st0"), damaged);

    std::optional<CRunningProgram> run;
    ASSERT_NE(CWindowKeys::WindowId{}, StartGame(run, x, { "testgame.zip", "-show-fps", "-load-state=Saves/damaged.st0" }));
    run->RequestQuit();
    EXPECT_EQ(0, run->Wait(60).value_or(-2)) << run->Err();
    EXPECT_FALSE(Contains(run->Out(), "Loaded state")) << run->Out();
  }
  log = Log();
  EXPECT_TRUE(Contains(log, "Unable to load PowerPC state. Save state file is corrupt.\n")) << log;
  EXPECT_TRUE(Contains(log, "Unable to load state from 'Saves/damaged.st0'.\n")) << log;
  records = ReadRecords(NVRAM());
  ASSERT_TRUE(records);
  EXPECT_EQ(2u, records->starts);
}

TEST_F(ProgramRun, ScreenshotActionWritesTheWindowsPicture)
{
  std::vector<std::unique_ptr<ScopedEnv>> scoped;
  for (const auto &[name, value] : env)
    scoped.push_back(std::make_unique<ScopedEnv>(name, value));
  CWindowKeys x(display);
  ASSERT_TRUE(x.Open());

  std::optional<CRunningProgram> run;
  const CWindowKeys::WindowId window = StartGame(run, x, { "testgame.zip", "-show-fps" });
  ASSERT_NE(CWindowKeys::WindowId{}, window);
  // The screenshot action, Alt+S, then the exit key.
  const std::string created = "Screenshot created: ";
  x.SendKey(window, Key::Alt, true);
  const bool shot = PressUntil(x, window, Key::S, [&] { return Contains(run->Out(), created); });
  x.SendKey(window, Key::Alt, false);
  EXPECT_TRUE(shot) << run->Out() << run->Err();
  EXPECT_TRUE(PressUntil(x, window, Key::Escape, [&] { return !run->Running(); })) << run->Err();
  EXPECT_EQ(0, run->Wait(30).value_or(-2)) << run->Err();

  // The picture of the window as the program reported it: a BMP of the
  // window's 496x384 pixels, 32 bits each, rows bottom-up, every pixel the
  // opaque black the test game leaves on the screen.
  const std::string out = run->Out();
  const size_t at = out.find(created);
  ASSERT_NE(std::string::npos, at) << out;
  const size_t end = out.find('\n', at);
  const std::string name = out.substr(at + created.size(), end - at - created.size());
  EXPECT_EQ(0u, name.rfind("Screenshot_", 0)) << name;
  const std::string picture = RomTest::ReadFile(dir.Path(name));
  const uint32_t header = 122, width = 496, height = 384;
  ASSERT_EQ(header + width * height * 4, picture.size()) << name;
  EXPECT_EQ("BM", picture.substr(0, 2));
  EXPECT_EQ(picture.size(), LE32(picture, 2));
  EXPECT_EQ(header, LE32(picture, 10));
  EXPECT_EQ(width, LE32(picture, 18));
  EXPECT_EQ(height, LE32(picture, 22));
  EXPECT_EQ(32u, LE32(picture, 28) & 0xFFFF);
  std::map<uint32_t, size_t> colours;
  for (size_t i = header; i < picture.size(); i += 4)
    colours[LE32(picture, i)]++;
  EXPECT_EQ((std::map<uint32_t, size_t>{ { 0xFF000000u, size_t(width) * height } }), colours);
  EXPECT_TRUE(Contains(Log(), "[Info]  Program terminated normally.\n"));
}

TEST_F(ProgramRun, StartUpFailuresEndWithOne)
{
  std::vector<std::unique_ptr<ScopedEnv>> scoped;
  for (const auto &[name, value] : env)
    scoped.push_back(std::make_unique<ScopedEnv>(name, value));

  struct Case
  {
    const char *what;
    std::vector<std::string> args;
    std::function<void()> prepare;
    std::string error;
  };
  const Case cases[] = {
    { "missing crosshair bitmap", { "testgame.zip" },
      [this] { std::filesystem::remove(dir.Path("Assets/p2crosshair.bmp")); },
      "Error: Unable to load bitmap crosshair texture\n" },
    { "unknown input system", { "testgame.zip", "-input-system=SDL" }, [] {}, "Error: Unknown input system: SDL\n" },
#ifndef _WIN32
    // (On Windows it starts the program.)
    { "Windows input system", { "testgame.zip", "-input-system=dinput" }, [] {},
      "Error: Input system 'dinput' needs the Windows input services, which this build does not have; use 'sdl'.\n" },
#endif
    { "unknown outputs", { "testgame.zip", "-outputs=lamps" }, [] {}, "Error: Unknown outputs: lamps\n" },
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.what);
    for (const char *name : { "p1crosshair.bmp", "p2crosshair.bmp" })
      TestSupport::CopyOver(std::string(VELMORANTE_SOURCE_DIR) + "/Assets/" + name,
                            dir.Path(std::string("Assets/") + name));
    c.prepare();
    CRunningProgram run(VELMORANTE_PROGRAM, dir.Root(), c.args);
    EXPECT_EQ(1, run.Wait(60).value_or(-2));
    EXPECT_TRUE(Contains(run.Err(), c.error)) << run.Err();
    const std::string log = Log();
    EXPECT_TRUE(Contains(log, "[Info]  Program terminated due to an error.\n")) << log;
    // Nothing ran, so nothing was saved.
    EXPECT_FALSE(std::filesystem::exists(dir.Path("NVRAM/testgame.nv")));
  }
}

TEST_F(ProgramRun, PrintInputs)
{
  std::vector<std::unique_ptr<ScopedEnv>> scoped;
  for (const auto &[name, value] : env)
    scoped.push_back(std::make_unique<ScopedEnv>(name, value));
  CRunningProgram run(VELMORANTE_PROGRAM, dir.Root(), { "-print-inputs" });
  EXPECT_EQ(0, run.Wait(60).value_or(-2)) << run.Err();
  const std::string out = run.Out();
  EXPECT_TRUE(Contains(out, "Input Assignments\n")) << out;
  EXPECT_TRUE(Contains(out, "Input System: SDL\n")) << out;
  EXPECT_TRUE(Contains(Log(), "[Info]  Program terminated normally.\n"));
}

TEST_F(ProgramRun, ConfigureInputs)
{
  std::vector<std::unique_ptr<ScopedEnv>> scoped;
  for (const auto &[name, value] : env)
    scoped.push_back(std::make_unique<ScopedEnv>(name, value));
  CWindowKeys x(display);
  ASSERT_TRUE(x.Open());

  // Without a game: the dialogue over every input, finished with 'q', saves
  // the mappings into "Global" and ends the program.
  {
    std::optional<CRunningProgram> run;
    const CWindowKeys::WindowId window = StartGame(run, x, { "-config-inputs" }, "Velmorante - Configuring Default Inputs...");
    ASSERT_NE(CWindowKeys::WindowId{}, window);
    // The dialogue reads keys once it shows its first prompt.
    EXPECT_TRUE(WaitFor(60, [&] { return Contains(run->Out(), "/q/Esc? "); })) << run->Out();
    EXPECT_TRUE(TapUntil(x, window, Key::Q, [&] { return !run->Running(); })) << run->Out();
    EXPECT_EQ(0, run->Wait(30).value_or(-2)) << run->Err();
  }
  std::string ini = RomTest::ReadFile(dir.Path("Config/Velmorante.ini"));
  EXPECT_EQ(0u, ini.find(";\n; Velmorante Configuration File\n;\n")) << ini;
  EXPECT_TRUE(Contains(ini, "InputSystem = sdl")) << ini;
  EXPECT_TRUE(Contains(ini, "InputCoin1")) << ini;
  EXPECT_FALSE(Contains(ini, "[ testgame ]")) << ini;

  // With a game: its own section is made, then the game runs.
  {
    std::optional<CRunningProgram> run;
    const CWindowKeys::WindowId window =
      StartGame(run, x, { "-config-inputs", "testgame.zip" }, "Velmorante - Configuring Inputs for: Test Game");
    ASSERT_NE(CWindowKeys::WindowId{}, window);
    EXPECT_TRUE(WaitFor(60, [&] { return Contains(run->Out(), "/q/Esc? "); })) << run->Out();
    EXPECT_TRUE(TapUntil(x, window, Key::Q, [&] {
      return x.FindByTitle("Velmorante - Test Game", run->ProcessId()) != CWindowKeys::WindowId{} || !run->Running();
    }));
    EXPECT_TRUE(PressUntil(x, window, Key::Escape, [&] { return !run->Running(); })) << run->Err();
    EXPECT_EQ(0, run->Wait(30).value_or(-2)) << run->Err();
  }
  ini = RomTest::ReadFile(dir.Path("Config/Velmorante.ini"));
  EXPECT_TRUE(Contains(ini, "[ testgame ]")) << ini;
  EXPECT_TRUE(Contains(ini.substr(ini.find("[ testgame ]")), "InputStart1")) << ini;
  EXPECT_TRUE(std::filesystem::exists(dir.Path("NVRAM/testgame.nv")));
}

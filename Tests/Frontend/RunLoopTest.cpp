// The run of a game against a recording board, a recording host and the real
// input set over the scripted back end: the order of set-up, the frame loop,
// the user-interface actions in their order of precedence, pausing with its
// muted audio, full screen, volumes, crosshairs, state files, the frame
// limiter on a fake counter, the frame-rate title and the exit sequence.

#include "Frontend/RunLoop.h"

#include "Fakes/FakeInputSystem.h"
#include "Fakes/FakeRender3D.h"
#include "Frontend/DefaultSettings.h"
#include "Frontend/FakeEmulator.h"
#include "Frontend/StateFiles.h"
#include "Inputs/Inputs.h"
#include "Model3/FakeRender2D.h"
#include "ROMs/ROMSet.h"
#include "Util/Outputs.h"
#include "Util/RecordingLogger.h"
#include "Util/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Frontend;

namespace
{
  using Calls = std::vector<std::string>;

  // Records what the loop asks of the host into the board's call list, so
  // that the two interleave in one order. The counter runs at 1 MHz and
  // moves on by `ticksPerRead` at every read and by the time slept.
  class FakeRunHost : public IRunHost
  {
  public:
    // The host keeps a reference to the board's own list, so the board has to live at least as
    // long as the host. Clearing the list or assigning a new board leaves the reference valid,
    // because the vector object itself stays where it is.
    explicit FakeRunHost(Calls &log) : m_log(log) {}

    void SetWindowTitle(const std::string &title) override
    {
      m_log.push_back("Title " + title);
      titles.push_back(title);
    }
    void SetWindowSize(unsigned w, unsigned h) override { m_log.push_back(Size("WindowSize", w, h)); }
    void SetWindowPosition(std::optional<int> x, std::optional<int> y) override
    {
      m_log.push_back("Position " + (x ? std::to_string(*x) : std::string("centre")) + "," +
                      (y ? std::to_string(*y) : std::string("centre")));
    }
    void RemoveWindowBorder() override { m_log.push_back("Borderless"); }
    bool SetCustomFullScreenMode(unsigned w, unsigned h) override
    {
      m_log.push_back(Size("CustomMode", w, h));
      return true;
    }
    // The request is recorded before the result is given, so a switch that fails still shows up in
    // the call list. Tests of the failure path rely on seeing it as the last thing tried.
    Result SetFullScreen(bool fullScreen) override
    {
      m_log.push_back(fullScreen ? "FullScreen" : "Windowed");
      return fullScreenResult;
    }
    Result ResizeScreen(DisplayGeometry &g, bool keepAspect) override
    {
      // Only the offsets are set; the resolution stays as the loop asked for it, so the size
      // recorded here turns up again in "CreateRenderers".
      m_log.push_back(Size(keepAspect ? "Resize keep" : "Resize stretch", g.xRes, g.yRes));
      // As the window does for a 496:384 request.
      g.xOffset = g.yOffset = 0;
      return OK;
    }
    void ReportGLInfo() override { m_log.push_back("GLInfo"); }
    void SetCrosshairOverlay(uint32_t flags, const CInputs *inputs, const DisplayGeometry *) override
    {
      // A null `inputs` is recorded as "Crosshairs none", whatever the flags. The loop sends it at
      // set-up for a game without guns and again as the last call of every ending tested here, so
      // the overlay keeps no pointer to the inputs after the run.
      m_log.push_back(inputs ? "Crosshairs " + std::to_string(flags) : "Crosshairs none");
    }
    void SetAudioLayout(GameAudioType layout) override { m_log.push_back("AudioLayout " + std::to_string(int(layout))); }
    Result OpenAudio(const Util::Config::Node &) override
    {
      m_log.push_back("OpenAudio");
      return openAudioResult;
    }
    void EnableAudio(bool enable) override { m_log.push_back(enable ? "Unmute" : "Mute"); }
    void CloseAudio() override { m_log.push_back("CloseAudio"); }

    Result CreateRenderers(const Game &, const DisplayGeometry &g) override
    {
      m_log.push_back(Size("CreateRenderers", g.xRes, g.yRes));
      // On failure nothing is made and nothing is counted, so both pointers stay null and
      // `renderersMade` counts only complete pairs.
      if (createRenderersResult != OK)
        return FAIL;
      render2D = std::make_unique<FakeRender2D>();
      render3D = std::make_unique<FakeRender3D>();
      ++renderersMade;
      return OK;
    }
    void DeleteRenderers() override
    {
      m_log.push_back("DeleteRenderers");
      // Resetting an empty pointer does nothing, so deleting twice or before any creation would be
      // harmless here; the call list is what shows whether the loop did so.
      render2D.reset();
      render3D.reset();
    }
    // The caller borrows these pointers. They are null before CreateRenderers() and after
    // DeleteRenderers(), so a test that looks at them after a run sees null.
    IRender2D *Render2D() override { return render2D.get(); }
    IRender3D *Render3D() override { return render3D.get(); }

    uint64_t CounterFrequency() override { return kFrequency; }
    uint64_t Counter() override
    {
      // Time has to move on at a read, or a loop that busy-waits for a deadline would never end.
      // With 10 ticks a read, waiting out the last 1000 ticks takes about 100 reads.
      now += ticksPerRead;
      return now;
    }
    void Delay(uint32_t ms) override
    {
      m_log.push_back("Delay " + std::to_string(ms));
      delays.push_back(ms);
      // Milliseconds become ticks: Delay(10) adds 10 * 1000000 / 1000 = 10000. The product is
      // taken in 64 bits before the division, so nothing is lost to rounding.
      now += uint64_t(ms) * kFrequency / 1000;
    }
    void WriteScreenshot() override { m_log.push_back("Screenshot"); }

    // One tick is one microsecond, so differences of `now` in the tests can be read directly as
    // microseconds.
    static constexpr uint64_t kFrequency = 1000000;
    uint64_t now = 1000;
    uint64_t ticksPerRead = 10;
    std::vector<uint32_t> delays;
    std::vector<std::string> titles;
    // These three results are what a test sets to make one step of set-up, or a later switch,
    // fail. They keep their value until set again, also across runs.
    Result fullScreenResult = OK;
    Result openAudioResult = OK;
    Result createRenderersResult = OK;
    std::unique_ptr<FakeRender2D> render2D;
    std::unique_ptr<FakeRender3D> render3D;
    // Never set back, so it counts over all the runs of one test: 1 after set-up, and one more for
    // each change between window and full screen.
    int renderersMade = 0;

  private:
    static std::string Size(const char *what, unsigned w, unsigned h)
    {
      return std::string(what) + " " + std::to_string(w) + "x" + std::to_string(h);
    }

    Calls &m_log;
  };

  // Keeps each output sent with its new value, in order, and drops the middle argument. A test can
  // then compare the whole sequence as pairs.
  class RecordingOutputs : public COutputs
  {
  public:
    bool Initialize() override { return true; }
    void Attached() override {}
    std::vector<std::pair<int, int>> sent;

  protected:
    void SendOutput(int output, uint8_t, uint8_t value) override { sent.emplace_back(output, value); }
  };

  // The loop with its parts, in a scratch working folder with NVRAM/ and
  // Saves/.
  class RunLoop : public ::testing::Test
  {
  protected:
    // The members are built in the order of their declaration, not of this list: `board` has to
    // come before `host`, which refers to its call list, and `system` before `inputs`, which is
    // given its address.
    RunLoop() : config(BuildDefaultSettings()), host(board.calls), inputs(&system)
    {
      game.name = "testgame";
      game.title = "Test Game";
      // One empty region is enough to show that the loop empties the ROM set after loading the
      // board. Later runs in the same test start with the set already empty.
      romSet.rois["crom"] = ROM();
    }

    void SetUp() override
    {
      ASSERT_FALSE(dir.Root().empty());
      // The loop uses the relative paths NVRAM/ and Saves/, so the test has to run inside the
      // scratch folder. The old folder is remembered because the working folder belongs to the
      // whole process and would otherwise stay changed for the next test.
      ASSERT_NE(nullptr, getcwd(oldDir, sizeof(oldDir)));
      ASSERT_EQ(0, chdir(dir.Root().c_str()));
      std::filesystem::create_directory("NVRAM");
      std::filesystem::create_directory("Saves");
      // The save slot lives outside the fixture and outlasts a run, so it is set back both before
      // and after each test. Otherwise a test that ends in slot 1 would change the file names the
      // next one expects.
      SetSaveSlot(0);
      ASSERT_TRUE(inputs.Initialize());
    }

    void TearDown() override
    {
      SetSaveSlot(0);
      ASSERT_EQ(0, chdir(oldDir));
    }

    // One poll per entry: the keys held during that poll. Escape follows the
    // last entry (held for one poll), so the run ends there.
    void Keys(const std::vector<std::vector<const char *>> &polls)
    {
      // Starts from an empty script, so entries that an earlier run did not reach cannot leak into
      // this one. As each frame ends with one poll, n entries give n + 1 frames, the last one
      // ended by Escape.
      system.script.clear();
      for (const auto &keys : polls)
        system.ThenKeys(keys);
      system.ThenKeys({ "ESCAPE" });
    }

    // Runs the game; what it printed is kept in `printed`.
    Result Run()
    {
      // Every run starts with every key up, as a fresh program's does.
      std::deque<FakeInputSystem::Step> script;
      // The script is set aside while one poll is made with all keys up. Were it left in place,
      // that poll would use up its first entry and every test would be one frame out. The swap
      // below puts it back untouched.
      script.swap(system.script);
      system.ReleaseAllKeys();
      inputs.Poll(nullptr, 0, 0, 496, 384);
      script.swap(system.script);
      // The priming poll must not count, since `quitAtPoll` and the check against the limit are
      // meant from the first poll of the run.
      system.polls = 0;

      // Captures standard output only; what goes to the log is taken by a CLogCapture in the tests
      // that need it.
      TestSupport::CaptureFd out(1);
      const Result result = RunEmulation(game, romSet, board, inputs, outputs, config, host);
      printed = out.Text();
      // The run ended where the script said, not at the fake's poll limit.
      EXPECT_LT(system.polls, 1000);
      return result;
    }

    // The calls from the first frame's poll on: what each frame did.
    Calls AfterFirstFrame() const
    {
      // The first "RunFrame" itself is left out, and a run that never reached a frame gives an
      // empty list. Tests with several runs clear the board's calls in between, or this would find
      // the first frame of the oldest run.
      const auto first = std::find(board.calls.begin(), board.calls.end(), "RunFrame");
      Calls after(first == board.calls.end() ? board.calls.end() : first + 1, board.calls.end());
      // Sleeps depend on how much of the period is left, not on the action under test, so they are
      // dropped here; the limiter's tests look at `host.delays` instead.
      after.erase(std::remove_if(after.begin(), after.end(),
                                 [](const std::string &c) { return c.rfind("Delay", 0) == 0; }),
                  after.end());
      return after;
    }

    // The order matters: the threads stop before the NVRAM is written, and the board is given null
    // renderers before the real ones are deleted, so that it never holds pointers to deleted
    // objects. One test counts on this list having six entries.
    static Calls ExitSequence()
    {
      return { "PauseThreads", "SaveNVRAM", "CloseAudio", "AttachRenderers", "DeleteRenderers", "Crosshairs none" };
    }

    static Calls Then(Calls a, const Calls &b)
    {
      a.insert(a.end(), b.begin(), b.end());
      return a;
    }

    TestSupport::TempDir dir;
    char oldDir[4096] = {};
    Util::Config::Node config;
    FakeEmulator board;
    FakeRunHost host;
    FakeInputSystem system;
    CInputs inputs;
    // Null means a game run without outputs. A test that points this at a local object sets it
    // back to null before that object goes out of scope.
    COutputs *outputs = nullptr;
    Game game;
    ROMSet romSet;
    std::string printed;
  };
}

TEST(RunLoopHelpers, FramePeriod)
{
  struct Case { uint64_t frequency; float rate; uint64_t period; };
  // The expected values follow from taking the rate in whole thousandths and dividing with
  // truncation: 57.524 becomes 57524, and 1000000 * 1000 / 57524 is 17384. A period of 0 stands
  // for no limit, which also covers rates that would otherwise divide by zero or have no integer
  // value.
  const Case cases[] = {
    { 1000000, 60.0f, 16666 },
    { 1000000, -60.0f, 16666 },     // by its absolute value
    { 1000000, 57.524f, 17384 },
    { 10000000, 57.524f, 173840 },
    { 1000000, 1000.0f, 1000 },
    { 1000000, 0.0f, 0 },            // no limit
    { 1000000, 0.0004f, 0 },         // its thousandth part truncates to 0
    { 1000000, std::numeric_limits<float>::quiet_NaN(), 0 },
    { 1000000, std::numeric_limits<float>::infinity(), 0 },
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.period, FramePeriod(c.frequency, c.rate)) << c.rate;
}

TEST(RunLoopHelpers, GamesThatShowCrosshairs)
{
  Game game;
  game.name = "scud";
  EXPECT_FALSE(GameShowsCrosshairs(game));
  // An analogue gun does not count as a light gun, and the common inputs add nothing to the
  // answer.
  game.inputs = INPUT_ANALOG_GUN1 | INPUT_COMMON;
  EXPECT_FALSE(GameShowsCrosshairs(game));
  game.inputs = INPUT_GUN1;
  EXPECT_TRUE(GameShowsCrosshairs(game));
  game.inputs = INPUT_GUN2;
  EXPECT_TRUE(GameShowsCrosshairs(game));
  // With the inputs cleared, only the name can make the next answer true.
  game.inputs = 0;
  game.name = "lostwsga";
  EXPECT_TRUE(GameShowsCrosshairs(game));
}

// Pins the whole call list of a plain run. Two idle polls and the Escape one give three frames;
// the board is reset only once its inputs and renderers are attached, and no state or NVRAM is
// loaded because no file exists yet.
TEST_F(RunLoop, SetUpThenFramesThenExit)
{
  game.audio = GameAudioType::QuadMix;
  Keys({ {}, {} });
  ASSERT_EQ(OK, Run());
  const Calls expected = Then({ "Init", "LoadGame", "Title Velmorante - Test Game", "WindowSize 496x384",
                                "Position centre,centre", "Windowed", "Resize keep 496x384", "GLInfo", "AudioLayout 7",
                                "OpenAudio", "Crosshairs none", "AttachInputs", "CreateRenderers 496x384",
                                "AttachRenderers", "Reset", "RunFrame", "RunFrame", "RunFrame" },
                              ExitSequence());
  Calls withoutDelays = board.calls;
  withoutDelays.erase(std::remove_if(withoutDelays.begin(), withoutDelays.end(),
                                     [](const std::string &c) { return c.rfind("Delay", 0) == 0; }),
                      withoutDelays.end());
  EXPECT_EQ(expected, withoutDelays);
  EXPECT_EQ(1u, board.regionsLoaded);
  EXPECT_TRUE(romSet.rois.empty());  // released once the board has its copies
  // Shown once, at set-up; an idle run in a window does not touch the pointer again.
  EXPECT_EQ(std::vector<bool>{ true }, system.pointerShown);
  // The renderers made for the run were the ones attached, and are gone.
  EXPECT_EQ(nullptr, board.attached2D);
  // The board's pointer and the host's renderer are both null now, so the board was made to let go
  // of what was deleted.
  EXPECT_EQ(nullptr, host.render3D);
  EXPECT_EQ(board.attachedInputs, &inputs);
  EXPECT_TRUE(std::filesystem::exists("NVRAM/testgame.nv"));
  EXPECT_EQ("", printed);
}

TEST_F(RunLoop, SetUpFollowsTheSettings)
{
  struct Case
  {
    const char *what;
    std::function<void(Util::Config::Node &, Game &)> set;
    Calls windowCalls;   // from the window size to the resize
    bool pointerShown;
    std::string crosshairs;
    Calls attachCalls;
  };
  // Each change is made on top of fresh default settings, so a row names only what differs. The
  // custom mode is looked for only with a rate near 57.524, of either sign, and comes before the
  // switch itself; the border is removed after the window is placed.
  const Case cases[] = {
    { "defaults", [](Util::Config::Node &, Game &) {},
      { "WindowSize 496x384", "Position centre,centre", "Windowed", "Resize keep 496x384" }, true, "Crosshairs none",
      { "AttachInputs" } },
    { "a position and no border",
      [](Util::Config::Node &c, Game &) { c.Set("WindowXPosition", std::string("10")); c.Set("BorderlessWindow", true); },
      { "WindowSize 496x384", "Position 10,centre", "Borderless", "Windowed", "Resize keep 496x384" }, true,
      "Crosshairs none", { "AttachInputs" } },
    { "the true refresh rate looks for a custom mode",
      [](Util::Config::Node &c, Game &) { c.Set("RefreshRate", 57.524f); c.Set("YResolution", std::string("600"));
                                          c.Set("XResolution", std::string("800")); },
      { "WindowSize 800x600", "Position centre,centre", "CustomMode 800x600", "Windowed", "Resize keep 800x600" }, true,
      "Crosshairs none", { "AttachInputs" } },
    { "a negative rate counts by its size",
      [](Util::Config::Node &c, Game &) { c.Set("RefreshRate", -57.524f); },
      { "WindowSize 496x384", "Position centre,centre", "CustomMode 496x384", "Windowed", "Resize keep 496x384" }, true,
      "Crosshairs none", { "AttachInputs" } },
    { "full screen, stretched",
      [](Util::Config::Node &c, Game &) { c.Set("FullScreen", true); c.Set("Stretch", true); },
      { "WindowSize 496x384", "Position centre,centre", "FullScreen", "Resize stretch 496x384" }, false,
      "Crosshairs none", { "AttachInputs" } },
    { "a light-gun game with outputs",
      [](Util::Config::Node &, Game &g) { g.inputs = INPUT_GUN1 | INPUT_COMMON; },
      { "WindowSize 496x384", "Position centre,centre", "Windowed", "Resize keep 496x384" }, true,
      "Crosshairs " + std::to_string(INPUT_GUN1 | INPUT_COMMON), { "AttachInputs", "AttachOutputs" } },
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.what);
    // The rows share one fixture, so settings and inputs left by the row before are taken back
    // before the new ones are applied.
    config = BuildDefaultSettings();
    game.inputs = 0;
    c.set(config, game);
    RecordingOutputs recording;
    // Outputs are given only to the row with inputs, so the other rows also show that nothing is
    // attached when there are none.
    outputs = game.inputs != 0 ? &recording : nullptr;
    board.calls.clear();
    system.pointerShown.clear();
    system.ThenKeys({ "ESCAPE" });
    ASSERT_EQ(OK, Run());
    outputs = nullptr;

    // The window calls are those strictly between the title and the OpenGL report, so an extra or
    // missing call in that stretch fails the comparison.
    const auto from = std::find(board.calls.begin(), board.calls.end(), "Title Velmorante - Test Game") + 1;
    const auto to = std::find(board.calls.begin(), board.calls.end(), "GLInfo");
    EXPECT_EQ(c.windowCalls, Calls(from, to));
    EXPECT_EQ(std::vector<bool>{ c.pointerShown }, system.pointerShown);
    // The overlay is set directly after the audio is opened, and whatever lies between it and the
    // renderers is the attaching of inputs and outputs. The assertion below keeps the test from
    // reading past the list when "OpenAudio" came last.
    const auto crosshairs = std::find(board.calls.begin(), board.calls.end(), "OpenAudio") + 1;
    ASSERT_LT(crosshairs, board.calls.end());
    EXPECT_EQ(c.crosshairs, *crosshairs);
    const auto renderers = std::find_if(board.calls.begin(), board.calls.end(),
                                        [](const std::string &s) { return s.rfind("CreateRenderers", 0) == 0; });
    EXPECT_EQ(c.attachCalls, Calls(crosshairs + 1, renderers));
  }
}

TEST_F(RunLoop, SetUpFailuresEndTheRunWithoutSaving)
{
  struct Case
  {
    const char *what;
    std::function<void()> make;
    Calls tail;   // the last calls
  };
  // What is undone depends on how far set-up got. Audio that fails to open is not closed, but a
  // failure of the renderers, one step further, closes the audio that was already open. No row
  // saves the NVRAM, as the board has not run.
  const Case cases[] = {
    { "board Init", [this] { board.initResult = FAIL; }, { "Init", "Crosshairs none" } },
    { "LoadGame", [this] { board.loadGameResult = FAIL; }, { "LoadGame", "Crosshairs none" } },
    { "window mode", [this] { host.fullScreenResult = FAIL; }, { "Windowed", "Crosshairs none" } },
    { "audio output", [this] { host.openAudioResult = FAIL; }, { "OpenAudio", "Crosshairs none" } },
    { "renderers",
      [this] { host.createRenderersResult = FAIL; },
      { "CreateRenderers 496x384", "CloseAudio", "Crosshairs none" } },
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.what);
    // A new board drops both the recorded calls and the failure set by the row before. The host is
    // not remade, so its results have to be put back by hand.
    board = FakeEmulator();
    host.fullScreenResult = host.openAudioResult = host.createRenderersResult = OK;
    c.make();
    // A file left over from elsewhere would make the check for its absence below meaningless.
    std::filesystem::remove("NVRAM/testgame.nv");
    CLogCapture log;
    EXPECT_EQ(FAIL, Run());
    ASSERT_GE(board.calls.size(), c.tail.size());
    // Only the end of the list is compared, as the calls before it differ from row to row. The
    // cast keeps the iterator arithmetic signed.
    EXPECT_EQ(c.tail, Calls(board.calls.end() - long(c.tail.size()), board.calls.end()));
    for (const char *never : { "RunFrame", "SaveNVRAM", "Reset" })
      EXPECT_EQ(board.calls.end(), std::find(board.calls.begin(), board.calls.end(), never)) << never;
    EXPECT_FALSE(std::filesystem::exists("NVRAM/testgame.nv"));
    EXPECT_EQ(nullptr, host.render2D);
  }
}

TEST_F(RunLoop, OnlyTheFirstPressedInputActs)
{
  struct Case
  {
    const char *what;
    uint32_t gameInputs;
    std::vector<const char *> keys;
    Calls calls;          // what the frame did after its poll, before the next frame
    std::string printed;
  };
  const Case cases[] = {
    { "exit wins over pause", 0, { "ESCAPE", "LEFTALT", "P" }, ExitSequence(), "" },
    { "reset before pause", 0, { "LEFTALT", "R", "P" },
      { "PauseThreads", "Mute", "Reset", "ResumeThreads", "Unmute" }, "Model 3 reset.\n" },
    { "save before change slot and load", 0, { "F5", "F6", "F7" },
      { "PauseThreads", "Mute", "SaveState", "ResumeThreads", "Unmute" }, "Saved state to 'Saves/testgame.st0'.\n" },
    { "change slot before load", 0, { "F6", "F7" }, {}, "Save slot: 1\n" },
    { "music volume before sound volume", 0, { "F10", "F12" }, {}, "This game does not have an MPEG music board.\n" },
    { "sound volume up before down", 0, { "F12", "F11" }, {}, "Sound volume: 110%\n" },
    { "crosshairs are passed over in a game without guns", 0, { "LEFTALT", "I", "N" }, { "ClearNVRAM" },
      "NVRAM cleared.\n" },
    { "crosshairs in a light-gun game", INPUT_GUN1, { "LEFTALT", "I", "N" }, {}, "Showing Player 1 crosshair only.\n" },
    { "clear NVRAM before frame limiting", 0, { "LEFTALT", "N", "T" }, { "ClearNVRAM" }, "NVRAM cleared.\n" },
    { "frame limiting before screenshot", 0, { "LEFTALT", "T", "S" }, {}, "Frame limiting: Off\n" },
    { "screenshot", 0, { "LEFTALT", "S" }, { "Screenshot" }, "" },
    { "input dump and timings are not acted on", 0, { "LEFTALT", "U", "O" }, {}, "" },
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.what);
    // The actions write to the settings, and F6 moves the save slot, so both are set back.
    // Otherwise the sound volume would not start from 100 and the save would go to another file.
    config = BuildDefaultSettings();
    SetSaveSlot(0);
    game.inputs = c.gameInputs;
    board.calls.clear();
    // Frame 1 idles, frame 2 holds the keys, frame 3 ends the run.
    Keys({ {}, c.keys });
    ASSERT_EQ(OK, Run());
    Calls frame2 = AfterFirstFrame();
    const auto second = std::find(frame2.begin(), frame2.end(), "RunFrame");
    ASSERT_NE(frame2.end(), second);
    const auto third = std::find(second + 1, frame2.end(), "RunFrame");
    // Comparing with a std::string compares the text; two plain character pointers would only be
    // compared by address.
    const bool exitsInFrame2 = c.keys.front() == std::string("ESCAPE");
    // The exit row has no third frame, so everything up to the end belongs to frame 2. In the
    // other rows the third "RunFrame" bounds it.
    EXPECT_EQ(c.calls, exitsInFrame2 ? Calls(second + 1, frame2.end()) : Calls(second + 1, third));
    EXPECT_EQ(c.printed, printed);
    if (!exitsInFrame2)
    {
      // The last frame may hold nothing but the exit, so the action did not repeat after its
      // frame.
      EXPECT_EQ(ExitSequence(), Calls(third + 1, frame2.end()));
    }
  }
}

// A reset or save made while paused adds no pausing or resuming of its own: the threads stay
// stopped and the audio muted until the pause itself ends. Five frames are drawn with
// "RenderFrame" in that time, from the one after the first Alt+P to the one that takes the second.
TEST_F(RunLoop, PauseHoldsTheBoardAndMutesTheAudio)
{
  RecordingOutputs recording;
  outputs = &recording;
  // Turned off to show that a pause limits the frames regardless. At 60 Hz the period is 16666 us;
  // a few counter reads leave 16 whole milliseconds, and with the last one waited out busily the
  // sleep is 15.
  config.Set("Throttle", false);
  // Pause, a reset and a save while paused, resume.
  Keys({ { "LEFTALT", "P" }, {}, { "LEFTALT", "R" }, { "F5" }, {}, { "LEFTALT", "P" }, {} });
  ASSERT_EQ(OK, Run());
  const Calls expected = Then({ "PauseThreads", "Mute", "Title Velmorante - Test Game (Paused)",
                                "RenderFrame", "RenderFrame", "Reset", "RenderFrame", "SaveState",
                                "RenderFrame", "RenderFrame", "ResumeThreads", "Unmute", "Title Velmorante - Test Game",
                                "RunFrame", "RunFrame" },
                              ExitSequence());
  EXPECT_EQ(expected, AfterFirstFrame());
  EXPECT_EQ((std::vector<std::pair<int, int>>{ { OutputPause, 1 }, { OutputPause, 0 } }), recording.sent);
  EXPECT_EQ("Model 3 reset.\nSaved state to 'Saves/testgame.st0'.\n", printed);
  // While paused the frames are limited even with "Throttle" off.
  EXPECT_EQ((std::vector<uint32_t>{ 15, 15, 15, 15 }), host.delays);
  outputs = nullptr;
}

TEST_F(RunLoop, ExitWhilePausedSavesNVRAM)
{
  Keys({ { "LEFTALT", "P" }, {} });
  ASSERT_EQ(OK, Run());
  // The exit sequence begins with its own "PauseThreads" even though the threads are already
  // paused, and the audio is closed without being unmuted first.
  EXPECT_EQ(Then({ "PauseThreads", "Mute", "Title Velmorante - Test Game (Paused)", "RenderFrame", "RenderFrame" },
                 ExitSequence()),
            AfterFirstFrame());
}

TEST_F(RunLoop, VolumesStepAndClamp)
{
  struct Case
  {
    const char *what;
    const char *key;
    const char *setting;
    const char *start;
    bool musicBoard;
    int value;            // afterwards
    std::string printed;
  };
  // The setting is first brought into 0 to 200, then moved by 10, then clamped again. So 195 gives
  // 205 and ends at 200, 2147483647 becomes 200 and steps down to 190, and -50 becomes 0 and steps
  // up to 10. A value of -1 marks the row where the setting must stay as it was.
  const Case cases[] = {
    { "sound up", "F12", "SoundVolume", "100", false, 110, "Sound volume: 110%\n" },
    { "sound up to the maximum", "F12", "SoundVolume", "195", false, 200, "Sound volume: 200% (maximum)\n" },
    { "sound up at the maximum", "F12", "SoundVolume", "200", false, 200, "Sound volume: 200% (maximum)\n" },
    { "sound down", "F11", "SoundVolume", "100", false, 90, "Sound volume: 90%\n" },
    { "sound down to silence", "F11", "SoundVolume", "5", false, 0, "Sound volume: 0% (muted)\n" },
    // Settings outside 0 to 200 are brought inside before the step, and the
    // largest and smallest int do not overflow.
    { "sound up from the largest int", "F12", "SoundVolume", "2147483647", false, 200,
      "Sound volume: 200% (maximum)\n" },
    { "sound down from the largest int", "F11", "SoundVolume", "2147483647", false, 190, "Sound volume: 190%\n" },
    { "sound down from the smallest int", "F11", "SoundVolume", "-2147483648", false, 0,
      "Sound volume: 0% (muted)\n" },
    { "sound up from below silence", "F12", "SoundVolume", "-50", false, 10, "Sound volume: 10%\n" },
    { "music down from above the maximum", "F9", "MusicVolume", "250", true, 190, "Music volume: 190%\n" },
    { "music up", "F10", "MusicVolume", "100", true, 110, "Music volume: 110%\n" },
    { "music up at the maximum", "F10", "MusicVolume", "200", true, 200, "Music volume: 200% (maximum)\n" },
    { "music down to silence", "F9", "MusicVolume", "10", true, 0, "Music volume: 0% (muted)\n" },
    { "music without a music board", "F9", "MusicVolume", "100", false, -1,
      "This game does not have an MPEG music board.\n" },
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.what);
    config = BuildDefaultSettings();
    // Set as text, so that the check below can tell whether the loop wrote the setting back as an
    // integer.
    config.Set(c.setting, std::string(c.start));
    // An empty name means no music board; the music keys then only print a message.
    game.mpeg_board = c.musicBoard ? "DSB1" : "";
    Keys({ { c.key } });
    ASSERT_EQ(OK, Run());
    EXPECT_EQ(c.printed, printed);
    auto value = config[c.setting].GetValue();
    if (c.value < 0)
    {
      EXPECT_EQ(c.start, config[c.setting].ValueAs<std::string>());  // untouched
    }
    else
    {
      // Written back as an integer.
      ASSERT_TRUE(value->Is<int>());
      EXPECT_EQ(c.value, value->Value<int>());
    }
  }
}

TEST_F(RunLoop, CrosshairsCycleThroughThePlayers)
{
  game.inputs = INPUT_GUN1 | INPUT_GUN2;
  // The setting steps by one and wraps after 3: from 2 it goes to 3 (both), 0 (none), 1 (player 1)
  // and back to 2 (player 2), which gives the four messages in this order.
  config.Set("Crosshairs", 2);
  const std::vector<const char *> press = { "LEFTALT", "I" };
  // The idle polls let the keys go up in between, so that each entry is a press of its own.
  Keys({ press, {}, press, {}, press, {}, press });
  ASSERT_EQ(OK, Run());
  EXPECT_EQ("Crosshairs enabled.\nCrosshairs disabled.\nShowing Player 1 crosshair only.\n"
            "Showing Player 2 crosshair only.\n",
            printed);
  ASSERT_TRUE(config["Crosshairs"].GetValue()->Is<int>());
  EXPECT_EQ(2, config["Crosshairs"].Value<int>());
}

TEST_F(RunLoop, SaveSlotsAndLoading)
{
  // Save in slot 0, go to slot 1 and fail to load there, back round to slot
  // 0 and load.
  std::vector<std::vector<const char *>> polls = { { "F5" }, {}, { "F6" }, {}, { "F7" } };
  // Nine presses lead from slot 1 back to slot 0: eight of them reach slots 2 to 9, and the ninth
  // wraps round.
  for (int i = 0; i < 9; ++i)
  {
    polls.push_back({});
    polls.push_back({ "F6" });
  }
  polls.push_back({});
  polls.push_back({ "F7" });
  Keys(polls);
  CLogCapture log;
  ASSERT_EQ(OK, Run());
  std::string expected = "Saved state to 'Saves/testgame.st0'.\nSave slot: 1\n";
  for (int slot = 2; slot <= 9; ++slot)
    expected += "Save slot: " + std::to_string(slot) + "\n";
  expected += "Save slot: 0\nLoaded state from 'Saves/testgame.st0'.\n";
  EXPECT_EQ(expected, printed);
  EXPECT_EQ(std::vector<std::string>{ "Unable to load state from 'Saves/testgame.st1'." }, log.Errors());
  EXPECT_EQ("fake state", board.loadedState);
  // The failed load in slot 1 never reached the board; only the one from slot 0 did.
  EXPECT_EQ(1, std::count(board.calls.begin(), board.calls.end(), "LoadState"));
}

TEST_F(RunLoop, InitialStateAndNVRAMFiles)
{
  // A first run leaves the NVRAM file; the next run loads it after LoadGame
  // and the initial state after the first reset.
  system.ThenKeys({ "F5" }).ThenKeys({ "ESCAPE" });
  ASSERT_EQ(OK, Run());
  // Under a name that no save slot uses, the state can only be found through the "InitStateFile"
  // setting.
  std::filesystem::rename("Saves/testgame.st0", "start.sav");

  config.Set("InitStateFile", std::string("start.sav"));
  board.calls.clear();
  system.ThenKeys({ "ESCAPE" });
  ASSERT_EQ(OK, Run());
  // A call that was not made is found at the end of the list, so it fails as the left side of a
  // comparison. "LoadNVRAM" and "LoadState" each stand on the left once, so neither can be missing
  // unnoticed.
  const auto at = [&](const char *call) { return std::find(board.calls.begin(), board.calls.end(), call); };
  EXPECT_LT(at("LoadGame"), at("LoadNVRAM"));
  EXPECT_LT(at("LoadNVRAM"), at("Title Velmorante - Test Game"));
  EXPECT_LT(at("Reset"), at("LoadState"));
  EXPECT_LT(at("LoadState"), at("RunFrame"));
  EXPECT_EQ("fake nvram", board.loadedNVRAM);
  EXPECT_EQ("Loaded state from 'start.sav'.\n", printed);

  // An initial state that cannot be used is reported; the game runs.
  config.Set("InitStateFile", std::string("missing.sav"));
  board.calls.clear();
  system.ThenKeys({}).ThenKeys({ "ESCAPE" });
  CLogCapture log;
  ASSERT_EQ(OK, Run());
  EXPECT_EQ(std::vector<std::string>{ "Unable to load state from 'missing.sav'." }, log.Errors());
  EXPECT_EQ(2, std::count(board.calls.begin(), board.calls.end(), "RunFrame"));
}

// Each switch first takes the renderers from the board and deletes them, then changes the mode and
// the size, and only then makes and attaches new ones. Three pairs are made in all: one at set-up
// and one for each switch.
TEST_F(RunLoop, FullScreenRemakesTheRenderers)
{
  Keys({ { "LEFTALT", "RETURN" }, {}, { "LEFTALT", "RETURN" } });
  ASSERT_EQ(OK, Run());
  const Calls toggle = { "AttachRenderers", "DeleteRenderers", "FullScreen", "Resize keep 496x384",
                         "CreateRenderers 496x384", "AttachRenderers" };
  Calls toggleBack = toggle;
  // Index 2 is the mode change, the only call that differs on the way back.
  toggleBack[2] = "Windowed";
  EXPECT_EQ(Then(Then(Then(Then(toggle, { "RunFrame", "RunFrame" }), toggleBack), { "RunFrame" }), ExitSequence()),
            AfterFirstFrame());
  EXPECT_EQ(3, host.renderersMade);
  EXPECT_FALSE(config["FullScreen"].ValueAs<bool>());
  EXPECT_EQ((std::vector<bool>{ true, false, true }), system.pointerShown);
}

TEST_F(RunLoop, NewRendererReceivesTheTextureSheet)
{
  Keys({ { "LEFTALT", "RETURN" } });
  std::vector<FakeRender3D::Upload> uploads;
  // The uploads have to be copied during a frame, as the renderer is deleted when the run ends.
  // The count of 2 picks the renderer made by the switch, not the one from set-up.
  board.onFrame = [&] {
    if (host.renderersMade == 2 && uploads.empty() && host.render3D)
      uploads = host.render3D->Uploads();
  };
  ASSERT_EQ(OK, Run());
  // Exactly one upload of 2048 by 2048 is expected, so the new renderer gets the whole sheet at
  // once and not in pieces.
  EXPECT_EQ((std::vector<FakeRender3D::Upload>{ { 0, 0, 0, 2048, 2048 } }), uploads);
  EXPECT_TRUE(config["FullScreen"].ValueAs<bool>());
}

TEST_F(RunLoop, AFailedSwitchEndsTheRunAfterSavingNVRAM)
{
  Keys({ {}, { "LEFTALT", "RETURN" }, {} });
  // Set from inside the first frame, because set-up also goes through SetFullScreen() and would
  // fail already if the result were set beforehand.
  board.onFrame = [&] { host.fullScreenResult = FAIL; };
  EXPECT_EQ(FAIL, Run());
  // The renderers were deleted before the failed switch and not made again, so the exit here has
  // no second detach and delete. The board did run, so its NVRAM is saved although the run returns
  // FAIL.
  EXPECT_EQ(Then({ "RunFrame", "AttachRenderers", "DeleteRenderers", "FullScreen" },
                 { "PauseThreads", "SaveNVRAM", "CloseAudio", "Crosshairs none" }),
            AfterFirstFrame());
  EXPECT_TRUE(std::filesystem::exists("NVRAM/testgame.nv"));
}

TEST_F(RunLoop, TheHostAskingToQuitEndsTheRun)
{
  // The save key held when the host asks to quit is not acted on again.
  system.ThenKeys({}).ThenKeys({ "F5" });
  // Polls are counted from 1: the first is idle, the second saves, and the third asks to quit,
  // hence three frames and one save without any Escape.
  system.quitAtPoll = 3;
  ASSERT_EQ(OK, Run());
  EXPECT_EQ(1, std::count(board.calls.begin(), board.calls.end(), "SaveState"));
  EXPECT_EQ(3, std::count(board.calls.begin(), board.calls.end(), "RunFrame"));
  // The 6 is the length of ExitSequence() and has to change along with it.
  EXPECT_EQ(ExitSequence(), Calls(board.calls.end() - 6, board.calls.end()));
}

TEST_F(RunLoop, FrameLimiterKeepsTheFramePeriod)
{
  // Frames of 5 ms of work at 60 Hz: each frame starts one period after the
  // one before; the limiter sleeps all but the last millisecond.
  std::vector<uint64_t> starts;
  board.onFrame = [&] {
    starts.push_back(host.now);
    host.now += 5000;
  };
  Keys({ {}, {}, {}, {}, {} });
  ASSERT_EQ(OK, Run());
  // Five idle entries and the Escape one.
  ASSERT_EQ(6u, starts.size());
  for (size_t i = 2; i < starts.size(); ++i)
  {
    // A frame may never start early. It may be late by at most 100 us, which is ten counter reads.
    EXPECT_GE(starts[i] - starts[i - 1], 16666u) << i;
    EXPECT_LE(starts[i] - starts[i - 1], 16666u + 100) << i;
  }
  // (16666 - 5000 - reads) us left: 11 ms, less the busy millisecond.
  ASSERT_FALSE(host.delays.empty());
  // 16666 less 5000 of work leaves 11666 us, less the reads; that is 11 whole milliseconds, of
  // which 10 are slept and the rest is spent reading the counter.
  for (uint32_t d : host.delays)
    EXPECT_EQ(10u, d);

  // Without "Throttle" nothing waits.
  config.Set("Throttle", false);
  // The frame callback from the first run is still in place and goes on adding to this list.
  starts.clear();
  host.delays.clear();
  Keys({ {}, {}, {} });
  ASSERT_EQ(OK, Run());
  EXPECT_TRUE(host.delays.empty());
  for (size_t i = 1; i < starts.size(); ++i)
    EXPECT_LT(starts[i] - starts[i - 1], 6000u);

  // Frames longer than the period do not wait at all.
  config.Set("Throttle", true);
  // 20000 us of work is past the 16666 us period, so there is no time left to sleep.
  board.onFrame = [&] { host.now += 20000; };
  host.delays.clear();
  Keys({ {}, {}, {} });
  ASSERT_EQ(OK, Run());
  EXPECT_TRUE(host.delays.empty());
}

TEST_F(RunLoop, FrameRateInTheTitle)
{
  config.Set("ShowFrameRate", true);
  config.Set("RefreshRate", 50.0f);
  std::vector<const char *> none;
  std::vector<std::vector<const char *>> polls(60, none);
  // By the pause in the 56th poll, 56 frames of 20 ms have run, or 1.12 s of the fake clock. One
  // title with a rate is expected in that time, and none from the few paused frames that follow.
  polls[55] = { "LEFTALT", "P" };
  Keys(polls);
  ASSERT_EQ(OK, Run());
  std::vector<std::string> rates;
  for (const std::string &title : host.titles)
    if (title.find("FPS") != std::string::npos)
      rates.push_back(title);
  ASSERT_EQ(1u, rates.size());
  // About 50 frames a second.
  EXPECT_EQ(0u, rates[0].rfind("Velmorante - Test Game - ", 0)) << rates[0];
  // The conversion stops at the space before "FPS", so only the number is read.
  const float fps = std::stof(rates[0].substr(std::string("Velmorante - Test Game - ").size()));
  EXPECT_NEAR(50.0f, fps, 1.0f);
  EXPECT_NE(std::string::npos, rates[0].find(" FPS")) << rates[0];
  EXPECT_EQ(std::string::npos, rates[0].find("Paused")) << rates[0];
  // "%1.3f": three decimals.
  const size_t dot = rates[0].find('.', std::string("Velmorante - Test Game - ").size());
  // Skipping the point and three digits has to land exactly on " FPS": with "50.012 FPS" the rest
  // after "50.012" is compared. More or fewer decimals, or text after the unit, would fail.
  EXPECT_EQ(" FPS", rates[0].substr(dot + 4));
}

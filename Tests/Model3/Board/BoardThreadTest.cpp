// The board threads: which threads start, the PowerPC frame on the
// "MainBoard" thread giving the same machine as a single-threaded run, the
// sound thread's wake-ups and pauses, stopping, and a failed start.

#include "Model3/Board/BoardTestSupport.h"

#include "CPU/PowerPC/PPC.h"
#include "Util/Thread.h"

#include <algorithm>
#include <functional>
#include <thread>

using namespace BoardTest;

namespace
{
  // Waits (at most five seconds) for a condition another thread makes true.
  bool Eventually(const std::function<bool()> &condition)
  {
    for (int i = 0; i < 5000; i++)
    {
      if (condition())
        return true;
      CThread::Sleep(1);
    }
    return condition();
  }

  std::unique_ptr<CThread> FailDriveBoardThread(const std::string &name, CThread::ThreadStart start, void *param)
  {
    if (name == "DriveBoard")
      return nullptr;
    return CThread::CreateThread(name, start, param);
  }

  // The JTAG register writes that make one configuration write: from
  // Test-Logic-Reset load the instruction, shift 42 data bits (least
  // significant first) and pass Update-DR.
  std::vector<uint32_t> JTAGConfigurationWrite(uint64_t instruction, uint64_t data)
  {
    std::vector<uint32_t> writes;
    auto clock = [&](uint32_t tms, uint32_t tdi = 0) {
      const uint32_t lines = (tms << 2) | (tdi << 5);
      writes.push_back(lines);
      writes.push_back(lines | 0x40);
    };
    auto shift = [&](uint64_t value, unsigned bits) {
      for (unsigned i = 0; i < bits; i++)
        clock(i + 1 == bits ? 1 : 0, uint32_t(value >> i) & 1);
    };
    for (uint32_t tms : { 0, 1, 1, 0, 0 })
      clock(tms); // to Shift-IR
    shift(instruction, 46);
    clock(1);     // Update-IR
    clock(0);     // Run-Test/Idle
    for (uint32_t tms : { 1, 0, 0 })
      clock(tms); // to Shift-DR
    shift(data, 42);
    clock(1);     // Update-DR
    clock(0);     // the write
    return writes;
  }

  bool HasLineStarting(const std::vector<std::string> &lines, const std::string &prefix)
  {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string &l) { return l.compare(0, prefix.size(), prefix) == 0; });
  }

  class BoardThreads : public BoardFixture
  {
  protected:
    // A new board with the given thread settings, loaded and reset.
    bool Restart(bool multiThreaded, bool gpuMultiThreaded, const std::string &program,
                 const Game &game = MakeGame())
    {
      board.reset();
      config.Set("MultiThreaded", multiThreaded);
      config.Set("GPUMultiThreaded", gpuMultiThreaded);
      board = std::make_unique<CModel3>(config);
      board->SetMessageBoxFunction(MessageBoxes::Show);
      board->SetFramePresentation(FrameHooks::Prepare, FrameHooks::Present);
      EXPECT_EQ(OK, board->Init());
      return Start(program, game);
    }

    // The "frame" program with sound pulses: set up, reset, run frames and
    // return the RAM.
    std::vector<uint8_t> RunFrameProgram(int frames)
    {
      SetBackupWord(0, 0x4F);
      SetBackupWord(4, 0x20);
      SetBackupWord(8, 0);
      board->Reset();
      for (int i = 0; i < frames; i++)
        board->RunFrame();
      return std::vector<uint8_t>(board->RAM(), board->RAM() + CModel3::kRAMSize);
    }
  };
}

TEST_F(BoardThreads, PauseAndResumeBeforeAnyThreadIsStarted)
{
  Restart(true, true, "");
  EXPECT_TRUE(board->PauseThreads());
  EXPECT_TRUE(board->ResumeThreads());
  EXPECT_FALSE(board->ThreadsStarted());
}

TEST_F(BoardThreads, OnlyTheSoundThreadWithoutGPUThreading)
{
  if (!Restart(true, false, "frame"))
    GTEST_SKIP() << "PowerPC assembler not available to build frame";
  const uint64_t before = PPCGetTotalCycles();
  board->RunFrame();
  EXPECT_TRUE(board->ThreadsStarted());
  EXPECT_EQ(std::vector<std::string>{ "SoundBoardNoSync" }, board->ThreadNames());
  // The frame ran the PowerPC on this thread and drew what it handed over.
  EXPECT_EQ(582364u, PPCGetTotalCycles() - before);
  EXPECT_TRUE(board->FrameReady());
  EXPECT_EQ(1, FrameHooks::presentCalls);
  EXPECT_TRUE(board->MultiThreaded());
}

TEST_F(BoardThreads, MainBoardThreadGivesTheSameMachine)
{
  if (!Restart(false, false, "frame"))
    GTEST_SKIP() << "PowerPC assembler not available to build frame";
  const std::vector<uint8_t> single = RunFrameProgram(4);
  EXPECT_EQ(3u * 129u, RAMWord(0x100C));

  ASSERT_TRUE(Restart(true, true, "frame"));
  const std::vector<uint8_t> threaded = RunFrameProgram(4);
  const std::vector<std::string> names = { "MainBoard", "SoundBoardNoSync" };
  EXPECT_EQ(names, board->ThreadNames());
  EXPECT_EQ(3u * 129u, RAMWord(0x100C));
  EXPECT_TRUE(single == threaded);
}

TEST_F(BoardThreads, GPUThreadingDrawsThePreviousFrame)
{
  Restart(true, true, "");
  auto endFrames = [&] { return std::count(render2D.calls.begin(), render2D.calls.end(), FakeRender2D::Op::EndFrame); };
  board->RunFrame();
  // The first frame draws while frame ready is still false: nothing but the
  // presentation, then the hand-over.
  EXPECT_EQ(1, FrameHooks::presentCalls);
  EXPECT_EQ(0, endFrames());
  EXPECT_TRUE(board->FrameReady());
  board->RunFrame();
  EXPECT_EQ(2, FrameHooks::presentCalls);
  EXPECT_EQ(1, endFrames());
}

TEST_F(BoardThreads, SoundThreadRunsOnWakeUpsAndNotWhilePaused)
{
  Restart(true, false, "");
  board->RunFrame();
  ASSERT_TRUE(board->ThreadsStarted());
  EXPECT_EQ(0u, board->SoundThreadFrames());

  // Without an open audio output every frame "fills" the buffer: one frame
  // per wake-up.
  WakeSoundBoardThread(board.get());
  EXPECT_TRUE(Eventually([&] { return board->SoundThreadFrames() == 1; }));

  ASSERT_TRUE(board->PauseThreads());
  const uint64_t paused = board->SoundThreadFrames();
  WakeSoundBoardThread(board.get());
  CThread::Sleep(20);
  EXPECT_EQ(paused, board->SoundThreadFrames());

  ASSERT_TRUE(board->ResumeThreads());
  WakeSoundBoardThread(board.get());
  EXPECT_TRUE(Eventually([&] { return board->SoundThreadFrames() > paused; }));
}

TEST_F(BoardThreads, StopThreadsJoinsAWaitingSoundThread)
{
  Restart(true, false, "");
  board->RunFrame();
  ASSERT_TRUE(board->ThreadsStarted());
  EXPECT_TRUE(board->StopThreads());
  EXPECT_FALSE(board->ThreadsStarted());
  EXPECT_TRUE(board->ThreadNames().empty());
  // Nothing is left to wake.
  EXPECT_FALSE(board->WakeSoundBoardThread());
}

TEST_F(BoardThreads, DriveBoardThread)
{
  Game game = MakeGame();
  game.drive_board = DriveBoardType::Wheel;
  board.reset();
  config.Set("MultiThreaded", true);
  config.Set("GPUMultiThreaded", true);
  board = std::make_unique<CModel3>(config);
  board->SetFramePresentation(FrameHooks::Prepare, FrameHooks::Present);
  ASSERT_EQ(OK, board->Init());
  ROMSet set = SmallROMSet();
  set.rois["driveboard_program"] = MakeROM(std::vector<uint8_t>(0x10000, 0x00));
  ASSERT_EQ(OK, board->LoadGame(game, set));
  board->Reset();
  ASSERT_TRUE(board->DriveBoard()->IsAttached());

  for (int i = 0; i < 3; i++)
    board->RunFrame();
  const std::vector<std::string> names = { "MainBoard", "SoundBoardNoSync", "DriveBoard" };
  EXPECT_EQ(names, board->ThreadNames());
  EXPECT_TRUE(board->PauseThreads());
  EXPECT_TRUE(board->ResumeThreads());
  board->RunFrame();
  EXPECT_TRUE(board->MultiThreaded());
}

TEST_F(BoardThreads, FailedStartFallsBackToSingleThreaded)
{
  Game game = MakeGame();
  game.drive_board = DriveBoardType::Wheel;
  board.reset();
  config.Set("MultiThreaded", true);
  config.Set("GPUMultiThreaded", true);
  board = std::make_unique<CModel3>(config);
  board->SetFramePresentation(FrameHooks::Prepare, FrameHooks::Present);
  board->SetThreadFactory(FailDriveBoardThread);
  ASSERT_EQ(OK, board->Init());
  ROMSet set = SmallROMSet();
  set.rois["driveboard_program"] = MakeROM(std::vector<uint8_t>(0x10000, 0x00));
  ASSERT_EQ(OK, board->LoadGame(game, set));
  board->Reset();

  CLogCapture log;
  uint64_t before = PPCGetTotalCycles();
  board->RunFrame();
  EXPECT_TRUE(HasLineStarting(log.Errors(), "Unable to create threads and/or synchronization objects: "));
  EXPECT_TRUE(HasLineStarting(log.Errors(), "Threading error in CModel3::RunFrame: "));
  EXPECT_FALSE(board->MultiThreaded());
  EXPECT_FALSE(board->ThreadsStarted());
  EXPECT_TRUE(board->ThreadNames().empty());
  // That frame ran nothing.
  EXPECT_EQ(before, PPCGetTotalCycles());
  EXPECT_EQ(0, FrameHooks::presentCalls);

  // The next one runs single-threaded.
  board->RunFrame();
  EXPECT_TRUE(board->ThreadNames().empty());
  EXPECT_LT(before, PPCGetTotalCycles());
  EXPECT_EQ(1, FrameHooks::presentCalls);
}

TEST_F(BoardThreads, ConfigurationWritesOnTheMainBoardThreadReachTheRendererOnTheDrawingThread)
{
  if (!Restart(true, true, "jtag"))
    GTEST_SKIP() << "PowerPC assembler not available to build jtag";
  // Configuration word 0 with bit 0 set (unsigned shading), written over
  // and over while the main thread draws.
  const std::vector<uint32_t> writes = JTAGConfigurationWrite(0x3FFFFFD1FFFFULL, 1);
  SetBackupWord(0, uint32_t(writes.size()));
  for (size_t i = 0; i < writes.size(); i++)
    SetBackupWord(uint32_t(4 + 4 * i), writes[i]);
  board->Reset();
  render3D.Clear();

  board->RunFrame();
  ASSERT_EQ(std::vector<std::string>({ "MainBoard", "SoundBoardNoSync" }), board->ThreadNames());
  EXPECT_GT(RAMWord(0x1000), 10 * writes.size());
  EXPECT_EQ(0u, render3D.Count(FakeRender3D::Op::SetSignedShading)) << "not before the frame is drawn";
  // Each drawn frame hands the renderer the words its PowerPC frame wrote.
  board->RunFrame();
  EXPECT_FALSE(render3D.signedShading);
  EXPECT_TRUE(render3D.sunClamp);
  EXPECT_EQ(1u, render3D.Count(FakeRender3D::Op::SetSignedShading));
  board->RunFrame();
  EXPECT_EQ(2u, render3D.Count(FakeRender3D::Op::SetSignedShading));
  EXPECT_TRUE(render3D.AllCallsFrom(std::this_thread::get_id()));
}

// The frame schedule: cycles per frame, the vertical-blank sequence of
// interrupts as a program on the PowerPC sees it, and the drawing order.

#include "Model3/Board/BoardTestSupport.h"

#include "CPU/PowerPC/PPC.h"

using namespace BoardTest;

namespace
{
  // RAM results of the "frame" program.
  constexpr uint32_t kLoops = 0x1000;
  constexpr uint32_t kInterrupts = 0x1004;
  constexpr uint32_t kVBlanks = 0x1008;
  constexpr uint32_t kSoundPulses = 0x100C;
  constexpr uint32_t kEndOfBlank = 0x1010;

  // Renderers that write their frame calls into one shared list.
  class OrderRender2D final : public IRender2D
  {
  public:
    explicit OrderRender2D(std::vector<std::string> &log) : m_log(log) {}
    void AttachRegisters(const uint32_t *) override {}
    void AttachPalette(const uint32_t *const[2]) override {}
    void AttachVRAM(const uint32_t *) override {}
    void BeginFrame() override { m_log.push_back("2D begin"); }
    void BeginLayerFrame() override { m_log.push_back("2D layers"); }
    void DrawBottomLayers() override { m_log.push_back("2D bottom"); }
    void DrawTopLayers() override { m_log.push_back("2D top"); }
    void EndFrame() override { m_log.push_back("2D end"); }

  private:
    std::vector<std::string> &m_log;
  };

  class OrderRender3D final : public FakeRender3D
  {
  public:
    explicit OrderRender3D(std::vector<std::string> &log) : m_log(log) {}
    void BeginFrame() override { m_log.push_back("3D begin"); }
    void RenderFrame() override { m_log.push_back("3D render"); }
    void EndFrame() override { m_log.push_back("3D end"); }

  private:
    std::vector<std::string> &m_log;
  };

  class BoardFrame : public BoardFixture
  {
  protected:
    // Program set-up words in the backup RAM, written before the reset.
    void Configure(uint32_t mask, uint32_t soundControl, uint32_t flags)
    {
      SetBackupWord(0, mask);
      SetBackupWord(4, soundControl);
      SetBackupWord(8, flags);
    }

    // Runs one frame and returns the cycles it executed.
    uint64_t Frame()
    {
      const uint64_t before = PPCGetTotalCycles();
      board->RunFrame();
      return PPCGetTotalCycles() - before;
    }
  };
}

TEST_F(BoardFrame, FirstFrameRunsOnlyTheRemainderWithoutInterrupts)
{
  BOARD_SKIP_WITHOUT_PROGRAM("frame");
  Configure(0x4F, 0, 0);
  board->Reset();
  EXPECT_EQ(582364u, Frame());
  EXPECT_EQ(0u, RAMWord(kInterrupts));
  EXPECT_GT(RAMWord(kLoops), 0u);
  EXPECT_EQ(0x4F, board->IRQ().ReadEnableMask());
  EXPECT_TRUE(board->FrameReady());

  // From the second frame on: the whole frame, one vertical blank and one
  // end-of-blank interrupt each.
  EXPECT_EQ(869200u, Frame());
  EXPECT_EQ(1u, RAMWord(kVBlanks));
  EXPECT_EQ(1u, RAMWord(kEndOfBlank));
  EXPECT_EQ(0u, RAMWord(kSoundPulses));
  EXPECT_EQ(869200u, Frame());
  EXPECT_EQ(2u, RAMWord(kVBlanks));
  EXPECT_EQ(2u, RAMWord(kEndOfBlank));
  EXPECT_EQ(4u, RAMWord(kInterrupts));
}

TEST_F(BoardFrame, FrequencyIsReadEveryFrame)
{
  BOARD_SKIP_WITHOUT_PROGRAM("frame");
  config.Set("PowerPCFrequency", 166u);
  EXPECT_EQ(1933449u, Frame());
  EXPECT_EQ(2885744u, Frame());
  config.Set("PowerPCFrequency", std::string("50"));
  EXPECT_EQ(869200u, Frame());
}

TEST_F(BoardFrame, SoundPortPulses)
{
  BOARD_SKIP_WITHOUT_PROGRAM("frame");
  Configure(0x4F, 0x20, 0);
  board->Reset();
  Frame();
  EXPECT_EQ(0u, RAMWord(kSoundPulses));
  EXPECT_EQ(869200u, Frame());
  EXPECT_EQ(129u, RAMWord(kSoundPulses));
  EXPECT_EQ(1u, RAMWord(kVBlanks));
  EXPECT_EQ(1u, RAMWord(kEndOfBlank));
  EXPECT_EQ(0x4F, board->IRQ().ReadEnableMask());
}

TEST_F(BoardFrame, NoPulsesWhileTheSoundInterruptIsMasked)
{
  BOARD_SKIP_WITHOUT_PROGRAM("frame");
  Configure(0x0F, 0x20, 0);
  board->Reset();
  Frame();
  Frame();
  EXPECT_EQ(0u, RAMWord(kSoundPulses));
  EXPECT_EQ(1u, RAMWord(kVBlanks));
  EXPECT_EQ(1u, RAMWord(kEndOfBlank));
}

TEST_F(BoardFrame, UnacknowledgedVerticalBlankUsesUpTheFrame)
{
  BOARD_SKIP_WITHOUT_PROGRAM("frame");
  Configure(0x4F, 0x20, 1);
  board->Reset();
  Frame();
  // The handler is entered again and again; the slices of 1000 cycles leave
  // less than one pulse's worth, so no sound pulse runs, and the frame still
  // ends with the end-of-blank bits and its full count of cycles.
  EXPECT_EQ(869200u, Frame());
  EXPECT_GT(RAMWord(kVBlanks), 1000u);
  EXPECT_EQ(0u, RAMWord(kSoundPulses));
  EXPECT_GE(RAMWord(kEndOfBlank), 1u);
}

TEST_F(BoardFrame, DrawingOrder)
{
  Start("");
  std::vector<std::string> log;
  OrderRender2D r2d(log);
  OrderRender3D r3d(log);
  board->AttachRenderers(&r2d, &r3d);

  // Nothing handed over yet: nothing drawn, but the frame is presented.
  board->RenderFrame();
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(1, FrameHooks::presentCalls);

  board->HandOverFrame();
  board->RenderFrame();
  const std::vector<std::string> expected = { "2D begin", "3D begin",  "2D layers", "2D bottom",
                                              "3D render", "2D top",   "3D end",    "2D end" };
  EXPECT_EQ(expected, log);
  EXPECT_EQ(2, FrameHooks::prepareCalls);
  EXPECT_EQ(2, FrameHooks::presentCalls);

  // The window not ready: nothing drawn, still presented.
  log.clear();
  FrameHooks::prepareResult = false;
  board->RenderFrame();
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(3, FrameHooks::presentCalls);
}

TEST_F(BoardFrame, FrameReadyFollowsHandOverAndReset)
{
  Start("");
  EXPECT_FALSE(board->FrameReady());
  board->HandOverFrame();
  EXPECT_TRUE(board->FrameReady());
  board->Reset();
  EXPECT_FALSE(board->FrameReady());
}

// A whole sound program (SoundBoardPrograms/sound.s) on the board: its
// tones, its MIDI and timer interrupts through the board's callbacks, and a
// save state taken while it runs.

#include "Model3/SoundBoardTestSupport.h"

#include "Util/TestSupport.h"

#include <algorithm>

using namespace SoundBoardTest;

namespace
{
  constexpr uint32_t kMidiCount = 0x7000;
  constexpr uint32_t kTimerCount = 0x7004;
  constexpr uint32_t kLoopCount = 0x7008;
  constexpr uint32_t kMidiBuffer = 0x7100;

  class SoundBoardProgramTest : public Fixture
  {
  protected:
    void SetUp() override
    {
      Fixture::SetUp();
      const std::vector<uint8_t> image = LoadProgram("sound.bin");
      if (image.empty())
        GTEST_SKIP() << "sound.bin was not assembled (m68k binutils missing at build time)";
      LoadImage(image);
      board->Reset();
    }

    std::vector<AudioFrame> Run(int frames)
    {
      TheAudio().frames.clear();
      for (int i = 0; i < frames; ++i)
        board->RunFrame();
      return TheAudio().frames;
    }

    static bool AnyNonZero(const std::vector<float> &v)
    {
      return std::any_of(v.begin(), v.end(), [](float x) { return x != 0.0f; });
    }
  };
}

TEST_F(SoundBoardProgramTest, ProgramPlaysBothPairsAndTakesTimerInterrupts)
{
  const std::vector<AudioFrame> frames = Run(2);
  EXPECT_GT(Long(kLoopCount), 1000u);
  // Timer A expires every 256 samples or so: 5 times in 1470 samples.
  EXPECT_GE(Long(kTimerCount), 4u);
  EXPECT_LE(Long(kTimerCount), 6u);
  for (int c = 0; c < 4; ++c)
    EXPECT_TRUE(AnyNonZero(frames[1].channel[c])) << "channel " << c;
  EXPECT_EQ(Long(kMidiCount), 0u);
}

TEST_F(SoundBoardProgramTest, CommandBytesArriveInOrderThroughTheMidiInterrupt)
{
  Run(1);
  for (uint8_t b : {0x11, 0x22, 0x33})
    board->SendMidi(b);
  Run(1);
  ASSERT_EQ(Long(kMidiCount), 3u);
  EXPECT_EQ(board->Read8(kMidiBuffer), 0x11);
  EXPECT_EQ(board->Read8(kMidiBuffer + 1), 0x22);
  EXPECT_EQ(board->Read8(kMidiBuffer + 2), 0x33);
  EXPECT_EQ(board->Read16(0x100010), 0x33 << 2);  // the front pitch follows the last byte

  // Interrupts keep coming after the MIDI ones were acknowledged.
  const uint32_t timer = Long(kTimerCount);
  board->SendMidi(0x44);
  Run(1);
  EXPECT_EQ(Long(kMidiCount), 4u);
  EXPECT_GT(Long(kTimerCount), timer);
}

TEST_F(SoundBoardProgramTest, StateTakenWhileTheProgramRunsReplaysTheSameSamples)
{
  TestSupport::TempDir dir;
  const std::string path = dir.Path("program.st");
  Run(2);
  board->SendMidi(0x20);
  Run(1);
  board->SendMidi(0x30);  // still queued in the chip when the state is saved
  {
    CStateFile file;
    ASSERT_EQ(file.Create(path, "Test State", "test"), OK);
    board->SaveState(&file);
    ASSERT_EQ(file.Close(), OK);
  }

  auto play = [this]() {
    std::vector<AudioFrame> frames = Run(2);
    board->SendMidi(0x50);
    board->SendMidi(0x60);
    for (const AudioFrame &f : Run(3))
      frames.push_back(f);
    return frames;
  };
  const std::vector<AudioFrame> first = play();
  const uint32_t midi = Long(kMidiCount), timer = Long(kTimerCount), loops = Long(kLoopCount);
  EXPECT_EQ(midi, 4u);

  {
    CStateFile file;
    ASSERT_EQ(file.Load(path), OK);
    ASSERT_EQ(board->LoadState(&file), OK);
  }
  EXPECT_EQ(Long(kMidiCount), 1u);
  const std::vector<AudioFrame> second = play();
  EXPECT_EQ(Long(kMidiCount), midi);
  EXPECT_EQ(Long(kTimerCount), timer);
  // The cycles the 68000 ran past its last slice are not part of the
  // chips' block, so the idle loop may end one turn apart.
  EXPECT_NEAR(double(Long(kLoopCount)), double(loops), 1.0);
  ASSERT_EQ(first.size(), second.size());
  for (size_t f = 0; f < first.size(); ++f)
    for (int c = 0; c < 4; ++c)
      ASSERT_EQ(first[f].channel[c], second[f].channel[c]) << "frame " << f << " channel " << c;
}

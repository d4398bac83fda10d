// The sound board's frame: rendering both chips with the 68000 between
// samples, the volume, "EmulateSound", the Digital Sound Board's music,
// the hand-over to the host audio output, MIDI input and the interrupt
// callbacks.

#include "Model3/SoundBoardTestSupport.h"

#include "CPU/68K/68K.h"
#include "Sound/SCSP.h"

#include <algorithm>
#include <cmath>

using namespace SoundBoardTest;

namespace
{
  using SoundBoardFrameTest = Fixture;

  bool AnyNonZero(const std::vector<float> &v)
  {
    return std::any_of(v.begin(), v.end(), [](float x) { return x != 0.0f; });
  }

  // An empty range counts as all zero. The tests pass 8 as the start where the fake music is mixed
  // in, because it puts values only in the first eight samples of the two front channels.
  bool AllZero(const std::vector<float> &v, size_t from = 0)
  {
    return std::all_of(v.begin() + long(from), v.end(), [](float x) { return x == 0.0f; });
  }

  // The core keeps the interrupt level shifted up by 8 bits, so an intLevel of 0x300 comes back as
  // 3.
  int LineLevel() { return int(Core68K::live.intLevel >> 8); }
}

TEST_F(SoundBoardFrameTest, FrameRendersTheFirstChipToTheFrontAndTheSecondToTheRear)
{
  struct Case
  {
    const char *name;
    bool chip1, chip2;
  };
  const Case cases[] = {{"first chip", true, false}, {"second chip", false, true}, {"both", true, true}};
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    // gtest has already run SetUp once before the body, so even the first case must tear that
    // board down. Starting afresh also stops the tone of the case before and empties the frame
    // list, which the size check of 1 below needs.
    TearDown();
    SetUp();
    if (c.chip1)
      StartTone(0);
    if (c.chip2)
      StartTone(1, 0x0800);
    EXPECT_FALSE(board->RunFrame());
    ASSERT_EQ(TheAudio().frames.size(), 1u);
    const AudioFrame &f = TheAudio().frames[0];
    EXPECT_EQ(f.numSamples, 735u);
    EXPECT_FALSE(f.flipStereo);
    EXPECT_EQ(AnyNonZero(f.channel[0]) && AnyNonZero(f.channel[1]), c.chip1);
    EXPECT_EQ(AnyNonZero(f.channel[2]) && AnyNonZero(f.channel[3]), c.chip2);
    // Needed beside the two checks above: if just one channel of a pair that should be silent made
    // a sound, "both sound" would still be false as expected, but "both are zero" would be false
    // too and fail here.
    EXPECT_EQ(AllZero(f.channel[0]) && AllZero(f.channel[1]), !c.chip1);
    EXPECT_EQ(AllZero(f.channel[2]) && AllZero(f.channel[3]), !c.chip2);
    EXPECT_GT(Long(kLoopCounter), 1000u);  // the 68000 ran between the samples
  }
}

TEST_F(SoundBoardFrameTest, SoundVolumeScalesTheChipsButNotTheMusic)
{
  // The samples of one frame at a volume, from a fresh board each time.
  auto render = [this](int volume, FakeDSB *dsb) {
    // Each render takes the same path: new board, same tones, two frames. Only so can the samples
    // be compared one by one with the reference.
    TearDown();
    SetUp();
    board->ConnectDSB(dsb);
    StartTone(0);
    StartTone(1, 0x0800);
    config->Set("SoundVolume", volume);
    board->RunFrame();
    board->RunFrame();
    // The fake is a local of the test while the board stays alive until the next TearDown, so the
    // board must let go of it first.
    board->ConnectDSB(nullptr);
    return TheAudio().frames.back();
  };

  const AudioFrame reference = render(100, nullptr);
  // Without sound in the reference, the comparisons below would hold for silence at whatever
  // volume.
  ASSERT_TRUE(AnyNonZero(reference.channel[0]));
  ASSERT_TRUE(AnyNonZero(reference.channel[2]));

  struct Case
  {
    int volume;
    float scale;
  };
  // The scales are written as 0.01f times the volume because the samples are compared exactly and
  // must round the same way. Volumes are held to 0 to 200: 250 scales like 200, and -20 like 0.
  const Case cases[] = {{100, 1.0f}, {50, 0.01f * 50}, {1, 0.01f}, {200, 0.01f * 200}, {250, 0.01f * 200},
                        {0, 0.0f},   {-20, 0.0f}};
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.volume);
    const AudioFrame f = render(c.volume, nullptr);
    for (int ch = 0; ch < 4; ++ch)
      for (size_t i = 0; i < 735; ++i)
        ASSERT_EQ(f.channel[ch][i], reference.channel[ch][i] * c.scale) << "channel " << ch << " sample " << i;
  }

  // The music is added after the scaling.
  const auto dsbConfig = DefaultConfig();
  // It has a config of its own, so it does not depend on the fixture's while render tears the
  // fixture down and sets it up again.
  FakeDSB dsb(*dsbConfig);
  const AudioFrame silent = render(0, &dsb);
  for (size_t i = 0; i < 8; ++i)
  {
    EXPECT_EQ(silent.channel[0][i], 1000.0f);
    EXPECT_EQ(silent.channel[1][i], -1000.0f);
  }
  EXPECT_TRUE(AllZero(silent.channel[0], 8));
  EXPECT_TRUE(AllZero(silent.channel[2]));
  // A chip sample of 30 must come out as 30 * 2 + 1000 = 1060; scaling after the mix would give
  // 2060.
  const AudioFrame loud = render(200, &dsb);
  for (size_t i = 0; i < 8; ++i)
    EXPECT_EQ(loud.channel[0][i], reference.channel[0][i] * 2.0f + 1000.0f);
}

TEST_F(SoundBoardFrameTest, EmulateSoundOffSilencesTheChipsAndHoldsThe68000)
{
  FakeDSB dsb(*config);
  board->ConnectDSB(&dsb);
  StartTone(0);
  StartTone(1);
  board->RunFrame();
  // The rear is checked because the music goes to the front only, so a sound here can come from
  // nothing but the second chip.
  ASSERT_TRUE(AnyNonZero(TheAudio().frames.back().channel[2]));
  const uint32_t turns = Long(kLoopCounter);
  // The counter alone would miss a 68000 that ran just a few cycles and stopped between two
  // additions; the program counter shows that too.
  const uint32_t pc = Cpu68KGetPC();

  config->Set("EmulateSound", false);
  board->RunFrame();
  // This reference points into the frame list, so it is good only until the next RunFrame adds a
  // frame and may move the others.
  const AudioFrame &off = TheAudio().frames.back();
  EXPECT_EQ(Long(kLoopCounter), turns);
  EXPECT_EQ(Cpu68KGetPC(), pc);
  EXPECT_EQ(dsb.frames, 2);
  EXPECT_EQ(off.channel[0][0], 1000.0f);  // the music still plays
  EXPECT_TRUE(AllZero(off.channel[0], 8));
  EXPECT_TRUE(AllZero(off.channel[1], 8));
  EXPECT_TRUE(AllZero(off.channel[2]));
  EXPECT_TRUE(AllZero(off.channel[3]));

  config->Set("EmulateSound", true);
  board->RunFrame();
  EXPECT_GT(Long(kLoopCounter), turns);
  EXPECT_TRUE(AnyNonZero(TheAudio().frames.back().channel[2]));
  board->ConnectDSB(nullptr);
}

TEST_F(SoundBoardFrameTest, FrameIsQueuedWithTheFlipFlagAndReturnsWhatTheOutputSays)
{
  for (bool flip : {false, true})
    for (bool full : {false, true})
    {
      config->Set("FlipStereo", flip);
      TheAudio().result = full;
      EXPECT_EQ(board->RunFrame(), full);
      EXPECT_EQ(TheAudio().frames.back().flipStereo, flip);
    }
  // A true result from the output does not stop the board from queueing the next frame: two flags
  // times two results make four.
  EXPECT_EQ(TheAudio().frames.size(), 4u);
}

TEST_F(SoundBoardFrameTest, CommandBytesReachTheFirstChipAndTheDigitalSoundBoard)
{
  FakeDSB dsb(*config);
  board->ConnectDSB(&dsb);
  board->SendMidi(0x42);
  board->SendMidi(0x43);
  EXPECT_EQ(dsb.commands, (std::vector<uint8_t>{0x42, 0x43}));
  // The sound program pops them from the first chip's MIDI-in register.
  EXPECT_EQ(board->Read8(0x100405), 0x42);
  EXPECT_EQ(board->Read8(0x100405), 0x43);
  // The second chip is given no MIDI, and its empty input register reads 0.
  EXPECT_EQ(board->Read8(0x300405), 0x00);

  board->ConnectDSB(nullptr);
  board->SendMidi(0x44);
  EXPECT_EQ(dsb.commands.size(), 2u);
  EXPECT_EQ(board->Read8(0x100405), 0x44);
}

TEST_F(SoundBoardFrameTest, InterruptLevelIsHeldUntilAcknowledged)
{
  // After reset the mask is 7, so nothing is taken and the line shows the
  // level the callbacks leave on it.
  struct Step
  {
    const char *op;
    int level;
    int line;
  };
  // A new level can only raise the line: 2 after 3 leaves 3, while 5 replaces it. Level 0 drops
  // the line, and so does an acknowledge, after which a lower level counts again. Level 7 is not
  // tried, since a 68000 takes it even with the mask at 7.
  const Step steps[] = {
    {"set", 3, 3}, {"set", 2, 3}, {"set", 3, 3}, {"set", 5, 5}, {"set", 1, 5},
    {"set", 0, 0}, {"set", 1, 1}, {"ack", 1, 0}, {"set", 1, 1}, {"set", 4, 4},
    {"ack", 4, 0}, {"set", 2, 2},
  };
  for (const Step &s : steps)
  {
    SCOPED_TRACE(std::string(s.op) + " " + std::to_string(s.level));
    if (s.op[0] == 's')
      SoundBoardSetIrq(s.level);
    else
      EXPECT_EQ(SoundBoardIrqAck(s.level), -1);
    EXPECT_EQ(LineLevel(), s.line);
  }
}

TEST_F(SoundBoardFrameTest, Run68KReturnsTheOvershootOfTheLastInstruction)
{
  // The loop is addq.l #1,(xxx).w and bra.s: no budget lands far past an
  // instruction's end.
  for (int budget : {1, 7, 100, 214})
  {
    SCOPED_TRACE(budget);
    const int overshoot = SoundBoardRun68K(budget);
    EXPECT_GE(overshoot, 0);
    // The addq.l takes 24 cycles, the longer of the two instructions. Started with one cycle left,
    // it ends 23 past the budget.
    EXPECT_LT(overshoot, 24);
  }
  EXPECT_GT(Long(kLoopCounter), 0u);
}

TEST(SoundBoardLifeCycleTest, NothingRunsBeforeInit)
{
  // The fake output is one static object for the whole program, and this test has no fixture to
  // clear it of earlier frames.
  TheAudio() = FakeAudio{};
  auto config = DefaultConfig();
  FakeDSB dsb(*config);
  CSoundBoard board(*config);
  board.ConnectDSB(&dsb);
  // The true is the board's own answer: the empty frame list below shows that the output was not
  // called.
  EXPECT_TRUE(board.RunFrame());
  board.SendMidi(0x12);
  EXPECT_TRUE(TheAudio().frames.empty());
  EXPECT_EQ(dsb.frames, 0);
  EXPECT_TRUE(dsb.commands.empty());
}

TEST(SoundBoardLifeCycleTest, LogsItsLifeAndReset)
{
  CLogCapture log;
  auto config = DefaultConfig();
  // Declared outside the block so that both images outlive the board that is given pointers to
  // them.
  std::vector<uint8_t> program(0x80000, 0), samples(0x1000000, 0);
  {
    // The block ends the board's life before the log is searched, as its last message comes from
    // the destructor.
    CSoundBoard board(*config);
    ASSERT_EQ(board.Init(program.data(), samples.data()), OK);
    FakeDSB dsb(*config);
    board.ConnectDSB(&dsb);
    board.Reset();
  }
  const auto &d = log.Debug();
  auto has = [&d](const char *line) { return std::find(d.begin(), d.end(), line) != d.end(); };
  EXPECT_TRUE(has("Built Sound Board\n"));
  EXPECT_TRUE(has("Sound Board connected to DSB\n"));
  EXPECT_TRUE(has("Sound Board Reset\n"));
  EXPECT_TRUE(has("Destroyed Sound Board\n"));
  EXPECT_TRUE(log.Errors().empty());
}

// The Digital Sound Boards on the sound board: command bytes through the
// sound board, music in its front pair, the second board sharing the one
// 68000 core with the sound board, their states together, and real MPEG
// audio through the library decoder.

#include "Model3/DSBTestSupport.h"
#include "Model3/SoundBoardTestSupport.h"

#include <algorithm>
#include <cmath>

namespace
{
  // The sound board of the sound board tests with a Digital Sound Board of
  // either kind connected and reset with it.
  class DSBSoundBoardTest : public SoundBoardTest::Fixture
  {
  protected:
    void SetUp() override
    {
      DsbTest::UseConstantDecoder();
      SoundBoardTest::Fixture::SetUp();
      dsbROM.assign(0x20000, 0);
    }

    void TearDown() override
    {
      board.reset();
      dsb.reset();
      MpegHalt();
      MpegSetDecoderFactory({});
    }

    void ConnectDSB2()
    {
      // SP 0xF1FFF0, PC 0x100: addq.l #1,($F00008).l; bra.s back.
      const uint16_t vectors[] = {0x00F1, 0xFFF0, 0x0000, 0x0100};
      const uint16_t code[] = {0x52B9, 0x00F0, 0x0008, 0x60F8};
      std::memcpy(&dsbROM[0], vectors, sizeof(vectors));
      std::memcpy(&dsbROM[0x100], code, sizeof(code));
      Connect(std::make_unique<CDSB2>(*config));
    }

    void ConnectDSB1()
    {
      // di; ld sp,0xfff0; then ld hl,(0x8000); inc hl; ld (0x8000),hl; jr back.
      const uint8_t code[] = {0xF3, 0x31, 0xF0, 0xFF, 0x2A, 0x00, 0x80, 0x23, 0x22, 0x00, 0x80, 0x18, 0xF7};
      std::copy(std::begin(code), std::end(code), dsbROM.begin());
      Connect(std::make_unique<CDSB1>(*config));
    }

    void Connect(std::unique_ptr<CDSB> board2)
    {
      dsb = std::move(board2);
      ASSERT_EQ(dsb->Init(dsbROM.data(), DsbTest::MpegROM()), OK);
      board->ConnectDSB(dsb.get());
      board->Reset();
    }

    std::vector<SoundBoardTest::AudioFrame> Run(int frames)
    {
      SoundBoardTest::TheAudio().frames.clear();
      for (int i = 0; i < frames; ++i)
        board->RunFrame();
      return SoundBoardTest::TheAudio().frames;
    }

    std::vector<uint8_t> dsbROM;
    std::unique_ptr<CDSB> dsb;
  };

  constexpr uint32_t kDsb2Loop = 0xF00008;
}

TEST_F(DSBSoundBoardTest, BothProcessorsKeepTheirOwnProgramsOnTheOneCore)
{
  ConnectDSB2();
  uint32_t soundTurns = 0, dsbTurns = 0;
  for (int frame = 0; frame < 3; ++frame)
  {
    SCOPED_TRACE(frame);
    Run(1);
    const uint32_t s = Long(kLoopCounter), d = dsb->Read32(kDsb2Loop);
    // 735 slices of 214 cycles in 34-cycle turns, 183,333 cycles in 38-cycle turns.
    EXPECT_NEAR(double(s - soundTurns), 735.0 * 214 / 34, 10);
    EXPECT_NEAR(double(d - dsbTurns), 183333.0 / 38, 10);
    soundTurns = s;
    dsbTurns = d;
  }
  // Neither program wrote into the other's memory.
  EXPECT_EQ(board->Read32(0xF00008 & 0xFFFFF), 0u);
  EXPECT_EQ(dsb->Read32(0xF07008), 0u);
}

TEST_F(DSBSoundBoardTest, CommandBytesAndMusicGoThroughTheSoundBoard)
{
  ConnectDSB2();
  for (uint8_t b : {0x14, 0x00, 0x40, 0x00, 0x24, 0x00, 0x80, 0x00, 0x74})
    dsb->Write8(0xE00003, b);
  config->Set("SoundVolume", 0);  // only the music is heard
  board->SendMidi(0x3C);
  const std::vector<SoundBoardTest::AudioFrame> frames = Run(2);
  EXPECT_EQ(dsb->Read8(0xC00001), 0x3C);  // latched for the board's program
  EXPECT_EQ(board->Read8(0x100405), 0x3C);  // and queued for the sound program
  EXPECT_NEAR(frames[1].channel[0][700], 1000.0f, 0.5f);
  EXPECT_NEAR(frames[1].channel[1][700], -2000.0f, 0.5f);
  EXPECT_EQ(frames[1].channel[2][700], 0.0f);

  // "MusicVolume" scales it.
  config->Set("MusicVolume", 50);
  EXPECT_NEAR(Run(1)[0].channel[0][700], 500.0f, 0.5f);
  config->Set("MusicVolume", 0);
  EXPECT_EQ(Run(1)[0].channel[0][700], 0.0f);
}

TEST_F(DSBSoundBoardTest, FirstBoardTakesItsCommandsThroughTheSoundBoard)
{
  ConnectDSB1();
  board->SendMidi(0x81);
  board->SendMidi(0x82);
  Run(1);  // the idle program has interrupts off and leaves them queued
  EXPECT_EQ(dsb->IORead8(0xF0), 0x81);
  EXPECT_EQ(dsb->IORead8(0xF0), 0x82);
  const uint32_t turns = dsb->Read8(0x8000) | dsb->Read8(0x8001) << 8;
  EXPECT_GT(turns, 1000u);
}

TEST_F(DSBSoundBoardTest, StateOfBothBoardsRunsOnToTheSameSamples)
{
  ConnectDSB2();
  StartTone(0);
  StartTone(1, 0x0800);
  for (uint8_t b : {0x14, 0x00, 0x40, 0x00, 0x24, 0x00, 0x80, 0x00, 0x74, 0xB0, 0x60})
    dsb->Write8(0xE00003, b);
  Run(2);
  TestSupport::TempDir dir;
  const std::string path = dir.Path("both.st");
  {
    CStateFile file;
    ASSERT_EQ(file.Create(path, "Test State", "test"), OK);
    board->SaveState(&file);
    ASSERT_EQ(file.Close(), OK);
  }
  const uint32_t dsbTurns = dsb->Read32(kDsb2Loop);
  const uint32_t soundTurns = Long(kLoopCounter);
  const auto first = Run(3);

  {
    CStateFile file;
    ASSERT_EQ(file.Load(path), OK);
    for (const char *block : {"Sound Board", "Sound Board 68K", "SCSP x 2", "DSB2", "DSB2 68K"})
      EXPECT_EQ(file.FindBlock(block), OK) << block;
    ASSERT_EQ(board->LoadState(&file), OK);
  }
  EXPECT_EQ(dsb->Read32(kDsb2Loop), dsbTurns);
  EXPECT_EQ(Long(kLoopCounter), soundTurns);
  const auto second = Run(3);
  ASSERT_EQ(first.size(), second.size());
  for (size_t f = 0; f < first.size(); ++f)
    for (int c = 0; c < 4; ++c)
      ASSERT_EQ(first[f].channel[c], second[f].channel[c]) << "frame " << f << " channel " << c;
  EXPECT_TRUE(std::any_of(second[2].channel[2].begin(), second[2].channel[2].end(), [](float x) { return x != 0; }));
}

// The Digital Sound Board refuses the state: nothing of the sound board is
// loaded either.
TEST_F(DSBSoundBoardTest, LoadWithoutTheDSBBlockIsReportedAndNothingLoads)
{
  ConnectDSB2();
  board->Write16(0x001000, 0x4321);
  TestSupport::TempDir dir;
  const std::string path = dir.Path("no-dsb.st");
  {
    // The same board state saved without a Digital Sound Board.
    board->ConnectDSB(nullptr);
    CStateFile file;
    ASSERT_EQ(file.Create(path, "Test State", "test"), OK);
    board->SaveState(&file);
    ASSERT_EQ(file.Close(), OK);
    board->ConnectDSB(dsb.get());
  }
  board->Write16(0x001000, 0);
  CLogCapture log;
  CStateFile file;
  ASSERT_EQ(file.Load(path), OK);
  EXPECT_EQ(board->LoadState(&file), FAIL);
  EXPECT_EQ(board->Read16(0x001000), 0);
  ASSERT_EQ(log.Errors().size(), 1u);
  EXPECT_EQ(log.Errors()[0], "Unable to load Digital Sound Board state. Save state file is corrupt.");
}

namespace
{
  // Frequency of a tone from its rising zero crossings.
  double Frequency(const std::vector<float> &samples)
  {
    int crossings = 0;
    size_t first = 0, last = 0;
    for (size_t i = 1; i < samples.size(); ++i)
      if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
      {
        if (crossings == 0)
          first = i;
        last = i;
        ++crossings;
      }
    return crossings < 2 ? 0.0 : (crossings - 1) * 44100.0 / double(last - first);
  }
}

TEST(DSBMusicTest, RealMPEGAudioPlaysAtTheBoardsRate)
{
  const std::vector<uint8_t> mp2 =
    DsbTest::ReadBytes(std::string(VELMORANTE_SOURCE_DIR) + "/Tests/Sound/Fixtures/l2-stereo-32k.mp2");
  if (mp2.empty())
    GTEST_SKIP() << "the MPEG fixture l2-stereo-32k.mp2 is missing";
  MpegSetDecoderFactory({});
  uint8_t *rom = DsbTest::MpegROM();
  std::copy(mp2.begin(), mp2.end(), rom + 0x100000);
  const uint32_t end = 0x100000 + uint32_t(mp2.size());

  auto config = DsbTest::DefaultConfig();
  std::vector<uint8_t> program(0x20000, 0);
  CDSB2 dsb(*config);
  ASSERT_EQ(dsb.Init(program.data(), rom), OK);
  dsb.Reset();
  for (uint8_t b : {uint8_t(0x14), uint8_t(0x10), uint8_t(0x00), uint8_t(0x00), uint8_t(0x24), uint8_t(end >> 16),
                    uint8_t(end >> 8), uint8_t(end), uint8_t(0x74)})
    dsb.Write8(0xE00003, b);

  std::vector<float> left, right;
  for (int frame = 0; frame < 12; ++frame)
  {
    std::vector<float> l(735, 0.0f), r(735, 0.0f);
    dsb.RunFrame(l.data(), r.data());
    if (frame >= 2)  // past the decoder's start-up
    {
      left.insert(left.end(), l.begin(), l.end());
      right.insert(right.end(), r.begin(), r.end());
    }
  }
  // 440 Hz and 660 Hz recorded at 32 kHz, played at 44,100 x 185 / 256 Hz.
  const double rate = 44100.0 * 185.0 / 256.0 / 32000.0;
  EXPECT_NEAR(Frequency(left), 440.0 * rate, 440.0 * rate * 0.02);
  EXPECT_NEAR(Frequency(right), 660.0 * rate, 660.0 * rate * 0.02);
  const float peak = *std::max_element(left.begin(), left.end());
  EXPECT_GT(peak, 12000.0f);  // half of full scale at unity gain
  EXPECT_LT(peak, 20000.0f);
  dsb.Reset();
}

// The sound board's save state: its blocks, a round trip that runs on to the
// same samples, and loads of missing or damaged blocks.

#include "Model3/SoundBoardTestSupport.h"

#include "CPU/68K/68K.h"
#include "Util/TestSupport.h"

using namespace SoundBoardTest;

namespace
{
  // Takes the fixture's board through state files in a scratch folder, so that a test can inspect
  // a file or compare the board before and after a load. Save and FileWithBlock both return a path
  // that Load accepts: the first holds what the board wrote, the second one handmade block for the
  // damaged cases. Run records the audio of some frames, and ExpectSameFrames compares two such
  // recordings.
  class SoundBoardStateTest : public Fixture
  {
  protected:
    std::string Save(FakeDSB *dsb = nullptr)
    {
      const std::string path = dir.Path("state" + std::to_string(saves++) + ".st");
      board->ConnectDSB(dsb);
      CStateFile file;
      EXPECT_EQ(file.Create(path, "Test State", "test"), OK);
      board->SaveState(&file);
      EXPECT_EQ(file.Close(), OK);
      // The DSB is a local of the test body and is gone before TearDown destroys the board, so the
      // board must not keep the pointer.
      board->ConnectDSB(nullptr);
      return path;
    }

    // Hands back the board's own result instead of expecting OK, because several tests want a
    // refusal; only opening the file has to succeed.
    Result Load(const std::string &path, FakeDSB *dsb = nullptr)
    {
      board->ConnectDSB(dsb);
      CStateFile file;
      EXPECT_EQ(file.Load(path), OK);
      const Result result = board->LoadState(&file);
      board->ConnectDSB(nullptr);
      return result;
    }

    std::vector<AudioFrame> Run(int frames)
    {
      // Drops the frames of earlier runs. The caller gets a copy, so a later Run leaves its
      // recording intact.
      TheAudio().frames.clear();
      for (int i = 0; i < frames; ++i)
        board->RunFrame();
      return TheAudio().frames;
    }

    // A state file with one block of the given bytes.
    std::string FileWithBlock(const char *name, const std::vector<uint8_t> &data)
    {
      const std::string path = dir.Path(std::string("block") + std::to_string(saves++) + ".st");
      CStateFile file;
      EXPECT_EQ(file.Create(path, "Test State", "test"), OK);
      file.NewBlock(name, "test");
      file.Write(data.data(), uint32_t(data.size()));
      EXPECT_EQ(file.Close(), OK);
      return path;
    }

    // Samples must be equal to the last bit, with no tolerance. The sizes are asserted first
    // because b is indexed by a's length.
    static void ExpectSameFrames(const std::vector<AudioFrame> &a, const std::vector<AudioFrame> &b)
    {
      ASSERT_EQ(a.size(), b.size());
      for (size_t f = 0; f < a.size(); ++f)
        for (int c = 0; c < 4; ++c)
          ASSERT_EQ(a[f].channel[c], b[f].channel[c]) << "frame " << f << " channel " << c;
    }

    TestSupport::TempDir dir;
    // Shared by Save and FileWithBlock, so no two files of one test get the same name.
    int saves = 0;
  };
}

TEST_F(SoundBoardStateTest, StateHoldsTheBoardTheProcessorTheChipsAndTheDSB)
{
  const auto dsbConfig = DefaultConfig();
  FakeDSB dsb(*dsbConfig);
  board->Write16(0x001000, 0x1111);
  board->Write16(0x2FFFFE, 0x2222);
  board->Write8(0x400001, 0x10);
  const std::string path = Save(&dsb);

  CStateFile file;
  ASSERT_EQ(file.Load(path), OK);
  ASSERT_EQ(file.FindBlock("Sound Board"), OK);
  // Asks for one byte more than the block should hold: two RAMs of 0x100000 bytes and the bank
  // byte make 0x200001, and a longer block would return 0x200002.
  std::vector<uint8_t> data(2 * 0x100000 + 2);
  ASSERT_EQ(file.Read(data.data(), uint32_t(data.size())), 2u * 0x100000 + 1);
  uint16_t word;
  std::memcpy(&word, &data[0x1000], 2);
  EXPECT_EQ(word, 0x1111);
  std::memcpy(&word, &data[0x100000 + 0xFFFFE], 2);
  EXPECT_EQ(word, 0x2222);
  EXPECT_EQ(data[0x200000], 0x10);
  EXPECT_EQ(file.FindBlock("Sound Board 68K"), OK);
  EXPECT_EQ(file.FindBlock("SCSP x 2"), OK);
  EXPECT_EQ(file.FindBlock("Fake DSB"), OK);
}

TEST_F(SoundBoardStateTest, LoadRunsOnToTheSameSamples)
{
  const auto dsbConfig = DefaultConfig();
  FakeDSB dsb(*dsbConfig);
  StartTone(0);
  StartTone(1, 0x0800);
  Run(3);
  board->Write8(0x400001, 0x10);
  dsb.marker = 0xC0FFEE;
  const std::string path = Save(&dsb);
  // Read before the board runs again, so this is the loop count that the file holds.
  const uint32_t turns = Long(kLoopCounter);
  const std::vector<AudioFrame> first = Run(4);
  // Guards against comparing silence with silence.
  ASSERT_TRUE(std::any_of(first[0].channel[2].begin(), first[0].channel[2].end(), [](float x) { return x != 0; }));

  // Disturb everything that was saved.
  board->Write16(0x100010, 0x0400);  // front pitch
  board->Write16(0x010000, 0x7FFF);  // a sample
  board->Write8(0x400001, 0x00);
  dsb.marker = 0;
  // Moves the loop counter and the playing positions on, so a load that left them alone would be
  // noticed.
  Run(2);

  ASSERT_EQ(Load(path, &dsb), OK);
  // The fake counts only loads in Apply mode, so a pass in another mode would not show here.
  EXPECT_EQ(dsb.loads, 1);
  EXPECT_EQ(dsb.marker, 0xC0FFEEu);
  EXPECT_EQ(Long(kLoopCounter), turns);
  // With bank 0x10 this reads ROM byte 0x800000, which is 0xA5; the same place in the lower half
  // holds 0x00.
  EXPECT_EQ(board->Read8(0x800000), SampleByte(0x800000));  // the upper window again
  EXPECT_EQ(board->Read8(0xFFFFFF), SampleByte(0xFFFFFF));
  ExpectSameFrames(first, Run(4));
}

TEST_F(SoundBoardStateTest, LoadWithoutTheBoardBlockChangesNothing)
{
  board->Write16(0x001000, 0x1234);
  board->Write8(0x400001, 0x10);
  const std::string path = FileWithBlock("Something Else", {1, 2, 3});
  CLogCapture log;
  EXPECT_EQ(Load(path), FAIL);
  ASSERT_GE(log.Errors().size(), 1u);  // the 68000 and the chips report their missing blocks too
  EXPECT_EQ(log.Errors()[0], "Unable to load sound board state. Save state file is corrupt.");
  EXPECT_EQ(board->Read16(0x001000), 0x1234);
  EXPECT_EQ(board->Read8(0x800000), SampleByte(0x800000));
}

TEST_F(SoundBoardStateTest, LoadOfAShortBoardBlockChangesNothing)
{
  board->Write16(0x001000, 0x1234);
  // Long enough for the first RAM but not for the second or the bank byte. Loading straight into
  // RAM would leave 0xEEEE at both addresses checked below.
  const std::string path = FileWithBlock("Sound Board", std::vector<uint8_t>(0x100000, 0xEE));
  CLogCapture log;
  EXPECT_EQ(Load(path), FAIL);
  ASSERT_GE(log.Errors().size(), 1u);
  EXPECT_EQ(log.Errors()[0], "Unable to load sound board state. Save state file is corrupt.");
  EXPECT_EQ(board->Read16(0x001000), 0x1234);
  EXPECT_EQ(board->Read16(0x000020), 0);
}

// The board's block is whole, but the 68000's and the chips' are missing: the
// load is refused and nothing of the board changes.
TEST_F(SoundBoardStateTest, MissingProcessorAndChipBlocksRefuseTheWholeLoad)
{
  const auto dsbConfig = DefaultConfig();
  FakeDSB dsb(*dsbConfig);
  // Exactly the size of a whole board block, so only the other parts can cause the refusal.
  std::vector<uint8_t> data(2 * 0x100000 + 1, 0);
  data[0x1000] = 0x34;  // host order: the word at 0x1000 is 0x1234
  data[0x1001] = 0x12;
  data[0x200000] = 0x10;
  const std::string path = FileWithBlock("Sound Board", data);
  const uint32_t pc = Cpu68KGetPC();

  board->Write16(0x001000, 0x5678);
  board->Write8(0x400001, 0x00);  // another bank than the file's
  const uint8_t window = board->Read8(0x800000);
  CLogCapture log;
  EXPECT_EQ(Load(path, &dsb), FAIL);
  EXPECT_EQ(board->Read16(0x001000), 0x5678);
  EXPECT_EQ(board->Read8(0x800000), window);
  EXPECT_EQ(Cpu68KGetPC(), pc);
  // The DSB's state must not be applied either once another part has failed.
  EXPECT_EQ(dsb.loads, 0);
  const auto &e = log.Errors();
  // Searches the whole log, so the test does not depend on which part reports first.
  EXPECT_NE(std::find(e.begin(), e.end(), "Unable to load 68K state. Save state file is corrupt."), e.end());
  EXPECT_GE(e.size(), 2u);  // the chips report their own block
}

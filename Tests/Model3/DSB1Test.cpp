// The first Digital Sound Board: Z80 memory and ports, the stream they
// drive, the volume, the command queue, the frame and the state blocks.

#include "Model3/DSBTestSupport.h"

#include <algorithm>
#include <cmath>

using namespace DsbTest;

namespace
{
  constexpr uint16_t kCounter = 0x8000;

  class DSB1Test : public Fixture<CDSB1>
  {
  protected:
    // di; ld sp,0xfff0; then ld hl,(0x8000); inc hl; ld (0x8000),hl; jr back.
    void WriteIdleProgram() override
    {
      const uint8_t code[] = {0xF3, 0x31, 0xF0, 0xFF, 0x2A, 0x00, 0x80, 0x23, 0x22, 0x00, 0x80, 0x18, 0xF7};
      std::copy(std::begin(code), std::end(code), programROM.begin());
    }

    uint16_t Counter() { return uint16_t(board->Read8(kCounter) | board->Read8(kCounter + 1) << 8); }

    void SetStart(uint32_t a)
    {
      board->IOWrite8(0xE2, uint8_t(a >> 16));
      board->IOWrite8(0xE3, uint8_t(a >> 8));
      board->IOWrite8(0xE4, uint8_t(a));
    }
    void SetEnd(uint32_t a)
    {
      board->IOWrite8(0xE5, uint8_t(a >> 16));
      board->IOWrite8(0xE6, uint8_t(a >> 8));
      board->IOWrite8(0xE7, uint8_t(a));
    }
    uint32_t Position()
    {
      return uint32_t(board->IORead8(0xE2)) << 16 | uint32_t(board->IORead8(0xE3)) << 8 | board->IORead8(0xE4);
    }
  };
}

TEST_F(DSB1Test, ProgramROMBelowRAMAbove)
{
  programROM[0x7FFF] = 0x5A;
  EXPECT_EQ(board->Read8(0x0000), 0xF3);
  EXPECT_EQ(board->Read8(0x7FFF), 0x5A);
  board->Write8(0x0000, 0x00);
  board->Write8(0x7FFF, 0x00);
  EXPECT_EQ(board->Read8(0x0000), 0xF3);
  EXPECT_EQ(board->Read8(0x7FFF), 0x5A);
  EXPECT_EQ(programROM[0x7FFF], 0x5A);

  board->Write8(0x8000, 0x11);
  board->Write8(0xFFFF, 0x22);
  EXPECT_EQ(board->Read8(0x8000), 0x11);
  EXPECT_EQ(board->Read8(0xFFFF), 0x22);
  EXPECT_EQ(board->Read8(0x8001), 0x00);
}

TEST_F(DSB1Test, PlayModeOnePlaysFromStartToEndOnce)
{
  SetStart(0x012340);
  SetEnd(0x012340 + 0x400);  // 16 frames of the test decoder
  EXPECT_TRUE(TheDecoderLog().calls.empty());
  board->IOWrite8(0xE0, 1);
  EXPECT_EQ(TheDecoderLog().created, 1);

  Run();
  ASSERT_FALSE(TheDecoderLog().calls.empty());
  EXPECT_EQ(CallOffsets()[0], 0x012340u);
  EXPECT_EQ(TheDecoderLog().calls[0].available, 0x400u);
  EXPECT_NEAR(left[700], 1000.0f, 0.5f);
  EXPECT_NEAR(right[700], -2000.0f, 0.5f);
  // Start plus the player's offset: one frame of 64 bytes was decoded.
  EXPECT_EQ(Position(), 0x012340u + 64);

  Run(40);  // about 18,400 samples were in the stream
  EXPECT_TRUE(Silent());
  for (uint32_t offset : CallOffsets())
  {
    EXPECT_GE(offset, 0x012340u);
    EXPECT_LT(offset, 0x012340u + 0x400);
  }
}

TEST_F(DSB1Test, NewAddressesWhilePlayingSetTheLoop)
{
  SetStart(0x1000);
  SetEnd(0x1200);
  board->IOWrite8(0xE0, 1);
  Run();
  ASSERT_EQ(CallOffsets(), (std::vector<uint32_t>{0x1000}));

  // Loop start 0x1100 while playing: the loop runs to the end address while
  // there is no loop end, and the read position stays where it was.
  SetStart(0x1100);
  ASSERT_NO_FATAL_FAILURE(ExpectLoopsAfter(0x1000, 0x1100, 0x1200));

  // A loop end shortens it.
  SetEnd(0x1180);
  const size_t mark = TheDecoderLog().calls.size();
  Run(30);
  const std::vector<uint32_t> offsets = CallOffsets(mark);
  const auto wrapped = std::find(offsets.begin(), offsets.end(), 0x1100u);
  ASSERT_NE(wrapped, offsets.end());
  EXPECT_TRUE(std::all_of(wrapped, offsets.end(), [](uint32_t o) { return o >= 0x1100 && o < 0x1180; }));
  EXPECT_FALSE(Silent());

  // Mode 0 stops it.
  board->IOWrite8(0xE0, 0);
  Run(2);
  EXPECT_TRUE(Silent());
}

TEST_F(DSB1Test, AddressesInModeZeroAreTheNextStartAndEnd)
{
  SetStart(0x2000);
  SetEnd(0x2100);
  board->IOWrite8(0xE0, 3);  // stored only
  EXPECT_EQ(TheDecoderLog().created, 0);
  board->IOWrite8(0xE0, 0);
  SetStart(0x3000);
  SetEnd(0x3100);
  board->IOWrite8(0xE0, 2);
  Run();
  EXPECT_EQ(CallOffsets()[0], 0x3000u);
  EXPECT_EQ(TheDecoderLog().calls[0].available, 0x100u);
}

TEST_F(DSB1Test, VolumePortSetsTheMusicLevel)
{
  struct Case
  {
    uint8_t port;
    int scale;  // of 255
  };
  // 127 - value, times 2.007874, truncated and taken modulo 256.
  const Case cases[] = {{0, 255}, {0x40, 126}, {127, 0}, {0xFF, 1}, {0xC0, 127}};
  for (const Case &c : cases)
  {
    SCOPED_TRACE(int(c.port));
    Rebuild();
    SetStart(0x4000);
    SetEnd(0x8000);
    board->IOWrite8(0xE8, c.port);
    board->IOWrite8(0xE0, 1);
    Run(2);
    EXPECT_NEAR(left[700], 1000.0f * float(c.scale) / 255.0f, 0.5f);
    EXPECT_NEAR(right[700], -2000.0f * float(c.scale) / 255.0f, 0.5f);
  }
}

TEST_F(DSB1Test, CommandPortPopsTheQueueAndShowsWhatIsLeft)
{
  EXPECT_EQ(board->IORead8(0xF1), 1);
  board->SendCommand(0xAA);
  board->SendCommand(0xBB);
  EXPECT_EQ(board->IORead8(0xF0), 0xAA);
  EXPECT_EQ(board->IORead8(0xF1), 3);  // bit 1: more waiting
  EXPECT_EQ(board->IORead8(0xF0), 0xBB);
  EXPECT_EQ(board->IORead8(0xF1), 1);
  // Empty: the byte at the read position again, and nothing moves.
  EXPECT_EQ(board->IORead8(0xF0), 0x00);
  EXPECT_EQ(board->IORead8(0xF0), 0x00);
  EXPECT_EQ(board->IORead8(0xF1), 1);
  EXPECT_EQ(board->IORead8(0x12), 0);

  // 256 unread bytes wrap the queue: it looks empty.
  for (int i = 0; i < 256; ++i)
    board->SendCommand(uint8_t(0x10 + i));
  EXPECT_EQ(board->IORead8(0xF0), 0x10);
  EXPECT_EQ(board->IORead8(0xF1), 1);
}

TEST_F(DSB1Test, MusicOffSilencesAndHoldsTheProcessor)
{
  SetStart(0x4000);
  SetEnd(0x8000);
  board->IOWrite8(0xE0, 1);
  Run();
  const uint16_t turns = Counter();
  EXPECT_GT(turns, 1000);
  board->SendCommand(0x42);

  config->Set("EmulateDSB", false);
  const size_t calls = TheDecoderLog().calls.size();
  Run(3);
  EXPECT_TRUE(Silent());
  EXPECT_EQ(Counter(), turns);
  EXPECT_EQ(TheDecoderLog().calls.size(), calls);
  EXPECT_EQ(board->IORead8(0xF0), 0x42);  // still queued

  config->Set("EmulateDSB", true);
  Run();
  EXPECT_GT(Counter(), turns);
}

TEST_F(DSB1Test, ResetStopsTheMusicAndClearsTheQueue)
{
  CLogCapture log;
  SetStart(0x4000);
  SetEnd(0x8000);
  board->IOWrite8(0xE8, 0x40);
  board->IOWrite8(0xE0, 1);
  Run();
  board->SendCommand(0x99);
  board->Reset();
  EXPECT_NE(std::find(log.Debug().begin(), log.Debug().end(), "DSB1 Reset\n"), log.Debug().end());
  EXPECT_FALSE(MpegHasStream());
  EXPECT_EQ(board->IORead8(0xF1), 1);
  EXPECT_EQ(board->IORead8(0xF0), 0x00);
  Run(2);
  EXPECT_TRUE(Silent());
  // Volume back to full for the next stream.
  SetStart(0x4000);
  SetEnd(0x8000);
  board->IOWrite8(0xE0, 1);
  Run(2);
  EXPECT_NEAR(left[700], 1000.0f, 0.5f);
}

TEST_F(DSB1Test, ProgramAnswersCommandsByInterrupt)
{
  const std::vector<uint8_t> image = LoadProgram("dsb1.bin");
  if (image.empty())
    GTEST_SKIP() << "dsb1.bin was not assembled (z80asm missing at build time)";
  std::copy(image.begin(), image.end(), programROM.begin());
  Rebuild();
  Run();
  EXPECT_GT(Counter(), 1000);

  // Start 0x005000, end 0x005400, volume value 0, play; then a report.
  const uint8_t commands[] = {0xE2, 0x00, 0xE3, 0x50, 0xE4, 0x00, 0xE5, 0x00, 0xE6,
                              0x54, 0xE7, 0x00, 0xE8, 0x00, 0xE0, 0x01, 0x00};
  for (uint8_t b : commands)
    board->SendCommand(b);
  Run();
  EXPECT_EQ(board->Read8(0x8004), sizeof(commands));
  for (size_t i = 0; i < sizeof(commands); ++i)
    EXPECT_EQ(board->Read8(uint32_t(0x8100 + i)), commands[i]) << i;
  ASSERT_FALSE(TheDecoderLog().calls.empty());
  EXPECT_EQ(CallOffsets()[0], 0x5000u);
  EXPECT_EQ(TheDecoderLog().calls[0].available, 0x400u);
  EXPECT_NEAR(left[700], 1000.0f, 0.5f);
  // The report came before any decoding: the position is the start.
  EXPECT_EQ(board->Read8(0x8010), 0x00);
  EXPECT_EQ(board->Read8(0x8011), 0x50);
  EXPECT_EQ(board->Read8(0x8012), 0x00);
  EXPECT_EQ(board->Read8(0x8013), 1);
  // The main loop kept running between the commands.
  const uint16_t turns = Counter();
  Run();
  EXPECT_GT(uint16_t(Counter() - turns), 1000);
}

TEST_F(DSB1Test, StateBlockHoldsTheFieldsInOrder)
{
  SetStart(0x001000);
  SetEnd(0x001400);
  board->IOWrite8(0xE8, 0x20);
  board->IOWrite8(0xE9, 0x03);
  board->IOWrite8(0xE0, 1);
  SetEnd(0x001380);  // loop end while playing: the window 0 to 0x1380
  Run();
  board->Write8(0x8123, 0x77);
  board->SendCommand(0x55);
  const std::string path = SaveTo("dsb1.st");

  const std::vector<uint8_t> block = BlockOf(path, "DSB1", 33081);
  ASSERT_EQ(block.size(), 33081u);
  EXPECT_EQ(block[0], 1);                             // stream set
  EXPECT_EQ(FieldAt(block, 1), 0x1040);               // player offset in that window
  EXPECT_EQ(FieldAt(block, 5), 0);
  EXPECT_EQ(FieldAt(block, 9), 0x1000);               // play start
  EXPECT_EQ(FieldAt(block, 13), 0x1400);              // play end
  EXPECT_EQ(FieldAt(block, 17), 0);                   // loop start (none was written)
  EXPECT_EQ(FieldAt(block, 21), 0x1380);              // loop length
  EXPECT_EQ(block[25 + 0x123], 0x77);                 // RAM
  const size_t q = 25 + 0x8000;
  EXPECT_EQ(block[q], 0x55);                          // queue
  EXPECT_EQ(FieldAt(block, q + 256), 0);              // read index
  EXPECT_EQ(FieldAt(block, q + 260), 1);              // write index
  EXPECT_EQ(FieldAt(block, q + 264), 0x1000);         // start address
  EXPECT_EQ(FieldAt(block, q + 268), 0x1400);         // end address
  EXPECT_EQ(FieldAt(block, q + 272), 1);              // play mode
  EXPECT_EQ(FieldAt(block, q + 276), 0);              // loop start
  EXPECT_EQ(FieldAt(block, q + 280), 0x1380);         // loop end
  EXPECT_EQ(block[q + 284], 1);                       // status
  EXPECT_EQ(block[q + 286], 127 - 0x20);              // volume
  EXPECT_EQ(block[q + 287], 3);                       // stereo
  EXPECT_FALSE(BlockOf(path, "DSB1 Z80", 4096).empty());
}

TEST_F(DSB1Test, LoadReopensTheStreamWhereItWas)
{
  SetStart(0x002000);
  SetEnd(0x002800);
  board->IOWrite8(0xE0, 1);
  Run(3);
  const uint32_t position = Position();
  const uint16_t turns = Counter();
  board->SendCommand(0x66);
  const std::string path = SaveTo("dsb1.st");

  // Move on, stop, change everything.
  Run(5);
  board->IOWrite8(0xE0, 0);
  board->IOWrite8(0xE8, 0x7F);
  board->IORead8(0xF0);

  const int created = TheDecoderLog().created;
  ASSERT_EQ(LoadFrom(path), OK);
  EXPECT_EQ(TheDecoderLog().created, created + 1);
  EXPECT_TRUE(MpegHasStream());
  EXPECT_EQ(Position(), position);
  EXPECT_EQ(Counter(), turns);
  EXPECT_EQ(board->IORead8(0xF0), 0x66);
  const size_t mark = TheDecoderLog().calls.size();
  Run(2);
  ASSERT_GT(TheDecoderLog().calls.size(), mark);
  EXPECT_EQ(CallOffsets(mark)[0], position);
  EXPECT_NEAR(left[700], 1000.0f, 0.5f);  // the saved volume
}

TEST_F(DSB1Test, StoppedMusicStaysStoppedAfterLoad)
{
  SetStart(0x002000);
  SetEnd(0x002800);
  board->IOWrite8(0xE0, 1);
  Run();
  board->IOWrite8(0xE0, 0);
  const std::string path = SaveTo("dsb1.st");
  board->IOWrite8(0xE0, 1);
  ASSERT_EQ(LoadFrom(path), OK);
  EXPECT_FALSE(MpegHasStream());
  Run(2);
  EXPECT_TRUE(Silent());
}

TEST_F(DSB1Test, BadStateBlocksChangeNothing)
{
  board->Write8(0x8000, 0x12);
  const std::string good = SaveTo("good.st");
  std::vector<uint8_t> block = BlockOf(good, "DSB1", 33081);
  ASSERT_EQ(block.size(), 33081u);
  board->Write8(0x8000, 0x34);

  const size_t q = 25 + 0x8000;
  ExpectEachLoadFails(
    {
      {"missing", block, "DSB2"},
      {"short", std::vector<uint8_t>(block.begin(), block.end() - 1), "DSB1"},
      {"play start outside the ROM", WithField(block, 9, 0x1000000), "DSB1"},
      {"negative loop start", WithField(block, 17, -4), "DSB1"},
      {"loop past the ROM", WithField(block, 21, 0x1000000), "DSB1"},
      {"read index", WithField(block, q + 256, 256), "DSB1"},
      {"write index", WithField(block, q + 260, -1), "DSB1"},
      {"start address", WithField(block, q + 264, 0x7FFFFFFF), "DSB1"},
      {"loop end", WithField(block, q + 280, -1), "DSB1"},
    },
    0x8000);
  EXPECT_EQ(board->Read8(0x8000), 0x34);
}

TEST(DSB1LifeCycleTest, LogsItsLife)
{
  ExpectLifeLogged<CDSB1>("DSB1");
}

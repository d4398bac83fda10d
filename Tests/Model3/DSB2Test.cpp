// The second Digital Sound Board: its 68000 memory map, the command port's
// byte protocol, channel modes and volumes, the frame with its command and
// timer interrupts, and the state blocks.

#include "Model3/DSBTestSupport.h"

#include "CPU/68K/68K.h"

#include <algorithm>

using namespace DsbTest;

namespace
{
  // Written directly by the tests, this port bypasses the command queue and the 68000, so its
  // bytes take effect without a frame being run.
  constexpr uint32_t kCommandPort = 0xE00003;
  // The program in dsb2.bin keeps this count and the timer count. The idle program touches
  // neither, so they mean something only after LoadImage.
  constexpr uint32_t kCmdCount = 0xF00000;
  constexpr uint32_t kTimerCount = 0xF00004;
  // This address is also encoded in WriteIdleProgram as the operand words 0x00F0, 0x0008. Change
  // both together, or the turn counts read here stay at zero.
  constexpr uint32_t kLoopCount = 0xF00008;

  class DSB2Test : public Fixture<CDSB2>
  {
  protected:
    // SP 0xF1FFF0, PC 0x100; at 0x100: addq.l #1,($F00008).l and bra.s back.
    void WriteIdleProgram() override
    {
      // Both tables are copied as native 16-bit words, which gives the host word order the ROM is
      // held in. The first four words form the two reset vectors, 0x00F1FFF0 and 0x00000100.
      const uint16_t vectors[] = {0x00F1, 0xFFF0, 0x0000, 0x0100};
      // The branch sits at 0x106 and its displacement 0xF8 is -8, counted from 0x108, so it lands
      // on 0x100 again.
      const uint16_t code[] = {0x52B9, 0x00F0, 0x0008, 0x60F8};
      std::memcpy(&programROM[0], vectors, sizeof(vectors));
      std::memcpy(&programROM[0x100], code, sizeof(code));
    }

    // A big-endian image in host word order, as the main board swaps it.
    void LoadImage(const std::vector<uint8_t> &image)
    {
      std::fill(programROM.begin(), programROM.end(), 0);
      // Flipping the lowest index bit swaps the bytes of each word: image byte 0 goes to index 1
      // and byte 1 to index 0. An image longer than the ROM is cut off.
      for (size_t i = 0; i < image.size() && i < programROM.size(); ++i)
        programROM[i ^ 1] = image[i];
      // The 68000 takes its stack pointer and PC from the vectors at reset, so the board is
      // rebuilt only once the new image is in place.
      Rebuild();
    }

    // Use SendCommand instead when a byte has to pass through the queue, the latch and the
    // program; that path also needs a Run.
    void Command(std::initializer_list<uint8_t> bytes)
    {
      for (uint8_t b : bytes)
        board->Write8(kCommandPort, b);
    }

    // The address follows its command byte most significant byte first: 0x012340 is sent as 0x14,
    // 0x01, 0x23, 0x40.
    void SetStart(uint32_t a) { Command({0x14, uint8_t(a >> 16), uint8_t(a >> 8), uint8_t(a)}); }
    void SetEnd(uint32_t a) { Command({0x24, uint8_t(a >> 16), uint8_t(a >> 8), uint8_t(a)}); }

    // The steady music level of the last frame.
    float Left() const { return left[700]; }
    float Right() const { return right[700]; }
  };
}

TEST_F(DSB2Test, MemoryMap)
{
  // The writes keep clear of the idle program's counter at 0xF00008, which goes on changing during
  // the Run below.
  board->Write16(0xF00010, 0x1234);
  board->Write8(0xF10001, 0xAB);  // upper half of the RAM, by bytes too
  board->Write32(0xF1FFFC, 0xCAFEF00D);
  board->SendCommand(0x5C);
  Run();  // latches the command

  struct Case
  {
    uint32_t addr;
    int width;
    uint32_t value;
  };
  // Width matters as well as address: the latch gives 0x5C as a byte at 0xC00001, but a word read
  // at 0xC00000 gives 0. The entries at 0xEFFFFE and 0xF20000 lie just outside the RAM and read 0.
  const Case cases[] = {
    {0x000000, 16, 0x00F1}, {0x000001, 8, 0xF1}, {0x000000, 32, 0x00F1FFF0u}, {0x000102, 16, 0x00F0},
    {0x01FFFE, 16, 0x0000}, {0x020000, 16, 0x0000}, {0xC00001, 8, 0x5C},       {0xC00000, 16, 0x0000},
    {0xC00003, 8, 0x01},    {0xE80001, 8, 0x01},    {0xE80000, 16, 0x0000},    {0xE00003, 8, 0x00},
    {0xE00002, 16, 0x0000}, {0xC00002, 32, 0x0000}, {0xF00010, 16, 0x1234},    {0xF00010, 8, 0x12},
    {0xF00011, 8, 0x34},    {0xF10001, 8, 0xAB},    {0xF10000, 16, 0x00AB},    {0xF1FFFC, 32, 0xCAFEF00Du},
    {0xF1FFFF, 8, 0x0D},    {0xF20000, 16, 0x0000}, {0xEFFFFE, 16, 0x0000},    {0x800000, 8, 0x00},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(testing::Message() << std::hex << c.addr << " width " << std::dec << c.width);
    if (c.width == 8)
      EXPECT_EQ(board->Read8(c.addr), c.value);
    else if (c.width == 16)
      EXPECT_EQ(board->Read16(c.addr), c.value);
    else
      EXPECT_EQ(board->Read32(c.addr), c.value);
  }

  // ROM and the latch take no writes.
  board->Write16(0x000000, 0);
  board->Write8(0xC00001, 0);
  EXPECT_EQ(board->Read16(0x000000), 0x00F1);
  EXPECT_EQ(board->Read8(0xC00001), 0x5C);
}

TEST_F(DSB2Test, PlayTakesTheAddressesOfTheProtocol)
{
  // Start 0x012340, end 0x012740, play. The difference of 0x400 bytes is what the decoder must see
  // as available, 16 frames of 64 bytes.
  Command({0x14, 0x01, 0x23, 0x40, 0x24, 0x01, 0x27, 0x40, 0x74});
  Run();
  ASSERT_FALSE(TheDecoderLog().calls.empty());
  EXPECT_EQ(CallOffsets()[0], 0x012340u);
  EXPECT_EQ(TheDecoderLog().calls[0].available, 0x400u);
  EXPECT_NEAR(Left(), 1000.0f, 0.5f);
  EXPECT_NEAR(Right(), -2000.0f, 0.5f);

  // Played once: silence after the 16 frames of the window.
  Run(40);
  EXPECT_TRUE(Silent());
}

TEST_F(DSB2Test, ProtocolBytesSetVolumesChannelsAndStop)
{
  struct Step
  {
    const char *what;
    std::vector<uint8_t> bytes;
    float left, right;  // the music levels afterwards
    bool reopens;       // the stream was opened again
  };
  // The two channels differ in sign and size, so a level shows which side it was taken from as
  // well as its volume.
  const float l = 1000.0f, r = -2000.0f;
  // The steps build on each other: volumes, channel mode and play state carry over from one row to
  // the next, so reordering or removing a row changes what later rows must expect. For example,
  // left volume 0x40 gives 1000 * 64 / 255, about 251.
  const Step steps[] = {
    {"stereo at full volume", {}, l, r, false},
    {"0xB0: left volume", {0xB0, 0x40}, l * 0x40 / 255, r, false},
    {"0xB6: left volume", {0xB6, 0x80}, l * 0x80 / 255, r, false},
    {"0xA1: right volume", {0xA1, 0x20}, l * 0x80 / 255, r * 0x20 / 255, false},
    {"0xA7: right volume", {0xA7, 0xFF}, l * 0x80 / 255, r, false},
    {"0xB0: left volume back", {0xB0, 0xFF}, l, r, false},
    {"0xA0 non-zero: both from the left", {0xA0, 0x01}, l, l, false},
    {"0xA0 zero: stereo", {0xA0, 0x00}, l, r, false},
    {"0xB1 non-zero: both from the right", {0xB1, 0x07}, r, r, false},
    {"an end address returns to stereo", {0x24, 0x00, 0x80, 0x00}, l, r, false},
    {"0xA0 again", {0xA0, 0x02}, l, l, false},
    {"0xB1 zero: stereo", {0xB1, 0x00}, l, r, false},
    {"one-byte commands swallow a play byte", {0xA3, 0x74, 0xA5, 0x74, 0xB2, 0x74, 0xB5, 0x74}, l, r, false},
    {"0xB4 with another byte does not stop", {0xB4, 0x11}, l, r, false},
    {"unknown bytes are ignored", {0x00, 0x33, 0xFF}, l, r, false},
    {"0xB4 0x96 stops", {0xB4, 0x96}, 0, 0, false},
    {"0xA4 0x75 plays", {0xA4, 0x75}, l, r, true},
    {"0x84 stops", {0x84}, 0, 0, false},
    {"0x75 plays", {0x75}, l, r, true},
    {"0xA4 with another byte does not play", {0x85, 0xA4, 0x74}, 0, 0, false},
  };
  // The window of 0x4000 bytes holds 256 decoder frames, far more than the steps use up, so
  // silence in a row comes from a stop and not from the end of the music.
  SetStart(0x004000);
  SetEnd(0x008000);
  Command({0x74});
  for (const Step &s : steps)
  {
    SCOPED_TRACE(s.what);
    const int opened = TheDecoderLog().created;
    for (uint8_t b : s.bytes)
      board->Write8(kCommandPort, b);
    // Checked before any frame runs, because the play byte itself opens the stream. It also shows
    // that a 0x74 taken as the operand of another command did not play.
    EXPECT_EQ(TheDecoderLog().created - opened, s.reopens ? 1 : 0);
    Run(2);
    EXPECT_NEAR(Left(), s.left, 0.5f);
    EXPECT_NEAR(Right(), s.right, 0.5f);
  }
}

TEST_F(DSB2Test, NewStartWhilePlayingSetsTheLoop)
{
  SetStart(0x1000);
  SetEnd(0x1200);
  Command({0x74});
  Run();
  SetStart(0x1100);  // loop from here to the end address, same read position
  // The helper's fatal assertions only leave the helper; the macro makes them end this test too.
  ASSERT_NO_FATAL_FAILURE(ExpectLoopsAfter(0x1000, 0x1100, 0x1200));

  // Not playing: a new start address waits for the next play.
  Command({0x84});
  SetStart(0x3000);
  EXPECT_FALSE(MpegHasStream());
  SetEnd(0x3100);
  Command({0x74});
  // Taken after the play byte but before the frame, so the list below leaves out the decoder calls
  // of the earlier loop.
  const size_t mark = TheDecoderLog().calls.size();
  Run();
  EXPECT_EQ(CallOffsets(mark)[0], 0x3000u);
}

TEST_F(DSB2Test, FrameRunsTheProcessorFor183333Cycles)
{
  Run();
  const uint32_t turns = board->Read32(kLoopCount);
  // addq.l #1,(xxx).l is 28 cycles and bra.s 10: about 4,824 turns.
  EXPECT_NEAR(double(turns), 183333.0 / 38, 10);
  Run();
  // The second frame is measured as a difference, which shows that the cycle budget is granted
  // again for each frame. The tolerance of 10 turns is 380 cycles.
  EXPECT_NEAR(double(board->Read32(kLoopCount) - turns), 183333.0 / 38, 10);
}

TEST_F(DSB2Test, MusicOffSilencesHoldsTheProcessorAndKeepsTheCommands)
{
  SetStart(0x4000);
  SetEnd(0x8000);
  Command({0x74});
  Run();
  const uint32_t turns = board->Read32(kLoopCount);
  // Queued just before the board is switched off; it must wait there and reach the latch in the
  // first frame after switching on.
  board->SendCommand(0x42);

  config->Set("EmulateDSB", false);
  const size_t calls = TheDecoderLog().calls.size();
  Run(3);
  EXPECT_TRUE(Silent());
  EXPECT_EQ(board->Read32(kLoopCount), turns);
  EXPECT_EQ(TheDecoderLog().calls.size(), calls);
  EXPECT_EQ(board->Read8(0xC00001), 0x00);  // nothing latched yet

  config->Set("EmulateDSB", true);
  Run();
  EXPECT_EQ(board->Read8(0xC00001), 0x42);
  EXPECT_GT(board->Read32(kLoopCount), turns);
}

TEST_F(DSB2Test, ProgramTakesCommandsAndTimerInterrupts)
{
  const std::vector<uint8_t> image = LoadProgram("dsb2.bin");
  if (image.empty())
    GTEST_SKIP() << "dsb2.bin was not assembled (m68k binutils missing at build time)";
  LoadImage(image);

  Run();
  // The sixteenth interrupt falls at 176,000 cycles and a seventeenth would need 187,000, beyond
  // the 183,333 of the frame.
  EXPECT_EQ(board->Read32(kTimerCount), 16u);  // at 11,000, 22,000 ... 176,000
  EXPECT_EQ(board->Read8(0xF0000C), 1);        // the status port
  for (int frame = 0; frame < 5; ++frame)
  {
    const uint32_t before = board->Read32(kTimerCount);
    Run();
    const uint32_t raised = board->Read32(kTimerCount) - before;
    // A frame holds 183,333 / 11,000 = 16.67 timer periods, so the count depends on where the
    // period stands when the frame begins.
    EXPECT_TRUE(raised == 16 || raised == 17) << raised;
  }

  // The program passes every byte on to the command port.
  const uint8_t commands[] = {0x14, 0x00, 0x60, 0x00, 0x24, 0x00, 0x64, 0x00, 0xB0, 0x80, 0x74};
  // These go through the queue, so the interrupt handler has to fetch all eleven bytes and forward
  // them within the single frame below.
  for (uint8_t b : commands)
    board->SendCommand(b);
  Run();
  ASSERT_EQ(board->Read32(kCmdCount), sizeof(commands));
  // The program also logs the bytes it receives from 0xF00100 on, so a lost or reordered one shows
  // up by index.
  for (size_t i = 0; i < sizeof(commands); ++i)
    EXPECT_EQ(board->Read8(uint32_t(0xF00100 + i)), commands[i]) << i;
  ASSERT_FALSE(TheDecoderLog().calls.empty());
  EXPECT_EQ(CallOffsets()[0], 0x6000u);
  EXPECT_EQ(TheDecoderLog().calls[0].available, 0x400u);
  EXPECT_NEAR(Left(), 1000.0f * 0x80 / 255, 0.5f);
  EXPECT_NEAR(Right(), -2000.0f, 0.5f);
}

TEST_F(DSB2Test, StateBlockHoldsTheFieldsInOrder)
{
  SetStart(0x001000);
  SetEnd(0x001400);
  // In order: play, left volume 0x40, right volume 0x30, both channels from the left, then 0x14
  // with just one of its three address bytes.
  Command({0x74, 0xB0, 0x40, 0xA1, 0x30, 0xA0, 0x01, 0x14, 0x00});  // ends inside a start address
  Run();
  board->Write8(0xF12345, 0x77);
  // No frame runs between these and the save, so both bytes are still queued: read index 0, write
  // index 2 and an empty latch.
  board->SendCommand(0x55);
  board->SendCommand(0x56);
  const std::string path = SaveTo("dsb2.st");

  // The size is 25 bytes of stream fields, 0x20000 of RAM, 256 of queue, seven 4-byte fields and
  // three single bytes: 131,384.
  const std::vector<uint8_t> block = BlockOf(path, "DSB2", 131384);
  ASSERT_EQ(block.size(), 131384u);
  EXPECT_EQ(block[0], 1);
  EXPECT_EQ(FieldAt(block, 1), 64);
  EXPECT_EQ(FieldAt(block, 5), 0);
  EXPECT_EQ(FieldAt(block, 9), 0x1000);
  EXPECT_EQ(FieldAt(block, 13), 0x1400);
  EXPECT_EQ(FieldAt(block, 17), 0);
  EXPECT_EQ(FieldAt(block, 21), 0);
  // RAM is saved in host word order, so the byte written at offset 0x12345 is found at 0x12344.
  EXPECT_EQ(block[25 + (0x12345 ^ 1)], 0x77);
  const size_t q = 25 + 0x20000;
  EXPECT_EQ(block[q], 0x55);
  EXPECT_EQ(block[q + 1], 0x56);
  EXPECT_EQ(FieldAt(block, q + 256), 0);       // read index
  EXPECT_EQ(FieldAt(block, q + 260), 2);       // write index
  EXPECT_EQ(FieldAt(block, q + 264), 0);       // latch
  EXPECT_EQ(FieldAt(block, q + 268), 2);       // command state: inside a start address
  EXPECT_EQ(FieldAt(block, q + 272), 0x001000);
  EXPECT_EQ(FieldAt(block, q + 276), 0x001400);
  EXPECT_EQ(FieldAt(block, q + 280), 1);       // playing
  EXPECT_EQ(block[q + 284], 0x40);             // left volume
  EXPECT_EQ(block[q + 285], 0x30);             // right volume
  EXPECT_EQ(block[q + 286], 1);                // channel mode
  EXPECT_FALSE(BlockOf(path, "DSB2 68K", 4096).empty());
}

TEST_F(DSB2Test, LoadRestoresTheProcessorTheProtocolAndTheStream)
{
  SetStart(0x002000);
  SetEnd(0x002800);
  Command({0x74, 0xB0, 0x80, 0x24});  // playing, left volume, inside an end address
  Run(3);
  const uint32_t turns = board->Read32(kLoopCount);
  const uint32_t pc = Cpu68KGetPC();
  const int32_t offset = MpegStreamOffset();
  // Still queued when the state is saved; the frames after the save consume it, and only the load
  // can bring it back for the latch check below.
  board->SendCommand(0x66);
  const std::string path = SaveTo("dsb2.st");

  Run(4);
  // The three zeros complete the pending end address, then the music stops and the left volume
  // goes to full, so the load has to undo each of these.
  Command({0x00, 0x00, 0x00, 0x84, 0xB0, 0xFF});

  ASSERT_EQ(LoadFrom(path), OK);
  EXPECT_EQ(board->Read32(kLoopCount), turns);
  EXPECT_EQ(Cpu68KGetPC(), pc);
  EXPECT_TRUE(MpegHasStream());
  EXPECT_EQ(MpegStreamOffset(), offset);
  const size_t mark = TheDecoderLog().calls.size();
  Run(2);
  EXPECT_EQ(CallOffsets(mark)[0], 0x2000u + uint32_t(offset));
  EXPECT_NEAR(Left(), 1000.0f * 0x80 / 255, 0.5f);
  EXPECT_EQ(board->Read8(0xC00001), 0x66);
  // The protocol went on inside the end address: three more bytes end it.
  Command({0x00, 0x30, 0x00});
  // Stopping and playing again makes the new end address count: 0x3000 - 0x2000 = 0x1000 bytes.
  // Had the load lost the protocol state, the window would still end at 0x2800.
  Command({0x84, 0x74});
  const size_t replay = TheDecoderLog().calls.size();
  Run();
  EXPECT_EQ(CallOffsets(replay)[0], 0x2000u);
  EXPECT_EQ(TheDecoderLog().calls[replay].available, 0x1000u);
}

TEST_F(DSB2Test, BadStateBlocksChangeNothing)
{
  board->Write8(0xF00000, 0x12);
  const std::string good = SaveTo("good.st");
  const std::vector<uint8_t> block = BlockOf(good, "DSB2", 131384);
  ASSERT_EQ(block.size(), 131384u);
  // RAM now differs from the saved 0x12, so a rejected load that had already copied its RAM would
  // be noticed.
  board->Write8(0xF00000, 0x34);

  const size_t q = 25 + 0x20000;
  // Each row gives a label, the block and the name it is stored under. The first row holds a good
  // block under the other board's name, so no "DSB2" block is found; the field rows each spoil one
  // value, such as a read index of 1000 for a 256-byte queue.
  ExpectEachLoadFails(
    {
      {"missing", block, "DSB1"},
      {"short", std::vector<uint8_t>(block.begin(), block.begin() + 1000), "DSB2"},
      {"play end outside the ROM", WithField(block, 13, 0x1000000), "DSB2"},
      {"read index", WithField(block, q + 256, 1000), "DSB2"},
      {"start address", WithField(block, q + 272, -1), "DSB2"},
      {"end address", WithField(block, q + 276, 0x1000000), "DSB2"},
    },
    0xF00000);
  EXPECT_EQ(board->Read8(0xF00000), 0x34);
}

TEST(DSB2LifeCycleTest, LogsItsLife)
{
  ExpectLifeLogged<CDSB2>("DSB2");
}

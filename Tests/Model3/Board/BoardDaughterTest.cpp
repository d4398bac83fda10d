// The daughter boards that LoadGame makes (Digital Sound Board, drive board,
// network board), what the game information says of them, the network
// board's window and the sound port's MIDI bytes.

#include "Model3/Board/BoardTestSupport.h"

#include "Util/TestSupport.h"

#include <algorithm>

using namespace BoardTest;

namespace
{
  // A network board that records what the board asks of it.
  class FakeNetBoard : public INetBoard
  {
  public:
    // One call as the network board saw it, after the board has translated address and byte order.
    // The defaulted comparison lets whole lists be checked at once.
    struct Access
    {
      char kind;         // 'r' read, 'w' write
      int bits;          // 8, 16, 32, or 0 for an IO register
      unsigned addr;
      uint32_t data;
      bool operator==(const Access &) const = default;
    };

    void RunFrame() override { frames++; }
    void Reset() override { resets++; }
    bool IsAttached() override { return attached; }
    bool IsRunning() override { return running; }
    // Keeps the pointers so that a test can compare them with the board's own memory.
    Result Init(uint8_t *ram, uint8_t *buffer) override
    {
      netRAM = ram;
      netBuffer = buffer;
      return initResult;
    }
    void SetGame(const Game &g) override { game = g; }
    uint8_t ReadCommRAM8(unsigned addr) override { return uint8_t(Log('r', 8, addr, 0xA5)); }
    // The bytes of the fixed answers differ from one another, so an exchange of bytes on the way
    // to the caller shows in the result.
    uint16_t ReadCommRAM16(unsigned addr) override { return uint16_t(Log('r', 16, addr, 0x1234)); }
    uint32_t ReadCommRAM32(unsigned addr) override { return Log('r', 32, addr, 0x11223344); }
    void WriteCommRAM8(unsigned addr, uint8_t data) override { Log('w', 8, addr, data); }
    void WriteCommRAM16(unsigned addr, uint16_t data) override { Log('w', 16, addr, data); }
    void WriteCommRAM32(unsigned addr, uint32_t data) override { Log('w', 32, addr, data); }
    uint16_t ReadIORegister(unsigned reg) override { return uint16_t(Log('r', 0, reg, ioValue)); }
    void WriteIORegister(unsigned reg, uint16_t data) override { Log('w', 0, reg, data); }

    bool attached = true;
    bool running = false;
    Result initResult = OK;
    uint16_t ioValue = 0x1234;
    int frames = 0;
    int resets = 0;
    uint8_t *netRAM = nullptr;
    uint8_t *netBuffer = nullptr;
    Game game;
    std::vector<Access> accesses;

  private:
    // Returns the data it records, so a read can log and answer in one expression; the writes
    // ignore the result.
    uint32_t Log(char kind, int bits, unsigned addr, uint32_t data)
    {
      accesses.push_back({ kind, bits, addr, data });
      return data;
    }
  };

  class BoardDaughters : public BoardFixture
  {
  protected:
    // Loads the game with a fake network board; returns the fake.
    FakeNetBoard *LoadWithFakeNet(const Game &game, bool attached = true)
    {
      auto fake = std::make_unique<FakeNetBoard>();
      // The board owns the fake after the move. This plain pointer stays good while the board
      // keeps that network board, and must not be deleted.
      FakeNetBoard *raw = fake.get();
      // Set before LoadGame, so that the board finds the chosen answer when it asks during or
      // after loading.
      raw->attached = attached;
      board->ReplaceNetBoard(std::move(fake));
      EXPECT_EQ(OK, board->LoadGame(game, MakeROMSet({})));
      board->Reset();
      return raw;
    }

    // Captures file descriptor 1 during the load and returns the game information printed there.
    std::string LoadAndPrint(const Game &game, const ROMSet &set, Result expected = OK)
    {
      TestSupport::CaptureFd out(1);
      EXPECT_EQ(expected, board->LoadGame(game, set));
      return out.Text();
    }
  };

  bool HasLine(const std::vector<std::string> &lines, const std::string &text)
  {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  }
}

TEST_F(BoardDaughters, DigitalSoundBoardByType)
{
  struct Case
  {
    const char *type;
    bool made;
    const char *message;
  };
  // Every row supplies an MPEG program. An unknown or empty type still loads with OK, but makes no
  // board and logs an error.
  const Case cases[] = {
    { "DSB1", true, nullptr },
    { "DSB2", true, nullptr },
    { "DSB3", false, "Unknown MPEG board type 'DSB3'. Only 'DSB1' and 'DSB2' are supported." },
    { "", false, "No MPEG board type defined in game XML for MPEG ROMs." },
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.type);
    CLogCapture log;
    CModel3 local(config);
    ASSERT_EQ(OK, local.Init());
    ROMSet set = SmallROMSet();
    set.rois["mpeg_program"] = MakeROM({ 0x12, 0x34 });
    Game game = MakeGame();
    game.mpeg_board = c.type;
    TestSupport::CaptureFd out(1);
    ASSERT_EQ(OK, local.LoadGame(game, set));
    const std::string text = out.Text();
    EXPECT_EQ(c.made, local.DSB() != nullptr);
    if (c.made)
      EXPECT_NE(std::string::npos, text.find("    Extra Hardware: Digital Sound Board (Type " + std::string(c.type) + ")\n"));
    else
    {
      EXPECT_EQ(std::string::npos, text.find("Extra Hardware"));
      EXPECT_TRUE(HasLine(log.Errors(), c.message));
    }
    // The 68000 board reads its program by 16-bit words, as host words.
    uint16_t first;
    // Copies two bytes as a host word, without assuming that the ROM pointer is aligned for one.
    std::memcpy(&first, local.DSBROM(), 2);
    // The ROM bytes are 12 34. Left in order, a little-endian host reads them as 0x3412; for DSB2
    // each pair is exchanged, giving 0x1234. The rows without a board keep the plain order too.
    EXPECT_EQ(std::string(c.type) == "DSB2" ? 0x1234 : 0x3412, first);
  }
}

TEST_F(BoardDaughters, NoDigitalSoundBoardWithoutItsProgram)
{
  Game game = MakeGame();
  game.mpeg_board = "DSB1";
  CLogCapture log;
  // Unlike a bad type with a program present, a valid type without its program is no error: the
  // load succeeds silently and makes no board.
  LoadAndPrint(game, MakeROMSet({}));
  EXPECT_EQ(nullptr, board->DSB());
  EXPECT_TRUE(log.Errors().empty());
}

TEST_F(BoardDaughters, DriveBoardKinds)
{
  struct Case
  {
    DriveBoardType type;
    bool withROM;
    DriveBoardType made;
    bool attached;
  };
  // Wheel, joystick and billboard need their program and fall back to NoBoard without it, while
  // the ski board attaches with none. A program alone makes no board when the game asks for none.
  const Case cases[] = {
    { DriveBoardType::NoBoard, true, DriveBoardType::NoBoard, false },
    { DriveBoardType::Wheel, true, DriveBoardType::Wheel, true },
    { DriveBoardType::Wheel, false, DriveBoardType::NoBoard, false },
    { DriveBoardType::Joystick, true, DriveBoardType::Joystick, true },
    { DriveBoardType::Joystick, false, DriveBoardType::NoBoard, false },
    { DriveBoardType::Billboard, true, DriveBoardType::Billboard, true },
    { DriveBoardType::Ski, false, DriveBoardType::Ski, true },
  };
  for (const Case &c : cases)
  {
    // Puts both inputs in one number: the last digit is 1 with the ROM and 0 without, and the
    // digits before it are the type.
    SCOPED_TRACE(int(c.type) * 10 + int(c.withROM));
    CModel3 local(config);
    ASSERT_EQ(OK, local.Init());
    ROMSet set = SmallROMSet();
    if (c.withROM)
      set.rois["driveboard_program"] = MakeROM(std::vector<uint8_t>(0x10000, 0x00));
    Game game = MakeGame();
    game.drive_board = c.type;
    TestSupport::CaptureFd out(1);
    ASSERT_EQ(OK, local.LoadGame(game, set));
    const std::string text = out.Text();
    // Even a game without a drive board gets an object, of type NoBoard, so callers can ask for
    // its type without a null check.
    ASSERT_NE(nullptr, local.DriveBoard());
    EXPECT_EQ(c.made, local.DriveBoard()->GetType());
    EXPECT_EQ(c.attached, local.DriveBoard()->IsAttached());
    // The billboard is listed under its own name, without the words "Drive Board", so both texts
    // are searched for.
    const bool listed = text.find("Drive Board") != std::string::npos || text.find("Billboard") != std::string::npos;
    EXPECT_EQ(c.attached, listed);
  }
}

TEST_F(BoardDaughters, ExtraHardwareIsSorted)
{
  ROMSet set = SmallROMSet();
  set.rois["driveboard_program"] = MakeROM(std::vector<uint8_t>(0x10000, 0x00));
  set.rois["mpeg_program"] = MakeROM({ 0, 0 });
  Game game = MakeGame();
  game.drive_board = DriveBoardType::Billboard;
  game.netboard = true;
  game.mpeg_board = "DSB1";
  const std::string text = LoadAndPrint(game, set);
  // The list is in alphabetical order, whatever the order in which the game's fields were set.
  EXPECT_NE(std::string::npos,
            text.find("    Extra Hardware: Billboard, Digital Sound Board (Type DSB1), Net Board\n"));
}

TEST_F(BoardDaughters, NetworkBoardGetsTheGameAndMemory)
{
  Game game = MakeGame();
  game.netboard = true;
  FakeNetBoard *net = LoadWithFakeNet(game);
  EXPECT_EQ("testgame", net->game.name);
  EXPECT_TRUE(net->game.netboard);
  EXPECT_EQ(board->NetRAM(), net->netRAM);
  EXPECT_EQ(board->NetBuffer(), net->netBuffer);
  EXPECT_TRUE(board->NetworkAttached());
  // LoadWithFakeNet calls Reset once after loading; a count of 1 shows that the load itself does
  // not reset the network board.
  EXPECT_EQ(1, net->resets);

  // It runs its frame only while running.
  board->RunFrame();
  // Being attached is not enough: the frame passes it by until IsRunning answers true.
  EXPECT_EQ(0, net->frames);
  net->running = true;
  board->RunFrame();
  EXPECT_EQ(1, net->frames);
}

TEST_F(BoardDaughters, NetworkInitFailureFailsTheLoad)
{
  auto fake = std::make_unique<FakeNetBoard>();
  fake->initResult = FAIL;
  board->ReplaceNetBoard(std::move(fake));
  EXPECT_EQ(FAIL, board->LoadGame(MakeGame(), MakeROMSet({})));
  // The fake would answer that it is attached, but a failed Init outweighs that.
  EXPECT_FALSE(board->NetworkAttached());
  // The game is recorded before the network board is set up, so it stays in place although the
  // load failed.
  EXPECT_EQ("testgame", board->GetGame().name);
}

TEST_F(BoardDaughters, Stepping10NeverAttachesTheNetwork)
{
  FakeNetBoard *net = LoadWithFakeNet(MakeGame("1.0"));
  EXPECT_FALSE(board->NetworkAttached());
  // With stepping 1.0 this address does not lead to the network board, even though the fake says
  // it is attached. The word comes back through C100001C and the fake records no access.
  board->Write32(0xC000001C, 0x01020304);
  EXPECT_EQ(0x01020304u, board->Read32(0xC100001C));
  EXPECT_TRUE(net->accesses.empty());
}

TEST_F(BoardDaughters, NetworkWindow)
{
  FakeNetBoard *net = LoadWithFakeNet(MakeGame());
  using A = FakeNetBoard::Access;

  EXPECT_EQ(0xA5, board->Read8(0xC0000001));
  // The bytes are exchanged within each 16-bit half while the halves stay put: 11223344 becomes
  // 22114433. The address is passed on unchanged.
  EXPECT_EQ(0x22114433u, board->Read32(0xC0000004));
  board->Write8(0xC0000002, 0x77);
  board->Write32(0xC0000008, 0x11223344);
  EXPECT_EQ(0x3412, board->Read16(0xC0000002));
  board->Write16(0xC0000004, 0xABCD);
  // Byte and half-word addresses have bit 1 flipped: 1 becomes 3, 2 becomes 0 and 4 becomes 6.
  // Bytes go through unchanged, half-words with their bytes exchanged, so ABCD arrives as CDAB.
  const std::vector<A> commRAM = { { 'r', 8, 3, 0xA5 },   { 'r', 32, 4, 0x11223344 }, { 'w', 8, 0, 0x77 },
                                   { 'w', 32, 8, 0x22114433 }, { 'r', 16, 0, 0x1234 }, { 'w', 16, 6, 0xCDAB } };
  EXPECT_EQ(commRAM, net->accesses);
  net->accesses.clear();

  // IO registers: A >> 1; a 16-bit register's bytes exchanged in the high half.
  EXPECT_EQ(0x34120000u, board->Read32(0xC0010004));
  // A byte read takes the low byte of the register, 34 of 1234, at register 8 >> 1 = 4.
  EXPECT_EQ(0x34, board->Read8(0xC0010008));
  board->Write32(0xC001000C, 0xAABB0000);
  board->Write8(0xC0010010, 0x5A);
  // Offsets 4, 8, C and 10 select registers 2, 4, 6 and 8. For the 32-bit write the high half AABB
  // arrives as BBAA; the byte write passes 5A as it is.
  const std::vector<A> io = { { 'r', 0, 2, 0x1234 }, { 'r', 0, 4, 0x1234 }, { 'w', 0, 6, 0xBBAA }, { 'w', 0, 8, 0x5A } };
  EXPECT_EQ(io, net->accesses);

  // Network RAM at A >> 1.
  board->Write8(0xC0020010, 0x5A);
  // Offset 10 >> 1 is byte 8 of the network RAM.
  EXPECT_EQ(0x5A, board->NetRAM()[8]);
  EXPECT_EQ(0x5A, board->Read8(0xC0020010));
  board->Write32(0xC0030020, 0x12340000);
  // The RAM region starts at C0020000, so C0030020 is offset 10020, and half of that is 8010. The
  // high half 1234 is stored as the host word 3412, and reading exchanges it back.
  EXPECT_EQ(0x3412, *reinterpret_cast<const uint16_t *>(board->NetRAM() + 0x8010));
  EXPECT_EQ(0x12340000u, board->Read32(0xC0030020));
}

TEST_F(BoardDaughters, NetworkWindowOutOfRange)
{
  FakeNetBoard *net = LoadWithFakeNet(MakeGame());
  TestSupport::CaptureFd out(1);
  board->Read8(0xC0010400);
  board->Read32(0xC0010400);
  board->Write8(0xC0010400, 1);
  board->Write32(0xC0010400, 1);
  EXPECT_EQ("R8 ATTENTION OUT OF RANGE\nR32 ATTENTION OUT OF RANGE\nW8 ATTENTION OUT OF RANGE\n"
            "W32 ATTENTION OUT OF RANGE\n",
            out.Text());
  // Four accesses print four lines but raise a single message box.
  ASSERT_EQ(1u, MessageBoxes::shown.size());
  EXPECT_EQ("Out of Range", MessageBoxes::shown[0].second);
  // The accesses are still made (register 0x200 & 0xFF).
  ASSERT_EQ(4u, net->accesses.size());
  EXPECT_EQ(0u, net->accesses[0].addr);
}

TEST_F(BoardDaughters, UnknownWordWritesAreAnnouncedWhileTheNetworkIsAttached)
{
  LoadWithFakeNet(MakeGame());
  TestSupport::CaptureFd out(1);
  board->Write32(0x50000000, 7);
  // The number in brackets is the top byte of the address.
  EXPECT_EQ("CMODEL3 : unknown W32 : 50000000 (50) data=7\n", out.Text());
}

TEST_F(BoardDaughters, UnattachedNetworkStillTakesHalfWordCommRAM)
{
  FakeNetBoard *net = LoadWithFakeNet(MakeGame(), false);
  EXPECT_FALSE(board->NetworkAttached());
  EXPECT_EQ(0x3412, board->Read16(0xC0000002));
  // A byte read without an attached network gives FF and does not reach the fake, so the half-word
  // read before it is the one access recorded.
  EXPECT_EQ(0xFF, board->Read8(0xC0000002));
  ASSERT_EQ(1u, net->accesses.size());
}

TEST_F(BoardDaughters, SoundPortReachesTheSoundBoard)
{
  Start("");
  // The sound board takes the byte into its MIDI-in queue; the port's
  // status register is fixed.
  board->Write8(0xF0080000, 0x5A);
  EXPECT_EQ(0x83, board->Read8(0xF0080004));
}

TEST_F(BoardDaughters, JTAGLinesThroughTheControlRegister)
{
  Start("");
  ASSERT_EQ(CJTAG::TestLogicReset, board->JTAG().GetState());
  // Bit 2 of the control register is TMS and bit 6 the clock. TMS is written with the clock low
  // first, then the clock goes high, which moves the state machine one step: for tms = 1 the bytes
  // are 04 and 44.
  auto clock = [&](unsigned tms) {
    board->Write8(0xF010000C, uint8_t(tms << 2));
    board->Write8(0xF010000C, uint8_t(0x40 | tms << 2));
  };
  clock(0);
  EXPECT_EQ(CJTAG::RunTestIdle, board->JTAG().GetState());
  clock(1);
  EXPECT_EQ(CJTAG::SelectDRScan, board->JTAG().GetState());
  EXPECT_EQ(0xFF, board->Read8(0xF010000C));
  // The JTAG output appears at F0100010 moved up by five bits, so a 1 reads as 20.
  EXPECT_EQ(board->JTAG().Read() << 5, board->Read8(0xF0100010));
  // Resetting the board also takes the JTAG state machine back to its start, from whatever state
  // the clocking left it in.
  board->Reset();
  EXPECT_EQ(CJTAG::TestLogicReset, board->JTAG().GetState());
}

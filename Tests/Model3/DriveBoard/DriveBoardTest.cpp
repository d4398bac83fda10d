// The common drive board: the plain stand-in board, the memory map, DIP
// switches and strength, the frame's slices and interrupts, the latches and
// the "DriveBoard.2" block.

#include "DriveBoardTestSupport.h"

#include "Model3/DriveBoard/BillBoard.h"
#include "Model3/DriveBoard/JoystickBoard.h"
#include "Model3/DriveBoard/SkiBoard.h"
#include "Model3/DriveBoard/WheelBoard.h"
#include "Util/RecordingLogger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

using namespace DriveBoardTest;

namespace
{
  // A board with one port of its own: 'W' or 'S' on port 0x11 turns the
  // frame's interrupts on or off, as on the force-feedback kinds.
  class TestBoard : public CDriveBoard
  {
  public:
    using CDriveBoard::CDriveBoard;

    void IOWrite8(uint32_t port, uint8_t data) override
    {
      if (port == 0x11 && data == 'W')
        m_intEnable = true;
      else if (port == 0x11 && data == 'S')
        m_intEnable = false;
      else if (port == 0x29)
        m_reply = data;
    }
    uint8_t IORead8(uint32_t port) override { return port == 0x28 ? m_command.load() : 0xFF; }
  };

  constexpr uint16_t kNMICount = 0xE000;
  constexpr uint16_t kLoopCount = 0xE001;

  // NMI handler counting into 0xE000; the main program enables interrupts
  // with the byte at 0x81 (on port 0x11), then counts loops in 0xE001 and
  // echoes the command byte as the reply.
  std::vector<uint8_t> CountingProgram(uint8_t enable = 'W')
  {
    std::vector<uint8_t> p(0x100, 0x00);
    const uint8_t reset[] = { 0xF3, 0xC3, 0x80, 0x00 };                     // di; jp 0x0080
    const uint8_t nmi[] = { 0xF5, 0x3A, 0x00, 0xE0, 0x3C, 0x32, 0x00, 0xE0,  // push af; ld a,(E000); inc a; ld (E000),a
                            0xF1, 0xED, 0x45 };                              // pop af; retn
    const uint8_t main[] = { 0x3E, enable, 0xD3, 0x11,                       // ld a,n; out (11),a
                             0x21, 0x01, 0xE0,                               // loop: ld hl,E001
                             0x34,                                           // inc (hl)
                             0xDB, 0x28, 0xD3, 0x29,                         // in a,(28); out (29),a
                             0x18, 0xF6 };                                   // jr loop
    std::copy(std::begin(reset), std::end(reset), p.begin());
    std::copy(std::begin(nmi), std::end(nmi), p.begin() + 0x66);
    std::copy(std::begin(main), std::end(main), p.begin() + 0x80);
    return p;
  }

  class DriveBoardBase : public ::testing::Test
  {
  protected:
    void SetUp() override { config = MakeConfig(); }

    void Start(const std::vector<uint8_t> &program)
    {
      rom = MakeROM(program);
      board = std::make_unique<TestBoard>(*config);
      ASSERT_EQ(board->Init(rom.data()), OK);
      board->Reset();
    }

    std::unique_ptr<Util::Config::Node> config;
    std::vector<uint8_t> rom;
    std::unique_ptr<TestBoard> board;
  };
}

TEST(DriveBoardKinds, ConstructionGivesTypeSwitchesAndStrength)
{
  auto config = MakeConfig();
  struct Case
  {
    const char *line;
    DriveBoardType type;
    uint8_t dip1, dip2;
    unsigned strength;
  };
  const Case cases[] = {
    { "Built Drive Board\n", DriveBoardType::NoBoard, 0x00, 0x00, 8 },
    { "Built Drive Board (wheel)\n", DriveBoardType::Wheel, 0xCF, 0xFF, 5 },
    { "Built Drive Board (Joystick)\n", DriveBoardType::Joystick, 0xCF, 0xFF, 5 },
    { "Built Drive Board (ski pad)\n", DriveBoardType::Ski, 0xCF, 0x00, 0 },
    { "Built Drive Board (billboard)\n", DriveBoardType::Billboard, 0x0F, 0x00, 0 },
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.line);
    CLogCapture log;
    std::unique_ptr<CDriveBoard> board;
    switch (c.type)
    {
    case DriveBoardType::Wheel: board = std::make_unique<CWheelBoard>(*config); break;
    case DriveBoardType::Joystick: board = std::make_unique<CJoyBoard>(*config); break;
    case DriveBoardType::Ski: board = std::make_unique<CSkiBoard>(*config); break;
    case DriveBoardType::Billboard: board = std::make_unique<CBillBoard>(*config); break;
    default: board = std::make_unique<CDriveBoard>(*config); break;
    }
    ASSERT_FALSE(log.Debug().empty());
    EXPECT_EQ(log.Debug().front(), "Built Drive Board\n");
    EXPECT_EQ(log.Debug().back(), c.line);
    EXPECT_EQ(board->GetType(), c.type);
    EXPECT_FALSE(board->IsAttached());
    EXPECT_FALSE(board->IsActive());
    EXPECT_EQ(board->Read(), 0xFF);
    uint8_t dip1 = 0, dip2 = 0;
    board->GetDIPSwitches(dip1, dip2);
    EXPECT_EQ(dip1, c.dip1);
    EXPECT_EQ(dip2, c.dip2);
    EXPECT_EQ(board->GetForceFeedbackStrength(), c.strength);
    board.reset();
    EXPECT_EQ(log.Debug().back(), "Destroyed Drive Board\n");
  }
}

TEST(DriveBoardPlain, WithoutROMStaysUnattachedAndSilent)
{
  auto config = MakeConfig();
  CDriveBoard board(*config);
  ASSERT_EQ(board.InitWithoutROM(), OK);
  EXPECT_FALSE(board.IsAttached());
  board.Reset();
  EXPECT_FALSE(board.IsActive());
  board.Write(0x12);
  EXPECT_EQ(board.Read(), 0xFF);
  EXPECT_EQ(board.Read8(0x0000), 0xFF);   // the fallback image
  EXPECT_EQ(board.Read8(0x8FFF), 0xFF);
  board.RunFrame();
  EXPECT_EQ(board.GetZ80()->GetPC(), 0);   // nothing ran

  StateRoundTrip state;
  state.Save(board);
  EXPECT_EQ(state.Block("DriveBoard.2"), std::vector<uint8_t>{ 0 });
  EXPECT_TRUE(state.Block("DriveBoard Z80").empty());
  EXPECT_EQ(state.Load(board), OK);
}

TEST(DriveBoardPlain, NullROMFails)
{
  auto config = MakeConfig();
  CDriveBoard board(*config);
  CLogCapture log;
  EXPECT_EQ(board.Init(nullptr), FAIL);
  ASSERT_EQ(log.Errors().size(), 1u);
  EXPECT_EQ(log.Errors()[0], "Internal error: no drive board ROM supplied.");
  EXPECT_FALSE(board.IsAttached());
}

TEST(DriveBoardSwitches, StrengthFromTheConfigurationAtReset)
{
  struct Case
  {
    int strength;   // -1: key missing, -2: key without a value
    uint8_t field;  // bits 2 to 4 of switch 1
    unsigned readBack;
  };
  const Case cases[] = {
    { 5, 3, 5 }, { 8, 0, 8 }, { 1, 7, 1 }, { 9, 7, 1 }, { 0, 0, 8 }, { 4, 4, 4 }, { -1, 3, 5 }, { -2, 3, 5 },
  };
  const std::vector<uint8_t> rom = MakeROM({});
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.strength);
    auto config = std::make_unique<Util::Config::Node>("Global");
    config->Set("ForceFeedback", true);
    if (c.strength >= 0)
      config->Set("ForceFeedbackStrength", unsigned(c.strength));
    else if (c.strength == -2)
      config->Add("ForceFeedbackStrength");
    CWheelBoard board(*config);
    board.SetDIPSwitches(0xE3);   // every bit outside the field set
    ASSERT_EQ(board.Init(rom.data()), OK);
    board.Reset();
    uint8_t dip1 = 0;
    board.GetDIPSwitches(dip1);
    EXPECT_EQ(dip1, uint8_t(0xE3 | (c.field << 2)));
    EXPECT_EQ(board.GetForceFeedbackStrength(), c.readBack);
  }
}

TEST(DriveBoardSwitches, SettersAndTheKindsWithoutStrength)
{
  auto config = MakeConfig();
  CDriveBoard board(*config);
  board.SetDIPSwitches(0x12, 0x34);
  uint8_t dip1 = 0, dip2 = 0;
  board.GetDIPSwitches(dip1, dip2);
  EXPECT_EQ(dip1, 0x12);
  EXPECT_EQ(dip2, 0x34);
  board.SetDIPSwitches(0x56);
  board.GetDIPSwitches(dip1, dip2);
  EXPECT_EQ(dip1, 0x56);
  EXPECT_EQ(dip2, 0x34);

  CBillBoard bill(*config);
  bill.SetForceFeedbackStrength(1);
  bill.GetDIPSwitches(dip1);
  EXPECT_EQ(dip1, 0x0F);
  CSkiBoard ski(*config);
  ski.SetForceFeedbackStrength(1);
  ski.GetDIPSwitches(dip1);
  EXPECT_EQ(dip1, 0xCF);
}

TEST_F(DriveBoardBase, MemoryMap)
{
  std::vector<uint8_t> program(0x9001, 0x00);
  program[0x0000] = 0x11;
  program[0x8FFF] = 0x22;
  program[0x9000] = 0x33;   // past the window: not visible
  Start(program);

  EXPECT_EQ(board->Read8(0x0000), 0x11);
  EXPECT_EQ(board->Read8(0x8FFF), 0x22);
  EXPECT_EQ(board->Read8(0x9000), 0xFF);
  EXPECT_EQ(board->Read8(0xDFFF), 0xFF);
  EXPECT_EQ(board->Read8(0xE000), 0x00);   // RAM cleared by Init
  EXPECT_EQ(board->Read8(0xFFFF), 0x00);

  board->Write8(0x0000, 0x99);
  board->Write8(0x9000, 0x99);
  board->Write8(0xDFFF, 0x99);
  EXPECT_EQ(board->Read8(0x0000), 0x11);
  EXPECT_EQ(board->Read8(0x9000), 0xFF);
  EXPECT_EQ(board->Read8(0xDFFF), 0xFF);
  EXPECT_EQ(rom[0], 0x11);   // the image is never written

  board->Write8(0xE000, 0xA1);
  board->Write8(0xFFFF, 0xA2);
  EXPECT_EQ(board->Read8(0xE000), 0xA1);
  EXPECT_EQ(board->Read8(0xFFFF), 0xA2);

  // The other widths are the bus defaults.
  EXPECT_EQ(board->Read16(0xE000), 0xFFFF);
  EXPECT_EQ(board->Read32(0xE000), 0xFFFFFFFFu);
  board->Write16(0xE000, 0);
  EXPECT_EQ(board->Read8(0xE000), 0xA1);

  // Init again clears the RAM.
  ASSERT_EQ(board->Init(rom.data()), OK);
  EXPECT_EQ(board->Read8(0xE000), 0x00);
}

TEST_F(DriveBoardBase, NMIBeforeEverySliceOnlyWhileEnabled)
{
  Start(CountingProgram('W'));
  board->RunFrame();   // the first slice runs before the program enables them
  EXPECT_EQ(board->Read8(kNMICount), 6);
  board->RunFrame();   // 66666 cycles: six slices of 10000 and one of 6666
  EXPECT_EQ(board->Read8(kNMICount), 13);
  EXPECT_NE(board->Read8(kLoopCount), 0);

  board->IOWrite8(0x11, 'S');
  board->RunFrame();
  EXPECT_EQ(board->Read8(kNMICount), 13);

  Start(CountingProgram('X'));   // any other byte leaves them off
  board->RunFrame();
  board->RunFrame();
  EXPECT_EQ(board->Read8(kNMICount), 0);
  EXPECT_NE(board->Read8(kLoopCount), 0);
}

TEST_F(DriveBoardBase, ActiveOnlyWhenAttachedAndNotDisabled)
{
  Start(CountingProgram());
  EXPECT_TRUE(board->IsActive());
  board->Write(0x5A);
  board->RunFrame();
  EXPECT_EQ(board->Read(), 0x5A);   // the program echoes the command

  board->Disable();
  EXPECT_EQ(board->Read(), 0xFF);
  const uint8_t loops = board->Read8(kLoopCount);
  board->RunFrame();
  EXPECT_EQ(board->Read8(kLoopCount), loops);

  board->Reset();   // clears the latches and runs again
  EXPECT_TRUE(board->IsActive());
  EXPECT_EQ(board->Read(), 0x00);
  board->RunFrame();
  EXPECT_EQ(board->Read(), 0x00);   // the command was cleared as well
}

TEST_F(DriveBoardBase, StateBlockLayout)
{
  Start(CountingProgram());
  board->Write(0x42);
  board->RunFrame();

  StateRoundTrip state;
  state.Save(*board);
  const std::vector<uint8_t> block = state.Block("DriveBoard.2");
  ASSERT_EQ(block.size(), 2u + CDriveBoard::kRAMSize + 4u);
  EXPECT_EQ(block[0], 1);   // active
  EXPECT_EQ(block[1], 0);   // not simulated
  EXPECT_EQ(block[2 + 0], board->Read8(kNMICount));
  EXPECT_EQ(block[2 + 1], board->Read8(kLoopCount));
  EXPECT_EQ(block[2 + CDriveBoard::kRAMSize + 0], 0);      // program ready
  EXPECT_EQ(block[2 + CDriveBoard::kRAMSize + 1], 1);      // interrupt enable
  EXPECT_EQ(block[2 + CDriveBoard::kRAMSize + 2], 0x42);   // command
  EXPECT_EQ(block[2 + CDriveBoard::kRAMSize + 3], 0x42);   // reply
  EXPECT_FALSE(state.Block("DriveBoard Z80").empty());
}

TEST_F(DriveBoardBase, SaveLoadAndRunAgainToTheSameResult)
{
  Start(CountingProgram());
  for (int i = 0; i < 3; ++i)
    board->RunFrame();
  board->Write(0x21);
  StateRoundTrip state;
  state.Save(*board);

  auto runAndCapture = [&]() {
    std::vector<uint8_t> seen;
    for (int frame = 0; frame < 3; ++frame)
    {
      board->RunFrame();
      seen.push_back(board->Read8(kNMICount));
      seen.push_back(board->Read8(kLoopCount));
      seen.push_back(board->Read());
      seen.push_back(uint8_t(board->GetZ80()->GetPC()));
    }
    return seen;
  };
  const std::vector<uint8_t> first = runAndCapture();

  board->Reset();
  board->Write(0x77);
  board->IOWrite8(0x11, 'S');
  board->RunFrame();
  ASSERT_EQ(state.Load(*board), OK);
  EXPECT_TRUE(board->IsActive());
  EXPECT_EQ(runAndCapture(), first);
}

TEST_F(DriveBoardBase, LoadFailuresDisableTheBoard)
{
  Start(CountingProgram());
  board->RunFrame();

  {
    // No block at all.
    StateRoundTrip state;
    state.Write([](CStateFile &file) { file.NewBlock("Other", ""); });
    CLogCapture log;
    EXPECT_EQ(state.Load(*board), FAIL);
    EXPECT_FALSE(board->IsActive());
    ASSERT_FALSE(log.Errors().empty());
    EXPECT_EQ(log.Errors()[0], "Unable to load base drive board state. Save state file is corrupt.");
  }
  {
    // Saved while inactive, loaded into an active board.
    board->Reset();
    StateRoundTrip state;
    state.Write([](CStateFile &file) {
      file.NewBlock("DriveBoard.2", "");
      file.Write(false);
    });
    ExpectLoadHalts(state, *board, "Halting drive board emulation due to mismatch in active and restored states.");
  }
  {
    // A simulated state into a board that runs its program.
    board->Reset();
    StateRoundTrip state;
    state.Write([](CStateFile &file) {
      file.NewBlock("DriveBoard.2", "");
      file.Write(true);
      file.Write(true);
    });
    ExpectLoadHalts(state, *board, "Halting drive board emulation due to mismatch in active and restored states.");
  }
  {
    // A block cut short in its RAM changes nothing and disables the board.
    board->Reset();
    board->Write8(0xE010, 0x5C);
    StateRoundTrip state;
    state.Write([](CStateFile &file) {
      file.NewBlock("DriveBoard.2", "");
      file.Write(true);
      file.Write(false);
      const std::array<uint8_t, 100> part{};
      file.Write(part.data(), uint32_t(part.size()));
    });
    ExpectLoadHalts(state, *board, "Unable to load base drive board state. Save state file is corrupt.");
    EXPECT_EQ(board->Read8(0xE010), 0x5C);
  }
}

TEST_F(DriveBoardBase, ActiveStateIntoABoardThatWasNeverInitialised)
{
  Start(CountingProgram());
  board->RunFrame();
  StateRoundTrip state;
  state.Save(*board);

  TestBoard bare(*config);   // no RAM, no ROM
  ExpectLoadHalts(state, bare, "Halting drive board emulation due to mismatch in active and restored states.");
  EXPECT_EQ(bare.Read8(0xE000), 0xFF);
}

// Without the Z80's block the state is refused whole: the RAM and latches
// stay as they were and the board runs on.
TEST_F(DriveBoardBase, MissingProcessorBlockIsReported)
{
  Start(CountingProgram());
  board->RunFrame();
  StateRoundTrip saved;
  saved.Save(*board);
  board->RunFrame();
  StateRoundTrip before;
  before.Save(*board);

  StateRoundTrip state;
  state.Write([&](CStateFile &file) { saved.CopyBlock(file, "DriveBoard.2"); });
  CLogCapture log;
  EXPECT_EQ(state.Load(*board), FAIL);
  EXPECT_TRUE(board->IsActive());
  StateRoundTrip after;
  after.Save(*board);
  for (const char *block : { "DriveBoard.2", "DriveBoard Z80" })
  {
    ASSERT_FALSE(before.Block(block).empty()) << block;
    EXPECT_TRUE(before.Block(block) == after.Block(block)) << block << " changed";
  }
  EXPECT_FALSE(saved.Block("DriveBoard.2") == before.Block("DriveBoard.2")) << "the frame run after the save shows";
  ASSERT_EQ(log.Errors().size(), 1u);
  EXPECT_EQ(log.Errors()[0], "Unable to load Z80 state. Save state file is corrupt.");
}

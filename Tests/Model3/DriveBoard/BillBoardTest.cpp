// The billboard: its ports, the digits on the cabinet outputs, the frame's
// INT line at 8 MHz, the main board's latches, the "BillBoard" block and the
// assembled test program that turns command bytes into digits.

#include "BoardFixture.h"

#include "Model3/DriveBoard/BillBoard.h"
#include "Util/RecordingLogger.h"

#include <gtest/gtest.h>

using namespace DriveBoardTest;

namespace
{
  using Change = RecordingOutputs::Change;

  // Mode 1 interrupts counted into 0xE000; the main program waits in a loop.
  std::vector<uint8_t> INTCounter()
  {
    std::vector<uint8_t> p(0x40, 0x00);
    const uint8_t main[] = { 0xED, 0x56, 0xFB, 0x18, 0xFE };   // im 1; ei; jr $
    const uint8_t handler[] = { 0xF5, 0x3A, 0x00, 0xE0, 0x3C, 0x32, 0x00, 0xE0,   // push af; ld a,(E000); inc a; ld (E000),a
                                0xF1, 0xFB, 0xED, 0x4D };                         // pop af; ei; reti
    std::copy(std::begin(main), std::end(main), p.begin());
    p.resize(0x38);
    p.insert(p.end(), std::begin(handler), std::end(handler));
    return p;
  }

  // RAM of the assembled program (Programs/billboard.asm).
  constexpr uint16_t kINTCount = 0xE000;
  constexpr uint16_t kDIP1 = 0xE002;

  // The billboard reads no inputs: they are never attached.
  class BillBoard : public BoardFixture<CBillBoard>
  {
  protected:
    // The billboard ignores "ForceFeedback": it is off here.
    void SetUp() override { config = MakeConfig(false); }

    void Start(const std::vector<uint8_t> &program, bool withOutputs = true)
    {
      rom = MakeROM(program);
      Build(false);
      if (withOutputs)
        board->AttachOutputs(&outputs);
      board->Reset();
    }

    RecordingOutputs outputs;
  };
}

TEST_F(BillBoard, ActiveWheneverAttached)
{
  Start({});
  EXPECT_TRUE(board->IsActive());
  EXPECT_EQ(board->GetType(), DriveBoardType::Billboard);
  EXPECT_EQ(board->GetForceFeedbackStrength(), 0u);
  uint8_t dip1 = 0;
  board->GetDIPSwitches(dip1);
  EXPECT_EQ(dip1, 0x0F);   // the strength setting leaves it alone

  CLogCapture log;
  board->AttachInputs(nullptr, 0);
  EXPECT_TRUE(log.Debug().empty());

  // The command latch takes bytes also while the board is disabled.
  board->Disable();
  board->Write(0x64);
  EXPECT_EQ(board->IORead8(0x21), 0x64);
  EXPECT_EQ(board->Read(), 0xFF);
}

TEST_F(BillBoard, PortsAndDigits)
{
  Start({});
  board->Write(0x5D);
  CLogCapture log;
  EXPECT_EQ(board->IORead8(0x20), 0x0F);
  EXPECT_EQ(board->IORead8(0x21), 0x5D);
  EXPECT_EQ(board->IORead8(0x26), 0xFF);
  EXPECT_EQ(board->IORead8(0x22), 0xFF);
  EXPECT_EQ(log.Debug(), std::vector<std::string>{ "Unhandled Z80 input on port 34 (at PC = 0000)\n" });

  struct Step
  {
    uint8_t port, value;
    std::vector<Change> changes;
  };
  const Step steps[] = {
    { 0x24, 0x37, { { 11, 0x00, 0x37 } } },
    { 0x24, 0x37, {} },   // no change, no report
    { 0x22, 0x01, { { 9, 0x00, 0x01 } } },
    { 0x23, 0x02, { { 10, 0x00, 0x02 } } },
    { 0x25, 0x04, { { 12, 0x00, 0x04 } } },
    { 0x26, 0x05, { { 13, 0x00, 0x05 } } },
    { 0x22, 0x09, { { 9, 0x01, 0x09 } } },
  };
  for (const Step &s : steps)
  {
    board->IOWrite8(s.port, s.value);
    EXPECT_EQ(outputs.changes, s.changes) << "port " << std::hex << int(s.port);
    EXPECT_EQ(board->Read(), s.value);
    outputs.changes.clear();
  }
  EXPECT_EQ(outputs.GetValue(OutputBillDigit3), 0x37);

  log.Clear();
  board->IOWrite8(0x27, 0x01);
  board->IOWrite8(0x2E, 0x01);   // only 0 readies the program
  board->IOWrite8(0x2E, 0x00);
  EXPECT_EQ(log.Debug(), std::vector<std::string>{ "Unhandled Z80 output on port 39 (at PC = 0000)\n" });
  EXPECT_TRUE(outputs.changes.empty());
}

TEST_F(BillBoard, DigitsWithoutOutputsOnlySetTheReply)
{
  Start({}, false);
  board->IOWrite8(0x24, 0x37);
  EXPECT_EQ(board->Read(), 0x37);
  EXPECT_TRUE(outputs.changes.empty());
  EXPECT_FALSE(outputs.HasValue(OutputBillDigit3));
}

TEST_F(BillBoard, INTBeforeEverySliceOnlyAfterThree)
{
  Start(INTCounter());
  board->RunFrame();
  EXPECT_EQ(board->Read8(0xE000), 0);
  board->IOWrite8(0x28, 1);   // other values leave interrupts off
  board->RunFrame();
  EXPECT_EQ(board->Read8(0xE000), 0);
  board->IOWrite8(0x28, 3);
  board->RunFrame();   // 133333 cycles: thirteen slices of 10000 and one of 3333
  EXPECT_EQ(board->Read8(0xE000), 14);
  board->RunFrame();
  EXPECT_EQ(board->Read8(0xE000), 28);

  board->Reset();   // interrupts off again, RAM kept
  board->RunFrame();
  EXPECT_EQ(board->Read8(0xE000), 28);
}

TEST_F(BillBoard, StateBlocks)
{
  Start(INTCounter());
  board->IOWrite8(0x28, 3);
  board->RunFrame();
  board->SetDIPSwitches(0x5A);
  StateRoundTrip state;
  state.Save(*board);
  EXPECT_EQ(state.Block("BillBoard"), std::vector<uint8_t>{ 0x5A });
  EXPECT_EQ(state.Block("DriveBoard.2").size(), 2u + CDriveBoard::kRAMSize + 4u);

  Start(INTCounter());
  ASSERT_EQ(state.Load(*board), OK);
  uint8_t dip1 = 0;
  board->GetDIPSwitches(dip1);
  EXPECT_EQ(dip1, 0x5A);
  board->RunFrame();   // interrupt enable came back with the base block
  EXPECT_EQ(board->Read8(0xE000), 28);

  // Without its own block the board reports it and stays enabled.
  StateRoundTrip partial;
  partial.Write([&](CStateFile &file) {
    state.CopyBlock(file, "DriveBoard.2");
    state.CopyBlock(file, "DriveBoard Z80");
  });
  CLogCapture log;
  EXPECT_EQ(partial.Load(*board), FAIL);
  EXPECT_TRUE(board->IsActive());
  ASSERT_EQ(log.Errors().size(), 1u);
  EXPECT_EQ(log.Errors()[0], "Unable to load billboard state. Save state file is corrupt.");
}

TEST_F(BillBoard, ProgramTurnsCommandsIntoDigits)
{
  DRIVEBOARD_REQUIRE_PROGRAM(program, "billboard.bin");
  Start(program);
  board->RunFrame();
  EXPECT_EQ(board->Read8(kDIP1), 0x0F);
  EXPECT_EQ(board->Read8(kINTCount), 13);   // enabled during the first slice
  board->RunFrame();
  EXPECT_EQ(board->Read8(kINTCount), 27);

  struct Step
  {
    uint8_t command;
    std::vector<Change> changes;
    uint8_t reply;
  };
  const Step steps[] = {
    { 0x05, { { 9, 0x00, 0x05 } }, 0x05 },
    { 0x25, { { 10, 0x00, 0x05 } }, 0x05 },
    { 0x4A, { { 11, 0x00, 0x0A } }, 0x0A },
    { 0x63, { { 12, 0x00, 0x03 } }, 0x03 },
    { 0x9F, { { 13, 0x00, 0x1F } }, 0x1F },
    { 0xA1, {}, 0x1F },   // no sixth digit
    { 0x85, { { 13, 0x1F, 0x05 } }, 0x05 },
    { 0x05, {}, 0x05 },   // rewritten unchanged
  };
  for (const Step &s : steps)
  {
    board->Write(s.command);
    board->RunFrame();
    EXPECT_EQ(outputs.changes, s.changes) << "command " << std::hex << int(s.command);
    EXPECT_EQ(board->Read(), s.reply);
    outputs.changes.clear();
  }
}

TEST_F(BillBoard, ProgramSaveLoadAndRunAgain)
{
  DRIVEBOARD_REQUIRE_PROGRAM(program, "billboard.bin");
  Start(program);
  board->Write(0x2C);
  board->RunFrame();
  board->RunFrame();
  StateRoundTrip state;
  state.Save(*board);
  // The cabinet outputs are not the board's state: they are put back by hand.
  uint8_t digits[NUM_OUTPUTS] = {};
  for (int digit = OutputBillDigit1; digit <= OutputBillDigit5; ++digit)
    digits[digit] = outputs.GetValue(digit);

  auto run = [&]() {
    return RunCommands(*board, { 0x01, 0x42, 0x83, 0x64 }, [&](std::vector<uint8_t> &seen) {
      seen.push_back(board->Read8(kINTCount));
      for (int digit = OutputBillDigit1; digit <= OutputBillDigit5; ++digit)
        seen.push_back(outputs.GetValue(digit));
    });
  };
  const std::vector<uint8_t> first = run();

  board->Reset();
  board->Write(0x2C);
  board->RunFrame();
  ASSERT_EQ(state.Load(*board), OK);
  for (int digit = OutputBillDigit1; digit <= OutputBillDigit5; ++digit)
    outputs.SetValue(digit, digits[digit]);
  EXPECT_EQ(run(), first);
}

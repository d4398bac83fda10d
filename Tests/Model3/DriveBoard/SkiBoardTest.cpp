// The ski pad board: the start-up sequence, the replies, the vibration
// commands as a table, the force-feedback setting, reset and disable while
// vibrating, and its state (the base block alone).

#include "BoardFixture.h"

#include "Model3/DriveBoard/SkiBoard.h"
#include "Model3/DriveBoard/WheelBoard.h"
#include "Util/RecordingLogger.h"

#include <gtest/gtest.h>

using namespace DriveBoardTest;

namespace
{
  FF Vibration(float force) { return { EDriveInput::SkiX, FFVibrate, force }; }

  class SkiBoard : public BoardFixture<CSkiBoard>
  {
  protected:
    void SetUp() override
    {
      BoardFixture::SetUp();
      rom = MakeROM({ 0x18, 0xFE });
    }

    void Start() { StartOverROM(); }

    // Runs the twenty frames of the start-up sequence and the read that ends it.
    void PassStartUp()
    {
      for (int i = 0; i < 20; ++i)
        board->RunFrame();
      ASSERT_EQ(board->Read(), 0x80);
    }
  };
}

TEST_F(SkiBoard, SimulatedWithoutAProcessor)
{
  Start();
  EXPECT_TRUE(board->IsAttached());
  EXPECT_TRUE(board->IsSimulated());
  EXPECT_TRUE(board->IsActive());
  EXPECT_EQ(board->GetType(), DriveBoardType::Ski);
  EXPECT_EQ(board->GetForceFeedbackStrength(), 0u);
  uint8_t dip1 = 0;
  board->GetDIPSwitches(dip1);
  EXPECT_EQ(dip1, 0xCF);   // "ForceFeedbackStrength" leaves it alone

  EXPECT_EQ(board->Read8(0x0000), 0xFF);   // the program is not visible
  board->Write8(0xE000, 0x12);
  EXPECT_EQ(board->Read8(0xE000), 0xFF);
  EXPECT_EQ(board->IORead8(0x20), 0xFF);
  for (int i = 0; i < 30; ++i)
    board->RunFrame();
  EXPECT_EQ(board->GetZ80()->GetPC(), 0);

  // Simulated even when the base Init fails.
  CSkiBoard unset(*config);
  CLogCapture log;
  EXPECT_EQ(unset.Init(nullptr), FAIL);
  EXPECT_TRUE(unset.IsSimulated());
  EXPECT_FALSE(unset.IsAttached());
}

TEST_F(SkiBoard, StartUpSequenceThenTheReplyCounter)
{
  Start();
  // Counter k answers 0xCF - k / 5; reads do not advance it.
  for (int frame = 0; frame < 20; ++frame)
  {
    EXPECT_EQ(board->Read(), uint8_t(0xCF - frame / 5)) << "frame " << frame;
    EXPECT_EQ(board->Read(), uint8_t(0xCF - frame / 5)) << "frame " << frame;
    board->RunFrame();
  }
  EXPECT_EQ(board->Read(), 0x80);
  for (uint8_t expected = 0; expected < 5; ++expected)
    EXPECT_EQ(board->Read(), expected);
  for (int i = 0; i < 10; ++i)
    board->RunFrame();   // nothing counts once ready
  EXPECT_EQ(board->Read(), 5);

  // A reset starts the sequence again; the reply counter goes on.
  board->Reset();
  EXPECT_EQ(board->Read(), 0xCF);
  PassStartUp();
  EXPECT_EQ(board->Read(), 6);
}

TEST_F(SkiBoard, ReplySelect)
{
  Start();
  PassStartUp();
  struct Step
  {
    uint8_t command;
    uint8_t reply;
  };
  const Step steps[] = {
    { 0xD1, 0xCF }, { 0xD2, 0xFF }, { 0xD9, 0xCF }, { 0xDF, 0xFF }, { 0xD0, 0x00 }, { 0xD8, 0x01 },
  };
  for (const Step &s : steps)
  {
    board->Write(s.command);
    EXPECT_EQ(board->Read(), s.reply) << std::hex << int(s.command);
  }
  board->SetDIPSwitches(0x3A);
  board->Write(0xD1);
  EXPECT_EQ(board->Read(), 0x3A);
}

TEST_F(SkiBoard, VibrationCommands)
{
  Start();
  struct Step
  {
    uint8_t command;
    std::vector<FF> sent;
  };
  const Step steps[] = {
    { 0x44, { Vibration(68.0f / 255.0f) } },
    { 0x44, {} },
    { 0x40, { Vibration(0.0f) } },
    { 0x10, {} },   // already off
    { 0x4F, { Vibration(1.0f) } },
    { 0x15, {} },   // only 0x10 turns it off in that row
    { 0x1F, {} },
    { 0x10, { Vibration(0.0f) } },
    { 0xA5, { Vibration(85.0f / 255.0f) } },
    { 0x45, {} },   // 5 x 17 = 0x55, the same strength
    { 0xA4, {} },
    { 0xA6, { Vibration(0.0f) } },
    { 0xA6, {} },
    { 0x41, { Vibration(17.0f / 255.0f) } },
    { 0x00, {} },
    { 0x20, {} },
    { 0x5F, {} },
    { 0xFF, {} },
    { 0xD3, {} },
  };
  for (const Step &s : steps)
  {
    board->Write(s.command);
    EXPECT_EQ(inputs.Take(), s.sent) << std::hex << int(s.command);
  }
}

TEST_F(SkiBoard, ForceFeedbackOff)
{
  config = MakeConfig(false);
  Start();
  EXPECT_FALSE(board->IsActive());
  EXPECT_EQ(board->Read(), 0xFF);
  board->Write(0x4F);
  board->Write(0xD1);
  EXPECT_TRUE(inputs.commands.empty());
  for (int i = 0; i < 25; ++i)
    board->RunFrame();
  EXPECT_EQ(board->Read(), 0xFF);
}

TEST_F(SkiBoard, ResetAndDisableStopTheVibration)
{
  Start();
  board->Write(0x48);
  inputs.Take();
  board->Reset();
  EXPECT_EQ(inputs.Take(), std::vector<FF>{ Vibration(0.0f) });
  board->Write(0x48);
  EXPECT_EQ(inputs.Take(), std::vector<FF>{ Vibration(136.0f / 255.0f) });

  board->Disable();
  EXPECT_EQ(inputs.Take(), std::vector<FF>{ Vibration(0.0f) });
  board->Disable();
  EXPECT_TRUE(inputs.Take().empty());
  board->Reset();
  EXPECT_TRUE(inputs.Take().empty());   // nothing was running
}

TEST_F(SkiBoard, StateIsTheBaseBlockAlone)
{
  Start();
  PassStartUp();
  board->Write(0x4A);
  inputs.Take();

  StateRoundTrip state;
  state.Save(*board);
  EXPECT_EQ(state.Block("DriveBoard.2"), (std::vector<uint8_t>{ 1, 1 }));
  EXPECT_TRUE(state.Block("DriveBoard Z80").empty());

  // Loading stops the vibration and forgets it; the counters run on.
  ASSERT_EQ(state.Load(*board), OK);
  EXPECT_EQ(inputs.Take(), std::vector<FF>{ Vibration(0.0f) });
  EXPECT_TRUE(board->IsActive());
  EXPECT_EQ(board->Read(), 0);
  board->Write(0x4A);
  EXPECT_EQ(inputs.Take(), std::vector<FF>{ Vibration(170.0f / 255.0f) });

  // A fresh board takes the state and starts up as after a reset.
  CSkiBoard other(*config);
  ASSERT_EQ(other.Init(rom.data()), OK);
  other.AttachDriveInputs(&inputs);
  other.Reset();
  ASSERT_EQ(state.Load(other), OK);
  EXPECT_EQ(other.Read(), 0xCF);
  EXPECT_TRUE(inputs.Take().empty());
}

TEST_F(SkiBoard, StateOfAnotherKindIsRefused)
{
  CWheelBoard wheel(*config);
  ASSERT_EQ(wheel.Init(rom.data()), OK);
  wheel.Reset();
  StateRoundTrip state;
  state.Save(wheel);

  Start();
  board->Write(0x4A);
  inputs.Take();
  CLogCapture log;
  EXPECT_EQ(state.Load(*board), FAIL);
  EXPECT_FALSE(board->IsActive());
  EXPECT_EQ(inputs.Take(), std::vector<FF>{ Vibration(0.0f) });
  ASSERT_EQ(log.Errors().size(), 1u);
  EXPECT_EQ(log.Errors()[0], "Halting drive board emulation due to mismatch in active and restored states.");
}

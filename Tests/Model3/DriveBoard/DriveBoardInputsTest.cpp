// The drive boards over the real input set: the converters read the polled
// value of the named inputs and the force-feedback commands reach the host
// joystick axis the input is mapped to (a scripted fake back end).

#include "DriveBoardTestSupport.h"

#include "Fakes/FakeInputSystem.h"
#include "Inputs/Inputs.h"
#include "Model3/DriveBoard/JoystickBoard.h"
#include "Model3/DriveBoard/SkiBoard.h"
#include "Model3/DriveBoard/WheelBoard.h"
#include "ROMs/Game.h"
#include "Util/RecordingLogger.h"

#include <gtest/gtest.h>

using namespace DriveBoardTest;

namespace
{
  // Runs three kinds of drive board against a real CInputs whose back end is a fake system with
  // one joystick. Positions go in through Poll, which writes the fake axes and lets CInputs turn
  // them into values; a board then hands them out bit by bit to ReadChannel. Forces go the other
  // way, from board writes through the mapped input into system.ffCalls, which TakeCalls empties.
  // Mappings are set before the poll, and each board gets Init, AttachInputs and Reset in that
  // order.
  class DriveBoardOnInputSet : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      system.AddJoystick("Wheel", 3, 0, 8, true);
      ASSERT_TRUE(inputs.Initialize());
      config = MakeConfig();
      rom = MakeROM({});
    }

    void Poll(uint32_t groups, int x, int y)
    {
      system.joysticks[0].axes[0] = x;
      system.joysticks[0].axes[1] = y;
      Game game;
      game.inputs = groups;
      ASSERT_TRUE(inputs.Poll(&game, 0, 0, 496, 384));
    }

    // The write starts a conversion; each read then gives one bit in bit 0, highest first, so 0xC4
    // arrives as 1, 1, 0, 0, 0, 1, 0, 0.
    uint8_t ReadChannel(CDriveBoard &board, uint8_t port)
    {
      board.IOWrite8(port, 0);
      uint8_t value = 0;
      for (int i = 0; i < 8; ++i)
        value = uint8_t((value << 1) | (board.IORead8(port) & 1));
      return value;
    }

    std::vector<FakeInputSystem::FFCall> TakeCalls()
    {
      std::vector<FakeInputSystem::FFCall> calls;
      calls.swap(system.ffCalls);
      return calls;
    }

    CLogCapture log;
    FakeInputSystem system;
    // Holds a pointer to system, so it is declared after it and destroyed before it.
    CInputs inputs{ &system };
    std::unique_ptr<Util::Config::Node> config;
    std::vector<uint8_t> rom;
  };

  void ExpectCall(const FakeInputSystem::FFCall &call, int axis, int32_t type, float force)
  {
    EXPECT_EQ(call.joyNum, 0);
    EXPECT_EQ(call.axisNum, axis);
    EXPECT_EQ(call.cmd.type, type);
    EXPECT_FLOAT_EQ(call.cmd.force, force);
  }
}

TEST_F(DriveBoardOnInputSet, WheelReadsAndDrivesSteering)
{
  inputs.steering->SetMapping("JOY1_XAXIS");
  Poll(INPUT_COMMON | INPUT_VEHICLE, 20000, 0);
  const uint8_t position = uint8_t(inputs.steering->value);
  // At the centre the test could not tell a live reading from a fixed 0x80.
  ASSERT_NE(position, 0x80);

  CWheelBoard board(*config);
  ASSERT_EQ(board.Init(rom.data()), OK);
  board.AttachInputs(&inputs, INPUT_COMMON | INPUT_VEHICLE);
  EXPECT_EQ(log.Debug().back(), "DriveBoard attached inputs\n");
  board.Reset();
  auto calls = TakeCalls();
  ASSERT_EQ(calls.size(), 1u);
  ExpectCall(calls[0], 0, FFStop, 0.0f);

  board.IOWrite8(0x29, 0xCC);
  EXPECT_EQ(ReadChannel(board, 0x25), position);
  board.IOWrite8(0x2E, 0xFE);
  // 127 - 0x40 is 63, doubled 126; a positive force is divided by 127.
  board.IOWrite8(0x2A, 0x40);
  calls = TakeCalls();
  ASSERT_EQ(calls.size(), 1u);
  ExpectCall(calls[0], 0, FFConstantForce, 126.0f / 127.0f);
}

TEST_F(DriveBoardOnInputSet, JoystickReadsAndDrivesBothAxes)
{
  inputs.analogJoyX->SetMapping("JOY1_XAXIS");
  inputs.analogJoyY->SetMapping("JOY1_YAXIS");
  Poll(INPUT_COMMON | INPUT_ANALOG_JOYSTICK, 25000, -25000);
  const uint8_t x = uint8_t(inputs.analogJoyX->value);
  const uint8_t y = uint8_t(inputs.analogJoyY->value);
  ASSERT_NE(x, y);

  CJoyBoard board(*config);
  ASSERT_EQ(board.Init(rom.data()), OK);
  board.AttachInputs(&inputs, INPUT_COMMON | INPUT_ANALOG_JOYSTICK);
  board.Reset();
  auto calls = TakeCalls();
  ASSERT_EQ(calls.size(), 2u);
  ExpectCall(calls[0], 0, FFStop, 0.0f);
  ExpectCall(calls[1], 1, FFStop, 0.0f);

  board.IOWrite8(0x29, 0xCB);
  EXPECT_EQ(ReadChannel(board, 0x25), x);
  EXPECT_EQ(ReadChannel(board, 0x24), y);
  board.IOWrite8(0x2E, 0xEE);
  board.IOWrite8(0x2D, 0x7E);   // X byte still 0: both axes get a force
  calls = TakeCalls();
  ASSERT_EQ(calls.size(), 2u);
  // X gives (0 - 127) * 2 = -254, which wraps to +2 in a signed byte; Y runs the other way, (127 -
  // 0x7E) * 2 = 2.
  ExpectCall(calls[0], 0, FFConstantForce, 2.0f / 127.0f);
  ExpectCall(calls[1], 1, FFConstantForce, 2.0f / 127.0f);
}

TEST_F(DriveBoardOnInputSet, SkiPadVibratesSkiX)
{
  inputs.skiX->SetMapping("JOY1_XAXIS");
  CSkiBoard board(*config);
  ASSERT_EQ(board.Init(rom.data()), OK);
  board.AttachInputs(&inputs, INPUT_COMMON | INPUT_SKI);
  board.Reset();
  board.Write(0x4F);
  auto calls = TakeCalls();
  // No frame is run: the command byte acts as it is written. The count of one also shows that the
  // reset sent nothing.
  ASSERT_EQ(calls.size(), 1u);
  ExpectCall(calls[0], 0, FFVibrate, 1.0f);
}

TEST_F(DriveBoardOnInputSet, UnmappedInputsTakeNothingAndReadTheirRest)
{
  CWheelBoard board(*config);
  ASSERT_EQ(board.Init(rom.data()), OK);
  board.AttachInputs(&inputs, INPUT_COMMON | INPUT_VEHICLE);
  board.Reset();
  board.IOWrite8(0x29, 0xCC);
  // Nothing was mapped or polled, so the expected byte is whatever the input holds after
  // Initialize.
  EXPECT_EQ(ReadChannel(board, 0x25), uint8_t(inputs.steering->value));
  board.IOWrite8(0x2E, 0xFE);
  board.IOWrite8(0x2A, 0x3F);
  // Covers the stop at reset as well as the force, since the calls are not taken in between.
  EXPECT_TRUE(system.ffCalls.empty());
}

// The joystick board: its ports and converter channels, the two-axis motor
// decode as a table of port writes and the commands they make, reset and
// disable, the "JoystickBoard" block and the assembled test program.

#include "BoardFixture.h"

#include "Model3/DriveBoard/JoystickBoard.h"
#include "Util/RecordingLogger.h"

#include <gtest/gtest.h>

using namespace DriveBoardTest;

namespace
{
  // Drives the joystick board mostly by direct port writes and compares the commands that reach
  // the recording inputs, in order, with lists built from the helpers below. The mode on port 0x2E
  // chooses how the X byte (0x2A) and Y byte (0x2D) become forces, stops or centring, and the
  // board drops a force or centring command that repeats the last one sent. Expected lists
  // therefore depend on all earlier writes, and tests call Take to clear what came before. The
  // last two tests run an assembled Z80 program instead and are skipped when it was not built.
  constexpr EDriveInput kX = EDriveInput::AnalogJoyX;
  constexpr EDriveInput kY = EDriveInput::AnalogJoyY;

  FF ForceX(float f) { return { kX, FFConstantForce, f }; }
  FF ForceY(float f) { return { kY, FFConstantForce, f }; }
  // Lists are compared element by element, so X before Y is part of what is checked.
  const std::vector<FF> kStopBoth = { { kX, FFStop, 0.0f }, { kY, FFStop, 0.0f } };
  const std::vector<FF> kCentringOn = { { kX, FFSelfCenter, 1.0f }, { kY, FFSelfCenter, 1.0f } };
  const std::vector<FF> kCentringOff = { { kX, FFSelfCenter, 0.0f }, { kY, FFSelfCenter, 0.0f } };

  // Takes the first list by value, so the shared constants are never changed.
  std::vector<FF> Join(std::vector<FF> a, const std::vector<FF> &b)
  {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }

  // RAM of the assembled program (Programs/joystick.asm).
  constexpr uint16_t kNMICount = 0xE000;
  // The reading the program takes before its handshake answer, so it should be the centre and not
  // the axis.
  constexpr uint16_t kADCFirst = 0xE002;
  constexpr uint16_t kADCX = 0xE003;
  constexpr uint16_t kADCY = 0xE004;

  using JoystickBoard = BoardFixture<CJoyBoard>;
}

TEST_F(JoystickBoard, ResetFollowsTheForceFeedbackSetting)
{
  for (bool on : { true, false })
  {
    SCOPED_TRACE(on);
    config = MakeConfig(on);
    ExpectResetUnderSetting(on, kStopBoth);
  }
}

TEST_F(JoystickBoard, Ports)
{
  Start();
  // Seen by the Z80 on port 0x28, while the reply on port 0x29 goes back to the main board.
  board->Write(0x5A);
  CLogCapture log;
  EXPECT_EQ(board->IORead8(0x20), 0xCF);
  EXPECT_EQ(board->IORead8(0x21), 0xFF);
  EXPECT_EQ(board->IORead8(0x28), 0x5A);
  EXPECT_EQ(board->IORead8(0x2C), 0x00);
  EXPECT_EQ(board->IORead8(0x2A), 0xFF);
  // These writes are accepted without a log line; the three ports in the next loop each log one,
  // although 0x28 and 0x2C can be read.
  for (uint8_t port : { 0x10, 0x1C, 0x1D, 0x1E, 0x1F, 0xF0, 0xF1, 0x20, 0x21, 0x22, 0x23 })
    board->IOWrite8(port, 0x00);
  for (uint8_t port : { 0x28, 0x2B, 0x2C })
    board->IOWrite8(port, 0x00);
  // The log gives ports in decimal, 0x2A as 42 and 0x28 as 40. PC is 0000 because no frame has
  // run.
  const std::vector<std::string> expected = {
    "Unhandled Z80 input on port 42 (at PC = 0000)\n",
    "Unhandled Z80 output on port 40 (at PC = 0000)\n",
    "Unhandled Z80 output on port 43 (at PC = 0000)\n",
    "Unhandled Z80 output on port 44 (at PC = 0000)\n",
  };
  EXPECT_EQ(log.Debug(), expected);

  board->IOWrite8(0x11, 'W');
  board->IOWrite8(0x29, 0x47);
  EXPECT_EQ(board->Read(), 0x47);
  EXPECT_TRUE(inputs.commands.empty());
}

TEST_F(JoystickBoard, ConverterChannels)
{
  Start();
  inputs.Value(kX) = 0x31;
  inputs.Value(kY) = 0xC4;
  // Centre on both axes until the program has answered 0xCB.
  EXPECT_EQ(ReadChannel(0x25), 0x80);
  EXPECT_EQ(ReadChannel(0x24), 0x80);
  board->IOWrite8(0x29, 0xCC);   // the wheel's answer does nothing here
  EXPECT_EQ(ReadChannel(0x25), 0x80);
  board->IOWrite8(0x29, 0xCB);
  EXPECT_EQ(ReadChannel(0x25), 0x31);
  EXPECT_EQ(ReadChannel(0x24), 0xC4);
  // The other two channels stay at the centre even after the handshake.
  EXPECT_EQ(ReadChannel(0x26), 0x80);
  EXPECT_EQ(ReadChannel(0x27), 0x80);

  // A command byte from the main board, not a reply: it shuts the axes off again until the program
  // answers 0xCB once more.
  board->Write(0xCB);   // the main board restarts the handshake
  EXPECT_EQ(ReadChannel(0x25), 0x80);

  CLogCapture log;
  // ReadChannel has just used up all eight bits, so a ninth read finds no conversion, gives 0xFF
  // and logs port 0x25 as 37.
  EXPECT_EQ(board->IORead8(0x25), 0xFF);
  ASSERT_EQ(log.Debug().size(), 1u);
  EXPECT_EQ(log.Debug()[0], "Unhandled Z80 input on ADC port 37 (at PC = 0000)\n");
}

TEST_F(JoystickBoard, MotorDecode)
{
  Start();
  struct Step
  {
    uint8_t port, value;
    std::vector<FF> sent;
  };
  // In mode 0xEE the X force is (X - 127) * 2 and the Y force (127 - Y) * 2, each wrapped to a
  // signed byte, then divided by 127 if positive or 128 if negative. X 0xBE gives 126 / 127; X
  // 0xBF gives 128, which wraps to -128 and so -1.0. The single-axis modes double the byte itself:
  // 0x30 gives 96 / 127 and 0xC0 wraps to -1.0. X 0x7F with Y 0x81 turns centring on, and both at
  // 0x7F turn it off. The rows form one sequence, so moving one changes what later rows send.
  const Step steps[] = {
    // Mode 0: bytes are taken, nothing is sent
    { 0x2D, 0x20, {} },
    { 0x2A, 0x10, {} },
    // Stop: only when X or Y is 0
    { 0x2E, 0xFF, {} },   // a mode write alone decodes nothing
    { 0x2D, 0x20, {} },
    { 0x2A, 0x00, kStopBoth },
    { 0x2D, 0x55, kStopBoth },
    // Both axes, in opposite senses
    { 0x2E, 0xEE, {} },
    { 0x2A, 0x80, { ForceX(2.0f / 127.0f), ForceY(84.0f / 127.0f) } },
    { 0x2A, 0x80, {} },
    { 0x2D, 0x80, { ForceY(-2.0f / 128.0f) } },
    { 0x2A, 0x7E, { ForceX(-2.0f / 128.0f) } },
    { 0x2D, 0x7E, { ForceY(2.0f / 127.0f) } },
    { 0x2A, 0x40, { ForceX(-126.0f / 128.0f) } },
    { 0x2A, 0xBE, { ForceX(126.0f / 127.0f) } },
    { 0x2A, 0x3F, { ForceX(-1.0f) } },
    { 0x2A, 0xBF, {} },   // also -1.0
    { 0x2A, 0x7F, { ForceX(0.0f) } },
    { 0x2D, 0x81, Join({ ForceY(-4.0f / 128.0f) }, kCentringOn) },
    { 0x2D, 0x81, {} },
    { 0x2A, 0x7F, {} },
    { 0x2D, 0x7F, Join({ ForceY(0.0f) }, kCentringOff) },
    // 0xCE: only with X at rest; Y drives the X axis
    { 0x2E, 0xCE, {} },
    { 0x2A, 0x20, {} },
    { 0x2D, 0x30, {} },
    { 0x2A, 0x7F, { ForceX(96.0f / 127.0f) } },
    { 0x2D, 0x81, kCentringOn },
    { 0x2D, 0xC0, { ForceX(-1.0f) } },
    // 0xEC: only with Y 0x81; X drives the Y axis
    { 0x2E, 0xEC, {} },
    { 0x2D, 0x81, {} },   // centring already on
    { 0x2A, 0x30, { ForceY(96.0f / 127.0f) } },
    { 0x2D, 0x82, {} },
    // Other modes do nothing
    { 0x2E, 0x12, {} },
    { 0x2A, 0x00, {} },
    // Stop all forgets the forces and the centring
    { 0x2E, 0xFF, {} },
    { 0x2D, 0x83, kStopBoth },
    { 0x2E, 0xEC, {} },
    { 0x2A, 0x7F, {} },
    { 0x2D, 0x81, kCentringOn },
  };
  int i = 0;
  for (const Step &s : steps)
  {
    board->IOWrite8(s.port, s.value);
    // Take empties the record after each write, so a command is charged to the step that caused
    // it.
    EXPECT_EQ(inputs.Take(), s.sent) << "step " << i << ": port " << std::hex << int(s.port) << " value "
                                     << int(s.value);
    ++i;
  }
}

TEST_F(JoystickBoard, DisableAndResetStopBothAxes)
{
  Start();
  board->IOWrite8(0x2E, 0xEE);
  board->IOWrite8(0x2A, 0x7F);
  board->IOWrite8(0x2D, 0x81);   // Y force and centring on
  inputs.Take();

  board->Disable();
  // Dropping the pending commands first leaves only the stops that Disable itself sends.
  EXPECT_EQ(inputs.Take(), kStopBoth);
  EXPECT_FALSE(board->IsActive());
  EXPECT_EQ(board->Read(), 0xFF);

  board->Reset();
  // The stops are sent again although Disable has just sent them: a stop is not dropped as a
  // repeat.
  EXPECT_EQ(inputs.Take(), kStopBoth);
  // Forces and centring were forgotten: they are all sent again.
  board->IOWrite8(0x2E, 0xEE);
  board->IOWrite8(0x2A, 0x7F);   // Y byte still 0
  board->IOWrite8(0x2D, 0x81);
  // X 0x7F is a force of 0, which equals the forgotten state, so no X command appears. Y 0 gives
  // 254, which wraps to -2, and Y 0x81 gives -4.
  EXPECT_EQ(inputs.Take(), Join({ ForceY(-2.0f / 128.0f), ForceY(-4.0f / 128.0f) }, kCentringOn));
}

TEST_F(JoystickBoard, StateBlockLayoutAndRoundTrip)
{
  Start();
  // Values unlike the defaults 0xCF and 0xFF, so the load has to bring them back.
  board->SetDIPSwitches(0xC7, 0x3C);
  board->IOWrite8(0x24, 0);
  board->IORead8(0x24);   // seven bits left
  board->IOWrite8(0x29, 0xCB);
  board->IOWrite8(0x11, 'W');
  board->Write(0x19);

  StateRoundTrip state;
  state.Save(*board);
  // The leading 0 says the board is not simulated; the switches follow, then the converter's port
  // 0x24, and the 7 is the count of bits left.
  EXPECT_EQ(state.Block("JoystickBoard"), (std::vector<uint8_t>{ 0, 0xC7, 0x3C, 0x24, 0x00, 7, 0, 0 }));

  Start();
  // Set after the save: the remaining bits come from the input as it is when they are read, not
  // from a value kept in the state.
  inputs.Value(kY) = 0xFF;
  ASSERT_EQ(state.Load(*board), OK);
  uint8_t dip1 = 0, dip2 = 0;
  board->GetDIPSwitches(dip1, dip2);
  EXPECT_EQ(dip1, 0xC7);
  EXPECT_EQ(dip2, 0x3C);
  EXPECT_EQ(board->IORead8(0x28), 0x19);
  // The restored reply 0xCB also keeps the axes open, without which the bits below would come from
  // the centre value.
  EXPECT_EQ(board->Read(), 0xCB);
  uint8_t rest = 0;
  for (int i = 0; i < 7; ++i)
    rest = uint8_t((rest << 1) | board->IORead8(0x24));
  EXPECT_EQ(rest, 0x7F);   // bits 6 to 0 of the Y value
  EXPECT_EQ(board->IORead8(0x24), 0xFF);
}

TEST_F(JoystickBoard, LoadFailures)
{
  Start();
  StateRoundTrip good;
  good.Save(*board);

  struct Case
  {
    const char *name;
    std::vector<uint8_t> joystick;   // empty: no block
    const char *error;
  };
  // The short block passes the simulated flag and ends after the first switch byte.
  const Case cases[] = {
    { "missing", {}, "Unable to load joystick drive board state. Save state file is corrupt." },
    { "simulated", { 1 }, "Save state contains unexpected data. Halting drive board emulation." },
    { "short", { 0, 0xCF }, "Unable to load joystick drive board state. Save state file is corrupt." },
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    // The load of the previous case left the board disabled; the reset makes it active again, and
    // its stops are then thrown away.
    board->Reset();
    inputs.Take();
    StateRoundTrip state;
    state.Write([&](CStateFile &file) {
      // The common blocks are good copies, so only the joystick block can make the load fail.
      good.CopyBlock(file, "DriveBoard.2");
      good.CopyBlock(file, "DriveBoard Z80");
      if (!c.joystick.empty())
        WriteBlock(file, "JoystickBoard", c.joystick);
    });
    ExpectLoadHalts(state, *board, c.error);
    // One pair of stops for both loads in the helper: the check must send nothing, and the real
    // load stops the motors as it halts.
    EXPECT_EQ(inputs.Take(), kStopBoth);
  }
}

TEST_F(JoystickBoard, ProgramHandshakeAxesAndForces)
{
  DRIVEBOARD_REQUIRE_PROGRAM(program, "joystick.bin");
  Start(program);
  inputs.Value(kX) = 0x12;
  inputs.Value(kY) = 0xE7;
  board->RunFrame();
  // One frame is enough for the program to read the centre, answer 0xCB and then read both axes.
  EXPECT_EQ(board->Read8(kADCFirst), 0x80);
  EXPECT_EQ(board->Read8(kADCX), 0x12);
  EXPECT_EQ(board->Read8(kADCY), 0xE7);
  EXPECT_EQ(board->Read(), 0xCB);
  EXPECT_TRUE(inputs.Take().empty());   // the Y release was no change

  ExpectCommands({
    { 0x80, { ForceX(2.0f / 127.0f) } },
    { 0x7E, { ForceX(-2.0f / 128.0f) } },
    { 0x40, { ForceX(-126.0f / 128.0f) } },
    { 0xBE, { ForceX(126.0f / 127.0f) } },
    { 0x3F, { ForceX(-1.0f) } },
    { 0xBF, {} },
    { 0x7F, { ForceX(0.0f) } },
  });

  // The same program must go through the handshake again and pick up the new X value within one
  // frame.
  board->Write(0xCB);
  inputs.Value(kX) = 0x99;
  board->RunFrame();
  EXPECT_EQ(board->Read(), 0xCB);
  EXPECT_EQ(board->Read8(kADCX), 0x99);
  // A frame gives at most seven interrupts, so more than 50 takes at least eight frames.
  EXPECT_GT(board->Read8(kNMICount), 50);
}

TEST_F(JoystickBoard, ProgramSaveLoadAndRunAgain)
{
  DRIVEBOARD_REQUIRE_PROGRAM(program, "joystick.bin");
  Start(program);
  inputs.Value(kX) = 0x44;
  inputs.Value(kY) = 0x55;
  board->RunFrame();
  // Leaves a force in effect, so the saved state is not just that of a fresh board.
  board->Write(0x90);
  board->RunFrame();
  inputs.Take();

  ExpectSameRunAfterLoad(
    { 0x20, 0x60, 0xA0, 0x7F }, 4,
    [&](std::vector<uint8_t> &seen) {
      // Adds the program's own RAM to the bytes compared, so a difference shows even if the
      // replies agree.
      seen.push_back(board->Read8(kNMICount));
      seen.push_back(board->Read8(kADCX));
      seen.push_back(board->Read8(kADCY));
    },
    [&]() {
      // Moves the board away from the saved state, so the second run can match only if the load
      // restores it.
      board->Reset();
      board->Write(0x90);
      board->RunFrame();
      board->RunFrame();
    });
}

// The steering-wheel board: its ports and serial converter, the motor
// decode as tables of port writes and the commands they make, reset and
// disable, the "WheelBoard" and older "DriveBoard" blocks, and the assembled
// test program driven through the main board's latches.

#include "BoardFixture.h"

#include "Model3/DriveBoard/WheelBoard.h"
#include "Util/RecordingLogger.h"

#include <gtest/gtest.h>

#include <array>

using namespace DriveBoardTest;

namespace
{
  constexpr EDriveInput kSteer = EDriveInput::Steering;

  FF Constant(float force) { return { kSteer, FFConstantForce, force }; }
  FF Centring(float force) { return { kSteer, FFSelfCenter, force }; }
  FF Vibration(float force) { return { kSteer, FFVibrate, force }; }
  FF StopAll() { return { kSteer, FFStop, 0.0f }; }

  // RAM of the assembled program (Programs/wheel.asm).
  constexpr uint16_t kNMICount = 0xE000;
  constexpr uint16_t kADCFirst = 0xE002;
  constexpr uint16_t kADCValue = 0xE003;
  constexpr uint16_t kDIP1 = 0xE004;
  constexpr uint16_t kDIP2 = 0xE005;

  class WheelBoard : public BoardFixture<CWheelBoard>
  {
  protected:
    void Motor(uint8_t mode, uint8_t data)
    {
      board->IOWrite8(0x2E, mode);
      board->IOWrite8(0x2A, data);
    }
  };
}

TEST_F(WheelBoard, ResetFollowsTheForceFeedbackSetting)
{
  struct Case
  {
    const char *name;
    int setting;   // 1 on, 0 off, -1 missing, -2 without a value
    bool active;
  };
  const Case cases[] = { { "on", 1, true }, { "off", 0, false }, { "missing", -1, false }, { "no value", -2, false } };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    config = std::make_unique<Util::Config::Node>("Global");
    if (c.setting >= 0)
      config->Set("ForceFeedback", c.setting == 1);
    else if (c.setting == -2)
      config->Add("ForceFeedback");
    // Active: stop all once the board runs; inactive: the stop of Disable.
    ExpectResetUnderSetting(c.active, { StopAll() });
  }
}

TEST_F(WheelBoard, InputPorts)
{
  Start();
  board->Write(0x5A);
  CLogCapture log;
  struct Case
  {
    uint8_t port;
    uint8_t value;
  };
  const Case cases[] = { { 0x20, 0xCF }, { 0x21, 0xFF }, { 0x28, 0x5A }, { 0x2C, 0x00 }, { 0x22, 0xFF }, { 0x29, 0xFF } };
  for (const Case &c : cases)
    EXPECT_EQ(board->IORead8(c.port), c.value) << "port " << int(c.port);
  ASSERT_EQ(log.Debug().size(), 2u);
  EXPECT_EQ(log.Debug()[0], "Unhandled Z80 input on port 34 (at PC = 0000)\n");
  EXPECT_EQ(log.Debug()[1], "Unhandled Z80 input on port 41 (at PC = 0000)\n");
}

TEST_F(WheelBoard, ConverterChannels)
{
  Start();
  inputs.Value(kSteer) = 0x3C;

  // Centre until the program has answered 0xCC.
  EXPECT_EQ(ReadChannel(0x25), 0x80);
  board->IOWrite8(0x29, 0xCC);
  EXPECT_EQ(board->Read(), 0xCC);
  EXPECT_EQ(ReadChannel(0x25), 0x3C);
  EXPECT_EQ(ReadChannel(0x26), 0x80);
  EXPECT_EQ(ReadChannel(0x24), 0x00);
  EXPECT_EQ(ReadChannel(0x27), 0x00);

  // The main board's 0xCB takes the position away again.
  board->Write(0xCB);
  EXPECT_EQ(ReadChannel(0x25), 0x80);
  board->IOWrite8(0x29, 0xCC);
  inputs.Value(kSteer) = 0xA5;
  EXPECT_EQ(ReadChannel(0x25), 0xA5);

  CLogCapture log;
  EXPECT_EQ(board->IORead8(0x25), 0xFF);   // a ninth bit
  EXPECT_EQ(board->IORead8(0x24), 0xFF);   // not the selected channel
  board->IOWrite8(0x24, 0);
  EXPECT_EQ(board->IORead8(0x25), 0xFF);
  EXPECT_EQ(board->IORead8(0x24), 0x00);   // the new selection is served
  ASSERT_EQ(log.Debug().size(), 3u);
  EXPECT_EQ(log.Debug()[0], "Unhandled Z80 input on ADC port 37 (at PC = 0000)\n");
  EXPECT_EQ(log.Debug()[1], "Unhandled Z80 input on ADC port 36 (at PC = 0000)\n");
}

TEST_F(WheelBoard, OutputPorts)
{
  Start();
  CLogCapture log;
  for (uint8_t port : { 0x10, 0x1C, 0x1D, 0x1E, 0x1F, 0x2D, 0xF0, 0xF1, 0x20, 0x21, 0x22, 0x23 })
    board->IOWrite8(port, 0x00);
  EXPECT_TRUE(log.Debug().empty());
  board->IOWrite8(0x2B, 0x01);
  board->IOWrite8(0x28, 0x01);
  ASSERT_EQ(log.Debug().size(), 2u);
  EXPECT_EQ(log.Debug()[0], "Unhandled Z80 output on port 43 (at PC = 0000)\n");
  EXPECT_EQ(log.Debug()[1], "Unhandled Z80 output on port 40 (at PC = 0000)\n");

  board->IOWrite8(0x29, 0x47);
  EXPECT_EQ(board->Read(), 0x47);
  board->IOWrite8(0x29, 0xCB);   // only 0xCC readies the program
  inputs.Value(kSteer) = 0x11;
  EXPECT_EQ(ReadChannel(0x25), 0x80);
  EXPECT_TRUE(inputs.commands.empty());
}

TEST_F(WheelBoard, MotorDecode)
{
  Start();
  struct Step
  {
    uint8_t mode, data;
    std::vector<FF> sent;
  };
  const Step steps[] = {
    // Constant force
    { 0xFE, 0x3F, { Constant(1.0f) } },
    { 0xFE, 0x00, {} },   // the same force
    { 0xFE, 0x40, { Constant(126.0f / 127.0f) } },
    { 0xFE, 0x7E, { Constant(2.0f / 127.0f) } },
    { 0xFE, 0x7F, { Constant(0.0f) } },
    { 0xFE, 0x80, {} },
    { 0xFE, 0x81, {} },
    { 0xFE, 0x82, { Constant(-2.0f / 128.0f) } },
    { 0xFE, 0xC0, { Constant(-126.0f / 128.0f) } },
    { 0xFE, 0xC1, { Constant(-1.0f) } },
    { 0xFE, 0xFF, {} },
    // Stop all only with data 0; it forgets every last value
    { 0xFF, 0x01, {} },
    { 0xFF, 0x00, { StopAll() } },
    { 0xFE, 0x00, { Constant(1.0f) } },
    // Self-centring
    { 0xFC, 0x04, { Centring(15.0f / 255.0f) } },
    { 0xFC, 0x24, { Centring(79.0f / 255.0f) } },
    { 0xFC, 0x84, { Centring(0.0f) } },
    { 0xFC, 0x8C, {} },   // already off
    { 0xFC, 0x7C, { Centring(255.0f / 255.0f) } },
    // Vibration words from four nibbles
    { 0xFC, 0x10, {} },
    { 0xFC, 0x21, {} },
    { 0xFC, 0x32, {} },
    { 0xFC, 0x43, { Vibration(1.0f) } },
    { 0xFC, 0x10, {} },
    { 0xFC, 0x01, {} },
    { 0xFC, 0x02, {} },
    { 0xFC, 0x03, { Vibration(15.0f / 255.0f) } },
    { 0xFC, 0x00, { Vibration(0.0f) } },   // word A cleared
    { 0xFC, 0x01, {} },
    { 0xFC, 0x22, {} },
    { 0xFC, 0x33, {} },                    // A is 0: nothing
    { 0xFC, 0x00, {} },                    // already off
    // Other modes do nothing
    { 0xFD, 0x3F, {} },
    { 0x00, 0x3F, {} },
  };
  int i = 0;
  for (const Step &s : steps)
  {
    Motor(s.mode, s.data);
    EXPECT_EQ(inputs.Take(), s.sent) << "step " << i << ": mode " << std::hex << int(s.mode) << " data " << int(s.data);
    ++i;
  }
}

TEST_F(WheelBoard, DecodeRunsOnlyOnANewPairAndOnlyFromTheDataPort)
{
  Start();
  Motor(0xFE, 0x50);
  EXPECT_EQ(inputs.Take(), std::vector<FF>{ Constant(94.0f / 127.0f) });
  Motor(0xFE, 0x50);
  EXPECT_TRUE(inputs.Take().empty());

  // A mode write alone decodes nothing.
  board->IOWrite8(0x2E, 0xFF);
  board->IOWrite8(0x2E, 0xFE);
  board->IOWrite8(0x2E, 0xFF);
  EXPECT_TRUE(inputs.Take().empty());

  // The same data in another mode decodes: stop needs data 0, so first a 0.
  Motor(0xFF, 0x00);
  EXPECT_EQ(inputs.Take(), std::vector<FF>{ StopAll() });
  Motor(0xFE, 0x50);
  EXPECT_EQ(inputs.Take(), std::vector<FF>{ Constant(94.0f / 127.0f) });
  Motor(0xFC, 0x50);   // only vibration word A changes
  Motor(0xFE, 0x50);
  EXPECT_TRUE(inputs.Take().empty());   // the force is still the last one sent
}

TEST_F(WheelBoard, DisableAndResetStopEverything)
{
  Start();
  Motor(0xFE, 0x3F);
  Motor(0xFC, 0x04);
  inputs.Take();

  board->Disable();
  EXPECT_EQ(inputs.Take(), std::vector<FF>{ StopAll() });
  EXPECT_FALSE(board->IsActive());
  board->Write(0x44);
  EXPECT_EQ(board->IORead8(0x28), 0x00);   // ignored while inactive

  board->Reset();
  EXPECT_EQ(inputs.Take(), std::vector<FF>{ StopAll() });
  // Everything was forgotten: the same bytes are sent again.
  Motor(0xFE, 0x3F);
  Motor(0xFC, 0x04);
  EXPECT_EQ(inputs.Take(), (std::vector<FF>{ Constant(1.0f), Centring(15.0f / 255.0f) }));
}

TEST_F(WheelBoard, WithoutInputsNothingIsSentAndTheWheelReadsCentre)
{
  rom = MakeROM({});
  Build(false);
  board->Reset();
  board->IOWrite8(0x29, 0xCC);
  EXPECT_EQ(ReadChannel(0x25), 0x80);
  Motor(0xFE, 0x3F);
  board->Disable();
  EXPECT_TRUE(inputs.commands.empty());
}

TEST_F(WheelBoard, StateBlockLayoutAndRoundTrip)
{
  Start();
  board->SetDIPSwitches(0xC3, 0x7E);
  board->IOWrite8(0x26, 0);
  board->IORead8(0x26);
  board->IORead8(0x26);   // six bits left
  Motor(0xFC, 0x50);      // vibration word A 0x50
  Motor(0xFC, 0x62);      // vibration word B 0x60
  board->IOWrite8(0x11, 'W');
  board->IOWrite8(0x29, 0xCC);
  board->Write(0x39);

  StateRoundTrip state;
  state.Save(*board);
  EXPECT_EQ(state.Block("WheelBoard"), (std::vector<uint8_t>{ 0, 0xC3, 0x7E, 0x26, 0x00, 6, 0x50, 0x60 }));
  EXPECT_EQ(state.Block("DriveBoard.2").size(), 2u + CDriveBoard::kRAMSize + 4u);
  EXPECT_FALSE(state.Block("DriveBoard Z80").empty());

  Start();
  inputs.Value(kSteer) = 0xFF;
  ASSERT_EQ(state.Load(*board), OK);
  EXPECT_TRUE(board->IsActive());
  uint8_t dip1 = 0, dip2 = 0;
  board->GetDIPSwitches(dip1, dip2);
  EXPECT_EQ(dip1, 0xC3);
  EXPECT_EQ(dip2, 0x7E);
  EXPECT_EQ(board->Read(), 0xCC);
  EXPECT_EQ(board->IORead8(0x28), 0x39);
  // Six bits of channel 0x26 (centre) left, then nothing.
  uint8_t rest = 0;
  for (int i = 0; i < 6; ++i)
    rest = uint8_t((rest << 1) | board->IORead8(0x26));
  EXPECT_EQ(rest, 0x00);   // bits 5 to 0 of 0x80
  EXPECT_EQ(board->IORead8(0x26), 0xFF);
  // Program ready came back: the wheel reads its position.
  EXPECT_EQ(ReadChannel(0x25), 0xFF);
  // The vibration words came back: the last two nibbles complete them.
  Motor(0xFC, 0x51);
  Motor(0xFC, 0x63);
  const uint8_t v = uint8_t(16 * (5 * (0x55 >> 1) + (0x66 >> 1) - 40) + 15);
  EXPECT_EQ(inputs.Take(), std::vector<FF>{ Vibration(float(v) / 255.0f) });
}

TEST_F(WheelBoard, LoadFailures)
{
  Start();
  StateRoundTrip good;
  good.Save(*board);

  struct Case
  {
    const char *name;
    std::vector<uint8_t> wheel;   // empty: no "WheelBoard" block
    const char *error;
  };
  const Case cases[] = {
    { "missing", {}, "Unable to load wheel drive board state. Save state file is corrupt." },
    { "simulated", { 1 }, "Save state contains unexpected data. Halting drive board emulation." },
    { "short", { 0, 0xCF, 0xFF, 0x24 }, "Unable to load wheel drive board state. Save state file is corrupt." },
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    board->Reset();
    inputs.Take();
    StateRoundTrip state;
    state.Write([&](CStateFile &file) {
      good.CopyBlock(file, "DriveBoard.2");
      if (!c.wheel.empty())
        WriteBlock(file, "WheelBoard", c.wheel);
    });
    ExpectLoadHalts(state, *board, c.error);
    EXPECT_EQ(inputs.Take(), std::vector<FF>{ StopAll() });
  }
}

TEST_F(WheelBoard, DamagedBitCountDrainsTheChannel)
{
  Start();
  StateRoundTrip good;
  good.Save(*board);
  StateRoundTrip state;
  state.Write([&](CStateFile &file) {
    good.CopyBlock(file, "DriveBoard.2");
    good.CopyBlock(file, "DriveBoard Z80");
    WriteBlock(file, "WheelBoard", { 0, 0xCF, 0xFF, 0x25, 0x00, 200, 0, 0 });
  });
  ASSERT_EQ(state.Load(*board), OK);
  EXPECT_EQ(board->IORead8(0x25), 0xFF);
}

TEST_F(WheelBoard, OlderSingleBlock)
{
  Start();
  StateRoundTrip good;
  board->IOWrite8(0x11, 'W');
  board->RunFrame();
  good.Save(*board);
  const uint16_t savedPC = board->GetZ80()->GetPC();
  ASSERT_NE(savedPC, 0);
  const std::vector<uint8_t> z80 = good.Block("DriveBoard Z80");
  ASSERT_FALSE(z80.empty());

  auto older = [&](uint8_t active, uint8_t simulated) {
    std::vector<uint8_t> b = { active };
    if (active == 0)
      return b;
    b.push_back(simulated);
    b.push_back(0x11);   // DIP switches: read past
    b.push_back(0x22);
    std::vector<uint8_t> ram(CDriveBoard::kRAMSize, 0);
    ram[0] = 0xAB;
    ram[CDriveBoard::kRAMSize - 1] = 0xCD;
    b.insert(b.end(), ram.begin(), ram.end());
    const uint8_t rest[] = { 1, 1, 0x61, 0xCC, 0x25, 0x00, 5, 0x70, 0x80 };
    b.insert(b.end(), std::begin(rest), std::end(rest));
    return b;
  };

  {
    SCOPED_TRACE("active");
    board->Reset();
    StateRoundTrip state;
    state.Write([&](CStateFile &file) {
      WriteBlock(file, "DriveBoard", older(1, 0));
      WriteBlock(file, "DriveBoard Z80", z80);
    });
    CLogCapture log;
    EXPECT_EQ(state.Load(*board), OK);
    EXPECT_TRUE(log.Errors().empty());
    EXPECT_TRUE(board->IsActive());
    EXPECT_EQ(board->Read8(0xE000), 0xAB);
    EXPECT_EQ(board->Read8(0xFFFF), 0xCD);
    EXPECT_EQ(board->Read(), 0xCC);
    EXPECT_EQ(board->IORead8(0x28), 0x61);
    uint8_t dip1 = 0, dip2 = 0;
    board->GetDIPSwitches(dip1, dip2);
    EXPECT_EQ(dip1, 0xCF);   // the board's own switches stay
    EXPECT_EQ(dip2, 0xFF);
    EXPECT_EQ(board->IORead8(0x25), 0xFF);   // the converter was not restored
    inputs.Value(kSteer) = 0x42;
    EXPECT_EQ(ReadChannel(0x25), 0x42);      // program ready was
    EXPECT_EQ(board->GetZ80()->GetPC(), savedPC);   // the processor's block was read
  }
  const struct
  {
    const char *name;
    uint8_t active, simulated;
    const char *error;
  } failures[] = {
    { "inactive", 0, 0, "Halting drive board emulation due to mismatch in active and restored states." },
    { "simulated", 1, 1, "Save state contains unexpected data. Halting drive board emulation." },
  };
  for (const auto &f : failures)
  {
    SCOPED_TRACE(f.name);
    board->Reset();
    StateRoundTrip state;
    state.Write([&](CStateFile &file) { WriteBlock(file, "DriveBoard", older(f.active, f.simulated)); });
    ExpectLoadHalts(state, *board, f.error);
  }
}

TEST_F(WheelBoard, ProgramHandshakeAndSteering)
{
  DRIVEBOARD_REQUIRE_PROGRAM(program, "wheel.bin");
  Start(program);
  inputs.Value(kSteer) = 0x2B;
  board->RunFrame();
  EXPECT_EQ(board->Read8(kADCFirst), 0x80);   // sampled before the handshake
  EXPECT_EQ(board->Read8(kADCValue), 0x2B);
  EXPECT_EQ(board->Read8(kDIP1), 0xCF);
  EXPECT_EQ(board->Read8(kDIP2), 0xFF);
  EXPECT_EQ(board->Read(), 0xCC);
  EXPECT_EQ(board->Read8(kNMICount), 6);   // interrupts enabled during the first slice
  board->RunFrame();
  EXPECT_EQ(board->Read8(kNMICount), 13);

  inputs.Value(kSteer) = 0xD4;
  board->Write(0xCB);   // the main board restarts the handshake
  board->RunFrame();
  EXPECT_EQ(board->Read(), 0xCC);
  EXPECT_EQ(board->Read8(kADCValue), 0xD4);
  EXPECT_TRUE(inputs.commands.empty());
}

TEST_F(WheelBoard, ProgramTurnsCommandsIntoForces)
{
  DRIVEBOARD_REQUIRE_PROGRAM(program, "wheel.bin");
  Start(program);
  board->RunFrame();

  ExpectCommands({
    { 0x30, { Constant(1.0f) } },
    { 0x50, { Constant(94.0f / 127.0f) } },
    { 0x50, {} },
    { 0x80, { Constant(0.0f) } },
    { 0xB0, { Constant(-94.0f / 128.0f) } },
    { 0xF0, { Constant(-1.0f) } },
    { 0xE0, {} },
    { 0x7F, { Constant(0.0f) } },
  });
}

TEST_F(WheelBoard, ProgramSaveLoadAndRunAgain)
{
  DRIVEBOARD_REQUIRE_PROGRAM(program, "wheel.bin");
  Start(program);
  inputs.Value(kSteer) = 0x66;
  board->RunFrame();
  board->Write(0x45);
  board->RunFrame();
  inputs.Take();

  ExpectSameRunAfterLoad(
    { 0x20, 0x60, 0x90, 0xD0 }, 4,
    [&](std::vector<uint8_t> &seen) {
      seen.push_back(board->Read8(kNMICount));
      seen.push_back(board->Read8(kADCValue));
    },
    [&]() {
      // Losing the last force is what the host keeps; restart it from no force.
      board->Reset();
      inputs.Take();
      board->Write(0x45);
      board->RunFrame();
    });
}

// The input ports: switch ports by input group and game, the analog
// read-out, the light guns' serial interface, the EEPROM lines, the lamps and
// the drive board's latch.

#include "Model3/Board/BoardTestSupport.h"

#include "Inputs/Inputs.h"

#include <algorithm>

using namespace BoardTest;

namespace
{
  // Every test adds a register offset to this base. The registers used lie four bytes apart, from
  // 0x00 to 0x3C, and are read and written here as single bytes unless a test is about 32-bit
  // access.
  constexpr uint32_t kPorts = 0xF0040000;

  class BoardInputs : public BoardFixture
  {
  protected:
    // INPUT_COMMON is always added, so coin, start, service and test switches are read whatever
    // groups a test asks for. The inputs are attached after the game is loaded. A test for a game
    // that is treated by name builds its own board instead.
    void Load(uint32_t groups, const std::string &name = "testgame")
    {
      Game game = MakeGame();
      game.name = name;
      game.inputs = INPUT_COMMON | groups;
      Start("", game);
      board->AttachInputs(&inputs);
    }

    uint8_t Reg(unsigned reg) { return board->Read8(kPorts + reg); }
    void SetReg(unsigned reg, uint8_t value) { board->Write8(kPorts + reg, value); }

    CInputs inputs{ nullptr };
  };
}

// Switches on port 1 are active low: a pressed one clears its bit. The first coin switch turns
// 0xFF into 0xFE; the second start and first service switch then clear bits 5 and 3, which gives
// 0xD6.
TEST_F(BoardInputs, Port1ByOutputLatch)
{
  Load(0);
  inputs.coin[0]->value = 1;
  EXPECT_EQ(0xFE, Reg(0x04));
  inputs.start[1]->value = 1;
  inputs.service[0]->value = 1;
  EXPECT_EQ(0xD6, Reg(0x04));

  // Latch bit 0 set: service B, test B and the EEPROM's data-out line,
  // which reads busy (0) five times after chip select went low, then ready.
  SetReg(0x00, 0x01);
  EXPECT_EQ(0x01, Reg(0x00));
  // 0xDF is all ones with bit 5, the data-out line, at 0. The reads themselves use up the busy
  // count, so an extra read of port 1 before this loop would break the numbers. Coin, start and
  // service A are still pressed but do not show, because latch bit 0 selects the other set of
  // switches.
  for (int i = 0; i < 5; i++)
    EXPECT_EQ(0xDF, Reg(0x04));
  EXPECT_EQ(0xFF, Reg(0x04));
  inputs.service[1]->value = 1;
  inputs.test[1]->value = 1;
  EXPECT_EQ(0x3F, Reg(0x04));
}

// Each case presses some switches and compares ports 2 and 3. It gets its own board and inputs, so
// no press or game setting carries over from the case before.
TEST_F(BoardInputs, PortsBySwitchGroup)
{
  struct Case
  {
    const char *what;
    uint32_t groups;
    // Pointers to members, because the CInputs object they are applied to is created anew for each
    // case and does not exist when the table is built.
    std::vector<CSwitchInput *CInputs::*> pressed;
    std::vector<CSwitchInput *(CInputs::*)[2]> pressedPairs;   // both players
    uint8_t port2, port3;
  };
  // Pressed switches clear bits: kick clears bit 1 and escape bit 3, so both give 0xF5. Where two
  // switches exclude each other the earlier one wins: "shift up" also presses gearShiftDown, yet
  // reads 0xAF and not the 0x9F of gearShiftDown alone. Turning and jumping are separate chains,
  // so they combine: 0xEF with bit 7 cleared is 0x6F on port 2, and 0xDF with bit 6 cleared is
  // 0x9F on port 3.
  const Case cases[] = {
    { "fighting", INPUT_FIGHTING, {}, { &CInputs::punch }, 0xFE, 0xFE },
    { "fighting kick", INPUT_FIGHTING, {}, { &CInputs::kick, &CInputs::escape }, 0xF5, 0xF5 },
    { "joysticks", INPUT_JOYSTICK1 | INPUT_JOYSTICK2, {}, { &CInputs::up, &CInputs::left }, 0x5F, 0x5F },
    { "joystick 1 only", INPUT_JOYSTICK1, {}, { &CInputs::down }, 0xEF, 0xFF },
    { "spikeout", INPUT_SPIKEOUT, { &CInputs::charge, &CInputs::jump }, {}, 0xF5, 0xFF },
    { "soccer", INPUT_SOCCER, {}, { &CInputs::shortPass }, 0xFB, 0xFB },
    { "handbrake", INPUT_HANDBRAKE, { &CInputs::handBrake }, {}, 0xFD, 0xFF },
    { "view change", INPUT_VIEWCHANGE, { &CInputs::viewChange }, {}, 0xFE, 0xFF },
    { "harley view change", INPUT_VIEWCHANGE | INPUT_HARLEY, { &CInputs::viewChange, &CInputs::musicSelect }, {},
      0xFC, 0xFF },
    { "shift up", INPUT_SHIFTUPDOWN, { &CInputs::gearShiftUp, &CInputs::gearShiftDown }, {}, 0xAF, 0xFF },
    { "shift down", INPUT_SHIFTUPDOWN, { &CInputs::gearShiftDown }, {}, 0x9F, 0xFF },
    { "harley shift up", INPUT_SHIFTUPDOWN | INPUT_HARLEY, { &CInputs::gearShiftUp }, {}, 0xDF, 0xFF },
    { "harley shift down", INPUT_SHIFTUPDOWN | INPUT_HARLEY, { &CInputs::gearShiftDown }, {}, 0xEF, 0xFF },
    { "analog joystick", INPUT_ANALOG_JOYSTICK, {}, { &CInputs::analogJoyTrigger, &CInputs::analogJoyEvent }, 0xCC,
      0xFF },
    { "analog guns", INPUT_ANALOG_GUN1 | INPUT_ANALOG_GUN2, {}, { &CInputs::analogTriggerRight }, 0xFD, 0xFD },
    { "magical truck", INPUT_MAGTRUCK, {}, { &CInputs::magicalPedal }, 0xFE, 0xFE },
    { "twin sticks", INPUT_TWIN_JOYSTICKS, {}, { &CInputs::twinJoyShot, &CInputs::twinJoyRight }, 0xBE, 0xBE },
    { "twin turn left", INPUT_TWIN_JOYSTICKS, { &CInputs::twinJoyTurnLeft }, {}, 0xEF, 0xDF },
    { "twin turn left, jump", INPUT_TWIN_JOYSTICKS, { &CInputs::twinJoyTurnLeft, &CInputs::twinJoyJump }, {}, 0x6F,
      0x9F },
    // Only the first switch of a chain acts.
    { "twin forward, reverse", INPUT_TWIN_JOYSTICKS, { &CInputs::twinJoyForward, &CInputs::twinJoyReverse }, {},
      0xDF, 0xDF },
    { "twin crouch", INPUT_TWIN_JOYSTICKS, { &CInputs::twinJoyCrouch }, {}, 0xBF, 0x7F },
    { "group not in the game", INPUT_VEHICLE, { &CInputs::charge }, { &CInputs::punch }, 0xFF, 0xFF },
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.what);
    // Declared before the board that gets its address, so it is destroyed after it.
    CInputs fresh(nullptr);
    for (auto member : c.pressed)
      (fresh.*member)->value = 1;
    for (auto pair : c.pressedPairs)
    {
      (fresh.*pair)[0]->value = 1;
      (fresh.*pair)[1]->value = 1;
    }
    Game game = MakeGame();
    game.inputs = c.groups;
    CModel3 local(config);
    ASSERT_EQ(OK, local.Init());
    ASSERT_EQ(OK, local.LoadGame(game, SmallROMSet()));
    local.AttachInputs(&fresh);
    EXPECT_EQ(c.port2, local.Read8(kPorts + 0x08));
    EXPECT_EQ(c.port3, local.Read8(kPorts + 0x0C));
  }
}

// The gear position is encoded in bits 4 to 6, active low. Gears 1 and 3 clear bit 4, gears 2 and
// 4 clear bit 5, and gears 1 and 2 clear bit 6 as well: gear 1 gives 0xAF, gear 3 gives 0xEF.
// Neutral, value 0, clears nothing.
TEST_F(BoardInputs, GearShifter)
{
  Load(INPUT_SHIFT4);
  const uint8_t expected[] = { 0xFF, 0xAF, 0x9F, 0xEF, 0xDF };
  for (uint16_t gear = 0; gear <= 4; gear++)
  {
    inputs.gearShift->value = gear;
    EXPECT_EQ(expected[gear], Reg(0x08)) << "gear " << gear;
  }
}

TEST_F(BoardInputs, GunTriggersOnTheSwitchPorts)
{
  Load(INPUT_GUN1 | INPUT_GUN2);
  inputs.trigger[0]->value = 1;
  EXPECT_EQ(0xFE, Reg(0x08));
  EXPECT_EQ(0xFF, Reg(0x0C));
  inputs.trigger[1]->value = 1;
  EXPECT_EQ(0xFE, Reg(0x0C));
  // This register reads 0x0C once the game has guns; without a gun group it reads 0x00, as
  // SerialDataStaysZeroWithoutGuns checks.
  EXPECT_EQ(0x0C, Reg(0x34));
}

TEST_F(BoardInputs, Fishing)
{
  Load(INPUT_FISHING);
  // Cast and select read active high on every game but one.
  EXPECT_EQ(0xCF, Reg(0x08));
  inputs.fishingCast->value = 1;
  // Casting sets bit 4, which was 0 while idle: 0xCF becomes 0xDF.
  EXPECT_EQ(0xDF, Reg(0x08));

  CInputs other(nullptr);
  Game game = MakeGame();
  // The exception is found by the game's name. For this game the idle port reads 0xFF, and select
  // clears bit 1 like an ordinary active-low switch.
  game.name = "getbassur";
  game.inputs = INPUT_FISHING;
  CModel3 local(config);
  ASSERT_EQ(OK, local.Init());
  ASSERT_EQ(OK, local.LoadGame(game, SmallROMSet()));
  local.AttachInputs(&other);
  EXPECT_EQ(0xFF, local.Read8(kPorts + 0x08));
  other.fishingSelect->value = 1;
  EXPECT_EQ(0xFD, local.Read8(kPorts + 0x08));
}

TEST_F(BoardInputs, Ski)
{
  Load(INPUT_SKI);
  EXPECT_EQ(0xFF, Reg(0x08));
  inputs.skiPollRight->value = 1;
  EXPECT_EQ(0xFE, Reg(0x08));
  inputs.skiSelect[2]->value = 1;
  inputs.skiSelect[1]->value = 1;
  // The ski select switches are on port 1, not port 2: these two clear bits 4 and 7, so 0xFF
  // becomes 0x6F.
  EXPECT_EQ(0x6F, Reg(0x04));
  inputs.skiX->value = 0x12;
  inputs.skiY->value = 0x34;
  SetReg(0x3C, 0);
  // Channel 0 carries the Y axis and channel 1 the X axis, so Y comes out first.
  EXPECT_EQ(0x34, Reg(0x3C));
  EXPECT_EQ(0x12, Reg(0x3C));
}

// A write to register 0x3C selects the channel, and each read returns the current channel and
// moves on to the next.
TEST_F(BoardInputs, AnalogReadOutStepsThroughEightBytes)
{
  Load(INPUT_VEHICLE);
  inputs.steering->value = 0x11;
  inputs.accelerator->value = 0x22;
  inputs.brake->value = 0x33;
  inputs.rearBrake->value = 0x44;
  SetReg(0x3C, 0);
  EXPECT_EQ(0x11, Reg(0x3C));
  EXPECT_EQ(0x22, Reg(0x3C));
  EXPECT_EQ(0x33, Reg(0x3C));
  // Without the harley group the rear brake is not read.
  for (int i = 3; i < 8; i++)
    EXPECT_EQ(0x00, Reg(0x3C));
  // Eight reads have wrapped the channel back to 0.
  EXPECT_EQ(0x11, Reg(0x3C));
  // A channel is selected by its number, modulo 8.
  SetReg(0x3C, 0x0A);
  // 0x0A modulo 8 is 2, the brake's channel.
  EXPECT_EQ(0x33, Reg(0x3C));
}

TEST_F(BoardInputs, AnalogGroupsOverwriteInOrder)
{
  Load(INPUT_VEHICLE | INPUT_HARLEY | INPUT_MAGTRUCK);
  inputs.steering->value = 0x11;
  inputs.brake->value = 0x33;
  inputs.rearBrake->value = 0x44;
  inputs.magicalLever[0]->value = 0x55;
  inputs.magicalLever[1]->value = 0x66;
  SetReg(0x3C, 0);
  // The magical truck levers replace the steering on channel 0 and also fill channel 1. The
  // vehicle group's brake stays on channel 2, and the harley group adds the rear brake on channel
  // 3.
  const uint8_t expected[] = { 0x55, 0x66, 0x33, 0x44 };
  for (uint8_t e : expected)
    EXPECT_EQ(e, Reg(0x3C));
}

TEST_F(BoardInputs, AnalogGunsAndTheirOneGameException)
{
  Load(INPUT_ANALOG_GUN1 | INPUT_ANALOG_GUN2);
  inputs.analogGunX[0]->value = 0x10;
  inputs.analogGunX[1]->value = 0x20;
  inputs.analogGunY[0]->value = 0x40;
  inputs.analogGunY[1]->value = 0x80;
  SetReg(0x3C, 0);
  // The normal order is both X positions first, then both Y positions.
  EXPECT_EQ(0x10, Reg(0x3C));
  EXPECT_EQ(0x20, Reg(0x3C));
  EXPECT_EQ(0x40, Reg(0x3C));
  EXPECT_EQ(0x80, Reg(0x3C));

  CInputs other(nullptr);
  other.analogGunX[0]->value = 0x10;
  other.analogGunY[0]->value = 0x40;
  other.analogGunX[1]->value = 0x00;
  other.analogGunY[1]->value = 0x00;
  Game game = MakeGame();
  game.name = "lostwsgo";
  game.parent = "lostwsga";
  game.inputs = INPUT_ANALOG_GUN1;
  CModel3 local(config);
  ASSERT_EQ(OK, local.Init());
  ASSERT_EQ(OK, local.LoadGame(game, SmallROMSet()));
  local.AttachInputs(&other);
  local.Write8(kPorts + 0x3C, 0);
  // This game reads X and Y gun by gun, with Y inverted: 0xFF - 0x40 is 0xBF for the first gun,
  // and a Y of 0x00 reads 0xFF for the second.
  EXPECT_EQ(0x10, local.Read8(kPorts + 0x3C));
  EXPECT_EQ(0xBF, local.Read8(kPorts + 0x3C));
  EXPECT_EQ(0x00, local.Read8(kPorts + 0x3C));
  EXPECT_EQ(0xFF, local.Read8(kPorts + 0x3C));
}

TEST_F(BoardInputs, GunSerialInterface)
{
  Load(INPUT_GUN1 | INPUT_GUN2);
  inputs.gunX[0]->value = 0x2AB;
  inputs.gunY[0]->value = 0x1CD;
  inputs.gunX[1]->value = 0x3EF;
  inputs.gunY[1]->value = 0x012;
  inputs.trigger[0]->offscreenValue = 1;
  inputs.trigger[1]->offscreenValue = 1;

  // Each gun has four registers: Y low, Y high, X low, X high. Y = 0x1CD gives 0xCD and 0x01, X =
  // 0x2AB gives 0xAB and 0x02. Register 8 holds the off-screen flags, one bit per gun, so both
  // together give 3.
  const uint8_t expected[] = { 0xCD, 0x01, 0xAB, 0x02, 0x12, 0x00, 0xEF, 0x03, 0x03 };
  for (uint8_t reg = 0; reg <= 8; reg++)
  {
    // Register 0x28 picks the gun register, and the bytes 0x00 and 0x87 sent to 0x24 fetch its
    // value into 0x30. The sequence has to be repeated for each register.
    SetReg(0x28, reg);
    SetReg(0x24, 0x00);
    SetReg(0x24, 0x87);
    EXPECT_EQ(expected[reg], Reg(0x30)) << "gun register " << int(reg);
    EXPECT_EQ(0x00, Reg(0x2C));
  }

  CLogCapture log;
  SetReg(0x28, 9);
  SetReg(0x24, 0x00);
  SetReg(0x24, 0x87);
  EXPECT_EQ(0x00, Reg(0x30));
  EXPECT_NE(log.Debug().end(), std::find(log.Debug().begin(), log.Debug().end(), "Unknown gun register: 9\n"));
  SetReg(0x24, 0x55);
  EXPECT_NE(log.Debug().end(),
            std::find(log.Debug().begin(), log.Debug().end(), "Uknown command to serial FIFO: 55\n"));
  // Registers 0x24 and 0x28 read all ones.
  EXPECT_EQ(0xFF, Reg(0x24));
  EXPECT_EQ(0xFF, Reg(0x28));
}

TEST_F(BoardInputs, SerialDataStaysZeroWithoutGuns)
{
  Load(0);
  inputs.gunX[0]->value = 0x2AB;
  SetReg(0x28, 2);
  SetReg(0x24, 0x00);
  SetReg(0x24, 0x87);
  EXPECT_EQ(0x00, Reg(0x30));
  EXPECT_EQ(0x00, Reg(0x34));
}

TEST_F(BoardInputs, FixedRegistersAndWordAccess)
{
  Load(INPUT_FIGHTING | INPUT_VEHICLE);
  inputs.punch[0]->value = 1;
  inputs.brake->value = 0x33;
  EXPECT_EQ(0x7F, Reg(0x18));
  EXPECT_EQ(0xFF, Reg(0x1C));
  EXPECT_EQ(0xFF, Reg(0x38));
  // A 32-bit read gives registers r to r+3, r in the top byte.
  EXPECT_EQ(0xFEFFFFFFu, board->Read32(kPorts + 0x08));
  EXPECT_EQ(0x7FFFFFFFu, board->Read32(kPorts + 0x18));
  // A 32-bit write hands its bytes to r to r+3, most significant first.
  board->Write32(kPorts + 0x3C, 0x02000000);
  // The top byte 0x02 reaches register 0x3C and selects the brake's channel. The three zero bytes
  // go to 0x3D to 0x3F and must not change that selection.
  EXPECT_EQ(0x33, Reg(0x3C));
}

TEST_F(BoardInputs, LampsAndDriveOutputs)
{
  Load(0);
  RecordingOutputs outputs;
  board->AttachOutputs(&outputs);
  SetReg(0x14, 0xFC);
  EXPECT_EQ(0xFC, Reg(0x14));
  for (int output = OutputLampStart; output <= OutputLampLeader; output++)
    EXPECT_EQ(1, outputs.GetValue(output)) << output;
  EXPECT_EQ(0xFC, outputs.GetValue(OutputRawLamps));
  // Only bit 3 stays set, so View1 remains lit while the first and last lamps of the range go out.
  SetReg(0x14, 0x08);
  EXPECT_EQ(0, outputs.GetValue(OutputLampStart));
  EXPECT_EQ(1, outputs.GetValue(OutputLampView1));
  EXPECT_EQ(0, outputs.GetValue(OutputLampLeader));

  SetReg(0x10, 0x5A);
  EXPECT_EQ(0x5A, Reg(0x10));
  EXPECT_EQ(0x5A, outputs.GetValue(OutputRawDrive));
  // Without a drive board port 3 reads all ones.
  EXPECT_EQ(0xFF, Reg(0x0C));
}

// No inputs are attached here. The switch ports then read all ones, while analog and gun data read
// zero, even though the game has those groups.
TEST_F(BoardInputs, WithoutInputsNothingIsPressed)
{
  Game game = MakeGame();
  game.inputs = INPUT_FIGHTING | INPUT_VEHICLE | INPUT_GUN1;
  Start("", game);
  EXPECT_EQ(0xFF, Reg(0x04));
  EXPECT_EQ(0xFF, Reg(0x08));
  EXPECT_EQ(0xFF, Reg(0x0C));
  EXPECT_EQ(0x00, Reg(0x3C));
  SetReg(0x28, 2);
  SetReg(0x24, 0x00);
  SetReg(0x24, 0x87);
  EXPECT_EQ(0x00, Reg(0x30));
}

TEST_F(BoardInputs, EEPROMLinesThroughTheOutputLatch)
{
  Load(0);
  board->ClearNVRAM();
  // In the output latch, bit 6 is chip select, bit 7 the clock and bit 5 the data input. Each call
  // writes the whole latch, so it also clears latch bit 0.
  auto lines = [&](unsigned cs, unsigned clk, unsigned di) { SetReg(0x00, uint8_t(cs << 6 | clk << 7 | di << 5)); };
  // Dropping chip select first starts a new command. The bits go out most significant first, each
  // one placed while the clock is low and then taken over by the rising clock.
  auto command = [&](uint32_t bits, int count) {
    lines(0, 0, 0);
    for (int i = count - 1; i >= 0; i--)
    {
      lines(1, 0, (bits >> i) & 1);
      lines(1, 1, (bits >> i) & 1);
    }
  };
  command(0x13, 5);                                  // write enable
  // 25 bits: the three bits 101 for a write, six address bits and sixteen data bits.
  command((0x5u << 22) | (3u << 16) | 0x8001, 25);   // word 3 = 0x8001
  lines(0, 0, 0);
  EXPECT_EQ(0x8001, board->EEPROM().GetWord(3));

  // Read word 3 back through port 1's data-out bit (latch bit 0 set).
  command(0x183, 9);
  uint16_t word = 0;
  for (int i = 0; i < 16; i++)
  {
    lines(1, 0, 0);
    SetReg(0x00, 0x41 | 0x80);   // chip select, clock, latch bit 0
    // Data-out is bit 5 of port 1. It is sampled after the rising clock and shifted in from the
    // right, so the first bit received ends up on top.
    word = uint16_t(word << 1 | ((Reg(0x04) >> 5) & 1));
  }
  EXPECT_EQ(0x8001, word);
}

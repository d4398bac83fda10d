#ifndef INCLUDED_TESTS_MODEL3_DRIVEBOARD_BOARDFIXTURE_H
#define INCLUDED_TESTS_MODEL3_DRIVEBOARD_BOARDFIXTURE_H

// The fixture of the drive board kinds' tests: the configuration the board
// reads, its program image, the recording inputs and the board, with the
// steps the kinds' tests share: building and starting the board, reading a
// converter channel, the reset under a "ForceFeedback" setting and command
// bytes that each make their force-feedback commands.

#include "DriveBoardTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ios>
#include <memory>
#include <utility>
#include <vector>

namespace DriveBoardTest
{
  template <typename Board>
  class BoardFixture : public ::testing::Test
  {
  protected:
    // One command byte from the main board and the commands it makes.
    struct CommandStep
    {
      uint8_t command;
      std::vector<FF> sent;
    };

    void SetUp() override { config = MakeConfig(); }

    // A new board over `rom`, initialised, with the recording inputs unless
    // told otherwise.
    void Build(bool attachInputs = true)
    {
      board = std::make_unique<Board>(*config);
      ASSERT_EQ(board->Init(rom.data()), OK);
      if (attachInputs)
        board->AttachDriveInputs(&inputs);
    }

    // A new board over `rom`, reset, the commands of the reset dropped.
    void StartOverROM()
    {
      Build();
      board->Reset();
      inputs.Take();
    }

    // The same over a program image of the given bytes.
    void Start(const std::vector<uint8_t> &program = {})
    {
      rom = MakeROM(program);
      StartOverROM();
    }

    // Reads the eight bits of a converter channel after selecting it.
    uint8_t ReadChannel(uint8_t port)
    {
      board->IOWrite8(port, 0);
      uint8_t value = 0;
      for (int i = 0; i < 8; ++i)
        value = uint8_t((value << 1) | (board->IORead8(port) & 1));
      return value;
    }

    // Under the current configuration: a program that answers 0x12 and
    // waits; after Reset the board sends `stops` and is active or not as
    // told, and answers and takes the main board's bytes only when active.
    void ExpectResetUnderSetting(bool active, const std::vector<FF> &stops)
    {
      rom = MakeROM({ 0x3E, 0x12, 0xD3, 0x29, 0x18, 0xFE });   // ld a,12h; out (29h),a; jr $
      Build();
      inputs.Take();
      board->Reset();
      EXPECT_EQ(inputs.Take(), stops);
      EXPECT_EQ(board->IsActive(), active);
      board->RunFrame();
      board->Write(0x33);
      EXPECT_EQ(board->Read(), active ? 0x12 : 0xFF);
      EXPECT_EQ(board->IORead8(0x28), active ? 0x33 : 0x00);
    }

    // Each command byte, a frame, then the commands it made and the program
    // echoing it as the reply.
    void ExpectCommands(const std::vector<CommandStep> &steps)
    {
      for (const CommandStep &s : steps)
      {
        board->Write(s.command);
        board->RunFrame();
        EXPECT_EQ(inputs.Take(), s.sent) << "command " << std::hex << int(s.command);
        EXPECT_EQ(board->Read(), s.command);
      }
    }

    // Saves the board, runs the commands (RunCommands with `record`) and
    // keeps what it saw and the `sentCount` force-feedback commands made;
    // then `disturb` moves the board on, the state is loaded and the same
    // run must see and send the same again.
    template <typename Record, typename Disturb>
    void ExpectSameRunAfterLoad(const std::vector<uint8_t> &commands, size_t sentCount, Record &&record,
                                Disturb &&disturb)
    {
      StateRoundTrip state;
      state.Save(*board);
      auto run = [&]() {
        std::vector<uint8_t> seen = RunCommands(*board, commands, record);   // before the commands are taken
        return std::make_pair(std::move(seen), inputs.Take());
      };
      const auto first = run();
      ASSERT_EQ(first.second.size(), sentCount);

      disturb();
      inputs.Take();
      ASSERT_EQ(state.Load(*board), OK);
      EXPECT_EQ(run(), first);
    }

    std::unique_ptr<Util::Config::Node> config;
    std::vector<uint8_t> rom;
    RecordingInputs inputs;
    std::unique_ptr<Board> board;
  };
}

#endif

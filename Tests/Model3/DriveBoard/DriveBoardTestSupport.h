#ifndef INCLUDED_TESTS_MODEL3_DRIVEBOARD_DRIVEBOARDTESTSUPPORT_H
#define INCLUDED_TESTS_MODEL3_DRIVEBOARD_DRIVEBOARDTESTSUPPORT_H

// Helpers of the drive board tests: a recording fake of the inputs the boards
// read and drive, a recording outputs back end, the configuration the boards
// read, Z80 program images (assembled ones from the build, or bytes given by
// a test), a state file round trip in a scratch folder, hand-made blocks, a
// failed load's checks and a run of command bytes through the main board's
// latches. BoardFixture.h holds the fixture of the board kinds.

#include "Model3/DriveBoard/DriveBoard.h"
#include "Util/NewConfig.h"
#include "Util/Outputs.h"
#include "Util/StateFile.h"
#include "Util/RecordingLogger.h"
#include "Util/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace DriveBoardTest
{
  inline const char *InputName(EDriveInput input)
  {
    switch (input)
    {
    case EDriveInput::Steering: return "Steering";
    case EDriveInput::AnalogJoyX: return "AnalogJoyX";
    case EDriveInput::AnalogJoyY: return "AnalogJoyY";
    case EDriveInput::SkiX: return "SkiX";
    }
    return "?";
  }

  // One force-feedback command as it reached an input.
  struct FF
  {
    EDriveInput input;
    int32_t type;
    float force;

    bool operator==(const FF &o) const { return input == o.input && type == o.type && force == o.force; }
  };

  inline std::ostream &operator<<(std::ostream &os, const FF &ff)
  {
    return os << "{" << InputName(ff.input) << ", type " << ff.type << ", " << ff.force << "}";
  }

  // The inputs seam: values set by the test, commands recorded in order.
  class RecordingInputs : public IDriveBoardInputs
  {
  public:
    uint8_t values[4] = { 0x80, 0x80, 0x80, 0x80 };
    std::vector<FF> commands;
    int reads = 0;

    uint8_t &Value(EDriveInput input) { return values[int(input)]; }

    uint8_t ReadValue(EDriveInput input) override
    {
      ++reads;
      return values[int(input)];
    }

    void ForwardForceFeedback(EDriveInput input, ForceFeedbackCommand cmd) override
    {
      commands.push_back({ input, cmd.type, cmd.force });
    }

    std::vector<FF> Take()
    {
      std::vector<FF> taken;
      taken.swap(commands);
      return taken;
    }
  };

  // Records every change that reaches the back end.
  class RecordingOutputs : public COutputs
  {
  public:
    struct Change
    {
      int output;
      uint8_t prev;
      uint8_t value;
      bool operator==(const Change &o) const { return output == o.output && prev == o.prev && value == o.value; }
    };
    std::vector<Change> changes;

    bool Initialize() override { return true; }
    void Attached() override {}

  protected:
    void SendOutput(int output, uint8_t prevValue, uint8_t value) override
    {
      changes.push_back({ output, prevValue, value });
    }
  };

  inline std::ostream &operator<<(std::ostream &os, const RecordingOutputs::Change &c)
  {
    return os << "{output " << c.output << ", " << int(c.prev) << " -> " << int(c.value) << "}";
  }

  // The keys the boards read, as the built-in defaults give them but with
  // force feedback on.
  inline std::unique_ptr<Util::Config::Node> MakeConfig(bool forceFeedback = true)
  {
    auto config = std::make_unique<Util::Config::Node>("Global");
    config->Set("ForceFeedback", forceFeedback);
    config->Set("ForceFeedbackStrength", 5u);
    return config;
  }

  // A 64 KB program region (the main board's drive-board ROM) holding the
  // bytes given from address 0, the rest 0xFF.
  inline std::vector<uint8_t> MakeROM(const std::vector<uint8_t> &program)
  {
    std::vector<uint8_t> rom(0x10000, 0xFF);
    std::copy(program.begin(), program.end(), rom.begin());
    return rom;
  }

  // An assembled test program from Programs/, empty when the assembler was
  // not found at configuration time.
  inline std::vector<uint8_t> LoadProgram(const std::string &name)
  {
#ifdef DRIVEBOARD_TEST_PROGRAM_DIR
    std::ifstream file(std::string(DRIVEBOARD_TEST_PROGRAM_DIR) + "/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
#else
    (void)name;
    return {};
#endif
  }

#define DRIVEBOARD_REQUIRE_PROGRAM(image, name)                                                  \
  std::vector<uint8_t> image = DriveBoardTest::LoadProgram(name);                                \
  if (image.empty())                                                                             \
    GTEST_SKIP() << "z80asm was not found when the build was configured: " name " not assembled";

  // Saves a board into a fresh state file and opens it again for reading.
  class StateRoundTrip
  {
  public:
    explicit StateRoundTrip(const std::string &name = "drive.st") : m_path(m_dir.Path(name)) {}

    void Save(CDriveBoard &board)
    {
      CStateFile file;
      ASSERT_EQ(file.Create(m_path, "Velmorante Save State", "test"), OK);
      board.SaveState(&file);
      ASSERT_EQ(file.Close(), OK);
    }

    // Writes a file made of the blocks the callback writes.
    template <typename F>
    void Write(F &&writeBlocks)
    {
      CStateFile file;
      ASSERT_EQ(file.Create(m_path, "Velmorante Save State", "test"), OK);
      writeBlocks(file);
      ASSERT_EQ(file.Close(), OK);
    }

    Result Load(CDriveBoard &board, StateLoad mode = StateLoad::Apply)
    {
      CStateFile file;
      if (file.Load(m_path) != OK)
        return FAIL;
      Result result = board.LoadState(&file, mode);
      file.Close();
      return result;
    }

    // The data of a block, empty when the file has none of that name.
    std::vector<uint8_t> Block(const std::string &name)
    {
      CStateFile file;
      std::vector<uint8_t> data;
      if (file.Load(m_path) != OK || file.FindBlock(name) != OK)
        return data;
      uint8_t byte;
      while (file.Read(&byte, 1) == 1)
        data.push_back(byte);
      return data;
    }

    // Writes this file's block of that name, as it stands, into a file
    // being written.
    void CopyBlock(CStateFile &to, const std::string &name)
    {
      const std::vector<uint8_t> data = Block(name);
      to.NewBlock(name, "");
      to.Write(data.data(), uint32_t(data.size()));
    }

    const std::string &Path() const { return m_path; }

  private:
    TestSupport::TempDir m_dir;
    std::string m_path;
  };

  // A block of the given bytes, with an empty comment.
  inline void WriteBlock(CStateFile &file, const char *name, const std::vector<uint8_t> &data)
  {
    file.NewBlock(name, "");
    file.Write(data.data(), uint32_t(data.size()));
  }

  // Loads a state that must fail with one error, the given one, and leave
  // the board disabled.
  // A check refuses the state with the same line but leaves the board
  // running; the load itself halts it.
  inline void ExpectLoadHalts(StateRoundTrip &state, CDriveBoard &board, const char *error)
  {
    const bool wasActive = board.IsActive();
    {
      CLogCapture log;
      EXPECT_EQ(state.Load(board, StateLoad::Check), FAIL);
      EXPECT_EQ(wasActive, board.IsActive()) << "a check changes nothing";
      ASSERT_EQ(log.Errors().size(), 1u);
      EXPECT_EQ(log.Errors()[0], error);
    }
    CLogCapture log;
    EXPECT_EQ(state.Load(board), FAIL);
    EXPECT_FALSE(board.IsActive());
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], error);
  }

  // Gives the board each command byte in turn and runs a frame; after each
  // one records the reply, then whatever `record` adds to the bytes seen.
  template <typename Record>
  std::vector<uint8_t> RunCommands(CDriveBoard &board, const std::vector<uint8_t> &commands, Record &&record)
  {
    std::vector<uint8_t> seen;
    for (uint8_t c : commands)
    {
      board.Write(c);
      board.RunFrame();
      seen.push_back(board.Read());
      record(seen);
    }
    return seen;
  }
}

#endif

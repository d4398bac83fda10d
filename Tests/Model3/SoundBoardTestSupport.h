#ifndef INCLUDED_TESTS_MODEL3_SOUNDBOARDTESTSUPPORT_H
#define INCLUDED_TESTS_MODEL3_SOUNDBOARDTESTSUPPORT_H

// Fixture of the sound board tests: the settings the board and the SCSP
// chips read, a program ROM and a patterned 16 MB sample ROM in host word
// order, a recording host audio output (SoundBoardFakeAudio.cpp stands in
// for the real one at link time) and a recording Digital Sound Board.

#include "Model3/DSB.h"
#include "Model3/SoundBoard.h"
#include "Util/Logger.h"
#include "Util/NewConfig.h"
#include "Util/StateFile.h"
#include "Util/RecordingLogger.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace SoundBoardTest
{
  // One frame handed to the host audio output.
  struct AudioFrame
  {
    unsigned numSamples = 0;
    std::vector<float> channel[4];  // front left, front right, rear left, rear right
    bool flipStereo = false;
  };

  struct FakeAudio
  {
    std::vector<AudioFrame> frames;
    bool result = false;  // what QueueAudioFrame returns
  };

  FakeAudio &TheAudio();

  inline std::unique_ptr<Util::Config::Node> DefaultConfig()
  {
    auto config = std::make_unique<Util::Config::Node>("Global");
    config->Set("MultiThreaded", false);
    config->Set("LegacySoundDSP", false);
    config->Set("Balance", 0.0f);
    config->Set("EmulateSound", true);
    config->Set("SoundVolume", 100);
    config->Set("FlipStereo", false);
    config->Set("EmulateDSB", true);
    config->Set("MusicVolume", 100);
    return config;
  }

  // A Digital Sound Board that records what the sound board asks of it and
  // adds a constant into the first samples of the front pair.
  class FakeDSB : public CDSB
  {
  public:
    explicit FakeDSB(const Util::Config::Node &config) : CDSB(config) {}

    void SendCommand(uint8_t data) override
    {
      commands.push_back(data);
      CDSB::SendCommand(data);
    }
    void RunFrame(float *left, float *right) override
    {
      ++frames;
      for (int i = 0; i < 8; ++i)
      {
        left[i] += music;
        right[i] -= music;
      }
    }
    void Reset() override { ++resets; }
    void SaveState(CStateFile *state) override
    {
      state->NewBlock("Fake DSB", "test");
      state->Write(&marker, sizeof(marker));
    }
    // Counts the loads that were applied.
    Result LoadState(CStateFile *state, StateLoad mode) override
    {
      uint32_t read = 0;
      if (state->FindBlock("Fake DSB") != OK || state->Read(&read, sizeof(read)) != sizeof(read))
        return FAIL;
      if (mode == StateLoad::Apply)
      {
        ++loads;
        marker = read;
      }
      return OK;
    }
    Result Init(const uint8_t *, const uint8_t *) override { return OK; }

    std::vector<uint8_t> commands;
    int frames = 0;
    int resets = 0;
    int loads = 0;
    float music = 1000.0f;
    uint32_t marker = 0;
  };

  // Byte i of the sample ROM as the 68000 sees it: the two 8 MB halves differ.
  inline uint8_t SampleByte(uint32_t i) { return uint8_t((i * 13) ^ (i >> 9) ^ ((i >> 23) ? 0xA5 : 0x00)); }

  // The sample ROM in host word order, built once (the board only reads it).
  inline const std::vector<uint8_t> &SampleROM()
  {
    static const std::vector<uint8_t> rom = [] {
      std::vector<uint8_t> r(0x1000000);
      for (uint32_t i = 0; i < r.size(); ++i)
        r[i ^ 1] = SampleByte(i);
      return r;
    }();
    return rom;
  }

  inline std::vector<uint8_t> LoadProgram(const std::string &name)
  {
#ifdef SOUNDBOARD_TEST_PROGRAM_DIR
    std::ifstream file(std::string(SOUNDBOARD_TEST_PROGRAM_DIR) + "/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
#else
    (void)name;
    return {};
#endif
  }

  class Fixture : public ::testing::Test
  {
  protected:
    // Reset SP 0xFFF00, PC 0x600010; at 0x600010: addq.l #1,($7008).w and
    // bra.s back, so the loop counter at 0x7008 shows that the 68000 runs.
    static constexpr uint32_t kLoopCounter = 0x7008;

    void SetUp() override
    {
      TheAudio() = FakeAudio{};
      config = DefaultConfig();
      programROM.assign(0x80000, 0);
      SetLong(0, 0x000FFF00);
      SetLong(4, 0x00600010);
      SetWord(0x10, 0x52B8);
      SetWord(0x12, uint16_t(kLoopCounter));
      SetWord(0x14, 0x60FA);
      board = std::make_unique<CSoundBoard>(*config);
      ASSERT_EQ(board->Init(programROM.data(), SampleROM().data()), OK);
      board->Reset();
    }

    void TearDown() override { board.reset(); }

    // Program ROM contents at a 68000 offset, in host word order.
    void SetWord(uint32_t offset, uint16_t value) { std::memcpy(&programROM[offset], &value, 2); }
    void SetLong(uint32_t offset, uint32_t value)
    {
      SetWord(offset, uint16_t(value >> 16));
      SetWord(offset + 2, uint16_t(value));
    }

    // Replaces the program ROM with a big-endian image, brought into host
    // word order as the main board does.
    void LoadImage(const std::vector<uint8_t> &image)
    {
      std::fill(programROM.begin(), programROM.end(), 0);
      for (size_t i = 0; i < image.size() && i < programROM.size(); ++i)
        programROM[i ^ 1] = image[i];
    }

    uint32_t Long(uint32_t addr) { return board->Read32(addr); }

    // Slot 0 of a chip, set up through the 68000's view: a 64-sample saw in
    // that chip's RAM at 0x10000, looping, instant attack, steady level.
    void StartTone(int chip, uint16_t octave = 0)
    {
      const uint32_t ram = chip == 0 ? 0x000000 : 0x200000;
      const uint32_t regs = chip == 0 ? 0x100000 : 0x300000;
      for (int i = 0; i < 64; ++i)
        board->Write16(ram + 0x10000 + 2 * uint32_t(i), uint16_t(-32768 + 1024 * i));
      const uint16_t slot[] = {0, 0x0000, 0, 64, 0x001F, 0x3C1F, 0, 0, octave, 0, 0, 0xE000};
      for (uint32_t r = 1; r < std::size(slot); ++r)
        board->Write16(regs + 2 * r, slot[r]);
      board->Write16(regs, 0x1021);
      board->Write16(regs, 0x1821);
    }

    std::unique_ptr<Util::Config::Node> config;
    std::vector<uint8_t> programROM;
    std::unique_ptr<CSoundBoard> board;
  };
}

#endif

#ifndef INCLUDED_TESTS_MODEL3_DSBTESTSUPPORT_H
#define INCLUDED_TESTS_MODEL3_DSBTESTSUPPORT_H

// Fixtures of the Digital Sound Board tests: the settings they read, a
// program ROM, a shared 16 MB MPEG ROM, output buffers, and a recording
// frame decoder put in the MPEG player's place. The decoder turns every
// 64 bytes of stream into one frame of 1,152 constant samples (left 1000,
// right -2000), so the music's level shows the volumes and channel mode.

#include "Model3/DSB.h"
#include "Sound/MPEG.h"
#include "Sound/MPEGDecoder.h"
#include "Util/NewConfig.h"
#include "Util/RecordingLogger.h"
#include "Util/StateFile.h"
#include "Util/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace DsbTest
{
  constexpr int kFrameBytes = 64;
  constexpr int16_t kLeftLevel = 1000;
  constexpr int16_t kRightLevel = -2000;

  struct DecoderCall
  {
    const uint8_t *data;
    size_t available;
  };

  struct DecoderLog
  {
    std::vector<DecoderCall> calls;
    int created = 0;
  };

  inline DecoderLog &TheDecoderLog()
  {
    static DecoderLog log;
    return log;
  }

  class CConstantDecoder : public IMpegFrameDecoder
  {
  public:
    MpegDecodedFrame DecodeFrame(const uint8_t *data, size_t available, int16_t *pcm) override
    {
      TheDecoderLog().calls.push_back({data, available});
      MpegDecodedFrame frame;
      if (available < size_t(kFrameBytes))
        return frame;
      frame.consumed = kFrameBytes;
      frame.channels = 2;
      frame.samples = kMpegMaxFrameSamples;
      for (int i = 0; i < frame.samples; ++i)
      {
        pcm[2 * i] = kLeftLevel;
        pcm[2 * i + 1] = kRightLevel;
      }
      return frame;
    }
  };

  inline void UseConstantDecoder()
  {
    TheDecoderLog() = DecoderLog{};
    MpegSetDecoderFactory([] {
      ++TheDecoderLog().created;
      return std::make_unique<CConstantDecoder>();
    });
  }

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

  inline uint8_t *MpegROM()
  {
    static std::vector<uint8_t> rom(0x1000000, 0);
    return rom.data();
  }

  // A file of the source tree (fixtures, assembled programs).
  inline std::vector<uint8_t> ReadBytes(const std::string &path)
  {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }

  inline std::vector<uint8_t> LoadProgram(const std::string &name)
  {
#ifdef DSB_TEST_PROGRAM_DIR
    return ReadBytes(std::string(DSB_TEST_PROGRAM_DIR) + "/" + name);
#else
    (void)name;
    return {};
#endif
  }

  // One board of either kind, initialised and reset, with two output
  // buffers of a frame each.
  template <class Board>
  class Fixture : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      UseConstantDecoder();
      config = DefaultConfig();
      programROM.assign(0x20000, 0);
      WriteIdleProgram();
      Rebuild();
    }

    void TearDown() override
    {
      board.reset();
      MpegHalt();
      MpegSetDecoderFactory({});
    }

    void Rebuild()
    {
      board.reset();
      board = std::make_unique<Board>(*config);
      ASSERT_EQ(board->Init(programROM.data(), MpegROM()), OK);
      board->Reset();
    }

    virtual void WriteIdleProgram() {}

    // Runs frames into freshly zeroed buffers; the last frame stays in them.
    void Run(int frames = 1)
    {
      for (int i = 0; i < frames; ++i)
      {
        left.assign(735, 0.0f);
        right.assign(735, 0.0f);
        board->RunFrame(left.data(), right.data());
      }
    }

    std::string SaveTo(const std::string &name)
    {
      const std::string path = dir.Path(name);
      CStateFile file;
      EXPECT_EQ(file.Create(path, "Test State", "test"), OK);
      board->SaveState(&file);
      EXPECT_EQ(file.Close(), OK);
      return path;
    }

    Result LoadFrom(const std::string &path)
    {
      CStateFile file;
      EXPECT_EQ(file.Load(path), OK);
      return board->LoadState(&file);
    }

    // A state file whose block of that name holds these bytes.
    std::string FileWithBlock(const std::string &name, const char *block, const std::vector<uint8_t> &data)
    {
      const std::string path = dir.Path(name);
      CStateFile file;
      EXPECT_EQ(file.Create(path, "Test State", "test"), OK);
      file.NewBlock(block, "test");
      file.Write(data.data(), uint32_t(data.size()));
      EXPECT_EQ(file.Close(), OK);
      return path;
    }

    // The bytes of a saved block.
    std::vector<uint8_t> BlockOf(const std::string &path, const char *block, uint32_t size)
    {
      CStateFile file;
      EXPECT_EQ(file.Load(path), OK);
      EXPECT_EQ(file.FindBlock(block), OK);
      std::vector<uint8_t> data(size + 16);
      data.resize(file.Read(data.data(), uint32_t(data.size())));
      return data;
    }

    // The MPEG ROM offsets of the decoder calls from the index on.
    std::vector<uint32_t> CallOffsets(size_t from = 0) const
    {
      std::vector<uint32_t> offsets;
      const auto &calls = TheDecoderLog().calls;
      for (size_t i = from; i < calls.size(); ++i)
        offsets.push_back(uint32_t(calls[i].data - MpegROM()));
      return offsets;
    }

    bool Silent() const
    {
      return std::all_of(left.begin(), left.end(), [](float x) { return x == 0.0f; }) &&
             std::all_of(right.begin(), right.end(), [](float x) { return x == 0.0f; });
    }

    // Runs 30 frames after a new loop start given while the stream played
    // from start: decoding goes on at the read position (one 64-byte frame
    // on), then loops inside loopStart to end.
    void ExpectLoopsAfter(uint32_t start, uint32_t loopStart, uint32_t end)
    {
      const size_t mark = TheDecoderLog().calls.size();
      Run(30);
      const std::vector<uint32_t> offsets = CallOffsets(mark);
      ASSERT_FALSE(offsets.empty());
      EXPECT_EQ(offsets[0], start + uint32_t(kFrameBytes));
      EXPECT_GT(std::count(offsets.begin(), offsets.end(), loopStart), 2);
      EXPECT_FALSE(Silent());
      const auto looped = std::find(offsets.begin(), offsets.end(), loopStart);
      EXPECT_TRUE(std::all_of(looped, offsets.end(), [&](uint32_t o) { return o >= loopStart && o < end; }));
    }

    // A state file with a block the board must refuse.
    struct BadBlock
    {
      const char *name;
      std::vector<uint8_t> data;
      const char *blockName;
    };

    // Each block fails to load with the one message and leaves the RAM byte
    // at ramAddr as it is.
    void ExpectEachLoadFails(const std::vector<BadBlock> &cases, uint32_t ramAddr)
    {
      const uint8_t kept = board->Read8(ramAddr);
      for (const BadBlock &c : cases)
      {
        SCOPED_TRACE(c.name);
        const std::string path = FileWithBlock(std::string(c.name) + ".st", c.blockName, c.data);
        CLogCapture log;
        EXPECT_EQ(LoadFrom(path), FAIL);
        ASSERT_EQ(log.Errors().size(), 1u);
        EXPECT_EQ(log.Errors()[0], "Unable to load Digital Sound Board state. Save state file is corrupt.");
        EXPECT_EQ(board->Read8(ramAddr), kept);
      }
    }

    std::unique_ptr<Util::Config::Node> config;
    std::vector<uint8_t> programROM;
    std::unique_ptr<Board> board;
    std::vector<float> left, right;
    TestSupport::TempDir dir;
  };

  // A little-endian 32-bit field of a saved block.
  inline int32_t FieldAt(const std::vector<uint8_t> &block, size_t offset)
  {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
      v = (v << 8) | block.at(offset + size_t(i));
    return int32_t(v);
  }

  inline void SetFieldAt(std::vector<uint8_t> &block, size_t offset, int32_t value)
  {
    for (int i = 0; i < 4; ++i)
      block.at(offset + size_t(i)) = uint8_t(uint32_t(value) >> (8 * i));
  }

  // A copy of the block with one 32-bit field changed.
  inline std::vector<uint8_t> WithField(std::vector<uint8_t> block, size_t offset, int32_t value)
  {
    SetFieldAt(block, offset, value);
    return block;
  }

  // A board logs its building, its reset and, last, its end.
  template <class Board>
  void ExpectLifeLogged(const std::string &name)
  {
    CLogCapture log;
    auto config = DefaultConfig();
    {
      Board board(*config);
      std::vector<uint8_t> rom(0x20000, 0);
      ASSERT_EQ(board.Init(rom.data(), MpegROM()), OK);
      board.Reset();
    }
    const auto &d = log.Debug();
    EXPECT_NE(std::find(d.begin(), d.end(), "Built " + name + " Board\n"), d.end());
    EXPECT_NE(std::find(d.begin(), d.end(), name + " Reset\n"), d.end());
    EXPECT_EQ(d.back(), "Destroyed " + name + " Board\n");
    EXPECT_TRUE(log.Errors().empty());
  }
}

#endif

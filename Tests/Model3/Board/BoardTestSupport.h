#ifndef INCLUDED_TESTS_MODEL3_BOARD_BOARDTESTSUPPORT_H
#define INCLUDED_TESTS_MODEL3_BOARD_BOARDTESTSUPPORT_H

// Shared by the board tests: a run-time configuration with every key the
// board and its devices read, ROM sets built in memory (big-endian words, as
// in the archives), the assembled test programs, recorders for the frame
// presentation hooks and message boxes, a recording outputs back end, and a
// fixture holding an initialised board with a game loaded.

#include "Fakes/FakeRender3D.h"
#include "Model3/Board/BoardConfig.h"
#include "Model3/FakeRender2D.h"
#include "Model3/Model3.h"
#include "ROMs/Game.h"
#include "ROMs/ROMSet.h"
#include "Util/NewConfig.h"
#include "Util/Outputs.h"
#include "Util/RecordingLogger.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace BoardTest
{
  inline void PutBE32(std::vector<uint8_t> &bytes, size_t offset, uint32_t value)
  {
    for (int i = 0; i < 4; i++)
      bytes.at(offset + size_t(i)) = uint8_t(value >> (24 - 8 * i));
  }

  inline ROM MakeROM(const std::vector<uint8_t> &bytes)
  {
    ROM rom;
    rom.size = bytes.size();
    rom.data = std::shared_ptr<uint8_t[]>(new uint8_t[bytes.size() ? bytes.size() : 1]);
    if (!bytes.empty())
      std::memcpy(rom.data.get(), bytes.data(), bytes.size());
    return rom;
  }

  // A ROM of `size` bytes whose every 32-bit word is `tag` OR its word index.
  inline ROM TaggedROM(size_t size, uint32_t tag)
  {
    ROM rom;
    rom.size = size;
    rom.data = std::shared_ptr<uint8_t[]>(new uint8_t[size ? size : 1]());
    uint8_t *p = rom.data.get();
    for (size_t i = 0; i + 4 <= size; i += 4)
    {
      const uint32_t v = tag | uint32_t(i / 4);
      p[i] = uint8_t(v >> 24);
      p[i + 1] = uint8_t(v >> 16);
      p[i + 2] = uint8_t(v >> 8);
      p[i + 3] = uint8_t(v);
    }
    return rom;
  }

  inline Game MakeGame(const std::string &stepping = "2.1")
  {
    Game game;
    game.name = "testgame";
    game.title = "Test Game";
    game.manufacturer = "Tester";
    game.year = 1999;
    game.stepping = stepping;
    return game;
  }

  // The assembled program, or empty when the PowerPC tools were missing.
  inline std::vector<uint8_t> LoadProgram(const std::string &name)
  {
#ifdef BOARD_TEST_PROGRAM_DIR
    std::ifstream file(std::string(BOARD_TEST_PROGRAM_DIR) + "/" + name + ".bin", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
#else
    (void)name;
    return {};
#endif
  }

  // An 8 MB "crom" whose first word is 0xC0DE0000 and whose top megabyte
  // (0xFFF00000 onwards) holds the program; a 16 MB "banked_crom" whose
  // word i of bank b is 0xBA000000 | b << 20 | (i & 0xFFFFF). The banked ROM
  // is built once per program run and shared (ROM data is never written).
  inline ROMSet MakeROMSet(const std::vector<uint8_t> &program)
  {
    static const ROM banked = [] {
      ROM rom = TaggedROM(0x1000000, 0xBA000000);
      uint8_t *p = rom.data.get();
      for (size_t i = 0; i < rom.size; i += 4)
      {
        const uint32_t v = 0xBA000000 | uint32_t((i / 0x800000) << 20) | uint32_t((i % 0x800000) / 4 & 0xFFFFF);
        p[i] = uint8_t(v >> 24);
        p[i + 1] = uint8_t(v >> 16);
        p[i + 2] = uint8_t(v >> 8);
        p[i + 3] = uint8_t(v);
      }
      return rom;
    }();
    ROM crom;
    crom.size = 0x800000;
    crom.data = std::shared_ptr<uint8_t[]>(new uint8_t[crom.size]());
    const uint8_t marker[4] = { 0xC0, 0xDE, 0x00, 0x00 };
    std::memcpy(crom.data.get(), marker, 4);
    if (!program.empty())
      std::memcpy(crom.data.get() + 0x700000, program.data(), std::min<size_t>(program.size(), 0x100000));
    ROMSet set;
    set.rois["crom"] = crom;
    set.rois["banked_crom"] = banked;
    return set;
  }

  // A ROM set with only a small "crom", for boards that run no program.
  inline ROMSet SmallROMSet()
  {
    ROMSet set;
    set.rois["crom"] = TaggedROM(0x1000, 0xC0000000);
    return set;
  }

  // Frame presentation hooks that count their calls; prepare's answer is set
  // by the test.
  struct FrameHooks
  {
    static inline int prepareCalls = 0;
    static inline int presentCalls = 0;
    static inline bool prepareResult = true;

    static bool Prepare()
    {
      prepareCalls++;
      return prepareResult;
    }
    static void Present() { presentCalls++; }
    static void Clear()
    {
      prepareCalls = presentCalls = 0;
      prepareResult = true;
    }
  };

  struct MessageBoxes
  {
    static inline std::vector<std::pair<std::string, std::string>> shown;
    static void Show(const char *title, const char *text) { shown.emplace_back(title, text); }
  };

  // Keeps every change the board sends.
  class RecordingOutputs : public COutputs
  {
  public:
    struct Sent
    {
      int output;
      uint8_t previous;
      uint8_t value;
    };

    bool Initialize() override { return true; }
    void Attached() override { attachedCalls++; }

    std::vector<Sent> sent;
    int attachedCalls = 0;

  protected:
    void SendOutput(int output, uint8_t prevValue, uint8_t value) override { sent.push_back({output, prevValue, value}); }
  };

  // An initialised board with a game loaded, recorders installed and reset.
  class BoardFixture : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      FrameHooks::Clear();
      MessageBoxes::shown.clear();
      board = std::make_unique<CModel3>(config);
      board->SetMessageBoxFunction(MessageBoxes::Show);
      board->SetFramePresentation(FrameHooks::Prepare, FrameHooks::Present);
      ASSERT_EQ(OK, board->Init());
    }

    // Loads the game with the program in CROM, attaches the recorders and
    // resets; false when the program is missing (the caller skips).
    bool Start(const std::string &program, const Game &game = MakeGame())
    {
      std::vector<uint8_t> code;
      if (!program.empty())
      {
        code = LoadProgram(program);
        if (code.empty())
          return false;
      }
      EXPECT_EQ(OK, board->LoadGame(game, MakeROMSet(code)));
      board->AttachRenderers(&render2D, &render3D);
      board->Reset();
      return true;
    }

    // Word of the board's RAM at a PowerPC address.
    uint32_t RAMWord(uint32_t addr) const
    {
      uint32_t v;
      std::memcpy(&v, board->RAM() + addr, 4);
      return v;
    }

    void SetBackupWord(uint32_t offset, uint32_t value)
    {
      std::memcpy(board->BackupRAM() + offset, &value, 4);
    }

    Util::Config::Node config = MakeConfig();
    FakeRender2D render2D;
    FakeRender3D render3D;
    std::unique_ptr<CModel3> board;
  };
}

#define BOARD_SKIP_WITHOUT_PROGRAM(name)                                           \
  do                                                                               \
  {                                                                                \
    if (!Start(name))                                                              \
      GTEST_SKIP() << "PowerPC assembler not available to build " << (name);       \
  } while (0)

#endif

// The NVRAM file and the save states: their names, the first block's bytes,
// the checks made on loading (missing, foreign and corrupt files with their
// messages), the slots, and saves that fail without harming the old file.

#include "Frontend/StateFiles.h"
#include "Util/PlatformSupport.h"

#include "Frontend/FakeEmulator.h"
#include "Util/RecordingLogger.h"
#include "Util/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <unistd.h>

using namespace Frontend;

namespace
{
  // The shifts take the low byte first, so the text is the same on a host of either byte order: 3
  // gives the bytes 03 00 00 00. The brace list builds the string from four chars, so zero bytes
  // are kept and the length is 4 for any value.
  std::string LE32(uint32_t v)
  {
    return std::string{ char(v), char(v >> 8), char(v >> 16), char(v >> 24) };
  }

  // One block as the state file lays it out.
  std::string Block(const std::string &name, const std::string &comment, const std::string &data)
  {
    // The length covers the whole block, its own 12 bytes of length fields and both terminators
    // included. For the name "Velmorante Save State" (21), the comment "c" and no data it is 12 +
    // 22 + 2 + 0 = 36.
    const uint32_t length = uint32_t(12 + name.size() + 1 + comment.size() + 1 + data.size());
    // The name and comment lengths count their terminators, here 22 and 2. The zero bytes are
    // added as one-char strings because appending the literal "\0" would add nothing.
    return LE32(length) + LE32(uint32_t(name.size() + 1)) + LE32(uint32_t(comment.size() + 1)) + name +
           std::string(1, '\0') + comment + std::string(1, '\0') + data;
  }

  // The data is the version in four bytes, then the game's name with its terminator. The comment
  // text is fixed here, so the byte comparisons of saved files depend on the program writing
  // exactly the same text.
  std::string FirstBlock(const std::string &name, uint32_t version, const std::string &game)
  {
    return Block(name, "Velmorante Version 0.3a-WIP", LE32(version) + game + std::string(1, '\0'));
  }

  // Must match what the fake board writes, since saved files are compared with it byte for byte.
  // The terminator belongs to the data: "fake nvram" gives 11 data bytes and a block of 12 + 11 +
  // 11 + 11 = 45.
  std::string BoardBlock(const std::string &payload)
  {
    return Block("Fake Board", "test board", payload + std::string(1, '\0'));
  }

  // A working folder with NVRAM/ and Saves/, entered for the test.
  class StateFiles : public ::testing::Test
  {
  protected:
    // The file names under test are relative, so the process has to stand in the scratch folder.
    // The old folder is read before the change, as TearDown needs it to get back. The slot
    // outlives a single test, so it is set to 0 at both ends.
    void SetUp() override
    {
      ASSERT_FALSE(dir.Root().empty());
      ASSERT_NE(nullptr, getcwd(oldDir, sizeof(oldDir)));
      ASSERT_EQ(0, chdir(dir.Root().c_str()));
      std::filesystem::create_directory("NVRAM");
      std::filesystem::create_directory("Saves");
      SetSaveSlot(0);
      board.game.name = "lostwsga";
    }

    void TearDown() override
    {
      SetSaveSlot(0);
      // The fixture's members are destroyed after TearDown, so the process has already left the
      // scratch folder when dir goes.
      ASSERT_EQ(0, chdir(oldDir));
    }

    TestSupport::TempDir dir;
    char oldDir[4096] = {};
    FakeEmulator board;
  };
}

TEST_F(StateFiles, Names)
{
  EXPECT_EQ("NVRAM/lostwsga.nv", NVRAMFileName("lostwsga"));
  struct Case { const char *game; unsigned slot; const char *name; };
  const Case cases[] = {
    { "lostwsga", 0, "Saves/lostwsga.st0" },
    { "lostwsga", 9, "Saves/lostwsga.st9" },
    { "scud", 3, "Saves/scud.st3" },
    { "scud", 13, "Saves/scud.st3" },  // one digit, always
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.name, SaveStateFileName(c.game, c.slot)) << c.game << " " << c.slot;

  SetSaveSlot(9);
  EXPECT_EQ(9u, GetSaveSlot());
  // The slot read back need not be the slot that was set: 9 is kept, 10 comes back as 0.
  SetSaveSlot(10);
  EXPECT_EQ(0u, GetSaveSlot());
}

TEST_F(StateFiles, FilesStartWithTheirBlockThenTheBoardsBlocks)
{
  CLogCapture log;
  TestSupport::CaptureFd out(1);
  ASSERT_EQ(OK, SaveNVRAMFile(board));
  SetSaveSlot(3);
  ASSERT_EQ(OK, SaveSaveState(board));
  // Only the save state is announced on standard output. Both saves go to the debug log, checked
  // below.
  EXPECT_EQ("Saved state to 'Saves/lostwsga.st3'.\n", out.Text());

  // Whole files are compared, so a stray byte or an extra block at the end fails as well. NVRAM
  // files carry version 0, save states version 3.
  EXPECT_EQ(FirstBlock("Velmorante NVRAM State", 0, "lostwsga") + BoardBlock("fake nvram"),
            TestSupport::ReadFile("NVRAM/lostwsga.nv"));
  EXPECT_EQ(FirstBlock("Velmorante Save State", 3, "lostwsga") + BoardBlock("fake state"),
            TestSupport::ReadFile("Saves/lostwsga.st3"));
  EXPECT_EQ((std::vector<std::string>{ "SaveNVRAM", "SaveState" }), board.calls);
  EXPECT_EQ((std::vector<std::string>{ "Saved NVRAM to 'NVRAM/lostwsga.nv'.\n", "Saved state to 'Saves/lostwsga.st3'.\n" }),
            log.Debug());
  EXPECT_TRUE(log.Errors().empty());
}

TEST_F(StateFiles, SavedFilesLoadBack)
{
  CLogCapture log;
  ASSERT_EQ(OK, SaveNVRAMFile(board));
  // The save above was recorded too; without clearing, the list below would also hold "SaveNVRAM".
  board.calls.clear();
  ASSERT_EQ(OK, LoadNVRAMFile(board));
  EXPECT_EQ("fake nvram", board.loadedNVRAM);
  EXPECT_EQ((std::vector<std::string>{ "LoadNVRAM" }), board.calls);
  EXPECT_EQ("Loaded NVRAM from 'NVRAM/lostwsga.nv'.\n", log.Debug().back());

  // A state saved in slot 3 is found only while the slot is 3.
  SetSaveSlot(3);
  ASSERT_EQ(OK, SaveSaveState(board));
  SetSaveSlot(4);
  log.Clear();
  EXPECT_EQ(FAIL, LoadSaveState(board, ""));
  EXPECT_EQ((std::vector<std::string>{ "Unable to load state from 'Saves/lostwsga.st4'." }), log.Errors());
  EXPECT_EQ("", board.loadedState);

  SetSaveSlot(3);
  // Capturing starts after the save, so the text holds only the line printed by the load.
  TestSupport::CaptureFd out(1);
  ASSERT_EQ(OK, LoadSaveState(board, ""));
  EXPECT_EQ("Loaded state from 'Saves/lostwsga.st3'.\n", out.Text());
  EXPECT_EQ("fake state", board.loadedState);

  // An explicit path is used as it is, whatever the slot.
  std::filesystem::copy_file("Saves/lostwsga.st3", "initial.sav");
  // The load above left the same text here; uncleared, the next check would pass even if nothing
  // had been loaded.
  board.loadedState.clear();
  ASSERT_EQ(OK, LoadSaveState(board, "initial.sav"));
  EXPECT_EQ("fake state", board.loadedState);
}

TEST_F(StateFiles, UnusableFilesAreReportedAndNotLoaded)
{
  const std::string nvram = "NVRAM/lostwsga.nv";
  const std::string state = "Saves/lostwsga.st0";
  struct Case
  {
    const char *what;
    bool isNVRAM;
    // No value and an empty string are different cases: a missing NVRAM file is a normal first run
    // and gives OK, an empty one is refused.
    std::optional<std::string> contents;  // none: no file
    Result result;
    std::string error;                    // empty: none
  };
  const std::string nvramNotValid = "'" + nvram + "' does not appear to be a valid NVRAM file.";
  const std::string stateNotValid = "'" + state + "' does not appear to be a valid save state file.";
  // A first block that can't be read or has another name gives "does not appear to be a valid";
  // the right name with another version, or with fewer than the four version bytes, gives "is
  // incompatible". The cut-off header keeps 20 bytes: the 12 of the lengths and "Velmoran", though
  // the name length says 22. Where a board block follows, the refusal can't be put down to a
  // missing one.
  const Case cases[] = {
    { "first run: no NVRAM file", true, std::nullopt, OK, "" },
    { "empty NVRAM file", true, "", FAIL, nvramNotValid },
    { "NVRAM file of garbage", true, std::string(40, '\x7f'), FAIL, nvramNotValid },
    { "save state as NVRAM", true, FirstBlock("Velmorante Save State", 3, "lostwsga") + BoardBlock("x"), FAIL, nvramNotValid },
    { "NVRAM of version 2", true, FirstBlock("Velmorante NVRAM State", 2, "lostwsga") + BoardBlock("x"), FAIL,
      "'" + nvram + "' is incompatible with this version of Velmorante." },
    { "NVRAM block too short for its version", true, Block("Velmorante NVRAM State", "c", std::string(3, '\0')), FAIL,
      "'" + nvram + "' is incompatible with this version of Velmorante." },
    { "missing save state", false, std::nullopt, FAIL, "Unable to load state from '" + state + "'." },
    { "NVRAM file as save state", false, FirstBlock("Velmorante NVRAM State", 0, "lostwsga") + BoardBlock("x"), FAIL,
      stateNotValid },
    { "cut-off header", false, FirstBlock("Velmorante Save State", 3, "lostwsga").substr(0, 20), FAIL, stateNotValid },
    { "save state of version 2", false, FirstBlock("Velmorante Save State", 2, "lostwsga") + BoardBlock("x"), FAIL,
      "'" + state + "' is incompatible with this version of Velmorante." },
    { "save state block without version", false, Block("Velmorante Save State", "c", ""), FAIL,
      "'" + state + "' is incompatible with this version of Velmorante." },
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.what);
    // Both files go, so no case sees what an earlier one wrote.
    std::filesystem::remove(nvram);
    std::filesystem::remove(state);
    if (c.contents)
      TestSupport::WriteFile(c.isNVRAM ? nvram : state, *c.contents);
    board.calls.clear();
    CLogCapture log;
    TestSupport::CaptureFd out(1);
    const Result result = c.isNVRAM ? LoadNVRAMFile(board) : LoadSaveState(board, "");
    EXPECT_EQ("", out.Text());
    EXPECT_EQ(c.result, result);
    EXPECT_EQ(c.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{ c.error }, log.Errors());
    // The streamed part is evaluated only when the check fails, and then the list has a first
    // element.
    EXPECT_TRUE(board.calls.empty()) << board.calls.front();
    EXPECT_TRUE(log.Debug().empty());
  }
}

TEST_F(StateFiles, AnotherGamesFileOfTheSameVersionIsAccepted)
{
  // The name in the first block is not compared.
  TestSupport::WriteFile("NVRAM/lostwsga.nv", FirstBlock("Velmorante NVRAM State", 0, "scud") + BoardBlock("from scud"));
  TestSupport::WriteFile("Saves/lostwsga.st0", FirstBlock("Velmorante Save State", 3, "scud") + BoardBlock("scud state"));
  CLogCapture log;
  TestSupport::CaptureFd out(1);
  // The file is found by the board's game, "lostwsga", although its first block says "scud".
  EXPECT_EQ(OK, LoadNVRAMFile(board));
  EXPECT_EQ(OK, LoadSaveState(board, ""));
  EXPECT_EQ("from scud", board.loadedNVRAM);
  EXPECT_EQ("scud state", board.loadedState);
  EXPECT_TRUE(log.Errors().empty());
}

TEST_F(StateFiles, ProblemsInsideTheBoardsBlocksAreTheBoards)
{
  // The board reports its own missing block; the file itself was fine. A
  // state the board refuses is not announced as loaded: the front end says
  // it could not be loaded, and the game runs on as it was.
  TestSupport::WriteFile("Saves/lostwsga.st0", FirstBlock("Velmorante Save State", 3, "lostwsga"));
  TestSupport::WriteFile("NVRAM/lostwsga.nv", FirstBlock("Velmorante NVRAM State", 0, "lostwsga"));
  CLogCapture log;
  TestSupport::CaptureFd out(1);
  EXPECT_EQ(FAIL, LoadSaveState(board, ""));
  // Unlike the save state, NVRAM the board complains about still gives OK, and the board's message
  // is the only one logged.
  EXPECT_EQ(OK, LoadNVRAMFile(board));
  EXPECT_EQ("", out.Text());
  EXPECT_EQ((std::vector<std::string>{ "Unable to load fake board state. Save state file is corrupt.",
                                       "Unable to load state from 'Saves/lostwsga.st0'.",
                                       "Unable to load fake board NVRAM. NVRAM file is corrupt." }),
            log.Errors());
  // Both files passed the checks on the first block, so the board was called for each.
  EXPECT_EQ((std::vector<std::string>{ "LoadState", "LoadNVRAM" }), board.calls);
}

TEST_F(StateFiles, SavesWithoutTheirFolderFail)
{
  std::filesystem::remove_all("NVRAM");
  std::filesystem::remove_all("Saves");
  CLogCapture log;
  TestSupport::CaptureFd out(1);
  EXPECT_EQ(FAIL, SaveNVRAMFile(board));
  EXPECT_EQ(FAIL, SaveSaveState(board));
  EXPECT_EQ("", out.Text());
  // Only the NVRAM message carries the hint about the directory.
  EXPECT_EQ((std::vector<std::string>{ "Unable to save NVRAM to 'NVRAM/lostwsga.nv'. Make sure directory exists!",
                                       "Unable to save state to 'Saves/lostwsga.st0'." }),
            log.Errors());
  // The folders are not created.
  EXPECT_FALSE(std::filesystem::exists("NVRAM"));
  EXPECT_FALSE(std::filesystem::exists("Saves"));
  // The saves fail before the board is asked for any data.
  EXPECT_TRUE(board.calls.empty());
}

TEST_F(StateFiles, AFailedWriteKeepsTheOldFile)
{
  CLogCapture log;
  {
    TestSupport::CaptureFd out(1);
    ASSERT_EQ(OK, SaveNVRAMFile(board));
    ASSERT_EQ(OK, SaveSaveState(board));
  }
  const std::string oldNVRAM = TestSupport::ReadFile("NVRAM/lostwsga.nv");
  const std::string oldState = TestSupport::ReadFile("Saves/lostwsga.st0");
  // Drops the lines of the two good saves, so the checks at the end see only the failing ones.
  log.Clear();

  // A board block larger than the files may grow: the writes fail as on a
  // full disk.
  board.nvramData = std::string(8192, 'n');
  board.stateData = std::string(8192, 's');
  // The old files are far below the limit (the NVRAM file is 76 + 45 = 121 bytes), while one board
  // block of 8192 bytes is beyond it.
  TestSupport::CFileSizeLimit limit(4096);
  if (!limit.Applied())
    GTEST_SKIP() << TestSupport::CFileSizeLimit::kUnavailable;
  // The results are only stored while the limit and the capture are active and checked after Lift,
  // so the message of a failed check is neither captured nor written under the limit.
  Result nvramResult, stateResult;
  std::string printed;
  {
    TestSupport::CaptureFd out(1);
    nvramResult = SaveNVRAMFile(board);
    stateResult = SaveSaveState(board);
    // Read while the capture still exists; out ends with this block.
    printed = out.Text();
  }
  limit.Lift();

  EXPECT_EQ(FAIL, nvramResult);
  EXPECT_EQ(FAIL, stateResult);
  EXPECT_EQ("", printed);
  // With the folder present, the NVRAM message comes without the directory hint.
  EXPECT_EQ((std::vector<std::string>{ "Unable to save NVRAM to 'NVRAM/lostwsga.nv'.",
                                       "Unable to save state to 'Saves/lostwsga.st0'." }),
            log.Errors());
  EXPECT_TRUE(log.Debug().empty());
  EXPECT_EQ(oldNVRAM, TestSupport::ReadFile("NVRAM/lostwsga.nv"));
  EXPECT_EQ(oldState, TestSupport::ReadFile("Saves/lostwsga.st0"));
  // No temporary file is left behind.
  EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator("NVRAM"), std::filesystem::directory_iterator()));
  // A default-constructed iterator is the end, so the distance counts every entry, hidden names
  // included; the one left is the old file.
  EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator("Saves"), std::filesystem::directory_iterator()));
}

// Save states and NVRAM: the board's blocks, the components' blocks, a
// program saved, run on, loaded and run on again to the same result, and
// damaged files.

#include "Model3/Board/BoardTestSupport.h"

#include "CPU/PowerPC/PPCInternal.h"

#include "CPU/PowerPC/PPC.h"
#include "Util/StateFile.h"
#include "Util/TestSupport.h"

#include <algorithm>
#include <map>
#include <set>

using namespace BoardTest;

namespace
{
  // Checks that a machine written to a save state or NVRAM file comes back the same, and how
  // loading treats damaged files. The fixture saves the board through a temporary file and hands
  // back its bytes; small helpers split these into named blocks, which tests drop, shorten or
  // reorder and join again before loading. Tests that load first change the machine after saving,
  // so a value read afterwards shows whether it came from the file. A save state is taken whole or
  // not at all, whereas an NVRAM file without its last block still restores the EEPROM.
  uint32_t LE32(const std::string &bytes, size_t offset)
  {
    uint32_t v = 0;
    for (int i = 0; i < 4; i++)
      v |= uint32_t(uint8_t(bytes[offset + size_t(i)])) << (8 * i);
    return v;
  }

  // Overwrites four bytes that must already exist, low byte first: 0x01020304 is stored as 04 03
  // 02 01. Tests use it to correct a block's length field after shortening the block.
  void SetLE32(std::string &bytes, size_t offset, uint32_t v)
  {
    for (int i = 0; i < 4; i++)
      bytes[offset + size_t(i)] = char(uint8_t(v >> (8 * i)));
  }

  struct Block
  {
    std::string name;
    std::string bytes;   // the whole block, header included
  };

  // Walks the file by the length at the start of each block, which counts the header too, so
  // adding it to the position lands on the next block. A remainder of under 12 bytes cannot hold a
  // header and ends the walk.
  std::vector<Block> SplitBlocks(const std::string &file)
  {
    std::vector<Block> blocks;
    size_t pos = 0;
    while (pos + 12 <= file.size())
    {
      const uint32_t length = LE32(file, pos);
      const uint32_t nameLength = LE32(file, pos + 4);
      // The name follows the 12-byte header and ends at its NUL, which is where the string
      // constructor stops. The bytes are kept with the header, so joining untouched blocks gives
      // back the same file.
      blocks.push_back({ std::string(file.c_str() + pos + 12), file.substr(pos, length) });
      (void)nameLength;
      pos += length;
    }
    return blocks;
  }

  std::string JoinBlocks(const std::vector<Block> &blocks)
  {
    std::string file;
    for (const Block &b : blocks)
      file += b.bytes;
    return file;
  }

  // Matches a whole line exactly; a line that merely contains the text does not count.
  bool HasLine(const std::vector<std::string> &lines, const std::string &text)
  {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  }

  class BoardState : public BoardFixture
  {
  protected:
    // Closes the file before reading it back, so that the returned bytes are the finished file.
    // The first block bears the name passed to Create, which is why the tests look for component
    // blocks from index 1.
    std::string Save()
    {
      const std::string path = dir.Path("state.sta");
      CStateFile file;
      EXPECT_EQ(OK, file.Create(path, "Velmorante Save State", "test"));
      board->SaveState(&file);
      EXPECT_EQ(OK, file.Close());
      return TestSupport::ReadFile(path);
    }

    // Opening the file must succeed even when a test has damaged a component's block, so the
    // result returned is the board's own verdict on the contents.
    Result Load(const std::string &contents)
    {
      const std::string path = dir.Path("load.sta");
      TestSupport::WriteFile(path, contents);
      CStateFile file;
      EXPECT_EQ(OK, file.Load(path));
      return board->LoadState(&file);
    }

    // Loads the saved blocks with one of them missing, then with it cut
    // short by a byte: refused both times with one error line (the one
    // given for its name, if any) and nothing of the machine changed.
    void ExpectRefusedWhole(const std::vector<Block> &saved, size_t refused,
                            const std::map<std::string, std::string> &lines)
    {
      // The machine as it stands now, which callers make differ from the saved one; otherwise a
      // partial load would leave no trace in the final comparison.
      const std::string current = Save();
      for (bool cut : { false, true })
      {
        const std::string &name = saved[refused].name;
        SCOPED_TRACE(name + (cut ? " cut short" : " missing"));
        std::vector<Block> blocks = saved;
        if (cut)
        {
          std::string &bytes = blocks[refused].bytes;
          bytes.pop_back();
          // The length must shrink with the block. Left as it was, it would take in the first byte
          // of the next block, and the damage would no longer be confined to this one.
          SetLE32(bytes, 0, uint32_t(bytes.size()));
        }
        else
          blocks.erase(blocks.begin() + std::ptrdiff_t(refused));

        CLogCapture log;
        EXPECT_EQ(FAIL, Load(JoinBlocks(blocks)));
        ASSERT_EQ(1u, log.Errors().size());
        // Blocks with no entry are held only to the count of one error line; looking them up with
        // at() would throw.
        if (lines.count(name))
        {
          EXPECT_EQ(lines.at(name), log.Errors()[0]);
        }
        // Compares two complete saves, so a change in any saved component shows. Passing a bool
        // keeps a failure from printing megabytes of state.
        EXPECT_TRUE(current == Save()) << "the machine changed";
      }
    }

    std::string SaveNVRAM()
    {
      const std::string path = dir.Path("nvram.nv");
      CStateFile file;
      EXPECT_EQ(OK, file.Create(path, "Velmorante NVRAM State", "test"));
      board->SaveNVRAM(&file);
      EXPECT_EQ(OK, file.Close());
      return TestSupport::ReadFile(path);
    }

    Result LoadNVRAM(const std::string &contents)
    {
      const std::string path = dir.Path("load.nv");
      TestSupport::WriteFile(path, contents);
      CStateFile file;
      EXPECT_EQ(OK, file.Load(path));
      return board->LoadNVRAM(&file);
    }

    // Drives the EEPROM's lines through input-port register 0x00.
    void EEPROMLines(unsigned cs, unsigned clk, unsigned di)
    {
      // Chip select is bit 6, clock bit 7 and data in bit 5, so select and data high with the
      // clock low writes 0x60, and raising the clock makes it 0xE0.
      board->Write8(0xF0040000, uint8_t(cs << 6 | clk << 7 | di << 5));
    }

    // Shifts out the low `count` bits, highest first: 0x13 with a count of 5 sends 1, 0, 0, 1, 1.
    // Each bit is put on the data line while the clock is low and held as the clock rises, which
    // is when the chip samples it. Chip select is low before and after, so each call is a command
    // of its own.
    void EEPROMCommand(uint32_t bits, int count)
    {
      EEPROMLines(0, 0, 0);
      for (int i = count - 1; i >= 0; i--)
      {
        const unsigned bit = (bits >> i) & 1;
        EEPROMLines(1, 0, bit);
        EEPROMLines(1, 1, bit);
      }
      EEPROMLines(0, 0, 0);
    }

    void EEPROMWriteWord(unsigned address, uint16_t value)
    {
      EEPROMCommand(0x13, 5);   // write enable
      // A start bit and the two-bit write opcode (101), six address bits and sixteen data bits
      // make 25. Address 5 with value 0x1234 gives 0x1451234. The address must stay below 64 or it
      // would spill into the opcode. The chip ignores writes until the enable command above has
      // been sent.
      EEPROMCommand((0x5u << 22) | (address << 16) | value, 25);
    }

    TestSupport::TempDir dir;
  };
}

TEST_F(BoardState, SaveRunLoadRunGivesTheSameMachine)
{
  BOARD_SKIP_WITHOUT_PROGRAM("frame");
  SetBackupWord(0, 0x4F);
  SetBackupWord(4, 0x20);
  SetBackupWord(8, 0);
  // Resets again because Start has already reset the board once; this way the program begins with
  // the backup words in place.
  board->Reset();
  for (int i = 0; i < 3; i++)
    board->RunFrame();

  const std::string saved = Save();
  for (int i = 0; i < 2; i++)
    board->RunFrame();
  // A copy is needed, since the board's own RAM is overwritten by the second run.
  std::vector<uint8_t> ramAfter(board->RAM(), board->RAM() + CModel3::kRAMSize);
  const uint32_t pcAfter = PPCGetPC();
  const uint32_t pulses = RAMWord(0x100C);
  // Pins the word to 516, so the comparison after loading cannot pass merely because the program
  // did nothing in both runs.
  EXPECT_EQ(4u * 129u, pulses);

  // Whatever happened since, the loaded state runs on to the same result.
  board->Reset();
  board->RunFrame();
  ASSERT_EQ(OK, Load(saved));
  for (int i = 0; i < 2; i++)
    board->RunFrame();
  EXPECT_EQ(pcAfter, PPCGetPC());
  EXPECT_EQ(pulses, RAMWord(0x100C));
  EXPECT_TRUE(std::equal(ramAfter.begin(), ramAfter.end(), board->RAM()));
}

// Gives each location its own value, saves, overwrites them all and loads, so a field left out of
// the state would still show the overwriting value.
TEST_F(BoardState, LoadRestoresTheBoardsOwnFields)
{
  Start("");
  board->Write32(0x100, 0x11111111);
  board->Write32(0xF00C0000, 0x22222222);
  board->Write32(0xF0180000, 0x33333333);
  board->Write8(0xF0100008, 0xF7);
  board->Write8(0xF0080004, 0x20);
  board->Write8(0xF0040000, 0x01);
  board->Write8(0xF004003C, 0x03);
  const std::string saved = Save();

  board->Write32(0x100, 0);
  board->Write32(0xF00C0000, 0);
  board->Write32(0xF0180000, 0);
  board->Write8(0xF0100008, 0xFF);
  board->Write8(0xF0080004, 0);
  board->Write8(0xF0040000, 0);
  board->Write8(0xF004003C, 0);

  ASSERT_EQ(OK, Load(saved));
  EXPECT_EQ(0x11111111u, board->Read32(0x100));
  EXPECT_EQ(0x22222222u, board->Read32(0xF00C0000));
  EXPECT_EQ(0x33333333u, board->Read32(0xF0180000));
  // The register reading back is not enough: the window pointer depends on it, so the load has to
  // select the bank again as well. Inverted, 0xF7 is 0x08, hence bank 8 below.
  EXPECT_EQ(0xF7u, board->GetCROMBankRegister());
  // Register 0xF7 selects bank 8, which mirrors bank 0 of a 16 MB ROM.
  EXPECT_EQ(board->BankedCROM() + 8 * CModel3::kCROMBankSize, board->CROMBankWindow());
  EXPECT_EQ(0x20, board->GetSoundControl());
  EXPECT_EQ(0x01, board->Read8(0xF0040000));
}

// Pins the order, names and sizes of the blocks, so a change to the file format shows up here even
// if saving and loading still agree with each other.
TEST_F(BoardState, BlockLayout)
{
  Start("");
  board->Write8(0xF0100008, 0xFE);
  board->Write8(0xF0080004, 0x24);
  const std::vector<Block> blocks = SplitBlocks(Save());
  std::vector<std::string> names;
  for (const Block &b : blocks)
    names.push_back(b.name);
  // A plain drive board (no drive board in the game) saves its block too.
  const std::vector<std::string> expected = { "Velmorante Save State", "Model 3", "PowerPC", "IRQ", "MPC10x",
                                              "53C810", "93C46", "Tile Generator", "Real3D", "Sound Board",
                                              "Sound Board 68K", "SCSP x 2", "DriveBoard.2", "JTAG" };
  EXPECT_EQ(expected, names);

  const Block &board3 = blocks[1];
  // Both strings are stored with their NUL, which sizeof counts: 12 + 8 + 18 puts the data at
  // offset 38.
  const size_t data = 12 + sizeof("Model 3") + sizeof("Src/Model3/Model3");
  ASSERT_EQ(data + 16 + 0x840000 + 1, board3.bytes.size());
  EXPECT_EQ(0xFEu, LE32(board3.bytes, data + 8));   // bank register
  EXPECT_EQ(0u, LE32(board3.bytes, data + 12));     // reserved word
  EXPECT_EQ(0x24, uint8_t(board3.bytes.back()));    // sound control
}

TEST_F(BoardState, MissingBoardBlockLoadsNothing)
{
  Start("");
  board->Write32(0x100, 0xABCDEF01);
  std::vector<Block> blocks = SplitBlocks(Save());
  // Index 0 is the file's own leading block, so index 1 is the board's.
  blocks.erase(blocks.begin() + 1);
  board->Write32(0x100, 0x12345678);
  board->IRQ().WriteEnableMask(0x33);

  CLogCapture log;
  EXPECT_EQ(FAIL, Load(JoinBlocks(blocks)));
  EXPECT_TRUE(HasLine(log.Errors(), "Unable to load Model 3 core state. Save state file is corrupt."));
  EXPECT_EQ(0x12345678u, board->Read32(0x100));
  EXPECT_EQ(0x33, board->IRQ().ReadEnableMask());
}

TEST_F(BoardState, ShortBoardBlockLoadsNothing)
{
  Start("");
  std::vector<Block> blocks = SplitBlocks(Save());
  Block &b = blocks[1];
  // Only the tail is lost and nearly all of the block can still be read, so the check of address
  // 0x100 shows that none of it was copied before the shortage was noticed.
  b.bytes.resize(b.bytes.size() - 100);
  SetLE32(b.bytes, 0, uint32_t(b.bytes.size()));
  board->Write32(0x100, 0x12345678);

  CLogCapture log;
  EXPECT_EQ(FAIL, Load(JoinBlocks(blocks)));
  EXPECT_EQ(1u, log.Errors().size());
  EXPECT_EQ(0x12345678u, board->Read32(0x100));
}

// A state that one component refuses, its block missing or cut short by a
// byte, is not loaded at all: that component reports its own line and every
// component, the board's own block included, keeps what it had (a save made
// afterwards is byte for byte the one made before). The blocks may come in
// any order.
TEST_F(BoardState, AStateThatOneComponentRefusesChangesNothing)
{
  Start("");
  board->Write32(0x100, 0xABCDEF01);
  board->IRQ().WriteEnableMask(0x21);
  std::vector<Block> saved = SplitBlocks(Save());
  // The leading block stays first and the rest are turned round, which puts the board's own block
  // last.
  std::reverse(saved.begin() + 1, saved.end());
  board->Write32(0x100, 0);
  board->IRQ().WriteEnableMask(0);

  const std::map<std::string, std::string> lines = {
    { "Model 3", "Unable to load Model 3 core state. Save state file is corrupt." },
    { "Real3D", "Unable to load Real3D GPU state. Save state file is corrupt." },
    { "IRQ", "Unable to load IRQ controller state. Save state file is corrupt." },
    { "PowerPC", "Unable to load PowerPC state. Save state file is corrupt." },
    { "Sound Board", "Unable to load sound board state. Save state file is corrupt." },
    { "Sound Board 68K", "Unable to load 68K state. Save state file is corrupt." },
    { "SCSP x 2", "Unable to load SCSP state. Save state file is corrupt." },
  };
  size_t named = 0;
  for (size_t refused = 1; refused < saved.size(); refused++)
  {
    ExpectRefusedWhole(saved, refused, lines);
    // Counts the refused blocks that had an expected line. The total must equal the size of the
    // map, so a key that matches no block fails the test instead of going unchecked.
    named += lines.count(saved[refused].name);
  }
  EXPECT_EQ(lines.size(), named);

  // The whole file loads.
  CLogCapture log;
  // Shows that the refusals above came from the damage and not from the reversed order.
  EXPECT_EQ(OK, Load(JoinBlocks(saved)));
  EXPECT_TRUE(log.Errors().empty());
  EXPECT_EQ(0xABCDEF01u, board->Read32(0x100));
  EXPECT_EQ(0x21, board->IRQ().ReadEnableMask());
}

// The same for the blocks of the drive boards and the Digital Sound Boards.
TEST_F(BoardState, ADaughterBoardThatRefusesItsStateChangesNothing)
{
  Start("");
  // Names found in a save without daughter boards; the loop below skips them, leaving the blocks
  // that the attached boards add.
  std::set<std::string> mainBoard;
  for (const Block &b : SplitBlocks(Save()))
    mainBoard.insert(b.name);
  mainBoard.erase("DriveBoard.2");  // an unattached drive board saves it too

  struct Case
  {
    const char *what;
    DriveBoardType driveBoard;
    const char *dsb;
  };
  const Case cases[] = {
    { "wheel board and DSB2", DriveBoardType::Wheel, "DSB2" },
    { "joystick board and DSB1", DriveBoardType::Joystick, "DSB1" },
    { "billboard", DriveBoardType::Billboard, "" },
    { "ski board", DriveBoardType::Ski, "" },
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.what);
    // Each case needs a new board, as the daughter boards are chosen by the game it loads. The
    // fixture's setup does not run again, so Init is called here.
    board = std::make_unique<CModel3>(config);
    ASSERT_EQ(OK, board->Init());
    ROMSet set = MakeROMSet({});
    set.rois["driveboard_program"] = MakeROM(std::vector<uint8_t>(0x10000, 0x00));
    if (*c.dsb != '\0')
      set.rois["mpeg_program"] = MakeROM(std::vector<uint8_t>(0x20000, 0x00));
    Game game = MakeGame();
    game.drive_board = c.driveBoard;
    game.mpeg_board = c.dsb;
    {
      TestSupport::CaptureFd out(1);
      ASSERT_EQ(OK, board->LoadGame(game, set));
    }
    board->AttachRenderers(&render2D, &render3D);
    board->Reset();
    board->RunFrame();
    const std::vector<Block> saved = SplitBlocks(Save());
    // Moves the machine on from the saved state, so that a partly loaded block would be noticed.
    board->RunFrame();

    size_t daughterBlocks = 0;
    for (size_t refused = 1; refused < saved.size(); refused++)
    {
      if (mainBoard.count(saved[refused].name))
        continue;
      ExpectRefusedWhole(saved, refused, {});
      daughterBlocks++;
    }
    // Guards against a loop that skipped every block and so tested nothing.
    EXPECT_GE(daughterBlocks, *c.dsb != '\0' ? 3u : 1u);
  }
}

TEST_F(BoardState, NVRAMRoundTrip)
{
  Start("");
  board->ClearNVRAM();
  EEPROMWriteWord(5, 0x1234);
  // Confirms that the write over the serial lines worked, so a later mismatch points to saving or
  // loading.
  ASSERT_EQ(0x1234, board->EEPROM().GetWord(5));
  board->Write32(0xF00C0100, 0xFEEDFACE);
  const std::string saved = SaveNVRAM();
  const std::vector<Block> blocks = SplitBlocks(saved);
  ASSERT_EQ(3u, blocks.size());
  EXPECT_EQ("93C46", blocks[1].name);
  EXPECT_EQ("Backup RAM", blocks[2].name);

  // Clearing sets backup RAM to zero and EEPROM words to 0xFFFF, neither of which matches the
  // saved values.
  board->ClearNVRAM();
  EXPECT_EQ(0u, board->Read32(0xF00C0100));
  for (unsigned i = 0; i < C93C46::kNumWords; i++)
    EXPECT_EQ(0xFFFF, board->EEPROM().GetWord(i));

  ASSERT_EQ(OK, LoadNVRAM(saved));
  EXPECT_EQ(0xFEEDFACEu, board->Read32(0xF00C0100));
  EXPECT_EQ(0x1234, board->EEPROM().GetWord(5));
  // The NVRAM survives a reset.
  board->Reset();
  EXPECT_EQ(0xFEEDFACEu, board->Read32(0xF00C0100));
  EXPECT_EQ(0x1234, board->EEPROM().GetWord(5));
}

// The blocks are loaded independently here: the call fails for want of the backup RAM, which keeps
// its current contents, yet the EEPROM word comes back from the file.
TEST_F(BoardState, NVRAMWithoutBackupRAM)
{
  Start("");
  board->ClearNVRAM();
  EEPROMWriteWord(9, 0x5678);
  std::vector<Block> blocks = SplitBlocks(SaveNVRAM());
  blocks.pop_back();
  board->ClearNVRAM();
  board->Write32(0xF00C0000, 0x01020304);

  CLogCapture log;
  EXPECT_EQ(FAIL, LoadNVRAM(JoinBlocks(blocks)));
  EXPECT_TRUE(HasLine(log.Errors(), "Unable to load Model 3 backup RAM. NVRAM file is corrupt."));
  EXPECT_EQ(0x5678, board->EEPROM().GetWord(9));
  EXPECT_EQ(0x01020304u, board->Read32(0xF00C0000));
}

TEST_F(BoardState, ShortBackupRAMBlockLeavesTheRAMAlone)
{
  Start("");
  board->Write32(0xF00C0000, 0xAAAAAAAA);
  std::vector<Block> blocks = SplitBlocks(SaveNVRAM());
  Block &b = blocks.back();
  // Drops one 32-bit word from the end. The first word is still present in the block, so finding
  // 0xBBBBBBBB there shows that nothing was copied.
  b.bytes.resize(b.bytes.size() - 4);
  SetLE32(b.bytes, 0, uint32_t(b.bytes.size()));
  board->Write32(0xF00C0000, 0xBBBBBBBB);

  CLogCapture log;
  EXPECT_EQ(FAIL, LoadNVRAM(JoinBlocks(blocks)));
  EXPECT_EQ(0xBBBBBBBBu, board->Read32(0xF00C0000));
}

// A state saved while instructions in RAM were decoded loads over different
// instructions there and runs the saved ones, on to the same machine as a
// run from the save.
TEST_F(BoardState, LoadRunsTheSavedInstructionsNotTheDecodedOnes)
{
  Start("");
  board->Write32(0x1000, 0x38630001);   // addi r3,r3,1
  board->Write32(0x1004, 0x4BFFFFFC);   // b 0x1000
  PPCWriteMSR(0);
  PPCWriteGPR(3, 0);
  ppcState.npc = 0x1000;
  // The two instructions form an endless loop that adds 1 to r3 on each pass, so 10 steps leave r3
  // at 5 in the saved state, with the loop already decoded.
  PPCExecute(10);
  const std::string saved = Save();
  PPCExecute(100);
  const uint32_t r3After = PPCReadGPR(3);
  const uint32_t pcAfter = PPCGetPC();
  // 110 steps in all, two to a pass, make 55 additions.
  EXPECT_EQ(55u, r3After);

  // Different code runs (and is decoded) at the same place.
  board->Write32(0x1000, 0x38630010);   // addi r3,r3,16
  ppcState.npc = 0x1000;
  PPCExecute(10);

  ASSERT_EQ(OK, Load(saved));
  // From the saved r3 of 5, fifty passes must reach 55 again. Had the decoded addi of 16 still
  // been in use, r3 would end at 5 + 50 * 16 = 805.
  PPCExecute(100);
  EXPECT_EQ(r3After, PPCReadGPR(3));
  EXPECT_EQ(pcAfter, PPCGetPC());
}

// The board object: Init, ROM placement and byte order, the stepping table,
// the game information, Reset, the attach operations and the board's PCI
// configuration space.

#include "Model3/Board/BoardTestSupport.h"

#include "CPU/PowerPC/PPC.h"
#include "Util/TestSupport.h"

#include <algorithm>

using namespace BoardTest;

namespace
{
  // Copies the bytes instead of casting the pointer, so any offset is allowed. The result is in
  // the host's byte order, which lets the tests tell swapped regions from unswapped ones.
  uint32_t HostWord(const uint8_t *p)
  {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }

  uint16_t HostHalf(const uint8_t *p)
  {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
  }

  // Compares whole lines, so a message must match to the last character, including its newline if
  // it has one.
  bool HasLine(const std::vector<std::string> &lines, const std::string &text)
  {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  }

  // Adds nothing to the fixture, and in particular loads no game: loading is what is tested, so
  // each test calls Start or LoadGame itself, or works on the board as it is before a load.
  class BoardLoad : public BoardFixture
  {
  };
}

TEST_F(BoardLoad, InitSetsRegionsAndBank)
{
  ASSERT_NE(nullptr, board->RAM());
  EXPECT_EQ(board->RAM() + CModel3::kCROMOffset, board->CROM());
  EXPECT_EQ(board->RAM() + CModel3::kNetRAMOffset, board->NetRAM());
  EXPECT_EQ(board->RAM() + CModel3::kBackupRAMOffset, board->BackupRAM());
  // The bank number is stored inverted, so 0xFF means bank 0.
  EXPECT_EQ(0xFFu, board->GetCROMBankRegister());
  EXPECT_EQ(board->BankedCROM(), board->CROMBankWindow());
  // The pool is zero.
  EXPECT_EQ(0u, HostWord(board->NetRAM() + CModel3::kNetRAMSize - 4));
  EXPECT_EQ(0u, HostWord(board->RAM()));
}

TEST_F(BoardLoad, CROMPlacementAndByteOrder)
{
  Start("");
  // A 8 MB "crom" fills the fixed part alone, in host order.
  EXPECT_EQ(0xC0DE0000u, board->Read32(0xFF800000));
  EXPECT_EQ(0xC0DE0000u, HostWord(board->CROM()));
  // The 16 MB banked CROM is seen in banks 0-1 and again in 8-9.
  EXPECT_EQ(0xBA000000u, HostWord(board->BankedCROM()));
  // A bank is 0x800000 bytes long, so this is byte 20 of bank 1, its word number 5.
  EXPECT_EQ(0xBA100005u, HostWord(board->BankedCROM() + 0x800000 + 20));
  EXPECT_EQ(0xBA000000u, HostWord(board->BankedCROM() + 8 * 0x800000));
  EXPECT_EQ(0xBA100000u, HostWord(board->BankedCROM() + 9 * 0x800000));
  // 16 MB fill two banks only; bank 2 is neither filled nor mirrored and stays zero.
  EXPECT_EQ(0u, HostWord(board->BankedCROM() + 2 * 0x800000));
}

TEST_F(BoardLoad, SmallCROMSitsAtTheTopWithBankedCROMBelow)
{
  ROMSet set;
  set.rois["crom"] = TaggedROM(0x200000, 0xC0000000);
  set.rois["banked_crom"] = TaggedROM(0x1000000, 0xBB000000);
  ASSERT_EQ(OK, board->LoadGame(MakeGame(), set));
  // Fixed offsets 0 to 6 MB: the banked CROM's first 6 MB.
  EXPECT_EQ(0xBB000000u, board->Read32(0xFF800000));
  // The last word before the 6 MB mark. 0xFFDFFFFC - 0xFF800000 is 0x5FFFFC, so the word's tag
  // carries the index 0x5FFFFC / 4 = 0x17FFFF.
  EXPECT_EQ(0xBB000000u | (0x5FFFFC / 4), board->Read32(0xFFDFFFFC));
  // Fixed offsets 6 MB to 8 MB: "crom".
  EXPECT_EQ(0xC0000000u, board->Read32(0xFFE00000));
  EXPECT_EQ(0xC0000000u | (0x1FFFFC / 4), board->Read32(0xFFFFFFFC));
}

TEST_F(BoardLoad, OversizedCROMIsRefused)
{
  CLogCapture log;
  ROMSet set;
  // One word more than the 8 MB of the fixed part.
  set.rois["crom"] = TaggedROM(0x800004, 0xC0000000);
  EXPECT_EQ(FAIL, board->LoadGame(MakeGame(), set));
  ASSERT_EQ(1u, log.Errors().size());
  EXPECT_NE(std::string::npos, log.Errors()[0].find("CROM region"));
  // Nothing was written into the pool.
  EXPECT_EQ(0u, HostWord(board->CROM()));
  // A CROM image is placed so that it ends at the top of its region. This one would start 4 bytes
  // below the region, so the word in front of it has to be checked too.
  EXPECT_EQ(0u, HostWord(board->CROM() - 4));
  EXPECT_TRUE(board->GetGame().name.empty());
}

TEST_F(BoardLoad, VROMAndSampleROMMirroring)
{
  ROMSet set;
  set.rois["crom"] = TaggedROM(0x100000, 0xC0000000);
  set.rois["vrom"] = TaggedROM(0x100000, 0x56000000);
  set.rois["sound_samples"] = MakeROM({ 0x12, 0x34, 0x56, 0x78 });
  set.rois["sound_program"] = MakeROM({ 0xAB, 0xCD });
  // Region names and accessors differ: "mpeg_program" is read back through DSBROM and "mpeg_music"
  // through MPEGROM.
  set.rois["mpeg_program"] = MakeROM({ 1, 2, 3, 4 });
  set.rois["mpeg_music"] = MakeROM({ 5, 6 });
  set.rois["driveboard_program"] = MakeROM({ 7, 8 });
  ASSERT_EQ(OK, board->LoadGame(MakeGame(), set));

  // A small VROM is seen at VROM offsets 0 and 32 MB, not byte-swapped.
  EXPECT_EQ(0x56, board->VROM()[0]);
  EXPECT_EQ(0x56, board->VROM()[0x2000000]);
  // Word 1 of the image is 0x56000001. Its lowest byte is still at byte 7, which shows that the
  // bytes keep the order of the ROM.
  EXPECT_EQ(0x01, board->VROM()[0x2000000 + 7]);

  // Sound ROMs as host-order 16-bit words, samples mirrored at 8 MB.
  EXPECT_EQ(0x1234, HostHalf(board->SampleROM()));
  EXPECT_EQ(0x5678, HostHalf(board->SampleROM() + 2));
  EXPECT_EQ(0x1234, HostHalf(board->SampleROM() + 0x800000));
  EXPECT_EQ(0xABCD, HostHalf(board->SoundROM()));

  // The other regions are copied as they are.
  EXPECT_EQ(3, board->DSBROM()[2]);
  EXPECT_EQ(6, board->MPEGROM()[1]);
  EXPECT_EQ(8, board->DriveROM()[1]);
}

TEST_F(BoardLoad, LargeVROMFillsOnce)
{
  ROMSet set;
  set.rois["crom"] = TaggedROM(0x100000, 0xC0000000);
  // One word longer than 32 MB, so the image itself reaches into the area where a smaller one is
  // mirrored.
  set.rois["vrom"] = TaggedROM(0x2000004, 0x56000000);
  ASSERT_EQ(OK, board->LoadGame(MakeGame(), set));
  // Its word at 32 MB is its own, and nothing is mirrored after it.
  EXPECT_EQ(0x56, board->VROM()[0x2000000]);
  // The word at 32 MB has the index 0x2000000 / 4 = 0x800000, so it is 0x56800000 and its second
  // byte is 0x80. A mirrored copy of word 0 would give 0x00 here.
  EXPECT_EQ(0x80, board->VROM()[0x2000001]);
  EXPECT_EQ(0x00, board->VROM()[0x2000004]);
}

TEST_F(BoardLoad, PatchesApplyInTheROMSetsByteOrder)
{
  ROMSet set;
  ROM crom = TaggedROM(0x800000, 0);
  // Offset, value and width in bits. Without the patch this word would hold its index, 4. It must
  // read back as 0x11223344 through the PowerPC's window, so the patch has to go in before the
  // image is put into host order.
  crom.patches.push_back({ 0x10, 0x11223344, 32 });
  set.rois["crom"] = crom;
  ASSERT_EQ(OK, board->LoadGame(MakeGame(), set));
  EXPECT_EQ(0x11223344u, board->Read32(0xFF800010));
}

// The stepping sets the bridge model, the clock multiplier and the Real3D identity; a bridge named
// by the game replaces only the model. "1.5" gives an MPC105, and with "MPC106" the multiplier
// stays 3 and the step 0x15.
TEST_F(BoardLoad, SteppingTable)
{
  struct Case
  {
    const char *stepping;
    const char *bridge;
    uint32_t model;
    int multiplier;
    uint32_t step;
    uint32_t real3dID;
  };
  const Case cases[] = {
    { "2.0", "", 0x106, 5, 0x20, 0x178611DB },
    { "2.1", "", 0x106, 5, 0x21, 0x178611DB },
    { "2.0", "MPC105", 0x105, 5, 0x20, 0x178611DB },
    { "1.5", "", 0x105, 3, 0x15, 0x16C311DB },
    { "1.5", "MPC106", 0x106, 3, 0x15, 0x16C311DB },
    { "1.0", "", 0x105, 2, 0x10, 0x16C311DB },
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(std::string(c.stepping) + " " + c.bridge);
    CModel3 local(config);
    ASSERT_EQ(OK, local.Init());
    Game game = MakeGame(c.stepping);
    game.pci_bridge = c.bridge;
    ASSERT_EQ(OK, local.LoadGame(game, SmallROMSet()));
    EXPECT_EQ(c.model, local.PCIBridge().GetModel());
    // The multiplier belongs to the processor and not to a board object, so it reflects the board
    // that loaded last.
    EXPECT_EQ(c.multiplier, PPCGetMultiplier());
    EXPECT_EQ(c.step, local.Real3D().GetStep());
    EXPECT_EQ(c.real3dID, local.Real3D().GetPCIIdentifier());
    EXPECT_EQ(c.stepping, local.GetGame().stepping);
  }
}

// The load still succeeds; the bad text only costs an error line. Stepping 1.5 is used because its
// own bridge is the MPC105.
TEST_F(BoardLoad, UnknownBridgeTextKeepsTheSteppingsBridge)
{
  CLogCapture log;
  Game game = MakeGame("1.5");
  game.pci_bridge = "MPC999";
  ASSERT_EQ(OK, board->LoadGame(game, MakeROMSet({})));
  EXPECT_EQ(0x105u, board->PCIBridge().GetModel());
  EXPECT_TRUE(HasLine(log.Errors(),
                      "Unknown PCI bridge specified in ROM set definition file (MPC999). Defaulting to MPC105."));
}

TEST_F(BoardLoad, GameReal3DIdentifierWins)
{
  Game game = MakeGame("1.0");
  game.real3d_pci_id = 0x12345678;
  ASSERT_EQ(OK, board->LoadGame(game, MakeROMSet({})));
  // Stepping 1.0 alone would give 0x16C311DB.
  EXPECT_EQ(0x12345678u, board->Real3D().GetPCIIdentifier());
}

TEST_F(BoardLoad, UnknownSteppingFailsAfterTheROMsWereCopied)
{
  CLogCapture log;
  EXPECT_EQ(FAIL, board->LoadGame(MakeGame("3.0"), MakeROMSet({})));
  EXPECT_TRUE(HasLine(log.Errors(), "Cannot configure Model 3 because game uses unrecognized stepping (3.0)."));
  EXPECT_EQ(0xC0DE0000u, HostWord(board->CROM()));
  // The game is stored only by a load that succeeds, so the name stays empty although the ROM data
  // is already in the pool.
  EXPECT_TRUE(board->GetGame().name.empty());
}

TEST_F(BoardLoad, PrintsTheGameInformation)
{
  Game game = MakeGame("1.5");
  game.version = "Rev. B";
  game.netboard = true;
  // The capture has to start before the load, which prints the text to standard output.
  TestSupport::CaptureFd out(1);
  ASSERT_EQ(OK, board->LoadGame(game, MakeROMSet({})));
  EXPECT_EQ("    Title:          Test Game (Rev. B)\n"
            "    ROM Set:        testgame\n"
            "    Developer:      Tester\n"
            "    Year:           1999\n"
            "    Stepping:       1.5\n"
            "    Extra Hardware: Net Board\n"
            "\n",
            out.Text());
  EXPECT_EQ("testgame", board->GetGame().name);
}

TEST_F(BoardLoad, NoExtraHardwareLine)
{
  TestSupport::CaptureFd out(1);
  ASSERT_EQ(OK, board->LoadGame(MakeGame(), MakeROMSet({})));
  const std::string text = out.Text();
  EXPECT_EQ(std::string::npos, text.find("Extra Hardware"));
  // With no version given, the title line has no brackets either.
  EXPECT_NE(std::string::npos, text.find("    Title:          Test Game\n"));
}

// LoadGame needs Init first. Without it the load fails with one error line.
TEST_F(BoardLoad, LoadGameBeforeInitFails)
{
  CLogCapture log;
  CModel3 local(config);
  EXPECT_EQ(FAIL, local.LoadGame(MakeGame(), MakeROMSet({})));
  EXPECT_EQ(1u, log.Errors().size());
}

TEST_F(BoardLoad, ResetClearsRAMAndLatchesAndKeepsNVRAM)
{
  Start("");
  board->Write32(0x100, 0x12345678);
  board->Write32(0xF00C0000, 0xBEEFBEEF);
  board->Write32(0xF0180000, 0x0BADF00D);
  // Selects bank 8, which mirrors bank 0 in this ROM set. The data read would be the same before
  // and after the reset, so the check below compares the window's pointer instead.
  board->Write8(0xF0100008, 0xF7);
  board->Write8(0xF0080004, 0x20);
  board->Write8(0xF0040000, 0x01);
  board->Write8(0xF004003C, 0x05);
  board->Write8(0xF0040014, 0xFC);
  board->HandOverFrame();
  ASSERT_TRUE(board->FrameReady());

  board->Reset();
  EXPECT_EQ(0u, board->Read32(0x100));
  EXPECT_EQ(0xFFu, board->GetCROMBankRegister());
  EXPECT_EQ(board->BankedCROM(), board->CROMBankWindow());
  EXPECT_EQ(0u, board->GetSoundControl());
  EXPECT_EQ(0x00, board->Read8(0xF0040000));
  EXPECT_FALSE(board->FrameReady());
  // Kept: the backup RAM, the second RAM and the lamp byte.
  EXPECT_EQ(0xBEEFBEEFu, board->Read32(0xF00C0000));
  EXPECT_EQ(0x0BADF00Du, board->Read32(0xF0180000));
  EXPECT_EQ(0xFC, board->Read8(0xF0040014));
}

TEST_F(BoardLoad, AttachOutputsHandsOverTheGame)
{
  Start("");
  RecordingOutputs outputs;
  board->AttachOutputs(&outputs);
  EXPECT_EQ(1, outputs.attachedCalls);
  EXPECT_EQ("testgame", outputs.GetGame().name);
}

TEST_F(BoardLoad, AttachRenderersConnectsBothDevices)
{
  Start("");
  EXPECT_EQ(board->Real3D().TextureSheet(), render3D.textureRAM);
  // The renderer gets the board's own VROM pointer, viewed as 32-bit words, and not a copy.
  EXPECT_EQ(reinterpret_cast<const uint32_t *>(board->VROM()), render3D.vrom);
  EXPECT_NE(nullptr, render2D.vram);
}

// Device 16 answers a 32-bit read of register 0 with its identifier. The other reads tried here
// return 0, and a write shows up in the debug log. No game has to be loaded for this.
TEST_F(BoardLoad, PCIConfigurationSpace)
{
  CLogCapture log;
  EXPECT_EQ(0x182711DBu, board->PCIConfigRead(16, 0, 32, 0));
  EXPECT_EQ(0u, board->PCIConfigRead(16, 0, 16, 0));
  EXPECT_TRUE(HasLine(log.Debug(), "Model 3: 16-bit PCI read request for reg=00\n"));
  EXPECT_EQ(0u, board->PCIConfigRead(16, 4, 32, 0));
  board->PCIConfigWrite(16, 4, 32, 0, 0x12345678);
  EXPECT_TRUE(HasLine(log.Debug(), "Model 3: PCI 32-bit write request for device=16, reg=04, data=12345678\n"));
}

TEST_F(BoardLoad, DestructorLogsAndDetachesTheProcessor)
{
  // The capture must exist before the board is destroyed, since the line comes from the
  // destructor.
  CLogCapture log;
  Start("");
  board.reset();
  EXPECT_TRUE(HasLine(log.Debug(), "Destroyed Model 3\n"));
}

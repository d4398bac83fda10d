// The PowerPC's memory map: each window and register by every width, the
// split and unmapped accesses, and a program that reaches them through the
// PowerPC's own loads and stores.

#include "Model3/Board/BoardTestSupport.h"

#include "CPU/PowerPC/PPCInternal.h"

#include "Util/TestSupport.h"

#include <algorithm>

using namespace BoardTest;

namespace
{
  // Used with the prefix "PC=" to count the accesses that the board reports in its debug log.
  size_t CountStarting(const std::vector<std::string> &lines, const std::string &prefix)
  {
    return size_t(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string &l) { return l.compare(0, prefix.size(), prefix) == 0; }));
  }

  size_t CountContaining(const std::vector<std::string> &lines, const std::string &text)
  {
    return size_t(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string &l) { return l.find(text) != std::string::npos; }));
  }

  // Returns the word as the Real3D device holds it, in host order. Values written by the PowerPC
  // therefore appear with their bytes reversed.
  uint32_t LiveWord(const CReal3D &gpu, Real3DRegion region, uint32_t offset)
  {
    uint32_t v;
    std::memcpy(&v, gpu.LiveMemory(region) + offset, 4);
    return v;
  }

  class BoardMemory : public BoardFixture
  {
  protected:
    // The base class must run first, since it creates the board that Start loads a game into.
    void SetUp() override
    {
      BoardFixture::SetUp();
      Start("");
    }
  };
}

// The PowerPC is big-endian: the byte at the lowest address is the top byte of the word. The
// writes of two, one and one bytes must therefore join into 0x55667788, and a 64-bit access keeps
// its high word at the lower address.
TEST_F(BoardMemory, RAMByEveryWidth)
{
  board->Write32(0x100, 0x11223344);
  EXPECT_EQ(0x11, board->Read8(0x100));
  EXPECT_EQ(0x44, board->Read8(0x103));
  EXPECT_EQ(0x3344, board->Read16(0x102));
  EXPECT_EQ(0x11223344u, RAMWord(0x100));

  board->Write16(0x104, 0x5566);
  board->Write8(0x106, 0x77);
  board->Write8(0x107, 0x88);
  EXPECT_EQ(0x55667788u, board->Read32(0x104));
  EXPECT_EQ(0x1122334455667788ull, board->Read64(0x100));

  board->Write64(0x200, 0x0102030405060708ull);
  EXPECT_EQ(0x01020304u, board->Read32(0x200));
  EXPECT_EQ(0x05060708u, board->Read32(0x204));
}

TEST_F(BoardMemory, SplitAccesses)
{
  board->Write32(0x100, 0x11223344);
  board->Write32(0x104, 0x55667788);
  // Odd 16-bit reads combine two bytes; a misaligned 32-bit read two halves.
  EXPECT_EQ(0x2233, board->Read16(0x101));
  EXPECT_EQ(0x33445566u, board->Read32(0x102));
  EXPECT_EQ(0x22334455u, board->Read32(0x101));
  // Two misaligned 32-bit reads: 0x33445566 from 0x102 and 0x77880000 from 0x106, whose last two
  // bytes come from RAM that is still zero.
  EXPECT_EQ(0x3344556677880000ull, board->Read64(0x102));

  board->Write16(0x201, 0xAABB);
  // The two bytes land at 0x201 and 0x202, and their neighbours in the word must stay untouched.
  EXPECT_EQ(0x00AABB00u, board->Read32(0x200));
  board->Write32(0x302, 0xCCDDEEFF);
  EXPECT_EQ(0x0000CCDDu, board->Read32(0x300));
  EXPECT_EQ(0xEEFF0000u, board->Read32(0x304));
}

// RAM ends at 8 MB, so the high half of the read comes from the last RAM word and the low half
// from 0x800000, which reads all ones. The single printed line shows that only the second half
// left RAM.
TEST_F(BoardMemory, RAMEdgeSplitsIntoTheUnmappedSpace)
{
  board->Write32(0x7FFFFC, 0xDEADBEEF);
  TestSupport::CaptureFd out(1);
  EXPECT_EQ(0xDEADBEEFFFFFFFFFull, board->Read64(0x7FFFFC));
  EXPECT_EQ("CMODEL3 : unknown R32 : 0\n", out.Text());
}

TEST_F(BoardMemory, CROMAndBanks)
{
  EXPECT_EQ(0xC0DE0000u, board->Read32(0xFF800000));
  EXPECT_EQ(0xC0DE, board->Read16(0xFF800000));
  EXPECT_EQ(0xC0, board->Read8(0xFF800000));
  // Bank 0 after reset.
  EXPECT_EQ(0xBA000001u, board->Read32(0xFF000004));

  struct Case
  {
    uint8_t reg;
    uint32_t firstWord;
  };
  // The register holds the bank number inverted: 0xFE is bank 1, 0xF7 bank 8 and 0xF6 bank 9, the
  // last two mirroring banks 0 and 1. 0xFD is bank 2, which the 16 MB ROM does not reach, so it
  // reads zero.
  const Case cases[] = { { 0xFE, 0xBA100000 }, { 0xF7, 0xBA000000 }, { 0xF6, 0xBA100000 }, { 0xFD, 0 } };
  for (const Case &c : cases)
  {
    board->Write8(0xF0100008, c.reg);
    EXPECT_EQ(c.reg, board->Read8(0xF0100008));
    EXPECT_EQ(c.firstWord, board->Read32(0xFF000000)) << std::hex << int(c.reg);
  }
  // The fixed part does not follow the bank.
  EXPECT_EQ(0xC0DE0000u, board->Read32(0xFF800000));

  // CROM writes are dropped.
  board->Write32(0xFF800000, 0);
  EXPECT_EQ(0xC0DE0000u, board->Read32(0xFF800000));
}

TEST_F(BoardMemory, ControlRegisters)
{
  EXPECT_EQ(0xFF, board->Read8(0xF0100008));
  board->Write8(0xF0100014, 0x42);
  EXPECT_EQ(0x42, board->Read8(0xF0100014));
  // Only the first of the four bytes is a register; the other three read 0xFF.
  EXPECT_EQ(0x42FFFFFFu, board->Read32(0xF0100014));

  board->IRQ().Assert(0x42);
  EXPECT_EQ(0x42, board->Read8(0xF0100018));
  // Writing a bit to this register clears that pending interrupt: 0x42 without 0x02 leaves 0x40.
  board->Write8(0xF0100018, 0x02);
  EXPECT_EQ(0x40, board->Read8(0xF0100018));

  // A 32-bit write reaches the four registers, most significant byte first.
  board->Write32(0xF0100014, 0x0BFFFFFF);
  // The mask takes the top byte, 0x0B. The three 0xFF bytes go to the addresses after it and must
  // not disturb it.
  EXPECT_EQ(0x0B, board->IRQ().ReadEnableMask());
  EXPECT_EQ(0xFF, board->Read8(0xF0100020));
  EXPECT_EQ(0xFF, board->Read8(0xF010000C));
}

TEST_F(BoardMemory, SoundPortAndRTC)
{
  EXPECT_EQ(0x83, board->Read8(0xF0080004));
  EXPECT_EQ(0x00, board->Read8(0xF0080000));
  board->Write8(0xF0080004, 0x20);
  EXPECT_EQ(0x20, board->GetSoundControl());
  board->Write8(0xF0080008, 0x55);
  // A write to the port at offset 8 must leave the control byte at offset 4 alone.
  EXPECT_EQ(0x20, board->GetSoundControl());

  const uint32_t word = board->Read32(0xF0140000);
  EXPECT_EQ(0x00030000u, word & 0x00FFFFFF);
  // The top byte is a digit of the current time, so only its range can be checked; the other three
  // bytes are fixed.
  EXPECT_LE(word >> 24, 9u);
  EXPECT_EQ(3, board->Read8(0xF0140001));
  EXPECT_EQ(0, board->Read8(0xF0140002));
  EXPECT_EQ(0, board->Read8(0xF0140003));
  EXPECT_LE(board->Read8(0xF0140004), 9);
}

TEST_F(BoardMemory, BackupAndSecondRAM)
{
  board->Write32(0xF00C0010, 0xCAFEF00D);
  EXPECT_EQ(0xCAFEF00Du, board->Read32(0xF00C0010));
  EXPECT_EQ(0xF00D, board->Read16(0xF00C0012));
  EXPECT_EQ(0xCA, board->Read8(0xF00C0010));
  board->Write8(0xF00C0011, 0x11);
  board->Write16(0xF00C0012, 0x2233);
  EXPECT_EQ(0xCA112233u, board->Read32(0xF00C0010));
  // Both sub-windows 0x0C and 0x0D, and the top byte 0xFE.
  board->Write32(0xF00DFFFC, 0x01020304);
  EXPECT_EQ(0x01020304u, board->Read32(0xFE0DFFFC));

  board->Write32(0xF0180000, 0x5A5AA5A5);
  EXPECT_EQ(0x5A5AA5A5u, board->Read32(0xFE180000));
  board->Write32(0xF019FFFC, 0x0F0F0F0F);
  EXPECT_EQ(0x0F0F0F0Fu, board->Read32(0xF019FFFC));
  uint32_t host;
  std::memcpy(&host, board->SecondRAM(), 4);
  // This RAM keeps its words in host order, so a plain copy gives the value that was written.
  EXPECT_EQ(0x5A5AA5A5u, host);
  // The second RAM answers 32-bit accesses only.
  CLogCapture log;
  EXPECT_EQ(0xFFFF, board->Read16(0xF0180000));
  EXPECT_TRUE(MessageBoxes::shown.empty());
  EXPECT_EQ(1u, CountStarting(log.Debug(), "PC="));
}

TEST_F(BoardMemory, PCIBridgePorts)
{
  // Device 16, register 0: the address as the PowerPC writes it.
  board->Write32(0xF0800CF8, 0x00800080);
  EXPECT_EQ(0x182711DBu, board->Read32(0xF0C00CFC));
  // Device 13: the Real3D device, whose answer passes unchanged.
  board->Write32(0xFEC00000, 0x00680080);
  // The expected value is fetched from the device directly, so the test does not depend on which
  // identifier the game's stepping selects.
  const uint32_t real3d = board->Real3D().PCIConfigRead(13, 0, 32, 0);
  EXPECT_EQ(real3d, board->Read32(0xFEE00000));
  EXPECT_EQ(real3d, board->Read32(0xFEEF0000));

  CLogCapture log;
  // Reversed, this is 0x80008004: device 16, register 4.
  board->Write32(0xF0800CF8, 0x04800080);
  board->Write32(0xF0C00CF8, 0x12345678);
  EXPECT_EQ(1u, CountContaining(log.Debug(), "Model 3: PCI 32-bit write request for device=16"));
  EXPECT_EQ(1u, CountContaining(log.Debug(), "data=12345678"));
  board->Write16(0xF0C00CFE, 0x9ABC);
  EXPECT_EQ(1u, CountContaining(log.Debug(), "Model 3: PCI 16-bit write request for device=16"));
  EXPECT_EQ(1u, CountContaining(log.Debug(), "data=00009ABC"));
  // Every system-area write ends with its width's line.
  EXPECT_EQ(1u, CountContaining(log.Debug(), "\twrite16 : F0C00CFE=9ABC\n"));
  EXPECT_EQ(2u, CountContaining(log.Debug(), "\twrite32: F0"));
}

TEST_F(BoardMemory, PCIBridgeRegisters)
{
  board->Write8(0xF80000A8, 0x12);
  EXPECT_EQ(0x12, board->PCIBridge().GetRegister(0xA8));
  board->Write16(0xF80000AA, 0x3456);
  // Wider writes are split into bytes, the most significant one going to the lowest register.
  EXPECT_EQ(0x34, board->PCIBridge().GetRegister(0xAA));
  EXPECT_EQ(0x56, board->PCIBridge().GetRegister(0xAB));
  board->Write32(0xF80000AC, 0x789ABCDE);
  EXPECT_EQ(0x78, board->PCIBridge().GetRegister(0xAC));
  EXPECT_EQ(0xDE, board->PCIBridge().GetRegister(0xAF));
}

TEST_F(BoardMemory, Real3DWindows)
{
  CReal3D &gpu = board->Real3D();
  board->Write32(0x8C000010, 0x11223344);
  // The device's memory is little-endian, so the board reverses the bytes of each word on its way
  // there.
  EXPECT_EQ(0x44332211u, LiveWord(gpu, Real3DRegion::CullingRAMLow, 0x10));
  board->Write32(0x8E000020, 0x55667788);
  EXPECT_EQ(0x88776655u, LiveWord(gpu, Real3DRegion::CullingRAMHigh, 0x20));
  board->Write32(0x98000030, 0x99AABBCC);
  EXPECT_EQ(0xCCBBAA99u, LiveWord(gpu, Real3DRegion::PolygonRAM, 0x30));

  board->Write32(0x94000000, 0x01000000);
  EXPECT_EQ(1u, gpu.FIFOCount());
  EXPECT_EQ(0x00000001u, gpu.FIFO()[0]);
  board->Write32(0x88000000, 0xDEADBEEF);
  // The write itself raises the flag.
  EXPECT_TRUE(gpu.FlushWritten());

  const uint32_t status = __builtin_bswap32(gpu.ReadRegister(0));
  // The register window reverses the bytes on reads as well.
  EXPECT_EQ(status, board->Read32(0x84000000));

  CLogCapture log;
  board->Write32(0x9C000000, 0x12345678);
  // This window accepts the write without a debug line, unlike an address that belongs to no
  // device.
  EXPECT_TRUE(log.Debug().empty());
}

TEST_F(BoardMemory, Real3DDMACopiesOverTheBoardsBus)
{
  for (uint32_t i = 0; i < 4; i++)
    board->Write32(0x1000 + 4 * i, 0xA0000000 + i);
  // The DMA registers are little-endian, hence the swaps: source, destination, then the length in
  // words. The length has to come last, because writing it starts the copy. The data itself
  // arrives in its original byte order.
  board->Write32(0xC2000000, __builtin_bswap32(0x1000));
  board->Write32(0xC2000004, __builtin_bswap32(0x2000));
  board->Write32(0xC2000008, __builtin_bswap32(4));
  for (uint32_t i = 0; i < 4; i++)
    EXPECT_EQ(0xA0000000 + i, board->Read32(0x2000 + 4 * i));
  board->Write8(0xC200000E, 0x5A);
  EXPECT_EQ(0x5A, board->Read8(0xC200000E));
}

TEST_F(BoardMemory, SCSIRegisters)
{
  board->Write32(0xC100001C, 0x11223344);
  EXPECT_EQ(0x11223344u, board->Read32(0xC100001C));
  EXPECT_EQ(0x22, board->Read8(0xC100001D));
  // The windows at 0xC1 and 0xF9 lead to the same registers, so a value written through one can be
  // read through the other.
  EXPECT_EQ(0x11223344u, board->Read32(0xF900001C));
  board->Write8(0xF900001F, 0x99);
  EXPECT_EQ(0x99, board->Read8(0xC100001F));
}

TEST_F(BoardMemory, TileGenerator)
{
  board->Write32(0xF1000000, 0xAABBCCDD);
  EXPECT_EQ(0xAA, board->Read8(0xF1000000));
  EXPECT_EQ(0xCCDD, board->Read16(0xF1000002));
  EXPECT_EQ(0xAABBCCDDu, board->Read32(0xF1000000));
  // The tile generator holds the word with its bytes reversed, while the PowerPC reads back
  // exactly what it wrote.
  EXPECT_EQ(0xDDCCBBAAu, board->TileGen().ReadRAM32(0));
  board->Write8(0xF1000005, 0x12);
  board->Write16(0xF1000006, 0x3456);
  // Byte 4 was never written and stays 0; the byte 0x12 and the half word 0x3456 fill the rest.
  EXPECT_EQ(0x00123456u, board->Read32(0xF1000004));
  // Palette RAM lies inside the VRAM window.
  board->Write32(0xF111FFFC, 0x00007FFF);
  EXPECT_EQ(0x00007FFFu, board->Read32(0xF111FFFC));

  board->Write32(0xF1180010, 0x12345678);
  EXPECT_EQ(0x12345678u, board->Read32(0xF1180010));
  EXPECT_EQ(0x78563412u, board->TileGen().ReadRegister(0x10));

  CLogCapture log;
  board->Write16(0xF1000010, 0xBEEF);
  // A 16-bit write leaves a debug line even though this window takes it, as the half word at
  // 0xF1000006 above shows.
  EXPECT_EQ(1u, CountContaining(log.Debug(), "\twrite16: F1000010=BEEF"));
  // Outside both ranges.
  EXPECT_EQ(0xFFFFFFFFu, board->Read32(0xF1120000));
  board->Write32(0xF1120000, 1);
  EXPECT_EQ(1u, CountContaining(log.Debug(), "\twrite32: F1120000=00000001"));
}

TEST_F(BoardMemory, UnknownTopBytes)
{
  CLogCapture log;
  TestSupport::CaptureFd out(1);
  EXPECT_EQ(0xFF, board->Read8(0x50000000));
  EXPECT_EQ(0xFFFF, board->Read16(0x50000002));
  EXPECT_EQ(0xFFFFFFFFu, board->Read32(0x50000004));
  // This window answers 32-bit reads, but a 16-bit read is treated like one to an unknown address.
  EXPECT_EQ(0xFFFF, board->Read16(0x84000000));
  board->Write32(0x50000000, 5);
  board->Write8(0x50000000, 5);
  EXPECT_EQ("CMODEL3 : unknown R8 : 50\n"
            "CMODEL3 : unknown R16 : 50000002 (50)\n"
            "CMODEL3 : unknown R32 : 50\n"
            "CMODEL3 : unknown R16 : 84000000 (84)\n",
            out.Text());
  // Only the two 16-bit reads open a message box. The unknown writes print nothing and appear in
  // the debug log alone.
  ASSERT_EQ(2u, MessageBoxes::shown.size());
  EXPECT_EQ("Info", MessageBoxes::shown[0].first);
  EXPECT_EQ("CMODEL3 : Unknown R16", MessageBoxes::shown[0].second);
  EXPECT_EQ(1u, CountContaining(log.Debug(), "\tread8 : 50000000"));
  EXPECT_EQ(1u, CountContaining(log.Debug(), "\tread16: 50000002"));
  EXPECT_EQ(1u, CountContaining(log.Debug(), "\tread32: 50000004"));
  EXPECT_EQ(1u, CountContaining(log.Debug(), "\twrite32: 50000000=00000005"));
  EXPECT_EQ(1u, CountContaining(log.Debug(), "\twrite8 : 50000000=05"));
}

TEST_F(BoardMemory, HandledWindowsAnswerAllOnesQuietly)
{
  CLogCapture log;
  TestSupport::CaptureFd out(1);
  EXPECT_EQ(0xFF, board->Read8(0xF0200000));
  EXPECT_EQ(0xFFFFFFFFu, board->Read32(0xF0200000));
  EXPECT_EQ(0xFF, board->Read8(0xF0180000));
  // Not attached, stepping 2.1: the network window reads all ones.
  EXPECT_EQ(0xFF, board->Read8(0xC0000000));
  EXPECT_EQ(0xFFFFFFFFu, board->Read32(0xC0010004));
  board->Write32(0xC0000000, 1);
  EXPECT_EQ("", out.Text());
  EXPECT_TRUE(MessageBoxes::shown.empty());
  // One line for each of the five reads; the write to the network window adds none.
  EXPECT_EQ(5u, CountStarting(log.Debug(), "PC="));
}

TEST_F(BoardMemory, NetworkWindowHalfWordReadsWithoutABoard)
{
  TestSupport::CaptureFd out(1);
  EXPECT_EQ(0xFFFF, board->Read16(0xC0020000));
  // A single read gives two lines, which differ in the case of the top byte, but only one message
  // box.
  EXPECT_EQ("CMODEL3 : unknown R16 : c0020000 (C0)\n"
            "CMODEL3 : unknown R16 : c0020000 (c0)\n",
            out.Text());
  EXPECT_EQ(1u, MessageBoxes::shown.size());
}

// With this stepping the window at 0xC0 reaches the same registers as the one at 0xC1, so no
// network board is attached there. The test needs its own board because the fixture's has another
// stepping.
TEST_F(BoardMemory, Stepping10PutsThe53C810AtC0)
{
  CModel3 local(config);
  ASSERT_EQ(OK, local.Init());
  ASSERT_EQ(OK, local.LoadGame(MakeGame("1.0"), MakeROMSet({})));
  local.Reset();
  local.Write32(0xC000001C, 0x0A0B0C0D);
  EXPECT_EQ(0x0A0B0C0Du, local.Read32(0xC100001C));
  EXPECT_EQ(0x0B, local.Read8(0xC000001D));
  local.Write8(0xC000001C, 0x77);
  EXPECT_EQ(0x77, local.Read8(0xC100001C));
  EXPECT_FALSE(local.NetworkAttached());
}

// Derived from BoardFixture and not from BoardMemory, whose SetUp would already have called Start
// with an empty program name.
class BoardMemoryProgram : public BoardFixture
{
};

TEST_F(BoardMemoryProgram, ReachesTheWindows)
{
  BOARD_SKIP_WITHOUT_PROGRAM("memmap");

  TestSupport::CaptureFd out(1);
  board->RunFrame();
  out.Text();
  // The program sets this word when it is done. Without the check, results it never stored would
  // be compared and give misleading failures.
  ASSERT_EQ(1u, RAMWord(0x2FFC)) << "program did not finish";
  // The program stores result n as a word at 0x2000 + 4 * n.
  auto result = [&](int n) { return RAMWord(0x2000 + 4 * uint32_t(n)); };
  EXPECT_EQ(0x11u, result(0));
  EXPECT_EQ(0x3344u, result(1));
  EXPECT_EQ(0xC0DE0000u, result(2));
  // Not the first word of bank 0, so the program has moved the bank register away from its reset
  // value before this read.
  EXPECT_EQ(0xBA100000u, result(3));
  EXPECT_EQ(0x83u, result(4));
  EXPECT_EQ(0xF00Du, result(5));
  EXPECT_EQ(0x00030000u, result(6) & 0x00FFFFFF);
  EXPECT_EQ(0x5A5AA5A5u, result(7));
  EXPECT_EQ(0x182711DBu, result(8));
  EXPECT_EQ(0xAAu, result(9));
  EXPECT_EQ(0xCCDDu, result(10));
  EXPECT_EQ(0xAABBCCDDu, result(11));
  EXPECT_EQ(0x42u, result(12));
  EXPECT_EQ(0x42FFFFFFu, result(13));
  EXPECT_EQ(0xFFFFFFFFu, result(14));
  EXPECT_EQ(0x01234567u, result(15));
  EXPECT_EQ(0x89ABCDEFu, result(16));
}

// Instructions in RAM that the PowerPC already ran and that another bus
// master then replaces (a write through the board's bus, a Real3D DMA copy, a
// 53C810 memory move) run anew: li r3,1 at 0x1000 becomes li r3,2.
TEST_F(BoardMemory, CodeReplacedByAnyBusMasterRunsAnew)
{
  // The branch to itself follows the load, so the processor stays in known code once li has run.
  constexpr uint32_t kLi1 = 0x38600001, kLi2 = 0x38600002, kBranchSelf = 0x48000000;
  struct Case
  {
    const char *name;
    // Each function must leave kLi2 at 0x1000 by its own route. None captures anything, so a plain
    // function pointer is enough.
    void (*replace)(CModel3 &board);
  };
  const Case cases[] = {
    { "bus write", [](CModel3 &b) { b.Write32(0x1000, kLi2); } },
    { "Real3D DMA", [](CModel3 &b) {
        b.Write32(0x2000, kLi2);
        b.Write32(0xC2000000, __builtin_bswap32(0x2000));  // source
        b.Write32(0xC2000004, __builtin_bswap32(0x1000));  // destination
        b.Write32(0xC2000008, __builtin_bswap32(1));       // one word: copies
      } },
    { "53C810 memory move", [](CModel3 &b) {
        b.Write32(0x2000, kLi2);
        // SCRIPTS at 0x3000 (little-endian words): move 4 bytes 0x2000 -> 0x1000, interrupt.
        b.Write32(0x3000, __builtin_bswap32(0xC0000004));
        b.Write32(0x3004, __builtin_bswap32(0x2000));
        b.Write32(0x3008, __builtin_bswap32(0x1000));
        b.Write32(0x300C, __builtin_bswap32(0x98080000));
        b.Write32(0x3010, 0);
        // The address 0x3000 of the script, lowest byte first. The write of the last byte starts
        // the 53C810, so the script has to be in RAM by then.
        const uint8_t dsp[4] = { 0x00, 0x30, 0x00, 0x00 };
        for (uint32_t i = 0; i < 4; i++)
          b.Write8(0xF900002C + i, dsp[i]);
      } },
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    // Puts the first instruction back, since the case before has left li r3,2 here.
    board->Write32(0x1000, kLi1);
    board->Write32(0x1004, kBranchSelf);
    // Clears the machine state, so address translation and external interrupts are off and 0x1000
    // is the RAM address itself.
    PPCWriteMSR(0);
    ppcState.npc = 0x1000;
    PPCExecute(2);
    // Shows that the old instruction really ran; without that, the second run would prove nothing
    // about replaced code.
    EXPECT_EQ(1u, PPCReadGPR(3));
    c.replace(*board);
    // Checks that the new instruction is in RAM, so a failure further down means that the
    // processor still ran the old one.
    EXPECT_EQ(kLi2, RAMWord(0x1000));
    ppcState.npc = 0x1000;
    PPCExecute(2);
    EXPECT_EQ(2u, PPCReadGPR(3));
  }
}

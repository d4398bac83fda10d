// The sound 68000's memory map, driven through the board's IBus operations
// as the core drives it, and the board reset.

#include "Model3/SoundBoardTestSupport.h"

#include "CPU/68K/68K.h"

using namespace SoundBoardTest;

namespace
{
  using SoundBoardMemoryTest = Fixture;

  struct RAMCase
  {
    const char *name;
    uint32_t base;   // 68000 address of the RAM
    uint32_t other;  // the other RAM, which must not change
  };

  // Each RAM is written in turn while the other is watched, so a mix-up of the two shows in either
  // direction.
  const RAMCase kRAMs[] = {
    {"RAM 1", 0x000000, 0x200000},
    {"RAM 2", 0x200000, 0x000000},
  };
}

TEST_F(SoundBoardMemoryTest, RAMHoldsBigEndianWordsInHostOrder)
{
  for (const RAMCase &c : kRAMs)
  {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    const uint32_t a = c.base + 0x1234;
    // Each group writes in one width and reads back in others. The byte at the even address is the
    // high half of the word, so 0xAB and 0xCD read as 0xABCD however the host stores them.
    board->Write8(a, 0xAB);
    board->Write8(a + 1, 0xCD);
    EXPECT_EQ(board->Read16(a), 0xABCD);
    EXPECT_EQ(board->Read8(a), 0xAB);
    EXPECT_EQ(board->Read8(a + 1), 0xCD);

    board->Write32(c.base + 0x2000, 0x11223344);
    EXPECT_EQ(board->Read16(c.base + 0x2000), 0x1122);
    EXPECT_EQ(board->Read16(c.base + 0x2002), 0x3344);
    EXPECT_EQ(board->Read8(c.base + 0x2000), 0x11);
    EXPECT_EQ(board->Read8(c.base + 0x2003), 0x44);
    EXPECT_EQ(board->Read32(c.base + 0x2000), 0x11223344u);

    board->Write16(c.base + 0x3002, 0xBEEF);
    EXPECT_EQ(board->Read32(c.base + 0x3000), 0x0000BEEFu);

    // The top of the megabyte.
    board->Write16(c.base + 0xFFFFE, 0x5A5A);
    EXPECT_EQ(board->Read16(c.base + 0xFFFFE), 0x5A5A);

    // Same offsets as the writes above; the other RAM is still zero from the fresh SetUp.
    EXPECT_EQ(board->Read16(c.other + 0x1234), 0);
    EXPECT_EQ(board->Read32(c.other + 0x2000), 0u);
  }
}

TEST_F(SoundBoardMemoryTest, ALongAtTheTopOfARAMWrapsInsideIt)
{
  // The high word fills the last two bytes of RAM 2. The low word would fall on 0x300000, where
  // the second chip starts, but goes to 0x200000 instead.
  board->Write32(0x2FFFFE, 0x12345678);
  EXPECT_EQ(board->Read16(0x2FFFFE), 0x1234);
  EXPECT_EQ(board->Read16(0x200000), 0x5678);
  EXPECT_EQ(board->Read32(0x2FFFFE), 0x12345678u);
  EXPECT_EQ(board->Read16(0x300000), 0);  // the second chip's registers are not touched
}

TEST_F(SoundBoardMemoryTest, ProgramROMIsReadOnlyAndRepeatsEvery512KB)
{
  // These bytes are the fixture's idle loop, an addq.l #1 on address 0x7008, which starts at
  // 0x600010.
  EXPECT_EQ(board->Read16(0x600010), 0x52B8);
  EXPECT_EQ(board->Read8(0x600010), 0x52);
  EXPECT_EQ(board->Read8(0x600011), 0xB8);
  EXPECT_EQ(board->Read32(0x600010), 0x52B87008u);
  EXPECT_EQ(board->Read32(0x680010), 0x52B87008u);

  board->Write8(0x600010, 0);
  board->Write16(0x600010, 0);
  board->Write32(0x600010, 0);
  EXPECT_EQ(board->Read32(0x600010), 0x52B87008u);
  // The image holds the two bytes of each word swapped, so the byte at 68000 address 0x10 is found
  // at index 0x11. This looks at the buffer itself, past the board's reads.
  EXPECT_EQ(programROM[0x11], 0x52);
}

TEST_F(SoundBoardMemoryTest, SampleWindowFollowsBankBit4)
{
  struct Step
  {
    const char *what;
    uint32_t writeAddr;  // 0: no write
    int width;
    uint32_t value;
    bool upper;          // the window shows the upper 8 MB afterwards
  };
  // The bank carries over from step to step, so the order matters. Only bit 4 counts: 0xEF has
  // every other bit set and selects the lower half, 0x30 the upper. The writes that must be
  // ignored each carry the value that would switch the window if they were taken.
  const Step steps[] = {
    {"after reset", 0, 0, 0, false},
    {"bank 0x10", 0x400001, 8, 0x10, true},
    {"bank 0xEF", 0x400001, 8, 0xEF, false},
    {"bank 0x30", 0x400001, 8, 0x30, true},
    {"byte at 0x400000 is not the bank", 0x400000, 8, 0x00, true},
    {"word at 0x400000 is not the bank", 0x400000, 16, 0x0000, true},
    {"long at 0x400000 is not the bank", 0x400000, 32, 0, true},
    {"byte at 0x400003 is not the bank", 0x400003, 8, 0x00, true},
    {"bank 0x00", 0x400001, 8, 0x00, false},
    {"word at 0x400000 does not set it either", 0x400000, 16, 0x0010, false},
  };
  for (const Step &s : steps)
  {
    SCOPED_TRACE(s.what);
    if (s.width == 8)
      board->Write8(s.writeAddr, uint8_t(s.value));
    else if (s.width == 16)
      board->Write16(s.writeAddr, uint16_t(s.value));
    else if (s.width == 32)
      board->Write32(s.writeAddr, s.value);
    // An offset into the sample ROM, not the 68000 address of the window, which happens to be
    // 0x800000 too.
    const uint32_t base = s.upper ? 0x800000 : 0;
    for (uint32_t offset : {0x000000u, 0x000001u, 0x012345u, 0x712345u, 0x7FFFFFu})
      EXPECT_EQ(board->Read8(0x800000 + offset), SampleByte(base + offset)) << std::hex << offset;
    const uint16_t word = uint16_t(SampleByte(base + 0x2468) << 8 | SampleByte(base + 0x2469));
    EXPECT_EQ(board->Read16(0x802468), word);
    const uint32_t expected = uint32_t(SampleByte(base + 0x100) << 24 | SampleByte(base + 0x101) << 16 |
                                       SampleByte(base + 0x102) << 8 | SampleByte(base + 0x103));
    EXPECT_EQ(board->Read32(0x800100), expected);
  }
}

TEST_F(SoundBoardMemoryTest, SampleWindowIsReadOnly)
{
  const uint8_t before = board->Read8(0x800010);
  // The complement differs from the old byte in every bit, so a write that got through could not
  // go unseen.
  board->Write8(0x800010, uint8_t(~before));
  board->Write16(0x800010, 0);
  board->Write32(0x800010, 0);
  EXPECT_EQ(board->Read8(0x800010), before);
}

TEST_F(SoundBoardMemoryTest, EmptyRegionsReadZeroAndDropWrites)
{
  // The first and last words of the empty regions. A long at 0x5FFFFE or 0x7FFFFE reaches into the
  // ROM that follows, yet reads 0 in full: the start address alone decides the region.
  for (uint32_t a : {0x400000u, 0x400002u, 0x4FFFFEu, 0x500000u, 0x5FFFFEu, 0x700000u, 0x7FFFFEu})
  {
    SCOPED_TRACE(a);
    board->Write8(a, 0x12);
    // For the first address this is the bank register at 0x400001. The value 0x34 has bit 4 set
    // and so switches the window, but the register still reads 0.
    board->Write8(a + 1, 0x34);
    board->Write16(a, 0x5678);
    board->Write32(a, 0x9ABCDEF0);
    EXPECT_EQ(board->Read8(a), 0);
    EXPECT_EQ(board->Read8(a + 1), 0);
    EXPECT_EQ(board->Read16(a), 0);
    EXPECT_EQ(board->Read32(a), 0u);
  }
  // No RAM or ROM byte changed on the way.
  EXPECT_EQ(board->Read32(0x000010), 0u);
  EXPECT_EQ(board->Read32(0x600010), 0x52B87008u);
  // 64-bit accesses are not part of the map.
  EXPECT_EQ(board->Read64(0x000000), ~0ull);
}

TEST_F(SoundBoardMemoryTest, RegisterWindowsGoToTheirOwnChipByTheLow16Bits)
{
  board->Write16(0x100004, 0x1234);  // chip 1, slot 0 LSA
  EXPECT_EQ(board->Read16(0x100004), 0x1234);
  EXPECT_EQ(board->Read16(0x1F0004), 0x1234);  // bits 16-19 do not select anything
  EXPECT_EQ(board->Read16(0x300004), 0);

  board->Write16(0x300006, 0x55AA);  // chip 2, slot 0 LEA
  EXPECT_EQ(board->Read8(0x300006), 0x55);
  EXPECT_EQ(board->Read8(0x300007), 0xAA);
  EXPECT_EQ(board->Read16(0x100006), 0);

  // A byte at an even address lands in the high half of the register, giving 0x1200, and one at an
  // odd address in the low half, giving 0x0034.
  board->Write8(0x100008, 0x12);
  EXPECT_EQ(board->Read16(0x100008), 0x1200);
  board->Write8(0x300029, 0x34);
  EXPECT_EQ(board->Read16(0x300028), 0x0034);

  // A long write is split into two word writes, the high word to the lower address.
  board->Write32(0x300044, 0x11112222);  // chip 2, slot 2 LSA and LEA
  EXPECT_EQ(board->Read16(0x300044), 0x1111);
  EXPECT_EQ(board->Read16(0x300046), 0x2222);
  EXPECT_EQ(board->Read16(0x100044), 0);

  // Longs are not read through the windows.
  EXPECT_EQ(board->Read32(0x100004), 0xFFFFFFFFu);
  EXPECT_EQ(board->Read32(0x300044), 0xFFFFFFFFu);
}

TEST_F(SoundBoardMemoryTest, ResetCopiesTheVectorsAndClearsTheBank)
{
  FakeDSB dsb(*config);
  board->ConnectDSB(&dsb);
  // Ones in the first 32 bytes of RAM tell what Reset copies from what it leaves alone.
  for (uint32_t a = 0; a < 0x20; a += 2)
    board->Write16(a, 0xFFFF);
  board->Write8(0x400001, 0x10);
  // This goes into the program image, the source of the copy, and must reach RAM through Reset.
  SetLong(8, 0x01020304);

  board->Reset();

  EXPECT_EQ(Long(0), 0x000FFF00u);
  EXPECT_EQ(Long(4), 0x00600010u);
  EXPECT_EQ(Long(8), 0x01020304u);
  EXPECT_EQ(Long(12), 0u);
  EXPECT_EQ(board->Read16(0x10), 0xFFFF);  // only 16 bytes are copied
  EXPECT_EQ(board->Read8(0x800000), SampleByte(0));
  // PC and stack pointer come from the vectors in RAM, which held ones before, so the copy must be
  // done before the 68000 is reset.
  EXPECT_EQ(Cpu68KGetPC(), 0x600010u);
  EXPECT_EQ(Cpu68KGetARegister(7), 0x000FFF00u);
  EXPECT_EQ(dsb.resets, 1);
  board->ConnectDSB(nullptr);
}

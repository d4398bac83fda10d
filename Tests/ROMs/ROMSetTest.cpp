/*
 * Builds small ROM buffers with predictable bytes and checks what lookup and copying make of them.
 * A lookup by name hands back a ROM that shares the stored buffer but has its own patch list.
 * Copying moves as many bytes as both sides can hold, then writes the patches into the
 * destination, leaving the ROM's buffer as it was. A patch that does not fit is skipped and
 * logged, which the tests check through a log capture.
 */
#include "ROMs/ROMSet.h"

#include "RomTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
  // Byte i holds i + seed modulo 256, so a copied byte reveals its source offset: seed 1 and size
  // 8 give 1 to 8. The patch list stays empty.
  ROM MakeROM(size_t size, uint8_t seed)
  {
    ROM rom;
    rom.data = std::make_shared<uint8_t[]>(size);
    for (size_t i = 0; i < size; i++)
      rom.data[i] = uint8_t(i + seed);
    rom.size = size;
    return rom;
  }
}

TEST(ROMSet, GetSharesDataAndCopiesPatches)
{
  ROMSet set;
  set.rois["crom"] = MakeROM(16, 0);
  set.rois["crom"].patches.push_back({ 4, 0x1234, 16 });

  ROM copy = set.Get("crom");
  EXPECT_EQ(16u, copy.size);
  EXPECT_EQ(set.rois["crom"].data.get(), copy.data.get());
  ASSERT_EQ(1u, copy.patches.size());
  // Emptying the copy's list must not reach the set, although both ROMs point at one buffer.
  copy.patches.clear();
  EXPECT_EQ(1u, set.rois["crom"].patches.size());

  // The buffer outlives the set through the copy.
  set.rois.clear();
  EXPECT_EQ(15, copy.data[15]);

  // An unknown name yields an empty ROM rather than an error, and copying from it must leave the
  // 0xAA fill alone.
  ROM missing = set.Get("vrom");
  EXPECT_EQ(0u, missing.size);
  EXPECT_EQ(nullptr, missing.data);
  EXPECT_TRUE(missing.patches.empty());
  uint8_t dest[4] = { 0xAA, 0xAA, 0xAA, 0xAA };
  missing.CopyTo(dest, sizeof(dest));
  for (uint8_t b : dest)
    EXPECT_EQ(0xAA, b);
}

TEST(ROMSet, CopyToSizesAndNothingCases)
{
  ROM rom = MakeROM(8, 1);
  struct Case { size_t destSize; size_t copied; };
  // The smaller size decides the length: a 12-byte destination receives 8 bytes and its last four
  // keep 0xEE, so nothing is padded.
  for (const Case &c : { Case{ 4, 4 }, Case{ 8, 8 }, Case{ 12, 8 } })
  {
    std::vector<uint8_t> dest(c.destSize, 0xEE);
    rom.CopyTo(dest.data(), dest.size());
    for (size_t i = 0; i < c.destSize; i++)
      EXPECT_EQ(i < c.copied ? uint8_t(i + 1) : 0xEE, dest[i]) << "dest size " << c.destSize << " byte " << i;
  }

  uint8_t dest[8];
  memset(dest, 0xEE, sizeof(dest));
  rom.CopyTo(dest, 0);
  rom.CopyTo(nullptr, 8);
  // This copy still has a valid data pointer, so only its zero size can stop the copying.
  ROM empty = rom;
  empty.size = 0;
  empty.CopyTo(dest, 8);
  for (uint8_t b : dest)
    EXPECT_EQ(0xEE, b);
}

TEST(ROMSet, PatchesMostSignificantByteFirst)
{
  RomTest::LogCapture log;
  struct Case
  {
    // Initialised as offset, value and width in bits.
    ROM::Patch patch;
    size_t destSize;
    std::vector<uint8_t> expected;  // bytes 0..7 of the destination after the copy
    bool reported;
  };
  // Expected where a patch is refused whole: at offset 7 a 16-bit value would fit by half, yet
  // byte 7 must stay 0.
  const std::vector<uint8_t> plain = { 0, 0, 0, 0, 0, 0, 0, 0 };
  const Case cases[] = {
    { { 4, 0x1234, 16 }, 8, { 0, 0, 0, 0, 0x12, 0x34, 0, 0 }, false },
    { { 1, 0xAB, 8 }, 8, { 0, 0xAB, 0, 0, 0, 0, 0, 0 }, false },
    { { 1, 0xFFFFFFAB, 8 }, 8, { 0, 0xAB, 0, 0, 0, 0, 0, 0 }, false },  // low byte only
    { { 0, 0x11223344, 32 }, 8, { 0x11, 0x22, 0x33, 0x44, 0, 0, 0, 0 }, false },
    { { 0, 0x0102030405060708ull, 64 }, 8, { 1, 2, 3, 4, 5, 6, 7, 8 }, false },
    { { 6, 0xAABB, 16 }, 8, { 0, 0, 0, 0, 0, 0, 0xAA, 0xBB }, false },   // ends exactly at the end
    { { 7, 0xAABB, 16 }, 8, plain, true },                               // one byte past
    { { 6, 0x11223344, 32 }, 8, plain, true },
    { { 0xFFFFFFFF, 0x11, 8 }, 8, plain, true },                          // no wrap of offset + size
    { { 4, 0x1234, 16 }, 6, { 0, 0, 0, 0, 0x12, 0x34 }, false },          // destination smaller than ROM
    { { 4, 0x1234, 16 }, 5, { 0, 0, 0, 0, 0 }, true },
  };
  for (const Case &c : cases)
  {
    // One capture serves all cases, so the previous case's errors must go before the exact
    // comparison below.
    log.Clear();
    ROM rom;
    // The array form of make_shared zero-fills, so copied bytes read 0 and bytes the copy missed
    // would show 0xEE.
    rom.data = std::make_shared<uint8_t[]>(8);
    rom.size = 8;
    rom.patches = { c.patch };
    std::vector<uint8_t> dest(c.destSize, 0xEE);
    rom.CopyTo(dest.data(), dest.size());
    std::vector<uint8_t> want = c.expected;
    want.resize(c.destSize, 0);
    EXPECT_EQ(want, dest) << "offset " << c.patch.offset << " bits " << c.patch.bits;
    if (c.reported)
    {
      char msg[128];
      // The length reported is the destination's, not the ROM's: the last case gives 0x5 although
      // the ROM has 8 bytes.
      snprintf(msg, sizeof(msg), "Ignored ROM patch to offset 0x%x in region 0x%zx bytes long.", c.patch.offset,
               c.destSize);
      EXPECT_EQ(std::vector<std::string>{ msg }, log.Errors());
    }
    else
      EXPECT_TRUE(log.Errors().empty()) << log.Errors().front();
  }
}

TEST(ROMSet, PatchesInOrderAndOnlyWhenAsked)
{
  ROM rom;
  rom.data = std::make_shared<uint8_t[]>(0x10000);
  rom.size = 0x10000;
  // The first patch sets bytes 0 and 1 to 0x11 and the second overwrites byte 1. The third would
  // end at 0xFFFE + 4 = 0x10002, two bytes past the region.
  rom.patches = { { 0, 0x1111, 16 }, { 1, 0x22, 8 }, { 0xFFFE, 0xDEADBEEF, 32 } };
  RomTest::LogCapture log;
  std::vector<uint8_t> dest(0x10000, 0xEE);
  // With patching off, even the patch that does not fit goes unreported.
  rom.CopyTo(dest.data(), dest.size(), false);
  EXPECT_EQ(0, dest[0]);
  EXPECT_EQ(0, dest[1]);
  EXPECT_TRUE(log.Errors().empty());

  rom.CopyTo(dest.data(), dest.size(), true);
  EXPECT_EQ(0x11, dest[0]);
  EXPECT_EQ(0x22, dest[1]);  // the later patch wins
  EXPECT_EQ(0, dest[0xFFFE]);
  EXPECT_EQ(std::vector<std::string>{ "Ignored ROM patch to offset 0xfffe in region 0x10000 bytes long." },
            log.Errors());
  // The ROM's own data is untouched by patching.
  EXPECT_EQ(0, rom.data[0]);
}

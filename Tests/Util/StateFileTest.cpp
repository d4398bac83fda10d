/*
 * Tests CStateFile, which stores named blocks one after another, against file images built by
 * hand. A block is three little-endian 32-bit numbers (whole length, name length, comment length),
 * then the name, the comment and the data. RawBlock and Block build such images, FindAndReadAll
 * reads one through the class, and ReferenceFind reads it without the class to give the fuzz test
 * a second opinion. Searching and reading need a file opened with Load, writing needs one opened
 * with Create, and an object can be opened again after Close.
 */
#include "Util/StateFile.h"
#include "Util/PlatformSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <random>

using TestSupport::ReadFile;
using TestSupport::TempDir;
using TestSupport::WriteFile;

namespace
{
  std::string LE32(uint32_t v)
  {
    return std::string{ char(v), char(v >> 8), char(v >> 16), char(v >> 24) };
  }

  // One block as raw bytes: given lengths (not necessarily consistent) and fields.
  std::string RawBlock(uint32_t length, uint32_t nameLength, uint32_t commentLength, const std::string &body)
  {
    return LE32(length) + LE32(nameLength) + LE32(commentLength) + body;
  }

  // A well-formed block.
  std::string Block(const std::string &name, const std::string &comment, const std::string &data)
  {
    // The NULs are added as characters because a "\0" literal would append nothing. Both field
    // lengths count their NUL and the block length counts the 12 header bytes: Block("A", "",
    // "aa") has a body of 5 bytes and the lengths 17, 2 and 1.
    std::string body = name + '\0' + comment + '\0' + data;
    return RawBlock(uint32_t(12 + body.size()), uint32_t(name.size() + 1), uint32_t(comment.size() + 1), body);
  }

  // Searches a file image for a name and returns the bytes a greedy reader
  // gets (or nullopt when the search fails).
  std::optional<std::string> FindAndReadAll(const std::string &path, const std::string &name)
  {
    CStateFile file;
    if (file.Load(path) != OK || file.FindBlock(name) != OK)
      return std::nullopt;
    std::string data;
    // With only 7 bytes, longer data takes several reads: "empty-name" comes as 7 and 3 bytes,
    // then 0 ends the loop.
    char buf[7];
    uint32_t n;
    while ((n = file.Read(buf, sizeof(buf))) > 0)
      data.append(buf, n);
    return data;
  }

  // Independent reading of the format for the fuzz test: the data of the
  // first block of that name, limited to the block and the file.
  std::optional<std::string> ReferenceFind(const std::string &image, const std::string &name)
  {
    uint64_t start = 0;
    auto le = [&](uint64_t at) {
      // Without the uint8_t casts a byte of 0x80 or more would be sign-extended where char is
      // signed.
      return uint64_t(uint8_t(image[at])) | uint64_t(uint8_t(image[at + 1])) << 8 |
             uint64_t(uint8_t(image[at + 2])) << 16 | uint64_t(uint8_t(image[at + 3])) << 24;
    };
    while (start + 12 <= image.size())
    {
      uint64_t length = le(start), n = le(start + 4), c = le(start + 8);
      // The sum is 64 bits wide, so huge lengths do not wrap to a small number. Refusing a length
      // below 12 also makes sure that start moves forward and the loop ends. The name must lie
      // wholly in the file; the comment and the data need not.
      if (length < 12 + n + c || start + 12 + n > image.size())
        return std::nullopt;
      std::string stored = image.substr(start + 12, n);
      stored = stored.substr(0, stored.find('\0'));
      if (stored == name)
      {
        uint64_t end = std::min<uint64_t>(start + length, image.size());
        // Both ends are limited to the file, so a comment that runs past it leaves empty data: in
        // a file of 15 bytes, a length of 1000 and a 900-byte comment put data and end both at 15.
        uint64_t data = std::min<uint64_t>(start + 12 + n + c, end);
        return image.substr(data, end - data);
      }
      start += length;
    }
    return std::nullopt;
  }
}

TEST(StateFile, ExactLayout)
{
  TempDir dir;
  const std::string path = dir.Path("a.st");
  {
    CStateFile file;
    ASSERT_EQ(OK, file.Create(path, "A", "c"));
    EXPECT_EQ(OK, file.Close());
  }
  // The literal holds NULs, so its size is given. 0x10 is the 12 header bytes plus 2 for the name
  // and 2 for the comment.
  EXPECT_EQ(std::string("\x10\0\0\0\x02\0\0\0\x02\0\0\0A\0c\0", 16), ReadFile(path));

  {
    CStateFile file;
    ASSERT_EQ(OK, file.Create(path, "A", "c"));
    uint32_t word = 0x04030201;
    file.Write(&word, 4);
    file.NewBlock("B", "");
    file.Write(true);
    file.Write(false);
    file.Write(std::string("xy"));
    file.Write("z");
    file.NewBlock("", "");
  }  // destruction closes and keeps the file
  // A block's length covers the data written to it later. The second one has 12 + 2 + 1 = 15 bytes
  // before its data, then 2 for the bools, 3 for "xy" and 2 for "z", as both kinds of string are
  // stored with their NUL.
  const std::string expected = RawBlock(20, 2, 2, std::string("A\0c\0\x01\x02\x03\x04", 8)) +
                               RawBlock(15 + 2 + 3 + 2, 2, 1, std::string("B\0\0\x01\0xy\0z\0", 10)) +
                               RawBlock(14, 1, 1, std::string("\0\0", 2));
  EXPECT_EQ(expected, ReadFile(path));
}

TEST(StateFile, FindBlocksByName)
{
  TempDir dir;
  const std::string path = dir.Path("find.st");
  // The last block's 6-byte name field is "Na", NUL, "zz", NUL; after a 1-byte comment its data is
  // "OK".
  WriteFile(path, Block("Velmorante Save State", "v", "head") + Block("AB", "", "ab") + Block("A", "x", "a-data") +
                  Block("Ab", "", "first") + Block("Ab", "", "second") + Block("", "", "empty-name") +
                  RawBlock(12 + 6 + 1 + 2, 6, 1, std::string("Na\0zz\0\0OK", 9)));
  const struct { const char *name; std::optional<std::string> data; } cases[] = {
    { "Ab", "first" },             // the first of two blocks of one name wins
    { "A", "a-data" },             // found after later blocks were searched
    { "AB", "ab" },
    { "Velmorante Save State", "head" },
    { "a", std::nullopt },          // case matters
    { "Abc", std::nullopt },
    { "", "empty-name" },
    { "Na", "OK" },                 // bytes after the NUL inside the name field are ignored
    { "Nazz", std::nullopt },
    { "Missing", std::nullopt },
  };
  for (const auto &c : cases)
    EXPECT_EQ(c.data, FindAndReadAll(path, c.name)) << "'" << c.name << "'";

  // Blocks in any order on one open file, each read confined to its block.
  CStateFile file;
  ASSERT_EQ(OK, file.Load(path));
  char buf[16] = "..............";
  ASSERT_EQ(OK, file.FindBlock("AB"));
  EXPECT_EQ(2u, file.Read(buf, sizeof(buf)));
  EXPECT_EQ("ab............", std::string(buf));
  EXPECT_EQ(0u, file.Read(buf, 1));
  ASSERT_EQ(OK, file.FindBlock("Velmorante Save State"));
  EXPECT_EQ(3u, file.Read(buf, 3));
  EXPECT_EQ("hea", std::string(buf, 3));
  EXPECT_EQ(FAIL, file.FindBlock("Missing"));
  EXPECT_EQ(0u, file.Read(buf, 1));  // nothing to read after a failed search
}

TEST(StateFile, BoolReads)
{
  TempDir dir;
  const std::string path = dir.Path("bool.st");
  // The first byte is 2 to show that true is not limited to the value 1.
  WriteFile(path, Block("B", "", std::string("\x02\0", 2)));
  CStateFile file;
  ASSERT_EQ(OK, file.Load(path));
  ASSERT_EQ(OK, file.FindBlock("B"));
  bool value = false;
  EXPECT_EQ(1u, file.Read(&value));
  EXPECT_TRUE(value);
  EXPECT_EQ(1u, file.Read(&value));
  EXPECT_FALSE(value);
  value = true;
  EXPECT_EQ(0u, file.Read(&value));  // end of block: unchanged
  EXPECT_TRUE(value);
}

TEST(StateFile, CorruptFilesFailTheSearch)
{
  TempDir dir;
  const std::string good = Block("A", "", "aa");
  // A nullopt means that the search must fail. A damaged header stops it even when a whole block
  // follows, while a block cut off by the end of the file still gives the bytes it has. In the
  // overflow case 12 + 0xFFFFFFF0 + 0x20 is 0x10000001C, which 32 bits would reduce to 28 and let
  // pass.
  const struct { const char *what; std::string image; const char *name; std::optional<std::string> data; } cases[] = {
    { "empty file", "", "A", std::nullopt },
    { "truncated header", good.substr(0, 7), "A", std::nullopt },
    { "file ends inside the name", RawBlock(30, 10, 1, "A"), "A", std::nullopt },
    { "length zero mid-file", good + RawBlock(0, 2, 1, std::string("B\0\0", 3)) + Block("C", "", "c"), "C", std::nullopt },
    { "length zero, same name", RawBlock(0, 2, 1, std::string("A\0\0", 3)), "A", std::nullopt },
    { "length below its header", RawBlock(13, 2, 1, std::string("A\0\0", 3)), "A", std::nullopt },
    { "lengths that overflow 32 bits", RawBlock(0xFFFFFFFF, 0xFFFFFFF0, 0x20, std::string("A\0\0", 3)), "A", std::nullopt },
    { "huge block length is skipped", RawBlock(0xFFFFFFFF, 2, 1, std::string("X\0\0", 3)) + good, "A", std::nullopt },
    { "block longer than the file", RawBlock(1000, 2, 1, std::string("A\0\0data", 7)), "A", "data" },
    { "comment beyond the file", RawBlock(1000, 2, 900, std::string("A\0c", 3)), "A", "" },
    { "trailing garbage", good + "xyz", "A", "aa" },
    // A name length of 0 holds no bytes at all: it is the empty name.
    { "name length zero, searched by the empty name", RawBlock(12, 0, 0, ""), "", "" },
    { "name length zero with data", RawBlock(15, 0, 0, "abc") + good, "", "abc" },
    { "name length zero, searched by another name", RawBlock(12, 0, 0, "") + good, "A", "aa" },
  };
  for (const auto &c : cases)
  {
    const std::string path = dir.Path("corrupt.st");
    WriteFile(path, c.image);
    EXPECT_EQ(c.data, FindAndReadAll(path, c.name)) << c.what;
  }
}

TEST(StateFile, ModesAndMissingFiles)
{
  TempDir dir;
  const std::string path = dir.Path("modes.st");
  // One object goes through every mode here, so each Close must leave it ready for the next Create
  // or Load.
  CStateFile file;
  EXPECT_EQ(FAIL, file.Load(dir.Path("missing.st")));
  EXPECT_EQ(FAIL, file.Create(dir.Path("no/such/folder.st"), "A", ""));
  EXPECT_FALSE(std::filesystem::exists(dir.Path("no")));

  // Closed: nothing happens.
  char buf[4] = { 9, 9, 9, 9 };
  EXPECT_EQ(0u, file.Read(buf, 4));
  EXPECT_EQ(FAIL, file.FindBlock("A"));
  file.Write(buf, 4);
  file.NewBlock("B", "");
  EXPECT_EQ(OK, file.Close());

  // Write mode: reads and searches do nothing.
  ASSERT_EQ(OK, file.Create(path, "A", ""));
  file.Write("data");
  EXPECT_EQ(0u, file.Read(buf, 4));
  EXPECT_EQ(FAIL, file.FindBlock("A"));
  EXPECT_EQ(OK, file.Close());
  const std::string written = ReadFile(path);
  EXPECT_EQ(Block("A", "", std::string("data\0", 5)), written);

  // Read mode: writes and new blocks change nothing.
  ASSERT_EQ(OK, file.Load(path));
  file.Write("more");
  file.NewBlock("B", "");
  EXPECT_EQ(OK, file.Close());
  EXPECT_EQ(written, ReadFile(path));
  EXPECT_EQ(9, buf[0]);

  // A file of 0 bytes loads, and every search in it fails.
  WriteFile(path, "");
  ASSERT_EQ(OK, file.Load(path));
  EXPECT_EQ(FAIL, file.FindBlock("A"));
  EXPECT_EQ(FAIL, file.FindBlock(""));
  EXPECT_EQ(0u, file.Read(buf, 4));
  EXPECT_EQ(OK, file.Close());
}

TEST(StateFile, FailedSaveKeepsThePreviousFile)
{
  TempDir dir;
  const std::string path = dir.Path("slot.st");
  const std::string previous = Block("Velmorante Save State", "old", "previous save");
  WriteFile(path, previous);

  // A file-size limit makes writes fail like a full disk would.
  TestSupport::CFileSizeLimit limit(64 * 1024);
  if (!limit.Applied())
    GTEST_SKIP() << TestSupport::CFileSizeLimit::kUnavailable;

  // The results are only stored here and are checked once the limit is lifted and the file object
  // is gone.
  Result closeResult;
  bool sawError;
  {
    CStateFile file;
    ASSERT_EQ(OK, file.Create(path, "Velmorante Save State", "new"));
    // This is four times the limit, so the write cannot fit. The error must outlast the small
    // block written after it and show in both HasWriteError and Close.
    std::vector<uint8_t> big(256 * 1024, 0xAB);
    file.Write(big.data(), uint32_t(big.size()));
    file.NewBlock("Later", "");
    file.Write(big.data(), 16);
    sawError = file.HasWriteError();
    closeResult = file.Close();
  }
  limit.Lift();

  EXPECT_TRUE(sawError);
  EXPECT_EQ(FAIL, closeResult);
  EXPECT_EQ(previous, ReadFile(path));
  // No temporary file is left behind.
  EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir.Root()), std::filesystem::directory_iterator()));

  // A save that succeeds replaces the file.
  CStateFile file;
  ASSERT_EQ(OK, file.Create(path, "N", ""));
  EXPECT_EQ(OK, file.Close());
  EXPECT_EQ(Block("N", "", ""), ReadFile(path));
  EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir.Root()), std::filesystem::directory_iterator()));
}

TEST(StateFile, SaveLoadRoundTrip)
{
  TempDir dir;
  const std::string path = dir.Path("round.st");
  const uint32_t regs[4] = { 1, 0xFFFFFFFF, 0x12345678, 0 };
  const double pi = 3.14159;
  {
    CStateFile file;
    ASSERT_EQ(OK, file.Create(path, "Velmorante NVRAM State", "Velmorante Version 0.3a-WIP"));
    uint32_t version = 0;
    file.Write(&version, sizeof(version));
    file.Write(std::string("scud"));
    file.NewBlock("PowerPC", "CPU/PowerPC/ppc.cpp");
    file.Write(regs, sizeof(regs));
    file.Write(&pi, sizeof(pi));
    file.NewBlock("Flags", "");
    file.Write(true);
    ASSERT_EQ(OK, file.Close());
  }
  CStateFile file;
  ASSERT_EQ(OK, file.Load(path));
  bool flag = false;
  // The blocks are searched in another order than they were written, as a search must not depend
  // on where the last one ended.
  ASSERT_EQ(OK, file.FindBlock("Flags"));
  EXPECT_EQ(1u, file.Read(&flag));
  EXPECT_TRUE(flag);
  uint32_t back[4] = {};
  double piBack = 0;
  ASSERT_EQ(OK, file.FindBlock("PowerPC"));
  EXPECT_EQ(sizeof(back), file.Read(back, sizeof(back)));
  EXPECT_EQ(sizeof(piBack), file.Read(&piBack, sizeof(piBack)));
  EXPECT_EQ(0, memcmp(regs, back, sizeof(regs)));
  EXPECT_EQ(pi, piBack);
  ASSERT_EQ(OK, file.FindBlock("Velmorante NVRAM State"));
  char game[16] = {};
  // 4 bytes of version and 5 of "scud" with its NUL; the block ends there although 16 were asked
  // for.
  EXPECT_EQ(4u + 5u, file.Read(game, sizeof(game)));
  EXPECT_EQ("scud", std::string(game + 4));
}

TEST(StateFile, FuzzedInputsStayInsideTheirBlock)
{
  TempDir dir;
  const std::string path = dir.Path("fuzz.st");
  const std::string base = Block("A", "comment", "alpha-data") + Block("B", "", std::string(40, 'b')) +
                           Block("C", "xx", "") + Block("A", "", "shadowed") + Block("D", "d", "delta");
  const char *names[] = { "A", "B", "C", "D", "", "E" };
  // The fixed seed makes a failing round repeatable.
  std::mt19937 rng(12345);
  const int rounds = 2000;
  for (int round = 0; round < rounds; ++round)
  {
    std::string image;
    switch (round % 3)
    {
    case 0:  // random bytes
      image.resize(rng() % 80);
      for (char &c : image)
        c = char(rng() % 4 == 0 ? rng() : rng() % 16);
      break;
    case 1:  // truncated
      // The + 1 lets the uncut image occur as well as the empty one.
      image = base.substr(0, rng() % (base.size() + 1));
      break;
    default:  // a few corrupted bytes, often in length fields
      image = base;
      // One to four bytes change; 0xFF in the top byte of a length makes it reach far past the
      // file.
      for (int k = 0, n = 1 + int(rng() % 4); k < n; ++k)
        image[rng() % image.size()] = char(rng() % 3 == 0 ? 0xFF : rng());
      break;
    }
    WriteFile(path, image);
    // No block of base is named "E" or has an empty name, so failing searches are compared too.
    for (const char *name : names)
      ASSERT_EQ(ReferenceFind(image, name), FindAndReadAll(path, name)) << "round " << round << " name " << name;
  }
}

/*
 * Writes small ZIP archives into a scratch folder and checks which entry a lookup finds, which
 * bytes a read returns and which messages are logged. Once an archive is open, an entry is looked
 * up by CRC-32 or by name and then passed back to be read. The entry carries its archive's index
 * and its directory position, so reading does not depend on its name being unique. Damage is made
 * by altering bytes of a finished archive or by storing entries with false directory values, and
 * it shows up at different stages: opening, locating or reading.
 */
#include "ROMs/ZipArchive.h"

#include "RomTestSupport.h"

#include <gtest/gtest.h>

using RomTest::LogCapture;
using RomTest::Pattern;
using RomTest::TempDir;
using RomTest::WriteZip;
using RomTest::ZipEntry;

namespace
{
  // Leaves has_crc32 at its default, which makes the lookup go by name. The name must already be
  // in lower case, because only the archive's side is folded.
  GameLoader::File ByName(const std::string &lowerName)
  {
    GameLoader::File f;
    f.filename = lowerName;
    return f;
  }

  // The flag makes the CRC the sole key. The default name matches no entry in these archives, so a
  // hit can only come from the CRC.
  GameLoader::File ByCrc(uint32_t crc, const std::string &name = "ignored.bin")
  {
    GameLoader::File f;
    f.filename = name;
    f.crc32 = crc;
    f.has_crc32 = true;
    return f;
  }

  std::string AsString(const std::vector<uint8_t> &v) { return std::string(v.begin(), v.end()); }
}

TEST(ZipArchive, ArchivesThatCannotBeRead)
{
  TempDir dir;
  RomTest::WriteFile(dir.Path("garbage.zip"), "this is not a zip archive at all");

  // A valid archive whose central directory entry is damaged.
  ASSERT_TRUE(WriteZip(dir.Path("damaged.zip"), { { "a.bin", Pattern(64, 0) } }));
  std::string bytes = RomTest::ReadFile(dir.Path("damaged.zip"));
  // This signature starts a central directory header. The pattern's bytes run from 0 to 63 and so
  // contain no 'P' (80), which means the search cannot stop inside the entry's data.
  size_t central = bytes.find("PK\x01\x02");
  ASSERT_NE(std::string::npos, central);
  // Only the entry's directory signature breaks; the end record that leads to the directory stays
  // intact. The archive therefore opens, and the failure comes while its contents are listed, with
  // a message different from that for garbage.
  bytes[central + 2] = 'X';
  RomTest::WriteFile(dir.Path("damaged.zip"), bytes);

  struct Case { std::string path; std::string message; };
  // The code is a negative minizip result printed as 32 bits: 0xffffff99 is -103, UNZ_BADZIPFILE.
  const Case cases[] = {
    { dir.Path("missing.zip"), "Could not open '" + dir.Path("missing.zip") + "'." },
    { dir.Path("garbage.zip"), "Could not open '" + dir.Path("garbage.zip") + "'." },
    { dir.Path("damaged.zip"), "Unable to read the contents of '" + dir.Path("damaged.zip") + "' (code 0xffffff99)." },
  };
  for (const Case &c : cases)
  {
    // A fresh capture for each case lets the comparison demand exactly one error and no "Opened"
    // line.
    LogCapture log;
    ZipArchive zip;
    EXPECT_EQ(FAIL, zip.Open(c.path)) << c.path;
    EXPECT_EQ(std::vector<std::string>{ c.message }, log.Errors());
    EXPECT_TRUE(log.Info().empty());
  }
}

TEST(ZipArchive, EmptyArchiveOpensWithNoEntries)
{
  TempDir dir;
  ASSERT_TRUE(WriteZip(dir.Path("empty.zip"), {}));
  LogCapture log;
  ZipArchive zip;
  // Having no entries is not an error: the archive is still announced as opened.
  EXPECT_EQ(OK, zip.Open(dir.Path("empty.zip")));
  EXPECT_TRUE(log.Errors().empty());
  EXPECT_EQ(std::vector<std::string>{ "Opened " + dir.Path("empty.zip") + "." }, log.Info());
  EXPECT_TRUE(zip.filesByCrc.empty());
}

TEST(ZipArchive, FindByCrcUnderAnyNameAndByNameWithoutCase)
{
  TempDir dir;
  const std::string a = Pattern(32, 1), b = Pattern(32, 2), c = Pattern(32, 3);
  std::string longName(300, 'L');
  longName += ".BIN";
  ASSERT_TRUE(WriteZip(dir.Path("set.zip"), {
    { "renamed.xyz", a },
    { "CROM0.BIN", b },
    { "sub/Folder/VROM1.bin", c },
    { longName, Pattern(8, 9) },
  }));
  LogCapture log;
  ZipArchive zip;
  ASSERT_EQ(OK, zip.Open(dir.Path("set.zip")));

  // A null name means that the lookup must find nothing.
  struct Case { GameLoader::File file; const char *found; };
  const Case cases[] = {
    { ByCrc(RomTest::Crc32(a), "crom9.bin"), "renamed.xyz" },  // CRC wins over the name
    { ByCrc(RomTest::Crc32(b)), "CROM0.BIN" },
    { ByName("crom0.bin"), "CROM0.BIN" },
    { ByName("sub/folder/vrom1.bin"), "sub/Folder/VROM1.bin" },
    { ByName("vrom1.bin"), nullptr },                             // the folder is part of the name
    { ByName("CROM0.BIN"), nullptr },                             // definitions are lower-cased
    { ByCrc(0x12345678, "crom0.bin"), nullptr },                  // a CRC never falls back to the name
    { ByName(RomTest::Pattern(0, 0) + std::string(300, 'l') + ".bin"), longName.c_str() },
  };
  for (const Case &k : cases)
  {
    const ZippedFile *entry = zip.Find(k.file);
    if (!k.found)
      EXPECT_EQ(nullptr, entry) << k.file.filename;
    else
    {
      ASSERT_NE(nullptr, entry) << k.file.filename;
      // Matching ignores the case of the stored name, but the entry keeps its original spelling.
      EXPECT_EQ(k.found, entry->filename);
      EXPECT_EQ(dir.Path("set.zip"), entry->zipPath);
    }
  }
  // The long name is kept whole, never cut at a fixed buffer.
  const ZippedFile *entry = zip.Find(ByName(std::string(300, 'l') + ".bin"));
  ASSERT_NE(nullptr, entry);
  EXPECT_EQ(304u, entry->filename.size());
  std::vector<uint8_t> data;
  EXPECT_TRUE(zip.Read(data, *entry));
  EXPECT_EQ(Pattern(8, 9), AsString(data));
}

// Entries whose names differ only in case, or repeat, are each read by their
// own directory position.
TEST(ZipArchive, ReadsTheEntryFoundNotTheFirstOfItsName)
{
  TempDir dir;
  // All three names fold to "crom.bin", so different contents, and thus different CRCs, are what
  // tells the entries apart. A read that went by name could return the wrong one's bytes.
  const std::string first = Pattern(16, 0x10), second = Pattern(16, 0x20), third = Pattern(16, 0x30);
  ASSERT_TRUE(WriteZip(dir.Path("dups.zip"), {
    { "CROM.BIN", first },
    { "crom.bin", second },
    { "CROM.BIN", third },
  }));
  LogCapture log;
  ZipArchive zip;
  ASSERT_EQ(OK, zip.Open(dir.Path("dups.zip")));
  for (const std::string *want : { &first, &second, &third })
  {
    const ZippedFile *entry = zip.Find(ByCrc(RomTest::Crc32(*want)));
    ASSERT_NE(nullptr, entry);
    std::vector<uint8_t> data;
    EXPECT_TRUE(zip.Read(data, *entry));
    EXPECT_EQ(*want, AsString(data));
  }
  EXPECT_TRUE(log.Errors().empty());
}

TEST(ZipArchive, LaterEntryOfTheSameCrcReplacesEarlier)
{
  TempDir dir;
  const std::string data = Pattern(16, 5);
  ASSERT_TRUE(WriteZip(dir.Path("a.zip"), { { "one.bin", data }, { "two.bin", data } }));
  ASSERT_TRUE(WriteZip(dir.Path("b.zip"), { { "three.bin", data } }));
  LogCapture log;
  ZipArchive zip;
  ASSERT_EQ(OK, zip.Open(dir.Path("a.zip")));
  EXPECT_EQ("two.bin", zip.Find(ByCrc(RomTest::Crc32(data)))->filename);
  // Entries are kept by CRC, so the replaced one is gone for name lookups too.
  EXPECT_EQ(nullptr, zip.Find(ByName("one.bin")));
  // A second Open adds to the archives already open. The shared CRC now leads to b.zip, whose
  // index is 1, while a.zip stays in the list of paths.
  ASSERT_EQ(OK, zip.Open(dir.Path("b.zip")));
  const ZippedFile *entry = zip.Find(ByCrc(RomTest::Crc32(data)));
  EXPECT_EQ("three.bin", entry->filename);
  EXPECT_EQ(1u, entry->archive);
  // The separator brings only the inner quotes, so the text fits between the quotes of a message.
  EXPECT_EQ(dir.Path("a.zip") + "', '" + dir.Path("b.zip"), zip.PathsForMessage());
  EXPECT_EQ((std::vector<std::string>{ "Opened " + dir.Path("a.zip") + ".", "Opened " + dir.Path("b.zip") + "." }),
            log.Info());
}

TEST(ZipArchive, DamagedEntries)
{
  TempDir dir;
  const std::string good = Pattern(32, 7);
  // Flipping one bit guarantees a value that differs from the true CRC.
  const uint32_t wrongCrc = RomTest::Crc32(good) ^ 0x1;
  // The first entry lies about its CRC, the second claims 20 bytes but stores 10, and the third is
  // truly empty.
  ASSERT_TRUE(WriteZip(dir.Path("bad.zip"), {
    { "badcrc.bin", good, wrongCrc, std::nullopt },
    { "short.bin", Pattern(10, 1), std::nullopt, 20 },
    { "zero.bin", "" },
  }));
  const std::string zipPath = dir.Path("bad.zip");
  LogCapture log;
  ZipArchive zip;
  // Opening succeeds because it relies on the directory; the entries' data is checked when they
  // are read.
  ASSERT_EQ(OK, zip.Open(zipPath));

  // Data that does not match its CRC is reported and used all the same.
  std::vector<uint8_t> data;
  // The lookup needs the false CRC, since that is what the directory holds.
  const ZippedFile *entry = zip.Find(ByCrc(wrongCrc));
  ASSERT_NE(nullptr, entry);
  EXPECT_TRUE(zip.Read(data, *entry));
  EXPECT_EQ(good, AsString(data));
  EXPECT_EQ(std::vector<std::string>{ "CRC error reading 'badcrc.bin' from '" + zipPath + "'. File may be corrupt." },
            log.Errors());

  // Fewer bytes than the directory promises.
  log.Clear();
  entry = zip.Find(ByName("short.bin"));
  ASSERT_NE(nullptr, entry);
  EXPECT_EQ(20u, entry->uncompressedSize);
  // A short read is a failure, unlike the CRC mismatch above, which only logs.
  EXPECT_FALSE(zip.Read(data, *entry));
  EXPECT_EQ(std::vector<std::string>{ "Unable to read 'short.bin' from '" + zipPath + "'. Is zip file corrupt?" },
            log.Errors());

  log.Clear();
  entry = zip.Find(ByName("zero.bin"));
  ASSERT_NE(nullptr, entry);
  // Zero bytes is a valid result, not a short read, and the vector reused from the earlier reads
  // must come back empty.
  EXPECT_TRUE(zip.Read(data, *entry));
  EXPECT_TRUE(data.empty());
  EXPECT_TRUE(log.Errors().empty());

  // A directory position that leads nowhere: the entry cannot be located.
  log.Clear();
  // A changed copy leaves the archive's own entry intact. The new position lies far beyond the end
  // of this small file.
  ZippedFile lost = *entry;
  lost.position.pos_in_zip_directory = 0x7FFFFFF0;
  EXPECT_FALSE(zip.Read(data, lost));
  EXPECT_EQ(std::vector<std::string>{ "Unable to locate 'zero.bin' in '" + zipPath + "'. Is zip file corrupt?" },
            log.Errors());
}

// The directory is intact but the entry's own header is not: it cannot be
// opened for reading.
TEST(ZipArchive, EntryWithADamagedLocalHeader)
{
  TempDir dir;
  const std::string path = dir.Path("local.zip");
  ASSERT_TRUE(WriteZip(path, { { "a.bin", Pattern(32, 0) } }));
  std::string bytes = RomTest::ReadFile(path);
  // The first entry's local header starts the file, so byte 3 is the last byte of its signature.
  ASSERT_EQ(0u, bytes.find("PK\x03\x04"));
  bytes[3] = 'X';
  RomTest::WriteFile(path, bytes);

  LogCapture log;
  ZipArchive zip;
  // The directory further on is unharmed, so opening and lookup both work and only the read fails.
  ASSERT_EQ(OK, zip.Open(path));
  const ZippedFile *entry = zip.Find(ByName("a.bin"));
  ASSERT_NE(nullptr, entry);
  std::vector<uint8_t> data;
  EXPECT_FALSE(zip.Read(data, *entry));
  EXPECT_EQ(std::vector<std::string>{ "Unable to read 'a.bin' from '" + path + "'. Is zip file corrupt?" }, log.Errors());
}

// A directory that claims a huge entry is refused before anything is
// allocated.
TEST(ZipArchive, HugeEntryIsRefused)
{
  TempDir dir;
  // Only 16 bytes are stored, but the directory claims 0xC0000000 = 3221225472. That is above the
  // signed 32-bit range, so the size must be kept unsigned or wider to be compared correctly with
  // the limit of 67108864 (64 MiB).
  ASSERT_TRUE(WriteZip(dir.Path("huge.zip"), { { "huge.bin", Pattern(16, 0), std::nullopt, 0xC0000000ull } }));
  LogCapture log;
  ZipArchive zip;
  ASSERT_EQ(OK, zip.Open(dir.Path("huge.zip")));
  const ZippedFile *entry = zip.Find(ByName("huge.bin"));
  ASSERT_NE(nullptr, entry);
  // The lookup still returns the entry with its claimed size; the refusal comes from Read.
  EXPECT_EQ(0xC0000000ull, entry->uncompressedSize);
  std::vector<uint8_t> data;
  EXPECT_FALSE(zip.Read(data, *entry));
  EXPECT_EQ(std::vector<std::string>{ "File 'huge.bin' in '" + dir.Path("huge.zip") +
                                      "' is 3221225472 bytes long, more than the largest ROM region (67108864 bytes)." },
            log.Errors());
}

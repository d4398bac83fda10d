// Loading ROM sets from ZIP archives built by the tests: identification of the
// game, the parent's archive beside the child's, region layout (strides,
// chunks, byte swapping), patches, optional regions and every failure message.

#include "ROMs/GameLoader.h"

#include "RomTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>

using RomTest::Crc32;
using RomTest::LogCapture;
using RomTest::Pattern;
using RomTest::TempDir;
using RomTest::WriteZip;
using RomTest::ZipEntry;

namespace
{
  // The same text goes into the crc32 attributes of the definitions and into the expected log
  // lines, so the width and the lower-case digits matter: 0x1A2B gives "0x00001a2b". The ten
  // characters and the terminator fit in the buffer.
  std::string Hex8(uint32_t v)
  {
    char buf[16];
    snprintf(buf, sizeof(buf), "0x%08x", v);
    return buf;
  }

  // Takes the region as it is stored, before any patch. Patches show up in the output of CopyTo,
  // so tests of patched bytes have to copy the region out first.
  std::vector<uint8_t> Bytes(const ROM &rom) { return std::vector<uint8_t>(rom.data.get(), rom.data.get() + rom.size); }

  std::vector<uint8_t> Bytes(const std::string &s) { return std::vector<uint8_t>(s.begin(), s.end()); }

  // Compares whole lines, so an expected string needs its leading spaces and its final full stop.
  bool Contains(const std::vector<std::string> &lines, const std::string &line)
  {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  // One game "g" with the given regions; its files are matched by name.
  std::string OneGame(const std::string &regions, const std::string &extra = "")
  {
    return "<games><game name=\"g\"><roms>" + regions + "</roms>" + extra + "</game></games>";
  }

  // What one load left behind. The tests read `roms` after the loader in LoadFrom has gone out of
  // scope, so the region data must not depend on the loader's lifetime.
  struct Loaded
  {
    Result result = FAIL;
    Game game;
    ROMSet roms;
    std::vector<std::string> errors;
    std::vector<std::string> info;
  };

  // Writes the definitions and the archives into `dir`, then loads `zipName`.
  Loaded LoadFrom(const TempDir &dir, const std::string &xml,
                  const std::vector<std::pair<std::string, std::vector<ZipEntry>>> &archives, const std::string &zipName)
  {
    // The definitions must be on disk before the GameLoader below is built from their path.
    RomTest::WriteFile(dir.Path("Games.xml"), xml);
    for (const auto &[name, entries] : archives)
      EXPECT_TRUE(WriteZip(dir.Path(name), entries)) << name;
    // Created ahead of the loader so that complaints about the definitions themselves are caught
    // as well.
    LogCapture log;
    GameLoader loader(dir.Path("Games.xml"));
    // The message after << is evaluated when the check fails, so front() is not reached on an
    // empty list.
    EXPECT_TRUE(log.Errors().empty()) << log.Errors().front();
    // Many tests compare the error list as a whole, so what was logged while the loader was built
    // must not be mixed with the lines from Load.
    log.Clear();
    Loaded out;
    out.result = loader.Load(out.game, out.roms, dir.Path(zipName));
    out.errors = log.Errors();
    out.info = log.Info();
    return out;
  }
}

// The parent/child fixture: "par" has an interleaved two-file crom, a
// byte-swapped vrom, an optional region whose file no archive holds and
// patches; "kid" replaces the second crom file; "other" is unrelated.
class ParentChildSet : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The patterns count upwards from different start values, so a wrong byte in a region tells
    // which file and which position it came from.
    crom0 = Pattern(8, 0x00);   // 00 01 02 ...
    crom1 = Pattern(8, 0x80);   // 80 81 82 ...
    crom1Kid = Pattern(8, 0x40);
    vrom = Pattern(8, 0x10);
    otherRom = Pattern(16, 0x55);
    // The definitions ask for this CRC, and the tests pack no file for it. That keeps mpeg_program
    // missing in each load and exercises the path for optional regions.
    mpegCrc = 0xCAFEF00D;

    // In "par", crom0 fills bytes 0-1, 4-5, 8-9 and 12-13 of crom and crom1 fills the gaps, 16
    // bytes in all. The 32-bit patch at 14 needs bytes 14 to 17 and so runs past the end, and the
    // xrom patch names a region that is not defined. "kid" states just the file at offset 2; the
    // file at offset 0 and the other regions come from "par".
    xml = "<games>"
          "<game name=\"par\">"
          "<identity><title>Parent Game</title></identity>"
          "<hardware><stepping>2.0</stepping></hardware>"
          "<roms>"
          "<region name=\"crom\" stride=\"4\" chunk_size=\"2\">"
          "<file name=\"crom0.bin\" offset=\"0\" crc32=\"" + Hex8(Crc32(crom0)) + "\"/>"
          "<file name=\"crom1.bin\" offset=\"2\" crc32=\"" + Hex8(Crc32(crom1)) + "\"/>"
          "</region>"
          "<region name=\"vrom\" stride=\"2\" chunk_size=\"2\" byte_swap=\"true\">"
          "<file name=\"vrom0.bin\" offset=\"0\" crc32=\"" + Hex8(Crc32(vrom)) + "\"/>"
          "</region>"
          "<region name=\"mpeg_program\" stride=\"2\" chunk_size=\"2\" required=\"false\">"
          "<file name=\"mpeg0.bin\" offset=\"0\" crc32=\"" + Hex8(mpegCrc) + "\"/>"
          "</region>"
          "</roms>"
          "<patches>"
          "<patch region=\"crom\" bits=\"16\" offset=\"4\" value=\"0x1234\"/>"
          "<patch region=\"crom\" bits=\"32\" offset=\"14\" value=\"0xAABBCCDD\"/>"
          "<patch region=\"vrom\" bits=\"8\" offset=\"7\" value=\"0xEE\"/>"
          "<patch region=\"xrom\" bits=\"8\" offset=\"0\" value=\"1\"/>"
          "</patches>"
          "</game>"
          "<game name=\"kid\" parent=\"par\">"
          "<identity><title>Child Game</title></identity>"
          "<roms>"
          "<region name=\"crom\" stride=\"4\" chunk_size=\"2\">"
          "<file name=\"crom1k.bin\" offset=\"2\" crc32=\"" + Hex8(Crc32(crom1Kid)) + "\"/>"
          "</region>"
          "</roms>"
          "<patches><patch region=\"crom\" bits=\"8\" offset=\"0\" value=\"0x99\"/></patches>"
          "</game>"
          "<game name=\"other\">"
          "<roms><region name=\"crom\" stride=\"16\" chunk_size=\"16\">"
          "<file name=\"other.bin\" offset=\"0\" crc32=\"" + Hex8(Crc32(otherRom)) + "\"/>"
          "</region></roms>"
          "</game>"
          "</games>";
  }

  // The names are in upper case while the definitions use lower case. mpeg0.bin is left out on
  // purpose.
  std::vector<ZipEntry> ParentEntries() const
  {
    return { { "CROM0.BIN", crom0 }, { "CROM1.BIN", crom1 }, { "VROM0.BIN", vrom } };
  }
  // Holds the one file that "kid" defines itself, so a load from this archive alone has to go to
  // the parent's.
  std::vector<ZipEntry> KidEntries() const { return { { "CROM1K.BIN", crom1Kid } }; }
  std::vector<ZipEntry> OtherEntries() const { return { { "OTHER.BIN", otherRom } }; }

  // crom: 2-byte chunks of the two files alternate.
  static std::vector<uint8_t> Interleave(const std::string &a, const std::string &b)
  {
    std::vector<uint8_t> out;
    // Both inputs must have the same even length, because `b` is read at the positions of `a`. For
    // crom0 and crom1 the result starts 00 01 80 81 02 03 82 83.
    for (size_t i = 0; i < a.size(); i += 2)
    {
      out.insert(out.end(), a.begin() + i, a.begin() + i + 2);
      out.insert(out.end(), b.begin() + i, b.begin() + i + 2);
    }
    return out;
  }

  static std::vector<uint8_t> Swapped(const std::string &s)
  {
    std::vector<uint8_t> out = Bytes(s);
    // Comparing i + 1 with the size leaves the last byte of an odd length in place. For vrom, 10
    // 11 12 13 becomes 11 10 13 12.
    for (size_t i = 0; i + 1 < out.size(); i += 2)
      std::swap(out[i], out[i + 1]);
    return out;
  }

  // GoogleTest builds a new fixture object for each test, so tests do not see each other's
  // archives. Loads within one test do share the folder.
  TempDir dir;
  std::string xml;
  std::string crom0, crom1, crom1Kid, vrom, otherRom;
  uint32_t mpegCrc = 0;
};

TEST_F(ParentChildSet, ChildLoadsWithItsParentsArchive)
{
  Loaded r = LoadFrom(dir, xml, { { "par.zip", ParentEntries() }, { "kid.zip", KidEntries() } }, "kid.zip");
  ASSERT_EQ(OK, r.result);
  EXPECT_EQ("kid", r.game.name);
  EXPECT_EQ("par", r.game.parent);
  EXPECT_EQ("Child Game", r.game.title);

  // The parent's path is not passed to Load. It is derived from the child's folder and the
  // parent's name in the definitions.
  EXPECT_TRUE(Contains(r.info, "Opened " + dir.Path("kid.zip") + "."));
  EXPECT_TRUE(Contains(r.info, "Opened " + dir.Path("par.zip") + "."));
  EXPECT_TRUE(Contains(r.info, "kid:"));
  EXPECT_TRUE(Contains(r.info, "  crom: stride=4, chunk size=2, byte swap=0"));
  // This line and the next show the merge of the two crom regions: the parent's file stays at
  // offset 0, and the child's file takes the place of crom1.bin at offset 2.
  EXPECT_TRUE(Contains(r.info, "    crom0.bin, crc32=" + Hex8(Crc32(crom0)) + ", offset=0x00000000"));
  EXPECT_TRUE(Contains(r.info, "    crom1k.bin, crc32=" + Hex8(Crc32(crom1Kid)) + ", offset=0x00000002"));
  EXPECT_TRUE(Contains(r.info, "  vrom: stride=2, chunk size=2, byte swap=1"));

  // The optional region is missing from both archives: reported, left out.
  const std::string both = dir.Path("kid.zip") + "', '" + dir.Path("par.zip");
  // The message lists the child's archive before the parent's. The list is compared as a whole, so
  // a further line, or another order, fails the test.
  EXPECT_EQ((std::vector<std::string>{
              "'mpeg0.bin' with CRC32 " + Hex8(mpegCrc) + " not found in '" + both + "'.",
              "Optional ROM region 'mpeg_program' in 'kid' could not be loaded.",
            }),
            r.errors);
  EXPECT_EQ(0u, r.roms.rois.count("mpeg_program"));

  ASSERT_EQ(1u, r.roms.rois.count("crom"));
  // The stored bytes are still unpatched here: byte 0 is 0x00, and it becomes 0x99 in the copy
  // made below.
  EXPECT_EQ(Interleave(crom0, crom1Kid), Bytes(r.roms.rois.at("crom")));
  EXPECT_EQ(Swapped(vrom), Bytes(r.roms.rois.at("vrom")));

  // The child's own patches only.
  std::vector<uint8_t> crom(16);
  // CopyTo applies the patches to the destination. Bytes 4 and 5 must come out as 02 03; if the
  // parent's patch were inherited they would be 12 34.
  r.roms.Get("crom").CopyTo(crom.data(), crom.size());
  std::vector<uint8_t> want = Interleave(crom0, crom1Kid);
  want[0] = 0x99;
  EXPECT_EQ(want, crom);
}

TEST_F(ParentChildSet, ParentLoadsWithPatchesAndReportsUndefinedRegion)
{
  Loaded r = LoadFrom(dir, xml, { { "par.zip", ParentEntries() } }, "par.zip");
  ASSERT_EQ(OK, r.result);
  EXPECT_EQ("par", r.game.name);
  EXPECT_EQ("2.0", r.game.stepping);
  // The exact list also shows that "kid" brings no line, although its crom1k.bin is not in this
  // archive. Region messages come first, and the patch message follows with the path of the
  // definitions in front.
  EXPECT_EQ((std::vector<std::string>{
              "'mpeg0.bin' with CRC32 " + Hex8(mpegCrc) + " not found in '" + dir.Path("par.zip") + "'.",
              "Optional ROM region 'mpeg_program' in 'par' could not be loaded.",
              dir.Path("Games.xml") + ": Ignoring ROM patch for undefined region 'xrom' in 'par'.",
            }),
            r.errors);
  // Checks that a patch for an undefined region does not create an empty entry for it.
  EXPECT_EQ(0u, r.roms.rois.count("xrom"));
  // Just the first line is compared, since the lines that describe the regions follow it.
  EXPECT_EQ(std::vector<std::string>{ "Opened " + dir.Path("par.zip") + "." },
            std::vector<std::string>(r.info.begin(), r.info.begin() + 1));

  // Raw bytes, then the patches applied by the copy, most significant byte
  // first; the one past the end is reported and dropped.
  const std::vector<uint8_t> raw = Interleave(crom0, crom1);
  EXPECT_EQ(raw, Bytes(r.roms.rois.at("crom")));
  // Both patches are kept with the region, even the one that does not fit in 16 bytes. Whether a
  // patch fits is decided in CopyTo.
  ASSERT_EQ(2u, r.roms.Get("crom").patches.size());
  // Must be in place before CopyTo, which logs the dropped patch.
  LogCapture log;
  std::vector<uint8_t> crom(16);
  r.roms.Get("crom").CopyTo(crom.data(), crom.size());
  std::vector<uint8_t> want = raw;
  // The 16-bit value 0x1234 at offset 4 puts its high byte first, whatever the byte order of the
  // host.
  want[4] = 0x12;
  want[5] = 0x34;
  EXPECT_EQ(want, crom);
  // The patch would end at 14 + 4 = 18, beyond 16. It is dropped as a whole: bytes 14 and 15 keep
  // 86 87 instead of taking the first half of the value.
  EXPECT_EQ(std::vector<std::string>{ "Ignored ROM patch to offset 0xe in region 0x10 bytes long." }, log.Errors());

  std::vector<uint8_t> vromOut(8);
  r.roms.Get("vrom").CopyTo(vromOut.data(), vromOut.size());
  // Patch offsets refer to the region after byte swapping. The last pair 16 17 is stored as 17 16,
  // and the patch replaces the 16 at byte 7; patching before the swap would put 0xEE at byte 6.
  std::vector<uint8_t> wantV = Swapped(vrom);
  wantV[7] = 0xEE;
  EXPECT_EQ(wantV, vromOut);

  // A larger destination takes the patch that did not fit before.
  log.Clear();
  std::vector<uint8_t> big(32, 0);
  // The limit is the size of the destination, not that of the region. With 32 bytes the value
  // covers 14 to 17 as AA BB CC DD, though the region itself ends at 16.
  r.roms.Get("crom").CopyTo(big.data(), big.size());
  EXPECT_EQ(0xAA, big[14]);
  EXPECT_EQ(0xDD, big[17]);
  EXPECT_TRUE(log.Errors().empty());
}

TEST_F(ParentChildSet, ChildWithAllParentFilesNeedsNoSecondArchive)
{
  // This archive completes both "par" and "kid". The child has to win, and its crom0 and vrom have
  // to come from the same archive.
  std::vector<ZipEntry> all = ParentEntries();
  all.push_back({ "crom1k.bin", crom1Kid });
  Loaded r = LoadFrom(dir, xml, { { "bundle.zip", all } }, "bundle.zip");
  ASSERT_EQ(OK, r.result);
  EXPECT_EQ("kid", r.game.name);
  // The lines are searched one by one, not compared as a list, because the missing mpeg0.bin is
  // still reported in this run.
  for (const std::string &line : r.info)
    EXPECT_EQ(std::string::npos, line.find("par.zip")) << line;
  // The parent is not offered as a second candidate.
  for (const std::string &line : r.errors)
    EXPECT_EQ(std::string::npos, line.find("Multiple games")) << line;
  EXPECT_EQ(Interleave(crom0, crom1Kid), Bytes(r.roms.rois.at("crom")));
}

TEST_F(ParentChildSet, ParentArchiveBesideTheChild)
{
  // Both separators are accepted for the folder part of the child's path.
  const std::string slashFolder = dir.Path("roms");
  // The folder has to exist before LoadFrom writes the archives into it.
  ASSERT_EQ(0, mkdir(slashFolder.c_str(), 0700));
#ifdef _WIN32
  // There the backslash names a folder, too.
  ASSERT_EQ(0, mkdir(dir.Path("back").c_str(), 0700));
#endif
  struct Case { std::string kidZip; std::string parZip; };
  const Case cases[] = {
    { "roms/kid.zip", "roms/par.zip" },
    { "back\\kid.zip", "back\\par.zip" },  // a backslash is a separator, too
  };
  // Where the backslash is an ordinary character, "back\kid.zip" is one file name in the temporary
  // folder. Keeping the text up to the backslash and adding "par.zip" still gives the right name,
  // so the second case holds on those systems, too.
  for (const Case &c : cases)
  {
    Loaded r = LoadFrom(dir, xml, { { c.parZip, ParentEntries() }, { c.kidZip, KidEntries() } }, c.kidZip);
    EXPECT_EQ(OK, r.result) << c.kidZip;
    EXPECT_TRUE(Contains(r.info, "Opened " + dir.Path(c.parZip) + ".")) << c.kidZip;
  }

  // A bare file name looks for the parent in the working folder.
  ASSERT_TRUE(WriteZip(dir.Path("par.zip"), ParentEntries()));
  ASSERT_TRUE(WriteZip(dir.Path("kid.zip"), KidEntries()));
  RomTest::WriteFile(dir.Path("Games.xml"), xml);
  char saved[4096];
  // The working folder belongs to the whole process, so it is saved here and restored at the end
  // of the test.
  ASSERT_NE(nullptr, getcwd(saved, sizeof(saved)));
  ASSERT_EQ(0, chdir(dir.Root().c_str()));
  {
    // The checks in this block are EXPECT, not ASSERT: an ASSERT would leave the function before
    // the working folder is restored.
    LogCapture log;
    GameLoader loader("Games.xml");
    Game game;
    ROMSet roms;
    EXPECT_EQ(OK, loader.Load(game, roms, "kid.zip"));
    // No folder is put in front of the parent's name when the child's path has none.
    EXPECT_TRUE(Contains(log.Info(), "Opened par.zip."));
  }
  ASSERT_EQ(0, chdir(saved));
}

TEST_F(ParentChildSet, FailureRuns)
{
  // The blocks below share one folder, and archives stay there once written. The first block needs
  // par.zip to be absent, so it must run before the block that writes one.
  const std::string kidZip = dir.Path("kid.zip");
  const std::string parZip = dir.Path("par.zip");

  // No parent archive beside the child's.
  {
    Loaded r = LoadFrom(dir, xml, { { "kid.zip", KidEntries() } }, "kid.zip");
    EXPECT_EQ(FAIL, r.result);
    EXPECT_EQ("", r.game.name);
    // No line about mpeg0.bin appears: the load stops at the missing parent archive before it
    // tries the regions.
    EXPECT_EQ((std::vector<std::string>{
                "Could not open '" + parZip + "'.",
                "Expected to find parent ROM set of 'kid' at '" + parZip + "'.",
              }),
              r.errors);
  }
  // Two complete games: the first by name is loaded, both are named.
  {
    std::vector<ZipEntry> both = ParentEntries();
    // The definitions list "par" before "other", so loading "other" shows that the choice follows
    // the names and not the order in the file. "par" counts as complete here although its optional
    // mpeg0.bin is absent.
    both.push_back({ "OTHER.BIN", otherRom });
    Loaded r = LoadFrom(dir, xml, { { "both.zip", both } }, "both.zip");
    EXPECT_EQ(OK, r.result);
    EXPECT_EQ("other", r.game.name);
    // Guards the access to the first element below.
    ASSERT_FALSE(r.errors.empty());
    EXPECT_EQ("Multiple games found in '" + dir.Path("both.zip") + "' (other, par). Loading 'other'.", r.errors[0]);
  }
  // An entry whose CRC does not match the definition's: the game is missing
  // a file and nothing complete is left.
  {
    // The bytes run from 81 to 88 instead of 80 to 87. The entry keeps the expected name, which
    // must not make up for the wrong CRC.
    const std::string changed = Pattern(8, 0x81);
    Loaded r = LoadFrom(dir, xml, { { "bad.zip", { { "CROM0.BIN", crom0 }, { "CROM1.BIN", changed }, { "VROM0.BIN", vrom } } } },
                        "bad.zip");
    const std::string bad = dir.Path("bad.zip");
    EXPECT_EQ(FAIL, r.result);
    // The optional mpeg0.bin is not listed, as it does not count when the loader decides whether a
    // game is complete.
    EXPECT_EQ((std::vector<std::string>{
                "'crom1.bin' (CRC32 " + Hex8(Crc32(crom1)) + ") not found in '" + bad + "' for game 'par'.",
                "Ignoring game 'par' in '" + bad + "' because it is missing files.",
                "No complete Model 3 games found in '" + bad + "'.",
              }),
              r.errors);
  }
  // The parent's archive lacks one of the parent's files.
  {
    // "kid" is identified from its own archive, so the gap in the parent's shows up later, while
    // the regions are loaded. After crom has failed, the loader still goes on to mpeg_program,
    // which explains the two further lines.
    Loaded r = LoadFrom(dir, xml, { { "par.zip", { { "CROM1.BIN", crom1 }, { "VROM0.BIN", vrom } } }, { "kid.zip", KidEntries() } },
                        "kid.zip");
    const std::string both = kidZip + "', '" + parZip;
    EXPECT_EQ(FAIL, r.result);
    EXPECT_EQ("", r.game.name);
    EXPECT_EQ((std::vector<std::string>{
                "'crom0.bin' with CRC32 " + Hex8(Crc32(crom0)) + " not found in '" + both + "'.",
                "'mpeg0.bin' with CRC32 " + Hex8(mpegCrc) + " not found in '" + both + "'.",
                "Optional ROM region 'mpeg_program' in 'kid' could not be loaded.",
              }),
              r.errors);
  }
  // An empty archive.
  {
    Loaded r = LoadFrom(dir, xml, { { "empty.zip", {} } }, "empty.zip");
    EXPECT_EQ(FAIL, r.result);
    // An empty archive opens normally. The failure comes from finding no game in it.
    EXPECT_EQ(std::vector<std::string>{ "No complete Model 3 games found in '" + dir.Path("empty.zip") + "'." }, r.errors);
    EXPECT_EQ(std::vector<std::string>{ "Opened " + dir.Path("empty.zip") + "." }, r.info);
  }
  // An archive of unrelated files.
  {
    Loaded r = LoadFrom(dir, xml, { { "junk.zip", { { "readme.txt", "hello" } } } }, "junk.zip");
    EXPECT_EQ(FAIL, r.result);
    // There is no "Ignoring game" line, since no game has a file in this archive.
    EXPECT_EQ(std::vector<std::string>{ "No complete Model 3 games found in '" + dir.Path("junk.zip") + "'." }, r.errors);
  }
  // Not an archive at all, and no file.
  {
    RomTest::WriteFile(dir.Path("text.zip"), "plain text");
    LogCapture log;
    // Uses the Games.xml that the earlier LoadFrom calls left in the folder.
    GameLoader loader(dir.Path("Games.xml"));
    Game game;
    // A name from an earlier load must be cleared even when the archive cannot be opened.
    game.name = "stale";
    ROMSet roms;
    EXPECT_EQ(FAIL, loader.Load(game, roms, dir.Path("text.zip")));
    EXPECT_EQ("", game.name);
    EXPECT_EQ(FAIL, loader.Load(game, roms, dir.Path("nothing.zip")));
    EXPECT_EQ((std::vector<std::string>{ "Could not open '" + dir.Path("text.zip") + "'.",
                                         "Could not open '" + dir.Path("nothing.zip") + "'." }),
              log.Errors());
  }
}

TEST(ROMLoad, WrongSizedFile)
{
  TempDir dir;
  // Six bytes do not divide into 4-byte chunks, while the four bytes of vrom0.bin do divide into
  // 2-byte ones. The files have no CRC, so they are found by name, ignoring case.
  Loaded r = LoadFrom(dir,
                      OneGame("<region name=\"crom\" stride=\"4\" chunk_size=\"4\"><file name=\"crom0.bin\" offset=\"0\"/></region>"
                              "<region name=\"vrom\" stride=\"2\" chunk_size=\"2\"><file name=\"vrom0.bin\" offset=\"0\"/></region>"),
                      { { "g.zip", { { "CROM0.BIN", Pattern(6, 0) }, { "vrom0.bin", Pattern(4, 0) } } } }, "g.zip");
  EXPECT_EQ(FAIL, r.result);
  EXPECT_EQ("", r.game.name);
  // The message gives the name as it stands in the archive, unlike the "not found" messages, which
  // give the one from the definitions.
  EXPECT_EQ(std::vector<std::string>{ "File 'CROM0.BIN' in '" + dir.Path("g.zip") + "' is not sized in 4-byte chunks." },
            r.errors);
  // The other region was still loaded.
  EXPECT_EQ(Bytes(Pattern(4, 0)), Bytes(r.roms.rois.at("vrom")));
}

TEST(ROMLoad, RequiredRegionFailsAfterEveryRegionIsTried)
{
  TempDir dir;
  // The regions carry no `required` attribute and so count as required. a.bin (3 bytes) and b.bin
  // (6 bytes) do not fit their chunk sizes; c.bin does.
  Loaded r = LoadFrom(dir,
                      OneGame("<region name=\"a\" stride=\"2\" chunk_size=\"2\"><file name=\"a.bin\" offset=\"0\"/></region>"
                              "<region name=\"b\" stride=\"4\" chunk_size=\"4\"><file name=\"b.bin\" offset=\"0\"/></region>"
                              "<region name=\"c\" stride=\"2\" chunk_size=\"2\"><file name=\"c.bin\" offset=\"0\"/></region>"),
                      { { "g.zip", { { "a.bin", Pattern(3, 1) }, { "b.bin", Pattern(6, 0) }, { "c.bin", Pattern(2, 2) } } } },
                      "g.zip");
  const std::string zip = dir.Path("g.zip");
  EXPECT_EQ(FAIL, r.result);
  EXPECT_EQ("", r.game.name);
  EXPECT_EQ((std::vector<std::string>{
              "File 'a.bin' in '" + zip + "' is not sized in 2-byte chunks.",
              "File 'b.bin' in '" + zip + "' is not sized in 4-byte chunks.",
            }),
            r.errors);
  // After a failed load the set can still hold regions, so a caller has to go by the result and
  // the empty game name, not by the contents of the set.
  EXPECT_EQ(Bytes(Pattern(2, 2)), Bytes(r.roms.rois.at("c")));
}

TEST(ROMLoad, RegionLayoutTable)
{
  struct Case
  {
    const char *what;
    std::string region;                   // the region element, files by name
    std::vector<ZipEntry> entries;
    std::vector<uint8_t> expected;         // region bytes
  };
  const std::string a = Pattern(4, 0x10), b = Pattern(4, 0x20);
  // Without a swap, a file with data ends at offset + (chunks - 1) * stride + chunk size, and the
  // region ends where its last file does: byte lane 3 gives 3 + 4 + 1 = 8. Swapped pairs are
  // counted from the file's offset, so offset 1 exchanges bytes 1-2 and 3-4. With one-byte chunks
  // the swap moves bytes 0 and 2 to 1 and 3, so the region needs 4 bytes instead of 3.
  const Case cases[] = {
    { "stride equal to chunk size copies at the offset",
      "<region name=\"r\" stride=\"4\" chunk_size=\"4\"><file name=\"a\" offset=\"2\"/></region>",
      { { "A", a } }, { 0, 0, 0x10, 0x11, 0x12, 0x13 } },
    { "with byte swap, 16-bit words are swapped after copying",
      "<region name=\"r\" stride=\"2\" chunk_size=\"2\" byte_swap=\"1\"><file name=\"a\" offset=\"1\"/></region>",
      { { "A", a } }, { 0, 0x11, 0x10, 0x13, 0x12 } },
    { "two 16-bit chips interleaved",
      "<region name=\"r\" stride=\"4\" chunk_size=\"2\"><file name=\"a\" offset=\"0\"/><file name=\"b\" offset=\"2\"/></region>",
      { { "A", a }, { "B", b } }, { 0x10, 0x11, 0x20, 0x21, 0x12, 0x13, 0x22, 0x23 } },
    { "interleaved with byte swap exchanges each word's bytes",
      "<region name=\"r\" stride=\"4\" chunk_size=\"2\" byte_swap=\"true\"><file name=\"a\" offset=\"0\"/><file name=\"b\" offset=\"2\"/></region>",
      { { "A", a }, { "B", b } }, { 0x11, 0x10, 0x21, 0x20, 0x13, 0x12, 0x23, 0x22 } },
    { "byte lanes of a 32-bit bus",
      "<region name=\"r\" stride=\"4\" chunk_size=\"1\"><file name=\"a\" offset=\"0\"/><file name=\"b\" offset=\"3\"/></region>",
      { { "A", Pattern(2, 0x10) }, { "B", Pattern(2, 0x20) } }, { 0x10, 0, 0, 0x20, 0x11, 0, 0, 0x21 } },
    { "swap with an odd end keeps the moved byte inside the region",
      "<region name=\"r\" stride=\"2\" chunk_size=\"1\" byte_swap=\"true\"><file name=\"a\" offset=\"0\"/></region>",
      { { "A", Pattern(2, 0x10) } }, { 0, 0x10, 0, 0x11 } },
    { "an empty file places nothing and ends at its offset",
      "<region name=\"r\" stride=\"2\" chunk_size=\"2\"><file name=\"a\" offset=\"3\"/></region>",
      { { "A", "" } }, { 0, 0, 0 } },
    { "files found by CRC under other names",
      "<region name=\"r\" stride=\"2\" chunk_size=\"2\"><file name=\"x.bin\" offset=\"0\" crc32=\"" + Hex8(Crc32(b)) + "\"/></region>",
      { { "unrelated.name", b } }, { 0x20, 0x21, 0x22, 0x23 } },
  };
  for (const Case &c : cases)
  {
    TempDir dir;
    Loaded r = LoadFrom(dir, OneGame(c.region), { { "g.zip", c.entries } }, "g.zip");
    // Stops at the first bad case, because the region is read further down. The error text is
    // optional here, as a load might fail without logging.
    ASSERT_EQ(OK, r.result) << c.what << ": " << (r.errors.empty() ? "" : r.errors.front());
    EXPECT_TRUE(r.errors.empty()) << c.what << ": " << r.errors.front();
    // Must be an ASSERT: at() throws when the region is missing.
    ASSERT_EQ(1u, r.roms.rois.count("r")) << c.what;
    EXPECT_EQ(c.expected.size(), r.roms.rois.at("r").size) << c.what;
    EXPECT_EQ(c.expected, Bytes(r.roms.rois.at("r"))) << c.what;
  }
}

TEST(ROMLoad, LargeStridedRegionSize)
{
  // 0x200000 bytes in 2-byte chunks every 8 bytes from offset 6.
  TempDir dir;
  // The file makes 0x100000 chunks. The last one starts at 6 + 0xFFFFF * 8 = 0x7FFFFE and ends at
  // 0x800000, which is the expected size.
  Loaded r = LoadFrom(dir, OneGame("<region name=\"r\" stride=\"8\" chunk_size=\"2\"><file name=\"a\" offset=\"6\"/></region>"),
                      { { "g.zip", { { "a", Pattern(0x200000, 0) } } } }, "g.zip");
  ASSERT_EQ(OK, r.result);
  const ROM &rom = r.roms.rois.at("r");
  EXPECT_EQ(0x800000u, rom.size);
  EXPECT_EQ(0, rom.data[6]);
  EXPECT_EQ(1, rom.data[7]);
  // The second chunk starts one stride after the first, at 6 + 8.
  EXPECT_EQ(2, rom.data[14]);
  EXPECT_EQ(0xFE, rom.data[0x7FFFFE]);
  EXPECT_EQ(0xFF, rom.data[0x7FFFFF]);
}

// Sizes that come from the definitions or the archive never make the loader
// allocate beyond what the board holds, divide by zero or wrap.
TEST(ROMLoad, RegionsBeyondWhatTheLoaderHandles)
{
  // Messages contain paths that are known only at run time: a leading "P" stands for the
  // definitions file and 'Z' for the archive. An empty message marks a case that must load.
  struct Case { const char *what; std::string region; std::vector<ZipEntry> entries; std::string message; };
  // The numbers sit just past each limit. 0xFFFFFFF0 + 32 is 0x100000010, beyond 4 GB. With the
  // huge stride, two chunks end at stride + 2, which would wrap to 1 in 64 bits and look tiny.
  // 0x4000000 + 16 is 67108880, 16 bytes over the maximum. The last entry holds 16 bytes but
  // states 0xC0000000, so the stated size has to be checked.
  const Case cases[] = {
    { "chunk size 0", "<region name=\"r\" stride=\"0\" chunk_size=\"0\"><file name=\"a\" offset=\"0\"/></region>",
      { { "a", Pattern(4, 0) } }, "P: Region 'r' of 'g' has a chunk size of 0 and cannot be loaded." },
    { "end past 4 GB", "<region name=\"r\" stride=\"4\" chunk_size=\"4\"><file name=\"a\" offset=\"0xFFFFFFF0\"/></region>",
      { { "a", Pattern(32, 0) } }, "File 'a' in 'Z' would end beyond 4 GB in ROM region 'r' of 'g'." },
    { "huge stride", "<region name=\"r\" stride=\"0xFFFFFFFFFFFFFFFF\" chunk_size=\"2\"><file name=\"a\" offset=\"0\"/></region>",
      { { "a", Pattern(4, 0) } }, "File 'a' in 'Z' would end beyond 4 GB in ROM region 'r' of 'g'." },
    { "huge chunk size", "<region name=\"r\" stride=\"2\" chunk_size=\"0x100000000\"><file name=\"a\" offset=\"0\"/></region>",
      { { "a", "" } }, "" },
    { "more than 64 MB", "<region name=\"r\" stride=\"4\" chunk_size=\"4\"><file name=\"a\" offset=\"0x4000000\"/></region>",
      { { "a", Pattern(16, 0) } },
      "ROM region 'r' of 'g' would be 67108880 bytes long, more than the largest the board holds (67108864 bytes)." },
    { "an entry claiming 3 GB", "<region name=\"r\" stride=\"4\" chunk_size=\"4\"><file name=\"a\" offset=\"0\"/></region>",
      { { "a", Pattern(16, 0), std::nullopt, 0xC0000000ull } },
      "File 'a' in 'Z' is 3221225472 bytes long, more than the largest ROM region (67108864 bytes)." },
  };
  for (const Case &c : cases)
  {
    TempDir dir;
    Loaded r = LoadFrom(dir, OneGame(c.region), { { "g.zip", c.entries } }, "g.zip");
    if (c.message.empty())
    {
      // A file of 0 bytes ends at its offset whatever the chunk size.
      EXPECT_EQ(OK, r.result) << c.what;
      continue;
    }
    EXPECT_EQ(FAIL, r.result) << c.what;
    std::string want = c.message;
    // A test for the prefix. One character is replaced, so the colon stays in the message.
    if (want.rfind("P:", 0) == 0)
      want.replace(0, 1, dir.Path("Games.xml"));
    // Searching with the quotes avoids a plain Z elsewhere; z + 1 then skips the opening quote.
    size_t z = want.find("'Z'");
    if (z != std::string::npos)
      want.replace(z + 1, 1, dir.Path("g.zip"));
    EXPECT_EQ(std::vector<std::string>{ want }, r.errors) << c.what;
    // A rejected region must not leave an entry behind.
    EXPECT_EQ(0u, r.roms.rois.count("r")) << c.what;
  }
}

TEST(ROMLoad, IdentificationAmongSeveralGames)
{
  const std::string s1 = Pattern(4, 1), s2 = Pattern(4, 2), s3 = Pattern(4, 3);
  // Gives each file a CRC, so the names may differ between games: "p1" in "partial" is the same
  // chip as "s1" in the others.
  auto file = [](const std::string &name, const std::string &data) {
    return "<file name=\"" + name + "\" offset=\"0\" crc32=\"" + Hex8(Crc32(data)) + "\"/>";
  };
  auto region = [](const std::string &name, const std::string &files) {
    return "<region name=\"" + name + "\" stride=\"4\" chunk_size=\"4\">" + files + "</region>";
  };
  // "small" shares both its chips with "big", which has one more.
  const std::string xml =
    "<games>"
    "<game name=\"big\"><roms>" + region("crom", file("s1", s1)) + region("vrom", file("s2", s2)) +
    region("sound_program", file("s3", s3)) + "</roms></game>"
    "<game name=\"small\"><roms>" + region("crom", file("s1", s1)) + region("vrom", file("s2", s2)) + "</roms></game>"
    "<game name=\"partial\"><roms>" + region("crom", file("p1", s1)) + region("vrom", file("p9", Pattern(4, 9))) +
    region("mpeg_program", "<file name=\"s3\" offset=\"0\"/>") + "</roms></game>"
    "</games>";

  {
    TempDir dir;
    Loaded r = LoadFrom(dir, xml, { { "z.zip", { { "S1", s1 }, { "S2", s2 }, { "S3", s3 } } } }, "z.zip");
    EXPECT_EQ(OK, r.result);
    // "small" is complete here as well, but all its chips belong to "big". It gives way without a
    // "Multiple games" line, as the exact list below confirms.
    EXPECT_EQ("big", r.game.name);
    const std::string zip = dir.Path("z.zip");
    // "partial" shares s1 only and lacks p9: reported, and not chosen.
    EXPECT_EQ((std::vector<std::string>{
                "'p9' (CRC32 " + Hex8(Crc32(Pattern(4, 9))) + ") not found in '" + zip + "' for game 'partial'.",
                "Ignoring game 'partial' in '" + zip + "' because it is missing files.",
              }),
              r.errors);
  }
  {
    // Without S3 the larger game is incomplete, and the smaller one, now the only complete game,
    // must be chosen.
    TempDir dir;
    Loaded r = LoadFrom(dir, xml, { { "z.zip", { { "S1", s1 }, { "S2", s2 } } } }, "z.zip");
    const std::string zip = dir.Path("z.zip");
    EXPECT_EQ(OK, r.result);
    EXPECT_EQ("small", r.game.name);
    // "big" has as many found chips as "small", so it stays, incomplete;
    // "partial" found only s1, which both others hold: it is set aside.
    EXPECT_EQ((std::vector<std::string>{
                "'s3' (CRC32 " + Hex8(Crc32(s3)) + ") not found in '" + zip + "' for game 'big'.",
                "Ignoring game 'big' in '" + zip + "' because it is missing files.",
              }),
              r.errors);
  }
}

TEST(ROMLoad, OptionalRegionWithAFileDefinedByNameOnly)
{
  TempDir dir;
  // "no" is accepted as a false value for `required`. The patch for "opt" names a region that is
  // defined but cannot be loaded, unlike the xrom patch in the fixture.
  Loaded r = LoadFrom(dir,
                      OneGame("<region name=\"crom\" stride=\"2\" chunk_size=\"2\"><file name=\"crom.bin\" offset=\"0\"/></region>"
                              "<region name=\"opt\" stride=\"2\" chunk_size=\"2\" required=\"no\"><file name=\"Absent.BIN\" offset=\"0\"/></region>",
                              "<patches><patch region=\"opt\" bits=\"8\" offset=\"0\" value=\"1\"/>"
                              "<patch region=\"crom\" bits=\"8\" offset=\"1\" value=\"2\"/></patches>"),
                      { { "g.zip", { { "CROM.BIN", Pattern(2, 0) } } } }, "g.zip");
  EXPECT_EQ(OK, r.result);
  EXPECT_EQ("g", r.game.name);
  // The file has no CRC, so the message leaves it out and shows the name in lower case. No line
  // about an ignored patch appears, since "opt" is defined.
  EXPECT_EQ((std::vector<std::string>{
              "'absent.bin' not found in '" + dir.Path("g.zip") + "'.",
              "Optional ROM region 'opt' in 'g' could not be loaded.",
            }),
            r.errors);
  // The patches of a region that was not loaded go with it: no entry is
  // left without data; the loaded region keeps its own.
  EXPECT_EQ(0u, r.roms.rois.count("opt"));
  // Get can be asked for a region that was not loaded; the result has no patches.
  EXPECT_TRUE(r.roms.Get("opt").patches.empty());
  EXPECT_EQ(1u, r.roms.Get("crom").patches.size());
  // Checked after the Get calls, so it also shows that asking for "opt" did not add an entry to
  // the set.
  EXPECT_EQ(1u, r.roms.rois.size());
}

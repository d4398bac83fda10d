// Reading the game-definitions file: the Game record with its defaults, the
// regions, files and patches, parent checks and the merge of a child's
// regions over its parent's, and every message with the file's path first.

#include "ROMs/GameLoader.h"

#include "RomTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

using RomTest::LogCapture;
using RomTest::TempDir;

namespace
{
  // Writes `xml` as Games.xml in a fresh folder and reads it.
  struct Definitions
  {
    // The order of the members matters: path is built from dir, and log has to exist before the
    // loader reads the file, or its messages would be lost. Destruction runs the other way, so the
    // folder goes last.
    TempDir dir;
    std::string path;
    LogCapture log;
    std::unique_ptr<GameLoader> loader;

    explicit Definitions(const std::string &xml)
      : path(dir.Path("Games.xml"))
    {
      RomTest::WriteFile(path, xml);
      loader = std::make_unique<GameLoader>(path);
    }

    // at throws for a game that was not loaded, so a missing one fails the test instead of
    // comparing as an empty record. The reference is good only while this Definitions lives.
    const Game &GameNamed(const std::string &name) const { return loader->GetGames().at(name); }

    // The messages with the definitions path replaced by "P".
    std::vector<std::string> Errors() const
    {
      std::vector<std::string> out;
      for (const std::string &msg : log.Errors())
      {
        std::string replaced;
        size_t from = 0;
        // Each pass copies the text before a hit, adds "P" and goes on behind the hit; the rest is
        // appended after the loop. With the path /t/Games.xml, the message "/t/Games.xml: No games
        // defined." has its hit at 0, from becomes 12, and the result is "P: No games defined."
        for (size_t at; (at = msg.find(path, from)) != std::string::npos; from = at + path.size())
          replaced += msg.substr(from, at - from) + "P";
        out.push_back(replaced + msg.substr(from));
      }
      return out;
    }
  };

  // A game element with one valid region, so that only what a case adds is
  // reported.
  std::string GameXml(const std::string &name, const std::string &body)
  {
    // The body comes before the valid crom region (stride 4, chunk size 4, one file at offset 0).
    // A case that brings its own roms element therefore makes a game with two of them, and both
    // are read. Nothing is escaped, so name and body must already be valid XML text.
    return "<game name=\"" + name + "\">" + body +
           "<roms><region name=\"crom\" stride=\"4\" chunk_size=\"4\"><file name=\"c.bin\" offset=\"0\"/></region></roms>"
           "</game>";
  }

  std::string Games(const std::string &inner) { return "<games>" + inner + "</games>"; }

  std::string Num(double v)
  {
    char buf[64];
    snprintf(buf, sizeof(buf), "%g", v);
    return buf;
  }
}

TEST(GameDefinitions, FreshGameRecord)
{
  // A record made without the loader. It is not the same as a game that defines nothing: there the
  // loader fills in "Unknown" as title and manufacturer, while here both are empty. Stereo is the
  // audio default in both.
  Game g;
  EXPECT_EQ("", g.name);
  EXPECT_EQ("", g.parent);
  EXPECT_EQ("", g.title);
  EXPECT_EQ("", g.version);
  EXPECT_EQ("", g.manufacturer);
  EXPECT_EQ(0u, g.year);
  EXPECT_EQ("", g.stepping);
  EXPECT_EQ("", g.mpeg_board);
  EXPECT_EQ(GameAudioType::Stereo, g.audio);
  EXPECT_EQ("", g.pci_bridge);
  EXPECT_EQ(0u, g.real3d_pci_id);
  EXPECT_EQ(0.0f, g.real3d_status_bit_set_percent_of_frame);
  EXPECT_FALSE(g.netboard);
  EXPECT_EQ(0u, g.inputs);
  EXPECT_EQ(DriveBoardType::NoBoard, g.drive_board);
}

TEST(GameDefinitions, EveryFieldWithItsDefault)
{
  using Field = std::function<std::string(const Game &)>;
  // Each accessor turns one member into text, so a single table can hold strings, numbers, flags
  // and enums. The enums are compared by their numbers, so reordering their values breaks the
  // table.
  const Field title = [](const Game &g) { return g.title; };
  const Field version = [](const Game &g) { return g.version; };
  const Field manufacturer = [](const Game &g) { return g.manufacturer; };
  const Field year = [](const Game &g) { return std::to_string(g.year); };
  const Field stepping = [](const Game &g) { return g.stepping; };
  const Field mpeg = [](const Game &g) { return g.mpeg_board; };
  const Field audio = [](const Game &g) { return std::to_string(int(g.audio)); };
  const Field bridge = [](const Game &g) { return g.pci_bridge; };
  const Field pciId = [](const Game &g) { return std::to_string(g.real3d_pci_id); };
  const Field percent = [](const Game &g) { return Num(g.real3d_status_bit_set_percent_of_frame); };
  const Field netboard = [](const Game &g) { return std::to_string(g.netboard); };
  const Field inputs = [](const Game &g) { return std::to_string(g.inputs); };
  const Field drive = [](const Game &g) { return std::to_string(int(g.drive_board)); };
  const Field parent = [](const Game &g) { return g.parent; };

  struct Case { const char *body; const Field *field; std::string expected; };
  // Points that are easy to break: numbers may be decimal or hexadecimal (0x10 is 16), and an
  // unreadable year is 0. A missing or empty audio element gives Stereo (1), but an unknown or
  // wrongly cased word gives 0, the same as Mono. For title and manufacturer, an absent element
  // gives "Unknown" and an empty one stays empty. Inputs are the OR of their bits, so common,
  // vehicle and shift4 give 1 + 2 + 128 = 131.
  const Case cases[] = {
    // Defaults of a game that defines nothing.
    { "", &title, "Unknown" },
    { "", &version, "" },
    { "", &manufacturer, "Unknown" },
    { "", &year, "0" },
    { "", &stepping, "" },
    { "", &mpeg, "" },
    { "", &audio, "1" },
    { "", &bridge, "" },
    { "", &pciId, "0" },
    { "", &percent, "0" },
    { "", &netboard, "0" },
    { "", &inputs, "0" },
    { "", &drive, "0" },
    { "", &parent, "" },
    // Identity, as elements or as attributes; an empty element is empty.
    { "<identity><title>Race</title><version>Rev. A</version><manufacturer>Maker</manufacturer><year>1998</year></identity>", &title, "Race" },
    { "<identity><title>Race</title><version>Rev. A</version></identity>", &version, "Rev. A" },
    { "<identity manufacturer=\"Maker\"/>", &manufacturer, "Maker" },
    { "<identity year=\"1998\"/>", &year, "1998" },
    { "<identity year=\"0x10\"/>", &year, "16" },
    { "<identity year=\"soon\"/>", &year, "0" },
    { "<identity><title></title></identity>", &title, "" },
    { "<identity><manufacturer/></identity>", &manufacturer, "" },
    { "<identity/>", &title, "Unknown" },
    // Hardware.
    { "<hardware><stepping>1.5</stepping></hardware>", &stepping, "1.5" },
    { "<hardware mpeg_board=\"DSB2\"/>", &mpeg, "DSB2" },
    { "<hardware><pci_bridge>MPC106</pci_bridge></hardware>", &bridge, "MPC106" },
    { "<hardware><real3d_pci_id>0x16c311db</real3d_pci_id></hardware>", &pciId, std::to_string(0x16c311dbu) },
    { "<hardware><real3d_status_bit_set_percent_of_frame>0.5</real3d_status_bit_set_percent_of_frame></hardware>", &percent, "0.5" },
    { "<hardware real3d_status_bit_set_percent_of_frame=\"1.5e1\"/>", &percent, "15" },
    { "<hardware netboard=\"true\"/>", &netboard, "1" },
    { "<hardware netboard=\"YES\"/>", &netboard, "1" },
    { "<hardware netboard=\"1\"/>", &netboard, "1" },
    { "<hardware netboard=\"off\"/>", &netboard, "0" },
    { "<hardware netboard=\"maybe\"/>", &netboard, "0" },
    // Audio words, exact case.
    { "<hardware><audio>Mono</audio></hardware>", &audio, "0" },
    { "<hardware><audio>Stereo</audio></hardware>", &audio, "1" },
    { "<hardware><audio>StereoReversed</audio></hardware>", &audio, "2" },
    { "<hardware><audio>QuadFrontRear</audio></hardware>", &audio, "3" },
    { "<hardware><audio>QuadFrontRearReversed</audio></hardware>", &audio, "4" },
    { "<hardware><audio>QuadRearFront</audio></hardware>", &audio, "5" },
    { "<hardware><audio>QuadRearFrontReversed</audio></hardware>", &audio, "6" },
    { "<hardware><audio>QuadMix</audio></hardware>", &audio, "7" },
    { "<hardware><audio></audio></hardware>", &audio, "1" },
    { "<hardware><audio>stereo</audio></hardware>", &audio, "0" },
    { "<hardware><audio>Surround</audio></hardware>", &audio, "0" },
    // Drive boards, exact case.
    { "<hardware><drive_board>Wheel</drive_board></hardware>", &drive, "1" },
    { "<hardware><drive_board>Joystick</drive_board></hardware>", &drive, "2" },
    { "<hardware><drive_board>Ski</drive_board></hardware>", &drive, "3" },
    { "<hardware><drive_board>Billboard</drive_board></hardware>", &drive, "4" },
    { "<hardware><drive_board>wheel</drive_board></hardware>", &drive, "0" },
    { "<hardware><drive_board>Pedals</drive_board></hardware>", &drive, "0" },
    // Inputs OR-ed; unknown words, inputs without type and other children add nothing.
    { "<hardware><inputs><input type=\"common\"/><input type=\"vehicle\"/><input type=\"shift4\"/></inputs></hardware>", &inputs, "131" },
    { "<hardware><inputs><input type=\"common\"/><input type=\"steering\"/><input/><other type=\"gun1\"/></inputs></hardware>", &inputs, "1" },
    { "<hardware><inputs><input><type>fishing</type></input></inputs></hardware>", &inputs, std::to_string(0x200000) },
    { "<hardware><inputs><input type=\"Common\"/></inputs></hardware>", &inputs, "0" },
    // Parent.
    { "<parent>base</parent>", &parent, "base" },
  };
  for (const Case &c : cases)
  {
    Definitions defs(Games(GameXml("g", c.body)));
    ASSERT_EQ(1u, defs.loader->GetGames().count("g")) << c.body;
    EXPECT_EQ(c.expected, (*c.field)(defs.GameNamed("g"))) << c.body;
    EXPECT_EQ("g", defs.GameNamed("g").name);
  }
}

TEST(GameDefinitions, EveryInputWord)
{
  // The words take one bit each in rising order, from 1 << 0 for common to 1 << 21 for fishing.
  // The literals are written out rather than computed, so the test fixes the value of each word.
  const struct { const char *word; uint32_t bit; } words[] = {
    { "common", 0x1 }, { "vehicle", 0x2 }, { "joystick1", 0x4 }, { "joystick2", 0x8 },
    { "fighting", 0x10 }, { "vr4", 0x20 }, { "viewchange", 0x40 }, { "shift4", 0x80 },
    { "shiftupdown", 0x100 }, { "handbrake", 0x200 }, { "harley", 0x400 }, { "gun1", 0x800 },
    { "gun2", 0x1000 }, { "analog_joystick", 0x2000 }, { "twin_joysticks", 0x4000 }, { "soccer", 0x8000 },
    { "spikeout", 0x10000 }, { "analog_gun1", 0x20000 }, { "analog_gun2", 0x40000 }, { "ski", 0x80000 },
    { "magtruck", 0x100000 }, { "fishing", 0x200000 },
  };
  std::string games, all;
  uint32_t allBits = 0;
  // One pass builds a game per word, the element list for a game with all words, and the expected
  // OR of all bits. Two words with swapped bits fail in their own games even though the combined
  // value would look right.
  for (const auto &w : words)
  {
    games += GameXml(std::string("g_") + w.word, std::string("<hardware><inputs><input type=\"") + w.word + "\"/></inputs></hardware>");
    all += std::string("<input type=\"") + w.word + "\"/>";
    allBits |= w.bit;
  }
  games += GameXml("everything", "<hardware><inputs>" + all + "</inputs></hardware>");
  Definitions defs(Games(games));
  for (const auto &w : words)
    EXPECT_EQ(w.bit, defs.GameNamed(std::string("g_") + w.word).inputs) << w.word;
  EXPECT_EQ(allBits, defs.GameNamed("everything").inputs);
  // Checks the table itself: 22 words with one bit each can only add up to 0x3FFFFF (2^22 - 1) if
  // no bit is doubled or left out.
  EXPECT_EQ(0x3FFFFFu, allBits);
  EXPECT_TRUE(defs.Errors().empty());
}

TEST(GameDefinitions, Messages)
{
  // errors is the full list in the order logged, and games the names that must still be loaded, in
  // the loader's order. An error need not cost the game: a bad region, file or patch leaves it in
  // the list, while a bad name removes it.
  struct Case { const char *what; std::string xml; std::vector<std::string> errors; std::vector<std::string> games; };
  const std::string ok = GameXml("ok", "");
  // A region reports stride and chunk size together when both are missing, and a file its name and
  // offset, but a patch stops at its first missing key. A dropped file can empty its region, which
  // adds a second message; in the row without name and offset a valid second file prevents that.
  // The rows about 'bare' do not use GameXml, because its crom region would hide the missing one.
  // Parent 'b' is named by two children yet reported once, and attributes that differ from the
  // parent's are reported without dropping either game.
  const Case cases[] = {
    { "top element not games", "<gamez>" + ok + "</gamez>", { "P: No games defined." }, {} },
    { "no games element at all", "<games/>", { "P: No games defined." }, {} },
    { "game without name is passed over", Games("<game><roms/></game>" + ok), {}, { "ok" } },
    { "only a nameless game", Games("<game/>"), { "P: No games defined." }, {} },
    { "redefinition",
      Games(ok + "<game name=\"ok\"><roms><region name=\"vrom\" stride=\"2\" chunk_size=\"2\"><file name=\"v\" offset=\"0\"/></region></roms></game>"),
      { "P: Ignoring redefinition of game 'ok'." }, { "ok" } },
    { "region without name",
      Games(GameXml("g", "<roms><region stride=\"2\" chunk_size=\"2\"><file name=\"v\" offset=\"0\"/></region></roms>")),
      { "P: <region> tag is missing required attribute 'name'." }, { "g" } },
    { "region without stride and chunk size",
      Games(GameXml("g", "<roms><region name=\"vrom\"><file name=\"v\" offset=\"0\"/></region></roms>")),
      { "P: <region> tag is missing required attribute 'stride'.", "P: <region> tag is missing required attribute 'chunk_size'." },
      { "g" } },
    { "region without chunk size",
      Games(GameXml("g", "<roms><region name=\"vrom\" stride=\"2\"><file name=\"v\" offset=\"0\"/></region></roms>")),
      { "P: <region> tag is missing required attribute 'chunk_size'." }, { "g" } },
    { "file without name and offset",
      Games(GameXml("g", "<roms><region name=\"vrom\" stride=\"2\" chunk_size=\"2\"><file crc32=\"1\"/><file name=\"v\" offset=\"0\"/></region></roms>")),
      { "P: <file> tag is missing required attribute 'name'.", "P: <file> tag is missing required attribute 'offset'." },
      { "g" } },
    { "file without offset",
      Games(GameXml("g", "<roms><region name=\"vrom\" stride=\"2\" chunk_size=\"2\"><file name=\"v\"/></region></roms>")),
      { "P: <file> tag is missing required attribute 'offset'.", "P: No files defined in region 'vrom' of 'g'." }, { "g" } },
    { "region without files",
      Games(GameXml("g", "<roms><region name=\"vrom\" stride=\"2\" chunk_size=\"2\"/></roms>")),
      { "P: No files defined in region 'vrom' of 'g'." }, { "g" } },
    { "game without regions", Games("<game name=\"bare\"/>"), { "P: No ROM regions defined for 'bare'." }, { "bare" } },
    { "game whose only region is dropped",
      Games("<game name=\"bare\"><roms><region name=\"crom\"><file name=\"a\" offset=\"0\"/></region></roms></game>"),
      { "P: <region> tag is missing required attribute 'stride'.", "P: <region> tag is missing required attribute 'chunk_size'.",
        "P: No ROM regions defined for 'bare'." },
      { "bare" } },
    { "patch missing region: later keys are not tested",
      Games(GameXml("g", "<patches><patch offset=\"0\"/></patches>")),
      { "P: <patch> tag is missing required attribute 'region'." }, { "g" } },
    { "patch missing bits, under any tag",
      Games(GameXml("g", "<patches><fix region=\"crom\" offset=\"0\" value=\"1\"/></patches>")),
      { "P: <fix> tag is missing required attribute 'bits'." }, { "g" } },
    { "patch missing offset",
      Games(GameXml("g", "<patches><patch region=\"crom\" bits=\"8\" value=\"1\"/></patches>")),
      { "P: <patch> tag is missing required attribute 'offset'." }, { "g" } },
    { "patch missing value",
      Games(GameXml("g", "<patches><patch region=\"crom\" bits=\"8\" offset=\"0\"/></patches>")),
      { "P: <patch> tag is missing required attribute 'value'." }, { "g" } },
    { "patch of 24 bits",
      Games(GameXml("g", "<patches><patch region=\"crom\" bits=\"24\" offset=\"0\" value=\"1\"/></patches>")),
      { "P: Ignoring ROM patch in 'g' with invalid bit length. Must be 8, 16, 32, or 64!" }, { "g" } },
    { "parent that has a parent",
      Games(GameXml("a", "<parent>b</parent>") + GameXml("b", "<parent>c</parent>") + GameXml("c", "") +
            GameXml("d", "<parent>b</parent>")),
      { "P: Parent ROM set 'b' also has parent defined, which is not allowed." }, { "a", "b", "c", "d" } },
    { "undefined parent is not reported", Games(GameXml("child", "<parent>nowhere</parent>")), {}, { "child" } },
    { "region attributes differ from the parent's",
      Games(GameXml("base", "") +
            "<game name=\"kid\" parent=\"base\"><roms><region name=\"crom\" stride=\"8\" chunk_size=\"4\"><file name=\"k.bin\" offset=\"4\"/></region></roms></game>"),
      { "P: Attributes of region 'crom' in parent 'base' and child 'kid' do not match." }, { "base", "kid" } },
    { "byte swap differs from the parent's",
      Games(GameXml("base", "") +
            "<game name=\"kid\" parent=\"base\"><roms><region name=\"crom\" stride=\"4\" chunk_size=\"4\" byte_swap=\"true\"><file name=\"k.bin\" offset=\"4\"/></region></roms></game>"),
      { "P: Attributes of region 'crom' in parent 'base' and child 'kid' do not match." }, { "base", "kid" } },
    // Names become file names: only letters, digits, '_' and '-'.
    { "game name with a path",
      Games(GameXml("../evil", "") + ok),
      { "P: Ignoring game '../evil' because its name holds characters other than letters, digits, '_' and '-'." }, { "ok" } },
    { "game name with a blank",
      Games(GameXml("two words", "")),
      { "P: Ignoring game 'two words' because its name holds characters other than letters, digits, '_' and '-'.",
        "P: No games defined." },
      {} },
    { "parent name with a separator",
      Games(GameXml("kid", "<parent>..\\base</parent>") + ok),
      { "P: Ignoring game 'kid' because its parent's name '..\\base' holds characters other than letters, digits, '_' and '-'." },
      { "ok" } },
    { "valid names", Games(GameXml("Game_2-b", "") + GameXml("x", "<parent>Game_2-b</parent>")), {}, { "Game_2-b", "x" } },
  };
  for (const Case &c : cases)
  {
    Definitions defs(c.xml);
    EXPECT_EQ(c.errors, defs.Errors()) << c.what;
    std::vector<std::string> names;
    for (const auto &[name, game] : defs.loader->GetGames())
      names.push_back(name);
    EXPECT_EQ(c.games, names) << c.what;
  }
}

TEST(GameDefinitions, UnreadableFiles)
{
  {
    TempDir dir;
    LogCapture log;
    // A file that cannot be opened does not make the constructor throw: it leaves a loader without
    // games, and the failure shows in two log entries, the parse error with the path and then the
    // general warning.
    GameLoader loader(dir.Path("missing.xml"));
    EXPECT_TRUE(loader.GetGames().empty());
    EXPECT_EQ((std::vector<std::string>{
                "Failed to parse " + dir.Path("missing.xml") + " (XML_ERROR_FILE_NOT_FOUND).",
                "Game and ROM set definitions could not be loaded! ROMs will not be detected." }),
              log.Errors());
  }
  // A mismatched end tag, a cut tag, an empty file and binary data. The first already contains a
  // game name, but a file that fails to parse yields no games at all, not the part read before the
  // error.
  for (const char *bad : { "<games><game name=\"a\"></games>", "<games", "", "\x01\x02 binary" })
  {
    Definitions defs(bad);
    EXPECT_TRUE(defs.loader->GetGames().empty()) << bad;
    ASSERT_EQ(2u, defs.Errors().size()) << bad;
    EXPECT_EQ(0u, defs.Errors()[0].find("Failed to parse P (XML_ERROR_")) << defs.Errors()[0];
    EXPECT_EQ("Game and ROM set definitions could not be loaded! ROMs will not be detected.", defs.Errors()[1]);
  }
}

TEST(GameDefinitions, GamesFromEveryGamesElementInNameOrder)
{
  // Games elements count only at the top level: wrapped in a root element they are not found.
  Definitions defs("<root>" + Games(GameXml("zeta", "") + GameXml("alpha", "")) + "</root>");
  EXPECT_TRUE(defs.loader->GetGames().empty());

  // Three top-level games elements in one file, with unrelated elements inside and between them
  // that are passed over without a message. The second zeta carries another title, region and
  // patch to show that nothing of a redefinition leaks in.
  Definitions two(Games(GameXml("zeta", "<identity title=\"Z\"/>") + "<other/>") + "<note/>" + Games(GameXml("alpha", "")) +
                  Games(GameXml("zeta", "<identity title=\"second\"/>"
                                        "<roms><region name=\"vrom\" stride=\"2\" chunk_size=\"2\"><file name=\"v\" offset=\"0\"/></region></roms>"
                                        "<patches><patch region=\"vrom\" bits=\"8\" offset=\"0\" value=\"1\"/></patches>")));
  std::vector<std::string> names;
  for (const auto &[name, game] : two.loader->GetGames())
    names.push_back(name);
  EXPECT_EQ((std::vector<std::string>{ "alpha", "zeta" }), names);
  EXPECT_EQ("Z", two.GameNamed("zeta").title);  // the first definition is kept whole
  const auto &regions = two.loader->GetRegionsByGame().at("zeta");
  EXPECT_EQ(1u, regions.size());  // the redefinition's regions and patches are ignored too
  EXPECT_EQ(1u, regions.count("crom"));
  // at would throw without an entry, so a game without patches still has one, and it is empty.
  EXPECT_TRUE(two.loader->GetPatchesByGame().at("zeta").empty());
  EXPECT_EQ(std::vector<std::string>{ "P: Ignoring redefinition of game 'zeta'." }, two.Errors());
}

TEST(GameDefinitions, RegionsAndFiles)
{
  // The two crom elements of this game become one region whose files are collected in document
  // order. The second one's differing stride, chunk size and byte swap are ignored without a
  // message, unlike the same difference between parent and child. Stride 0x100000000 is 2^32,
  // which would become 0 if it were cut to 32 bits.
  Definitions defs(Games(R"(
    <game name="g">
      <roms>
        <region name="crom" stride="0x4" chunk_size="2" byte_swap="true">
          <file name="ABC-12.20" offset="0" crc32="0xDEADBEEF"/>
          <file name="Second.BIN" offset="0x2"/>
        </region>
        <region name="vrom" stride="0x100000000" chunk_size="0x100000000" required="false">
          <file name="v.bin" offset="16" crc32="0"/>
        </region>
        <note/>
      </roms>
      <roms>
        <region name="crom" stride="8" chunk_size="8" byte_swap="false">
          <file name="third.bin" offset="0x800000"/>
        </region>
      </roms>
    </game>)"));
  // The text after << is evaluated only when the check fails, so front is not called on an empty
  // list.
  EXPECT_TRUE(defs.Errors().empty()) << defs.Errors().front();
  const auto &regions = defs.loader->GetRegionsByGame().at("g");
  ASSERT_EQ(2u, regions.size());

  const GameLoader::Region &crom = *regions.at("crom");
  EXPECT_EQ("crom", crom.region_name);
  EXPECT_EQ(4u, crom.stride);  // the first element's attributes
  EXPECT_EQ(2u, crom.chunk_size);
  EXPECT_TRUE(crom.byte_swap);
  EXPECT_TRUE(crom.required);
  struct FileCase { const char *name; uint32_t offset; uint32_t crc; bool hasCrc; };
  // File names are read in lower case, ABC-12.20 becoming abc-12.20. crc32 stays 0 for a file that
  // gives none, so has_crc32 is what tells that apart from a given 0.
  const FileCase files[] = {
    { "abc-12.20", 0, 0xDEADBEEF, true },
    { "second.bin", 2, 0, false },
    { "third.bin", 0x800000, 0, false },
  };
  ASSERT_EQ(3u, crom.files.size());
  for (size_t i = 0; i < 3; i++)
  {
    EXPECT_EQ(files[i].name, crom.files[i]->filename);
    EXPECT_EQ(files[i].offset, crom.files[i]->offset);
    EXPECT_EQ(files[i].crc, crom.files[i]->crc32);
    EXPECT_EQ(files[i].hasCrc, crom.files[i]->has_crc32);
  }

  const GameLoader::Region &vrom = *regions.at("vrom");
  EXPECT_EQ(0x100000000ull, vrom.stride);  // 64-bit values are kept whole
  EXPECT_EQ(0x100000000ull, vrom.chunk_size);
  EXPECT_FALSE(vrom.byte_swap);
  EXPECT_FALSE(vrom.required);
  ASSERT_EQ(1u, vrom.files.size());
  EXPECT_TRUE(vrom.files[0]->has_crc32);  // a given crc32 of 0 is still given
  EXPECT_EQ(16u, vrom.files[0]->offset);

  // A game without parent has no merged regions.
  EXPECT_EQ(0u, defs.loader->GetMergedRegionsByGame().count("g"));
}

TEST(GameDefinitions, Patches)
{
  // Keys may be attributes or child elements, the tag name does not matter, and a second patches
  // element adds to the first. Neither the region name nor the offset is checked against the
  // game's regions here: 'nowhere' and 0xFFFFFFFF load without a message.
  Definitions defs(Games(GameXml("g", R"(
    <patches>
      <patch region="crom" bits="0x10" offset="4" value="0x1234"/>
      <patch region="crom" bits="64" offset="0x10" value="0x0102030405060708"/>
      <anything><region>vrom</region><bits>8</bits><offset>1</offset><value>255</value></anything>
      <patch region="crom" bits="32" offset="0xFFFFFFFF" value="0x11223344"/>
      <patch region="nowhere" bits="8" offset="0" value="1"/>
    </patches>
    <patches><patch region="crom" bits="8" offset="2" value="0xAB"/></patches>)")));
  EXPECT_TRUE(defs.Errors().empty()) << defs.Errors().front();
  const auto &patches = defs.loader->GetPatchesByGame().at("g");
  // The members stand in the order offset, value, bits, unlike the attributes above: { 4, 0x1234,
  // 16 } is a 16-bit patch at offset 4.
  struct P { uint32_t offset; uint64_t value; uint32_t bits; };
  // An ASSERT inside the lambda leaves only the lambda, so the later regions are still checked
  // after a failure. The count comes first because at would throw.
  auto check = [&](const std::string &region, const std::vector<P> &want) {
    ASSERT_EQ(1u, patches.count(region)) << region;
    const auto &got = patches.at(region);
    ASSERT_EQ(want.size(), got.size()) << region;
    for (size_t i = 0; i < want.size(); i++)
    {
      EXPECT_EQ(want[i].offset, got[i].offset) << region << " " << i;
      EXPECT_EQ(want[i].value, got[i].value) << region << " " << i;
      EXPECT_EQ(want[i].bits, got[i].bits) << region << " " << i;
    }
  };
  // Patches keep the order of the file and are not sorted: the one at offset 2 comes last because
  // it stands in the second patches element.
  check("crom", { { 4, 0x1234, 16 }, { 0x10, 0x0102030405060708ull, 64 }, { 0xFFFFFFFF, 0x11223344, 32 }, { 2, 0xAB, 8 } });
  check("vrom", { { 1, 255, 8 } });
  check("nowhere", { { 0, 1, 8 } });  // decided when a ROM set is loaded
  EXPECT_EQ(3u, patches.size());
}

TEST(GameDefinitions, ChildRegionsMergeOverParent)
{
  // kid overrides one crom file, adds another, leaves vrom to its parent and brings a region of
  // its own; orphan names a parent that is not defined. Both crom regions of base and kid have the
  // same attributes, so no mismatch is reported.
  Definitions defs(Games(R"(
    <game name="base">
      <roms>
        <region name="crom" stride="8" chunk_size="8">
          <file name="p0.bin" offset="0" crc32="0x10"/>
          <file name="p1.bin" offset="0x200000" crc32="0x11"/>
        </region>
        <region name="vrom" stride="2" chunk_size="2" byte_swap="true" required="false">
          <file name="pv.bin" offset="0" crc32="0x20"/>
        </region>
      </roms>
    </game>
    <game name="kid" parent="base">
      <roms>
        <region name="crom" stride="8" chunk_size="8">
          <file name="k0.bin" offset="0" crc32="0x30"/>
          <file name="k4.bin" offset="0x400000" crc32="0x31"/>
        </region>
        <region name="sound_program" stride="2" chunk_size="2">
          <file name="ks.bin" offset="0" crc32="0x40"/>
        </region>
      </roms>
    </game>
    <game name="orphan" parent="nobody">
      <roms><region name="crom" stride="4" chunk_size="4"><file name="o.bin" offset="0"/></region></roms>
    </game>)"));
  EXPECT_TRUE(defs.Errors().empty()) << defs.Errors().front();
  const auto &own = defs.loader->GetRegionsByGame();
  const auto &merged = defs.loader->GetMergedRegionsByGame();
  // Games that name a parent get an entry here, even if that parent is undefined. base names none,
  // so its regions are found only among the own ones.
  ASSERT_EQ(1u, merged.count("kid"));
  EXPECT_EQ(0u, merged.count("base"));
  const auto &kid = merged.at("kid");
  ASSERT_EQ(3u, kid.size());

  auto names = [](const GameLoader::Region &r) {
    std::vector<std::string> out;
    for (const auto &f : r.files)
      out.push_back(f->filename);
    return out;
  };
  // Files are matched by offset, not by name or position. At 0 k0.bin replaces p0.bin, at 0x200000
  // the child has nothing and p1.bin stays, and k4.bin at 0x400000 is added.
  EXPECT_EQ((std::vector<std::string>{ "k0.bin", "p1.bin", "k4.bin" }), names(*kid.at("crom")));
  EXPECT_EQ((std::vector<std::string>{ "pv.bin" }), names(*kid.at("vrom")));
  // A region that only the parent has comes over with its flags, here both set against the
  // defaults.
  EXPECT_TRUE(kid.at("vrom")->byte_swap);
  EXPECT_FALSE(kid.at("vrom")->required);
  EXPECT_EQ(own.at("kid").at("sound_program"), kid.at("sound_program"));  // the child's own region itself

  // The parent's own regions are untouched and its file records shared.
  EXPECT_EQ((std::vector<std::string>{ "p0.bin", "p1.bin" }), names(*own.at("base").at("crom")));
  // The merged crom has to be a new region. Putting the child's files into the parent's object
  // would change the base game and any other child of it.
  EXPECT_NE(own.at("base").at("crom"), kid.at("crom"));
  // These compare pointers, not contents: the merged region refers to the same file records as its
  // sources, so a change to a record shows in the own and the merged region alike.
  EXPECT_EQ(own.at("base").at("crom")->files[1], kid.at("crom")->files[1]);
  EXPECT_EQ(own.at("kid").at("crom")->files[0], kid.at("crom")->files[0]);

  // A child of an undefined parent merges to its own regions.
  ASSERT_EQ(1u, merged.count("orphan"));
  // Comparing the maps compares the region pointers in them, so the merged entry holds the very
  // same region objects as the game's own.
  EXPECT_EQ(own.at("orphan"), merged.at("orphan"));
}

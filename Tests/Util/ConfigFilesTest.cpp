/*
 * Exercises reading INI and XML files into Node trees, layering such trees, and writing them back
 * as INI. Tests work on files in a temporary folder or on trees built in place, and compare a
 * one-line dump of the tree, the recorded log messages or the exact bytes on disk. The writer is
 * held to one rule: a save gives text that reads back to the same tree, or it fails and the old
 * file stays. Where a save should succeed, standard output is captured, since the success message
 * is printed there too.
 */
#include "Util/ConfigBuilders.h"
#include "Util/PlatformSupport.h"
#include "RecordingLogger.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

using TestSupport::CaptureFd;
using TestSupport::ReadFile;
using TestSupport::TempDir;
using TestSupport::WriteFile;
using Util::Config::Node;

namespace
{
  std::vector<std::string> Keys(const Node &node)
  {
    std::vector<std::string> keys;
    for (const Node &child : node)
      keys.push_back(child.Key());
    return keys;
  }

  // "key=value" for every child without children, "key[...]" for the others.
  std::string Dump(const Node &node)
  {
    std::string text;
    for (const Node &child : node)
    {
      if (!text.empty())
        text += ' ';
      // Children win over a value: a node that has both shows just its children, so its value
      // needs a check of its own.
      if (child.HasChildren())
        text += child.Key() + "[" + Dump(child) + "]";
      else
        text += child.Key() + "=" + (child.HasValue() ? child.ValueAs<std::string>() : "<none>");
    }
    return text;
  }
}

TEST(ConfigFiles, ReadINI)
{
  TempDir dir;
  const std::string path = dir.Path("Velmorante.ini");
  // In the messages, '%' stands for the file's path. Settings before the first header, under "[]"
  // or under "[ , ]" belong to the root, as do those under Global, but "global" in lower case is a
  // section of its own. A header creates its nodes at once, which is why Game1 comes before the
  // root's "both" in the fourth case.
  const struct { const char *text; const char *tree; std::vector<std::string> messages; } cases[] = {
    { "a = \"a;b\"\nb = a;b\n", "a=a;b b=a", {} },
    { "c = \"abc\nd = \"a\"b\"\n", "c=\"abc d=a\"b", { "%:1: Warning: Extraneous quotes present on line.",
                                                       "%:2: Warning: Extraneous quotes present on line." } },
    { "e = \"\"\nf =\n", "e= f=", {} },
    { "top = 1\n[ Global , Game1 ]\nboth = 2\n[Game1]\nonly = 3\n", "top=1 Game1[both=2 only=3] both=2", {} },
    { "[]\nx = 1\n[ , ]\ny = 2\n[global]\nz = 3\n", "x=1 y=2 global[z=3]", {} },
    { "=5\nabc\nk = 1\nk = 2\n", "k=2", { "%:1: Syntax error. Setting name missing before '='.",
                                           "%:2: Syntax error. No '=' found." } },
    { "[Empty]\n[Full]\nv=1\n", "Empty= Full[v=1]", {} },
    { "a/b = 1\n", "a[b=1]", {} },
    { "; comment\r\n  spaced key   =  spaced value  \r\n\r\n\"q;x\" = 1 ; trailing\n", "spaced key=spaced value \"q;x\"=1", {} },
    { "[A,A, B]\nk=v\nbad line\n", "A[k=v] B[k=v]", { "%:3: Syntax error. No '=' found." } },
    { "[ G1 ]\nq = \"x\n", "G1[q=\"x]", { "%:2: Warning: Extraneous quotes present on line." } },
    { "k = no final line feed", "k=no final line feed", {} },
  };
  for (const auto &c : cases)
  {
    WriteFile(path, c.text);
    ScopedRecordingLogger log;
    // Starts under another key, so the check for "Global" shows that reading renames the node.
    Node config("old");
    EXPECT_EQ(OK, Util::Config::ReadINI(&config, path)) << c.text;
    EXPECT_EQ("Global", config.Key());
    EXPECT_EQ(c.tree, Dump(config)) << c.text;
    std::vector<std::string> expected;
    // Taken by value, because replace() changes the string and the table is const.
    for (std::string m : c.messages)
      expected.push_back(m.replace(0, 1, path));
    EXPECT_EQ(expected, log->errors) << c.text;
  }

  // Sections that the file lacks are absent; settings of each key are unique.
  WriteFile(path, "[Game1]\nk=1\n");
  Node config("x");
  ASSERT_EQ(OK, Util::Config::ReadINI(&config, path));
  EXPECT_TRUE(config["Game2"].IsMissing());
  // A section node holds an empty string, which is not the same as having no value: the merge
  // tests below depend on the difference.
  EXPECT_EQ("", config["Game1"].ValueAs<std::string>());
}

TEST(ConfigFiles, ReadINIFailures)
{
  TempDir dir;
  ScopedRecordingLogger log;
  Node config("Untouched");
  // Content that must survive: a file that cannot be opened leaves both the key and the children
  // of the target as they were.
  config.Set("keep", 1);
  const std::string missing = dir.Path("missing.ini");
  EXPECT_EQ(FAIL, Util::Config::ReadINI(&config, missing));
  EXPECT_EQ("Untouched", config.Key());
  EXPECT_EQ("keep=1", Dump(config));

  // A folder opens but cannot be read (on Windows it does not open).
  EXPECT_EQ(FAIL, Util::Config::ReadINI(&config, dir.Root()));
#ifdef _WIN32
  const std::string folderError = "Unable to open '" + dir.Root() + "'. Configuration will not be loaded.";
#else
  // Opening succeeds here and the first read fails, hence the line number 1 and the word
  // "incomplete" in place of "not loaded".
  const std::string folderError = dir.Root() + ":1: File read error. Configuration will be incomplete.";
#endif
  EXPECT_EQ((std::vector<std::string>{ "Unable to open '" + missing + "'. Configuration will not be loaded.",
                                        folderError }),
            log->errors);
}

TEST(ConfigFiles, WriteINIExactBytes)
{
  TempDir dir;
  const std::string path = dir.Path("out.ini");
  Node config("Global");
  config.Set("a", 1);
  config.Add("Game").Set("b", 2);
  std::string out;
  {
    ScopedRecordingLogger log;
    CaptureFd capture(1);
    EXPECT_EQ(OK, Util::Config::WriteINI(path, config, ""));
    // Read while the capture is still in force; the comparison follows after the block, when
    // standard output is back to normal.
    out = capture.Text();
    EXPECT_EQ((std::vector<std::string>{ "Configuration successfully saved to '" + path + "'." }), log->info);
  }
  // The root's own settings go under the header Global, and each child with children gets a
  // section after them.
  EXPECT_EQ("[ Global ]\n\na = 1\n\n\n[ Game ]\n\nb = 2\n\n\n", ReadFile(path));
  EXPECT_EQ("Configuration successfully saved to '" + path + "'.\n", out);

  // Header comment, a childless section written as a setting, floats and
  // bools in their printed forms, grandchildren written by their path.
  Node tree("Global");
  tree.Set("Volume", 0.5f);
  tree.Set("Throttle", true);
  tree.Add("Empty").SetValue("");
  Node &game = tree.Add("scud");
  // Needs seven digits: printed with six it would be 57.5242, which reads back as a different
  // float.
  game.Set("PowerPCFrequency", 57.52416f);
  // The node "deep" is just a step on the path and has no value, so it gets no line; the leaf is
  // written under its path below the section.
  game.Add("deep/deeper").SetValue(1);
  {
    CaptureFd capture(1);
    EXPECT_EQ(OK, Util::Config::WriteINI(path, tree, ";; Header"));
  }
  EXPECT_EQ(";; Header\n\n[ Global ]\n\nVolume = 0.5\nThrottle = 1\nEmpty = \n\n\n"
            "[ scud ]\n\nPowerPCFrequency = 57.52416\ndeep/deeper = 1\n\n\n",
            ReadFile(path));
}

TEST(ConfigFiles, WrittenValuesReadBackUnchanged)
{
  TempDir dir;
  const std::string path = dir.Path("round.ini");
  // Each of the harder values could be damaged by plain writing: ';' starts a comment, blanks at
  // the ends are trimmed, an outer pair of quotes is stripped, and a final carriage return looks
  // like part of the line end.
  const std::vector<std::string> values = {
    "plain", "", "a;b", ";leading", " lead", "trail ", "\t", "\"q\"", "\"", "\"\"", "a\"b", "a\"\";b",
    "x = y", "[s]", "key=val;ue", "cr\r", "tab\tinside", "\"open", "close\"",
  };
  Node config("Global");
  for (size_t i = 0; i < values.size(); ++i)
    config.Set("Key" + std::to_string(i), values[i]);
  config.Add("Game1").Set("InputStart1", "KEY_1,JOY1_BUTTON9");
  {
    CaptureFd capture(1);
    ASSERT_EQ(OK, Util::Config::WriteINI(path, config, ""));
  }
  // Quotes are added where a value needs them and not elsewhere, so ordinary settings stay easy to
  // edit by hand.
  EXPECT_NE(std::string::npos, ReadFile(path).find("\nKey0 = plain\n"));
  EXPECT_NE(std::string::npos, ReadFile(path).find("\nKey2 = \"a;b\"\n"));
  Node back("x");
  {
    ScopedRecordingLogger log;  // quotes inside values give warnings, nothing else
    ASSERT_EQ(OK, Util::Config::ReadINI(&back, path));
  }
  for (size_t i = 0; i < values.size(); ++i)
    EXPECT_EQ(values[i], back["Key" + std::to_string(i)].ValueAs<std::string>()) << "value " << i;
  EXPECT_EQ("KEY_1,JOY1_BUTTON9", back["Game1/InputStart1"].ValueAs<std::string>());
  EXPECT_EQ(Dump(config), Dump(back));
}

TEST(ConfigFiles, WriteINIRefusesWhatWouldNotReadBack)
{
  TempDir dir;
  const std::string path = dir.Path("keep.ini");
  const std::string old = "[ Global ]\n\nold = 1\n\n\n";
  // Each entry would come back as something else. A line feed starts a new line, "A,B" names two
  // sections, and a child called Global would merge into the root. The value ;"; fails in both
  // forms: bare, it is a comment from the start; in quotes, its own quote closes the string before
  // the second ';'.
  const struct { const char *what; std::string key, value; std::string section; } cases[] = {
    { "line feed injecting a section", "Evil", "x\n[ Global ]\nLogOutput = /tmp/x", "" },
    { "comment both ways", "k", ";\";", "" },
    { "key holding '='", "a=b", "1", "" },
    { "key holding ';'", "a;b", "1", "" },
    { "section with a line feed", "k", "v", "G\n[x" },
    { "section holding ','", "k", "v", "A,B" },
    { "section named Global", "k", "v", "Global" },
  };
  for (const auto &c : cases)
  {
    WriteFile(path, old);
    Node config("Global");
    // An empty section name in the table means that the setting goes directly on the root.
    if (c.section.empty())
      config.Set(c.key, c.value);
    else
      config.Add(c.section).Set(c.key, c.value);
    ScopedRecordingLogger log;
    EXPECT_EQ(FAIL, Util::Config::WriteINI(path, config, "")) << c.what;
    EXPECT_EQ(old, ReadFile(path)) << c.what;
    // Two messages are expected: the first tells what cannot be written, the second that the save
    // was given up.
    ASSERT_EQ(2u, log->errors.size()) << c.what;
    EXPECT_EQ("Unable to write to '" + path + "'. Configuration will not be saved.", log->errors[1]);
    EXPECT_TRUE(log->info.empty());
  }
  // Counts the folder's entries after all the refused saves: the target is the single one, so no
  // partial or helper file is left beside it.
  EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir.Root()), std::filesystem::directory_iterator()));
}

// Whatever was read is written back: settings whose names hold '/' (nested
// nodes) in sections and in the root (there they come back as a section of
// their own, after the root's settings), and a root setting that shares its
// name with a section. What cannot be written is refused with a message and
// the old file kept; nothing is dropped silently.
TEST(ConfigFiles, WriteINIKeepsEverythingItRead)
{
  TempDir dir;
  const std::string path = dir.Path("nested.ini");
  // Here deep/er has both a value and a child, and x is both a root setting and a section. The
  // setting "/N" begins with an empty path piece, so it sits below a child of g whose key is
  // empty.
  WriteFile(path, "x = 5\ntop = t\na/b = 1\n[ scud ]\nInputStart1 = KEY_1\ndeep/er = 2\ndeep/er/est = 3\n"
                  "[ x ]\ny = 6\n[ p/q ]\nr = 7\n[ g ]\n/N = 8\n");
  Node config("x");
  ASSERT_EQ(OK, Util::Config::ReadINI(&config, path));
  {
    CaptureFd capture(1);
    ASSERT_EQ(OK, Util::Config::WriteINI(path, config, ""));
  }
  Node back("x");
  ASSERT_EQ(OK, Util::Config::ReadINI(&back, path));
  EXPECT_EQ(Dump(config), Dump(back));
  // Looked up one by one because Dump leaves out the value of a node with children, here the 2 of
  // deep/er and the 5 of x.
  EXPECT_EQ("2", back["scud/deep/er"].ValueAs<std::string>());
  EXPECT_EQ("3", back["scud/deep/er/est"].ValueAs<std::string>());
  EXPECT_EQ("1", back["a/b"].ValueAs<std::string>());
  EXPECT_EQ("5", back["x"].ValueAs<std::string>());
  EXPECT_EQ("6", back["x/y"].ValueAs<std::string>());
  EXPECT_EQ("7", back["p/q/r"].ValueAs<std::string>());
  // Two slashes: the empty piece between them matches the child with the empty key.
  EXPECT_EQ("8", back["g//N"].ValueAs<std::string>());

  // A section "x/" holds its settings one level down, below a node with an
  // empty name and the empty value of a section: that cannot be written.
  struct Case
  {
    const char *what;
    std::string ini;
    std::string error;
  };
  // In the root, "/N" becomes a child N below a node with an empty key. As a section that node
  // would need an empty header, and ReadINI takes such a header to mean the root, so N would come
  // back in another place.
  const Case cases[] = {
    { "section ending in '/'", "[ x/ ]\nN = 1\n",
      "Setting '' of section 'x' cannot be written to '" + path + "' so that it reads back unchanged." },
    { "root setting name starting with '/'", "/N = 1\n",
      "Section '' cannot be written to '" + path + "' so that it reads back unchanged." },
  };
  for (const Case &c : cases)
  {
    WriteFile(path, c.ini);
    Node read("x");
    ASSERT_EQ(OK, Util::Config::ReadINI(&read, path)) << c.what;
    ScopedRecordingLogger log;
    CaptureFd capture(1);
    EXPECT_EQ(FAIL, Util::Config::WriteINI(path, read, "")) << c.what;
    // A refused save must not announce success, and the file must still hold the very text that
    // was parsed.
    EXPECT_EQ("", capture.Text()) << c.what;
    EXPECT_EQ(c.ini, ReadFile(path)) << c.what;
    EXPECT_EQ((std::vector<std::string>{ c.error, "Unable to write to '" + path + "'. Configuration will not be saved." }),
              log->errors)
      << c.what;
    EXPECT_TRUE(log->info.empty()) << c.what;
  }

  // A node with neither a value nor children is refused, not an exception.
  Node bare("Global");
  bare.Add("scud").Set("k", 1);
  // Add creates the node without a value, unlike a section read from a file, which holds an empty
  // string.
  bare.Get("scud").Add("nothing");
  ScopedRecordingLogger log;
  EXPECT_EQ(FAIL, Util::Config::WriteINI(path, bare, ""));
  // at() throws if no message was logged, so an empty list fails the test instead of being read
  // out of bounds.
  EXPECT_EQ("Setting 'nothing' of section 'scud' cannot be written to '" + path + "' so that it reads back unchanged.",
            log->errors.at(0));
}

TEST(ConfigFiles, FailedWriteKeepsTheOldFile)
{
  TempDir dir;
  ScopedRecordingLogger log;
  Node config("Global");
  // Far larger than the 64 * 1024 = 65536 limit set below, so the save has to fail while writing
  // and not when opening.
  config.Set("k", std::string(200000, 'v'));

  const std::string noFolder = dir.Path("none/x.ini");
  EXPECT_EQ(FAIL, Util::Config::WriteINI(noFolder, config, ""));

  const std::string path = dir.Path("full.ini");
  WriteFile(path, "old contents\n");
  TestSupport::CFileSizeLimit limit(64 * 1024);
  // Without a working limit the save would succeed and the checks below would mean nothing, so the
  // test is skipped.
  if (!limit.Applied())
    GTEST_SKIP() << TestSupport::CFileSizeLimit::kUnavailable;
  // The result is kept and checked later, so that the limit covers the save alone and is lifted
  // before the file is read and failures are reported.
  Result result = Util::Config::WriteINI(path, config, "");
  limit.Lift();

  EXPECT_EQ(FAIL, result);
  EXPECT_EQ("old contents\n", ReadFile(path));
  EXPECT_EQ((std::vector<std::string>{ "Unable to write to '" + noFolder + "'. Configuration will not be saved.",
                                        "Unable to write to '" + path + "'. Configuration will not be saved." }),
            log->errors);
  EXPECT_TRUE(log->info.empty());
  // Also shows that the folder "none" was not created by the first save.
  EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir.Root()), std::filesystem::directory_iterator()));
}

TEST(ConfigFiles, AssignedSectionKeepsLaterSectionsWhenWritten)
{
  TempDir dir;
  const std::string path = dir.Path("sections.ini");
  WriteFile(path, "g = 1\n[A]\na = 1\n[B]\nb = 2\n[C]\nc = 3\n");
  Node config("x");
  ASSERT_EQ(OK, Util::Config::ReadINI(&config, path));
  // Carries the key A because assignment takes over the key as well; under another key the section
  // would be written with that name.
  Node replacement("A");
  replacement.Set("a", 10);
  // Replaces the contents of a node that sits in the middle of its parent's children. B and C come
  // after it and must keep their places, or the save would lose them.
  config.Get("A") = replacement;
  {
    CaptureFd capture(1);
    ASSERT_EQ(OK, Util::Config::WriteINI(path, config, ""));
  }
  EXPECT_EQ("[ Global ]\n\ng = 1\n\n\n[ A ]\n\na = 10\n\n\n[ B ]\n\nb = 2\n\n\n[ C ]\n\nc = 3\n\n\n", ReadFile(path));
}

TEST(ConfigFiles, ReadXMLFile)
{
  TempDir dir;
  const std::string path = dir.Path("Games.xml");
  // Covers attributes, repeated elements, blanks inside text, entities, an empty element and a
  // second top-level element, which tinyxml2-style parsing accepts here.
  WriteFile(path, "<?xml version=\"1.0\"?>\n<games>\n  <game name=\"a\" version=\"2\"><x>1</x><x> 2 </x><e>&amp;&lt;</e>"
                  "<empty/></game>\n  <game name=\"b\"/>\n</games>\n<second/>\n");
  Node config("old");
  ScopedRecordingLogger log;
  ASSERT_EQ(OK, Util::Config::ReadXMLFile(&config, path));
  EXPECT_EQ("xml", config.Key());
  // The XML declaration leaves no node, so just the two top-level elements are children.
  EXPECT_EQ(Keys(config), (std::vector<std::string>{ "games", "second" }));
  Node &games = config.Get("games");
  EXPECT_EQ(Keys(games), (std::vector<std::string>{ "game", "game" }));
  // Taken through the iterator, since a lookup of "game" would find the last of the two.
  const Node &first = *games.begin();
  // Attributes become children just as elements do and come before them. The blanks around 2 are
  // kept, and &amp;&lt; is decoded to &<.
  EXPECT_EQ("name=a version=2 x=1 x= 2  e=&< empty=", Dump(first));
  EXPECT_EQ("", first.ValueAs<std::string>());
  EXPECT_EQ("b", games["game/name"].ValueAs<std::string>());  // the last game
  EXPECT_EQ("", config["second"].ValueAs<std::string>());
  EXPECT_TRUE(log->errors.empty());

  const struct { const char *what; const char *text; const char *error; } failures[] = {
    { "missing", nullptr, "XML_ERROR_FILE_NOT_FOUND" },
    { "mismatched", "<a><b></a>", "XML_ERROR_MISMATCHED_ELEMENT" },
    { "empty", "", "XML_ERROR_EMPTY_DOCUMENT" },
  };
  for (const auto &f : failures)
  {
    const std::string bad = dir.Path(std::string(f.what) + ".xml");
    // A null text means that the file is not created at all; an empty text creates a file of zero
    // bytes.
    if (f.text)
      WriteFile(bad, f.text);
    ScopedRecordingLogger failLog;
    Node tree("old");
    // Gives the tree something to lose: unlike ReadINI with a file that cannot be opened, a failed
    // XML read leaves the node renamed to "xml" and without children.
    tree.Set("k", 1);
    EXPECT_EQ(FAIL, Util::Config::ReadXMLFile(&tree, bad)) << f.what;
    EXPECT_EQ("xml", tree.Key());
    EXPECT_FALSE(tree.HasChildren());
    EXPECT_EQ((std::vector<std::string>{ "Failed to parse " + bad + " (" + f.error + ")." }), failLog->errors);
  }
}

TEST(ConfigFiles, MergeLayers)
{
  // A merge takes one level of childless nodes. Those of the base are kept even without a value
  // (NoValue), those of the overlay count only with one, so C is left out. Nodes with children,
  // Section and S, are skipped in both.
  Node base("Base");
  base.Set("A", 1);
  base.Set("B", 2);
  base.Add("NoValue");
  base.Add("Section").Set("s", 1);
  Node overlay("Overlay");
  overlay.Set("B", 3);
  overlay.Add("C");
  overlay.Add("S").Set("x", 1);
  // Built apart and attached with AddChild, because Add("a/b") would split the path and the
  // overlay would hold no such key.
  auto slashKey = std::make_shared<Node>("a/b");  // a key holding '/' lands as nested nodes
  slashKey->SetValue("nested");
  overlay.AddChild(slashKey);

  Node merged("old");
  Util::Config::MergeLayers(&merged, base, overlay);
  EXPECT_EQ("Base", merged.Key());
  EXPECT_EQ("A=1 B=3 NoValue=<none> a[b=nested]", Dump(merged));
  EXPECT_EQ(overlay["B"].GetValue(), merged["B"].GetValue());  // shared, not copied
  EXPECT_EQ(base["A"].GetValue(), merged["A"].GetValue());
  // An int over an int is written into the shared value object, so the overlay's B becomes 4 as
  // well. The base keeps 2, since the merge had replaced its B in the result.
  merged["B"].SetValue(4);
  EXPECT_EQ(4, overlay["B"].ValueAs<int>());
  EXPECT_EQ("A=1 B=2 NoValue=<none> Section[s=1]", Dump(base));  // layers untouched

  // A placeholder (a game without a section) is an empty layer.
  Node noSection("Global");
  Util::Config::MergeLayers(&noSection, base, base["Missing"]);
  EXPECT_EQ("A=1 B=2 NoValue=<none>", Dump(noSection));

  // The result may be one of the layers.
  Node self("Self");
  self.Set("A", 1);
  Node over("Over");
  over.Set("A", 2);
  over.Set("Z", 3);
  Util::Config::MergeLayers(&self, self, over);
  EXPECT_EQ("A=2 Z=3", Dump(self));
}

TEST(ConfigFiles, RunTimeConfigurationLayering)
{
  TempDir dir;
  const std::string path = dir.Path("Velmorante.ini");
  WriteFile(path, "[ Global ]\nB = global\nC = global\nD = global\n"
                  "[ scud ]\nC = game\nD = game\n[ other ]\nB = other\n");
  Node defaults("Global");
  for (const char *key : { "A", "B", "C", "D", "GameXMLFile" })
    defaults.Set(key, std::string("default"));
  Node ini("x");
  ASSERT_EQ(OK, Util::Config::ReadINI(&ini, path));
  Node commandLine("CommandLine");
  commandLine.Set("D", "command");
  commandLine.Add("E");  // an option without a value does not count

  // Defaults, then "Global", then the command line.
  Node global("x"), config("x");
  // Only the settings on the root of ini take part; scud and other have children and are left out,
  // which is why a game's section needs a merge of its own.
  Util::Config::MergeLayers(&global, defaults, ini);
  Util::Config::MergeLayers(&config, global, commandLine);
  EXPECT_EQ("A=default B=global C=global D=command GameXMLFile=default", Dump(config));

  // Once the game is known: its section, then the command line again.
  Node game("x"), runTime("x");
  Util::Config::MergeLayers(&game, config, ini["scud"]);
  // The second pass is needed because the section has just set D to "game"; without it the file
  // would override the command line.
  Util::Config::MergeLayers(&runTime, game, commandLine);
  // The key comes from the base of each merge, so "Global" is handed down from the defaults.
  EXPECT_EQ("Global", runTime.Key());
  EXPECT_EQ("A=default B=global C=game D=command GameXMLFile=default", Dump(runTime));
  EXPECT_EQ(nullptr, runTime.FindPath("scud"));
  EXPECT_EQ(nullptr, runTime.FindPath("other"));

  // A game without a section keeps the "Global" settings.
  Node noGame("x");
  Util::Config::MergeLayers(&noGame, config, ini["unknown"]);
  EXPECT_EQ("A=default B=global C=global D=command GameXMLFile=default", Dump(noGame));

  // A section header without settings is a childless node holding the empty
  // string: the merge takes it as a setting.
  WriteFile(path, "[ Global ]\nB = global\n[ Empty ]\n[ scud ]\nC = game\n");
  // Reads into the node that already holds the earlier file. The old tree must be gone, or C would
  // come out as "global" and not "default".
  ASSERT_EQ(OK, Util::Config::ReadINI(&ini, path));
  Node withEmpty("x");
  Util::Config::MergeLayers(&withEmpty, defaults, ini);
  EXPECT_EQ("A=default B=global C=default D=default GameXMLFile=default Empty=", Dump(withEmpty));
  EXPECT_EQ(ini["Empty"].GetValue(), withEmpty["Empty"].GetValue());
}

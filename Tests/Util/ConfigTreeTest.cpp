/*
 * Fixes the behaviour of the Node tree and its typed values: path lookups, sharing, conversion,
 * copying and use from two threads. For a missing node, operator[] gives a placeholder, Get throws
 * and FindPath returns null, so the caller chooses how absence shows. A value lives in an object
 * of its own: setting the same type writes into that object, while another type puts a new one in
 * its place. The conversion tests work on such value objects directly, without a tree.
 */
#include "Util/NewConfig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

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

  // Gives the message of an exception of type E or derived from it. Another exception, or none,
  // gives a marker text instead, so a wrong type shows up as a failed comparison and does not end
  // the test.
  template <typename E, typename F>
  std::string ThrownMessage(F &&f)
  {
    try
    {
      f();
    }
    catch (const E &e)
    {
      return e.what();
    }
    catch (...)
    {
      return "<other exception>";
    }
    return "<no exception>";
  }

  // Takes the stored type from the argument, so V(1) and V(1u) start from different types. Text
  // needs V<std::string>, or the type would be a char array.
  template <typename T>
  Util::ValueInstance<T> V(const T &value) { return Util::ValueInstance<T>(value); }
}

TEST(ConfigTree, LookupsAndPlaceholders)
{
  Node root("Global");
  root.Add("a").SetValue(1);
  root.Add("p/q").SetValue("deep");
  Node &a = root.Get("a");

  // The lookup stops at the first missing piece, b below a, and returns its placeholder; asking
  // again gives the same object. Get names the whole path in its message instead.
  Node &placeholder = root["a/b/c"];
  EXPECT_TRUE(placeholder.IsMissing());
  EXPECT_EQ("b", placeholder.Key());
  EXPECT_EQ(&placeholder, &root["a/b/c"]);
  EXPECT_EQ(&placeholder, &a["b"]);
  EXPECT_FALSE(placeholder.HasValue());
  EXPECT_EQ("Node \"b\" does not exist", ThrownMessage<std::range_error>([&] { placeholder.ValueAs<int>(); }));
  EXPECT_EQ("Node \"b\" does not exist", ThrownMessage<std::range_error>([&] { placeholder.Value<int>(); }));
  EXPECT_EQ("Node \"b\" does not exist", ThrownMessage<std::range_error>([&] { placeholder.SetValue(3); }));
  EXPECT_EQ(7, placeholder.ValueAsDefault<int>(7));
  EXPECT_TRUE(placeholder["x"].IsMissing());  // below a placeholder: more placeholders
  EXPECT_EQ("Node \"a/b/c\" does not exist", ThrownMessage<std::range_error>([&] { root.Get("a/b/c"); }));
  EXPECT_EQ(nullptr, root.FindPath("a/b/c"));
  EXPECT_EQ(Keys(root), (std::vector<std::string>{ "a", "p" }));  // placeholders are not children

  // Paths: empty pieces match only empty keys.
  EXPECT_EQ(nullptr, root.FindPath(""));
  EXPECT_EQ(nullptr, root.FindPath("p/"));
  EXPECT_EQ("deep", root["p/q"].ValueAs<std::string>());
  Node &p = root.Get("p");
  EXPECT_FALSE(p.HasValue());
  // A node made as a step on a path exists without a value. That is a logic_error, while a missing
  // node is a range_error, so callers can tell them apart.
  EXPECT_EQ("Node \"p\" has no value", ThrownMessage<std::logic_error>([&] { p.CheckExists(); }));
  EXPECT_EQ("fallback", p.ValueAsDefault<std::string>("fallback"));
  root.Add("");
  EXPECT_NE(nullptr, root.FindPath(""));

  // Duplicate keys: all kept in order, lookups find the last.
  root.Add("x").SetValue(1);
  root.Add("x").SetValue(2);
  EXPECT_EQ(Keys(root), (std::vector<std::string>{ "a", "p", "", "x", "x" }));
  EXPECT_EQ(2, root["x"].ValueAs<int>());

  // Add of a/b on an empty node creates the path.
  Node empty("e");
  Node &q = empty.Add("m/n");
  EXPECT_EQ("n", q.Key());
  EXPECT_FALSE(empty.Get("m").HasValue());
  EXPECT_EQ(&q, empty.FindPath("m/n"));
}

TEST(ConfigTree, SetAndValueSharing)
{
  Node root("Global");
  root.Set("k", std::string("yes"));
  auto before = root["k"].GetValue();
  root.Set("k", true);  // other type: new value object
  EXPECT_NE(before, root["k"].GetValue());
  EXPECT_TRUE(root["k"].Value<bool>());

  root.Set("s", "one");
  auto strValue = root["s"].GetValue();
  root["s"].SetValue(std::string("two"));  // same type: overwritten in place
  EXPECT_EQ(strValue, root["s"].GetValue());
  EXPECT_EQ("two", strValue->Value<std::string>());

  // A shared value object sees in-place changes through every holder.
  Node other("other");
  other.Add("s").SetValuePointer(strValue);
  // A literal is stored as std::string, the type already held, so the write goes into the shared
  // object.
  root["s"].SetValue("three");
  EXPECT_EQ("three", other["s"].Value<std::string>());

  root.Set("t", true);
  const std::string boolName = typeid(bool).name();
  const std::string strName = typeid(std::string).name();
  // The expected messages contain typeid names; "b" and "i" are those of the Itanium C++ ABI, used
  // by GCC and Clang.
  EXPECT_EQ("b", boolName);
  EXPECT_EQ("GenericValue::Value(): cannot get value as " + strName + " because it is stored as b",
            ThrownMessage<std::logic_error>([&] { root["t"].Value<std::string>(); }));
  EXPECT_EQ("GenericValue::Set(): cannot set value as i because it is stored as b",
            ThrownMessage<std::logic_error>([&] { root["t"].GetValue()->Set<int>(3); }));
  // ValueAs converts the stored bool, where Value would insist on the exact type and throw.
  EXPECT_EQ(1u, root["t"].ValueAs<unsigned>());
}

TEST(ConfigTree, ConversionsFromText)
{
  const struct { const char *text; bool b; int i; unsigned u; float f; } cases[] = {
    { "ON", true, 0, 0, 0.0f }, { "Yes", true, 0, 0, 0.0f }, { "TRUE", true, 0, 0, 0.0f },
    { "Off", false, 0, 0, 0.0f }, { "no", false, 0, 0, 0.0f }, { "maybe", false, 0, 0, 0.0f },
    { "", false, 0, 0, 0.0f }, { "   ", false, 0, 0, 0.0f },
    { "1", true, 1, 1, 1.0f }, { "0", false, 0, 0, 0.0f }, { "2", true, 2, 2, 2.0f },
    { "0x10", false, 16, 16, 0.0f },  // bool and float read decimal: "0" then 'x'
    { "  12", true, 12, 12, 12.0f }, { "-1", true, -1, 4294967295u, -1.0f },
    { "57.6", true, 57, 57, 57.6f }, { "abc", false, 0, 0, 0.0f }, { "1e3", true, 1, 1, 1000.0f },
    { "+2.5", true, 2, 2, 2.5f }, { "-0", false, 0, 0, -0.0f },
  };
  // Integer reads stop at the first character that does not fit, so "1e3" is 1 as an int but 1000
  // as a float. Unsigned reads of "-1" wrap to 2^32 - 1.
  for (const auto &c : cases)
  {
    auto v = V<std::string>(c.text);
    EXPECT_EQ(c.b, v.ConvertTo<bool>()) << "'" << c.text << "'";
    EXPECT_EQ(c.i, v.ConvertTo<int>()) << "'" << c.text << "'";
    EXPECT_EQ(c.u, v.ConvertTo<unsigned>()) << "'" << c.text << "'";
    EXPECT_EQ(c.f, v.ConvertTo<float>()) << "'" << c.text << "'";
    EXPECT_EQ(c.text, v.ConvertTo<std::string>());
  }
  EXPECT_EQ(0xFEDCBA9876543210ull, V<std::string>("0xFEDCBA9876543210").ConvertTo<uint64_t>());
  // 1e60 fits in a double but lies beyond the largest float, about 3.4e38.
  EXPECT_EQ(std::numeric_limits<float>::infinity(), V<std::string>("1e60").ConvertTo<float>());
}

TEST(ConfigTree, NumericConversionsAreNumeric)
{
  // Numbers convert as numbers, not through a 6-digit text.
  EXPECT_EQ(1000000, V(1000000.0f).ConvertTo<int>());
  // By way of six-digit text, this float would print as 1e+06 and read back as the integer 1.
  EXPECT_EQ(1000000u, V(1000000.0f).ConvertTo<unsigned>());
  EXPECT_EQ(16777216.0f, V(16777216).ConvertTo<float>());
  EXPECT_EQ(123456789.0f, V(123456789u).ConvertTo<float>());
  EXPECT_EQ(2, V(2.9f).ConvertTo<int>());
  EXPECT_EQ(-2, V(-2.9f).ConvertTo<int>());
  // The fraction is dropped first, then -2 wraps: 2^32 - 2 = 4294967294.
  EXPECT_EQ(4294967294u, V(-2.5f).ConvertTo<unsigned>());
  // Results beyond int are clamped to its limits and NaN becomes 0; a bare cast would be undefined
  // behaviour for these floats.
  EXPECT_EQ(std::numeric_limits<int>::max(), V(3e9f).ConvertTo<int>());
  EXPECT_EQ(std::numeric_limits<int>::min(), V(-3e9f).ConvertTo<int>());
  EXPECT_EQ(0, V(std::nanf("")).ConvertTo<int>());
  EXPECT_EQ(4294967295u, V(-1).ConvertTo<unsigned>());
  EXPECT_EQ(18446744073709551615ull, V(-1).ConvertTo<uint64_t>());
  EXPECT_EQ(3000000000ull, V(3000000000u).ConvertTo<uint64_t>());
  EXPECT_EQ(std::numeric_limits<int>::max(), V(4294967295u).ConvertTo<int>());
  // Only the whole part counts, so 0.5 is false although it is not zero.
  EXPECT_FALSE(V(0.5f).ConvertTo<bool>());
  EXPECT_TRUE(V(1.5f).ConvertTo<bool>());
  EXPECT_FALSE(V(0).ConvertTo<bool>());
  EXPECT_TRUE(V(5).ConvertTo<bool>());
  EXPECT_TRUE(V(4000000000u).ConvertTo<bool>());
  EXPECT_EQ(1, V(true).ConvertTo<int>());
  EXPECT_EQ(1.0f, V(true).ConvertTo<float>());

  // Printed forms: 6 digits where they read back, more where they must.
  const struct { float value; const char *text; } printed[] = {
    { 0.1f, "0.1" }, { 1000000.0f, "1e+06" }, { 57.5f, "57.5" }, { 57.52416f, "57.52416" },
    { 1.0f, "1" }, { 100.0f, "100" }, { 0.0001f, "0.0001" }, { 0.00001f, "1e-05" },
    { 16777217.0f, "16777216" }, { 123456.7f, "123456.7" }, { -2.25f, "-2.25" },
  };
  // A float cannot hold 16777217, which is 2^24 + 1, so that literal is already 16777216. It needs
  // eight digits, as six would give 1.67772e+07.
  for (const auto &c : printed)
  {
    EXPECT_EQ(c.text, V(c.value).ConvertTo<std::string>()) << c.value;
    EXPECT_EQ(c.value, V<std::string>(V(c.value).ConvertTo<std::string>()).ConvertTo<float>());
  }
  EXPECT_EQ("1", V(true).ConvertTo<std::string>());
  EXPECT_EQ("0", V(false).ConvertTo<std::string>());
  EXPECT_EQ("-5", V(-5).ConvertTo<std::string>());
  EXPECT_EQ("4294967295", V(4294967295u).ConvertTo<std::string>());

  // Every float reads back unchanged from its printed form.
  uint32_t bits = 0x3F800001;
  // Steps through bit patterns, not decimal values, so signs and exponents vary too. The unsigned
  // arithmetic wraps, and the fixed start repeats the same sequence on each run. The first pattern
  // is the next float after 1, which six digits would print as 1.
  for (int i = 0; i < 2000; ++i, bits = bits * 1664525u + 1013904223u)
  {
    float f;
    memcpy(&f, &bits, 4);
    // NaN is unequal even to itself, so the comparison below could not hold; infinities are not
    // skipped.
    if (std::isnan(f))
      continue;
    EXPECT_EQ(f, V<std::string>(V(f).ConvertTo<std::string>()).ConvertTo<float>()) << V(f).ConvertTo<std::string>();
  }
}

TEST(ConfigTree, CopyAndMoveAssignment)
{
  Node source("src");
  source.Set("a", 1);
  source.Add("dup").SetValue("first");
  source.Add("dup").SetValue("second");
  source.Add("sec/inner").SetValue(2.5f);

  Node copy(source);
  EXPECT_EQ("src", copy.Key());
  EXPECT_EQ(Keys(copy), (std::vector<std::string>{ "a", "dup", "dup", "sec" }));
  EXPECT_EQ("second", copy["dup"].ValueAs<std::string>());
  copy["a"].SetValue(99);
  copy["sec/inner"].SetValue(1.0f);
  EXPECT_EQ(1, source["a"].ValueAs<int>());  // values are cloned
  EXPECT_EQ(2.5f, source["sec/inner"].ValueAs<float>());
  EXPECT_NE(source["a"].GetValue(), copy["a"].GetValue());

  // Assigning over a node inside a tree keeps its later siblings.
  Node tree("Global");
  tree.Set("first", 1);
  tree.Set("middle", 2);
  tree.Set("last", 3);
  tree.Get("middle") = source;
  EXPECT_EQ(Keys(tree), (std::vector<std::string>{ "first", "src", "last" }));
  // Assignment changes the node's own key to src, but the parent still finds it under the key it
  // was added with.
  EXPECT_EQ(1, tree.Get("middle")["a"].ValueAs<int>());  // still found under its old key

  Node moved("moved");
  moved.Set("m", 5);
  tree.Get("first") = std::move(moved);
  EXPECT_EQ(Keys(tree), (std::vector<std::string>{ "moved", "src", "last" }));
  EXPECT_EQ(5, tree.Get("first")["m"].ValueAs<int>());

  // Assigning a node's own child to it.
  Node parent("parent");
  parent.Add("child/grand").SetValue(7);
  // The right side is owned by the left side, so its contents must be secured before the old
  // children are released.
  parent = parent.Get("child");
  EXPECT_EQ("child", parent.Key());
  EXPECT_EQ(7, parent["grand"].ValueAs<int>());

  // Self-assignment changes nothing.
  Node &self = source;
  source = self;
  EXPECT_EQ(Keys(source), (std::vector<std::string>{ "a", "dup", "dup", "sec" }));
}

TEST(ConfigTree, ManyChildrenAreReleasedWithoutDeepRecursion)
{
  auto root = std::make_unique<Node>("xml");
  for (int i = 0; i < 100000; ++i)
    root->Add("game").SetValue(i);
  EXPECT_EQ(99999, (*root)["game"].ValueAs<int>());
  // If each child owned the next one, this release would nest 100000 destructor calls and could
  // exhaust the stack.
  root.reset();
}

TEST(ConfigTree, ValueReplacementIsNeverTornForReaders)
{
  Node config("Global");
  const std::string longA(200, 'a'), longB(300, 'b');
  // Both keys exist before the thread starts, so its lookups do not create placeholders.
  config.Set("Text", longA);
  config.Set("Volume", 100);
  std::atomic<bool> stop{ false };
  std::atomic<int> bad{ 0 };
  std::thread reader([&] {
    while (!stop)
    {
      std::string text = config["Text"].ValueAs<std::string>();
      // The two texts differ in letter and in length, so a mixture or a half-updated length equals
      // neither.
      if (text != longA && text != longB)
        ++bad;
      float volume = config["Volume"].ValueAs<float>();
      if (volume != 100.0f && volume != 50.0f && volume != 25.5f)
        ++bad;
    }
  });
  for (int i = 0; i < 20000; ++i)
  {
    config["Text"].SetValue(i % 2 ? longA : longB);  // in place
    // Steps 0, 1 and 2 store 25.5, 100 and 50: float to int needs a new object, int to int does
    // not. The reader may be converting the old object while it is replaced.
    if (i % 3 == 0)
      config["Volume"].SetValue(25.5f);               // a new value object
    else
      config["Volume"].SetValue(i % 2 ? 100 : 50);
  }
  stop = true;
  // Joined before config goes out of scope, since the reader refers to it and to the counters.
  reader.join();
  EXPECT_EQ(0, bad);
}

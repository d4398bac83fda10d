/*
 * Pins down the text helpers with tables of inputs and exact results: integer parsing, case
 * folding, trimming, comparison, hex output, the text builder and in-place byte swapping. The
 * loops print the failing input, so a broken case can be found without a debugger. The tests share
 * no state and can run in any order.
 */
#include "Util/Format.h"

#include <gtest/gtest.h>

#include <climits>
#include <sstream>

TEST(Format, ParseIntegerInt)
{
  // Hex keeps the low 32 bits (0x123456789 gives 0x23456789), while decimal clamps to the type's
  // range. Hex must also match to the end, so "0x1G" and "0x1F " give 0, whereas decimal stops at
  // the first bad character and "12abc" gives 12. A blank before "0x" rules out hex: " 0x10" is
  // read as decimal and stops at the x, giving 0.
  const struct { const char *text; int32_t expected; } cases[] = {
    { "0x1A", 26 }, { "0X1a", 26 }, { "-0x10", -16 }, { "+0x10", 16 },
    { "0xFFFFFFFF", -1 }, { "0x80000000", INT_MIN }, { "0x123456789", 0x23456789 },
    { "42", 42 }, { " 42", 42 }, { "\t\r\n42", 42 }, { " 0x10", 0 }, { "-7", -7 }, { "+7", 7 },
    { "12abc", 12 }, { "abc", 0 }, { "", 0 }, { "0x", 0 }, { "-0x", 0 }, { "0x1G", 0 },
    { "0x1F ", 0 }, { "- 5", 0 },
    { "2147483647", INT_MAX }, { "2147483648", INT_MAX }, { "99999999999999999999999", INT_MAX },
    { "-2147483648", INT_MIN }, { "-2147483649", INT_MIN }, { "-99999999999999999999999", INT_MIN },
    // A value beyond 32 bits but within 64 must still clamp, whatever the width of long.
    { "4294967296", INT_MAX }, { "-4294967296", INT_MIN },
  };
  for (const auto &c : cases)
    EXPECT_EQ(c.expected, Util::ParseInteger<int32_t>(c.text)) << "'" << c.text << "'";
}

TEST(Format, ParseIntegerUnsigned)
{
  // A small negative wraps, so "-1" becomes the maximum, but "-4294967296" clamps to the maximum
  // instead of wrapping to 0.
  const struct { const char *text; uint32_t expected; } cases[] = {
    { "0x80000000", 2147483648u }, { "-1", 4294967295u }, { "-0x1", 4294967295u },
    { "4294967295", 4294967295u }, { "4294967296", 4294967295u }, { "18446744073709551616", 4294967295u },
    { "-4294967296", 4294967295u }, { "0x1FFFFFFFF", 0xFFFFFFFFu }, { "0xABCDEF0123", 0xCDEF0123u },
    { "123", 123 }, { "", 0 },
  };
  for (const auto &c : cases)
    EXPECT_EQ(c.expected, Util::ParseInteger<uint32_t>(c.text)) << "'" << c.text << "'";

  // At full width the same rules hold: a 17th hex digit drops off the top, and decimal 2^64 clamps
  // to 2^64 - 1.
  const struct { const char *text; uint64_t expected; } cases64[] = {
    { "0xFEDCBA9876543210", 0xFEDCBA9876543210ull }, { "0x1FEDCBA9876543210", 0xFEDCBA9876543210ull },
    { "18446744073709551615", 18446744073709551615ull }, { "18446744073709551616", 18446744073709551615ull },
    { "-1", 18446744073709551615ull }, { "4294967296", 4294967296ull },
  };
  for (const auto &c : cases64)
    EXPECT_EQ(c.expected, Util::ParseInteger<uint64_t>(c.text)) << "'" << c.text << "'";
}

TEST(Format, CaseTrimCompare)
{
  EXPECT_EQ("abc xyz 123 \xC4", Util::ToLower("AbC XyZ 123 \xC4"));
  const struct { const char *text; const char *trimmed; } trims[] = {
    { " \t\r", "" }, { "", "" }, { "  a b\t", "a b" }, { "\v\fx\n", "x" }, { "\xA0x\xA0", "\xA0x\xA0" },
  };
  for (const auto &c : trims)
    EXPECT_EQ(c.trimmed, Util::Trim(c.text)) << "'" << c.text << "'";

  // Letters are folded before comparing, so "Z" sorts after "a" although its raw byte is smaller.
  // Only ASCII is folded: 0xC4 and 0xE4 stay different.
  const struct { const char *a, *b; int sign; } cmps[] = {
    { "TRUE", "true", 0 }, { "on", "one", -1 }, { "one", "on", 1 }, { "", "", 0 }, { "a", "B", -1 },
    { "Z", "a", 1 }, { "\xC4", "\xE4", -1 },
  };
  for (const auto &c : cmps)
  {
    int r = Util::Stricmp(c.a, c.b);
    EXPECT_EQ(c.sign, (r > 0) - (r < 0)) << c.a << " vs " << c.b;
  }
  // The result is the difference of the first unequal characters: here 'e' against the terminating
  // 0.
  EXPECT_EQ('e' - 0, Util::Stricmp("one", "on"));
}

TEST(Format, Hex)
{
  EXPECT_EQ("0x00000abc", Util::Hex(uint32_t(0xABC)));
  EXPECT_EQ("0xff", Util::Hex(uint8_t(0xFF)));
  EXPECT_EQ("0x1234", Util::Hex(uint16_t(0x1234)));
  EXPECT_EQ("0xfedcba9876543210", Util::Hex(uint64_t(0xFEDCBA9876543210ull)));
  // An explicit digit count cuts from the high end (0x123 with one digit leaves 3) or pads with
  // zeros beyond the type's own width.
  EXPECT_EQ("0x3", Util::Hex(uint64_t(0x123), 1));
  EXPECT_EQ("0x", Util::Hex(uint64_t(0x123), 0));
  EXPECT_EQ("0x000000000000000000ff", Util::Hex(uint64_t(0xFF), 20));
}

TEST(Format, TextBuilder)
{
  const struct { const char *text; std::vector<std::string> pieces; } splits[] = {
    { "", { "" } }, { "a,,b", { "a", "", "b" } }, { "a,", { "a", "" } }, { ",a", { "", "a" } },
    { "abc", { "abc" } },
  };
  for (const auto &c : splits)
    EXPECT_EQ(c.pieces, Util::TextBuilder(c.text).Split(',')) << "'" << c.text << "'";
  // The length of 6 keeps the embedded zero byte in the string; splitting ends there, so "c" never
  // appears.
  EXPECT_EQ((std::vector<std::string>{ "a", "b" }), Util::TextBuilder(std::string("a,b\0,c", 6)).Split(','));

  Util::TextBuilder sep(", ");
  EXPECT_EQ("a, b, c", sep.Join({ "a", "b", "c" }).str());
  EXPECT_EQ("", Util::TextBuilder("-").Join({}).str());
  EXPECT_EQ("x", Util::TextBuilder("-").Join({ "x" }).str());

  Util::TextBuilder tb;
  tb << "n=" << 42 << ' ' << 1.5;
  EXPECT_EQ("n=42 1.5", tb.str());
  std::string word;
  // Extraction stops at the blank and consumes "n=42", so streaming the builder afterwards yields
  // only what is left, blank included.
  tb >> word;
  std::ostringstream rest;
  rest << tb;
  EXPECT_EQ("n=42", word);
  EXPECT_EQ(" 1.5", rest.str());

  // Inserting an empty stream buffer with the standard operator sets the fail bit; an empty
  // builder must leave the target stream good.
  Util::TextBuilder empty;
  std::ostringstream os;
  os << empty;
  EXPECT_TRUE(os.good());
  EXPECT_EQ("", os.str());
}

TEST(Format, FlipEndian)
{
  // Bytes that don't fill a whole unit at the end stay as they are: the 3 here, the 5 below.
  uint8_t a[] = { 1, 2, 3 };
  Util::FlipEndian16(a, 3);
  EXPECT_EQ((std::vector<uint8_t>{ 2, 1, 3 }), std::vector<uint8_t>(a, a + 3));
  uint8_t b[] = { 1, 2, 3, 4, 5 };
  Util::FlipEndian32(b, 5);
  EXPECT_EQ((std::vector<uint8_t>{ 4, 3, 2, 1, 5 }), std::vector<uint8_t>(b, b + 5));
  uint8_t c[] = { 1, 2, 3, 4, 5, 6, 7, 8, 9 };
  Util::FlipEndian32(c + 1, 8);  // unaligned start
  EXPECT_EQ((std::vector<uint8_t>{ 1, 5, 4, 3, 2, 9, 8, 7, 6 }), std::vector<uint8_t>(c, c + 9));
  uint8_t d[] = { 7 };
  Util::FlipEndian16(d, 1);
  Util::FlipEndian32(d, 1);
  EXPECT_EQ(7, d[0]);
}

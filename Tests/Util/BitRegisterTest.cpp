/*
 * Checks a register of bits against literal results for its text parsing, field reads, shifts and
 * edits. Index 0 is the leftmost and highest bit, so a bit list reads in the same order as the
 * binary text. Local helpers build a register from such a list and capture its streamed form.
 * Within a test, calls often run on one register, so an expectation depends on the calls before
 * it.
 */
#include "Util/BitRegister.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{
  BitRegister FromBits(std::initializer_list<int> bits)
  {
    BitRegister reg(bits.size());
    size_t i = 0;
    for (int bit : bits)
      reg.SetBit(i++, unsigned(bit));
    return reg;
  }

  std::string Printed(const BitRegister &reg)
  {
    std::ostringstream os;
    os << reg;
    return os.str();
  }
}

TEST(BitRegister, TextForms)
{
  // Text given to SetBits(text), then the register's binary text.
  const struct { const char *text; const char *binary; } cases[] = {
    { "0x1F", "00011111" }, { "0X1f", "00011111" }, { "$F", "1111" }, { "%101", "101" }, { "101", "101" },
    { "0b110", "110" }, { "0B0", "0" }, { "0x", "01" }, { "0b", "01" }, { "$", "1" }, { "%", "" },
    { "0xG1", "00000001" }, { "$z", "0000" }, { "1a0 ", "1101" }, { "", "" },
  };
  // A hex digit gives four bits and a binary digit one, leading zeros included. Bad hex digits
  // become 0000, while in binary text whatever is not '0' counts as 1, so "1a0 " gives 1101.
  for (const auto &c : cases)
  {
    BitRegister reg(3, 1);
    reg.SetBits(c.text);
    EXPECT_EQ(c.binary, reg.AsBinaryText()) << "'" << c.text << "'";
  }

  const struct { std::initializer_list<int> bits; uint64_t value; const char *hex; const char *printed; } regs[] = {
    { { 1, 0, 0, 1 }, 9, "0x9", "[ 4: 0x9 ]" },
    { { 1, 1, 0, 0, 0, 1 }, 0x31, "0x31", "[ 6: 0x31 ]" },
    { { 1, 0, 0, 0, 1 }, 0x11, "0x11", "[ 5: 0x11 ]" },
    { { 1 }, 1, "0x1", "[ 1: 0x1 ]" },
    { {}, 0, "", "[ empty ]" },
  };
  for (const auto &r : regs)
  {
    BitRegister reg = FromBits(r.bits);
    EXPECT_EQ(r.value, reg.GetValue());
    EXPECT_EQ(r.hex, reg.AsHexText());
    EXPECT_EQ(r.printed, Printed(reg));
  }
}

TEST(BitRegister, SetBitsAtPosition)
{
  BitRegister eight(8);
  eight.SetBits(2, "0xA");
  EXPECT_EQ("00101000", eight.AsBinaryText());
  BitRegister four(4);
  // Just two places remain from index 2, so of 1010 the leading 10 is kept and the length stays 4.
  four.SetBits(2, "0xA");
  EXPECT_EQ("0010", four.AsBinaryText());
  four.SetBits(3, "%11111");
  EXPECT_EQ("0011", four.AsBinaryText());
  four.SetBits(100, "0xFF");
  four.SetBits(0, "");
  EXPECT_EQ("0011", four.AsBinaryText());
}

TEST(BitRegister, ShiftingAndFields)
{
  BitRegister reg = FromBits({ 0, 0, 1 });
  EXPECT_EQ(1, reg.PushBitLeft(1));
  EXPECT_EQ("100", reg.AsBinaryText());
  // The bit goes in on the right and the one pushed out on the left is returned; 5 is stored as 1.
  EXPECT_EQ(1, reg.PushBitRight(5));
  EXPECT_EQ("001", reg.AsBinaryText());

  BitRegister empty;
  empty.SetNoDataValue(1);
  EXPECT_EQ(1, empty.PushBitLeft(0));
  EXPECT_EQ(1, empty.PushBitRight(0));
  EXPECT_EQ(1, empty.PopLeft());
  EXPECT_EQ(1, empty.GetLeftmost());
  EXPECT_EQ(0u, empty.Size());
  EXPECT_EQ(0u, empty.GetValue());

  BitRegister four = FromBits({ 1, 0, 1, 1 });
  EXPECT_EQ(0u, four.GetValue(2, 3));
  EXPECT_EQ(3u, four.GetValue(2, 2));
  EXPECT_EQ(5u, four.GetValue(0, 3));
  EXPECT_EQ(0u, four.GetValue(5, 0));
  // 1 + SIZE_MAX wraps to 0, so a range check that adds start and count would let this through.
  EXPECT_EQ(0u, four.GetValue(1, SIZE_MAX));
  EXPECT_EQ(0, four.GetBit(9));

  // A 197-bit data register: the value is its last 64 bits.
  BitRegister data(197);
  data.SetBits(197 - 64, "0x0123456789abcdef");
  EXPECT_EQ(0x0123456789abcdefull, data.GetValue());
  EXPECT_EQ(0x0123456789abcdefull, data.GetValue(197 - 64, 64));

  BitRegister shift = FromBits({ 1, 1, 0, 1 });
  shift.SetNoDataValue(0);
  shift.ShiftRight(1);
  EXPECT_EQ("0110", shift.AsBinaryText());
  shift.ShiftLeft(2);
  EXPECT_EQ("1000", shift.AsBinaryText());
  shift.SetNoDataValue(1);
  // The freed place takes the no-data value: 1000 loses its first 1 and gains one on the right.
  shift.ShiftLeft(1);
  EXPECT_EQ("0001", shift.AsBinaryText());
  shift.ShiftRight(4);
  EXPECT_EQ("1111", shift.AsBinaryText());

  BitRegister edit;
  edit.InsertLeft(1);
  edit.InsertRight(0);
  edit.InsertLeft(0);
  EXPECT_EQ("010", edit.AsBinaryText());
  EXPECT_EQ(0, edit.GetRightmost());
  EXPECT_EQ(0, edit.PopRight());
  EXPECT_EQ(0, edit.PopLeft());
  EXPECT_EQ("1", edit.AsBinaryText());
  edit.SetOnes(5);
  edit.RemoveLeft(2);
  edit.RemoveRight(1);
  EXPECT_EQ("11", edit.AsBinaryText());
  edit.RemoveRight(10);
  EXPECT_TRUE(edit.Empty());
  edit.SetZeros(3);
  edit.SetAll();
  EXPECT_EQ("111", edit.AsBinaryText());
  edit.ClearAll();
  EXPECT_EQ("000", edit.AsBinaryText());
  edit.Clear();
  EXPECT_EQ(0u, edit.Size());

  // Saved as binary text and read back.
  BitRegister ir(46);
  // Eleven hex digits fill 44 of the 46 bits, and the last two stay 0.
  ir.SetBits(0, "0x3FFF0C0FFEE");
  BitRegister back;
  back.SetBits(ir.AsBinaryText());
  EXPECT_EQ(ir.AsBinaryText(), back.AsBinaryText());
  EXPECT_EQ(46u, back.Size());
}

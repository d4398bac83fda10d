#include "Util/StateBlock.h"
#include "Util/StateFile.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using Util::CStateBlockReader;
using Util::CStateBlockWriter;

namespace
{
  using Bytes = std::vector<uint8_t>;
}

// Every field kind packs least significant byte first, with nothing between
// fields; reserved bytes are zeros.
TEST(StateBlock, FieldsPackLittleEndianInOrder)
{
  CStateBlockWriter w;
  w.U8(0xA1);
  w.Bool(true);
  w.Bool(false);
  w.U16(0xB2C3);
  w.U32(0x11223344);
  w.I32(-2);
  w.U64(0x0102030405060708ull);
  w.Skip(3);
  const uint8_t raw[2] = { 0xEE, 0xFF };
  w.Bytes(raw, 2);
  const Bytes expected = { 0xA1, 0x01, 0x00, 0xC3, 0xB2, 0x44, 0x33, 0x22, 0x11, 0xFE, 0xFF, 0xFF, 0xFF,
                           0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0x00, 0x00, 0x00, 0xEE, 0xFF };
  EXPECT_EQ(expected, w.Data());
  EXPECT_EQ(expected.size(), w.Size());

  CStateBlockReader r(w.Data());
  EXPECT_EQ(0xA1, r.U8());
  EXPECT_TRUE(r.Bool());
  EXPECT_FALSE(r.Bool());
  EXPECT_EQ(0xB2C3, r.U16());
  EXPECT_EQ(0x11223344u, r.U32());
  EXPECT_EQ(-2, r.I32());
  EXPECT_EQ(0x0102030405060708ull, r.U64());
  r.Skip(3);
  uint8_t back[2] = {};
  r.Bytes(back, 2);
  EXPECT_EQ(0xEE, back[0]);
  EXPECT_EQ(0xFF, back[1]);
  EXPECT_TRUE(r.Good());
  EXPECT_EQ(expected.size(), r.Position());
  EXPECT_EQ(0u, r.Remaining());
}

// A field that does not fit gives zeros, consumes nothing and makes every
// later field zero too, so a short block is refused as a whole.
TEST(StateBlock, ReadingPastTheEndGivesZerosAndClearsGood)
{
  const Bytes block = { 1, 2, 3, 4, 5, 6, 7 };
  struct Case
  {
    const char *what;
    void (*read)(CStateBlockReader &);
  };
  const Case cases[] = {
    { "U64", [](CStateBlockReader &r) { EXPECT_EQ(0u, r.U64()); } },
    { "U32 after U32", [](CStateBlockReader &r) { r.U32(); EXPECT_EQ(0u, r.U32()); } },
    { "U16 at the end", [](CStateBlockReader &r) { r.Skip(6); EXPECT_EQ(0u, r.U16()); } },
    { "Skip", [](CStateBlockReader &r) { r.Skip(8); } },
    { "Bytes", [](CStateBlockReader &r) {
        uint8_t out[8];
        std::fill(std::begin(out), std::end(out), 0xAA);
        r.Bytes(out, sizeof(out));
        for (uint8_t b : out)
          EXPECT_EQ(0, b);
      } },
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.what);
    CStateBlockReader r(block);
    c.read(r);
    EXPECT_FALSE(r.Good());
    // Nothing after the failure is read, even what would still fit.
    EXPECT_EQ(0u, r.U8());
    EXPECT_FALSE(r.Good());
  }

  CStateBlockReader exact(block);
  exact.Skip(3);
  EXPECT_EQ(0x07060504u, exact.U32());
  EXPECT_TRUE(exact.Good());
}

// ReadFrom takes exactly the asked number of bytes of the found block and
// refuses a block that holds fewer.
TEST(StateBlock, ReadFromAStateFile)
{
  TestSupport::TempDir dir;
  const std::string path = dir.Path("blocks.st");
  {
    CStateFile file;
    ASSERT_EQ(OK, file.Create(path, "First", ""));
    CStateBlockWriter w;
    w.U32(0xCAFEF00D);
    w.U16(0x1234);
    file.NewBlock("Device", "comment");
    w.WriteTo(&file);
    file.NewBlock("Next", "");
    file.Write("tail");
    ASSERT_EQ(OK, file.Close());
  }

  CStateFile file;
  ASSERT_EQ(OK, file.Load(path));
  ASSERT_EQ(OK, file.FindBlock("Device"));
  CStateBlockReader r;
  ASSERT_TRUE(r.ReadFrom(&file, 6));
  EXPECT_EQ(0xCAFEF00Du, r.U32());
  EXPECT_EQ(0x1234, r.U16());
  EXPECT_TRUE(r.Good());
  EXPECT_EQ(0u, r.U8());
  EXPECT_FALSE(r.Good());

  // A second pass (check, then apply) reads the same fields again.
  r.Restart();
  EXPECT_TRUE(r.Good());
  EXPECT_EQ(0xCAFEF00Du, r.U32());

  // One byte more than the block holds: refused, and the next block's bytes
  // are not taken.
  ASSERT_EQ(OK, file.FindBlock("Device"));
  CStateBlockReader longer;
  EXPECT_FALSE(longer.ReadFrom(&file, 7));
  EXPECT_FALSE(longer.Good());
  longer.Restart();
  EXPECT_FALSE(longer.Good());

  // A block whose length depends on its fields: what it holds is read, the
  // rest reads as past the end.
  ASSERT_EQ(OK, file.FindBlock("Device"));
  CStateBlockReader upTo;
  upTo.ReadAtMost(&file, 100);
  EXPECT_TRUE(upTo.Good());
  EXPECT_EQ(6u, upTo.Remaining());
  EXPECT_EQ(0xCAFEF00Du, upTo.U32());
  EXPECT_EQ(0x1234, upTo.U16());
  EXPECT_TRUE(upTo.Good());
  EXPECT_EQ(0u, upTo.U8());
  EXPECT_FALSE(upTo.Good());

  CStateBlockReader none;
  EXPECT_EQ(0u, none.U8());
  EXPECT_FALSE(none.Good());
}

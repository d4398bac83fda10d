// The 93C46 EEPROM driven bit by bit: its commands, reading on through the
// words, the busy sequence, reset and clear, and the "93C46" state block.

#include "Model3/93C46.h"

#include "Model3/SystemDevicesTestSupport.h"
#include "Util/RecordingLogger.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

using namespace SystemDevicesTest;

namespace
{
  // Puts the most significant bit first, the order in which the chip takes and gives its bits:
  // Bits(5, 6) is "000101". Bits of value above count are dropped.
  std::string Bits(uint32_t value, int count)
  {
    std::string s;
    for (int i = count - 1; i >= 0; i--)
      s += (value >> i) & 1 ? '1' : '0';
    return s;
  }

  // Nine bits: the start bit 1, the opcode 00, then six address bits whose top two choose the
  // command: 11 unlocks, 00 locks, 10 erases all, 01 (WRALL below) writes all. The last four are
  // sent as zeros.
  const std::string WEN = "100110000";
  const std::string WDS = "100000000";
  const std::string ERALL = "100100000";
  // Built by appending: g++ 12 warns wrongly about a literal + temporary.
  std::string Join(std::string head, const std::string &tail) { return head.append(tail); }
  // Start bit and opcode 01, six address bits, sixteen data bits, 25 in all. WRITE(5, 0x1234) is
  // 101 000101 0001001000110100.
  std::string WRITE(uint32_t a, uint32_t d) { return Join(Join("101", Bits(a, 6)), Bits(d, 16)); }
  std::string WRALL(uint32_t d) { return Join("100010000", Bits(d, 16)); }
  // An erase carries no data, so it takes effect after nine bits; the word then reads 0xFFFF.
  std::string ERASE(uint32_t a) { return Join("111", Bits(a, 6)); }
  std::string READ(uint32_t a) { return Join("110", Bits(a, 6)); }

  // Drives the lines as the game does through the board's registers.
  class CDriver
  {
  public:
    explicit CDriver(C93C46 &e) : m_e(e) {}

    // CS low, then high, then the command's bits on rising clock edges.
    void Command(const std::string &bits)
    {
      // Taking CS low first ends whatever was in progress, such as a read that would otherwise run
      // on into the next word. The arguments are CS, CLK and DI. Afterwards CS and CLK are left
      // high, so a read can go on from there with Bit.
      m_e.Write(0, 0, 0);
      m_e.Write(1, 0, 0);
      for (char c : bits)
      {
        int di = c == '1';
        // DI is set while the clock is low. This step also makes the next rising edge possible:
        // with the clock left high, the chip would see no further bits.
        m_e.Write(1, 0, di);
        m_e.Write(1, 1, di);
      }
    }

    // A data bit: one rising edge, then DO.
    unsigned Bit()
    {
      m_e.Write(1, 0, 0);
      m_e.Write(1, 1, 0);
      return m_e.Read();
    }

    // Collects sixteen bits, most significant first. The first Bit after a READ command is already
    // the top data bit, with no dummy bit to skip. Calling Word again without a new command gives
    // the following word.
    uint32_t Word()
    {
      uint32_t w = 0;
      for (int i = 0; i < 16; i++)
        w = (w << 1) | Bit();
      return w;
    }

    // Sends a new READ, so it breaks off a read in progress.
    uint16_t ReadWord(uint32_t address)
    {
      Command(READ(address));
      return uint16_t(Word());
    }

  private:
    C93C46 &m_e;
  };

  // One row of the command table: commands sent in order to a chip of its own, then the expected
  // memory and the exact debug messages.
  struct CommandCase
  {
    const char *name;
    std::vector<std::string> commands;
    uint16_t fill;                                   // every word but the overrides
    std::vector<std::pair<unsigned, uint16_t>> words;
    std::vector<std::string> messages;
  };

  class EEPROM : public ::testing::Test
  {
  protected:
    void SetUp() override { eeprom.Reset(); }

    // DO, as the state block holds it (Read shows the busy status while a
    // command is being received).
    static uint32_t DataOut(const C93C46 &e)
    {
      CStateRoundTrip file;
      file.Save([&](CStateFile *f) { e.SaveState(f); });
      // DO follows the 64 words (128 bytes) and CS, CLK and DI (4 bytes each): 128 + 12 = 140.
      return LE32(file.Block("93C46", 166), 140);
    }
    uint32_t DataOut() { return DataOut(eeprom); }

    C93C46 eeprom;
    CDriver drive{ eeprom };
  };
}

TEST_F(EEPROM, Commands)
{
  // A reset chip is locked, so rows that change memory begin with WEN. A locked WRITE, WRALL or
  // ERASE is still logged, with lock=1, but a locked ERALL logs nothing. The start bit is the
  // first 1 after CS rises, which is why leading zeros don't shift the command.
  const CommandCase cases[] = {
    { "write while locked", { WRITE(5, 0x1234) }, 0xFFFF, {}, { "93C46: WRITE 5=1234 (lock=1)\n" } },
    { "enable, write", { WEN, WRITE(5, 0x1234) }, 0xFFFF, { { 5, 0x1234 } },
      { "93C46: WEN\n", "93C46: WRITE 5=1234 (lock=0)\n" } },
    { "write to the last word", { WEN, WRITE(63, 0x0001) }, 0xFFFF, { { 63, 0x0001 } },
      { "93C46: WEN\n", "93C46: WRITE 3F=0001 (lock=0)\n" } },
    { "disable locks again", { WEN, WDS, WRITE(5, 0x1234) }, 0xFFFF, {},
      { "93C46: WEN\n", "93C46: WDS\n", "93C46: WRITE 5=1234 (lock=1)\n" } },
    { "write all", { WEN, WRALL(0xABCD) }, 0xABCD, {}, { "93C46: WEN\n", "93C46: WRALL ABCD (lock=0)\n" } },
    { "write all while locked", { WRALL(0xABCD) }, 0xFFFF, {}, { "93C46: WRALL ABCD (lock=1)\n" } },
    { "erase", { WEN, WRALL(0), ERASE(7) }, 0x0000, { { 7, 0xFFFF } },
      { "93C46: WEN\n", "93C46: WRALL 0000 (lock=0)\n", "93C46: ERASE 7 (lock=0)\n" } },
    { "erase while locked", { WEN, WRALL(0), WDS, ERASE(7) }, 0x0000, {},
      { "93C46: WEN\n", "93C46: WRALL 0000 (lock=0)\n", "93C46: WDS\n", "93C46: ERASE 7 (lock=1)\n" } },
    { "erase all", { WEN, WRALL(0x5555), ERALL }, 0xFFFF, {},
      { "93C46: WEN\n", "93C46: WRALL 5555 (lock=0)\n", "93C46: ERALL (lock=0)\n" } },
    { "erase all while locked logs nothing", { WEN, WRALL(0x5555), WDS, ERALL }, 0x5555, {},
      { "93C46: WEN\n", "93C46: WRALL 5555 (lock=0)\n", "93C46: WDS\n" } },
    { "leading zeros before the start bit", { "000" + WEN, Join("0", WRITE(9, 0x0F0F)) }, 0xFFFF, { { 9, 0x0F0F } },
      { "93C46: WEN\n", "93C46: WRITE 9=0F0F (lock=0)\n" } },
  };
  for (const CommandCase &c : cases)
  {
    SCOPED_TRACE(c.name);
    C93C46 e;
    e.Reset();
    CDriver d(e);
    // Made after the chip is built and reset, so the "Built 93C46 EEPROM" message stays out of the
    // exact comparison below.
    ScopedRecordingLogger log;
    for (const std::string &cmd : c.commands)
      d.Command(cmd);
    for (unsigned a = 0; a < 64; a++)
    {
      // Words without an override must hold the fill value, so a write that also hits another
      // address fails the test. GetWord needs no clocking and leaves the command state out of it.
      uint16_t expected = c.fill;
      for (auto [addr, value] : c.words)
        expected = addr == a ? value : expected;
      EXPECT_EQ(expected, e.GetWord(a)) << "word " << a;
    }
    EXPECT_EQ(c.messages, log->debug);
  }
}

// A refused write leaves the word alone but still ends with DO at 1, so a program that waits for
// ready does not hang on a locked chip.
TEST_F(EEPROM, LockedWritesStillSignalReady)
{
  drive.Command(WRITE(5, 0x1234));
  EXPECT_EQ(0xFFFF, eeprom.GetWord(5));
  EXPECT_EQ(1u, DataOut());

  // A fresh chip, whose DO is still 0: erase all while locked sets it.
  C93C46 fresh;
  fresh.Reset();
  CDriver freshDrive(fresh);
  EXPECT_EQ(0u, DataOut(fresh));
  freshDrive.Command(ERALL);
  EXPECT_EQ(1u, DataOut(fresh));
}

TEST_F(EEPROM, ReadRunsOnIntoTheNextWords)
{
  drive.Command(WEN);
  drive.Command(WRITE(5, 0x1234));
  drive.Command(WRITE(6, 0x8001));
  drive.Command(READ(5));
  std::string bits;
  for (int i = 0; i < 16; i++)
    bits += drive.Bit() ? '1' : '0';
  EXPECT_EQ("0001001000110100", bits);
  // 0x8001 has both end bits set, so slipping by one bit at the word boundary would show.
  EXPECT_EQ(0x8001u, drive.Word());

  drive.Command(WRITE(63, 0xC3A5));
  drive.Command(WRITE(0, 0x0FF0));
  drive.Command(READ(63));
  EXPECT_EQ(0xC3A5u, drive.Word());
  EXPECT_EQ(0x0FF0u, drive.Word()) << "wraps from 63 to 0";
}

TEST_F(EEPROM, OnlyRisingEdgesShift)
{
  drive.Command(WEN);
  // The top bit of 0x8000 is 1 and the next is 0, so one shift too many turns DO from 1 to 0.
  drive.Command(WRITE(2, 0x8000));
  drive.Command(READ(2));
  eeprom.Write(1, 0, 0);
  eeprom.Write(1, 1, 0);
  EXPECT_EQ(1u, eeprom.Read());
  eeprom.Write(1, 1, 1);  // clock held high
  eeprom.Write(1, 1, 0);
  eeprom.Write(1, 0, 0);  // falling edge
  EXPECT_EQ(1u, eeprom.Read());
  // The next true rising edge brings out bit 14, which is 0: the steps between moved nothing.
  EXPECT_EQ(0u, drive.Bit());
}

TEST_F(EEPROM, BusyAfterChipSelectGoesLow)
{
  eeprom.Write(0, 0, 0);
  std::vector<unsigned> reads;
  // The busy status advances with the reads themselves, with no clock edge between them: five
  // reads give 0, and from the sixth on DO is 1.
  for (int i = 0; i < 7; i++)
    reads.push_back(eeprom.Read());
  EXPECT_EQ((std::vector<unsigned>{ 0, 0, 0, 0, 0, 1, 1 }), reads);

  // After a reset the chip is ready at once.
  eeprom.Write(0, 0, 0);
  eeprom.Reset();
  EXPECT_EQ(1u, eeprom.Read());
}

TEST_F(EEPROM, ResetKeepsDataAndLocks)
{
  drive.Command(WEN);
  drive.Command(WRITE(1, 0x2222));
  eeprom.Reset();
  drive.Command(WRITE(1, 0x3333));
  // One value proves two things: 0xFFFF would mean that Reset lost the data, 0x3333 that it left
  // the chip unlocked. Clear, by contrast, wipes the words.
  EXPECT_EQ(0x2222, drive.ReadWord(1));
  eeprom.Clear();
  EXPECT_EQ(0xFFFF, drive.ReadWord(1));
}

TEST_F(EEPROM, LifeCycleMessages)
{
  ScopedRecordingLogger log;
  {
    // The inner scope destroys the chip while the logger still records, so that both messages are
    // caught.
    C93C46 e;
    EXPECT_EQ(0xFFFF, e.GetWord(0));
    EXPECT_EQ(0xFFFF, e.GetWord(63));
  }
  EXPECT_EQ((std::vector<std::string>{ "Built 93C46 EEPROM\n", "Destroyed 93C46 EEPROM\n" }), log->debug);
}

TEST_F(EEPROM, SaveLoadContinuesIdentically)
{
  drive.Command(WEN);
  // Gives the words different values, 0x1000 for word 0 up to 0x4F3F for word 63, so a wrong
  // address shows in the data.
  for (unsigned a = 0; a < 64; a++)
    drive.Command(WRITE(a, 0x0101 * a + 0x1000));
  // Starting at 62 makes the resumed read cross into word 63 and then wrap to word 0.
  drive.Command(READ(62));
  for (int i = 0; i < 5; i++)
    drive.Bit();  // stop inside word 62

  CStateRoundTrip file;
  file.Save([&](CStateFile *f) { eeprom.SaveState(f); });
  std::vector<uint8_t> block = file.Block("93C46", 166);
  ASSERT_EQ(166u, block.size());
  EXPECT_EQ(0x00, block[0]);
  EXPECT_EQ(0x10, block[1]);            // word 0, little-endian
  EXPECT_EQ(1u, LE32(block, 128));      // CS
  EXPECT_EQ(1u, LE32(block, 132));      // CLK
  EXPECT_EQ(5u, LE32(block, 152));      // bit counter
  EXPECT_EQ(0, block[156]);             // reading, not receiving
  EXPECT_EQ(62u, LE32(block, 157));     // address
  EXPECT_EQ(0, block[165]);             // unlocked

  C93C46 other;
  ASSERT_EQ(OK, other.LoadState(&file.Load()));
  CDriver drive2(other);
  auto word = [](unsigned a) { return uint32_t(0x0101 * a + 0x1000) & 0xFFFF; };
  // The saved chip goes through the same steps as the loaded one, which also shows that saving did
  // not disturb it.
  for (CDriver *d : { &drive, &drive2 })
  {
    // Five of the sixteen bits are gone, so eleven remain: of word 62, 0x4E3E, the low eleven bits
    // are 0x63E.
    uint32_t rest = 0;
    for (int i = 0; i < 11; i++)
      rest = (rest << 1) | d->Bit();
    EXPECT_EQ(word(62) & 0x7FF, rest);
    EXPECT_EQ(word(63), d->Word());
    EXPECT_EQ(word(0), d->Word());
    d->Command(WRITE(3, 0x7777));  // still unlocked
    EXPECT_EQ(0x7777u, d->ReadWord(3));
  }
  for (unsigned a = 0; a < 64; a++)
    EXPECT_EQ(eeprom.GetWord(a), other.GetWord(a));
}

// 64 little-endian words, CS, CLK, DI, DO, the two shift registers, the bit
// counter (32 bits each), receiving (1 byte), address, busy (32 bits each),
// locked (1 byte).
TEST_F(EEPROM, BlockLayout)
{
  // These fields need values that the loader accepts: lines and flags 0 or 1, the bit counter
  // below 16, the address below 64. CS, CLK, DI and DO alternate 1, 0, 1, 0, so exchanged
  // neighbours would be noticed.
  std::initializer_list<std::pair<size_t, uint8_t>> inRange = {
    { 128, 1 }, { 129, 0 }, { 130, 0 }, { 131, 0 },    // CS
    { 132, 0 }, { 133, 0 }, { 134, 0 }, { 135, 0 },    // CLK
    { 136, 1 }, { 137, 0 }, { 138, 0 }, { 139, 0 },    // DI
    { 140, 0 }, { 141, 0 }, { 142, 0 }, { 143, 0 },    // DO
    { 152, 15 }, { 153, 0 }, { 154, 0 }, { 155, 0 },   // bit counter
    { 156, 1 },                                        // receiving
    { 157, 63 }, { 158, 0 }, { 159, 0 }, { 160, 0 },   // address
    { 165, 1 },                                        // locked
  };
  ExpectSavedAsLoaded(eeprom, "93C46", PatternBlock(166, inRange));
}

TEST_F(EEPROM, MissingOrCorruptBlock)
{
  CStateRoundTrip good;
  drive.Command(WEN);
  drive.Command(WRITE(4, 0x4444));
  good.Save([&](CStateFile *f) { eeprom.SaveState(f); });
  std::vector<uint8_t> valid = good.Block("93C46", 166);
  // The cases below index into this block and cut off its last byte, so its size must be right
  // first.
  ASSERT_EQ(166u, valid.size());

  // Changes one byte in a copy of the valid block, so a rejection can have just one cause.
  auto with = [&](size_t at, uint8_t value) {
    std::vector<uint8_t> b = valid;
    b[at] = value;
    return b;
  };
  struct Damaged { const char *name; std::vector<uint8_t> bytes; };
  const Damaged cases[] = {
    { "NVRAM", valid },                                        // wrong name
    { "93C46", std::vector<uint8_t>(valid.begin(), valid.end() - 1) },
    { "93C46", with(157, 64) },                                // address 64
    { "93C46", with(128, 2) },                                 // CS neither 0 nor 1
    { "93C46", with(152, 16) },                                // bit counter past a word
  };
  for (const Damaged &c : cases)
  {
    ScopedRecordingLogger log;
    CStateRoundTrip file;
    file.SaveRaw(c.name, c.bytes);
    C93C46 e;
    EXPECT_EQ(FAIL, e.LoadState(&file.Load()));
    EXPECT_EQ(std::vector<std::string>{ "Unable to load EEPROM state. File is corrupt." }, log->errors);
    // The block holds 0x4444 in word 4; finding 0xFFFF shows that a refused load leaves the chip's
    // words as they were.
    EXPECT_EQ(0xFFFF, e.GetWord(4)) << "took over data from a rejected block";
  }

  // The untouched bytes take the same raw path and load, so the failures above come from the
  // damage and not from SaveRaw.
  CStateRoundTrip file;
  file.SaveRaw("93C46", valid);
  C93C46 e;
  EXPECT_EQ(OK, e.LoadState(&file.Load()));
  EXPECT_EQ(0x4444, e.GetWord(4));
}

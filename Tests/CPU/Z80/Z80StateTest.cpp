// The Z80 state block: layout, save then load then run again to the same
// result, and rejection of missing, short or corrupt blocks.

#include "CPU/Z80/Z80TestAccess.h"
#include "Util/Logger.h"
#include "Util/RecordingLogger.h"
#include "Util/StateFile.h"
#include "Util/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
  class Z80State : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      logger = std::make_shared<CRecordingLogger>();
      SetLogger(logger);
      cpu.Init(&bus, nullptr);
      cpu.Reset();
    }
    void TearDown() override { SetLogger(nullptr); }

    static Z80Regs Distinct()
    {
      Z80Regs r;
      r.af = 0x1122; r.bc = 0x3344; r.de = 0x5566; r.hl = 0x7788;
      r.af_ = 0x99AA; r.bc_ = 0xBBCC; r.de_ = 0xDDEE; r.hl_ = 0xFF01;
      r.ix = 0x0203; r.iy = 0x0405; r.sp = 0x8000; r.pc = 0x0100;
      r.i = 0x06; r.r = 0x07;
      r.iff1 = true; r.iff2 = false; r.im = 2;
      r.bankIndex = 1; r.afIndex = 0;
      r.nmiPending = true; r.intLine = true;
      return r;
    }

    static void ExpectSame(const Z80Regs &a, const Z80Regs &b)
    {
      EXPECT_EQ(a.af, b.af); EXPECT_EQ(a.bc, b.bc); EXPECT_EQ(a.de, b.de); EXPECT_EQ(a.hl, b.hl);
      EXPECT_EQ(a.af_, b.af_); EXPECT_EQ(a.bc_, b.bc_); EXPECT_EQ(a.de_, b.de_); EXPECT_EQ(a.hl_, b.hl_);
      EXPECT_EQ(a.ix, b.ix); EXPECT_EQ(a.iy, b.iy); EXPECT_EQ(a.sp, b.sp); EXPECT_EQ(a.pc, b.pc);
      EXPECT_EQ(a.i, b.i); EXPECT_EQ(a.r, b.r);
      EXPECT_EQ(a.iff1, b.iff1); EXPECT_EQ(a.iff2, b.iff2); EXPECT_EQ(a.im, b.im);
      EXPECT_EQ(a.bankIndex, b.bankIndex); EXPECT_EQ(a.afIndex, b.afIndex);
      EXPECT_EQ(a.nmiPending, b.nmiPending); EXPECT_EQ(a.intLine, b.intLine);
    }

    // Writes a file with a first block and then whatever 'body' adds.
    template <typename Body> std::string WriteFile(Body body)
    {
      std::string path = dir.Path("z80.st");
      CStateFile file;
      EXPECT_EQ(OK, file.Create(path, "Velmorante Save State", "test"));
      body(file);
      EXPECT_EQ(OK, file.Close());
      return path;
    }

    TestSupport::TempDir dir;
    std::shared_ptr<CRecordingLogger> logger;
    CZ80TestBus bus;
    CZ80 cpu;
  };
}

TEST_F(Z80State, BlockHoldsTheRegisterEntriesByNumber)
{
  CZ80TestAccess::Set(cpu, Distinct());
  std::string path = WriteFile([&](CStateFile &f) { cpu.SaveState(&f, "DSB1 Z80"); });
  std::string bytes = TestSupport::ReadFile(path);

  const std::string name = "DSB1 Z80", comment = "Src/CPU/Z80/Z80";
  size_t first = 12 + sizeof("Velmorante Save State") + sizeof("test");
  size_t header = 12 + name.size() + 1 + comment.size() + 1;
  ASSERT_EQ(first + header + 38, bytes.size());
  auto u8 = [&](size_t off) { return unsigned(uint8_t(bytes[first + header + off])); };
  auto u16 = [&](size_t off) { return u8(off) | (u8(off + 1) << 8); };
  auto at = [&](size_t pos) { return unsigned(uint8_t(bytes[pos])); };
  EXPECT_EQ(header + 38, at(first) | (at(first + 1) << 8) | (at(first + 2) << 16) | (at(first + 3) << 24));
  EXPECT_EQ(comment, bytes.substr(first + 12 + name.size() + 1, comment.size()));

  // Bank 1 is current: its entries hold the current pairs.
  EXPECT_EQ(0xBBCCu, u16(0));
  EXPECT_EQ(0xDDEEu, u16(2));
  EXPECT_EQ(0xFF01u, u16(4));
  EXPECT_EQ(0x3344u, u16(6));
  EXPECT_EQ(0x5566u, u16(8));
  EXPECT_EQ(0x7788u, u16(10));
  EXPECT_EQ(0x1122u, u16(12));   // AF entry 0 is current
  EXPECT_EQ(0x99AAu, u16(14));
  EXPECT_EQ(0x07u, u8(16));      // R, then I
  EXPECT_EQ(0x06u, u8(17));
  EXPECT_EQ(0x0203u, u16(18));
  EXPECT_EQ(0x0405u, u16(20));
  EXPECT_EQ(0x8000u, u16(22));
  EXPECT_EQ(0x0100u, u16(24));
  EXPECT_EQ(0x01u, u8(26));
  EXPECT_EQ(0x02u, u8(27));
  EXPECT_EQ(1u, u16(28));
  EXPECT_EQ(0u, u16(30));
  EXPECT_EQ(0u, u16(32));
  EXPECT_EQ(1u, u8(36));
  EXPECT_EQ(1u, u8(37));
}

TEST_F(Z80State, SaveLoadAndRunAgainGiveTheSameResult)
{
  // A loop that exchanges register sets, calls, pushes, writes memory and
  // takes mode 1 interrupts from the latched line.
  bus.Load(0x0100, {
    0xD9,                   // EXX
    0x08,                   // EX AF,AF'
    0x21, 0x00, 0x40,       // LD HL,4000h
    0x34,                   // INC (HL)
    0x23,                   // INC HL
    0x77,                   // LD (HL),A
    0x3C,                   // INC A
    0xCD, 0x00, 0x02,       // CALL 0200h
    0xFB,                   // EI
    0x18, 0xF1,             // JR 0100h
  });
  bus.Load(0x0200, {0xDD, 0x23, 0xFD, 0x2B, 0xC9});   // INC IX, DEC IY, RET
  bus.Load(0x0038, {0xF5, 0xF1, 0xED, 0x4D});         // PUSH AF, POP AF, RETI
  Z80Regs start = Distinct();
  start.im = 1;
  start.nmiPending = false;
  CZ80TestAccess::Set(cpu, start);
  cpu.Run(300);

  std::string path = WriteFile([&](CStateFile &f) { cpu.SaveState(&f, "DriveBoard Z80"); });
  Z80Regs saved = CZ80TestAccess::Get(cpu);
  auto memory = bus.mem;

  cpu.TriggerNMI();
  cpu.Run(2000);
  Z80Regs afterFirst = CZ80TestAccess::Get(cpu);
  auto memFirst = bus.mem;

  // A second core, and the first one again, each loaded from the file.
  for (int round = 0; round < 2; round++)
  {
    SCOPED_TRACE(round);
    CZ80TestBus otherBus;
    otherBus.mem = memory;
    CZ80 other;
    other.Init(&otherBus, nullptr);
    other.Reset();
    CZ80 &target = round == 0 ? other : cpu;
    if (round == 1)
      bus.mem = memory;
    CStateFile in;
    ASSERT_EQ(OK, in.Load(path));
    target.LoadState(&in, "DriveBoard Z80");
    ExpectSame(saved, CZ80TestAccess::Get(target));
    target.TriggerNMI();
    target.Run(2000);
    ExpectSame(afterFirst, CZ80TestAccess::Get(target));
    EXPECT_TRUE((round == 0 ? otherBus.mem : bus.mem) == memFirst);
  }
  EXPECT_TRUE(logger->errors.empty());
}

TEST_F(Z80State, MissingShortOrCorruptBlocksChangeNothing)
{
  CZ80TestAccess::Set(cpu, Distinct());
  const Z80Regs before = CZ80TestAccess::Get(cpu);

  uint8_t good[38] = {};
  struct Case
  {
    const char *what;
    uint32_t size;
    int patchOffset;
    uint8_t patchValue;
    const char *message;
  } cases[] = {
    {"short block", 37, -1, 0, "Unable to load Z80 state. Save state file is corrupt."},
    {"bank index 2", 38, 28, 2,
     "Unable to load Z80 state. Save state file is corrupt: bank index in block \"DSB1 Z80\" is 2, not 0 or 1."},
    {"negative bank index", 38, 31, 0xFF,
     "Unable to load Z80 state. Save state file is corrupt: bank index in block \"DSB1 Z80\" is -16777216, not 0 or 1."},
    {"AF index 256", 38, 33, 1,
     "Unable to load Z80 state. Save state file is corrupt: AF index in block \"DSB1 Z80\" is 256, not 0 or 1."},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.what);
    logger->errors.clear();
    uint8_t data[38];
    std::copy(std::begin(good), std::end(good), data);
    if (c.patchOffset >= 0)
      data[c.patchOffset] = c.patchValue;
    std::string path = WriteFile([&](CStateFile &f) {
      f.NewBlock("DSB1 Z80", "Src/CPU/Z80/Z80");
      f.Write(data, c.size);
    });
    CStateFile in;
    ASSERT_EQ(OK, in.Load(path));
    cpu.LoadState(&in, "DSB1 Z80");
    ExpectSame(before, CZ80TestAccess::Get(cpu));
    ASSERT_EQ(1u, logger->errors.size());
    EXPECT_EQ(c.message, logger->errors[0]);
  }

  logger->errors.clear();
  std::string path = WriteFile([&](CStateFile &f) { cpu.SaveState(&f, "DSB1 Z80"); });
  CStateFile in;
  ASSERT_EQ(OK, in.Load(path));
  cpu.LoadState(&in, "DriveBoard Z80");
  ExpectSame(before, CZ80TestAccess::Get(cpu));
  ASSERT_EQ(1u, logger->errors.size());
  EXPECT_EQ("Unable to load Z80 state. Save state file is corrupt.", logger->errors[0]);
}

// Indexes at the extremes of their 32-bit fields are refused with a message
// naming the field; the core keeps every register and runs on exactly as it
// would without the load. Accepted, they would index outside the register
// entries (caught by the sanitizer build).
TEST_F(Z80State, LoadRefusesIndexesOutOfRange)
{
  // EXX, EX AF,AF' and a write through HL in a loop, so that both indexes
  // are used by every turn.
  bus.Load(0x0100, {
    0xD9,                   // EXX
    0x08,                   // EX AF,AF'
    0x23,                   // INC HL
    0x77,                   // LD (HL),A
    0x3C,                   // INC A
    0x18, 0xF9,             // JR 0100h
  });
  Z80Regs start = Distinct();
  start.nmiPending = false;
  start.intLine = false;
  CZ80TestAccess::Set(cpu, start);
  cpu.Run(100);
  const Z80Regs saved = CZ80TestAccess::Get(cpu);
  const auto memory = bus.mem;
  const std::string good = WriteFile([&](CStateFile &f) { cpu.SaveState(&f, "DriveBoard Z80"); });
  const std::string goodBytes = TestSupport::ReadFile(good);
  const size_t data = goodBytes.size() - 38;

  const int32_t ran = cpu.Run(1000);
  const Z80Regs expected = CZ80TestAccess::Get(cpu);
  const auto expectedMemory = bus.mem;

  struct Case
  {
    const char *field;
    size_t offset;
    uint32_t value;
  } cases[] = {
    {"bank index", 28, 0x80000000u}, {"bank index", 28, 0x7FFFFFFFu}, {"bank index", 28, 0xFFFFFFFFu},
    {"bank index", 28, 2},           {"AF index", 32, 0x80000000u},   {"AF index", 32, 0x7FFFFFFFu},
    {"AF index", 32, 0xFFFFFFFFu},   {"AF index", 32, 2},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.value));
    std::string bytes = goodBytes;
    for (int i = 0; i < 4; i++)
      bytes[data + c.offset + i] = char(uint8_t(c.value >> (8 * i)));
    bytes[data + 24] ^= 0x55;   // PC too: a refused block loads no part of itself
    const std::string bad = dir.Path("bad.st");
    {
      std::ofstream out(bad, std::ios::binary);
      out.write(bytes.data(), std::streamsize(bytes.size()));
    }

    CZ80TestAccess::Set(cpu, saved);
    bus.mem = memory;
    logger->errors.clear();
    CStateFile in;
    ASSERT_EQ(OK, in.Load(bad));
    cpu.LoadState(&in, "DriveBoard Z80");
    ASSERT_EQ(1u, logger->errors.size());
    EXPECT_EQ("Unable to load Z80 state. Save state file is corrupt: " + std::string(c.field) +
                " in block \"DriveBoard Z80\" is " + std::to_string(int32_t(c.value)) + ", not 0 or 1.",
              logger->errors[0]);
    ExpectSame(saved, CZ80TestAccess::Get(cpu));

    EXPECT_EQ(ran, cpu.Run(1000));
    ExpectSame(expected, CZ80TestAccess::Get(cpu));
    EXPECT_TRUE(bus.mem == expectedMemory);
  }
}

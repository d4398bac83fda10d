// The 68000 board interface: contexts swapped on the one core, the board
// callback, a missing bus, nested runs from a bus access and the 136-byte
// save-state block.

#include "M68KTestSupport.h"
#include "Util/StateFile.h"
#include "Util/TestSupport.h"

#include <cstring>
#include <fstream>
#include <iterator>

using namespace M68KTest;

namespace
{
  // ---- Two boards on one core ----

  std::vector<std::string> g_ackLog;

  int AckA(int level)
  {
    g_ackLog.push_back(std::string("A").append(std::to_string(level)));
    Cpu68KSetIrq(0);
    return -1;
  }

  int AckB(int level)
  {
    g_ackLog.push_back(std::string("B").append(std::to_string(level)));
    Cpu68KSetIrq(0);
    return 64;
  }

  // A board: a bus with reset vectors, handlers and a counting loop.
  struct Board
  {
    CRecordingBus bus;
    Cpu68KContext context{};

    Board(uint16_t loopOp, Cpu68KIrqCallback callback)
    {
      bus.Poke32(0, ResetSP);
      bus.Poke32(4, ResetPC);
      for (unsigned v = 2; v < 256; v++)
      {
        bus.Poke32(4 * v, HandlerOf(v));
        bus.Load(HandlerOf(v), { 0x4E73 }); // RTE
      }
      bus.Load(ResetPC, { 0x46FC, 0x2000, loopOp, 0x60FC }); // MOVE #0x2000,SR; loop: op; BRA loop
      Cpu68KRestoreContext(&context);
      Cpu68KInit();
      Cpu68KAttachBus(&bus);
      Cpu68KSetIrqCallback(callback);
      Cpu68KSaveContext(&context);
      Cpu68KRestoreContext(&context);
      Cpu68KReset();
      Cpu68KSaveContext(&context);
    }
  };

  class Cpu68KInterfaceTest : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      previousLogger = GetLogger();
      SetLogger(logger);
      g_ackLog.clear();
    }
    void TearDown() override { SetLogger(previousLogger); }

    std::shared_ptr<CRecordingLogger> logger = std::make_shared<CRecordingLogger>();
    std::shared_ptr<CLogger> previousLogger;
  };

  TEST_F(Cpu68KInterfaceTest, TwoContextsContinueIndependently)
  {
    Board a(0x5280, AckA); // ADDQ.L #1,D0
    Board b(0x5381, AckB); // SUBQ.L #1,D1

    // MOVE to SR (16), then 18 cycles per loop turn.
    Cpu68KRestoreContext(&a.context);
    EXPECT_EQ(Cpu68KRun(16 + 18 * 5), 16 + 18 * 5);
    Cpu68KSaveContext(&a.context);

    Cpu68KRestoreContext(&b.context);
    EXPECT_EQ(Cpu68KRun(16 + 18 * 3), 16 + 18 * 3);
    ASSERT_EQ(Cpu68KSetIrq(3), OK); // vector 64: 4 cycles
    // 52 cycles left: RTE 20, two turns and a SUBQ, ending 4 over.
    EXPECT_EQ(Cpu68KRun(56), 60);
    Cpu68KSaveContext(&b.context);

    Cpu68KRestoreContext(&a.context);
    EXPECT_EQ(Cpu68KRun(18 * 2), 18 * 2);
    ASSERT_EQ(Cpu68KSetIrq(2), OK);
    Cpu68KSaveContext(&a.context);

    EXPECT_EQ(g_ackLog, (std::vector<std::string>{ "B3", "A2" }));
    Cpu68KRestoreContext(&a.context);
    EXPECT_EQ(Cpu68KGetDRegister(0), 7u);
    EXPECT_EQ(Cpu68KGetDRegister(1), 0u);
    EXPECT_EQ(Cpu68KGetPC(), HandlerOf(26));
    Cpu68KRestoreContext(&b.context);
    EXPECT_EQ(Cpu68KGetDRegister(0), 0u);
    EXPECT_EQ(Cpu68KGetDRegister(1), static_cast<uint32_t>(-5));
    EXPECT_EQ(Cpu68KGetPC(), ResetPC + 4);

    // Each board saw only its own bus.
    EXPECT_TRUE(a.bus.Touched(4 * 26));
    EXPECT_FALSE(a.bus.Touched(HandlerOf(64)));
    EXPECT_TRUE(b.bus.Touched(HandlerOf(64)));
    EXPECT_FALSE(b.bus.Touched(4 * 26));
    EXPECT_EQ(a.context.bus, &a.bus);
    EXPECT_EQ(b.context.bus, &b.bus);
    EXPECT_EQ(a.context.irqCallback, &AckA);
    EXPECT_EQ(b.context.irqCallback, &AckB);

    // A stopped board does not stop the other.
    b.context.core.stopped = 1;
    Cpu68KRestoreContext(&b.context);
    EXPECT_EQ(Cpu68KRun(100), 100);
    Cpu68KSaveContext(&b.context);
    Cpu68KRestoreContext(&a.context);
    EXPECT_EQ(Cpu68KRun(0), 20 + 44); // RTE back into the loop
    Cpu68KRun(18 * 2);
    EXPECT_EQ(Cpu68KGetDRegister(0), 9u);
  }

  TEST_F(Cpu68KInterfaceTest, InitClearsTheBusButKeepsTheCallback)
  {
    CRecordingBus bus;
    Cpu68KContext context{};
    Cpu68KRestoreContext(&context);
    Cpu68KAttachBus(&bus);
    Cpu68KSetIrqCallback(AckA);
    EXPECT_EQ(Cpu68KInit(), OK);
    Cpu68KSaveContext(&context);
    EXPECT_EQ(context.bus, nullptr);
    EXPECT_EQ(context.irqCallback, &AckA);
    EXPECT_EQ(context.core.cpuType, 1u);
    EXPECT_EQ(context.core.addressMask, 0xFFFFFFu);
    EXPECT_EQ(context.core.srMask, 0xA71Fu);
    ASSERT_FALSE(logger->debug.empty());
    EXPECT_EQ(logger->debug.back(), "Initialized 68K\n");
    Cpu68KAttachBus(&bus);
    EXPECT_EQ(logger->debug.back(), "Attached bus to 68K\n");
  }

  TEST_F(Cpu68KInterfaceTest, WithoutABusNothingRunsAndTheFailureIsReported)
  {
    Cpu68KContext context{};
    Cpu68KRestoreContext(&context);
    Cpu68KInit();
    Core68KSetRegister(Core68KRegPC, 0x1234);
    Core68KSetRegister(Core68KRegSR, 0x2000);

    EXPECT_EQ(Cpu68KRun(100), 100);
    EXPECT_EQ(Cpu68KReset(), FAIL);
    EXPECT_EQ(Cpu68KSetIrq(3), FAIL);
    EXPECT_EQ(Cpu68KSetIrq(0), OK);
    EXPECT_EQ(Cpu68KGetPC(), 0x1234u);
    EXPECT_EQ(Core68KGetRegister(Core68KRegSR), 0x2000u);
    EXPECT_EQ(Core68K::live.intLevel, 0u);
    ASSERT_EQ(logger->errors.size(), 1u); // reported once
    EXPECT_EQ(logger->errors[0], "68K cannot run: no bus is attached.");
  }

  TEST_F(Cpu68KInterfaceTest, RegisterGettersClampTheNumber)
  {
    Cpu68KContext context{};
    Cpu68KRestoreContext(&context);
    Cpu68KInit();
    for (int n = 0; n < 8; n++)
    {
      Core68KSetRegister(Core68KRegD0 + n, 0x100 + n);
      Core68KSetRegister(Core68KRegA0 + n, 0x200 + n);
    }
    EXPECT_EQ(Cpu68KGetDRegister(3), 0x103u);
    EXPECT_EQ(Cpu68KGetARegister(3), 0x203u);
    EXPECT_EQ(Cpu68KGetDRegister(8), 0x107u);
    EXPECT_EQ(Cpu68KGetARegister(9), 0x207u);
  }

  // ---- Nested run from a bus write ----

  class NestedRunTest : public CCoreFixture
  {
  };

  TEST_F(NestedRunTest, AWriteThatRunsTheCoreFinishesItsInstructionAfterwards)
  {
    constexpr uint32_t Command = 0x800000;
    SetSR(0x2000);
    SetA(0, Command);
    SetD(0, 0x8000);
    // MOVE.W D0,(A0); then MOVEQ #0,D3 and NOPs
    Program({ 0x3080, 0x7600 });
    for (uint32_t a = ResetPC + 4; a < ResetPC + 0x200; a += 2)
      bus.Poke16(a, 0x4E71);
    bus.Load(HandlerOf(29), { 0x7401, 0x4E73 }); // MOVEQ #1,D2; RTE

    int innerResult = 0;
    bus.onWrite = [&](uint32_t addr, uint32_t, int) {
      if (addr != Command)
        return;
      Cpu68KSetIrq(5);
      innerResult = Cpu68KRun(200);
    };

    int outer = Cpu68KRun(1000);
    // Inner: 200 - 44 for the interrupt = MOVEQ 4, RTE 20, MOVEQ 4, 32 NOPs.
    EXPECT_EQ(innerResult, 200);
    EXPECT_EQ(D(2), 1u);
    EXPECT_EQ(D(3), 0u);
    EXPECT_EQ(PC(), ResetPC + 4 + 64);
    // The outer run ends after the MOVE, counting against the inner budget.
    EXPECT_EQ(outer, 204);
    // The MOVE stored its flags after the inner run: N from 0x8000.
    EXPECT_EQ(SR(), 0x2000u | N);
    EXPECT_EQ(bus.Peek16(Command), 0x8000);
  }

  // ---- Save state ----

  std::vector<uint8_t> ReadBytes(const std::string &path)
  {
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
  }

  uint32_t WordAt(const std::vector<uint8_t> &b, size_t offset)
  {
    return b[offset] | b[offset + 1] << 8 | b[offset + 2] << 16 | static_cast<uint32_t>(b[offset + 3]) << 24;
  }

  // Register n of a context that is not installed.
  uint32_t RegisterOf(const Cpu68KContext &context, int n)
  {
    Cpu68KContext installed{};
    Cpu68KSaveContext(&installed);
    Cpu68KRestoreContext(&context);
    uint32_t v = Core68KGetRegister(n);
    Cpu68KRestoreContext(&installed);
    return v;
  }

  // A loop that writes: MOVE.L D0,-(A1); ADDQ.W #3,D0; ROL.L D2,D0; BRA loop.
  void LoadLoop(CRecordingBus &bus)
  {
    bus.Load(ResetPC, { 0x2300, 0x5640, 0xE5B8, 0x60F8 });
  }

  class StateTest : public CCoreFixture
  {
  protected:
    std::string Save(const char *blockName)
    {
      std::string path = TempPath("state.st");
      CStateFile file;
      EXPECT_EQ(file.Create(path, "Velmorante Save State", "test"), OK);
      Cpu68KSaveState(&file, blockName);
      EXPECT_EQ(file.Close(), OK);
      return path;
    }

    // The loop run for a while with level 5 taken (44 cycles pending, mask 5)
    // and level 2 below the mask, waiting on the line.
    void RunLoopWithInterrupts()
    {
      LoadLoop(bus);
      bus.Load(HandlerOf(29), { 0x4E73 }); // RTE
      SetSR(0x2315);
      SetD(0, 0x12345678);
      SetD(2, 5);
      SetA(1, 0x20000);
      Cpu68KRun(300);
      ASSERT_EQ(Cpu68KSetIrq(5), OK);
      ASSERT_EQ(Cpu68KSetIrq(2), OK);
    }

    // A new file name in the scratch folder, removed with it after the test.
    std::string TempPath(const char *name) { return dir.Path(std::to_string(fileCount++) + "-" + name); }

    TestSupport::TempDir dir;
    int fileCount = 0;
  };

  // 34 little-endian words: interrupt level, pending interrupt cycles,
  // stopped state, then registers 0 to 30 in number order.
  TEST_F(StateTest, BlockHoldsEveryWordInOrder)
  {
    ASSERT_NO_FATAL_FAILURE(RunLoopWithInterrupts());
    Core68K::live.prefetchData = 0xBEEF;
    std::string path = Save("DSB2 68K");
    CStateFile file;
    ASSERT_EQ(file.Load(path), OK);
    ASSERT_EQ(file.FindBlock("DSB2 68K"), OK);
    uint8_t block[137] = {};
    ASSERT_EQ(file.Read(block, sizeof(block)), 136u);
    auto word = [&](int index) {
      const uint8_t *p = block + 4 * index;
      return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    };
    EXPECT_EQ(word(0), 0x200u);
    EXPECT_EQ(word(1), 44u);
    EXPECT_EQ(word(2), 0u);
    for (int n = 0; n <= 30; n++)
      EXPECT_EQ(word(3 + n), Core68KGetRegister(n)) << "register " << n;
    EXPECT_EQ(word(3 + Core68KRegPrefetchData), 0xBEEFu);
  }

  TEST_F(StateTest, SaveLoadRoundTripContinuesIdentically)
  {
    ASSERT_NO_FATAL_FAILURE(RunLoopWithInterrupts());
    Core68K::live.prefetchData = 0xBEEF; // saved, but never restored
    Cpu68KContext original{};
    Cpu68KSaveContext(&original);
    std::string path = Save("Sound Board 68K");

    // A freshly initialised context on an identical bus.
    CRecordingBus copy;
    copy.ram = bus.ram;
    Cpu68KContext fresh{};
    Cpu68KRestoreContext(&fresh);
    Cpu68KInit();
    Cpu68KAttachBus(&copy);
    uint32_t freshPrefetch = Core68KGetRegister(Core68KRegPrefetchData);
    ASSERT_NE(freshPrefetch, 0xBEEFu);
    {
      CStateFile file;
      ASSERT_EQ(file.Load(path), OK);
      Cpu68KLoadState(&file, "Sound Board 68K");
    }
    EXPECT_TRUE(logger->errors.empty());
    for (int n = 0; n <= 30; n++)
    {
      uint32_t want = n == Core68KRegPrefetchData ? freshPrefetch : RegisterOf(original, n);
      EXPECT_EQ(Core68KGetRegister(n), want) << "register " << n;
    }
    EXPECT_EQ(Core68K::live.intLevel, 0x200u);
    EXPECT_EQ(Core68K::live.intCycles, 44u);
    EXPECT_EQ(Core68K::live.stopped, 0u);
    Cpu68KContext loaded{};
    Cpu68KSaveContext(&loaded);

    // Both continue the same way.
    bus.accesses.clear();
    Cpu68KRestoreContext(&original);
    int ranOriginal = Cpu68KRun(500);
    Cpu68KSaveContext(&original);
    Cpu68KRestoreContext(&loaded);
    int ranLoaded = Cpu68KRun(500);
    EXPECT_EQ(ranOriginal, ranLoaded);
    for (int n = 0; n <= 30; n++)
    {
      if (n != Core68KRegPrefetchData)
      {
        EXPECT_EQ(Core68KGetRegister(n), RegisterOf(original, n)) << "register " << n;
      }
    }
    EXPECT_EQ(bus.Writes(), copy.Writes());
    EXPECT_FALSE(copy.Writes().empty());
  }

  TEST_F(StateTest, StoppedStateSurvivesALoad)
  {
    Program({ 0x4E72, 0x2100 }); // STOP #0x2100
    Step();
    std::string path = Save("DSB2 68K");
    ASSERT_EQ(Cpu68KReset(), OK);
    CStateFile file;
    ASSERT_EQ(file.Load(path), OK);
    Cpu68KLoadState(&file, "DSB2 68K");
    EXPECT_EQ(Core68K::live.stopped, 1u);
    EXPECT_EQ(Cpu68KRun(50), 50);
    EXPECT_EQ(SR(), 0x2100u);
    // The load takes nothing; a level above the mask wakes it.
    ASSERT_EQ(Cpu68KSetIrq(2), OK);
    EXPECT_EQ(PC(), HandlerOf(26));
  }

  TEST_F(StateTest, BlockLayout)
  {
    SetD(0, 0x11223344);
    SetReg(Core68KRegUSP, 0x5000);
    SetReg(Core68KRegPC, 0x00ABCDEF);
    SetSR(0x2704);
    std::string path = Save("Sound Board 68K");
    std::vector<uint8_t> bytes = ReadBytes(path);

    // First block: the file's own header; the 68K block follows it.
    size_t start = WordAt(bytes, 0);
    ASSERT_LT(start + 12, bytes.size());
    uint32_t length = WordAt(bytes, start), nameLength = WordAt(bytes, start + 4),
             commentLength = WordAt(bytes, start + 8);
    std::string name(reinterpret_cast<const char *>(&bytes[start + 12]));
    std::string comment(reinterpret_cast<const char *>(&bytes[start + 12 + nameLength]));
    EXPECT_EQ(name, "Sound Board 68K");
    EXPECT_EQ(comment, "Src/CPU/68K/68K");
    ASSERT_EQ(length, 12 + nameLength + commentLength + 136);
    ASSERT_EQ(start + length, bytes.size());
    size_t data = start + 12 + nameLength + commentLength;
    EXPECT_EQ(WordAt(bytes, data + 12), 0x11223344u);        // D0
    EXPECT_EQ(WordAt(bytes, data + 72), ResetSP);            // A7
    EXPECT_EQ(WordAt(bytes, data + 76), 0x00ABCDEFu);        // PC
    EXPECT_EQ(WordAt(bytes, data + 80), 0x2704u);            // SR
    EXPECT_EQ(WordAt(bytes, data + 84), ResetSP);            // SP
    EXPECT_EQ(WordAt(bytes, data + 88), 0x5000u);            // USP
    EXPECT_EQ(WordAt(bytes, data + 92), ResetSP);            // ISP
  }

  TEST_F(StateTest, MissingShortOrCorruptBlockChangesNothing)
  {
    SetD(5, 0xCAFEF00D);
    std::string missing = Save("Other 68K");

    std::string shortPath = TempPath("short.st");
    {
      CStateFile file;
      ASSERT_EQ(file.Create(shortPath, "Velmorante Save State", "test"), OK);
      file.NewBlock("Sound Board 68K", "Src/CPU/68K/68K");
      std::vector<uint8_t> partial(100, 0xAA);
      file.Write(partial.data(), static_cast<uint32_t>(partial.size()));
      file.NewBlock("Next", "");
      std::vector<uint8_t> more(100, 0x55);
      file.Write(more.data(), static_cast<uint32_t>(more.size()));
      ASSERT_EQ(file.Close(), OK);
    }

    // A whole block whose line level is none of the eight levels: the level
    // would later pick an exception vector past the end of the table.
    std::string badLevel = Save("Sound Board 68K");
    {
      std::vector<uint8_t> bytes = ReadBytes(badLevel);
      size_t start = WordAt(bytes, 0);
      size_t data = start + 12 + WordAt(bytes, start + 4) + WordAt(bytes, start + 8);
      ASSERT_EQ(data + 136, bytes.size());
      bytes[data + 1] = 0xFF; // level word 0xFF00
      std::ofstream(badLevel, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                                      static_cast<std::streamsize>(bytes.size()));
    }
    SetD(5, 0x0BADF00D);

    Cpu68KContext before{};
    Cpu68KSaveContext(&before);
    for (const std::string &path : { missing, shortPath, badLevel })
    {
      CStateFile file;
      ASSERT_EQ(file.Load(path), OK);
      Cpu68KLoadState(&file, "Sound Board 68K");
      Cpu68KContext after{};
      Cpu68KSaveContext(&after);
      EXPECT_EQ(std::memcmp(&before.core, &after.core, sizeof(before.core)), 0) << path;
    }
    ASSERT_EQ(logger->errors.size(), 3u);
    EXPECT_EQ(logger->errors[0], "Unable to load 68K state. Save state file is corrupt.");
    EXPECT_EQ(logger->errors[1], "Unable to load 68K state. Save state file is corrupt.");
    EXPECT_EQ(logger->errors[2], "Unable to load 68K state. Save state file is corrupt: interrupt level in block "
                                 "\"Sound Board 68K\" is 0xFF00, not a level 0 to 7 shifted left by 8.");

    // Nothing pending was loaded: lowering the mask takes no interrupt.
    Program({ 0x46FC, 0x2000 }); // MOVE #0x2000,SR
    Step();
    EXPECT_EQ(PC(), ResetPC + 4);
  }

  // A block whose interrupt level, pending interrupt cycles or stopped state
  // the core cannot have written is refused with a message naming the field;
  // the context stays as it was and runs on exactly as without the load.
  // Accepted, a level would pick a vector outside the table and the cycles
  // would overflow the run's signed budget (caught by the sanitizer build).
  TEST_F(StateTest, LoadRefusesFieldsOutOfRange)
  {
    ASSERT_NO_FATAL_FAILURE(RunLoopWithInterrupts());
    Cpu68KContext original{};
    Cpu68KSaveContext(&original);
    const std::string good = Save("Sound Board 68K");
    const std::vector<uint8_t> goodBytes = ReadBytes(good);
    const size_t start = WordAt(goodBytes, 0);
    const size_t data = start + 12 + WordAt(goodBytes, start + 4) + WordAt(goodBytes, start + 8);
    ASSERT_EQ(data + 136, goodBytes.size());
    const std::vector<uint8_t> ram = bus.ram;

    // What the context does without any load.
    bus.accesses.clear();
    const int expectedRan = Cpu68KRun(500);
    const auto expectedWrites = bus.Writes();
    std::vector<uint32_t> expectedRegs;
    for (int n = 0; n <= 30; n++)
      expectedRegs.push_back(Core68KGetRegister(n));

    const std::string prefix = "Unable to load 68K state. Save state file is corrupt: ";
    const std::string level = "interrupt level in block \"Sound Board 68K\" is ";
    const std::string cycles = "pending interrupt cycles in block \"Sound Board 68K\" are ";
    const std::string stopped = "stopped state in block \"Sound Board 68K\" is ";
    struct Case
    {
      size_t offset;
      uint32_t value;
      std::string message;
    };
    const Case cases[] = {
      { 0, 0xFFFFFFFF, level + "0xFFFFFFFF, not a level 0 to 7 shifted left by 8." },
      { 0, 0x80000000, level + "0x80000000, not a level 0 to 7 shifted left by 8." },
      { 0, 0x7FFFFFFF, level + "0x7FFFFFFF, not a level 0 to 7 shifted left by 8." },
      { 0, 0x800, level + "0x800, not a level 0 to 7 shifted left by 8." },
      { 0, 0x701, level + "0x701, not a level 0 to 7 shifted left by 8." },
      { 4, 0xFFFFFFFF, cycles + "4294967295, outside 0 to 1048576." },
      { 4, 0x80000000, cycles + "2147483648, outside 0 to 1048576." },
      { 4, 0x7FFFFFFF, cycles + "2147483647, outside 0 to 1048576." },
      { 4, 0x100001, cycles + "1048577, outside 0 to 1048576." },
      { 8, 0xFFFFFFFF, stopped + "0xFFFFFFFF, outside STOP (1) and HALT (2)." },
      { 8, 0x80000000, stopped + "0x80000000, outside STOP (1) and HALT (2)." },
      { 8, 4, stopped + "0x4, outside STOP (1) and HALT (2)." },
    };
    const std::string bad = TempPath("bad.st");
    // Loads the good state with one field replaced (and D0 changed when
    // `touchD0`) into the context as it was before the save.
    auto loadPatched = [&](size_t offset, uint32_t value, bool touchD0) {
      std::vector<uint8_t> bytes = goodBytes;
      for (int i = 0; i < 4; i++)
        bytes[data + offset + i] = static_cast<uint8_t>(value >> (8 * i));
      if (touchD0)
        bytes[data + 12] ^= 0xFF;
      std::ofstream(bad, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      bus.ram = ram;
      Cpu68KRestoreContext(&original);
      logger->errors.clear();
      CStateFile file;
      ASSERT_EQ(file.Load(bad), OK);
      Cpu68KLoadState(&file, "Sound Board 68K");
    };
    for (const Case &c : cases)
    {
      SCOPED_TRACE(c.message);
      // D0 too: a refused block loads no part of itself.
      ASSERT_NO_FATAL_FAILURE(loadPatched(c.offset, c.value, true));
      ASSERT_EQ(logger->errors.size(), 1u);
      EXPECT_EQ(logger->errors[0], prefix + c.message);
      Cpu68KContext after{};
      Cpu68KSaveContext(&after);
      EXPECT_EQ(std::memcmp(&original.core, &after.core, sizeof(after.core)), 0);

      bus.accesses.clear();
      EXPECT_EQ(Cpu68KRun(500), expectedRan);
      EXPECT_EQ(bus.Writes(), expectedWrites);
      for (int n = 0; n <= 30; n++)
        EXPECT_EQ(Core68KGetRegister(n), expectedRegs[n]) << "register " << n;
    }

    // The bounds themselves load, and the next run stays inside 32 bits.
    struct Edge
    {
      size_t offset;
      uint32_t value;
    };
    for (const Edge &e : { Edge{ 0, 0x700 }, Edge{ 4, 0x100000 }, Edge{ 8, 3 } })
    {
      SCOPED_TRACE(e.value);
      ASSERT_NO_FATAL_FAILURE(loadPatched(e.offset, e.value, false));
      EXPECT_TRUE(logger->errors.empty());
      int ran = Cpu68KRun(500);
      if (e.offset == 4)
        EXPECT_GT(ran, 0x100000);
      else
        EXPECT_GE(ran, 500);
    }
  }
}

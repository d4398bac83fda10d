// The JTAG port driven bit by bit, as the board drives it, against a Real3D
// device set up the way the board sets it up.

#include "Model3/JTAG.h"

#include "Model3/Real3DMemory.h"
#include "Real3DTestSupport.h"
#include "Util/Format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
  using Real3DTest::CDevice;
  using Real3DTest::CLogCapture;
  using Real3DTest::CStateScratch;

  // One full TCK cycle: low, then high with TMS and TDI. Returns TDO after
  // the rising edge.
  uint8_t Clock(CJTAG &jtag, unsigned tms, unsigned tdi = 0)
  {
    jtag.Write(0, tms, tdi);
    jtag.Write(1, tms, tdi);
    return jtag.Read();
  }

  void ClockPath(CJTAG &jtag, const std::vector<unsigned> &tms, unsigned tdi = 0)
  {
    for (unsigned t : tms)
      Clock(jtag, t, tdi);
  }

  void GoToReset(CJTAG &jtag)
  {
    for (int i = 0; i < 5; i++)
      Clock(jtag, 1);
  }

  // Shifts `bits` bits of value (least significant first) through the
  // current scan (the port must be in Shift-DR or Shift-IR); the last bit
  // leaves the shift state. Returns the bits that came out on TDO.
  std::vector<uint8_t> Shift(CJTAG &jtag, uint64_t value, size_t bits)
  {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < bits; i++)
    {
      const unsigned tdi = i < 64 ? unsigned(value >> i) & 1 : 0;
      out.push_back(Clock(jtag, i + 1 == bits ? 1 : 0, tdi));
    }
    return out;
  }

  // From Run-Test/Idle or Update-*: loads an instruction and ends in Run-Test/Idle.
  void LoadInstruction(CJTAG &jtag, uint64_t instruction)
  {
    ClockPath(jtag, {1, 1, 0, 0});   // Select-DR, Select-IR, Capture-IR, Shift-IR
    ASSERT_EQ(CJTAG::ShiftIR, jtag.GetState());
    Shift(jtag, instruction, CJTAG::kInstructionBits);   // to Exit1-IR
    ClockPath(jtag, {1, 0});         // Update-IR, Run-Test/Idle
    ASSERT_EQ(CJTAG::RunTestIdle, jtag.GetState());
  }

  // From Run-Test/Idle to Shift-DR (through Capture-DR).
  void EnterShiftDR(CJTAG &jtag)
  {
    ClockPath(jtag, {1, 0, 0});
    ASSERT_EQ(CJTAG::ShiftDR, jtag.GetState());
  }

  std::vector<uint8_t> BitsFromLSB(uint32_t code)
  {
    std::vector<uint8_t> bits;
    for (int i = 0; i < 32; i++)
      bits.push_back(uint8_t((code >> i) & 1));
    return bits;
  }

  // What shifting the ID codes out gives: 0, 0, ASIC 3 twice, 0, ASICs 2, 1,
  // 0 and 4, each from its least significant bit, then 0, 0.
  std::vector<uint8_t> ExpectedIDStream(const std::vector<uint32_t> &codes)
  {
    std::vector<uint8_t> bits = {0, 0};
    auto append = [&](uint32_t code) {
      const std::vector<uint8_t> b = BitsFromLSB(code);
      bits.insert(bits.end(), b.begin(), b.end());
    };
    append(codes[3]);
    append(codes[3]);
    bits.push_back(0);
    append(codes[2]);
    append(codes[1]);
    append(codes[0]);
    append(codes[4]);
    bits.push_back(0);
    bits.push_back(0);
    return bits;
  }

  std::string Text(const std::vector<uint8_t> &bits)
  {
    std::string s;
    for (uint8_t b : bits)
      s += b ? '1' : '0';
    return s;
  }

  uint64_t LE64(const std::vector<uint8_t> &b, size_t at)
  {
    uint64_t v = 0;
    for (int i = 0; i < 8; i++)
      v |= uint64_t(b.at(at + i)) << (8 * i);
    return v;
  }

  // The Real3D device's two configuration words, from its state block.
  std::pair<uint64_t, uint64_t> ConfigWords(CDevice &device)
  {
    CStateScratch scratch;
    scratch.Save([&](CStateFile *file) { device.real3D.SaveState(file); });
    constexpr size_t kLive = Real3DMemory::kLiveBytes;
    const std::vector<uint8_t> block = scratch.Block("Real3D", uint32_t(kLive + 50));
    return {LE64(block, kLive + 34), LE64(block, kLive + 42)};
  }
}

TEST(JTAG, BuiltInResetStateAndLogsItsLifeCycle)
{
  CLogCapture log;
  CDevice device(false, 0x15);
  {
    CJTAG jtag(&device.real3D);
    EXPECT_TRUE(log.Has('D', "Built JTAG logic\n"));
    EXPECT_EQ(CJTAG::TestLogicReset, jtag.GetState());
    EXPECT_EQ(0u, jtag.GetInstruction());
    EXPECT_EQ(0, jtag.Read());
    EXPECT_EQ(std::string(46, '0'), jtag.InstructionRegister().AsBinaryText());
    EXPECT_EQ(std::string(197, '0'), jtag.DataRegister().AsBinaryText());

    ClockPath(jtag, {0, 1, 0});
    EXPECT_EQ(CJTAG::CaptureDR, jtag.GetState());
    log.Clear();
    jtag.Reset();
    EXPECT_EQ(CJTAG::TestLogicReset, jtag.GetState());
    EXPECT_TRUE(log.Has('D', "JTAG reset\n"));
  }
  EXPECT_TRUE(log.Has('D', "Destroyed JTAG logic\n"));
}

// Every transition of the IEEE 1149.1 state diagram, each state reached from
// Test-Logic-Reset by its own path.
TEST(JTAG, StateMachineFollowsTheStandardDiagram)
{
  const std::vector<std::vector<unsigned>> pathTo = {
    {},                       // 0 Test-Logic-Reset
    {0},                      // 1 Run-Test/Idle
    {0, 1},                   // 2 Select-DR-Scan
    {0, 1, 0},                // 3 Capture-DR
    {0, 1, 0, 0},             // 4 Shift-DR
    {0, 1, 0, 1},             // 5 Exit1-DR
    {0, 1, 0, 1, 0},          // 6 Pause-DR
    {0, 1, 0, 1, 0, 1},       // 7 Exit2-DR
    {0, 1, 0, 1, 1},          // 8 Update-DR
    {0, 1, 1},                // 9 Select-IR-Scan
    {0, 1, 1, 0},             // 10 Capture-IR
    {0, 1, 1, 0, 0},          // 11 Shift-IR
    {0, 1, 1, 0, 1},          // 12 Exit1-IR
    {0, 1, 1, 0, 1, 0},       // 13 Pause-IR
    {0, 1, 1, 0, 1, 0, 1},    // 14 Exit2-IR
    {0, 1, 1, 0, 1, 1},       // 15 Update-IR
  };
  // Next state for TMS = 0 and TMS = 1.
  const uint8_t next[16][2] = {
    {1, 0}, {1, 2}, {3, 9}, {4, 5}, {4, 5}, {6, 8}, {6, 7}, {4, 8},
    {1, 2}, {10, 0}, {11, 12}, {11, 12}, {13, 15}, {13, 14}, {11, 15}, {1, 2},
  };

  CDevice device(false, 0x15);
  for (unsigned state = 0; state < 16; state++)
  {
    for (unsigned tms = 0; tms < 2; tms++)
    {
      SCOPED_TRACE("state " + std::to_string(state) + ", TMS " + std::to_string(tms));
      CJTAG jtag(&device.real3D);
      ClockPath(jtag, pathTo[state]);
      ASSERT_EQ(state, jtag.GetState());
      jtag.Write(0, tms, 0);
      EXPECT_EQ(next[state][tms], jtag.Write(1, tms, 0));
      EXPECT_EQ(next[state][tms], jtag.GetState());
    }
  }
}

// Five clocks with TMS high reach Test-Logic-Reset from anywhere; the next
// rising edge there reloads the ID codes over whatever the data register held.
TEST(JTAG, FiveClocksWithTMSHighResetAndReloadIDCodes)
{
  CDevice device(false, 0x15);
  CJTAG fresh(&device.real3D);
  Clock(fresh, 1);
  const std::string idCodes = fresh.DataRegister().AsBinaryText();
  ASSERT_NE(std::string(197, '0'), idCodes);

  // Paths from Shift-DR to every state.
  const std::vector<std::vector<unsigned>> pathFromShiftDR = {
    {1, 1, 1, 1, 1},          // 0 Test-Logic-Reset
    {1, 1, 0},                // 1 Run-Test/Idle
    {1, 1, 1},                // 2 Select-DR-Scan
    {1, 1, 1, 0},             // 3 Capture-DR
    {},                       // 4 Shift-DR
    {1},                      // 5 Exit1-DR
    {1, 0},                   // 6 Pause-DR
    {1, 0, 1},                // 7 Exit2-DR
    {1, 1},                   // 8 Update-DR
    {1, 1, 1, 1},             // 9 Select-IR-Scan
    {1, 1, 1, 1, 0},          // 10 Capture-IR
    {1, 1, 1, 1, 0, 0},       // 11 Shift-IR
    {1, 1, 1, 1, 0, 1},       // 12 Exit1-IR
    {1, 1, 1, 1, 0, 1, 0},    // 13 Pause-IR
    {1, 1, 1, 1, 0, 1, 0, 1}, // 14 Exit2-IR
    {1, 1, 1, 1, 0, 1, 1},    // 15 Update-IR
  };
  for (unsigned target = 0; target < 16; target++)
  {
    SCOPED_TRACE("from state " + std::to_string(target));
    CJTAG jtag(&device.real3D);
    // Under instruction 0 a capture loads nothing: fill the data register
    // with ones, then walk to the target state.
    ClockPath(jtag, {0, 1, 0, 0});
    ASSERT_EQ(CJTAG::ShiftDR, jtag.GetState());
    for (int i = 0; i < 197; i++)
      Clock(jtag, 0, 1);
    ClockPath(jtag, pathFromShiftDR[target], 1);
    ASSERT_EQ(target, jtag.GetState());
    if (target != CJTAG::TestLogicReset)
    {
      ASSERT_EQ(std::string(197, '1'), jtag.DataRegister().AsBinaryText());
    }

    GoToReset(jtag);
    EXPECT_EQ(CJTAG::TestLogicReset, jtag.GetState());
    if (target == CJTAG::ShiftDR)
    {
      // The first clock still shifts a 0 in; then Exit1, Update, Select-DR,
      // Select-IR, Reset: no edge in reset yet.
      EXPECT_EQ("0" + std::string(196, '1'), jtag.DataRegister().AsBinaryText());
    }
    Clock(jtag, 1);
    EXPECT_EQ(CJTAG::TestLogicReset, jtag.GetState());
    EXPECT_EQ(idCodes, jtag.DataRegister().AsBinaryText());
  }
}

// Selecting the ID instruction and shifting the whole data register out
// gives the ASICs' codes in chain order, at every step.
struct IDCase
{
  uint32_t step;
  std::vector<uint32_t> codes;   // ASIC 0 to 4
};

class JTAGIDCodes : public ::testing::TestWithParam<IDCase>
{
};

TEST_P(JTAGIDCodes, ShiftOutInChainOrder)
{
  const IDCase &c = GetParam();
  CDevice device(false, c.step);
  for (uint32_t asic = 0; asic < 5; asic++)
    ASSERT_EQ(c.codes[asic], device.real3D.GetASICIDCode(asic));

  CJTAG jtag(&device.real3D);
  ClockPath(jtag, {0});
  LoadInstruction(jtag, CJTAG::kReadIDCodes);
  EXPECT_EQ(CJTAG::kReadIDCodes, jtag.GetInstruction());
  EnterShiftDR(jtag);
  const std::vector<uint8_t> out = Shift(jtag, 0, 197);
  EXPECT_EQ(Text(ExpectedIDStream(c.codes)), Text(out));
  EXPECT_EQ(CJTAG::Exit1DR, jtag.GetState());

  // The next capture under the same instruction reloads them.
  ClockPath(jtag, {1, 1, 0, 0});   // Update-DR, Select-DR, Capture-DR, Shift-DR
  ASSERT_EQ(CJTAG::ShiftDR, jtag.GetState());
  EXPECT_EQ(Text(ExpectedIDStream(c.codes)), Text(Shift(jtag, 0, 197)));
}

INSTANTIATE_TEST_SUITE_P(Steps, JTAGIDCodes, ::testing::Values(
  IDCase{0x10, {0x216C3057, 0x116C4057, 0x216C5057, 0x116C6057, 0x116C7057}},
  IDCase{0x15, {0x316C3057, 0x216C4057, 0x316C5057, 0x216C6057, 0x316C7057}},
  IDCase{0x20, {0x416C3057, 0x316C4057, 0x416C5057, 0x316C6057, 0x416C7057}},
  IDCase{0x21, {0x416C3057, 0x316C4057, 0x416C5057, 0x316C6057, 0x416C7057}}));

TEST(JTAG, StepOnePointFiveStreamIsTheDocumentedOne)
{
  CDevice device(false, 0x15);
  CJTAG jtag(&device.real3D);
  ClockPath(jtag, {0});
  LoadInstruction(jtag, CJTAG::kReadIDCodes);
  EnterShiftDR(jtag);
  const std::vector<uint8_t> out = Shift(jtag, 0, 197);

  std::vector<uint8_t> expected = {0, 0};
  for (uint32_t code : {0x216C6057u, 0x216C6057u})
    for (uint8_t b : BitsFromLSB(code))
      expected.push_back(b);
  expected.push_back(0);
  for (uint32_t code : {0x316C5057u, 0x216C4057u, 0x316C3057u, 0x316C7057u})
    for (uint8_t b : BitsFromLSB(code))
      expected.push_back(b);
  expected.push_back(0);
  expected.push_back(0);
  EXPECT_EQ(Text(expected), Text(out));
}

// Without the ID instruction, Capture-DR leaves the data register alone.
TEST(JTAG, CaptureUnderOtherInstructionsKeepsDataRegister)
{
  CDevice device(false, 0x15);
  CJTAG jtag(&device.real3D);
  ClockPath(jtag, {0});
  LoadInstruction(jtag, 0x3FFFFFFFFFFFULL);   // all ones: bypass
  EnterShiftDR(jtag);
  Shift(jtag, 0, 197);                           // zeros in
  ClockPath(jtag, {1, 1, 0, 0});                 // through Capture-DR again
  EXPECT_EQ(std::string(197, '0'), jtag.DataRegister().AsBinaryText());
}

TEST(JTAG, CaptureIRLoadsZeroOneIntoTheLastTwoPositions)
{
  CDevice device(false, 0x15);
  CJTAG jtag(&device.real3D);
  ClockPath(jtag, {0});
  LoadInstruction(jtag, 0x3FFFFFFFFFFFULL);
  ClockPath(jtag, {1, 1, 0});   // Select-DR, Select-IR, Capture-IR
  ASSERT_EQ(CJTAG::CaptureIR, jtag.GetState());
  Clock(jtag, 0);                 // the capture itself
  const std::string ir = jtag.InstructionRegister().AsBinaryText();
  EXPECT_EQ(std::string(44, '1') + "01", ir);
  // Out of the end first: position 45 (1), then 44 (0).
  EXPECT_EQ(1, Clock(jtag, 0, 0));
  EXPECT_EQ(0, Clock(jtag, 0, 0));
  EXPECT_EQ(1, Clock(jtag, 0, 0));
}

// A value shifted in least significant bit first reaches the Real3D device
// whole at Update-DR under either configuration instruction, and only there.
TEST(JTAG, ConfigurationWordsReachTheReal3DDeviceExactly)
{
  struct Case
  {
    uint64_t instruction;
    uint64_t value;
    uint64_t word0, word1;
  };
  const uint64_t v0 = 0x2A5F0C3E1B7ULL;   // 42 bits
  const uint64_t v1 = 0x3FF00000001ULL;
  const Case cases[] = {
    {CJTAG::kWriteConfig0, v0, v0, 0},
    {CJTAG::kWriteConfig1, v1, 0, v1},
    {CJTAG::kWriteConfig0, (1ULL << 23) | 1, (1ULL << 23) | 1, 0},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(Util::Hex(c.instruction));
    CDevice device(false, 0x15);
    CJTAG jtag(&device.real3D);
    ClockPath(jtag, {0});
    LoadInstruction(jtag, c.instruction);
    EnterShiftDR(jtag);
    Shift(jtag, c.value, 42);
    EXPECT_EQ(CJTAG::Exit1DR, jtag.GetState());
    EXPECT_TRUE(device.renderer.Calls().empty());
    Clock(jtag, 1);   // to Update-DR
    EXPECT_TRUE(device.renderer.Calls().empty());
    Clock(jtag, 0);   // the update
    EXPECT_FALSE(device.renderer.Calls().empty());
    EXPECT_EQ(std::make_pair(c.word0, c.word1), ConfigWords(device));
  }

  // Another instruction passes nothing on.
  CDevice device(false, 0x15);
  CJTAG jtag(&device.real3D);
  ClockPath(jtag, {0});
  LoadInstruction(jtag, CJTAG::kReadIDCodes);
  EnterShiftDR(jtag);
  Shift(jtag, v0, 42);
  ClockPath(jtag, {1, 0});
  EXPECT_TRUE(device.renderer.Calls().empty());
  EXPECT_EQ(std::make_pair(uint64_t(0), uint64_t(0)), ConfigWords(device));
}

TEST(JTAG, OnlyRisingEdgesClock)
{
  CDevice device(false, 0x15);
  CJTAG jtag(&device.real3D);
  ClockPath(jtag, {0});
  LoadInstruction(jtag, CJTAG::kReadIDCodes);
  EnterShiftDR(jtag);
  jtag.Write(0, 0, 1);
  const std::string data = jtag.DataRegister().AsBinaryText();

  // One rising edge shifts once; TCK held high, then falling, then held low
  // moves nothing.
  EXPECT_EQ(CJTAG::ShiftDR, jtag.Write(1, 0, 1));
  const std::string afterEdge = jtag.DataRegister().AsBinaryText();
  EXPECT_NE(data, afterEdge);
  const uint8_t tdoAfterEdge = jtag.Read();
  for (int i = 0; i < 5; i++)
    EXPECT_EQ(CJTAG::ShiftDR, jtag.Write(1, 1, 1));
  EXPECT_EQ(CJTAG::ShiftDR, jtag.Write(0, 1, 0));
  EXPECT_EQ(CJTAG::ShiftDR, jtag.Write(0, 1, 1));
  EXPECT_EQ(afterEdge, jtag.DataRegister().AsBinaryText());
  EXPECT_EQ(tdoAfterEdge, jtag.Read());

  // Any non-zero level counts as high.
  EXPECT_EQ(CJTAG::Exit1DR, jtag.Write(7, 3, 0));
}

// The saved block: the instruction register as u16 47 and 46 digits with a
// NUL, the data register as u16 198 and 197 digits with a NUL, the
// instruction, the state, the previous TCK and TDO.
TEST(JTAG, StateBlockLayout)
{
  CDevice device(false, 0x15);
  CJTAG jtag(&device.real3D);
  ClockPath(jtag, {0});
  LoadInstruction(jtag, CJTAG::kReadIDCodes);
  EnterShiftDR(jtag);
  Clock(jtag, 0, 1);
  Clock(jtag, 0, 1);
  jtag.Write(0, 0, 0);  // saved with TCK low

  CStateScratch scratch;
  scratch.Save([&](CStateFile *file) { jtag.SaveState(file); });
  const std::vector<uint8_t> b = scratch.Block("JTAG", 1000);
  ASSERT_EQ(2u + 47 + 2 + 198 + 8 + 3, b.size());
  EXPECT_EQ(47, b[0] | b[1] << 8);
  EXPECT_EQ(jtag.InstructionRegister().AsBinaryText(), std::string(b.begin() + 2, b.begin() + 48));
  EXPECT_EQ(0, b[48]);
  EXPECT_EQ(198, b[49] | b[50] << 8);
  EXPECT_EQ(jtag.DataRegister().AsBinaryText(), std::string(b.begin() + 51, b.begin() + 248));
  EXPECT_EQ(0, b[248]);
  EXPECT_EQ(CJTAG::kReadIDCodes, LE64(b, 249));
  EXPECT_EQ(CJTAG::ShiftDR, b[257]);
  EXPECT_EQ(0, b[258]);
  EXPECT_EQ(jtag.Read(), b[259]);
}

// Saved mid-shift and loaded into a fresh port, both run on to the same result.
TEST(JTAG, SaveLoadAndRunAgain)
{
  CDevice device(false, 0x20);
  CJTAG original(&device.real3D);
  ClockPath(original, {0});
  LoadInstruction(original, CJTAG::kReadIDCodes);
  EnterShiftDR(original);
  for (int i = 0; i < 50; i++)
    Clock(original, 0, i & 1);
  original.Write(0, 0, 0);
  original.Write(1, 0, 1);   // saved with TCK high: the next high is no edge

  CStateScratch scratch;
  scratch.Save([&](CStateFile *file) { original.SaveState(file); });
  CJTAG restored(&device.real3D);
  ASSERT_EQ(OK, restored.LoadState(&scratch.Load()));

  EXPECT_EQ(original.GetState(), restored.GetState());
  EXPECT_EQ(original.GetInstruction(), restored.GetInstruction());
  EXPECT_EQ(original.Read(), restored.Read());
  EXPECT_EQ(original.InstructionRegister().AsBinaryText(), restored.InstructionRegister().AsBinaryText());
  EXPECT_EQ(original.DataRegister().AsBinaryText(), restored.DataRegister().AsBinaryText());

  auto runOn = [](CJTAG &jtag) {
    std::string trace;
    trace += char('0' + jtag.Write(1, 1, 0));   // held high: no edge
    for (int i = 0; i < 200; i++)
    {
      jtag.Write(0, 0, 0);
      jtag.Write(1, i % 37 == 36, i % 3 == 0);
      trace += char('0' + jtag.Read());
      trace += char('a' + jtag.GetState());
    }
    return trace + jtag.DataRegister().AsBinaryText();
  };
  EXPECT_EQ(runOn(original), runOn(restored));
}

TEST(JTAG, MissingOrDamagedBlockFailsAndChangesNothing)
{
  CDevice device(false, 0x15);
  CJTAG source(&device.real3D);
  ClockPath(source, {0});
  LoadInstruction(source, CJTAG::kReadIDCodes);
  CStateScratch good;
  good.Save([&](CStateFile *file) { source.SaveState(file); });
  const std::vector<uint8_t> block = good.Block("JTAG", 1000);
  ASSERT_EQ(260u, block.size());

  struct Case
  {
    const char *what;
    size_t size;        // bytes of the good block kept
    size_t at;          // byte changed (SIZE_MAX: none)
    uint8_t value;
  };
  const Case cases[] = {
    {"empty block", 0, SIZE_MAX, 0},
    {"cut inside the instruction register", 20, SIZE_MAX, 0},
    {"cut before the state bytes", 257, SIZE_MAX, 0},
    {"instruction register length 46", 260, 0, 46},
    {"instruction register length 48", 260, 0, 48},
    {"data register length 199", 260, 49, 199},
    {"non-binary digit", 260, 10, '2'},
    {"no NUL after the instruction register", 260, 48, '1'},
    {"no NUL after the data register", 260, 248, '0'},
    {"state 16", 260, 257, 16},
    {"previous TCK 2", 260, 258, 2},
    {"TDO 2", 260, 259, 2},
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes(block.begin(), block.begin() + c.size);
    if (c.at != SIZE_MAX)
      bytes[c.at] = c.value;
    CStateScratch scratch;
    scratch.SaveRaw("JTAG", bytes);

    CJTAG target(&device.real3D);
    ClockPath(target, {0, 1});
    const std::string data = target.DataRegister().AsBinaryText();
    CLogCapture log;
    EXPECT_EQ(FAIL, target.LoadState(&scratch.Load()));
    EXPECT_TRUE(log.Has('E', "Unable to load JTAG state. Save state file is corrupt."));
    EXPECT_EQ(CJTAG::SelectDRScan, target.GetState());
    EXPECT_EQ(0u, target.GetInstruction());
    EXPECT_EQ(data, target.DataRegister().AsBinaryText());
    EXPECT_EQ(std::string(46, '0'), target.InstructionRegister().AsBinaryText());
  }

  // No block at all.
  CStateScratch other;
  other.SaveRaw("Other", {1, 2, 3});
  CJTAG target(&device.real3D);
  CLogCapture log;
  EXPECT_EQ(FAIL, target.LoadState(&other.Load()));
  EXPECT_TRUE(log.Has('E', "Unable to load JTAG state. Save state file is corrupt."));

  // The good block loads.
  EXPECT_EQ(OK, target.LoadState(&good.Load()));
  EXPECT_EQ(CJTAG::kReadIDCodes, target.GetInstruction());
}

// Runs the external MC68000 single-instruction vectors against the core.
//
// Every *.jsonl.gz file of the folder named by VELMORANTE_M68K_VECTORS (or
// the Vectors folder beside this file) is one test. Each vector is
// set up in 16 MiB of RAM, run for exactly one instruction and compared
// field by field, applying the folder README's rules: tests ending in an
// address error, byte branches with displacement 0xFF and the non-BCD tests
// of nonbcd.txt are skipped; some SR bits are masked for BCD, divide and
// CHK; LINK A7 pushes the decremented A7; and the core's own cycle counts
// hold for multiply, divide, CHK, TRAP, TRAPV, TAS and a few bit forms.
// With VELMORANTE_SANITIZED=1 only every fourth vector of each file runs.

#include "CPU/68K/68K.h"
#include "Util/BusInterface.h"

#include "Util/GzLines.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
  namespace fs = std::filesystem;
  using nlohmann::json;

  // File adds its counts to these totals when it reaches its end, and main prints them after the
  // last test. Vectors that are not compared count in neither.
  unsigned g_totalPassed = 0;
  unsigned g_totalFailed = 0;

  // A variable that is set but empty counts as unset. The test list is built from this folder, so
  // the variable has to be in place before the program starts.
  fs::path VectorFolder()
  {
    if (const char *env = std::getenv("VELMORANTE_M68K_VECTORS"); env != nullptr && *env != '\0')
      return env;
    return VELMORANTE_VECTOR_DIR;
  }

  // Exactly "1" turns this on; values such as "true" or "01" do not.
  bool Sanitized()
  {
    const char *env = std::getenv("VELMORANTE_SANITIZED");
    return env != nullptr && std::string(env) == "1";
  }

  // With the error_code overload a folder that cannot be opened gives an empty list instead of an
  // exception, and HoldsVectorFiles then reports it. Directory order is unspecified, so the sort
  // keeps the test order stable.
  std::vector<std::string> VectorFiles()
  {
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(VectorFolder(), ec))
    {
      std::string name = entry.path().filename().string();
      // The suffix is 9 characters long; asking for more than 9 drops a file named just
      // ".jsonl.gz", whose base name would be empty.
      if (name.size() > 9 && name.compare(name.size() - 9, 9, ".jsonl.gz") == 0)
        files.push_back(name);
    }
    std::sort(files.begin(), files.end());
    return files;
  }

  // Expects a name that VectorFiles accepted: "ABCD.jsonl.gz" has 13 characters and gives "ABCD".
  // The result also selects the SR mask and forms the first half of the nonbcd.txt key.
  std::string BaseName(const std::string &file)
  {
    return file.substr(0, file.size() - 9);
  }

  // "ABCD\t000 ABCD -(A3), -(A5) cb0b" lines.
  const std::set<std::string> &NonBcdTests()
  {
    // Built on first use and kept for the whole run. If the file cannot be read the set is empty,
    // and no vector is skipped on its account.
    static const std::set<std::string> tests = [] {
      std::set<std::string> s;
      std::ifstream in(VectorFolder() / "nonbcd.txt");
      std::string line;
      while (std::getline(in, line))
      {
        // getline leaves the carriage return of a CRLF file in place, and with it no line would
        // equal the key that File builds.
        if (!line.empty() && line.back() == '\r')
          line.pop_back();
        if (!line.empty() && line[0] != '#')
          s.insert(line);
      }
      return s;
    }();
    return tests;
  }

  // 16 MiB of RAM that remembers which bytes it has to clear afterwards.
  class CVectorBus : public IBus
  {
  public:
    CVectorBus() : m_ram(1u << 24, 0) {}

    // Addresses are cut to 24 bits, so 0x01000000 is byte 0. The wider reads are built from this
    // one in big-endian order, and a word read at 0xFFFFFF takes its second byte from 0.
    uint8_t Read8(uint32_t addr) override { return m_ram[addr & 0xFFFFFF]; }
    uint16_t Read16(uint32_t addr) override { return static_cast<uint16_t>(Read8(addr) << 8 | Read8(addr + 1)); }
    uint32_t Read32(uint32_t addr) override { return static_cast<uint32_t>(Read16(addr)) << 16 | Read16(addr + 2); }
    void Write8(uint32_t addr, uint8_t data) override
    {
      m_ram[addr & 0xFFFFFF] = data;
      // Write16 and Write32 end up here, so this one line logs their bytes too. A store that went
      // round it would leak into the next vector. An address may be logged twice, which merely
      // zeroes it twice.
      m_touched.push_back(addr & 0xFFFFFF);
    }
    void Write16(uint32_t addr, uint16_t data) override
    {
      Write8(addr, static_cast<uint8_t>(data >> 8));
      Write8(addr + 1, static_cast<uint8_t>(data));
    }
    void Write32(uint32_t addr, uint32_t data) override
    {
      Write16(addr, static_cast<uint16_t>(data >> 16));
      Write16(addr + 2, static_cast<uint16_t>(data));
    }

    uint8_t Peek(uint32_t addr) const { return m_ram[addr & 0xFFFFFF]; }

    // Costs time in proportion to the bytes written, not to the 16 MiB. It has to wait until
    // RunVector has compared the final RAM.
    void Clear()
    {
      for (uint32_t a : m_touched)
        m_ram[a] = 0;
      m_touched.clear();
    }

  private:
    std::vector<uint8_t> m_ram;
    std::vector<uint32_t> m_touched;
  };

  // Effective-address time of a byte or word operand of this opcode.
  unsigned EaTime(unsigned op)
  {
    // Mode 7 uses the register field to choose between absolute word, absolute long, the two
    // PC-relative forms and immediate. MULU with an absolute long operand, 0xC0F9, has mode 7 and
    // register 1, so 12 is added to 54 for 66 cycles.
    unsigned mode = (op >> 3) & 7, reg = op & 7;
    static const unsigned modeTime[] = { 0, 0, 4, 4, 6, 8, 10 };
    static const unsigned absTime[] = { 8, 12, 8, 10, 4, 0, 0, 0 };
    return mode < 7 ? modeTime[mode] : absTime[reg];
  }

  // The core's own cycle count where it differs from the chip's by design.
  unsigned ExpectedCycles(const json &test, unsigned op)
  {
    unsigned cycles = test["cycles"].get<unsigned>();
    unsigned ea = EaTime(op);
    unsigned mode = (op >> 3) & 7;
    // The mask 0xF1C0 drops the data register in bits 9 to 11 and the operand field, so one
    // comparison covers every form of MULU or MULS.
    if ((op & 0xF1C0) == 0xC0C0 || (op & 0xF1C0) == 0xC1C0)
      return 54 + ea;
    if ((op & 0xF1C0) == 0x80C0)
      return 140 + ea;
    if ((op & 0xF1C0) == 0x81C0)
      return 158 + ea;
    // The vector does not say whether CHK trapped, so its cycle count has to tell: more than 10
    // plus the operand time means it did.
    if ((op & 0xF1C0) == 0x4180)
      return cycles > 10 + ea ? 50 + ea : cycles;
    if ((op & 0xFFF0) == 0x4E40)
      return 38;
    if (op == 0x4E76)
      return cycles == 34 ? 38 : cycles;
    // 0x4AFC lies inside the TAS encoding but is the ILLEGAL instruction, so it keeps the vector's
    // count.
    if ((op & 0xFFC0) == 0x4AC0 && mode >= 2 && op != 0x4AFC)
      return cycles + 4;
    bool dynamicBitChange = (op & 0xF1F8) == 0x0140 || (op & 0xF1F8) == 0x0180 || (op & 0xF1F8) == 0x01C0;
    bool staticBitChange = (op & 0xFFF8) == 0x0840 || (op & 0xFFF8) == 0x0880 || (op & 0xFFF8) == 0x08C0;
    if (dynamicBitChange || staticBitChange)
    {
      // The dynamic forms name the bit in a data register, the static ones in the extension word,
      // which is the second prefetch word. On a register the number counts modulo 32: 36 means bit
      // 4 and adds 2 cycles, 20 adds none.
      uint32_t bit = dynamicBitChange ? test["initial"]["d"][(op >> 9) & 7].get<uint32_t>()
                                      : test["initial"]["prefetch"][1].get<uint32_t>();
      return (bit & 31) < 16 ? cycles + 2 : cycles;
    }
    if ((op & 0xF1FF) == 0x013C)
      return 8;
    if ((op & 0xFFF8) == 0x0280)
      return 14;
    return cycles;
  }

  // SR bits left out of the comparison.
  uint32_t SrCompareMask(const std::string &base, uint32_t finalSR)
  {
    // The choice depends on the expected SR, not on the core's. The bits are N 0x08, Z 0x04, V
    // 0x02 and C 0x01, so NBCD without a carry leaves out V and N and compares under 0xFFF5.
    uint32_t mask = 0xFFFF;
    if (base == "ABCD" || base == "SBCD" || base == "NBCD")
      mask &= ~0x02u;
    if (base == "NBCD" && (finalSR & 0x01) == 0)
      mask &= ~0x08u;
    if ((base == "DIVU" || base == "DIVS") && (finalSR & 0x02) != 0)
      mask &= ~0x0Cu;
    if (base == "CHK" && (finalSR & 0x08) == 0)
      mask &= ~0x08u;
    return mask;
  }

  std::string Hex(uint32_t v)
  {
    char buf[16];
    std::snprintf(buf, sizeof(buf), "0x%X", v);
    return buf;
  }

  // Runs one vector; returns an empty string when it passes, else the first
  // differing field.
  std::string RunVector(const json &test, const std::string &base, CVectorBus &bus, const Cpu68KContext &pristine)
  {
    const json &in = test["initial"];
    const json &out = test["final"];
    unsigned op = in["prefetch"][0].get<unsigned>();

    for (const auto &pair : in["ram"])
      bus.Write8(pair[0].get<uint32_t>(), pair[1].get<uint8_t>());

    // The snapshot goes back before any register is set, so nothing carries over from the previous
    // vector and the values below are the last ones written.
    Cpu68KRestoreContext(&pristine);
    Cpu68KAttachBus(&bus);
    for (int n = 0; n < 8; n++)
      Core68KSetRegister(Core68KRegD0 + n, in["d"][n].get<uint32_t>());
    for (int n = 0; n < 7; n++)
      Core68KSetRegister(Core68KRegA0 + n, in["a"][n].get<uint32_t>());
    uint32_t sr = in["sr"].get<uint32_t>();
    bool supervisor = (sr & 0x2000) != 0;
    uint32_t usp = in["usp"].get<uint32_t>(), ssp = in["ssp"].get<uint32_t>();
    Core68KSetRegister(Core68KRegSR, sr);
    // The vector lists A0 to A6 only; A7 is whichever stack pointer the S bit of its SR selects.
    Core68KSetRegister(Core68KRegSP, supervisor ? ssp : usp);
    Core68KSetRegister(Core68KRegUSP, usp);
    Core68KSetRegister(Core68KRegISP, ssp);
    // The vector's PC is already past the two prefetched words, so the opcode sits 4 bytes lower.
    // The final PC gets the same correction, except after STOP in supervisor mode.
    Core68KSetRegister(Core68KRegPC, in["pc"].get<uint32_t>() - 4);

    unsigned cycles = static_cast<unsigned>(Cpu68KRun(0));

    for (int n = 0; n < 8; n++)
    {
      uint32_t want = out["d"][n].get<uint32_t>(), got = Core68KGetRegister(Core68KRegD0 + n);
      if (want != got)
        return "D" + std::to_string(n) + ": expected " + Hex(want) + ", got " + Hex(got);
    }
    for (int n = 0; n < 7; n++)
    {
      uint32_t want = out["a"][n].get<uint32_t>(), got = Core68KGetRegister(Core68KRegA0 + n);
      if (want != got)
        return "A" + std::to_string(n) + ": expected " + Hex(want) + ", got " + Hex(got);
    }
    if (uint32_t want = out["usp"].get<uint32_t>(), got = Core68KGetRegister(Core68KRegUSP); want != got)
      return "USP: expected " + Hex(want) + ", got " + Hex(got);
    if (uint32_t want = out["ssp"].get<uint32_t>(), got = Core68KGetRegister(Core68KRegISP); want != got)
      return "SSP: expected " + Hex(want) + ", got " + Hex(got);
    uint32_t finalSR = out["sr"].get<uint32_t>();
    uint32_t srMask = SrCompareMask(base, finalSR);
    if (uint32_t got = Core68KGetRegister(Core68KRegSR); (got & srMask) != (finalSR & srMask))
      return "SR: expected " + Hex(finalSR) + ", got " + Hex(got) + " (compared bits " + Hex(srMask) + ")";
    uint32_t wantPC = (op == 0x4E72 && supervisor) ? out["pc"].get<uint32_t>() : out["pc"].get<uint32_t>() - 4;
    if (uint32_t got = Core68KGetRegister(Core68KRegPC); got != wantPC)
      return "PC: expected " + Hex(wantPC) + ", got " + Hex(got);

    // LINK A7 stores the decremented A7.
    uint32_t linkAddress = 0, linkValue = 0;
    bool linkA7 = op == 0x4E57;
    if (linkA7)
    {
      linkValue = (supervisor ? ssp : usp) - 4;
      linkAddress = linkValue & 0xFFFFFF;
    }
    for (const auto &pair : out["ram"])
    {
      uint32_t addr = pair[0].get<uint32_t>();
      uint32_t want = pair[1].get<uint32_t>();
      if (linkA7)
      {
        // Masking the difference handles a long word that wraps at the top of memory: with
        // linkAddress 0xFFFFFE, address 1 gives offset 3. Offset 0 is the high byte, shifted by
        // 24.
        uint32_t offset = (addr - linkAddress) & 0xFFFFFF;
        if (offset < 4)
          want = (linkValue >> (24 - 8 * offset)) & 0xFF;
      }
      if (uint32_t got = bus.Peek(addr); got != want)
        return "RAM[" + Hex(addr) + "]: expected " + Hex(want) + ", got " + Hex(got);
    }

    // Compared last, so a wrong register or RAM byte is reported ahead of the timing.
    unsigned wantCycles = ExpectedCycles(test, op);
    if (cycles != wantCycles)
      return "cycles: expected " + std::to_string(wantCycles) + ", got " + std::to_string(cycles);
    return {};
  }


  class M68KVectors : public ::testing::TestWithParam<std::string>
  {
  };

  // Without files the suite below has no tests at all, and this is the test that turns an empty
  // folder into a failure.
  TEST(M68KVectorFolder, HoldsVectorFiles)
  {
    EXPECT_FALSE(VectorFiles().empty()) << "no *.jsonl.gz files in " << VectorFolder();
  }

  TEST_P(M68KVectors, File)
  {
    const std::string file = GetParam();
    const std::string base = BaseName(file);
    CGzLines lines((VectorFolder() / file).string());
    ASSERT_TRUE(lines.IsOpen()) << "cannot open " << file;

    // Static, so the 16 MiB are allocated once and shared by all files; that relies on Clear
    // running after each vector.
    static CVectorBus bus;
    Cpu68KContext pristine{};
    Cpu68KRestoreContext(&pristine);
    Cpu68KInit();
    Cpu68KAttachBus(&bus);
    Cpu68KSetIrqCallback(nullptr);
    Cpu68KSaveContext(&pristine);

    const unsigned stride = Sanitized() ? 4 : 1;
    unsigned index = 0, passed = 0, failed = 0, skipped = 0;
    std::string line;
    while (lines.Next(line))
    {
      if (index++ % stride != 0)
        continue;
      json test = json::parse(line, nullptr, false);
      ASSERT_FALSE(test.is_discarded()) << file << ": line " << index << " is not JSON";
      const std::string name = test["name"].get<std::string>();
      unsigned op = test["initial"]["prefetch"][0].get<unsigned>();
      if (test["address_error"].get<bool>() || ((op & 0xF000) == 0x6000 && (op & 0xFF) == 0xFF) ||
          NonBcdTests().count(base + "\t" + name) != 0)
      {
        skipped++;
        continue;
      }
      std::string failure = RunVector(test, base, bus, pristine);
      // Stands ahead of the pass check so that failing vectors are cleaned up too.
      bus.Clear();
      if (failure.empty())
      {
        passed++;
        continue;
      }
      failed++;
      ADD_FAILURE() << base << " \"" << name << "\": " << failure;
    }

    g_totalPassed += passed;
    g_totalFailed += failed;
    std::printf("%s: %u passed, %u failed, %u not compared\n", base.c_str(), passed, failed, skipped);
    EXPECT_EQ(failed, 0u);
  }

  std::string TestName(const ::testing::TestParamInfo<std::string> &info)
  {
    std::string name = BaseName(info.param);
    for (char &c : name)
      if (!std::isalnum(static_cast<unsigned char>(c)))
        c = '_';
    return name;
  }

  INSTANTIATE_TEST_SUITE_P(All, M68KVectors, ::testing::ValuesIn(VectorFiles()), TestName);
  // Without this, GoogleTest would add a failure of its own for a suite that ends up with no
  // tests.
  GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(M68KVectors);
}

int main(int argc, char **argv)
{
  ::testing::InitGoogleTest(&argc, argv);
  int result = RUN_ALL_TESTS();
  std::printf("m68k vectors: %u passed, %u failed\n", g_totalPassed, g_totalFailed);
  // Both conditions count: a file that cannot be opened fails its test without adding to
  // g_totalFailed.
  return (result != 0 || g_totalFailed > 0) ? 1 : 0;
}

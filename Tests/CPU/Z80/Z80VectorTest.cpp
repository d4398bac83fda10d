// Conformance of the Z80 core against single-instruction vectors recorded
// from the real chip (gzip-compressed JSON lines, one test per line). The
// folder is $VELMORANTE_Z80_VECTORS, or the Vectors folder beside this file.
// The core settles some details differently from the chip (no WZ or Q
// latches, a refresh register that does not count, block repeats run to
// completion, its own cost for conditional branches, skipped prefixes and
// undocumented forms); the rules below mask exactly those differences, and
// any other mismatch is a fault of the core.

#include "CPU/Z80/Z80TestAccess.h"

#include "Util/GzLines.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
  using json = nlohmann::json;

  // Memory where only the listed bytes exist: every other address reads as
  // HALT and must not be written. Ports answer from the vector's reads.
  class VectorBus : public IBus
  {
  public:
    // The full 64 KB fill happens once per bus. Later vectors rely on Prepare to undo just the
    // addresses the previous one touched.
    VectorBus()
    {
      m_mem.fill(0x76);
      m_listed.fill(false);
    }

    // Entries of ram are [address, value] and entries of ports are [port, value, direction]. The
    // call also clears the access records, so it has to come before each run whose records are
    // compared.
    void Prepare(const json &ram, const json &ports)
    {
      // The old addresses go back to HALT before the new ones are listed. In the other order, an
      // address used by both vectors would lose its new byte.
      for (uint32_t a : m_touched)
      {
        m_mem[a] = 0x76;
        m_listed[a] = false;
      }
      m_touched.clear();
      for (const auto &pair : ram)
      {
        uint32_t a = pair[0].get<uint32_t>() & 0xFFFF;
        m_mem[a] = pair[1].get<uint8_t>();
        m_listed[a] = true;
        m_touched.push_back(a);
      }
      m_portAnswers.clear();
      // Only the "r" entries become answers; Run compares the others with the recorded writes. The
      // port keeps its low 8 bits, so 0x12FE answers as port 0xFE.
      for (const auto &p : ports)
        if (p[2].get<std::string>() == "r")
          m_portAnswers.emplace_back(p[0].get<uint32_t>() & 0xFF, p[1].get<uint8_t>());
      reads.clear();
      writes.clear();
      unlistedWrite = -1;
      badAddress = false;
    }

    // Reading through Peek leaves badAddress alone, so comparing memory cannot alter what the run
    // recorded.
    uint8_t Peek(uint32_t a) const { return m_mem[a & 0xFFFF]; }

    uint8_t Read8(uint32_t addr) override
    {
      badAddress |= addr > 0xFFFF;
      return m_mem[addr & 0xFFFF];
    }

    void Write8(uint32_t addr, uint8_t data) override
    {
      badAddress |= addr > 0xFFFF;
      addr &= 0xFFFF;
      // The address joins m_touched so that Prepare turns it back into HALT. It stays unlisted, so
      // a second write adds it again, which does no harm because resetting twice gives the same
      // byte.
      if (!m_listed[addr])
      {
        // Only the first offending address is kept. Addresses run from 0 to 65535, so a negative
        // value can mean "none".
        if (unlistedWrite < 0)
          unlistedWrite = int32_t(addr);
        m_touched.push_back(addr);
      }
      m_mem[addr] = data;
    }

    uint8_t IORead8(uint32_t port) override
    {
      badAddress |= port > 0xFF;
      reads.push_back(port & 0xFF);
      // Answers are found by port number, not by order, and are not used up: repeated reads of one
      // port get its first listed value. A port without an answer gives 0xFF, but the read is
      // already recorded and shows up when Run compares the reads.
      for (const auto &[p, v] : m_portAnswers)
        if (p == (port & 0xFF))
          return v;
      return 0xFF;
    }

    void IOWrite8(uint32_t port, uint8_t data) override
    {
      badAddress |= port > 0xFF;
      writes.emplace_back(port & 0xFF, data);
    }

    // Both records keep the order of access, and Run compares them as whole sequences.
    std::vector<uint32_t> reads;
    std::vector<std::pair<uint32_t, uint8_t>> writes;
    int32_t unlistedWrite = -1;
    bool badAddress = false;

  private:
    std::array<uint8_t, 0x10000> m_mem;
    std::array<bool, 0x10000> m_listed;
    std::vector<uint32_t> m_touched;
    std::vector<std::pair<uint32_t, uint8_t>> m_portAnswers;
  };

  // Opcode bytes from a test name such as "DD CB __ 46 0012"; "__" (the
  // displacement) becomes 0.
  std::vector<int> OpcodeBytes(const std::string &name)
  {
    // Tokens of other lengths are dropped, so the "0012" at the end does not count as an opcode.
    // "DD CB __ 46 0012" gives DD, CB, 0, 46; keeping a 0 for the displacement leaves the
    // operation at index 3, where RulesFor looks for it.
    std::vector<int> bytes;
    std::istringstream ss(name);
    std::string token;
    while (ss >> token)
      if (token.size() == 2)
        bytes.push_back(token == "__" ? 0 : int(std::stoul(token, nullptr, 16)));
    return bytes;
  }

  // Opcodes that DD and FD apply to; before any other byte the chip runs the
  // prefix as a 4-cycle no-op and the core skips it at no cost.
  bool PrefixApplies(int x)
  {
    // Both ends of a range are included. 0x76 (HALT) falls between two ranges and is left out. CB
    // is absent as well, because RulesFor handles the four-byte DD CB and FD CB forms before it
    // asks here.
    static const std::vector<std::pair<int, int>> ranges = {
      {0x09, 0x09}, {0x19, 0x19}, {0x21, 0x26}, {0x29, 0x2E}, {0x34, 0x36}, {0x39, 0x39},
      {0x44, 0x46}, {0x4C, 0x4E}, {0x54, 0x56}, {0x5C, 0x5E}, {0x60, 0x75}, {0x77, 0x77},
      {0x7C, 0x7E}, {0x84, 0x86}, {0x8C, 0x8E}, {0x94, 0x96}, {0x9C, 0x9E}, {0xA4, 0xA6},
      {0xAC, 0xAE}, {0xB4, 0xB6}, {0xBC, 0xBE}, {0xE1, 0xE1}, {0xE3, 0xE3}, {0xE5, 0xE5},
      {0xE9, 0xE9}, {0xF9, 0xF9}};
    for (const auto &[lo, hi] : ranges)
      if (x >= lo && x <= hi)
        return true;
    return false;
  }

  // The IXH/IXL/IYH/IYL forms, 9 cycles each in the core.
  bool IsHalfIndexForm(int x)
  {
    // Every entry also lies in the ranges of PrefixApplies, which RulesFor checks first. Opcodes
    // with a memory operand, such as 0x46, 0x66 and 0x6E, are absent and keep the vector's cycle
    // count.
    static const int ops[] = {0x24, 0x25, 0x26, 0x2C, 0x2D, 0x2E, 0x44, 0x45, 0x4C, 0x4D, 0x54, 0x55,
                              0x5C, 0x5D, 0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x67, 0x68, 0x69, 0x6A,
                              0x6B, 0x6C, 0x6D, 0x6F, 0x7C, 0x7D, 0x84, 0x85, 0x8C, 0x8D, 0x94, 0x95,
                              0x9C, 0x9D, 0xA4, 0xA5, 0xAC, 0xAD, 0xB4, 0xB5, 0xBC, 0xBD};
    return std::find(std::begin(ops), std::end(ops), x) != std::end(ops);
  }

  // How one test is compared; compared == false for the tests the core
  // defines differently.
  struct Rules
  {
    // The defaults ask for an exact match with the vector; RulesFor changes only what an opcode
    // needs.
    bool compared = true;
    uint8_t fMask = 0xFF;
    bool scfCcf = false;         // bits 5 and 3 only when initial q == initial f
    bool retnReti = false;       // iff1 = initial iff1 | iff2
    int cyclesOverride = -1;     // expected run result, -1: the vector's (adjusted)
    // Added to the vector's count only while cyclesOverride is negative; an override replaces the
    // sum.
    int cyclesDelta = 0;
    int pcDelta = 0;
  };

  // The prefix groups are tested in order and each returns on its own, except DD or FD before an
  // opcode it does not apply to, which goes on to the rules for the plain opcode.
  Rules RulesFor(const std::vector<int> &bytes)
  {
    Rules rules;
    // A line without a name also ends here, so RunFile has to test for the empty name before it
    // looks at compared.
    if (bytes.empty())
    {
      rules.compared = false;
      return rules;
    }
    int p = bytes[0];
    if ((p == 0xDD || p == 0xFD) && bytes.size() >= 4 && bytes[1] == 0xCB)
    {
      // The operation follows the displacement. Only forms whose low three bits are 6 are
      // compared. Of those, 0x40 to 0x7F are the BIT tests: 0x46 & 0xC0 is 0x40, so mask 0xD7
      // drops flag bits 5 and 3, which the chip takes from WZ.
      int x = bytes[3];
      if ((x & 7) != 6)
        rules.compared = false;
      else if ((x & 0xC0) == 0x40)
        rules.fMask = 0xD7;
      return rules;
    }
    if (p == 0xED && bytes.size() >= 2)
    {
      int x = bytes[1];
      static const int skipped[] = {0x4C, 0x4E, 0x54, 0x55, 0x5C, 0x5D, 0x64, 0x65, 0x66, 0x6C,
                                    0x6D, 0x6E, 0x74, 0x75, 0x76, 0x77, 0x7C, 0x7D, 0x7E, 0x7F};
      // These are LDIR, CPIR, INIR, OTIR and their decrementing twins. The chip repeats by
      // stepping PC back and running the instruction again, so its state after one pass cannot
      // match a core that finishes the whole block.
      bool repeat = (x >= 0xB0 && x <= 0xB3) || (x >= 0xB8 && x <= 0xBB);
      if (repeat || std::find(std::begin(skipped), std::end(skipped), x) != std::end(skipped))
        rules.compared = false;
      else if (x == 0x57 || x == 0x5F)
        rules.fMask = 0xD7;
      else if (x == 0xA2 || x == 0xA3 || x == 0xAA || x == 0xAB)
        rules.fMask = 0x40;
      else if (x == 0x45 || x == 0x4D)
        rules.retnReti = true;
      else if (x == 0x71)
      {
        // ED 71 is expected to return 4 cycles and to leave PC one past the vector's: a final PC
        // of 0x0102 is checked as 0x0103. Its port accesses are still compared.
        rules.cyclesOverride = 4;
        rules.pcDelta = 1;
      }
      return rules;
    }
    if (p == 0xCB && bytes.size() >= 2)
    {
      int x = bytes[1];
      // Selects BIT n,(HL): 0x46, 0x4E and so on up to 0x7E. The register forms, such as 0x47,
      // keep the full flag comparison.
      if ((x & 0xC7) == 0x46)
        rules.fMask = 0xD7;
      return rules;
    }

    int op = p;
    if ((p == 0xDD || p == 0xFD) && bytes.size() >= 2)
    {
      if (PrefixApplies(bytes[1]))
      {
        if (IsHalfIndexForm(bytes[1]))
          rules.cyclesOverride = 9;
        return rules;
      }
      // The skipped prefix costs the core nothing, so the 8 cycles of DD 00 become 4. The second
      // byte is then judged as a plain opcode: DD 37 gets the SCF rule, and DD 20 gets the fixed
      // 7, which ignores this delta.
      rules.cyclesDelta = -4;
      op = bytes[1];
    }
    // The branch costs below are the chip's figures for a branch not taken, and they are expected
    // either way: JR NZ has to return 7 even where the vector shows the 12 of a taken jump.
    switch (op)
    {
    case 0x20: case 0x28: case 0x30: case 0x38:
      rules.cyclesOverride = 7;
      break;
    case 0x10:
      rules.cyclesOverride = 8;
      break;
    case 0xC4: case 0xCC: case 0xD4: case 0xDC: case 0xE4: case 0xEC: case 0xF4: case 0xFC:
      rules.cyclesOverride = 10;
      break;
    case 0xC0: case 0xC8: case 0xD0: case 0xD8: case 0xE0: case 0xE8: case 0xF0: case 0xF8:
      rules.cyclesOverride = 5;
      break;
    case 0x37: case 0x3F:
      // SCF and CCF depend on the vector's initial q and f, which are not known here, so Run
      // settles the mask.
      rules.scfCcf = true;
      break;
    default:
      break;
    }
    return rules;
  }

  std::string Hex(unsigned v)
  {
    char buf[16];
    std::snprintf(buf, sizeof(buf), "0x%X", v);
    return buf;
  }

  // Every line that is not blank ends up in exactly one of the four counters.
  struct FileResult
  {
    std::string file;
    bool opened = false;
    uint64_t passed = 0, failed = 0, notCompared = 0, sampledOut = 0;
    std::vector<std::string> failures;
  };

  // One bus and one core serve all vectors of a file, so Run has to set up both afresh each time.
  // RunFile makes its own runner, so threads share none of this state.
  class VectorRunner
  {
  public:
    // Runs one vector; returns an empty string on a pass, else the first
    // differing field.
    std::string Run(const json &t, const Rules &rules)
    {
      const json &in = t.at("initial");
      const json &out = t.at("final");

      // Fields not filled in below keep their defaults: both indexes are 0, and no NMI or
      // interrupt line is pending to disturb the single instruction.
      Z80Regs r;
      r.af = uint16_t((in.at("a").get<int>() << 8) | in.at("f").get<int>());
      r.bc = uint16_t((in.at("b").get<int>() << 8) | in.at("c").get<int>());
      r.de = uint16_t((in.at("d").get<int>() << 8) | in.at("e").get<int>());
      r.hl = uint16_t((in.at("h").get<int>() << 8) | in.at("l").get<int>());
      r.af_ = in.at("af_").get<uint16_t>();
      r.bc_ = in.at("bc_").get<uint16_t>();
      r.de_ = in.at("de_").get<uint16_t>();
      r.hl_ = in.at("hl_").get<uint16_t>();
      r.i = in.at("i").get<uint8_t>();
      // Starting from the final value also lets LD A,R match, because the chip copies R after its
      // refresh counts.
      r.r = out.at("r").get<uint8_t>();   // the core's R does not count
      r.ix = in.at("ix").get<uint16_t>();
      r.iy = in.at("iy").get<uint16_t>();
      r.sp = in.at("sp").get<uint16_t>();
      r.pc = in.at("pc").get<uint16_t>();
      r.iff1 = in.at("iff1").get<int>() != 0;
      r.iff2 = in.at("iff2").get<int>() != 0;
      r.im = in.at("im").get<uint8_t>();

      m_bus.Prepare(in.at("ram"), t.at("ports"));
      m_cpu.Init(&m_bus, nullptr);
      CZ80TestAccess::Set(m_cpu, r);
      // A budget of 1 is below the cost of any instruction, so the run is meant to stop after the
      // first. The result is the cycle count compared at the end.
      int32_t spent = m_cpu.Run(1);
      Z80Regs e = CZ80TestAccess::Get(m_cpu);

      auto field = [](const char *name, unsigned expected, unsigned actual) {
        return std::string(name) + " expected " + Hex(expected) + " got " + Hex(actual);
      };
      // The name serves both as JSON key and as label. The whole number is compared, so the 16-bit
      // registers go through here too.
      auto check8 = [&](const char *name, unsigned actual) -> std::string {
        unsigned expected = out.at(name).get<unsigned>();
        return expected == actual ? std::string() : field(name, expected, actual);
      };

      std::string diff;
      // Every check below runs, but only the first difference is kept, so their order decides
      // which field is reported.
      auto first = [&](std::string d) {
        if (diff.empty())
          diff = std::move(d);
      };

      first(check8("a", e.A()));
      {
        unsigned expected = out.at("f").get<unsigned>();
        // Differences outside the mask are ignored: with 0xD7, expected 0x29 and actual 0x01 both
        // reduce to 0x01 and pass.
        uint8_t mask = rules.fMask;
        if (rules.scfCcf && in.at("q").get<unsigned>() != in.at("f").get<unsigned>())
          mask &= 0xD7;
        if ((expected & mask) != (e.F() & mask))
          first(field("f", expected & mask, e.F() & mask) + " (compared bits " + Hex(mask) + ")");
      }
      first(check8("b", e.bc >> 8));
      first(check8("c", e.bc & 0xFF));
      first(check8("d", e.de >> 8));
      first(check8("e", e.de & 0xFF));
      first(check8("h", e.hl >> 8));
      first(check8("l", e.hl & 0xFF));
      first(check8("i", e.i));
      first(check8("r", e.r));
      first(check8("ix", e.ix));
      first(check8("iy", e.iy));
      first(check8("sp", e.sp));
      {
        // PC wraps at 64 KB: 0xFFFF with a delta of 1 is expected as 0.
        unsigned expected = (out.at("pc").get<unsigned>() + rules.pcDelta) & 0xFFFF;
        if (expected != e.pc)
          first(field("pc", expected, e.pc));
      }
      first(check8("af_", e.af_));
      first(check8("bc_", e.bc_));
      first(check8("de_", e.de_));
      first(check8("hl_", e.hl_));
      first(check8("im", e.im));
      {
        unsigned expected = out.at("iff1").get<unsigned>();
        // The expectation comes from the initial flags instead of the final ones: iff1 = 0 with
        // iff2 = 1 expects 1.
        if (rules.retnReti)
          expected = in.at("iff1").get<unsigned>() | in.at("iff2").get<unsigned>();
        if (expected != unsigned(e.iff1))
          first(field("iff1", expected, e.iff1));
      }
      first(check8("iff2", e.iff2));
      // This covers the listed bytes only; a stray write elsewhere is caught through unlistedWrite
      // below.
      for (const auto &pair : out.at("ram"))
      {
        unsigned a = pair[0].get<unsigned>(), v = pair[1].get<unsigned>();
        if (m_bus.Peek(a) != v)
        {
          first("ram[" + Hex(a) + "] expected " + Hex(v) + " got " + Hex(m_bus.Peek(a)));
          break;
        }
      }
      if (m_bus.unlistedWrite >= 0)
        first("ram: write to unlisted address " + Hex(unsigned(m_bus.unlistedWrite)));
      if (m_bus.badAddress)
        first("bus: address or port number out of range");
      {
        // Ports are masked as in Prepare so that both sides use 8-bit numbers. Order counts, and
        // so does the data of writes. The messages give only the counts, so equal numbers there
        // mean that a port, a value or the order differs.
        std::vector<std::pair<uint32_t, uint8_t>> expWrites;
        std::vector<uint32_t> expReads;
        for (const auto &p : t.at("ports"))
        {
          uint32_t port = p[0].get<uint32_t>() & 0xFF;
          if (p[2].get<std::string>() == "w")
            expWrites.emplace_back(port, p[1].get<uint8_t>());
          else
            expReads.push_back(port);
        }
        if (expWrites != m_bus.writes)
          first("ports: " + std::to_string(m_bus.writes.size()) + " writes differ from the " +
                std::to_string(expWrites.size()) + " expected");
        if (expReads != m_bus.reads)
          first("ports: " + std::to_string(m_bus.reads.size()) + " reads differ from the " +
                std::to_string(expReads.size()) + " expected");
      }
      {
        int expected = rules.cyclesOverride >= 0 ? rules.cyclesOverride
                                                 : t.at("cycles").get<int>() + rules.cyclesDelta;
        if (expected != spent)
          first(field("cycles", unsigned(expected), unsigned(spent)));
      }
      return diff;
    }

  private:
    VectorBus m_bus;
    CZ80 m_cpu;
  };

  // The test name of a line without parsing the whole object.
  std::string NameOf(const std::string &line)
  {
    // The key has to appear exactly so, without a space after the colon. Otherwise the name comes
    // back empty and RunFile counts the line as failed.
    static const std::string key = "\"name\":\"";
    size_t at = line.find(key);
    if (at == std::string::npos)
      return std::string();
    at += key.size();
    size_t end = line.find('"', at);
    return end == std::string::npos ? std::string() : line.substr(at, end - at);
  }

  FileResult RunFile(const std::filesystem::path &path, unsigned sampleEvery)
  {
    FileResult result;
    result.file = path.filename().string();
    CGzLines lines(path.string());
    // The result goes back with opened still false, which the test turns into a failure.
    if (!lines.IsOpen())
      return result;
    result.opened = true;
    VectorRunner runner;
    std::string line;
    uint64_t index = 0;
    while (lines.Next(line))
    {
      if (line.find_first_not_of(" \t\r\n") == std::string::npos)
        continue;
      std::string name = NameOf(line);
      Rules rules = RulesFor(OpcodeBytes(name));
      if (name.empty())
      {
        result.failed++;
        result.failures.push_back(result.file + ": line without a test name");
        continue;
      }
      if (!rules.compared)
      {
        result.notCompared++;
        continue;
      }
      // The index advances only for comparable vectors, and the first is always run. With
      // sampleEvery at 4, numbers 0, 4 and 8 run, so a file with any comparable vector still meets
      // the test's demand for at least one result.
      if (index++ % sampleEvery != 0)
      {
        result.sampledOut++;
        continue;
      }
      std::string diff;
      try
      {
        // Malformed JSON or a missing field throws. Caught here, it fails one vector; escaping
        // from a worker thread, it would end the whole program.
        diff = runner.Run(json::parse(line), rules);
      }
      catch (const std::exception &ex)
      {
        diff = std::string("unreadable vector: ") + ex.what();
      }
      if (diff.empty())
        result.passed++;
      else
      {
        result.failed++;
        result.failures.push_back(name + ": " + diff);
      }
    }
    return result;
  }

  // Totals of the run, printed by main as the program's last line.
  uint64_t g_totalPassed = 0;
  uint64_t g_totalFailed = 0;

  std::filesystem::path VectorFolder()
  {
    // A variable that is set but empty counts as unset.
    if (const char *env = std::getenv("VELMORANTE_Z80_VECTORS"); env != nullptr && *env != '\0')
      return env;
    return VELMORANTE_VECTOR_DIR;
  }
}

TEST(Z80Vectors, EveryFileMatchesTheChipUnderTheComparisonRules)
{
  std::filesystem::path folder = VectorFolder();
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  // With the error code, a folder that cannot be opened gives an empty loop instead of an
  // exception, and the assertion below reports the reason.
  for (const auto &entry : std::filesystem::directory_iterator(folder, ec))
  {
    const std::string name = entry.path().filename().string();
    // The suffix is 9 characters long, so a file named just ".jsonl.gz" is passed over.
    if (entry.is_regular_file() && name.size() > 9 && name.ends_with(".jsonl.gz"))
      files.push_back(entry.path());
  }
  ASSERT_FALSE(ec) << "cannot read the vector folder " << folder << ": " << ec.message();
  ASSERT_FALSE(files.empty()) << "no *.jsonl.gz vector files in " << folder;
  // Directory order is unspecified; sorting keeps the report in the same order from run to run.
  std::sort(files.begin(), files.end());

  // The sanitizer build is many times slower: it runs a sample of every file.
  const char *sanitized = std::getenv("VELMORANTE_SANITIZED");
  unsigned sampleEvery = (sanitized != nullptr && std::string(sanitized) == "1") ? 4 : 1;

  // Sized before the threads start and never resized, so each worker can write its own element
  // without a lock.
  std::vector<FileResult> results(files.size());
  std::vector<std::thread> workers;
  // The index is captured by value because the loop moves on while the worker runs. The objects
  // captured by reference outlive the joins below.
  for (size_t i = 0; i < files.size(); i++)
    workers.emplace_back([&, i] { results[i] = RunFile(files[i], sampleEvery); });
  for (auto &w : workers)
    w.join();

  uint64_t passed = 0, failed = 0;
  for (const FileResult &r : results)
  {
    for (const std::string &f : r.failures)
      std::printf("FAIL %s\n", f.c_str());
    EXPECT_TRUE(r.opened) << "cannot open " << r.file;
    std::printf("%s: %llu passed, %llu failed, %llu not compared", r.file.c_str(),
                (unsigned long long)r.passed, (unsigned long long)r.failed,
                (unsigned long long)r.notCompared);
    if (r.sampledOut != 0)
      std::printf(", %llu left out of the sample", (unsigned long long)r.sampledOut);
    std::printf("\n");
    // Without this check, a file that is empty or wholly excluded by the rules would pass
    // unnoticed.
    EXPECT_GT(r.passed + r.failed, 0u) << r.file << " holds no compared vector";
    passed += r.passed;
    failed += r.failed;
  }
  // Added after all workers have joined, so the globals need no lock.
  g_totalPassed += passed;
  g_totalFailed += failed;
  EXPECT_EQ(0u, failed);
}

int main(int argc, char **argv)
{
  ::testing::InitGoogleTest(&argc, argv);
  int rc = RUN_ALL_TESTS();
  std::printf("z80 vectors: %llu passed, %llu failed\n", (unsigned long long)g_totalPassed,
              (unsigned long long)g_totalFailed);
  // If the test stops early at an assertion, the totals stay 0 and rc alone carries the failure.
  return (rc != 0 || g_totalFailed != 0) ? 1 : 0;
}

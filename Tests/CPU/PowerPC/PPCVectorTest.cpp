// Conformance run over the external single-instruction vectors: every
// *.jsonl.gz of $VELMORANTE_PPC_VECTORS, or of the Vectors folder beside this
// file, is replayed on a flat 8 MB RAM. Each vector sets the whole register
// state and the listed RAM bytes, runs one instruction and compares every
// register of the final state and every listed byte; touching a byte that the
// vector does not list also fails it. Prints one line per file and a total.
// In the sanitizer build every file still runs, on a sample of its vectors.

#include "PPCTestSupport.h"

#include "Util/GzLines.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zlib.h>

#include <algorithm>
#include <cinttypes>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace
{
  using nlohmann::json;
  using PPCTest::CFlatRAMBus;

  constexpr uint32_t kRamSize = 0x800000;

  std::string VectorFolder()
  {
    if (const char *env = std::getenv("VELMORANTE_PPC_VECTORS"); env && *env)
      return env;
    return VELMORANTE_VECTOR_DIR;
  }

  bool Sanitized()
  {
    const char *env = std::getenv("VELMORANTE_SANITIZED");
    return env && *env && std::string(env) != "0";
  }


  struct Fixture
  {
    CFlatRAMBus ram{ kRamSize };
    PPCFetchRegion regions[2];
    std::vector<uint8_t> listed = std::vector<uint8_t>(kRamSize, 0);
    std::vector<uint32_t> strayAccesses;

    Fixture()
    {
      regions[0] = { 0, kRamSize - 1, ram.Words() };
      regions[1] = { 0, 0, nullptr };
      ram.onAccess = [this](uint32_t addr, bool) {
        if (addr >= kRamSize || !listed[addr])
        {
          strayAccesses.push_back(addr);
          if (addr < kRamSize)
            listed[addr] = 2; // cleared with the listed bytes afterwards
        }
      };
    }
  };

  std::string Hex(uint64_t v, int digits = 8)
  {
    char buf[32];
    snprintf(buf, sizeof(buf), "0x%0*" PRIX64, digits, v);
    return buf;
  }

  uint64_t ParseFPR(const json &j)
  {
    return std::stoull(j.get<std::string>(), nullptr, 16);
  }

  void SetState(const json &st)
  {
    PPCCoreState &s = ppcState;
    s.npc = st["pc"].get<uint32_t>();
    for (int i = 0; i < 32; i++)
    {
      s.gpr[i] = st["gpr"][i].get<uint32_t>();
      s.fpr[i] = ParseFPR(st["fpr"][i]);
    }
    SetCRWord(st["cr"].get<uint32_t>());
    s.xer = st["xer"].get<uint32_t>();
    s.lr = st["lr"].get<uint32_t>();
    s.ctr = st["ctr"].get<uint32_t>();
    s.fpscr = st["fpscr"].get<uint32_t>();
    s.msr = 0;
    s.reserved = 0;
    s.reservedAddress = 0;
    s.pending = 0;
    s.halted = 0;
  }

  // The first field of the core that differs from the final state, if any.
  std::optional<std::string> Compare(const json &st, const Fixture &fx)
  {
    const PPCCoreState &s = ppcState;
    auto diff = [](const std::string &field, uint64_t want, uint64_t got, int digits = 8) {
      return field + ": expected " + Hex(want, digits) + ", got " + Hex(got, digits);
    };
    if (uint32_t pc = st["pc"].get<uint32_t>(); pc != s.npc)
      return diff("pc", pc, s.npc);
    for (int i = 0; i < 32; i++)
    {
      if (uint32_t v = st["gpr"][i].get<uint32_t>(); v != s.gpr[i])
        return diff("gpr[" + std::to_string(i) + "]", v, s.gpr[i]);
    }
    if (uint32_t v = st["cr"].get<uint32_t>(); v != GetCR())
      return diff("cr", v, GetCR());
    if (uint32_t v = st["xer"].get<uint32_t>(); v != s.xer)
      return diff("xer", v, s.xer);
    if (uint32_t v = st["lr"].get<uint32_t>(); v != s.lr)
      return diff("lr", v, s.lr);
    if (uint32_t v = st["ctr"].get<uint32_t>(); v != s.ctr)
      return diff("ctr", v, s.ctr);
    if (uint32_t v = st["fpscr"].get<uint32_t>(); v != s.fpscr)
      return diff("fpscr", v, s.fpscr);
    for (int i = 0; i < 32; i++)
    {
      if (uint64_t v = ParseFPR(st["fpr"][i]); v != s.fpr[i])
        return diff("fpr[" + std::to_string(i) + "]", v, s.fpr[i], 16);
    }
    for (const auto &entry : st["ram"])
    {
      uint32_t addr = entry[0].get<uint32_t>();
      uint8_t want = entry[1].get<uint8_t>();
      if (fx.ram.Byte(addr) != want)
        return diff("ram[" + Hex(addr) + "]", want, fx.ram.Byte(addr), 2);
    }
    if (!fx.strayAccesses.empty())
      return "access to unlisted byte " + Hex(fx.strayAccesses.front());
    return std::nullopt;
  }

  struct FileResult
  {
    unsigned passed = 0;
    unsigned failed = 0;
  };

  FileResult RunFile(const std::filesystem::path &path, Fixture &fx, unsigned stride)
  {
    FileResult result;
    CGzLines lines(path.string());
    if (!lines.IsOpen())
    {
      ADD_FAILURE() << "cannot open " << path;
      result.failed++;
      return result;
    }

    PPCInit(PPCTest::kConfig20);
    PPCAttachBus(&fx.ram);
    PPCSetFetchRegions(fx.regions);
    PPCReset();

    std::string line;
    unsigned index = 0;
    while (lines.Next(line))
    {
      if (index++ % stride != 0)
        continue;
      json v;
      try
      {
        v = json::parse(line);
      }
      catch (const json::exception &e)
      {
        std::printf("FAIL %s #%u: unreadable vector (%s)\n", path.filename().string().c_str(), index - 1, e.what());
        result.failed++;
        continue;
      }
      const json &initial = v["initial"];
      const json &final = v["final"];
      for (const auto &entry : initial["ram"])
      {
        uint32_t addr = entry[0].get<uint32_t>();
        fx.listed[addr] = 1;
        fx.ram.SetByte(addr, entry[1].get<uint8_t>());
      }
      fx.strayAccesses.clear();
      SetState(initial);

      int ran = PPCExecute(1);
      std::optional<std::string> failure;
      if (ppcState.halted)
        failure = "the core halted";
      else if (ran != 1)
        failure = "ran " + std::to_string(ran) + " cycles";
      else
        failure = Compare(final, fx);

      if (failure)
      {
        std::printf("FAIL %s #%u \"%s\": %s\n", path.filename().string().c_str(), index - 1,
                    v["name"].get<std::string>().c_str(), failure->c_str());
        result.failed++;
      }
      else
      {
        result.passed++;
      }

      // Leave the RAM zero and unlisted for the next vector.
      for (const auto &entry : initial["ram"])
      {
        uint32_t addr = entry[0].get<uint32_t>();
        fx.listed[addr] = 0;
        fx.ram.SetByte(addr, 0);
      }
      for (uint32_t addr : fx.strayAccesses)
      {
        if (addr < kRamSize)
        {
          fx.listed[addr] = 0;
          fx.ram.SetByte(addr, 0);
        }
      }
    }
    return result;
  }
}

TEST(PPCVectors, EveryFilePasses)
{
  std::filesystem::path folder = VectorFolder();
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto &entry : std::filesystem::directory_iterator(folder, ec))
  {
    const std::string name = entry.path().filename().string();
    if (name.size() > 9 && name.compare(name.size() - 9, 9, ".jsonl.gz") == 0)
      files.push_back(entry.path());
  }
  ASSERT_FALSE(files.empty()) << "no *.jsonl.gz vector files in " << folder;
  std::sort(files.begin(), files.end());

  // The sanitizer build runs every file on every 6th vector (about 15 s).
  unsigned stride = Sanitized() ? 6 : 1;
  CLogCapture log; // keeps the core's messages out of the output
  auto fx = std::make_unique<Fixture>();
  unsigned passed = 0, failed = 0;
  for (const auto &file : files)
  {
    FileResult r = RunFile(file, *fx, stride);
    std::printf("%s: %u passed, %u failed\n", file.filename().string().c_str(), r.passed, r.failed);
    passed += r.passed;
    failed += r.failed;
  }
  std::printf("ppc vectors: %u passed, %u failed\n", passed, failed);
  std::fflush(stdout);
  EXPECT_EQ(0u, failed);
  EXPECT_GT(passed, 0u);
}

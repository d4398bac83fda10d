// Whole PowerPC programs, assembled from Programs/*.s with the PowerPC
// binutils when the tests are built, run on the core and checked against the
// same computation done here.

#include "PPCTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using PPCTest::CoreFixture;

namespace
{
  class Programs : public CoreFixture
  {
  protected:
    // Loads Programs/<name>.s, assembled, at address 0; false when the
    // assembler was not available to build it.
    bool LoadProgram(const std::string &name)
    {
#ifdef PPC_TEST_PROGRAM_DIR
      std::ifstream file(std::string(PPC_TEST_PROGRAM_DIR) + "/" + name + ".bin", std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      if (bytes.empty())
        return false;
      for (size_t i = 0; i < bytes.size(); i++)
        ram.SetByte((uint32_t)i, bytes[i]);
      s.npc = 0;
      return true;
#else
      (void)name;
      return false;
#endif
    }

    // Runs until the program reaches its final branch to itself.
    void RunToEnd(int limit = 1000000)
    {
      for (int run = 0; run < limit && !s.halted; run += 1000)
      {
        PPCExecute(1000);
        if (ram.Word(s.cia) == 0x48000000)
          return;
      }
      FAIL() << "program did not finish, pc " << std::hex << s.cia;
    }

    void SetDouble(uint32_t addr, double d)
    {
      uint64_t b = std::bit_cast<uint64_t>(d);
      ram.SetWord(addr, (uint32_t)(b >> 32));
      ram.SetWord(addr + 4, (uint32_t)b);
    }

    double Double(uint32_t addr)
    {
      return std::bit_cast<double>((uint64_t)ram.Word(addr) << 32 | ram.Word(addr + 4));
    }
  };
}

#define LOAD_OR_SKIP(name)                                              \
  if (!LoadProgram(name))                                               \
  GTEST_SKIP() << "PowerPC assembler not available to build " << name

TEST_F(Programs, IntegerWorkout)
{
  LOAD_OR_SKIP("integer");
  std::vector<uint32_t> table(64);
  for (uint32_t i = 0; i < 64; i++)
  {
    table[i] = 0x9E3779B9u * (i + 1) ^ (i << 7);
    ram.SetWord(0x8000 + 4 * i, table[i]);
  }
  RunToEnd();
  EXPECT_FALSE(s.halted);

  uint32_t sum = 0;
  for (uint32_t w : table)
  {
    sum = std::rotl(sum, 5) ^ w;
    sum = sum * 31 + (w >> 3);
  }
  EXPECT_EQ(sum, s.gpr[3]);
  EXPECT_EQ(610u, s.gpr[4]);
  EXPECT_EQ(table[3] & 0xFF000000, s.gpr[5]);
  EXPECT_EQ(3u, s.gpr[29]);
  EXPECT_EQ(0x000F0000u, s.gpr[1]);   // the stack is balanced
  for (uint32_t i = 0; i < 64; i++)
    EXPECT_EQ(table[i], ram.Word(0x9000 + 4 * i)) << i;
}

TEST_F(Programs, InterruptWorkout)
{
  LOAD_OR_SKIP("interrupts");
  ram.onWrite = [](uint32_t addr, int) {
    if (addr == 0x7000)
      PPCSetIRQLine(0);
  };
  for (int slice = 0; slice < 100; slice++)
  {
    if (slice == 10 || slice == 30 || slice == 50)
      PPCSetIRQLine(1);
    PPCExecute(1000);
  }
  EXPECT_FALSE(s.halted);
  EXPECT_EQ(3u, s.gpr[31]);
  // One tick every 100 timebase ticks of 10 cycles, plus the handler's own cycles.
  EXPECT_GE(s.gpr[30], 95u);
  EXPECT_LE(s.gpr[30], 100u);
  // Every cycle is accounted for: 9 set-up instructions, two per loop
  // iteration (one may be left half done) and three per handler run.
  uint32_t accounted = 9 + 2 * s.gpr[4] + 3 * s.gpr[30] + 3 * s.gpr[31];
  EXPECT_GE(accounted, 100000u - 1);
  EXPECT_LE(accounted, 100000u);
}

TEST_F(Programs, FloatWorkout)
{
  LOAD_OR_SKIP("float");
  double x[16];
  for (int i = 0; i < 16; i++)
  {
    x[i] = 0.25 + i * 1.7;
    SetDouble(0x8000 + 8 * i, x[i]);
  }
  SetDouble(0xD000, 0.5);
  SetDouble(0xD008, 10.0);
  SetDouble(0xD010, 4.0);
  SetDouble(0xD018, 0.0);
  RunToEnd();
  EXPECT_FALSE(s.halted);

  double sum = 0.0;
  for (int i = 0; i < 16; i++)
  {
    SCOPED_TRACE(i);
    double product = x[i] * 0.5;
    double y = product + 0.5;
    for (int step = 0; step < 3; step++)
    {
      double q = x[i] / y;
      double t = q + y;
      y = t * 0.5;
    }
    EXPECT_EQ(std::bit_cast<uint64_t>(y), std::bit_cast<uint64_t>(Double(0x9000 + 8 * i)));
    EXPECT_EQ(std::bit_cast<uint32_t>((float)y), ram.Word(0xA000 + 4 * i));
    double tenfold = x[i] * 10.0;
    EXPECT_EQ((uint32_t)(int32_t)std::trunc(tenfold), ram.Word(0xB000 + 4 * i));
    double d = x[i] - 4.0;
    EXPECT_EQ(d >= 0.0 ? d : 0.0, Double(0xC000 + 8 * i));
    double sq = x[i] * x[i];
    sum = sq + sum;
  }
  EXPECT_EQ(std::bit_cast<uint64_t>(sum), s.fpr[10]);
}

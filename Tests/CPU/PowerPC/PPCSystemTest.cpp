// PowerPC core: traps, system call, MSR writes, special-purpose registers,
// invalid and unimplemented instructions, and the save-state block.

#include "PPCEncode.h"
#include "PPCTestSupport.h"
#include "Util/StateFile.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>
#include <unistd.h>

using namespace PPCEncode;
using PPCTest::CoreFixture;

namespace
{
  // Each TEST_F gets a fresh CoreFixture, so a test starts from a reset core with MSR 0 and an
  // empty program. Tests that loop over cases must undo a halt or changed registers themselves.
  class System : public CoreFixture
  {
  protected:
    // Runs one instruction at 0x1000.
    void RunOne(uint32_t word)
    {
      // The branch to itself at 0x1004 is where the core waits if the instruction falls through,
      // so npc reads 0x1004 afterwards. Loading goes through SetByte, which invalidates decoded
      // code, so the same address can hold a new instruction on every call.
      Program(0x1000, { word, B(0) });
      PPCExecute(1);
    }
  };
}

TEST_F(System, TrapsAndSystemCall)
{
  struct Case
  {
    const char *name;
    uint32_t word;
    uint32_t ra, rb;
    bool enters;
    uint32_t vector, srr0, extraSrr1;
  };
  // The TO bits are 16 signed less, 8 signed greater, 4 equal, 2 unsigned less, 1 unsigned
  // greater. 0xFFFFFFFF against 1 is -1 when signed and the largest value when unsigned, so TO 16
  // and TO 1 trap while 8 and 2 do not. A system call saves the address after itself, 0x1004, but
  // a trap saves its own, 0x1000, and adds 0x20000 to SRR1.
  const Case cases[] = {
    { "sc", SC(), 0, 0, true, 0xC00, 0x1004, 0 },
    { "twi 31,r0,0 always traps", TWI(31, 0, 0), 0, 0, true, 0x700, 0x1000, 0x20000 },
    { "tw 0 never traps", TW(0, 3, 4), 1, 1, false, 0, 0, 0 },
    { "tw lt (signed)", TW(16, 3, 4), 0xFFFFFFFF, 1, true, 0x700, 0x1000, 0x20000 },
    { "tw gt (signed) not met", TW(8, 3, 4), 0xFFFFFFFF, 1, false, 0, 0, 0 },
    { "tw eq", TW(4, 3, 4), 7, 7, true, 0x700, 0x1000, 0x20000 },
    { "tw logical lt not met", TW(2, 3, 4), 0xFFFFFFFF, 1, false, 0, 0, 0 },
    { "tw logical gt", TW(1, 3, 4), 0xFFFFFFFF, 1, true, 0x700, 0x1000, 0x20000 },
    { "twi eq with negative immediate", TWI(4, 3, -2), 0xFFFFFFFE, 0, true, 0x700, 0x1000, 0x20000 },
  };
  for (const auto &c : cases)
  {
    SCOPED_TRACE(c.name);
    s.msr = 0x00009032;   // EE ME IR DR RI
    // A marker value: a trap that is not taken must leave SRR0 alone, and a value left over from
    // the previous case would hide a stray write.
    s.srr0 = s.srr1 = 0xDEAD;
    s.gpr[3] = c.ra;
    s.gpr[4] = c.rb;
    // Each vector holds a branch to itself, so npc still shows the vector if the core runs on
    // after entering the exception.
    ram.Load(0x700, { B(0) });
    ram.Load(0xC00, { B(0) });
    RunOne(c.word);
    if (c.enters)
    {
      EXPECT_EQ(c.vector, s.npc);
      EXPECT_EQ(c.srr0, s.srr0);
      EXPECT_EQ(0x9032u | c.extraSrr1, s.srr1);
      // Of the bits set in 0x9032 only ME (0x1000) survives entry; EE, IR, DR and RI are cleared,
      // and the old value is kept in SRR1.
      EXPECT_EQ(0x1000u, s.msr);
    }
    else
    {
      EXPECT_EQ(0x1004u, s.npc);
      EXPECT_EQ(0xDEADu, s.srr0);
      EXPECT_EQ(0x9032u, s.msr);
    }
  }
}

TEST_F(System, ExceptionWithILEHalts)
{
  // Set directly in the state because mtmsr with ILE would already halt the core. Exception entry
  // then copies ILE into LE, which is why the expected MSR holds both bits.
  s.msr = MSR_ILE;
  RunOne(SC());
  EXPECT_TRUE(s.halted);
  EXPECT_EQ(MSR_ILE | MSR_LE, s.msr);
  EXPECT_TRUE(PPCTest::Logged(log.Errors(), "PowerPC entered an unemulated mode. Halting emulation until reset."));
  EXPECT_TRUE(PPCTest::Logged(log.Debug(), "ppc: set_msr: little_endian mode not supported !\n"));
}

TEST_F(System, MtmsrLittleEndianHalts)
{
  for (uint32_t value : { MSR_LE, MSR_ILE })
  {
    // A halt lasts until reset, so the second value needs one. Reset does not leave MSR at 0,
    // hence the assignment after it.
    PPCReset();
    s.msr = 0;
    s.gpr[3] = value | MSR_EE;
    // The line is raised while EE is still off, and the value written turns EE on. An interrupt
    // would therefore be due right after mtmsr, and npc at 0x1004 shows that the halt comes first.
    PPCSetIRQLine(1);
    RunOne(MTMSR(3));
    EXPECT_TRUE(s.halted);
    EXPECT_EQ(value | MSR_EE, s.msr);     // the value stays
    EXPECT_EQ(0x1004u, s.npc);            // and no interrupt is entered
    EXPECT_TRUE(PPCTest::Logged(log.Errors(), "PowerPC entered an unemulated mode. Halting emulation until reset."));
    PPCSetIRQLine(0);
  }
}

TEST_F(System, MachineStateAndSegmentRegisters)
{
  s.msr = 0x2030;
  s.gpr[4] = 0x12345678;
  s.gpr[5] = 0xA0000000;   // SR 10 for the indirect forms
  s.gpr[6] = 0x87654321;
  // mtsr and mfsr name the segment register in the instruction, while mtsrin and mfsrin take it
  // from the top four bits of rB: 0xA0000000 >> 28 = 10. Each form is read back by its partner and
  // also checked in the state.
  Program(0x1000, { MFMSR(3), MTSR(3, 4), MFSR(7, 3), MTSRIN(6, 5), MFSRIN(8, 5), B(0) });
  PPCExecute(5);
  EXPECT_EQ(0x2030u, s.gpr[3]);
  EXPECT_EQ(0x12345678u, s.sr[3]);
  EXPECT_EQ(0x12345678u, s.gpr[7]);
  EXPECT_EQ(0x87654321u, s.sr[10]);
  EXPECT_EQ(0x87654321u, s.gpr[8]);
}

TEST_F(System, SprReadWriteMap)
{
  struct Case
  {
    unsigned spr;
    uint32_t *field;
  };
  // These registers must keep all 32 bits written, even XER with its reserved bits. PVR and IABR
  // are not in the table because they do not read back what was written; they are handled after
  // the loop.
  const Case cases[] = {
    { 1, &s.xer }, { 8, &s.lr }, { 9, &s.ctr }, { 18, &s.dsisr }, { 19, &s.dar }, { 25, &s.sdr1 },
    { 26, &s.srr0 }, { 27, &s.srr1 }, { 272, &s.sprg[0] }, { 275, &s.sprg[3] }, { 282, &s.ear },
    { 528, &s.ibat[0] }, { 529, &s.ibat[1] }, { 535, &s.ibat[7] }, { 536, &s.dbat[0] }, { 543, &s.dbat[7] },
    { 976, &s.dmiss }, { 977, &s.dcmp }, { 978, &s.hash1 }, { 979, &s.hash2 }, { 980, &s.imiss },
    { 981, &s.icmp }, { 982, &s.rpa }, { 1008, &s.hid0 }, { 1009, &s.hid1 }, { 1011, &s.spr1011 },
  };
  for (const auto &c : cases)
  {
    SCOPED_TRACE(c.spr);
    // The multiplier is odd, so every SPR number gives a different value, and its low half is the
    // number itself: SPR 8 gives 0xF1B80008. A write that lands in another register's field cannot
    // pass by coincidence.
    uint32_t value = 0x9E370001u * c.spr;
    s.gpr[3] = value;
    s.gpr[4] = 0;
    Program(0x1000, { MTSPR(c.spr, 3), MFSPR(4, c.spr), B(0) });
    PPCExecute(2);
    EXPECT_EQ(value, *c.field);
    EXPECT_EQ(value, s.gpr[4]);
    EXPECT_FALSE(s.halted);
  }

  // PVR ignores writes; IABR takes writes but cannot be read.
  uint32_t pvr = s.pvr;
  PPCWriteSPR(287, 0);
  EXPECT_EQ(pvr, PPCReadSPR(287));
  // Checked through the field, since mfspr of 1010 halts the core, as the next test shows.
  PPCWriteSPR(1010, 0xCAFE);
  EXPECT_EQ(0xCAFEu, s.iabr);
  EXPECT_FALSE(s.halted);
}

TEST_F(System, InvalidRegisterAccessesHalt)
{
  struct Case
  {
    const char *name;
    uint32_t word;
    uint32_t rdAfter;      // rD after the failed read
    const char *detail;    // the DebugLog line
    const char *error;     // the ErrorLog line
    const char *extra;     // an additional DebugLog line, or null
  };
  const char *readError = "PowerPC read from an invalid register. Halting emulation until reset.";
  // A failed mfspr still writes 0 to rD, whereas mftb with a bad number and the unimplemented
  // opcodes leave the 0x55 in place. Numbers 268 and 269 are valid for mftb only, and mfspr logs a
  // further line for them. The messages give the SPR in decimal and hex, so 268 appears with 10C.
  const Case cases[] = {
    { "mfspr TBL (read number)", MFSPR(3, 268), 0, "ppc: get_spr: unknown spr 268 (10C) !\n", readError, "ppc: get_spr: TBL_R\n" },
    { "mfspr TBU (read number)", MFSPR(3, 269), 0, "ppc: get_spr: unknown spr 269 (10D) !\n", readError, "ppc: get_spr: TBU_R\n" },
    { "mfspr IABR", MFSPR(3, 1010), 0, "ppc: get_spr: unknown spr 1010 (3F2) !\n", readError, nullptr },
    { "mfspr unknown", MFSPR(3, 1000), 0, "ppc: get_spr: unknown spr 1000 (3E8) !\n", readError, nullptr },
    { "mtspr unknown", MTSPR(1000, 3), 0x55, "ppc: set_spr: unknown spr 1000 (3E8) !\n",
      "PowerPC wrote to an invalid register. Halting emulation until reset.", nullptr },
    { "mftb invalid number", MFTB(3, 270), 0x55, "ppc: Invalid timebase register 270 at 00001000\n", readError, nullptr },
    { "eciwx", X(31, 3, 0, 0, 310), 0x55, "PowerPC encountered an unimplemented opcode 7C60026C at 00001000\n",
      "PowerPC hit an unimplemented instruction. Halting emulation until reset.", nullptr },
    { "ecowx", X(31, 3, 0, 0, 438), 0x55, "PowerPC encountered an unimplemented opcode 7C60036C at 00001000\n",
      "PowerPC hit an unimplemented instruction. Halting emulation until reset.", nullptr },
  };
  for (const auto &c : cases)
  {
    SCOPED_TRACE(c.name);
    PPCReset();
    s.msr = 0;
    log.Clear();
    s.gpr[3] = 0x55;
    RunOne(c.word);
    EXPECT_TRUE(s.halted);
    EXPECT_EQ(c.rdAfter, s.gpr[3]);
    EXPECT_TRUE(PPCTest::Logged(log.Debug(), c.detail));
    EXPECT_TRUE(PPCTest::Logged(log.Errors(), c.error));
    if (c.extra)
    {
      EXPECT_TRUE(PPCTest::Logged(log.Debug(), c.extra));
    }
    EXPECT_EQ(0, PPCExecute(10));   // stays halted
  }
}

TEST_F(System, InvalidInstructionsHalt)
{
  std::vector<uint32_t> words;
  // The primary opcode fills the top six bits, so 30 becomes 0x78000000. Opcode 0 is the all-zero
  // word, which means that running into cleared memory halts too.
  for (unsigned op : { 0, 1, 2, 4, 5, 6, 9, 22, 30, 56, 57, 58, 60, 61, 62 })
    words.push_back(op << 26);
  // Floating-point forms that must have FRC = 0.
  words.push_back(FA(63, 21, 1, 2, 3, 1));  // fadd
  words.push_back(FA(63, 20, 1, 2, 3, 4));  // fsub
  words.push_back(FA(63, 18, 1, 2, 3, 31)); // fdiv
  words.push_back(FA(63, 22, 1, 0, 3, 1));  // fsqrt
  words.push_back(FA(59, 24, 1, 0, 3, 1));  // fres
  words.push_back(FA(63, 26, 1, 0, 3, 1));  // frsqrte
  words.push_back(FA(59, 21, 1, 2, 3, 1));  // fadds
  // tlbld and tlbli are invalid here even though DMISS, DCMP, RPA and the other registers that
  // serve them can be read and written, as SprReadWriteMap checks.
  words.push_back(X(31, 0, 0, 4, 978));     // tlbld
  words.push_back(X(31, 0, 0, 4, 1010));    // tlbli
  words.push_back(XO(3, 4, 5, 75, 1, 0));   // mulhw has no OE form
  words.push_back(X(19, 0, 0, 0, 1));       // unused opcode-19 slot
  words.push_back(FA(59, 23, 1, 2, 3, 4));  // fsel has no single form
  for (uint32_t w : words)
  {
    SCOPED_TRACE(testing::Message() << std::hex << w);
    PPCReset();
    s.msr = 0;
    log.Clear();
    RunOne(w);
    EXPECT_TRUE(s.halted);
    char detail[96];
    // The line holds the instruction word, its address without padding and the next address padded
    // to eight digits; for word 0 it ends in "PC : 1000, 00001004".
    snprintf(detail, sizeof(detail), "ppc: Invalid opcode %08X PC : %X, %08X\n", w, 0x1000, 0x1004);
    EXPECT_TRUE(PPCTest::Logged(log.Debug(), detail));
    EXPECT_TRUE(PPCTest::Logged(log.Errors(), "PowerPC hit an invalid instruction. Halting emulation until reset."));
    EXPECT_EQ(0x1004u, s.npc);   // no program exception
  }
}

TEST_F(System, NoOperationGroupChangesNothing)
{
  // In order: sync, isync, eieio, dcbf, dcbi, dcbst, dcbt, dcbtst, dcbz, dcba, icbi, tlbia, tlbie
  // and tlbsync. Each must only step npc forward.
  const uint32_t words[] = {
    X(31, 0, 0, 0, 598), X(19, 0, 0, 0, 150), X(31, 0, 0, 0, 854), X(31, 0, 3, 4, 86), X(31, 0, 3, 4, 470),
    X(31, 0, 3, 4, 54), X(31, 0, 3, 4, 278), X(31, 0, 3, 4, 246), DCBZ(3, 4), X(31, 0, 3, 4, 758),
    X(31, 0, 3, 4, 982), X(31, 0, 0, 0, 370), X(31, 0, 0, 4, 306), X(31, 0, 0, 0, 566),
  };
  for (uint32_t a = 0x4000; a < 0x4040; a += 4)
    ram.SetWord(a, 0xA5A5A5A5);
  // r3 + r4 is 0x4010, inside the filled range, and its 32-byte cache line is 0x4000 to 0x401F. A
  // dcbz or dcba that cleared the line would show in the final check.
  s.gpr[3] = 0x4000;
  s.gpr[4] = 0x10;
  for (uint32_t w : words)
  {
    SCOPED_TRACE(testing::Message() << std::hex << w);
    std::array<uint32_t, 32> gpr;
    std::memcpy(gpr.data(), s.gpr, sizeof(s.gpr));
    RunOne(w);
    EXPECT_FALSE(s.halted);
    EXPECT_EQ(0x1004u, s.npc);
    EXPECT_EQ(0, std::memcmp(gpr.data(), s.gpr, sizeof(s.gpr)));
  }
  for (uint32_t a = 0x4000; a < 0x4040; a += 4)
    EXPECT_EQ(0xA5A5A5A5u, ram.Word(a)) << std::hex << a;   // dcbz leaves memory alone
}

namespace
{
  // Owns one file name in the temporary directory and removes the file on destruction.
  class TempFile
  {
  public:
    TempFile()
    {
      std::string pattern = (std::filesystem::temp_directory_path() / "ppc-state-XXXXXX").string();
      // mkstemp replaces the X characters in place and creates the file, which reserves the name.
      // The descriptor is closed at once because CStateFile and the streams open the file by path.
      int fd = mkstemp(pattern.data());
      if (fd >= 0)
        close(fd);
      path = pattern;
    }
    ~TempFile()
    {
      // The error_code overload does not throw, which matters in a destructor.
      std::error_code ec;
      std::filesystem::remove(path, ec);
    }
    // A copy would remove the file while the other object still uses it.
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;
    std::string path;
  };

  // A program that keeps every kind of state moving: integer and floating-point
  // arithmetic, memory, CR, CTR, LR, XER, the timebase and the decrementer.
  std::vector<uint32_t> BusyProgram()
  {
    // The loop never ends: bgt at 0x103C minus 0x30 and b at 0x1040 minus 0x34 both reach 0x100C.
    // mcrxr moves SO, OV and CA into CR0, so bgt is taken when OV was set, and the path depends on
    // saved XER state. lwzu advances r10 by 4 each pass, so the stores move up through memory.
    return {
      LI(3, 0), LI(4, 1), ADDIS(10, 0, 0x0001),        // r10 = 0x10000 (data)
      // loop (0x100C):
      ADD(3, 3, 4, 1, 1), MULLW(5, 3, 4), ADDIC(4, 4, 3), STW(5, 10, 0), LWZU(6, 10, 4),
      FA(63, 21, 1, 1, 2), STFD(1, 10, 8), LFD(3, 10, 8), MFTB(7, 268), MFSPR(8, 22), MTSPR(9, 4),
      X(31, 0, 0, 0, 512),                               // mcrxr cr0
      BC(12, 1, -0x30),                                  // bgt back to loop
      B(-0x34),
    };
  }

  // The defaulted comparison covers every member listed here. tbRemainder, remaining and
  // sliceLength are not among them, so tests that care about those check them separately.
  struct Snapshot
  {
    std::array<uint32_t, 32> gpr;
    std::array<uint64_t, 32> fpr;
    uint32_t cr, xer, lr, ctr, npc, msr, fpscr, dec, srr0;
    uint64_t tb, total;
    bool operator==(const Snapshot &) const = default;
  };

  Snapshot Take()
  {
    Snapshot sn;
    PPCCoreState &s = ppcState;
    std::memcpy(sn.gpr.data(), s.gpr, sizeof(s.gpr));
    std::memcpy(sn.fpr.data(), s.fpr, sizeof(s.fpr));
    // The core keeps CR as separate fields; GetCR joins them into one word.
    sn.cr = GetCR();
    sn.xer = s.xer;
    sn.lr = s.lr;
    sn.ctr = s.ctr;
    sn.npc = s.npc;
    sn.msr = s.msr;
    sn.fpscr = s.fpscr;
    sn.dec = s.dec;
    sn.srr0 = s.srr0;
    sn.tb = s.tb;
    sn.total = PPCGetTotalCycles();
    return sn;
  }
}

TEST_F(System, SaveLoadAndRunAgain)
{
  ram.Load(0x1000, BusyProgram());
  // The decrementer handler: it copies SRR0 to r20, counts runs in r21, reloads the decrementer
  // with 0x100 and returns. It uses only r20 to r22, which BusyProgram never touches.
  ram.Load(0x900, { MFSPR(20, 26), ADDI(21, 21, 1), LI(22, 0x100), MTSPR(22, 22), RFI() });
  s.npc = 0x1000;
  s.msr = MSR_EE;
  s.fpr[2] = 0x3FF0000000000000ull;   // 1.0
  PPCSetTimebaseDivisor(3);
  // 0x80 ticks of 3 cycles are 384 cycles, so the first decrementer interrupt falls within the 997
  // cycles before the save. The reload of 0x100 ticks, 768 cycles, puts more of them in the part
  // that is run twice.
  PPCWriteSPR(22, 0x80);
  s.sr[5] = 0x55;
  s.sprg[2] = 0x77;
  s.ibat[3] = 0x123;
  PPCExecute(997);

  TempFile file;
  {
    CStateFile state;
    ASSERT_EQ(OK, state.Create(file.path, "Test", "first block"));
    PPCSaveState(&state);
    ASSERT_EQ(OK, state.Close());
  }
  // The state block holds the core only, so memory has to be kept and restored by the test.
  PPCTest::CFlatRAMBus savedRam = ram;

  PPCExecute(1500);
  PPCExecute(777);
  Snapshot expected = Take();
  EXPECT_GT(s.gpr[21], 0u);   // the decrementer handler ran

  // Scramble, put memory back, load and run the same slices again.
  std::memset(s.gpr, 0x5A, sizeof(s.gpr));
  std::memset(s.fpr, 0x5A, sizeof(s.fpr));
  s.tb = 0;
  s.dec = 0;
  s.npc = 0;
  // The assignment bypasses SetByte and so invalidates no decoded code. The program and handler
  // words are equal in both images; only data from 0x10000 up differs.
  ram = savedRam;
  {
    CStateFile state;
    ASSERT_EQ(OK, state.Load(file.path));
    ASSERT_EQ(OK, PPCLoadState(&state));
  }
  EXPECT_EQ(0x55u, s.sr[5]);
  EXPECT_EQ(0x77u, s.sprg[2]);
  EXPECT_EQ(0x123u, s.ibat[3]);
  PPCExecute(1500);
  PPCExecute(777);
  EXPECT_TRUE(expected == Take());
}

TEST_F(System, StateBlockLayout)
{
  for (int i = 0; i < 32; i++)
  {
    s.gpr[i] = 0x01010101u * i;
    s.fpr[i] = 0x0102030405060708ull + i;
  }
  s.cia = 0x1234;
  s.npc = 0x1238;
  s.cr[0] = 8;
  s.cr[7] = 3;
  s.tb = 0x1122334455667788ull;
  s.dec = 0xCAFEBABE;
  s.tbRemainder = 3;
  s.fpscr = 0x000000F8;
  s.sr[15] = 0xFEEDFACE;
  s.iabr = 0x4242;
  s.reserved = 1;
  s.reservedAddress = 0x8888;
  s.totalCycles = 0x100000002ull;

  TempFile file;
  {
    CStateFile state;
    ASSERT_EQ(OK, state.Create(file.path, "Test", ""));
    PPCSaveState(&state);
    ASSERT_EQ(OK, state.Close());
  }
  CStateFile state;
  ASSERT_EQ(OK, state.Load(file.path));
  ASSERT_EQ(OK, state.FindBlock("PowerPC"));
  // One byte larger than the block, so a block that had grown would return 785 from Read.
  std::array<uint8_t, 785> d{};
  ASSERT_EQ(784u, state.Read(d.data(), 785));   // exactly 784 bytes

  // Assembles the values byte by byte, so the check fixes little-endian order in the file whatever
  // the host's order. 64-bit values have their low word first.
  auto u32 = [&](size_t o) { return (uint32_t)d[o] | (uint32_t)d[o + 1] << 8 | (uint32_t)d[o + 2] << 16 | (uint32_t)d[o + 3] << 24; };
  auto u64 = [&](size_t o) { return (uint64_t)u32(o) | (uint64_t)u32(o + 4) << 32; };
  EXPECT_EQ(0x100000002ull, u64(8));
  EXPECT_EQ(0x1F1F1F1Fu, u32(16 + 31 * 4));
  EXPECT_EQ(0x1234u, u32(144));
  EXPECT_EQ(0x1238u, u32(148));
  EXPECT_EQ(8u, d[168]);
  EXPECT_EQ(3u, d[175]);
  EXPECT_EQ(s.pvr, u32(176));
  EXPECT_EQ(s.hid1, u32(200));
  EXPECT_EQ(0x4242u, u32(388));
  EXPECT_EQ(1u, u32(432));
  EXPECT_EQ(0x8888u, u32(436));
  // The fields are packed without padding: 444 is not a multiple of 8.
  EXPECT_EQ(0x1122334455667788ull, u64(444));
  EXPECT_EQ(0xCAFEBABEu, u32(452));
  EXPECT_EQ(3u, u32(456));
  EXPECT_EQ(0xF8u, u32(460));
  EXPECT_EQ(0x0102030405060708ull, u64(464));
  EXPECT_EQ(0x0102030405060708ull + 31, u64(464 + 31 * 8));
  // The segment registers close the block: the 32 FPRs end at 464 + 256 = 720, and 16 words more
  // give 784.
  EXPECT_EQ(0xFEEDFACEu, u32(720 + 15 * 4));
}

TEST_F(System, LoadWithoutAUsableBlockChangesNothing)
{
  TempFile missing, shortBlock;
  {
    CStateFile state;
    ASSERT_EQ(OK, state.Create(missing.path, "Test", ""));
    state.NewBlock("Other", "");
    state.Write("data");
    ASSERT_EQ(OK, state.Close());
  }
  {
    CStateFile state;
    ASSERT_EQ(OK, state.Create(shortBlock.path, "Test", ""));
    state.NewBlock("PowerPC", "");
    uint8_t bytes[100] = { 1, 2, 3 };
    state.Write(bytes, sizeof(bytes));
    ASSERT_EQ(OK, state.Close());
  }
  for (const std::string *path : { &missing.path, &shortBlock.path })
  {
    log.Clear();
    // r0 lies at offset 16, within the 100 bytes of the short block, where the file has zeros. A
    // loader that filled in registers before noticing the missing data would change it.
    s.gpr[0] = 0xAAAA;
    s.npc = 0x1000;
    CStateFile state;
    ASSERT_EQ(OK, state.Load(*path));
    EXPECT_EQ(FAIL, PPCLoadState(&state));
    EXPECT_TRUE(PPCTest::Logged(log.Errors(), "Unable to load PowerPC state. Save state file is corrupt."));
    EXPECT_EQ(0xAAAAu, s.gpr[0]);
    EXPECT_EQ(0x1000u, s.npc);
  }
}

namespace
{
  std::vector<uint8_t> ReadFileBytes(const std::string &path)
  {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  void WriteFileBytes(const std::string &path, const std::vector<uint8_t> &bytes)
  {
    // The temporary stream is closed at the end of the statement, so the bytes are in the file
    // before anyone opens it again.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), (std::streamsize)bytes.size());
  }

  uint32_t LE32(const std::vector<uint8_t> &b, size_t o)
  {
    return (uint32_t)b[o] | (uint32_t)b[o + 1] << 8 | (uint32_t)b[o + 2] << 16 | (uint32_t)b[o + 3] << 24;
  }

  // Offset of the data of the second block (the first is the file's own).
  size_t SecondBlockData(const std::vector<uint8_t> &b)
  {
    // The first word of the file gives the offset of the second block. That block starts with
    // three words, the last two being the lengths of the variable parts that stand before the
    // data.
    size_t start = LE32(b, 0);
    return start + 12 + LE32(b, start + 4) + LE32(b, start + 8);
  }
}

// A block whose timing counters the core cannot have written is refused with
// a message naming the field; the core keeps its state and runs on exactly as
// if no load had been tried. Accepted, the values would overflow the signed
// slice arithmetic (caught by the sanitizer build).
TEST_F(System, LoadRefusesTimingCountersOutOfRange)
{
  ram.Load(0x1000, BusyProgram());
  ram.Load(0x900, { MFSPR(20, 26), ADDI(21, 21, 1), LI(22, 0x100), MTSPR(22, 22), RFI() });
  s.npc = 0x1000;
  s.msr = MSR_EE;
  PPCSetTimebaseDivisor(3);
  PPCWriteSPR(22, 0x80);
  PPCExecute(997);

  TempFile good, bad;
  {
    CStateFile state;
    ASSERT_EQ(OK, state.Create(good.path, "Test", "first block"));
    PPCSaveState(&state);
    ASSERT_EQ(OK, state.Close());
  }
  const std::vector<uint8_t> goodBytes = ReadFileBytes(good.path);
  const size_t data = SecondBlockData(goodBytes);
  // Confirms the offset arithmetic: the core's 784 bytes must run exactly to the end of the file,
  // or the patches below would hit other fields.
  ASSERT_EQ(data + 784, goodBytes.size());
  const PPCTest::CFlatRAMBus savedRam = ram;

  auto loadGood = [&] {
    ram = savedRam;
    CStateFile state;
    ASSERT_EQ(OK, state.Load(good.path));
    ASSERT_EQ(OK, PPCLoadState(&state));
  };
  // The reference run starts from a loaded state, like each case below, so both sides of the
  // comparison have the same starting point.
  loadGood();
  PPCExecute(1500);
  PPCExecute(777);
  const Snapshot expected = Take();

  constexpr int32_t kMin = INT32_MIN, kMax = INT32_MAX;
  struct Case
  {
    const char *field;
    size_t offset;
    int32_t value;
    const char *message;
  };
  // The upper limit of the remaining cycles is the slice length in the same block, which is 0 in
  // the good file; hence "0 to 0". The remainder must stay below 2147483647, one less than the
  // limit of the slice length.
  const Case cases[] = {
    { "remaining", 0, kMin, "remaining cycles is -2147483648, outside 0 to 0." },
    { "remaining", 0, -1, "remaining cycles is -1, outside 0 to 0." },
    { "remaining", 0, kMax, "remaining cycles is 2147483647, outside 0 to 0." },
    { "slice length", 4, kMin, "slice length is -2147483648, outside 0 to 2147483647." },
    { "slice length", 4, -1, "slice length is -1, outside 0 to 2147483647." },
    { "timebase remainder", 456, kMin, "timebase remainder is -2147483648, outside 0 to 2147483646." },
    { "timebase remainder", 456, -1, "timebase remainder is -1, outside 0 to 2147483646." },
    { "timebase remainder", 456, kMax, "timebase remainder is 2147483647, outside 0 to 2147483646." },
  };
  for (const Case &c : cases)
  {
    SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.value));
    std::vector<uint8_t> bytes = goodBytes;
    // Stores the value low byte first, as the block does: -1 becomes FF FF FF FF and INT32_MIN
    // becomes 00 00 00 80.
    for (int i = 0; i < 4; i++)
      bytes[data + c.offset + i] = (uint8_t)((uint32_t)c.value >> (8 * i));
    // Change a register too: a refused block must not load any part of itself.
    bytes[data + 16] ^= 0xFF;
    WriteFileBytes(bad.path, bytes);

    // The previous case ran the core on, so state and memory go back to the good save before the
    // refused load is tried.
    loadGood();
    const Snapshot before = Take();
    const int32_t remainder = s.tbRemainder;
    log.Clear();
    {
      CStateFile state;
      ASSERT_EQ(OK, state.Load(bad.path));
      EXPECT_EQ(FAIL, PPCLoadState(&state));
    }
    EXPECT_TRUE(log.Debug().empty());
    EXPECT_TRUE(log.Info().empty());
    ASSERT_EQ(1u, log.Errors().size());
    EXPECT_EQ(std::string("Unable to load PowerPC state. Save state file is corrupt: ") + c.message,
              log.Errors()[0]);
    EXPECT_TRUE(before == Take());
    EXPECT_EQ(remainder, s.tbRemainder);
    EXPECT_EQ(0, s.remaining);
    EXPECT_EQ(0, s.sliceLength);

    PPCExecute(1500);
    PPCExecute(777);
    EXPECT_TRUE(expected == Take());
  }

  // The largest values the core can write still load, and the next slices
  // stay inside 32 bits.
  struct Edge
  {
    const char *what;
    int32_t remaining, sliceLength, tbRemainder;
  };
  // 2147483647 remaining cycles are accepted here because the slice length is raised with them. In
  // the other row, 2147483646 plus a slice of 1500 would pass the int32 range, so a plain sum
  // would overflow.
  const Edge edges[] = {
    { "largest remainder", 0, 0, kMax - 1 },
    { "largest slice", kMax, kMax, 0 },
  };
  for (const Edge &e : edges)
  {
    SCOPED_TRACE(e.what);
    std::vector<uint8_t> bytes = goodBytes;
    for (auto [offset, value] : { std::pair<size_t, int32_t>{ 0, e.remaining }, { 4, e.sliceLength }, { 456, e.tbRemainder } })
    {
      for (int i = 0; i < 4; i++)
        bytes[data + offset + i] = (uint8_t)((uint32_t)value >> (8 * i));
    }
    WriteFileBytes(bad.path, bytes);
    // Only memory is restored here; the core state has to come from the patched file.
    ram = savedRam;
    log.Clear();
    {
      CStateFile state;
      ASSERT_EQ(OK, state.Load(bad.path));
      ASSERT_EQ(OK, PPCLoadState(&state));
    }
    EXPECT_TRUE(log.Debug().empty() && log.Info().empty() && log.Errors().empty());
    EXPECT_EQ(e.tbRemainder, s.tbRemainder);
    PPCExecute(1500);
    PPCExecute(777);
    EXPECT_FALSE(s.halted);
    // With a divisor of 3, a settled remainder is 0, 1 or 2, so even the huge loaded one must have
    // been worked off.
    EXPECT_GE(s.tbRemainder, 0);
    EXPECT_LT(s.tbRemainder, 3);
  }
}

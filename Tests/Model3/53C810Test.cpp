// The 53C810: registers, starting SCRIPTS, memory moves and interrupt
// instructions over a fake bus, the instruction cap, moves onto its own
// registers, PCI configuration reads and the "53C810" state block.

#include "Model3/53C810.h"

#include "Model3/IRQ.h"
#include "Model3/SystemDevicesTestSupport.h"
#include "Util/RecordingLogger.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace SystemDevicesTest;

namespace
{
  // The interrupt passed to the controller. The IRQ controller lets this one through whatever its
  // enable mask says, which the interrupt test relies on.
  constexpr uint32_t kIRQBit = 0x100;
  // Lies above the 0x10000 used for the fake bus's memory, so program and data addresses never hit
  // the registers by accident.
  constexpr uint32_t kRegisterWindow = 0x20000;  // the controller's registers on the fake bus

  // Byte offsets of the registers. Wider ones take up the following bytes: DBC covers 0x24 to
  // 0x26, and DCMD sits right behind it at 0x27.
  enum Reg : uint32_t
  {
    DSTAT = 0x0C, ISTAT = 0x14, TEMP = 0x1C, DBC = 0x24, DCMD = 0x27, DSP = 0x2C, DSPS = 0x30,
    DMODE = 0x38, DIEN = 0x39, DCNTL = 0x3B,
  };

  // A controller wired to a fake bus and a recording interrupt line. Its registers are also mapped
  // onto that bus, so a SCRIPTS program can write to the chip that is running it. Tests place a
  // program with Move and Int, start it through DSP or DCNTL, and read back memory, registers and
  // line calls.
  class Scsi : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      irq.Reset();
      // Init hands over the bus and the interrupt controller before the reset; without a bus no
      // program runs.
      scsi.Init(&bus, &irq, kIRQBit);
      scsi.Reset();
      bus.window.base = kRegisterWindow;
      bus.window.size = 0x60;
      // Accesses inside the window reach the controller as offsets from its base, the same numbers
      // the tests use for direct access.
      bus.window.read = [this](uint32_t r) { return scsi.ReadRegister(r); };
      bus.window.write = [this](uint32_t r, uint8_t v) { scsi.WriteRegister(r, v); };
    }

    // A 32-bit register, byte k being bits 8k to 8k + 7.
    void Write32(uint32_t reg, uint32_t value)
    {
      // The lowest byte goes first and the highest last. For DSP this matters: the last byte
      // starts the program unless manual start is set.
      for (uint32_t k = 0; k < 4; k++)
        scsi.WriteRegister(reg + k, uint8_t(value >> (8 * k)));
    }
    // Puts the bytes together in the same order as Write32.
    uint32_t Read32(uint32_t reg)
    {
      uint32_t v = 0;
      for (uint32_t k = 0; k < 4; k++)
        v |= uint32_t(scsi.ReadRegister(reg + k)) << (8 * k);
      return v;
    }
    // Drops the top byte, which for DBC belongs to DCMD: after a finished move the four bytes read
    // 0xC0000000 and the count is 0.
    uint32_t Read24(uint32_t reg) { return Read32(reg) & 0xFFFFFF; }

    // SCRIPTS instructions, returning the address after them.
    uint32_t Move(uint32_t at, uint32_t count, uint32_t src, uint32_t dest)
    {
      // The top byte 0xC0 selects a memory move and the low 24 bits give the byte count. With the
      // source and destination words the instruction is 12 bytes long.
      bus.PutScript32(at, 0xC0000000 | count);
      bus.PutScript32(at + 4, src);
      bus.PutScript32(at + 8, dest);
      return at + 12;
    }
    // An interrupt instruction takes 8 bytes. Its second word turns up in DSPS when it runs, so a
    // test can recognise which one stopped the program.
    uint32_t Int(uint32_t at, uint32_t word0 = 0x98080000, uint32_t word1 = 0x1234)
    {
      bus.PutScript32(at, word0);
      bus.PutScript32(at + 4, word1);
      return at + 8;
    }

    // The controller is declared last because it is given pointers to the bus and the IRQ
    // controller, which therefore outlive it.
    CFakeBus bus{ 0x10000 };
    CRecordingLine line;
    CIRQController irq{ &line };
    C53C810 scsi;
  };
}

TEST_F(Scsi, ResetValues)
{
  scsi.WriteRegister(DMODE, 0x01);  // manual start: writing DSP runs nothing
  for (uint32_t r = 0; r < 0x60; r++)
  {
    // Leaving DMODE alone keeps manual start on while the loop crosses DSP. DCNTL receives 0x5A,
    // which has the start bit 0x04 clear, so that write starts nothing either.
    if (r != DMODE)
      scsi.WriteRegister(r, 0x5A);
  }
  EXPECT_EQ(0, bus.reads);
  scsi.Reset();
  // Registers that do not reset to zero; those not listed must read 0.
  const std::pair<uint32_t, uint8_t> nonZero[] = {
    { 0x00, 0xC0 }, { 0x0C, 0x80 }, { 0x0F, 0x02 }, { 0x18, 0xFF }, { 0x19, 0xF0 }, { 0x1A, 0x01 },
    { 0x46, 0x60 }, { 0x47, 0x0F }, { 0x4C, 0x03 },
  };
  for (uint32_t r = 0; r < 0x60; r++)
  {
    uint8_t expected = 0;
    for (auto [reg, value] : nonZero)
      expected = reg == r ? value : expected;
    EXPECT_EQ(expected, scsi.ReadRegister(r)) << std::hex << r;
  }
}

TEST_F(Scsi, LiveRegistersReadBack)
{
  scsi.WriteRegister(DMODE, 0x01);  // manual start: DSP writes run nothing
  struct Live { uint32_t reg; int bytes; };
  // Each row gives a register and its width in bytes. The values differ from byte to byte, for
  // example 2D, 3E, 4F, 60 for TEMP, so swapped or shared bytes would be noticed.
  const Live cases[] = {
    { TEMP, 4 }, { DBC, 3 }, { DCMD, 1 }, { DSP, 4 }, { DSPS, 4 }, { DIEN, 1 }, { ISTAT, 1 },
  };
  for (const Live &c : cases)
  {
    for (int k = 0; k < c.bytes; k++)
      scsi.WriteRegister(c.reg + k, uint8_t(0x11 * (k + 1) + c.reg));
    for (int k = 0; k < c.bytes; k++)
      EXPECT_EQ(uint8_t(0x11 * (k + 1) + c.reg), scsi.ReadRegister(c.reg + k)) << std::hex << c.reg + k;
  }
  EXPECT_EQ(0x01, scsi.ReadRegister(DMODE));
  // Bit 0x80 is not the start bit, so this only stores the value.
  scsi.WriteRegister(DCNTL, 0x80);
  EXPECT_EQ(0x80, scsi.ReadRegister(DCNTL));
  // Plain registers keep what was written.
  scsi.WriteRegister(0x50, 0x77);
  EXPECT_EQ(0x77, scsi.ReadRegister(0x50));
  EXPECT_EQ(0, bus.reads);
}

TEST_F(Scsi, InvalidRegisters)
{
  ScopedRecordingLogger log;
  // 0x60 is the first offset past the registers. Such a write is dropped and such a read gives 0,
  // each with an error in the log.
  scsi.WriteRegister(0x60, 1);
  EXPECT_EQ(0, scsi.ReadRegister(0x60));
  EXPECT_EQ(0, scsi.ReadRegister(0xFFFFFFFF));
  EXPECT_EQ((std::vector<std::string>{ "Write to invalid 53C810 register (60).", "Read from invalid 53C810 register (60).",
                                       "Read from invalid 53C810 register (FFFFFFFF)." }),
            log->errors);
}

TEST_F(Scsi, StartsAfterTheLastDSPByte)
{
  uint32_t end = Move(0x100, 4, 0x800, 0x900);
  Int(end);
  bus.Put32(0x800, 0xCAFEF00D);

  // Writes 0x00000100 lowest byte first. The program must not run at the half-written address
  // after the third byte, although that already equals the final one.
  scsi.WriteRegister(DSP + 0, 0x00);
  scsi.WriteRegister(DSP + 1, 0x01);
  scsi.WriteRegister(DSP + 2, 0x00);
  EXPECT_EQ(0, bus.reads) << "ran before DSP's last byte";
  scsi.WriteRegister(DSP + 3, 0x00);
  EXPECT_EQ(0xCAFEF00Du, bus.Read32(0x900));
  EXPECT_EQ(end, Read32(DSP)) << "stopped at the interrupt instruction";
}

TEST_F(Scsi, ManualStartWaitsForDCNTL)
{
  Int(Move(0x100, 4, 0x800, 0x900));
  bus.Put32(0x800, 0x01020304);
  scsi.WriteRegister(DMODE, 0x01);
  Write32(DSP, 0x100);
  EXPECT_EQ(0, bus.reads);
  // In manual start mode neither the complete DSP nor other DCNTL bits start the program; only bit
  // 0x04 does, as the write further down shows.
  scsi.WriteRegister(DCNTL, 0x80);  // no start bit
  EXPECT_EQ(0, bus.reads);
  scsi.WriteRegister(DCNTL, 0x04);
  EXPECT_EQ(0x01020304u, bus.Read32(0x900));
}

TEST_F(Scsi, MoveOfTenBytes)
{
  // Two bytes more than the move copies, so that an overrun would leave a nonzero byte behind the
  // destination.
  for (uint32_t i = 0; i < 12; i++)
    bus.mem[0x800 + i] = uint8_t(0xA0 + i);
  Move(0x100, 10, 0x800, 0x901);
  scsi.WriteRegister(DMODE, 0x01);
  Write32(DSP, 0x100);
  // 0x14 combines the start bit 0x04 with single step 0x10. Without the step the run would go on
  // into memory that holds no program.
  scsi.WriteRegister(DCNTL, 0x14);  // single step: exactly this instruction
  // Ten bytes are copied as two 32-bit writes and then two single bytes, even though the
  // destination 0x901 is not aligned.
  EXPECT_EQ(2, bus.writes32);
  EXPECT_EQ(2, bus.writes8);
  for (uint32_t i = 0; i < 10; i++)
    EXPECT_EQ(0xA0 + i, bus.mem[0x901 + i]) << i;
  EXPECT_EQ(0, bus.mem[0x901 + 10]);
  // Both addresses end up just past the copied data: 0x800 + 10 = 0x80A and 0x901 + 10 = 0x90B.
  EXPECT_EQ(0x80Au, Read32(DSPS));
  EXPECT_EQ(0x90Bu, Read32(TEMP));
  EXPECT_EQ(0u, Read24(DBC));
  EXPECT_EQ(0xC0, scsi.ReadRegister(DCMD));
  EXPECT_EQ(0x10Cu, Read32(DSP));
}

TEST_F(Scsi, MoveThenInterruptRaisesAndDSTATAcknowledges)
{
  uint32_t intAt = Move(0x100, 8, 0x800, 0x900);
  Int(intAt, 0x98080000, 0xBEEF);
  // Bit 0x04 in DIEN lets the interrupt instruction reach the line. It is set before DSP because
  // writing DSP runs the whole program at once.
  scsi.WriteRegister(DIEN, 0x04);
  irq.WriteEnableMask(0x00);  // 0x100 needs no enable
  Write32(DSP, 0x100);

  EXPECT_EQ(std::vector<int>{ 1 }, line.calls);
  EXPECT_EQ(0x01, scsi.ReadRegister(ISTAT));
  EXPECT_EQ(intAt, Read32(DSP)) << "DSP is not advanced by the interrupt";
  EXPECT_EQ(0xBEEFu, Read32(DSPS));
  // Reading DSTAT acknowledges the interrupt: ISTAT clears and the line drops. ISTAT and the line
  // therefore have to be checked before this read.
  EXPECT_EQ(0x84, scsi.ReadRegister(DSTAT));
  EXPECT_EQ(0x00, scsi.ReadRegister(ISTAT));
  EXPECT_EQ((std::vector<int>{ 1, 0 }), line.calls);
  EXPECT_EQ(0x84, scsi.ReadRegister(DSTAT)) << "the interrupt-received bit stays";

  // Halted: the start bit alone runs nothing until DSP is written again.
  int reads = bus.reads;
  // The read count stays the same, so not even an instruction is fetched.
  scsi.WriteRegister(DCNTL, 0x04);
  EXPECT_EQ(reads, bus.reads);
}

TEST_F(Scsi, InterruptWithoutEnableDoesNotAssert)
{
  // DIEN is zero after the reset. The interrupt is still recorded in ISTAT and DSTAT, but the line
  // is never touched.
  Int(0x100);
  Write32(DSP, 0x100);
  EXPECT_TRUE(line.calls.empty());
  EXPECT_EQ(0x01, scsi.ReadRegister(ISTAT));
  EXPECT_EQ(0x84, scsi.ReadRegister(DSTAT));
}

TEST_F(Scsi, RunStopsAtTheCap)
{
  uint32_t at = 0x100;
  // 200 moves are twice what one run executes. Each does a single 32-bit write, so the write
  // counter equals the number of moves executed.
  for (int i = 0; i < 200; i++)
    at = Move(at, 4, 0x800, 0x900);
  Int(at);
  Write32(DSP, 0x100);
  EXPECT_EQ(100, bus.writes32);
  EXPECT_EQ(0x100u + 100 * 12, Read32(DSP));
  // A run that ended at the cap is not halted, so the start bit resumes it at DSP. The second run
  // does the other 100 moves, and the third meets only the interrupt instruction.
  scsi.WriteRegister(DCNTL, 0x04);
  EXPECT_EQ(200, bus.writes32);
  scsi.WriteRegister(DCNTL, 0x04);
  EXPECT_EQ(200, bus.writes32);
  EXPECT_EQ(at, Read32(DSP));
  EXPECT_EQ(0x84, scsi.ReadRegister(DSTAT));
}

TEST_F(Scsi, StoppingInstructions)
{
  struct Stop { uint32_t word0; const char *message; };
  // The first three words are not recognised as instructions, and the last is recognised but not
  // emulated. All of them stop the run with DSP still at 0x100.
  const Stop cases[] = {
    { 0x00000000, "53C810 encountered an unrecognized instruction (00000000, DSP=00000100)\n!" },
    { 0x40123456, "53C810 encountered an unrecognized instruction (40123456, DSP=00000100)\n!" },
    { 0xE0000004, "53C810 encountered an unrecognized instruction (E0000004, DSP=00000100)\n!" },
    { 0x98180000, "53C810 INTFLY instruction not emulated!" },
  };
  for (const Stop &c : cases)
  {
    ScopedRecordingLogger log;
    // Lifts the halt left by the previous case and restores automatic start.
    scsi.Reset();
    bus.writes32 = 0;
    bus.PutScript32(0x100, c.word0);
    // A valid move 8 bytes further on; it would write to memory if the run skipped the bad
    // instruction and carried on.
    Move(0x108, 4, 0x800, 0x900);
    Write32(DSP, 0x100);
    EXPECT_EQ(std::vector<std::string>{ c.message }, log->errors);
    EXPECT_EQ(0, bus.writes32) << "ran on after " << c.message;
    EXPECT_EQ(0x100u, Read32(DSP));
  }
}

TEST_F(Scsi, SingleStep)
{
  ScopedRecordingLogger log;
  uint32_t second = Move(0x100, 4, 0x800, 0x900);
  Move(second, 4, 0x800, 0x904);
  scsi.WriteRegister(DMODE, 0x01);
  // Bit 0x08 enables the single-step interrupt, as bit 0x04 does for the interrupt instruction.
  scsi.WriteRegister(DIEN, 0x08);
  Write32(DSP, 0x100);
  scsi.WriteRegister(DCNTL, 0x14);
  EXPECT_EQ(1, bus.writes32);
  EXPECT_EQ(second, Read32(DSP));
  EXPECT_EQ(0x01, scsi.ReadRegister(ISTAT));
  EXPECT_EQ(std::vector<int>{ 1 }, line.calls);
  EXPECT_EQ(1, std::count(log->debug.begin(), log->debug.end(), "53C810: Asserted IRQ\n"));
  // 0x80 is the value after a reset and 0x08 marks the single step. Unlike the interrupt-received
  // bit 0x04, this one goes away when read.
  EXPECT_EQ(0x88, scsi.ReadRegister(DSTAT));
  EXPECT_EQ(0x80, scsi.ReadRegister(DSTAT)) << "reading clears the single-step bit";
  EXPECT_EQ((std::vector<int>{ 1, 0, 0 }), line.calls) << "every DSTAT read deasserts";
}

// A move onto the controller's own DSP restarts SCRIPTS from inside the run:
// the write lands, but no run starts inside the one in progress, and the
// program loop that results ends at the cap.
TEST_F(Scsi, MoveOntoOwnRegistersDoesNotReenter)
{
  // DSP = 0xF4 written by the move, then advanced by 12 back onto the move.
  Move(0x100, 4, 0x800, kRegisterWindow + DSP);
  // Only the first byte is set, and it lands on DSP's lowest byte. The other three are zero,
  // giving 0x000000F4, and 0xF4 + 12 = 0x100.
  bus.mem[0x800] = 0xF4;
  Write32(DSP, 0x100);
  // Each pass of the loop is one move with one 32-bit write. A nested run would push the count
  // past the cap.
  EXPECT_EQ(C53C810::kMaxInstructionsPerRun, bus.writes32);
  EXPECT_EQ(0x100u, Read32(DSP));

  // A move onto DCNTL with the start bit likewise starts nothing nested.
  bus.writes32 = 0;
  // The destination starts three bytes below DCNTL, at DMODE, so the last byte of the value, 0x04,
  // falls on DCNTL and the registers before it get zero.
  uint32_t next = Move(0x200, 4, 0x804, kRegisterWindow + DCNTL - 3);
  Int(next);
  bus.Put32(0x804, 0x00000004);
  Write32(DSP, 0x200);
  EXPECT_EQ(1, bus.writes32);
  EXPECT_EQ(0x04, scsi.ReadRegister(DCNTL));
  EXPECT_EQ(next, Read32(DSP));
}

TEST_F(Scsi, PCIConfiguration)
{
  ScopedRecordingLogger log;
  struct Read { uint32_t reg, bits, offset, value; };
  // The narrower reads pick bytes out of the 32-bit value 00 10 01 00: offset 1 gives 10 01, and
  // offset 3 would need a fifth byte, so it gives 0.
  const Read cases[] = {
    { 0, 32, 0, 0x00100100 },
    { 0, 16, 0, 0x0010 },
    { 0, 16, 2, 0x0100 },
    { 0, 16, 1, 0x1001 },
    { 0, 16, 3, 0 },        // would lie past the port's last byte
    { 0, 8, 0, 0 },
    { 4, 32, 0, 0 },
  };
  for (const Read &c : cases)
    EXPECT_EQ(c.value, scsi.PCIConfigRead(14, c.reg, c.bits, c.offset)) << c.reg << " " << c.bits << " " << c.offset;
  // The write changes nothing that is checked here; only its log message is.
  scsi.PCIConfigWrite(14, 4, 32, 0, 0x02000006);
  EXPECT_EQ((std::vector<std::string>{ "53C810 8-bit PCI read request for reg=00\n",
                                       "53C810 PCI read request for reg=04 (32-bit)\n",
                                       "53C810 PCI 32-bit write request for reg=04, data=02000006\n" }),
            log->debug);
}

TEST_F(Scsi, DebugMessagesOfAStart)
{
  ScopedRecordingLogger log;
  Int(Move(0x100, 4, 0x800, 0x900));
  // Written before DSP, so that its message precedes those of the run.
  scsi.WriteRegister(ISTAT, 0x20);
  Write32(DSP, 0x100);
  ASSERT_GE(log->debug.size(), 7u);
  EXPECT_EQ("ISTAT=20\n", log->debug[1]);
  EXPECT_EQ("53C810: Move Memory 00000800 -> 00000900, 4\n", log->debug.back());
  // The message contains the program counter in the middle, so only its beginning and its end are
  // compared. It must appear exactly once.
  EXPECT_EQ(1, std::count_if(log->debug.begin(), log->debug.end(), [](const std::string &s) {
              return s.rfind("53C810: Automatically starting (PC=", 0) == 0 && s.find("single step=0)\n") != std::string::npos;
            }));
}

TEST_F(Scsi, WithoutABusNothingRuns)
{
  // Never given a bus or an IRQ controller through Init. Every way of starting is tried, and the
  // status registers must keep their reset values.
  C53C810 bare;
  bare.Reset();
  bare.WriteRegister(DSP + 3, 0);
  bare.WriteRegister(DCNTL, 0x14);
  bare.WriteRegister(DCNTL, 0x04);
  EXPECT_EQ(0x00, bare.ReadRegister(ISTAT));
  EXPECT_EQ(0x80, bare.ReadRegister(DSTAT));
}

TEST_F(Scsi, LifeCycleMessages)
{
  ScopedRecordingLogger log;
  {
    // The inner block ends the controller's life while the log is still recording, so the last
    // message can be checked.
    C53C810 other;
    other.Reset();
  }
  EXPECT_EQ((std::vector<std::string>{ "Built 53C810\n", "53C810 reset\n", "Destroyed 53C810\n" }), log->debug);
}

TEST_F(Scsi, SaveLoadContinuesIdentically)
{
  uint32_t at = 0x100;
  // Each move has its own source, value and destination, so a move skipped or repeated after
  // loading would show in memory. The program ends at 0x808, well below the data.
  for (int i = 0; i < 150; i++)
  {
    bus.Put32(0x4000 + 4 * i, 0x1000 + i);
    at = Move(at, 4, 0x4000 + 4 * i, 0x8000 + 4 * i);
  }
  Int(at);
  scsi.WriteRegister(DIEN, 0x04);
  scsi.WriteRegister(0x50, 0x99);
  Write32(DSP, 0x100);  // stops at the cap, mid-program

  CStateRoundTrip file;
  file.Save([&](CStateFile *f) { scsi.SaveState(f); });
  std::vector<uint8_t> block = file.Block("53C810", 118);
  // Checked before the fixed offsets below are read.
  ASSERT_EQ(118u, block.size());
  EXPECT_EQ(0x99, block[0x50]);
  // The 96 raw registers come first and the live ones follow. After 100 moves of 4 bytes TEMP is
  // 0x8190, DSP 0x5B0 and DSPS 0x4190.
  EXPECT_EQ(0x8000u + 100 * 4, LE32(block, 96));       // TEMP: end of the last destination
  EXPECT_EQ(0x100u + 100 * 12, LE32(block, 100));      // DSP
  EXPECT_EQ(0x4000u + 100 * 4, LE32(block, 104));      // DSPS
  EXPECT_EQ(0u, LE32(block, 108));                     // DBC
  EXPECT_EQ(0xC0, block[112]);                         // DCMD
  EXPECT_EQ(0x80, block[115]);                         // DSTAT
  EXPECT_EQ(0x04, block[116]);                         // DIEN

  CFakeBus bus2 = bus;
  CRecordingLine line2;
  CIRQController irq2(&line2);
  C53C810 other;
  // The copied bus still holds handlers that call the first controller, so both are replaced
  // before the second one runs.
  bus2.window.read = [&](uint32_t r) { return other.ReadRegister(r); };
  bus2.window.write = [&](uint32_t r, uint8_t v) { other.WriteRegister(r, v); };
  other.Init(&bus2, &irq2, kIRQBit);
  other.Reset();
  ASSERT_EQ(OK, other.LoadState(&file.Load()));

  // Both controllers now run the remaining 50 moves and the interrupt. Memory, line calls and
  // registers must then agree.
  scsi.WriteRegister(DCNTL, 0x04);
  other.WriteRegister(DCNTL, 0x04);
  EXPECT_EQ(bus.mem, bus2.mem);
  EXPECT_EQ(line.calls, line2.calls);
  for (uint32_t r = 0; r < 0x60; r++)
  {
    // Reading DSTAT acknowledges the interrupt and clears ISTAT, which comes later in this loop.
    // It is left out here and compared at the end.
    if (r != DSTAT)
    {
      EXPECT_EQ(scsi.ReadRegister(r), other.ReadRegister(r)) << std::hex << r;
    }
  }
  EXPECT_EQ(0x84, other.ReadRegister(DSTAT));
  EXPECT_EQ(0x84, scsi.ReadRegister(DSTAT));
}

// Registers (96 bytes), TEMP, DSP, DSPS, DBC (24 bits), DCMD, DCNTL, DMODE,
// DSTAT, DIEN, ISTAT.
TEST_F(Scsi, BlockLayout)
{
  // Byte 111 is the top byte of the 32-bit slot that holds the 24-bit DBC. It is zero in the
  // pattern because a value there would not survive the round trip.
  ExpectSavedAsLoaded(scsi, "53C810", PatternBlock(118, { { 111, 0 } }));
}

TEST_F(Scsi, MissingOrShortBlockChangesNothing)
{
  CStateRoundTrip good;
  good.Save([&](CStateFile *f) { scsi.SaveState(f); });
  std::vector<uint8_t> valid = good.Block("53C810", 118);
  ASSERT_EQ(118u, valid.size());

  struct Damaged { const char *name; std::vector<uint8_t> bytes; };
  // The first case has valid contents under a name the loader does not look for; the second has
  // the right name but 117 bytes instead of 118.
  const Damaged cases[] = {
    { "SCSI", valid },                                                  // wrong name
    { "53C810", std::vector<uint8_t>(valid.begin(), valid.end() - 1) },  // one byte short
  };
  for (const Damaged &c : cases)
  {
    SCOPED_TRACE(c.name);
    ScopedRecordingLogger log;
    CStateRoundTrip file;
    file.SaveRaw(c.name, c.bytes);
    scsi.Reset();
    // These values differ from those in the saved block, which was taken right after a reset, so a
    // partial load would be visible. Manual start is one of them.
    scsi.WriteRegister(DMODE, 0x01);
    scsi.WriteRegister(0x50, 0x77);
    Write32(TEMP, 0x12345678);
    EXPECT_EQ(FAIL, scsi.LoadState(&file.Load()));
    EXPECT_EQ(std::vector<std::string>{ "Unable to load 53C810 state. Save state file is corrupt." }, log->errors);
    EXPECT_EQ(0x77, scsi.ReadRegister(0x50)) << "took over a register from a rejected block";
    EXPECT_EQ(0x12345678u, Read32(TEMP));
    EXPECT_EQ(0x01, scsi.ReadRegister(DMODE));
  }
}

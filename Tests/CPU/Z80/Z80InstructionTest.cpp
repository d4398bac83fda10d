// Z80 instructions where the core departs from the chip or where the random
// vectors rarely reach: branch costs, prefix handling, register-coded DD CB
// forms, block repeats, the refresh register, port numbers and boundary
// values of the flags. Each case runs a short program from address 0.

#include "CPU/Z80/Z80TestAccess.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
  namespace F
  {
    // Bit masks of the F register. V is both the parity and the overflow flag, and Y and X are
    // bits 5 and 3, which many instructions copy from a result or an operand. Expected flags are
    // built by OR-ing these, so a comparison with r.F() also proves that the masks left out are
    // clear.
    constexpr uint8_t S = 0x80, Z = 0x40, Y = 0x20, H = 0x10, X = 0x08, V = 0x04, N = 0x02, C = 0x01;
  }

  using Setup = std::function<void(Z80Regs &, CZ80TestBus &)>;
  using Check = std::function<void(const Z80Regs &, CZ80TestBus &, CZ80 &)>;

  // One program with its expected outcome. The tables fill it by position, so a new field has to
  // go at the end with a default, as budget does, or the existing entries shift.
  struct Case
  {
    const char *name;
    std::vector<uint8_t> code;
    // May be nullptr when the state after reset is good enough. It runs after the code is in
    // memory, so it can place data, move PC or overwrite the program.
    Setup setup;
    int32_t cycles;        // what Run returns
    // Called without a test for empty, so each entry must supply one; an empty std::function would
    // throw.
    Check check;
    // Run goes on until the cycles spent reach this, so 1 stops after the first step that costs
    // anything. Free steps, such as a skipped prefix, let the run continue into the next
    // instruction. A program of several paid instructions needs more: ADD A,n (7) and DAA (4) use
    // 8, because 7 is still below 8, and return 11.
    int32_t budget = 1;
  };

  // Reads a little-endian word. The cast matters at 0xFFFF: addr + 1 is computed as int, and
  // without it the high byte would be looked up at 0x10000 instead of address 0.
  uint16_t Word(const CZ80TestBus &bus, uint16_t addr)
  {
    return uint16_t(bus.mem[addr] | (bus.mem[uint16_t(addr + 1)] << 8));
  }

  // Runs each case on a new bus and CPU, so nothing leaks from one case to the next and the order
  // of the table does not matter. The trace names the case in any failure, including those raised
  // inside its check.
  void RunCases(const std::vector<Case> &cases)
  {
    for (const Case &c : cases)
    {
      SCOPED_TRACE(c.name);
      CZ80TestBus bus;
      CZ80 cpu;
      cpu.Init(&bus, nullptr);
      // The cases lean on the reset state: PC 0, SP 0xF000, and the other registers and flags
      // zero. That is why stack checks expect 0xEFFE after a push and returns read from 0xF000.
      cpu.Reset();
      for (size_t i = 0; i < c.code.size(); i++)
        bus.mem[i] = c.code[i];
      // A copy of the registers. The setup changes this copy and the memory directly; the register
      // changes reach the CPU only through the Set call below.
      Z80Regs r = CZ80TestAccess::Get(cpu);
      if (c.setup)
        c.setup(r, bus);
      CZ80TestAccess::Set(cpu, r);
      // Start the count here so that a check on memReads sees the reads of Run alone.
      bus.memReads = 0;
      // EXPECT instead of ASSERT, so a wrong cycle count still lets the check report the registers
      // and memory.
      EXPECT_EQ(c.cycles, cpu.Run(c.budget));
      EXPECT_FALSE(bus.badAddress);
      // The registers are fetched again because r still holds the values from before the run. The
      // CPU is passed as well for checks that look at the register banks behind the current set.
      c.check(CZ80TestAccess::Get(cpu), bus, cpu);
    }
  }
}

// Conditional forms cost their untaken price on both paths: JR 7, DJNZ 8, CALL 10, RET 5, where
// the chip charges more for a taken branch. The unconditional JR costs 12. Its offset 0xFC is -4,
// counted from the address after the instruction: 2 - 4 wraps to 0xFFFE.
TEST(Z80Instructions, ConditionalBranchesCostTheSameEitherWay)
{
  RunCases({
    {"JR NZ taken", {0x20, 0x05}, [](Z80Regs &r, CZ80TestBus &) { r.af = 0; }, 7,
     [](const Z80Regs &r, CZ80TestBus &, CZ80 &) { EXPECT_EQ(7, r.pc); }},
    {"JR NZ not taken", {0x20, 0x05}, [](Z80Regs &r, CZ80TestBus &) { r.af = F::Z; }, 7,
     [](const Z80Regs &r, CZ80TestBus &, CZ80 &) { EXPECT_EQ(2, r.pc); }},
    {"JR backwards wraps", {0x18, 0xFC}, nullptr, 12,
     [](const Z80Regs &r, CZ80TestBus &, CZ80 &) { EXPECT_EQ(0xFFFE, r.pc); }},
    {"DJNZ taken", {0x10, 0x10}, [](Z80Regs &r, CZ80TestBus &) { r.bc = 0x0200; }, 8,
     [](const Z80Regs &r, CZ80TestBus &, CZ80 &) {
       // The offset counts from the next instruction, 2 + 0x10 = 0x12. B went from 2 to 1, which
       // is not zero, so the jump is made.
       EXPECT_EQ(0x12, r.pc);
       EXPECT_EQ(0x0100, r.bc);
     }},
    {"DJNZ not taken", {0x10, 0x10}, [](Z80Regs &r, CZ80TestBus &) { r.bc = 0x0100; }, 8,
     [](const Z80Regs &r, CZ80TestBus &, CZ80 &) {
       // B drops from 1 to 0 and execution falls through; C is no part of the counter.
       EXPECT_EQ(2, r.pc);
       EXPECT_EQ(0x0000, r.bc);
     }},
    {"CALL Z taken", {0xCC, 0x00, 0x30}, [](Z80Regs &r, CZ80TestBus &) { r.af = F::Z; }, 10,
     [](const Z80Regs &r, CZ80TestBus &bus, CZ80 &) {
       EXPECT_EQ(0x3000, r.pc);
       EXPECT_EQ(0xEFFE, r.sp);
       // The return address is that of the byte after the three-byte CALL.
       EXPECT_EQ(0x0003, Word(bus, 0xEFFE));
     }},
    {"CALL Z not taken", {0xCC, 0x00, 0x30}, nullptr, 10,
     [](const Z80Regs &r, CZ80TestBus &bus, CZ80 &) {
       // The two operand bytes must be stepped over even though the call is not made, and the
       // stack stays untouched.
       EXPECT_EQ(3, r.pc);
       EXPECT_EQ(0xF000, r.sp);
       EXPECT_TRUE(bus.memWrites.empty());
     }},
    {"RET NZ taken", {0xC0},
     [](Z80Regs &r, CZ80TestBus &bus) {
       r.af = 0;
       // SP is 0xF000 after reset, so the return address 0x1234 lies there, low byte first.
       bus.Load(0xF000, {0x34, 0x12});
     },
     5, [](const Z80Regs &r, CZ80TestBus &, CZ80 &) {
       EXPECT_EQ(0x1234, r.pc);
       EXPECT_EQ(0xF002, r.sp);
     }},
    {"RET NZ not taken", {0xC0}, [](Z80Regs &r, CZ80TestBus &) { r.af = F::Z; }, 5,
     [](const Z80Regs &r, CZ80TestBus &, CZ80 &) {
       EXPECT_EQ(1, r.pc);
       EXPECT_EQ(0xF000, r.sp);
     }},
    {"RST 38h", {0xFF}, nullptr, 11,
     [](const Z80Regs &r, CZ80TestBus &bus, CZ80 &) {
       // The target is encoded in the opcode itself: 0xFF & 0x38 = 0x38.
       EXPECT_EQ(0x38, r.pc);
       EXPECT_EQ(0x0001, Word(bus, r.sp));
     }},
  });
}

// A DD or FD before an opcode that does not use it is a free step of its own, and the last prefix
// before the opcode decides. In DD DD E9 the first DD is dropped and the second makes the jump go
// through IX, for 8 cycles in all. An undefined ED pair is dropped whole, while some ED codes run
// their second byte as a plain opcode.
TEST(Z80Instructions, PrefixesThatDoNotApplyAreSkippedOneAtATime)
{
  RunCases({
    {"FD 00", {0xFD, 0x00}, nullptr, 4, [](const Z80Regs &r, CZ80TestBus &, CZ80 &) { EXPECT_EQ(2, r.pc); }},
    {"DD DD E9 jumps to IX", {0xDD, 0xDD, 0xE9}, [](Z80Regs &r, CZ80TestBus &) { r.ix = 0x4000; }, 8,
     [](const Z80Regs &r, CZ80TestBus &, CZ80 &) { EXPECT_EQ(0x4000, r.pc); }},
    {"DD FD 21 loads IY", {0xDD, 0xFD, 0x21, 0x34, 0x12}, [](Z80Regs &r, CZ80TestBus &) { r.ix = 0x5555; }, 14,
     [](const Z80Regs &r, CZ80TestBus &, CZ80 &) {
       // FD replaces the DD before it, so the load goes to IY and IX keeps its value.
       EXPECT_EQ(0x1234, r.iy);
       EXPECT_EQ(0x5555, r.ix);
     }},
    {"FD ED B0 is LDIR", {0xFD, 0xED, 0xB0, 0x76},
     [](Z80Regs &r, CZ80TestBus &bus) {
       // With BC = 1 a single byte is copied. The repeat itself costs nothing, so the run
       // continues into the HALT at address 3; its 4 cycles are the whole result, and PC ends at
       // 4.
       r.bc = 1;
       r.hl = 0x100;
       r.de = 0x200;
       bus.mem[0x100] = 0xAA;
     },
     4, [](const Z80Regs &r, CZ80TestBus &bus, CZ80 &) {
       EXPECT_EQ(0xAA, bus.mem[0x200]);
       EXPECT_EQ(0, r.bc);
       EXPECT_EQ(4, r.pc);
     }},
    {"DD 76 is HALT", {0xDD, 0x76, 0x00}, nullptr, 4,
     [](const Z80Regs &r, CZ80TestBus &, CZ80 &) { EXPECT_EQ(2, r.pc); }, 100},
    {"DD EB exchanges DE and HL only", {0xDD, 0xEB},
     [](Z80Regs &r, CZ80TestBus &) {
       // Three different values, so that an exchange with IX in place of HL would show.
       r.de = 0x1111;
       r.hl = 0x2222;
       r.ix = 0x3333;
     },
     4, [](const Z80Regs &r, CZ80TestBus &, CZ80 &) {
       EXPECT_EQ(0x2222, r.de);
       EXPECT_EQ(0x1111, r.hl);
       EXPECT_EQ(0x3333, r.ix);
     }},
    {"ED 4C runs LD C,H", {0xED, 0x4C}, [](Z80Regs &r, CZ80TestBus &) { r.hl = 0x7700; }, 4,
     [](const Z80Regs &r, CZ80TestBus &, CZ80 &) {
       // The ED is dropped and 4C runs as the plain LD C,H, giving C the 0x77 held in H.
       EXPECT_EQ(0x77, r.C());
       EXPECT_EQ(2, r.pc);
     }},
    {"ED 76 skips ED and halts", {0xED, 0x76, 0x00}, nullptr, 4,
     [](const Z80Regs &r, CZ80TestBus &, CZ80 &) { EXPECT_EQ(2, r.pc); }, 100},
    {"ED 00 skips both bytes", {0xED, 0x00, 0x76}, nullptr, 4,
     [](const Z80Regs &r, CZ80TestBus &, CZ80 &) { EXPECT_EQ(3, r.pc); }},
    {"ED FF skips both bytes", {0xED, 0xFF, 0x76}, nullptr, 4,
     [](const Z80Regs &r, CZ80TestBus &, CZ80 &) {
       // FF alone would be RST 38h. PC 3 and an unmoved SP show that it was skipped together with
       // the ED, and the 4 cycles are those of the HALT at address 2.
       EXPECT_EQ(3, r.pc);
       EXPECT_EQ(0xF000, r.sp);
     }},
  });
}

// A prefix turns H and L into the halves of the index register, except in an instruction that has
// an (IX+d) or (IY+d) operand: there H and L keep their plain meaning.
TEST(Z80Instructions, IndexRegistersAndTheirHalves)
{
  RunCases({
    {"DD 26 loads IXH", {0xDD, 0x26, 0x99}, [](Z80Regs &r, CZ80TestBus &) { r.ix = 0x1122; }, 9,
     [](const Z80Regs &r, CZ80TestBus &, CZ80 &) { EXPECT_EQ(0x9922, r.ix); }},
    {"DD 66 loads H from (IX+d)", {0xDD, 0x66, 0xFE},
     [](Z80Regs &r, CZ80TestBus &bus) {
       // The displacement is signed: 0xFE is -2, so the address is 0x1000 - 2 = 0x0FFE.
       r.ix = 0x1000;
       bus.mem[0x0FFE] = 0x5A;
     },
     19, [](const Z80Regs &r, CZ80TestBus &, CZ80 &) {
       EXPECT_EQ(0x5A00, r.hl);
       EXPECT_EQ(0x1000, r.ix);
     }},
    {"DD 74 stores H, not IXH", {0xDD, 0x74, 0x01},
     [](Z80Regs &r, CZ80TestBus &) {
       // H is 0x11 and IXH is 0x20, so the byte stored tells which of them was used.
       r.hl = 0x1122;
       r.ix = 0x2000;
     },
     19, [](const Z80Regs &, CZ80TestBus &bus, CZ80 &) { EXPECT_EQ(0x11, bus.mem[0x2001]); }},
    {"DD 6C is LD IXL,IXH", {0xDD, 0x6C}, [](Z80Regs &r, CZ80TestBus &) { r.ix = 0xAB00; }, 9,
     [](const Z80Regs &r, CZ80TestBus &, CZ80 &) { EXPECT_EQ(0xABAB, r.ix); }},
    {"FD 84 is ADD A,IYH", {0xFD, 0x84},
     [](Z80Regs &r, CZ80TestBus &) {
       // A = 1 and IYH = 2 give 3; H is 0 here and would leave A at 1.
       r.af = 0x0100;
       r.iy = 0x0200;
     },
     9, [](const Z80Regs &r, CZ80TestBus &, CZ80 &) { EXPECT_EQ(3, r.A()); }},
    {"DD 36 stores n at (IX+d)", {0xDD, 0x36, 0x05, 0x42}, [](Z80Regs &r, CZ80TestBus &) { r.ix = 0x3000; }, 19,
     [](const Z80Regs &, CZ80TestBus &bus, CZ80 &) { EXPECT_EQ(0x42, bus.mem[0x3005]); }},
    {"(IX+d) wraps at 16 bits", {0xDD, 0x34, 0xFE},
     [](Z80Regs &r, CZ80TestBus &bus) {
       // 0x0001 - 2 wraps to 0xFFFF.
       r.ix = 0x0001;
       bus.mem[0xFFFF] = 0x7F;
     },
     23, [](const Z80Regs &r, CZ80TestBus &bus, CZ80 &) {
       EXPECT_EQ(0x80, bus.mem[0xFFFF]);
       // 0x7F + 1 = 0x80 sets the sign, carries out of bit 3 and overflows. Bits 5 and 3 of 0x80
       // are clear, so Y and X are too.
       EXPECT_EQ(F::S | F::H | F::V, r.F());
     }},
  });
}

// The low three bits of the last opcode byte choose the operand. Code 6 means the indexed memory
// byte; in the other codes tested here the operation goes to the register alone and memory is left
// as it was. The register forms of rotate and SET are free, so those programs end in a HALT that
// supplies the 4 cycles.
TEST(Z80Instructions, IndexedBitOperationsOnMemoryAndOnRegisters)
{
  RunCases({
    {"DD CB d 06 is RLC (IX+d)", {0xDD, 0xCB, 0x02, 0x06},
     [](Z80Regs &r, CZ80TestBus &bus) {
       r.ix = 0x4000;
       bus.mem[0x4002] = 0x81;
     },
     23, [](const Z80Regs &r, CZ80TestBus &bus, CZ80 &) {
       // 0x81 rotated left is 0x03, with bit 7 going both to bit 0 and to carry. 0x03 has two bits
       // set, so V reports even parity.
       EXPECT_EQ(0x03, bus.mem[0x4002]);
       EXPECT_EQ(F::C | F::V, r.F());
     }},
    {"DD CB d 00 rotates B alone at no cost", {0xDD, 0xCB, 0x02, 0x00, 0x76},
     [](Z80Regs &r, CZ80TestBus &bus) {
       r.ix = 0x4000;
       r.bc = 0x8100;
       // A marker that a rotate of the memory byte would turn into 0xAA.
       bus.mem[0x4002] = 0x55;
     },
     4, [](const Z80Regs &r, CZ80TestBus &bus, CZ80 &) {
       EXPECT_EQ(0x03, r.B());
       EXPECT_TRUE(r.F() & F::C);
       EXPECT_EQ(0x55, bus.mem[0x4002]);
       EXPECT_TRUE(bus.memWrites.empty());
       EXPECT_EQ(5, r.pc);
     }},
    {"DD CB d 40 tests B without reading memory", {0xDD, 0xCB, 0x02, 0x40},
     [](Z80Regs &r, CZ80TestBus &) {
       r.bc = 0x2800;
       r.af = F::C;
     },
     20, [](const Z80Regs &r, CZ80TestBus &bus, CZ80 &) {
       // Bit 0 of 0x28 is clear, which sets Z and V. Y and X are bits 5 and 3 of B, H is set by
       // the test, and C stays as the setup left it.
       EXPECT_EQ(F::Z | F::V | F::H | F::Y | F::X | F::C, r.F());
       EXPECT_EQ(4u, bus.memReads);   // the four instruction bytes only
     }},
    {"FD CB d 7E tests (IY+d), bits 5 and 3 clear", {0xFD, 0xCB, 0xFF, 0x7E},
     [](Z80Regs &r, CZ80TestBus &bus) {
       // The displacement 0xFF is -1, so the byte at 0x2000 is tested. 0xA8 has bits 7, 5 and 3
       // set, yet only S and H are expected: the memory form does not copy bits 5 and 3, unlike
       // the register form.
       r.iy = 0x2001;
       bus.mem[0x2000] = 0xA8;
     },
     20, [](const Z80Regs &r, CZ80TestBus &, CZ80 &) { EXPECT_EQ(F::S | F::H, r.F()); }},
    {"DD CB d C7 sets bit 0 of A alone", {0xDD, 0xCB, 0x00, 0xC7, 0x76}, [](Z80Regs &r, CZ80TestBus &) { r.ix = 0x100; },
     4, [](const Z80Regs &r, CZ80TestBus &bus, CZ80 &) {
       EXPECT_EQ(0x01, r.A());
       EXPECT_EQ(0, bus.mem[0x100]);
     }},
    {"FD CB d 86 resets bit 0 of (IY+d)", {0xFD, 0xCB, 0x80, 0x86},
     [](Z80Regs &r, CZ80TestBus &bus) {
       // 0x80 is the lowest displacement, -128, which leads to 0x1000.
       r.iy = 0x1080;
       bus.mem[0x1000] = 0xFF;
     },
     23, [](const Z80Regs &, CZ80TestBus &bus, CZ80 &) { EXPECT_EQ(0xFE, bus.mem[0x1000]); }},
    {"BIT 7,(HL) on 0x80", {0xCB, 0x7E},
     [](Z80Regs &r, CZ80TestBus &bus) {
       r.hl = 0x100;
       bus.mem[0x100] = 0x80;
     },
     12, [](const Z80Regs &r, CZ80TestBus &, CZ80 &) { EXPECT_EQ(F::S | F::H, r.F()); }},
    {"BIT 3,B on 0x28", {0xCB, 0x58}, [](Z80Regs &r, CZ80TestBus &) { r.bc = 0x2800; }, 8,
     [](const Z80Regs &r, CZ80TestBus &, CZ80 &) { EXPECT_EQ(F::H | F::Y | F::X, r.F()); }},
    {"SLL A sets bit 0", {0xCB, 0x37}, [](Z80Regs &r, CZ80TestBus &) { r.af = 0x8000; }, 8,
     [](const Z80Regs &r, CZ80TestBus &, CZ80 &) {
       // 0x80 shifts its top bit into carry, and bit 0 is filled with 1. One bit set is odd
       // parity, so V stays clear.
       EXPECT_EQ(0x01, r.A());
       EXPECT_EQ(F::C, r.F());
     }},
  });
}

TEST(Z80Instructions, FlagBoundaries)
{
  RunCases({
    {"CP 28h with A = 0", {0xFE, 0x28}, nullptr, 7,
     [](const Z80Regs &r, CZ80TestBus &, CZ80 &) {
       EXPECT_EQ(0, r.A());
       // 0 - 0x28 = 0xD8, whose bit 5 is clear. Y is expected all the same, because CP takes bits
       // 5 and 3 from the operand 0x28 and not from the difference.
       EXPECT_EQ(F::S | F::Y | F::H | F::X | F::N | F::C, r.F());
     }},
    {"DAA after ADD A,1 on 99h", {0xC6, 0x01, 0x27}, [](Z80Regs &r, CZ80TestBus &) { r.af = 0x9900; }, 11,
     [](const Z80Regs &r, CZ80TestBus &, CZ80 &) {
       // 0x99 + 1 = 0x9A without half carry or carry. Both digits need correcting, so 0x66 is
       // added: 0x100 leaves A = 0 with carry out, and the low digit, 0xA + 6, sets H.
       EXPECT_EQ(0x00, r.A());
       EXPECT_EQ(F::Z | F::H | F::V | F::C, r.F());
     },
     8},
    {"DAA after SUB 1 on 10h", {0xD6, 0x01, 0x27}, [](Z80Regs &r, CZ80TestBus &) { r.af = 0x1000; }, 11,
     [](const Z80Regs &r, CZ80TestBus &, CZ80 &) {
       // 0x10 - 1 = 0x0F with a half borrow, so DAA subtracts 6 and reaches 0x09. N survives from
       // the SUB, and H ends clear because 0xF - 6 needs no borrow.
       EXPECT_EQ(0x09, r.A());
       EXPECT_EQ(F::X | F::V | F::N, r.F());
     },
     8},
    {"INC A from 7Fh", {0x3C}, [](Z80Regs &r, CZ80TestBus &) { r.af = 0x7F00 | F::C; }, 4,
     [](const Z80Regs &r, CZ80TestBus &, CZ80 &) {
       EXPECT_EQ(0x80, r.A());
       // C is here only because the setup set it: INC leaves carry alone.
       EXPECT_EQ(F::S | F::H | F::V | F::C, r.F());
     }},
    {"DEC A from 80h", {0x3D}, [](Z80Regs &r, CZ80TestBus &) { r.af = 0x8000; }, 4,
     [](const Z80Regs &r, CZ80TestBus &, CZ80 &) {
       EXPECT_EQ(0x7F, r.A());
       EXPECT_EQ(F::Y | F::H | F::X | F::V | F::N, r.F());
     }},
    {"NEG of 80h", {0xED, 0x44}, [](Z80Regs &r, CZ80TestBus &) { r.af = 0x8000; }, 8,
     [](const Z80Regs &r, CZ80TestBus &, CZ80 &) {
       EXPECT_EQ(0x80, r.A());
       // 0 - 0x80 is 0x80 again, which overflows and borrows. The low digit is 0, so there is no
       // half borrow and H stays clear.
       EXPECT_EQ(F::S | F::V | F::N | F::C, r.F());
     }},
    {"NEG of 0", {0xED, 0x44}, nullptr, 8,
     [](const Z80Regs &r, CZ80TestBus &, CZ80 &) { EXPECT_EQ(F::Z | F::N, r.F()); }},
    {"SCF takes bits 5 and 3 from A", {0x37}, [](Z80Regs &r, CZ80TestBus &) { r.af = 0x2800 | F::S | F::Z | F::V | F::H | F::N; }, 4,
     [](const Z80Regs &r, CZ80TestBus &, CZ80 &) { EXPECT_EQ(F::S | F::Z | F::Y | F::X | F::V | F::C, r.F()); }},
    {"CCF moves C into H", {0x3F}, [](Z80Regs &r, CZ80TestBus &) { r.af = F::C | F::Y; }, 4,
     [](const Z80Regs &r, CZ80TestBus &, CZ80 &) { EXPECT_EQ(F::H, r.F()); }},
    {"ADC HL,DE overflows into the sign", {0xED, 0x5A},
     [](Z80Regs &r, CZ80TestBus &) {
       // The sum passes 0x7FFF only through the incoming carry: 0x7FFF + 0 + 1 = 0x8000. H is the
       // carry out of bit 11.
       r.hl = 0x7FFF;
       r.de = 0;
       r.af = F::C;
     },
     15, [](const Z80Regs &r, CZ80TestBus &, CZ80 &) {
       EXPECT_EQ(0x8000, r.hl);
       EXPECT_EQ(F::S | F::H | F::V, r.F());
     }},
    {"SBC HL,HL with carry", {0xED, 0x62},
     [](Z80Regs &r, CZ80TestBus &) {
       // The value of HL does not matter, since HL - HL - 1 is 0xFFFF for any of them. Y and X
       // come from the high byte of the result.
       r.hl = 0x1234;
       r.af = F::C;
     },
     15, [](const Z80Regs &r, CZ80TestBus &, CZ80 &) {
       EXPECT_EQ(0xFFFF, r.hl);
       EXPECT_EQ(F::S | F::Y | F::H | F::X | F::N | F::C, r.F());
     }},
    {"RRD", {0xED, 0x67},
     [](Z80Regs &r, CZ80TestBus &bus) {
       // The digits rotate through A and memory: the 2 of A becomes the high digit in memory, the
       // 3 moves down to the low digit, and the 4 goes to A. That makes 0x23 in memory and 0x14 in
       // A; carry is not touched.
       r.hl = 0x100;
       r.af = 0x1200 | F::C;
       bus.mem[0x100] = 0x34;
     },
     18, [](const Z80Regs &r, CZ80TestBus &bus, CZ80 &) {
       EXPECT_EQ(0x14, r.A());
       EXPECT_EQ(0x23, bus.mem[0x100]);
       EXPECT_EQ(F::V | F::C, r.F());
     }},
  });
}

TEST(Z80Instructions, RefreshAndInterruptRegisters)
{
  RunCases({
    {"LD A,R reads back LD R,A", {0xED, 0x4F, 0xAF, 0x00, 0xED, 0x5F},
     [](Z80Regs &r, CZ80TestBus &) {
       // XOR A clears A between the two transfers, so the final 0x55 must come from R. It also
       // shows that R does not advance with the fetches in between. The cycles are 9 + 4 + 4 + 9 =
       // 26.
       r.af = 0x5500;
       r.iff2 = true;
     },
     26, [](const Z80Regs &r, CZ80TestBus &, CZ80 &) {
       EXPECT_EQ(0x55, r.A());
       EXPECT_EQ(0x55, r.r);
       // V is the copy of IFF2, not a parity.
       EXPECT_EQ(F::V, r.F());
     },
     26},
    {"LD A,I keeps C and bits 5 and 3", {0xED, 0x57},
     [](Z80Regs &r, CZ80TestBus &) {
       r.i = 0x80;
       // A becomes 0x80, whose bits 5 and 3 are clear, so Y and X in the result can only be the
       // old ones. Z, H and N are set here to see them cleared.
       r.af = F::Y | F::X | F::C | F::Z | F::H | F::N;
     },
     9, [](const Z80Regs &r, CZ80TestBus &, CZ80 &) {
       EXPECT_EQ(0x80, r.A());
       EXPECT_EQ(F::S | F::Y | F::X | F::C, r.F());
     }},
    {"RETI sets IFF1 from IFF2", {0xED, 0x4D},
     [](Z80Regs &r, CZ80TestBus &bus) {
       r.iff2 = true;
       bus.Load(0xF000, {0x00, 0x40});
     },
     14, [](const Z80Regs &r, CZ80TestBus &, CZ80 &) {
       EXPECT_TRUE(r.iff1);
       EXPECT_TRUE(r.iff2);
       EXPECT_EQ(0x4000, r.pc);
     }},
    {"RETN keeps both clear", {0xED, 0x45}, nullptr, 14,
     [](const Z80Regs &r, CZ80TestBus &, CZ80 &) {
       EXPECT_FALSE(r.iff1);
       EXPECT_FALSE(r.iff2);
     }},
    {"RETN keeps IFF1 set", {0xED, 0x45}, [](Z80Regs &r, CZ80TestBus &) { r.iff1 = true; }, 14,
     [](const Z80Regs &r, CZ80TestBus &, CZ80 &) {
       // IFF2 is clear, yet IFF1 stays set, so RETN is not a plain copy of IFF2 into IFF1: it can
       // set IFF1 but does not clear it here.
       EXPECT_TRUE(r.iff1);
       EXPECT_FALSE(r.iff2);
     }},
    {"IM 2 then IM 1", {0xED, 0x5E, 0xED, 0x56}, nullptr, 16,
     [](const Z80Regs &r, CZ80TestBus &, CZ80 &) { EXPECT_EQ(1, r.im); }, 16},
    {"EXX and EX AF,AF' swap entries by index", {0xD9, 0x08},
     [](Z80Regs &r, CZ80TestBus &) {
       r.bc = 0x1111;
       r.bc_ = 0x2222;
       r.hl = 0x3333;
       r.hl_ = 0x4444;
       r.af = 0x5555;
       r.af_ = 0x6666;
     },
     8, [](const Z80Regs &r, CZ80TestBus &, CZ80 &cpu) {
       // The exchanges flip an index and move no data. Entry 0 still holds the old 0x1111 and
       // 0x5555, while the visible registers are now those of entry 1.
       EXPECT_EQ(1, r.bankIndex);
       EXPECT_EQ(1, r.afIndex);
       EXPECT_EQ(0x2222, r.bc);
       EXPECT_EQ(0x4444, r.hl);
       EXPECT_EQ(0x6666, r.af);
       EXPECT_EQ(0x1111, CZ80TestAccess::BankEntry(cpu, 0, 0));
       EXPECT_EQ(0x2222, CZ80TestAccess::BankEntry(cpu, 1, 0));
       EXPECT_EQ(0x5555, CZ80TestAccess::AFEntry(cpu, 0));
     },
     8},
  });
}

// A repeating form does all its passes in one step and costs nothing, so these programs end in a
// HALT whose 4 cycles are the expected total. INI does not repeat and has its own price of 16.
TEST(Z80Instructions, BlockRepeatsRunToCompletionInOneInstruction)
{
  RunCases({
    {"LDIR with BC = 3", {0xED, 0xB0, 0x76},
     [](Z80Regs &r, CZ80TestBus &bus) {
       r.bc = 3;
       r.hl = 0x100;
       r.de = 0x200;
       r.af = F::S | F::Z | F::C;
       bus.Load(0x100, {1, 2, 3});
     },
     4, [](const Z80Regs &r, CZ80TestBus &bus, CZ80 &) {
       EXPECT_EQ(0, r.bc);
       EXPECT_EQ(0x103, r.hl);
       EXPECT_EQ(0x203, r.de);
       EXPECT_EQ(1, bus.mem[0x200]);
       EXPECT_EQ(2, bus.mem[0x201]);
       EXPECT_EQ(3, bus.mem[0x202]);
       // S, Z and C are kept from the setup, and V is clear because BC reached 0. The sum of A and
       // the last byte is 3, whose bit 3 is clear, so X is clear.
       EXPECT_EQ(F::S | F::Z | F::Y | F::C, r.F());   // A + 3: bit 1 -> bit 5
     }},
    {"LDIR with BC = 0 copies 65536 bytes", {0xED, 0xB0, 0x76},
     [](Z80Regs &r, CZ80TestBus &) { r.hl = r.de = 0x1000; },
     4, [](const Z80Regs &r, CZ80TestBus &bus, CZ80 &) {
       // BC is decremented before it is tested, so 0 wraps to 0xFFFF and all of memory is passed
       // once, bringing HL back to its start. HL and DE are equal so that each byte is copied onto
       // itself; otherwise the copy would overwrite the HALT that ends the run.
       EXPECT_EQ(65536u, bus.memWrites.size());
       EXPECT_EQ(0, r.bc);
       EXPECT_EQ(0x1000, r.hl);
     }},
    {"LDIR overlapping fills", {0xED, 0xB0, 0x76},
     [](Z80Regs &r, CZ80TestBus &bus) {
       // DE is one above HL, so each pass reads the byte that the previous one wrote. Four passes
       // spread 0xAB over 0x101 to 0x104 and leave 0x105 alone.
       r.hl = 0x100;
       r.de = 0x101;
       r.bc = 4;
       bus.mem[0x100] = 0xAB;
     },
     4, [](const Z80Regs &, CZ80TestBus &bus, CZ80 &) {
       for (int a = 0x100; a <= 0x104; a++)
         EXPECT_EQ(0xAB, bus.mem[a]) << a;
       EXPECT_EQ(0, bus.mem[0x105]);
     }},
    {"LDDR copies downwards", {0xED, 0xB8, 0x76},
     [](Z80Regs &r, CZ80TestBus &bus) {
       // The pointers start on the last byte of each block and end one below the first: 0x102 - 3
       // = 0xFF.
       r.hl = 0x102;
       r.de = 0x202;
       r.bc = 3;
       bus.Load(0x100, {7, 8, 9});
     },
     4, [](const Z80Regs &r, CZ80TestBus &bus, CZ80 &) {
       EXPECT_EQ(0xFF, r.hl);
       EXPECT_EQ(0x1FF, r.de);
       EXPECT_EQ(7, bus.mem[0x200]);
       EXPECT_EQ(9, bus.mem[0x202]);
     }},
    {"CPIR stops on the first equal byte", {0xED, 0xB1, 0x76},
     [](Z80Regs &r, CZ80TestBus &bus) {
       r.af = 0x3300;
       r.hl = 0x100;
       r.bc = 10;
       bus.Load(0x100, {0x11, 0x22, 0x33, 0x33});
     },
     4, [](const Z80Regs &r, CZ80TestBus &, CZ80 &) {
       // The match is the third byte. HL has already moved past it, and BC is 10 - 3 = 7; V is set
       // because BC is not 0. The second 0x33 is not reached.
       EXPECT_EQ(0x103, r.hl);
       EXPECT_EQ(7, r.bc);
       EXPECT_EQ(F::Z | F::V | F::N, r.F() & (F::S | F::Z | F::H | F::V | F::N | F::C));
     }},
    {"CPIR runs out", {0xED, 0xB1, 0x76},
     [](Z80Regs &r, CZ80TestBus &bus) {
       r.af = 0x9900 | F::C;
       r.hl = 0x100;
       r.bc = 2;
       bus.Load(0x100, {0x11, 0x22});
     },
     4, [](const Z80Regs &r, CZ80TestBus &, CZ80 &) {
       EXPECT_EQ(0x102, r.hl);
       EXPECT_EQ(0, r.bc);
       // No match leaves Z clear and the used-up count leaves V clear. C was set by the setup, and
       // the compares do not change it.
       EXPECT_EQ(F::N | F::C, r.F() & (F::Z | F::V | F::N | F::C));
     }},
    {"INI with B = 1", {0xED, 0xA2},
     [](Z80Regs &r, CZ80TestBus &bus) {
       r.bc = 0x0110;
       r.hl = 0x100;
       r.af = F::S | F::C;
       bus.portIn[0x10] = 0x77;
     },
     16, [](const Z80Regs &r, CZ80TestBus &bus, CZ80 &) {
       EXPECT_EQ(0x0010, r.bc);
       EXPECT_EQ(0x101, r.hl);
       EXPECT_EQ(0x77, bus.mem[0x100]);
       // B reaching 0 gives Z, while S and C are the values from the setup.
       EXPECT_EQ(F::S | F::Z | F::N | F::C, r.F());
       ASSERT_EQ(1u, bus.portReads.size());
       EXPECT_EQ(0x10u, bus.portReads[0]);
     }},
    {"OTIR with B = 0 sends 256 bytes", {0xED, 0xB3, 0x76},
     [](Z80Regs &r, CZ80TestBus &bus) {
       // B = 0 stands for 256 passes, since it is decremented before the test. C = 0x20 is the
       // port and stays unchanged.
       r.bc = 0x0020;
       r.hl = 0x1000;
       for (int i = 0; i < 256; i++)
         bus.mem[0x1000 + i] = uint8_t(i);
     },
     4, [](const Z80Regs &r, CZ80TestBus &bus, CZ80 &) {
       ASSERT_EQ(256u, bus.portWrites.size());
       EXPECT_EQ(0x20u, bus.portWrites[255].first);
       EXPECT_EQ(255, bus.portWrites[255].second);
       EXPECT_EQ(0x1100, r.hl);
       EXPECT_EQ(0x0020, r.bc);
       EXPECT_EQ(F::Z | F::N, r.F());
     }},
    {"INDR with B = 3", {0xED, 0xBA, 0x76},
     [](Z80Regs &r, CZ80TestBus &bus) {
       r.bc = 0x0311;
       r.hl = 0x200;
       bus.portIn[0x11] = 0x5A;
     },
     4, [](const Z80Regs &r, CZ80TestBus &bus, CZ80 &) {
       EXPECT_EQ(3u, bus.portReads.size());
       // Three passes down from 0x200 end at 0x1FD, so the last byte was stored at 0x1FE.
       EXPECT_EQ(0x1FD, r.hl);
       EXPECT_EQ(0x5A, bus.mem[0x1FE]);
       EXPECT_EQ(0x0011, r.bc);
     }},
  });
}

TEST(Z80Instructions, PortsAndStackAccesses)
{
  RunCases({
    {"OUT (C),0 writes 0 at no cost", {0xED, 0x71, 0x76}, [](Z80Regs &r, CZ80TestBus &) { r.bc = 0x1230; }, 4,
     [](const Z80Regs &, CZ80TestBus &bus, CZ80 &) {
       // ASSERT leaves the lambda when the list has another size, before its first element is
       // read. The port is 0x30: the 0x12 in B is not passed on.
       ASSERT_EQ(1u, bus.portWrites.size());
       EXPECT_EQ(0x30u, bus.portWrites[0].first);
       EXPECT_EQ(0, bus.portWrites[0].second);
     }},
    {"IN F,(C) reading 0", {0xED, 0x70},
     [](Z80Regs &r, CZ80TestBus &) {
       r.bc = 0x3440;
       r.af = 0x1200 | F::C | F::S | F::H | F::N;
     },
     12, [](const Z80Regs &r, CZ80TestBus &, CZ80 &) {
       // The byte read goes into no register and only sets flags: Z and even parity for 0, with S,
       // H and N cleared and C kept.
       EXPECT_EQ((0x12 << 8) | F::Z | F::V | F::C, r.af);
       EXPECT_EQ(0x3440, r.bc);
       EXPECT_EQ(0, r.hl);
     }},
    {"IN A,(C) passes C only", {0xED, 0x78},
     [](Z80Regs &r, CZ80TestBus &bus) {
       r.bc = 0xAB05;
       r.af = F::C;
       bus.portIn[0x05] = 0x80;
     },
     12, [](const Z80Regs &r, CZ80TestBus &bus, CZ80 &) {
       EXPECT_EQ(0x80, r.A());
       // 0x80 has a single bit set, so the parity is odd and V stays clear.
       EXPECT_EQ(F::S | F::C, r.F());
       ASSERT_EQ(1u, bus.portReads.size());
       EXPECT_EQ(0x05u, bus.portReads[0]);
     }},
    {"IN A,(n) passes n only and keeps the flags", {0xDB, 0x07},
     [](Z80Regs &r, CZ80TestBus &bus) {
       r.af = 0xAB00 | F::Z;
       bus.portIn[0x07] = 0x00;
     },
     11, [](const Z80Regs &r, CZ80TestBus &bus, CZ80 &) {
       // Compares A and F together: A is the 0 that was read and F is still the Z of the setup.
       EXPECT_EQ(F::Z, r.af);
       ASSERT_EQ(1u, bus.portReads.size());
       EXPECT_EQ(0x07u, bus.portReads[0]);
     }},
    {"OUT (n),A", {0xD3, 0x09}, [](Z80Regs &r, CZ80TestBus &) { r.af = 0x4200; }, 11,
     [](const Z80Regs &, CZ80TestBus &bus, CZ80 &) {
       ASSERT_EQ(1u, bus.portWrites.size());
       EXPECT_EQ(0x09u, bus.portWrites[0].first);
       EXPECT_EQ(0x42, bus.portWrites[0].second);
     }},
    {"PUSH writes the high byte first", {0xC5}, [](Z80Regs &r, CZ80TestBus &) { r.bc = 0x1234; }, 11,
     [](const Z80Regs &r, CZ80TestBus &bus, CZ80 &) {
       EXPECT_EQ((std::vector<uint32_t>{0xEFFF, 0xEFFE}), bus.memWrites);
       EXPECT_EQ(0x1234, Word(bus, 0xEFFE));
       EXPECT_EQ(0xEFFE, r.sp);
     }},
    {"POP AF takes every bit of F", {0xF1}, [](Z80Regs &, CZ80TestBus &bus) { bus.Load(0xF000, {0xFF, 0x12}); }, 10,
     [](const Z80Regs &r, CZ80TestBus &, CZ80 &) { EXPECT_EQ(0x12FF, r.af); }},
    {"EX (SP),HL", {0xE3},
     [](Z80Regs &r, CZ80TestBus &bus) {
       r.sp = 0x8000;
       r.hl = 0xABCD;
       bus.Load(0x8000, {0x34, 0x12});
     },
     19, [](const Z80Regs &r, CZ80TestBus &bus, CZ80 &) {
       EXPECT_EQ(0x1234, r.hl);
       EXPECT_EQ(0xABCD, Word(bus, 0x8000));
       // SP stays at 0x8000 during the exchange, and the high byte is written first, as in PUSH.
       EXPECT_EQ((std::vector<uint32_t>{0x8001, 0x8000}), bus.memWrites);
     }},
    {"LD (nn),HL wraps at FFFFh", {0x22, 0xFF, 0xFF}, [](Z80Regs &r, CZ80TestBus &) { r.hl = 0x1234; }, 16,
     [](const Z80Regs &, CZ80TestBus &bus, CZ80 &) {
       EXPECT_EQ(0x34, bus.mem[0xFFFF]);
       // The high byte wraps to address 0 and replaces the opcode, which has been fetched by then.
       EXPECT_EQ(0x12, bus.mem[0x0000]);
     }},
    {"PC wraps at FFFFh", {},
     [](Z80Regs &r, CZ80TestBus &) { r.pc = 0xFFFF; },
     4, [](const Z80Regs &r, CZ80TestBus &, CZ80 &) { EXPECT_EQ(0, r.pc); }},
    {"POP from FFFFh wraps", {0xE1},
     [](Z80Regs &r, CZ80TestBus &bus) {
       r.sp = 0xFFFF;
       bus.mem[0xFFFF] = 0x34;
     },
     10, [](const Z80Regs &r, CZ80TestBus &, CZ80 &) {
       // 0xE1 is the POP opcode itself, read back as data once SP has wrapped.
       EXPECT_EQ(0xE134, r.hl);   // high byte from address 0
       EXPECT_EQ(0x0001, r.sp);
     }},
  });
}

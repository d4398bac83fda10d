// Instructions whose bus accesses, register steps or stack use matter:
// split long writes, MOVEM orders, MOVEP, LINK/UNLK/PEA on A7, read-modify-
// write forms, byte steps of A7, branches and jumps to themselves, and the
// SR instructions that switch stacks.

#include "M68KTestSupport.h"

using namespace M68KTest;

namespace
{
  // Runs single instructions from ResetPC and compares the bus log they leave. A step moves the PC
  // on, while new code is placed at ResetPC again, so a test that runs a second program first sets
  // the PC back, and the stack pointer too where the first one moved it.
  class MemoryOrderTest : public CCoreFixture
  {
  protected:
    // Clear of the vector table below 0x400, the program at 0x1000 and both stacks, so operand
    // writes cannot overwrite code or an exception frame.
    static constexpr uint32_t Data = 0x3000;

    // Executes one instruction and returns just its writes, in bus order; fetches and operand
    // reads are filtered out. Tests that must prove the absence of a read compare bus.accesses
    // instead.
    std::vector<Access> WritesOf(std::initializer_list<uint16_t> code)
    {
      Program(code);
      bus.accesses.clear();
      lastCycles = Step();
      return bus.Writes();
    }

    int lastCycles = 0;
  };

  // ---- MOVE ----

  TEST_F(MemoryOrderTest, MoveLongToPredecrementIsTwoWordWritesLowFirst)
  {
    // A0 starts at 0x4000 and ends at 0x3FFC. The low word 0x3344 goes to 0x3FFE first, then the
    // high word 0x1122 to 0x3FFC, so memory still holds a big-endian long.
    SetA(0, 0x1000 + Data);
    SetD(1, 0x11223344);
    std::vector<Access> expected = { { true, 2, Data + 0xFFE, 0x3344 }, { true, 2, Data + 0xFFC, 0x1122 } };
    EXPECT_EQ(WritesOf({ 0x2101 }), expected); // MOVE.L D1,-(A0)
    EXPECT_EQ(A(0), Data + 0xFFC);
    EXPECT_EQ(lastCycles, 12);

    SetReg(Core68KRegPC, ResetPC);
    // A0 is still 0x3FFC from the predecrement. The plain (A0) form stores the same long at the
    // same place, but as a single 32-bit access.
    std::vector<Access> one = { { true, 4, Data + 0xFFC, 0x11223344 } };
    EXPECT_EQ(WritesOf({ 0x2081 }), one); // MOVE.L D1,(A0)
  }

  TEST_F(MemoryOrderTest, MoveSourceStepsBeforeTheDestinationAddress)
  {
    SetA(0, Data);
    bus.Poke16(Data, 0xABCD);
    // The source postincrement has already moved A0 from 0x3000 to 0x3002 when the destination
    // address is taken, so the word lands one place above where it was read.
    std::vector<Access> expected = { { true, 2, Data + 2, 0xABCD } };
    EXPECT_EQ(WritesOf({ 0x3098 }), expected); // MOVE.W (A0)+,(A0)
    EXPECT_EQ(A(0), Data + 2);

    SetReg(Core68KRegPC, ResetPC);
    SetA(0, Data);
    bus.Poke32(Data, 0xCAFEBABE);
    // A0 goes 0x3000, 0x3004, then back to 0x3000: the long is rewritten in place, low word first.
    std::vector<Access> back = { { true, 2, Data + 2, 0xBABE }, { true, 2, Data, 0xCAFE } };
    EXPECT_EQ(WritesOf({ 0x2118 }), back); // MOVE.L (A0)+,-(A0)
    EXPECT_EQ(A(0), Data);
  }

  TEST_F(MemoryOrderTest, MoveaWordSignExtendsAndLeavesFlags)
  {
    SetSR(0x2700 | X | N | Z | V | C);
    Program({ 0x307C, 0x8000, 0x3058 }); // MOVEA.W #0x8000,A0; MOVEA.W (A0)+,A0
    Step();
    EXPECT_EQ(A(0), 0xFFFF8000u);
    EXPECT_EQ(CCR(), X | N | Z | V | C);
    // A0 holds 0xFFFF8000, which reaches 0xFF8000 on the 24-bit bus. If the increment won over the
    // loaded value, A0 would end as 0xFFFF8002.
    bus.Poke16(0xFF8000, 0x1234);
    Step();
    EXPECT_EQ(A(0), 0x1234u); // the value read replaces the increment
  }

  TEST_F(MemoryOrderTest, ClearWritesWithoutReading)
  {
    SetA(0, Data);
    SetSR(0x2700 | X | N | V | C);
    Program({ 0x4250 }); // CLR.W (A0)
    bus.accesses.clear();
    Step();
    // The complete log, not only the writes: an operand read before the store would appear as a
    // third entry.
    std::vector<Access> expected = { { false, 2, ResetPC, 0x4250 }, { true, 2, Data, 0 } };
    EXPECT_EQ(bus.accesses, expected);
    EXPECT_EQ(CCR(), X | Z);
  }

  // ---- MOVEM ----

  TEST_F(MemoryOrderTest, MovemToPredecrementStoresTheStartingValueOfItsRegister)
  {
    SetD(0, 0xAAAA1111);
    // With predecrement the register mask is reversed: bit 0 is A7 and bit 15 is D0. A7 therefore
    // goes first and is stored as 0xF000, its value before any decrement, at 0xEFFE; the low word
    // of D0 follows at 0xEFFC.
    std::vector<Access> expected = { { true, 2, ResetSP - 2, ResetSP & 0xFFFF }, { true, 2, ResetSP - 4, 0x1111 } };
    EXPECT_EQ(WritesOf({ 0x48A7, 0x8001 }), expected); // MOVEM.W D0/A7,-(A7)
    EXPECT_EQ(A(7), ResetSP - 4);
    EXPECT_EQ(lastCycles, 8 + 2 * 4);
  }

  TEST_F(MemoryOrderTest, MovemLongToPredecrementWritesWordsDownward)
  {
    SetA(0, Data + 0x10);
    SetD(0, 0x00112233);
    SetD(1, 0x44556677);
    // D1 is stored before D0 and each long low word first. Read upwards, memory then holds D0 at
    // 0x3008 and D1 at 0x300C.
    std::vector<Access> expected = { { true, 2, Data + 0x0E, 0x6677 },
                                     { true, 2, Data + 0x0C, 0x4455 },
                                     { true, 2, Data + 0x0A, 0x2233 },
                                     { true, 2, Data + 0x08, 0x0011 } };
    EXPECT_EQ(WritesOf({ 0x48E0, 0xC000 }), expected); // MOVEM.L D0-D1,-(A0)
    EXPECT_EQ(A(0), Data + 8);
    EXPECT_EQ(lastCycles, 8 + 2 * 8);
  }

  TEST_F(MemoryOrderTest, MovemToControlAddressGoesUpFromD0)
  {
    SetA(2, Data);
    SetD(3, 0x33333333);
    SetA(1, 0x11111111);
    // Outside predecrement the mask runs from D0 at bit 0 to A7 at bit 15, so 0x0208 selects D3
    // and A1. Each long is one access here, and A2 keeps its value.
    std::vector<Access> expected = { { true, 4, Data, 0x33333333 }, { true, 4, Data + 4, 0x11111111 } };
    EXPECT_EQ(WritesOf({ 0x48D2, 0x0208 }), expected); // MOVEM.L D3/A1,(A2)
    EXPECT_EQ(A(2), Data);
  }

  TEST_F(MemoryOrderTest, MovemFromMemory)
  {
    // MOVEM.L (A0)+,D0/A0 leaves A0 past the transfer.
    SetA(0, Data);
    bus.Poke32(Data, 0x12345678);
    // This long belongs to A0 by its place in the list, but the final address 0x3008 replaces it,
    // so 0x9ABCDEF0 must not show up in A0.
    bus.Poke32(Data + 4, 0x9ABCDEF0);
    Program({ 0x4CD8, 0x0101 });
    EXPECT_EQ(Step(), 12 + 2 * 8);
    EXPECT_EQ(D(0), 0x12345678u);
    EXPECT_EQ(A(0), Data + 8);

    // MOVEM.W (A0),D0 sign-extends into a data register, one read per register.
    SetReg(Core68KRegPC, ResetPC);
    SetA(0, Data);
    bus.Poke16(Data, 0x8001);
    Program({ 0x4C90, 0x0001 });
    bus.accesses.clear();
    EXPECT_EQ(Step(), 12 + 4);
    EXPECT_EQ(D(0), 0xFFFF8001u);
    EXPECT_FALSE(bus.Touched(Data + 2));

    // An empty list moves nothing and charges the base count only.
    SetReg(Core68KRegPC, ResetPC);
    Program({ 0x4CD8, 0x0000 });
    EXPECT_EQ(Step(), 12);
    EXPECT_EQ(A(0), Data);
    SetReg(Core68KRegPC, ResetPC);
    EXPECT_TRUE(WritesOf({ 0x48A0, 0x0000 }).empty()); // MOVEM.W -(A0), empty
    EXPECT_EQ(A(0), Data);
    EXPECT_EQ(lastCycles, 8);

    // Fifteen longs.
    SetReg(Core68KRegPC, ResetPC);
    // Mask 0x7FFF leaves out only A7, giving 12 + 15 * 8 = 132 cycles.
    Program({ 0x4CD0, 0x7FFF });
    EXPECT_EQ(Step(), 132);
  }

  // ---- MOVEP, PEA, LINK, UNLK, USP ----

  TEST_F(MemoryOrderTest, MovepSpreadsBytesOverAlternateAddresses)
  {
    SetA(0, Data);
    SetD(0, 0x11223344);
    // Filling the area with 0xFF makes a stray write to the skipped odd addresses visible.
    bus.Poke32(Data + 0x20, 0xFFFFFFFF);
    bus.Poke32(Data + 0x24, 0xFFFFFFFF);
    std::vector<Access> expected = { { true, 1, Data + 0x20, 0x11 },
                                     { true, 1, Data + 0x22, 0x22 },
                                     { true, 1, Data + 0x24, 0x33 },
                                     { true, 1, Data + 0x26, 0x44 } };
    EXPECT_EQ(WritesOf({ 0x01C8, 0x0020 }), expected); // MOVEP.L D0,(0x20,A0)
    EXPECT_EQ(bus.Peek8(Data + 0x21), 0xFF);
    EXPECT_EQ(lastCycles, 24);

    SetReg(Core68KRegPC, ResetPC);
    SetD(1, 0xAAAAAAAA);
    // Reads 0x22 from 0x3022 and 0x33 from 0x3024, left there by the long form above. Only the low
    // word of D1 changes.
    Program({ 0x0308, 0x0022 }); // MOVEP.W (0x22,A0),D1
    EXPECT_EQ(Step(), 16);
    EXPECT_EQ(D(1), 0xAAAA2233u);
  }

  TEST_F(MemoryOrderTest, PeaLinkUnlkOnA7)
  {
    // The pushed address is A7 before the push, 0xF000, although the push itself moves A7 to
    // 0xEFFC.
    std::vector<Access> pea = { { true, 4, ResetSP - 4, ResetSP } };
    EXPECT_EQ(WritesOf({ 0x4857 }), pea); // PEA (A7)
    EXPECT_EQ(A(7), ResetSP - 4);

    SetReg(Core68KRegPC, ResetPC);
    SetReg(Core68KRegSP, ResetSP);
    // LINK on A7 differs from PEA: the value stored is A7 after the decrement, 0xEFFC. Adding the
    // displacement -8 then gives 0xEFF4, which is ResetSP - 12.
    std::vector<Access> link = { { true, 4, ResetSP - 4, ResetSP - 4 } };
    EXPECT_EQ(WritesOf({ 0x4E57, 0xFFF8 }), link); // LINK A7,#-8
    EXPECT_EQ(A(7), ResetSP - 12);
    EXPECT_EQ(lastCycles, 16);

    SetReg(Core68KRegPC, ResetPC);
    // A7 is both frame pointer and stack pointer here, so the value popped from 0xEFF4 is final
    // and the usual step of 4 past it is lost.
    bus.Poke32(ResetSP - 12, 0x00ABCDE0);
    Program({ 0x4E5F }); // UNLK A7
    EXPECT_EQ(Step(), 12);
    EXPECT_EQ(A(7), 0x00ABCDE0u);
  }

  TEST_F(MemoryOrderTest, LinkAndUnlkOnAnotherRegister)
  {
    SetA(6, 0x6666);
    // The old A6 is pushed at 0xEFFC, A6 takes that address, and A7 drops 16 more to 0xEFEC. UNLK
    // walks the same path back.
    std::vector<Access> link = { { true, 4, ResetSP - 4, 0x6666 } };
    EXPECT_EQ(WritesOf({ 0x4E56, 0xFFF0 }), link); // LINK A6,#-16
    EXPECT_EQ(A(6), ResetSP - 4);
    EXPECT_EQ(A(7), ResetSP - 20);
    SetReg(Core68KRegPC, ResetPC);
    Program({ 0x4E5E }); // UNLK A6
    Step();
    EXPECT_EQ(A(7), ResetSP);
    EXPECT_EQ(A(6), 0x6666u);
  }

  TEST_F(MemoryOrderTest, MoveUspIsPrivileged)
  {
    Program({ 0x4E68 }); // MOVE USP,A0
    Step();
    EXPECT_EQ(A(0), UserSP);
    SetReg(Core68KRegPC, ResetPC);
    SetA(1, 0x4444);
    Program({ 0x4E61 }); // MOVE A1,USP
    Step();
    EXPECT_EQ(Reg(Core68KRegUSP), 0x4444u);

    UserMode(0);
    SetA(0, 0x1234);
    SetReg(Core68KRegPC, ResetPC);
    Program({ 0x4E68 });
    EXPECT_EQ(Step(), 34);
    EXPECT_EQ(A(0), 0x1234u);
    EXPECT_EQ(PC(), HandlerOf(8));
    // The frame is the SR word at A7 and the PC long at A7 + 2. The stacked PC is the refused
    // instruction itself, not the one after it.
    EXPECT_EQ(bus.Peek32(A(7) + 2), ResetPC);
  }

  // ---- Arithmetic on memory and address registers ----

  TEST_F(MemoryOrderTest, AddressRegisterArithmeticIsWholeRegisterWithoutFlags)
  {
    SetSR(0x2700 | Z);
    SetA(0, 0x0000FFFF);
    // ADDQ.W carries into the upper half, 0xFFFF to 0x10000, where a word result would wrap to 0.
    // ADDA.W sign-extends 0x8000, so it subtracts: 0x10000 - 0x8000 = 0x8000.
    Program({ 0x5248, 0xD0FC, 0x8000, 0xB0C0 }); // ADDQ.W #1,A0; ADDA.W #0x8000,A0; CMPA.W D0,A0
    Step();
    EXPECT_EQ(A(0), 0x00010000u);
    Step();
    EXPECT_EQ(A(0), 0x00008000u);
    EXPECT_EQ(CCR(), Z);
    SetA(0, 0xFFFF8000);
    // CMPA.W uses only the low word of D0, sign-extended to 0xFFFF8000. That equals A0, so Z is
    // set despite the 0x1234 in the upper half.
    SetD(0, 0x12348000);
    SetSR(0x2700);
    EXPECT_EQ(Step(), 6);
    EXPECT_EQ(CCR(), Z);
  }

  TEST_F(MemoryOrderTest, ReadModifyWriteUsesOneAddress)
  {
    SetD(0, 0x01020304);
    bus.Poke32(0x123456, 0x10203040);
    Program({ 0xD1B9, 0x0012, 0x3456 }); // ADD.L D0,(0x123456).L
    bus.accesses.clear();
    EXPECT_EQ(Step(), 28);
    std::vector<Access> expected = { { false, 2, ResetPC, 0xD1B9 },
                                     { false, 4, ResetPC + 2, 0x00123456 },
                                     { false, 4, 0x123456, 0x10203040 },
                                     { true, 4, 0x123456, 0x11223344 } };
    EXPECT_EQ(bus.accesses, expected);
  }

  TEST_F(MemoryOrderTest, ImmediateComesBeforeTheDisplacement)
  {
    SetA(0, Data);
    bus.Poke16(Data + 0x10, 0x0100);
    // Read in the wrong order, these words would add 0x10 at 0x3023 instead of 0x23 at 0x3010.
    Program({ 0x0668, 0x0023, 0x0010 }); // ADDI.W #0x23,(0x10,A0)
    EXPECT_EQ(Step(), 12 + 8);
    EXPECT_EQ(bus.Peek16(Data + 0x10), 0x0123);

    SetReg(Core68KRegPC, ResetPC);
    bus.Poke8(Data + 0x20, 0x00);
    Program({ 0x0868, 0x0005, 0x0020 }); // BCHG #5,(0x20,A0)
    EXPECT_EQ(Step(), 12 + 8);
    EXPECT_EQ(bus.Peek8(Data + 0x20), 0x20);

    // A long immediate is one 32-bit program read.
    SetReg(Core68KRegPC, ResetPC);
    SetD(0, 0);
    Program({ 0x0080, 0x1234, 0x5678 }); // ORI.L #0x12345678,D0
    bus.accesses.clear();
    EXPECT_EQ(Step(), 16);
    std::vector<Access> expected = { { false, 2, ResetPC, 0x0080 }, { false, 4, ResetPC + 2, 0x12345678 } };
    EXPECT_EQ(bus.accesses, expected);
    EXPECT_EQ(D(0), 0x12345678u);
  }

  TEST_F(MemoryOrderTest, ByteFormsStepA7ByTwo)
  {
    struct Form
    {
      const char *name;
      std::vector<uint16_t> code;
      // Total change of A7. A byte access through A7 counts 2 to keep the stack even; forms using
      // A7 for both operands move it by 4, and ADDX steps it for the source alone.
      int32_t step;
    };
    const Form forms[] = {
      { "ADD.B D0,(A7)+", { 0xD11F }, 2 },    { "CMPM.B (A7)+,(A7)+", { 0xBF0F }, 4 },
      { "EOR.B D0,(A7)+", { 0xB11F }, 2 },    { "NOT.B -(A7)", { 0x4627 }, -2 },
      { "ABCD -(A7),-(A7)", { 0xCF0F }, -4 }, { "SHI (A7)+", { 0x52DF }, 2 },
      { "TST.B -(A7)", { 0x4A27 }, -2 },      { "NBCD (A7)+", { 0x481F }, 2 },
      { "CLR.B -(A7)", { 0x4227 }, -2 },      { "BTST #1,(A7)+", { 0x081F, 0x0001 }, 2 },
      { "ADDX.B -(A7),-(A0)", { 0xD10F }, -2 }, { "SUBQ.B #1,(A7)+", { 0x531F }, 2 },
    };
    for (const Form &f : forms)
    {
      SetReg(Core68KRegPC, ResetPC);
      SetReg(Core68KRegSP, ResetSP);
      SetA(0, Data);
      for (unsigned i = 0; i < f.code.size(); i++)
        bus.Poke16(ResetPC + 2 * i, f.code[i]);
      Step();
      // A negative step converts to unsigned and wraps, so ResetSP + -2 is still 0xEFFE.
      EXPECT_EQ(A(7), ResetSP + f.step) << f.name;
    }
  }

  TEST_F(MemoryOrderTest, ExtendMemoryFormWithOneRegister)
  {
    SetA(0, Data + 8);
    // The source is fetched at 0x3006 and the destination at 0x3004, because the one register is
    // decremented twice. With X clear the sum is 2 + 1 = 3, stored at the lower address.
    bus.Poke16(Data + 6, 0x0001);
    bus.Poke16(Data + 4, 0x0002);
    Program({ 0xD148 }); // ADDX.W -(A0),-(A0)
    EXPECT_EQ(Step(), 18);
    EXPECT_EQ(A(0), Data + 4);
    EXPECT_EQ(bus.Peek16(Data + 4), 0x0003);
    EXPECT_EQ(bus.Peek16(Data + 6), 0x0001);
  }

  // ---- Bit operations and TAS on memory ----

  TEST_F(MemoryOrderTest, BitOperationsWriteBackEvenWhenUnchanged)
  {
    SetA(0, Data);
    // Bit 3 of 0xF7 is already clear: Z reports the old bit, and the same byte is still written.
    bus.Poke8(Data, 0xF7);
    std::vector<Access> expected = { { true, 1, Data, 0xF7 } };
    EXPECT_EQ(WritesOf({ 0x0890, 0x0003 }), expected); // BCLR #3,(A0)
    EXPECT_EQ(CCR() & Z, Z);
    EXPECT_EQ(lastCycles, 16);

    SetReg(Core68KRegPC, ResetPC);
    SetD(1, 9);
    bus.Poke8(Data, 0x02);
    Program({ 0x0310 }); // BTST D1,(A0): bit 9 modulo 8
    EXPECT_EQ(Step(), 8);
    EXPECT_EQ(CCR() & Z, 0u);
  }

  TEST_F(MemoryOrderTest, TasReadsThenAlwaysWrites)
  {
    SetA(0, Data);
    bus.Poke8(Data, 0x80);
    // Serves both cases, since the byte written is 0x80 either way. The flags come from the byte
    // before bit 7 is set: N for 0x80, Z for 0x00.
    std::vector<Access> set = { { true, 1, Data, 0x80 } };
    EXPECT_EQ(WritesOf({ 0x4AD0 }), set);
    EXPECT_EQ(CCR(), N);
    SetReg(Core68KRegPC, ResetPC);
    bus.Poke8(Data, 0x00);
    EXPECT_EQ(WritesOf({ 0x4AD0 }), set);
    EXPECT_EQ(CCR(), Z);
    EXPECT_EQ(lastCycles, 18);
  }

  TEST_F(MemoryOrderTest, NbcdOfZeroWithoutXDoesNotWrite)
  {
    SetA(0, Data);
    SetSR(0x2700);
    EXPECT_TRUE(WritesOf({ 0x4810 }).empty()); // NBCD (A0)
    EXPECT_TRUE(bus.Touched(Data));
    // The result is zero, yet Z stays clear as it was before; it is not set by a zero result.
    EXPECT_EQ(CCR(), N);
    SetReg(Core68KRegPC, ResetPC);
    SetSR(0x2700 | X);
    // With X set, 0 - 0 - 1 in decimal borrows to 0x99, and the byte is written.
    std::vector<Access> expected = { { true, 1, Data, 0x99 } };
    EXPECT_EQ(WritesOf({ 0x4810 }), expected);
  }

  // ---- Branches, jumps, returns ----

  TEST_F(MemoryOrderTest, BranchOrJumpToItselfEndsTheRun)
  {
    Program({ 0x60FE }); // BRA.B *
    // The rest of the budget is used up at once and the branch's own 10 cycles come on top. Really
    // looping would end at exactly 1000, after 100 turns.
    EXPECT_EQ(Cpu68KRun(1000), 1010);
    EXPECT_EQ(PC(), ResetPC);

    SetA(0, ResetPC);
    Program({ 0x4ED0 }); // JMP (A0)
    EXPECT_EQ(Cpu68KRun(1000), 1008);

    // JSR to itself keeps running.
    Program({ 0x4E90 }); // JSR (A0)
    // Three calls of 16 cycles pass the budget of 40, and each pushes 4 bytes, hence ResetSP - 12.
    EXPECT_EQ(Cpu68KRun(40), 48);
    EXPECT_EQ(A(7), ResetSP - 12);
  }

  TEST_F(MemoryOrderTest, NotTakenWordBranchDoesNotReadItsDisplacement)
  {
    SetSR(0x2700 | Z);
    Program({ 0x6600, 0x0100 }); // BNE.W
    bus.accesses.clear();
    EXPECT_EQ(Step(), 12);
    EXPECT_FALSE(bus.Touched(ResetPC + 2));
  }

  TEST_F(MemoryOrderTest, SubroutineCallsPushTheReturnAddress)
  {
    bus.Load(0x2000, { 0x6106 }); // BSR.B
    SetReg(Core68KRegPC, 0x2000);
    EXPECT_EQ(Step(), 18);
    EXPECT_EQ(bus.Peek32(A(7)), 0x2002u);
    // Displacements count from the word after the opcode, 0x2002: 6 leads to 0x2008, and 0x10 in
    // the word form to 0x2012. Only the return address depends on the instruction's length.
    EXPECT_EQ(PC(), 0x2008u);

    bus.Load(0x2000, { 0x6100, 0x0010 }); // BSR.W
    SetReg(Core68KRegPC, 0x2000);
    Step();
    EXPECT_EQ(bus.Peek32(A(7)), 0x2004u);
    EXPECT_EQ(PC(), 0x2012u);

    bus.Load(0x2012, { 0x4E75 }); // RTS
    EXPECT_EQ(Step(), 16);
    EXPECT_EQ(PC(), 0x2004u);
  }

  TEST_F(MemoryOrderTest, ReturnFromExceptionAndRtr)
  {
    // RTE with a stacked SR of 0 returns to user mode on the user stack.
    SetReg(Core68KRegSP, ResetSP - 6);
    // A six-byte frame, SR below PC. Popping it brings the supervisor stack back to ResetSP, which
    // is kept in ISP while A7 takes over USP.
    bus.Poke16(ResetSP - 6, 0x0000);
    bus.Poke32(ResetSP - 4, 0x4000);
    Program({ 0x4E73 });
    EXPECT_EQ(Step(), 20);
    EXPECT_EQ(PC(), 0x4000u);
    EXPECT_EQ(SR(), 0u);
    EXPECT_EQ(A(7), UserSP);
    EXPECT_EQ(Reg(Core68KRegISP), ResetSP);

    // RTE in user mode is a privilege violation.
    bus.Load(0x4000, { 0x4E73 });
    EXPECT_EQ(Step(), 34);
    EXPECT_EQ(PC(), HandlerOf(8));

    // RTR restores only the condition codes.
    SetSR(0x2700);
    SetReg(Core68KRegSP, ResetSP - 6);
    // Of the stacked 0xFFFF only the low five bits are taken, so SR becomes 0x271F with its upper
    // byte unchanged.
    bus.Poke16(ResetSP - 6, 0xFFFF);
    bus.Poke32(ResetSP - 4, 0x5000);
    SetReg(Core68KRegPC, ResetPC);
    Program({ 0x4E77 });
    EXPECT_EQ(Step(), 20);
    EXPECT_EQ(SR(), 0x271Fu);
    EXPECT_EQ(PC(), 0x5000u);
    EXPECT_EQ(A(7), ResetSP);
  }

  // ---- Status register ----

  TEST_F(MemoryOrderTest, ClearingSupervisorSwitchesToTheUserStack)
  {
    Program({ 0x027C, 0x00FF }); // ANDI #0x00FF,SR
    EXPECT_EQ(Step(), 20);
    EXPECT_EQ(SR() & 0x2000, 0u);
    EXPECT_EQ(A(7), UserSP);
    EXPECT_EQ(Reg(Core68KRegISP), ResetSP);
  }

  TEST_F(MemoryOrderTest, MoveFromSrIsNotPrivilegedAndDoesNotRead)
  {
    UserMode(0x0015);
    SetA(0, Data);
    Program({ 0x40D0, 0x40C3 }); // MOVE SR,(A0); MOVE SR,D3
    bus.accesses.clear();
    EXPECT_EQ(Step(), 12);
    std::vector<Access> expected = { { false, 2, ResetPC, 0x40D0 }, { true, 2, Data, 0x0015 } };
    EXPECT_EQ(bus.accesses, expected);
    // Set between the steps to show that the register form replaces only the low word.
    SetD(3, 0xFFFF0000);
    EXPECT_EQ(Step(), 6);
    EXPECT_EQ(D(3), 0xFFFF0015u);
  }

  TEST_F(MemoryOrderTest, PrivilegedInstructionsInUserMode)
  {
    const std::vector<uint16_t> forms[] = {
      { 0x4E72, 0x2000 }, // STOP
      { 0x4E70 },         // RESET
      { 0x007C, 0x0700 }, // ORI to SR
      { 0x027C, 0x0000 }, // ANDI to SR
      { 0x0A7C, 0x0000 }, // EORI to SR
      { 0x46FC, 0x2700 }, // MOVE to SR
    };
    for (const auto &code : forms)
    {
      // Needed on every pass, because the exception of the previous form leaves the core in
      // supervisor mode.
      UserMode(0x0003);
      SetReg(Core68KRegPC, ResetPC);
      for (unsigned i = 0; i < code.size(); i++)
        bus.Poke16(ResetPC + 2 * i, code[i]);
      EXPECT_EQ(Step(), 34) << std::hex << code[0];
      EXPECT_EQ(PC(), HandlerOf(8)) << std::hex << code[0];
      // The stacked SR is still 0x0003, so the refused instruction did not alter it before the
      // exception was taken.
      EXPECT_EQ(bus.Peek16(A(7)), 0x0003) << std::hex << code[0];
      EXPECT_EQ(bus.Peek32(A(7) + 2), ResetPC) << std::hex << code[0];
      EXPECT_EQ(Core68K::live.stopped, 0u);
    }
  }
}

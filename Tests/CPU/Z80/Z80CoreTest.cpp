// The Z80 run loop: budgets, HALT, NMI, the three maskable interrupt modes
// with and without an acknowledge callback, reset, and the bound on runs made
// only of zero-cost steps.

#include "CPU/Z80/Z80TestAccess.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
  // What the acknowledge callback saw and what it answers.
  struct AckLog
  {
    int calls = 0;
    int32_t answer = 0;
    std::vector<uint16_t> pcSeen;
    bool dropLine = false;
  };
  AckLog g_ack;

  int32_t Acknowledge(CZ80 *z80)
  {
    g_ack.calls++;
    g_ack.pcSeen.push_back(z80->GetPC());
    if (g_ack.dropLine)
      z80->SetINT(false);
    return g_ack.answer;
  }

  class Z80Core : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      g_ack = AckLog();
      bus = CZ80TestBus();
      cpu.Init(&bus, nullptr);
      cpu.Reset();
    }

    void UseCallback(int32_t answer)
    {
      g_ack.answer = answer;
      cpu.Init(&bus, &Acknowledge);
    }

    Z80Regs Regs() const { return CZ80TestAccess::Get(cpu); }

    void Modify(void (*change)(Z80Regs &))
    {
      Z80Regs r = Regs();
      change(r);
      CZ80TestAccess::Set(cpu, r);
    }

    void EnableInterrupts(uint8_t mode)
    {
      Z80Regs r = Regs();
      r.iff1 = r.iff2 = true;
      r.im = mode;
      CZ80TestAccess::Set(cpu, r);
    }

    uint16_t Pushed() const
    {
      uint16_t sp = Regs().sp;
      return uint16_t(bus.mem[sp] | (bus.mem[uint16_t(sp + 1)] << 8));
    }

    CZ80TestBus bus;
    CZ80 cpu;
  };
}

TEST_F(Z80Core, ResetStateAndAttachmentsSurviveReset)
{
  Modify([](Z80Regs &r) {
    r.af = r.bc = r.de = r.hl = r.af_ = r.bc_ = r.de_ = r.hl_ = 0x1234;
    r.ix = r.iy = r.pc = 0x4321;
    r.i = r.r = 0x55;
    r.iff1 = r.iff2 = true;
    r.im = 2;
    r.bankIndex = r.afIndex = 1;
    r.nmiPending = r.intLine = true;
  });
  UseCallback(0x00);
  cpu.Reset();
  Z80Regs r = Regs();
  EXPECT_EQ(0xF000, r.sp);
  EXPECT_EQ(0, r.pc);
  for (uint16_t v : {r.af, r.bc, r.de, r.hl, r.af_, r.bc_, r.de_, r.hl_, r.ix, r.iy})
    EXPECT_EQ(0, v);
  EXPECT_EQ(0, r.i);
  EXPECT_EQ(0, r.r);
  EXPECT_FALSE(r.iff1);
  EXPECT_FALSE(r.iff2);
  EXPECT_EQ(0, r.im);
  EXPECT_EQ(0, r.bankIndex);
  EXPECT_EQ(0, r.afIndex);
  EXPECT_FALSE(r.nmiPending);
  EXPECT_FALSE(r.intLine);

  // Bus and callback are still attached: a mode 2 interrupt goes through both.
  bus.Load(0x0000, {0x00});
  bus.Load(0x0040, {0x00, 0x30});
  EnableInterrupts(2);
  g_ack.answer = 0x40;
  cpu.SetINT(true);
  EXPECT_EQ(4, cpu.Run(1));
  EXPECT_EQ(1, g_ack.calls);
  EXPECT_EQ(0x3000, cpu.GetPC());
}

TEST_F(Z80Core, BudgetsBelowOneRunNothing)
{
  cpu.TriggerNMI();
  for (int32_t budget : {0, -5, INT32_MIN})
  {
    EXPECT_EQ(0, cpu.Run(budget));
    Z80Regs r = Regs();
    EXPECT_EQ(0, r.pc);
    EXPECT_EQ(0xF000, r.sp);
    EXPECT_TRUE(r.nmiPending);
  }
  EXPECT_EQ(0u, bus.memReads);
}

TEST_F(Z80Core, RunExecutesWholeInstructionsAndMayOvershoot)
{
  struct Case
  {
    std::vector<uint8_t> code;
    int32_t budget;
    int32_t spent;
    uint16_t pc;
  } cases[] = {
    {{0x00}, 1, 4, 1},                        // NOP
    {{0xCD, 0x00, 0x20}, 1, 17, 0x2000},      // CALL nn
    {{0x00, 0x00, 0x00}, 5, 8, 2},            // two NOPs overshoot a budget of 5
    {{0x00, 0x00, 0x00}, 8, 8, 2},            // exactly two
    {{0xDD, 0x21, 0x34, 0x12}, 1, 14, 4},     // LD IX,nn
    {{0xFD, 0x00}, 1, 4, 2},                  // skipped prefix, then NOP
    {{0xED, 0x00, 0x00}, 1, 4, 3},            // undefined pair skipped, then NOP
  };
  for (const Case &c : cases)
  {
    SetUp();
    for (size_t i = 0; i < c.code.size(); i++)
      bus.mem[i] = c.code[i];
    EXPECT_EQ(c.spent, cpu.Run(c.budget)) << "code starting " << int(c.code[0]);
    EXPECT_EQ(c.pc, cpu.GetPC()) << "code starting " << int(c.code[0]);
  }
}

TEST_F(Z80Core, HaltEndsTheRunAndTheNextRunContinuesAfterIt)
{
  bus.Load(0, {0x00, 0x00, 0x76, 0x00, 0x76});
  EXPECT_EQ(12, cpu.Run(500));
  EXPECT_EQ(3, cpu.GetPC());
  EXPECT_EQ(8, cpu.Run(500));
  EXPECT_EQ(5, cpu.GetPC());

  SetUp();
  bus.Load(0, {0x76});
  EXPECT_EQ(4, cpu.Run(500));
  EXPECT_EQ(1, cpu.GetPC());
}

TEST_F(Z80Core, HaltSkipsTheInterruptCheck)
{
  bus.Load(0, {0x76, 0x00});
  EnableInterrupts(1);
  cpu.TriggerNMI();
  cpu.SetINT(true);
  EXPECT_EQ(4, cpu.Run(100));
  EXPECT_EQ(1, cpu.GetPC());
  EXPECT_TRUE(Regs().nmiPending);
  // The next run executes one instruction, then takes the NMI.
  EXPECT_EQ(4, cpu.Run(1));
  EXPECT_EQ(0x0066, cpu.GetPC());
}

TEST_F(Z80Core, NmiIsTakenAfterTheFirstInstruction)
{
  bus.Load(0, {0x00, 0x00});
  EnableInterrupts(1);
  cpu.TriggerNMI();
  cpu.TriggerNMI();   // any number of triggers make one NMI
  EXPECT_EQ(4, cpu.Run(1));
  Z80Regs r = Regs();
  EXPECT_EQ(0x0066, r.pc);
  EXPECT_EQ(0xEFFE, r.sp);
  EXPECT_EQ(0x0001, Pushed());
  EXPECT_FALSE(r.iff1);
  EXPECT_TRUE(r.iff2);
  EXPECT_FALSE(r.nmiPending);
  EXPECT_EQ((std::vector<uint32_t>{0xEFFF, 0xEFFE}), bus.memWrites);   // high byte first

  // A second run does not take it again.
  bus.Load(0x66, {0x00});
  EXPECT_EQ(4, cpu.Run(1));
  EXPECT_EQ(0x0067, cpu.GetPC());
}

TEST_F(Z80Core, NmiIsTakenWithInterruptsDisabledAndCopiesIff1)
{
  bus.Load(0, {0x00});
  cpu.TriggerNMI();
  cpu.Run(1);
  Z80Regs r = Regs();
  EXPECT_EQ(0x0066, r.pc);
  EXPECT_FALSE(r.iff1);
  EXPECT_FALSE(r.iff2);
}

TEST_F(Z80Core, NmiBeatsIntAndIntWaitsForRetn)
{
  bus.Load(0, {0x00, 0x00});
  bus.Load(0x66, {0xED, 0x45});   // RETN
  EnableInterrupts(1);
  cpu.TriggerNMI();
  cpu.SetINT(true);
  EXPECT_EQ(4, cpu.Run(1));
  EXPECT_EQ(0x0066, cpu.GetPC());
  EXPECT_TRUE(Regs().intLine);
  EXPECT_FALSE(Regs().iff1);
  // RETN brings IFF1 back from IFF2; the waiting INT is taken right after it.
  EXPECT_EQ(14, cpu.Run(1));
  Z80Regs r = Regs();
  EXPECT_EQ(0x0038, r.pc);
  EXPECT_EQ(0x0001, Pushed());
  EXPECT_FALSE(r.intLine);
  EXPECT_FALSE(r.iff1);
  EXPECT_FALSE(r.iff2);
}

TEST_F(Z80Core, EiTakesAWaitingInterruptAtOnce)
{
  bus.Load(0, {0xFB, 0x00});   // EI
  Modify([](Z80Regs &r) { r.im = 1; });
  cpu.SetINT(true);
  EXPECT_EQ(4, cpu.Run(1));
  Z80Regs r = Regs();
  EXPECT_EQ(0x0038, r.pc);
  EXPECT_EQ(0x0001, Pushed());
  EXPECT_FALSE(r.intLine);
  EXPECT_FALSE(r.iff1);
  EXPECT_FALSE(r.iff2);
}

TEST_F(Z80Core, MaskedInterruptWaitsWhileDisabled)
{
  bus.Load(0, {0xF3, 0x00, 0x00, 0x76});   // DI
  EnableInterrupts(1);
  cpu.SetINT(true);
  EXPECT_EQ(16, cpu.Run(100));
  EXPECT_EQ(4, cpu.GetPC());
  EXPECT_TRUE(Regs().intLine);
}

TEST_F(Z80Core, Mode1WithCallbackKeepsTheLineAndAcknowledgesEachTime)
{
  // Handler at 0x38: EI, RET. The line stays up, so the interrupt comes back.
  bus.Load(0, {0x00, 0x00, 0x00});
  bus.Load(0x38, {0xFB, 0xC9});
  EnableInterrupts(1);
  UseCallback(0x1234);   // ignored in mode 1
  cpu.SetINT(true);
  EXPECT_EQ(4, cpu.Run(1));
  EXPECT_EQ(0x0038, cpu.GetPC());
  EXPECT_EQ(1, g_ack.calls);
  EXPECT_EQ(0x0038, g_ack.pcSeen[0]);   // PC already set when the callback runs
  EXPECT_TRUE(Regs().intLine);
  EXPECT_EQ(4, cpu.Run(1));              // EI: taken again at once
  EXPECT_EQ(0x0038, cpu.GetPC());
  EXPECT_EQ(2, g_ack.calls);

  // When the callback drops the line, the handler returns normally.
  g_ack.dropLine = true;
  EXPECT_EQ(4, cpu.Run(1));
  EXPECT_EQ(3, g_ack.calls);
  EXPECT_FALSE(Regs().intLine);
  EXPECT_EQ(14, cpu.Run(14));   // EI, RET to the interrupted EI's successor
  EXPECT_EQ(0x0039, cpu.GetPC());
}

TEST_F(Z80Core, Mode2ReadsTheVectorFromTheTable)
{
  bus.Load(0x0100, {0x00});
  bus.Load(0x1238, {0xCD, 0xAB});
  bus.Load(0x123A, {0xEF, 0xBE});
  Modify([](Z80Regs &r) {
    r.pc = 0x0100;
    r.i = 0x12;
  });
  EnableInterrupts(2);
  UseCallback(0x39);   // bit 0 of the vector is ignored
  cpu.SetINT(true);
  EXPECT_EQ(4, cpu.Run(1));
  Z80Regs r = Regs();
  EXPECT_EQ(0xABCD, r.pc);
  EXPECT_EQ(0x0101, Pushed());
  EXPECT_EQ(0x0101, g_ack.pcSeen.at(0));   // the old PC
  EXPECT_FALSE(r.iff1);
  EXPECT_FALSE(r.iff2);
  EXPECT_TRUE(r.intLine);
}

TEST_F(Z80Core, Mode0RunsRestartOpcodesOnly)
{
  bus.Load(0, {0x00, 0x00, 0x00, 0x00, 0x76});
  EnableInterrupts(0);
  UseCallback(0x38);   // not a restart opcode: nothing happens
  cpu.SetINT(true);
  EXPECT_EQ(20, cpu.Run(100));
  EXPECT_EQ(5, cpu.GetPC());
  EXPECT_EQ(4, g_ack.calls);   // asked again after every instruction
  EXPECT_TRUE(Regs().intLine);
  EXPECT_TRUE(Regs().iff1);
  EXPECT_EQ(0xF000, Regs().sp);

  for (int32_t bad : {0x100 | 0xD7, -1, 0xC6})
  {
    SetUp();
    bus.Load(0, {0x00});
    EnableInterrupts(0);
    UseCallback(bad);
    cpu.SetINT(true);
    cpu.Run(1);
    EXPECT_EQ(1, cpu.GetPC()) << bad;
  }

  SetUp();
  bus.Load(0x0200, {0x00});
  Modify([](Z80Regs &r) { r.pc = 0x0200; });
  EnableInterrupts(0);
  UseCallback(0xD7);   // RST 10h
  cpu.SetINT(true);
  EXPECT_EQ(4, cpu.Run(1));
  EXPECT_EQ(0x0010, cpu.GetPC());
  EXPECT_EQ(0x0201, Pushed());
  EXPECT_EQ(0x0201, g_ack.pcSeen.at(0));
  EXPECT_FALSE(Regs().iff1);
  EXPECT_TRUE(Regs().intLine);
}

TEST_F(Z80Core, WithoutCallbackModes0And2OnlyClearTheLine)
{
  for (uint8_t mode : {uint8_t(0), uint8_t(2), uint8_t(7)})
  {
    SetUp();
    bus.Load(0, {0x00, 0x00});
    EnableInterrupts(mode);
    cpu.SetINT(true);
    EXPECT_EQ(4, cpu.Run(1));
    Z80Regs r = Regs();
    EXPECT_EQ(1, r.pc) << int(mode);
    EXPECT_EQ(0xF000, r.sp) << int(mode);
    EXPECT_FALSE(r.intLine) << int(mode);
    EXPECT_TRUE(r.iff1) << int(mode);
  }
}

TEST_F(Z80Core, InterruptCanFallBetweenASkippedPrefixAndItsOpcode)
{
  bus.Load(0, {0xFD, 0x00});
  EnableInterrupts(1);
  cpu.SetINT(true);
  // The skipped FD is a step of its own; the NOP is not executed before the
  // interrupt, and the budget is still open, so the handler runs.
  bus.Load(0x38, {0x76});
  EXPECT_EQ(4, cpu.Run(1));
  EXPECT_EQ(0x0001, Pushed());
  EXPECT_EQ(0x0039, cpu.GetPC());
}

TEST_F(Z80Core, LineChangesInsideAnInstructionTakeEffectAtTheBoundary)
{
  // The port handler raises INT and triggers NMI while IN runs; the NMI is
  // accepted right after the IN, with PC pointing at the next instruction.
  struct Bus : CZ80TestBus
  {
    CZ80 *cpu = nullptr;
    uint16_t pcAtPort = 0;
    uint8_t IORead8(uint32_t port) override
    {
      pcAtPort = cpu->GetPC();
      cpu->TriggerNMI();
      cpu->SetINT(true);
      return CZ80TestBus::IORead8(port);
    }
  } ioBus;
  ioBus.cpu = &cpu;
  cpu.Init(&ioBus, nullptr);
  ioBus.Load(0, {0xDB, 0x10, 0x00});   // IN A,(10h)
  ioBus.portIn[0x10] = 0x5A;
  EnableInterrupts(1);
  EXPECT_EQ(11, cpu.Run(1));
  EXPECT_EQ(2, ioBus.pcAtPort);
  EXPECT_EQ(0x0066, cpu.GetPC());
  EXPECT_EQ(0x5A, Regs().A());
  EXPECT_TRUE(Regs().intLine);
  ASSERT_EQ(1u, ioBus.portReads.size());
  EXPECT_EQ(0x10u, ioBus.portReads[0]);
}

TEST_F(Z80Core, RunsOfZeroCostStepsStillSpendTheBudget)
{
  // Memory full of bytes that cost nothing: DD prefixes, undefined ED pairs,
  // OUT (C),0.
  const std::vector<std::vector<uint8_t>> fills = {{0xDD}, {0xFD, 0xDD}, {0xED, 0x00}, {0xED, 0x71}};
  for (const auto &fill : fills)
  {
    SetUp();
    for (size_t a = 0; a < bus.mem.size(); a++)
      bus.mem[a] = fill[a % fill.size()];
    int32_t spent = cpu.Run(1000);
    EXPECT_GE(spent, 1000) << int(fill[0]);
    EXPECT_LE(spent, 1004) << int(fill[0]);
    EXPECT_LT(bus.memReads, 2000u) << int(fill[0]);
  }

  // A short chain of prefixes is still free: DD x10, then LD IY,nn.
  SetUp();
  for (int i = 0; i < 10; i++)
    bus.mem[i] = 0xDD;
  bus.Load(10, {0xFD, 0x21, 0x34, 0x12});
  EXPECT_EQ(14, cpu.Run(1));
  EXPECT_EQ(0x1234, Regs().iy);
}

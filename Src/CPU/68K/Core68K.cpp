// The 68000 core: module state, run loop, interrupts, exception entry, reset,
// the status register and register access by number. The dispatch and cycle
// tables are built in OpcodeTable.cpp.

#include "CPU/68K/Core68K.h"
#include "CPU/68K/Core68KOps.h"

#include <cstring>

namespace Core68K
{
  Cpu68KCoreContext live;
  // The cycle counters sit outside the context record, so copying a context in or out does not
  // carry them along.
  int32_t remainingCycles;
  int32_t initialCycles;
  bool tablesBuilt;

  void BuildTables(); // OpcodeTable.cpp

  // Indexed by vector number; traps charge it to the running budget, interrupts to live.intCycles.
  const uint8_t exceptionCycleTable[256] = {
    40, 4, 50, 50, 34, 38, 40, 34, 34, 34, 34, 34, 4, 4, 4, 44,  //   0- 15
    4, 4, 4, 4, 4, 4, 4, 4, 44, 44, 44, 44, 44, 44, 44, 44,     //  16- 31
    34, 34, 34, 34, 34, 34, 34, 34, 34, 34, 34, 34, 34, 34, 34, 34, //  32- 47
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,             //  48- 63
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
  };

  namespace
  {
    // With s as 0 or 4 and m as 0 or 2, the result is a stackBank index of 0, 4 or 6. M counts
    // only while S is set: s = 0, m = 2 still gives 0.
    constexpr unsigned ModeNumber(uint32_t s, uint32_t m)
    {
      return s | ((s >> 1) & m);
    }

    // Saves A7 into the bank of the current mode and loads it from the bank
    // of the new one.
    void SwitchStack(unsigned oldMode, unsigned newMode)
    {
      live.stackBank[oldMode] = live.regs[15];
      live.regs[15] = live.stackBank[newMode];
    }

    // Steps 4-9 of taking an interrupt at this level.
    void TakeInterrupt(unsigned level)
    {
      // An interrupt ends STOP but not HALT: 1 becomes 0 and goes on, while 3 becomes 2 and
      // returns before the acknowledge, leaving the request on the line.
      live.stopped &= ~1u;
      if (live.stopped != 0)
        return;

      int result = live.irqAckCallback(static_cast<int>(level));
      unsigned vector;
      // Level 4 with -1 gives vector 28, read at vbr + 112. Other negative results become huge
      // when cast to unsigned, so they return without an exception just as results above 255 do.
      if (result == -1)
        vector = 24 + level;
      else if (result == -2)
        vector = 24;
      else if (static_cast<unsigned>(result) > 255)
        return;
      else
        vector = static_cast<unsigned>(result);

      // The old SR must be captured before the mask is raised, or the pushed copy would hold the
      // new level.
      uint32_t sr = BeginException();
      live.intMask = level << 8;
      uint32_t newPC = ReadLong(live.vbr + 4 * vector);
      // An empty vector entry falls back to vector 15 (4 * 15 = 60); the cycles charged are still
      // those of the first vector.
      if (newPC == 0)
        newPC = ReadLong(live.vbr + 60);
      PushExceptionFrame(live.pc, sr);
      live.pc = newPC;
      // An interrupt can be taken between runs, when remainingCycles has no budget to charge, so
      // Core68KRun settles this sum.
      live.intCycles += exceptionCycleTable[vector];
    }
  }

  uint32_t BeginException()
  {
    // SR is read before S and the trace bits change, since the caller pushes this value. The stack
    // is switched here too, so the frame lands on the supervisor stack.
    uint32_t sr = GetSR();
    unsigned oldMode = ModeNumber(live.flagS, live.flagM);
    live.flagS = 4;
    live.traceT1 = 0;
    live.traceT0 = 0;
    SwitchStack(oldMode, ModeNumber(live.flagS, live.flagM));
    return sr;
  }

  // The frame takes 6 bytes with SR lowest: from A7 = 0x1000 the PC goes to 0xFFC and SR to 0xFFA.
  void PushExceptionFrame(uint32_t pcToPush, uint32_t sr)
  {
    PushLong(pcToPush);
    live.regs[15] -= 2;
    WriteWord(live.regs[15], sr);
  }

  void RaiseTrap(unsigned vector)
  {
    uint32_t sr = BeginException();
    PushExceptionFrame(live.pc, sr);
    live.pc = ReadLong(live.vbr + 4 * vector);
    remainingCycles -= exceptionCycleTable[vector];
  }

  // The illegal-instruction sequence: the opcode's own address is pushed and
  // the total charge is the exception's count.
  void RaiseIllegalVector(unsigned vector)
  {
    uint32_t sr = BeginException();
    PushExceptionFrame(live.previousPC, sr);
    live.pc = ReadLong(live.vbr + 4 * vector);
    // The run loop still subtracts cycleTable[live.ir] after the handler returns, so that part is
    // left out here. With a count of 34 and a table entry of 4, 30 are charged here and 4 there.
    remainingCycles -= exceptionCycleTable[vector] - cycleTable[live.ir];
  }

  void RaiseIllegal() { RaiseIllegalVector(4); }
  void RaiseLineA() { RaiseIllegalVector(10); }
  void RaiseLineF() { RaiseIllegalVector(11); }
  void RaisePrivilegeViolation() { RaiseIllegalVector(8); }

  // Writes the status register without switching stacks or taking
  // interrupts.
  static void StoreSR(uint32_t v)
  {
    v &= live.srMask;
    live.traceT1 = v & 0x8000;
    live.traceT0 = v & 0x4000;
    // Bit 13 of SR lands on 4 and bit 12 on 2, the forms that ModeNumber expects.
    live.flagS = (v >> 11) & 4;
    live.flagM = (v >> 11) & 2;
    live.intMask = v & 0x700;
    SetCCR(v);
  }

  void SetSR(uint32_t value)
  {
    // The old mode must be read before StoreSR overwrites S and M, or A7 would be saved in the
    // wrong bank.
    unsigned oldMode = ModeNumber(live.flagS, live.flagM);
    StoreSR(value);
    SwitchStack(oldMode, ModeNumber(live.flagS, live.flagM));
    // Lowering the mask can release a waiting request at once. This follows the stack switch
    // because the interrupt pushes its frame through A7.
    if (live.intLevel > live.intMask)
      TakeInterrupt(live.intLevel >> 8);
  }
}

using namespace Core68K;

int Core68KDefaultAck(int level)
{
  (void)level;
  // Dropping the line makes a request count once; otherwise the next SetSR with a lower mask would
  // take it again.
  live.intLevel = 0;
  return -1;
}

void Core68KInitialise()
{
  if (!tablesBuilt)
  {
    BuildTables();
    tablesBuilt = true;
  }
  live.irqAckCallback = Core68KDefaultAck;
}

void Core68KSetType(uint32_t type)
{
  if (type != 1)
    return;
  live.cpuType = 1;
  // The memory operations and StoreSR depend on these masks: in a zeroed record, each bus access
  // would go to address 0 and each SR write would store 0.
  live.addressMask = 0xFFFFFF;
  live.srMask = 0xA71F;
  live.cycBranchByteNotTaken = -2;
  live.cycBranchWordNotTaken = 2;
  live.cycDbccBranch = -2;
  live.cycDbccExpired = 2;
  live.cycSccTrueRegister = 2;
  live.cycMovemWord = 2;
  live.cycMovemLong = 3;
  live.cycShiftPerBit = 1;
  live.cycResetInstruction = 132;
  live.cycleTable = cycleTable;
  live.exceptionCycleTable = exceptionCycleTable;
}

void Core68KSetAckCallback(Core68KAckFunction fn)
{
  live.irqAckCallback = fn != nullptr ? fn : Core68KDefaultAck;
}

int Core68KRun(int budget)
{
  // A stopped core uses up the whole budget without fetching, and pending interrupt cycles are
  // absorbed in it.
  if (live.stopped != 0)
  {
    remainingCycles = 0;
    live.intCycles = 0;
    return budget;
  }

  initialCycles = budget;
  remainingCycles = budget - static_cast<int32_t>(live.intCycles);
  live.intCycles = 0;

  // At least one instruction runs, even if the pending cycles exceed the budget, and the last one
  // may overshoot. With a budget of 10 and three instructions of 4 cycles, remainingCycles ends at
  // -2 and 12 is returned.
  do
  {
    live.previousPC = live.pc;
    live.ir = ReadProgramWord(live.pc);
    live.pc += 2;
    dispatchTable[live.ir]();
    remainingCycles -= cycleTable[live.ir];
  } while (remainingCycles > 0);

  // Interrupts taken inside the loop, as by SetSR, are charged only now: they raise the returned
  // count but do not end the loop sooner. Clearing the sum keeps the next run from charging them
  // again.
  remainingCycles -= static_cast<int32_t>(live.intCycles);
  live.intCycles = 0;
  live.previousPC = live.pc;
  return initialCycles - remainingCycles;
}

void Core68KSetInterruptLine(int level)
{
  uint32_t oldLevel = live.intLevel;
  live.intLevel = static_cast<uint32_t>(level & 7) << 8;
  // Level 7 ignores the mask but is taken on the change to 7 only. Holding the line at 7 falls
  // through to the ordinary comparison, which a mask of 7 blocks.
  if (live.intLevel == 0x700 && oldLevel != 0x700)
  {
    TakeInterrupt(7);
    return;
  }
  // A masked request stays in live.intLevel, where SetSR finds it once the mask drops.
  if (live.intLevel <= live.intMask)
    return;
  TakeInterrupt(live.intLevel >> 8);
}

void Core68KReset()
{
  live.stopped = 0;
  remainingCycles = 0;
  unsigned oldMode = ModeNumber(live.flagS, live.flagM);
  live.intMask = 0x700;
  live.traceT1 = 0;
  live.traceT0 = 0;
  live.flagS = 4;
  live.flagM = 0;
  // This keeps the old A7 in its bank, so a reset from user mode preserves USP. The value loaded
  // from bank 4 is replaced by the long at address 0 below.
  SwitchStack(oldMode, 4);
  live.vbr = 0;
  live.regs[15] = ReadProgramLong(0);
  live.pc = ReadProgramLong(4);
}

uint32_t Core68KGetRegister(int number)
{
  switch (number)
  {
  case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7:
  case 8: case 9: case 10: case 11: case 12: case 13: case 14: case 15:
    return live.regs[number];
  case Core68KRegPC: return live.pc;
  case Core68KRegSR: return GetSR();
  case Core68KRegSP: return live.regs[15];
  // The bank entry of the active mode is out of date until the next switch, so the active stack
  // pointer is read from A7 and the others from their banks.
  case Core68KRegUSP: return live.flagS != 0 ? live.stackBank[0] : live.regs[15];
  case Core68KRegISP: return (live.flagS == 0 || live.flagM != 0) ? live.stackBank[4] : live.regs[15];
  case Core68KRegMSP: return (live.flagS != 0 && live.flagM != 0) ? live.regs[15] : live.stackBank[6];
  case Core68KRegSFC: return live.sfc;
  case Core68KRegDFC: return live.dfc;
  case Core68KRegVBR: return live.vbr;
  case Core68KRegCACR: return live.cacr;
  case Core68KRegCAAR: return live.caar;
  case Core68KRegPrefetchAddress: return live.prefetchAddress;
  case Core68KRegPrefetchData: return live.prefetchData;
  case Core68KRegPreviousPC: return live.previousPC;
  case Core68KRegIR: return live.ir;
  case Core68KRegCPUType: return 1;
  default: return 0;
  }
}

void Core68KSetRegister(int number, uint32_t value)
{
  switch (number)
  {
  case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7:
  case 8: case 9: case 10: case 11: case 12: case 13: case 14: case 15:
    live.regs[number] = value;
    break;
  case Core68KRegPC: live.pc = value; break;
  // No stack switch happens here, but the new S and M decide where USP, ISP and MSP are stored. A
  // restore must therefore write SR before them, as number order does.
  case Core68KRegSR: StoreSR(value); break;
  case Core68KRegSP: live.regs[15] = value; break;
  case Core68KRegUSP:
    (live.flagS != 0 ? live.stackBank[0] : live.regs[15]) = value;
    break;
  case Core68KRegISP:
    ((live.flagS == 0 || live.flagM != 0) ? live.stackBank[4] : live.regs[15]) = value;
    break;
  case Core68KRegMSP:
    ((live.flagS != 0 && live.flagM != 0) ? live.regs[15] : live.stackBank[6]) = value;
    break;
  case Core68KRegSFC: live.sfc = value & 7; break;
  case Core68KRegDFC: live.dfc = value & 7; break;
  case Core68KRegVBR: live.vbr = value; break;
  case Core68KRegCACR: live.cacr = value; break;
  case Core68KRegCAAR: live.caar = value; break;
  case Core68KRegPrefetchAddress: live.prefetchAddress = value; break;
  case Core68KRegPrefetchData: break;
  case Core68KRegPreviousPC: live.previousPC = value; break;
  // Sixteen bits keep the value within the 65536 entries of the tables it indexes.
  case Core68KRegIR: live.ir = value & 0xFFFF; break;
  case Core68KRegCPUType: Core68KSetType(value); break;
  default: break;
  }
}

// The size is returned even for a null destination, so a caller can ask for it without copying.
unsigned Core68KCopyContextOut(Cpu68KCoreContext *destination)
{
  if (destination != nullptr)
    std::memcpy(destination, &live, sizeof(live));
  return sizeof(live);
}

// The whole record is replaced, including the masks, table pointers and acknowledge function, so
// the source must already have been set up for use.
void Core68KCopyContextIn(const Cpu68KCoreContext *source)
{
  if (source != nullptr)
    std::memcpy(&live, source, sizeof(live));
}

#ifndef INCLUDED_CPU_68K_CORE68K_H
#define INCLUDED_CPU_68K_CORE68K_H

// The one MC68000 core of the program: its live register record, the run
// loop, interrupts, exceptions, reset and register access by number. The
// boards reach it through the board interface in 68K.h; this header is for
// the interface, the instruction handlers and the tests.

#include <cstdint>

// Interrupt-acknowledge function of the core: the level being acknowledged
// (1-7) in; the vector to take, -1 for the autovector, -2 for the spurious
// interrupt out.
using Core68KAckFunction = int (*)(int level);

// The live core record. A board keeps a copy of it and installs it around
// each use; everything here travels with a context swap.
struct Cpu68KCoreContext
{
  uint32_t cpuType;        // 1: MC68000
  uint32_t regs[16];       // D0-D7, A0-A7 (A7 is the active stack pointer)
  uint32_t previousPC;     // address of the opcode of the current instruction
  uint32_t pc;             // full 32 bits, masked only on the bus
  uint32_t stackBank[7];   // saved stack pointers by mode: 0 USP, 4 ISP, 6 MSP
  uint32_t vbr;
  uint32_t sfc;
  uint32_t dfc;
  uint32_t cacr;
  uint32_t caar;
  uint32_t ir;             // opcode of the current instruction
  uint32_t traceT1;        // 0x8000 when set
  uint32_t traceT0;        // 0x4000 when set
  uint32_t flagS;          // 4 when set
  uint32_t flagM;          // 2 when set (never on the 68000)
  uint32_t flagX;          // bit 8
  uint32_t flagN;          // bit 7
  uint32_t flagNotZ;       // Z set when the whole word is 0
  uint32_t flagV;          // bit 7
  uint32_t flagC;          // bit 8
  uint32_t intMask;        // SR mask << 8
  uint32_t intLevel;       // line level << 8
  uint32_t intCycles;      // exception cycles of interrupts not yet charged
  uint32_t stopped;        // bit 0 STOP, bit 1 HALT
  uint32_t prefetchAddress;
  uint32_t prefetchData;
  uint32_t addressMask;    // 0xFFFFFF
  uint32_t srMask;         // 0xA71F
  int32_t cycBranchByteNotTaken;
  int32_t cycBranchWordNotTaken;
  int32_t cycDbccBranch;
  int32_t cycDbccExpired;
  int32_t cycSccTrueRegister;
  uint32_t cycMovemWord;   // shift amounts
  uint32_t cycMovemLong;
  uint32_t cycShiftPerBit;
  uint32_t cycResetInstruction;
  const uint8_t *cycleTable;
  const uint8_t *exceptionCycleTable;
  Core68KAckFunction irqAckCallback;
};

// Register numbers of Core68KGetRegister / Core68KSetRegister.
enum Core68KRegister : int
{
  Core68KRegD0 = 0,
  Core68KRegA0 = 8,
  Core68KRegA7 = 15,
  Core68KRegPC = 16,
  Core68KRegSR = 17,
  Core68KRegSP = 18,
  Core68KRegUSP = 19,
  Core68KRegISP = 20,
  Core68KRegMSP = 21,
  Core68KRegSFC = 22,
  Core68KRegDFC = 23,
  Core68KRegVBR = 24,
  Core68KRegCACR = 25,
  Core68KRegCAAR = 26,
  Core68KRegPrefetchAddress = 27,
  Core68KRegPrefetchData = 28,
  Core68KRegPreviousPC = 29,
  Core68KRegIR = 30,
  Core68KRegCPUType = 31
};

// Module state of the core (Core68K.cpp).
namespace Core68K
{
  extern Cpu68KCoreContext live;
  extern int32_t remainingCycles;
  extern int32_t initialCycles;
  extern bool tablesBuilt;
}

void Core68KInitialise();
void Core68KSetType(uint32_t type);
void Core68KSetAckCallback(Core68KAckFunction fn);
int Core68KDefaultAck(int level);
int Core68KRun(int budget);
void Core68KSetInterruptLine(int level);
void Core68KReset();
uint32_t Core68KGetRegister(int number);
void Core68KSetRegister(int number, uint32_t value);
unsigned Core68KCopyContextOut(Cpu68KCoreContext *destination);
void Core68KCopyContextIn(const Cpu68KCoreContext *source);

#endif

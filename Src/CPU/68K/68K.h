#ifndef INCLUDED_CPU_68K_68K_H
#define INCLUDED_CPU_68K_68K_H

// The MC68000 interpreter as the boards see it. The program has one 68000
// core; every board that carries a 68000 keeps its own Cpu68KContext and
// installs it around each use:
//
//   Cpu68KRestoreContext(&ctx);  ... Cpu68KSetIrq / Cpu68KRun / Cpu68KReset ...
//   Cpu68KSaveContext(&ctx);
//
// The core has no lock: its users run one at a time on one thread. A board
// may call Cpu68KRun again from inside one of its own bus accesses; that
// nested run uses the installed context and its counters.
//
// Files:
//   68K.h, 68K.cpp         board interface: contexts, bus, callbacks, run, reset
//   68KState.cpp           the 136-byte save-state block
//   Core68K.h, Core68K.cpp core record, run loop, interrupts, exceptions,
//                          reset, status register, registers by number
//   Core68KOps.h           operand access, effective addresses, flags and the
//                          opcode-info list used by the handlers
//   OpcodeTable.cpp        dispatch and cycle tables built from the handlers'
//                          opcode-info entries
//   OpMove.cpp             MOVE, MOVEA, MOVEQ, MOVEM, MOVEP, EXG, SWAP, EXT,
//                          LEA, PEA, LINK, UNLK, CLR, MOVE USP
//   OpArithmetic.cpp       ADD, SUB, CMP families, ADDX, SUBX, NEG, NEGX, TST
//   OpMulDivBcd.cpp        MULU, MULS, DIVU, DIVS, ABCD, SBCD, NBCD, CHK
//   OpLogic.cpp            AND, OR, EOR (and the immediate forms), NOT
//   OpShiftBit.cpp         shifts, rotates, BTST, BCHG, BCLR, BSET, TAS
//   OpControl.cpp          branches, jumps, returns, traps, STOP, RESET,
//                          CCR/SR instructions, line A/F

#include "CPU/68K/Core68K.h"
#include "Util/Result.h"
#include "Util/StateLoad.h"

#include <cstdint>

class IBus;
class CStateFile;

// A board's interrupt-acknowledge callback: the level (1-7) in; the vector
// to take, -1 for the autovector of the level, or -2 for the spurious
// interrupt out.
using Cpu68KIrqCallback = int (*)(int level);

// The state a board keeps for its 68000 between uses of the core.
struct Cpu68KContext
{
  Cpu68KCoreContext core;
  IBus *bus;                     // not owned
  Cpu68KIrqCallback irqCallback; // or null
};

// Initialises the installed context as an MC68000 with no bus attached (the
// board callback is kept). Always OK.
Result Cpu68KInit();

// Every memory access of the core goes to this bus (not owned).
void Cpu68KAttachBus(IBus *bus);

// Installs the board's acknowledge callback; null means: clear the
// interrupt line and take the autovector.
void Cpu68KSetIrqCallback(Cpu68KIrqCallback callback);

void Cpu68KSaveContext(Cpu68KContext *context);
void Cpu68KRestoreContext(const Cpu68KContext *context);

// Runs for a cycle budget (a budget of 0 or less still runs one
// instruction) and returns the cycles consumed, interrupts included. While
// stopped nothing runs and the budget is returned. With no bus attached
// nothing runs either: an error is logged and the budget is returned.
int Cpu68KRun(int cycles);

// Sets the interrupt line to a level 0-7 and takes the interrupt when it is
// above the mask (level 7 on its rising edge). Raising a level with no bus
// attached logs an error, changes nothing and gives FAIL.
Result Cpu68KSetIrq(int level);

// Supervisor mode, mask 7, SP from address 0 and PC from address 4. With no
// bus attached it logs an error, changes nothing and gives FAIL.
Result Cpu68KReset();

uint32_t Cpu68KGetPC();
// A0-A7 / D0-D7; any n above 7 gives A7 / D7.
uint32_t Cpu68KGetARegister(unsigned n);
uint32_t Cpu68KGetDRegister(unsigned n);

// The installed context as a state-file block of that name (68KState.cpp).
void Cpu68KSaveState(CStateFile *stateFile, const char *name);
Result Cpu68KLoadState(CStateFile *stateFile, const char *name, StateLoad mode = StateLoad::Apply);

#endif

#ifndef INCLUDED_CPU_Z80_Z80_H
#define INCLUDED_CPU_Z80_Z80_H

// Zilog Z80 interpreter. Every board with a Z80 owns one CZ80 and attaches
// itself as the processor's bus; any number of cores can coexist.
//
// Files of this core:
//   Z80.h           this class
//   Z80.cpp         construction, reset, the run loop and interrupt acceptance
//   Z80State.cpp    the state block (save and load)
//   Z80Exec.h       internal: flag tables, register access, bus and ALU helpers
//                   shared by the instruction files, handler table declarations
//   Z80Cycles.h     internal: the five cycle tables
//   Z80Main.cpp     unprefixed instructions and their DD/FD (IX/IY) forms
//   Z80CB.cpp       CB instructions and the DD CB / FD CB forms
//   Z80ED.cpp       ED instructions, block transfers included
//
// Decoding is table driven: each opcode byte of each prefix selects a handler
// from a table built at compile time; handlers return their cycle count.

#include "Util/Result.h"
#include "Util/StateLoad.h"

#include <cstdint>

class IBus;
class CStateFile;
class CZ80;

// Interrupt-acknowledge function of a board: in mode 0 it returns the opcode
// to execute, in mode 2 the vector byte; in mode 1 its result is ignored.
using Z80IrqCallback = int32_t (*)(CZ80 *z80);

class CZ80
{
public:
  CZ80();
  ~CZ80();

  // Attaches the bus (not owned) and the acknowledge callback (may be null).
  void Init(IBus *bus, Z80IrqCallback callback);

  // Registers to 0, SP to 0xF000, interrupts disabled, mode 0, lines cleared.
  void Reset();

  // Executes instructions for a budget of cycles and returns the cycles
  // spent. The last instruction may overshoot; HALT ends the run early.
  int32_t Run(int32_t cycles);

  // Latches a non-maskable interrupt, accepted at the next boundary.
  void TriggerNMI();

  // Sets the level of the maskable interrupt line.
  void SetINT(bool state);

  // The program counter, current at every bus access of a running instruction.
  uint16_t GetPC() const;

  void SaveState(CStateFile *file, const char *name);
  Result LoadState(CStateFile *file, const char *name, StateLoad mode = StateLoad::Apply);

private:
  friend class CZ80Exec;
  friend class CZ80TestAccess;

  void CheckInterrupts();

  // Register entries by number. The entry that the index names is current;
  // its values are held in the working copies below while the core runs and
  // copied back by SyncEntries().
  uint16_t m_bank[2][3];   // BC, DE, HL of bank 0 and bank 1
  uint16_t m_afPair[2];    // AF entry 0 and entry 1
  uint16_t m_ir;           // I high byte, R low byte
  uint16_t m_ix;
  uint16_t m_iy;
  uint16_t m_sp;
  uint16_t m_pc;
  uint8_t m_iff;           // bit 0 IFF1, bit 1 IFF2
  uint8_t m_im;
  int32_t m_bankIndex;
  int32_t m_afIndex;
  IBus *m_bus;
  bool m_nmiPending;
  bool m_intLine;
  Z80IrqCallback m_callback;

  // Working copies of the current BC, DE, HL and AF.
  uint16_t m_bc;
  uint16_t m_de;
  uint16_t m_hl;
  uint16_t m_af;

  void SyncEntries();      // working copies -> current entries
  void LoadEntries();      // current entries -> working copies
};

#endif

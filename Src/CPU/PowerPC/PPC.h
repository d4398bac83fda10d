#ifndef INCLUDED_CPU_POWERPC_PPC_H
#define INCLUDED_CPU_POWERPC_PPC_H

// PowerPC 603e interpreter: one processor held in module state and driven
// through the free functions below.
//
// Files of this folder:
//   PPC.h            this interface
//   PPCInternal.h    the core state, opcode tables and helpers shared by the handlers
//   PPCHotOps.h      the frequent instructions the execution loop runs inline
//   PPCCore.cpp      initialisation and opcode tables, reset, the execution loop,
//                    timebase and decrementer, exception entry, fetch regions, accessors
//   PPCCodeCache.cpp decoded instructions per page of fetched memory, invalidation
//   PPCSpr.cpp       special-purpose register reads and writes (mfspr/mtspr rules)
//   PPCInteger.cpp   integer arithmetic, compare, logical, rotate and shift instructions
//   PPCBranch.cpp    branches and condition-register instructions
//   PPCLoadStore.cpp integer and floating-point loads and stores, string and multiple
//   PPCSystem.cpp    register moves, traps, sc, rfi, synchronisation/cache/TLB no-ops
//   PPCFloat.cpp     floating-point arithmetic, conversion, compare and FPSCR instructions
//   PPCState.cpp     the "PowerPC" save-state block
//   PPCDisasm.*      the disassembler, a debugging aid independent of the core
//
// The core does not translate addresses, model caches, or raise alignment,
// storage or floating-point exceptions; it runs big-endian only, one cycle per
// instruction.

#include "Util/Result.h"
#include "Util/StateLoad.h"

#include <cstdint>

class IBus;
class CStateFile;

// Processor configuration chosen from the board's stepping.
struct PPCConfig
{
  uint32_t pvr;                    // processor version register
  uint32_t busFrequencyMultiplier; // two BCD digits: 0x25 = 2.5
  uint32_t busFrequency;           // code 0-8 = 16, 20, 25, 33, 40, 50, 60, 66, 75 MHz
};

// A host memory region from which instructions are fetched directly. The memory
// is held as 32-bit words in host order. A table of regions ends with an entry
// whose pointer is null; it belongs to the caller and must outlive its use.
struct PPCFetchRegion
{
  uint32_t start;      // first address
  uint32_t end;        // last address (inclusive)
  const uint32_t *ptr; // host memory of the region
};

// Set-up and running. Calling order: PPCInit, PPCAttachBus, PPCSetFetchRegions,
// PPCReset, then PPCExecute in slices.
void PPCInit(const PPCConfig &config);
void PPCAttachBus(IBus *bus);
// RAM that loads and stores reach directly rather than through the bus:
// `bytes` bytes from guest address 0, held as 32-bit words in host order like
// a fetch region. Aligned accesses inside it skip the bus; every other access
// goes to the bus as before. Attaching a bus or PPCInit drops it.
void PPCSetDirectRAM(uint8_t *ram, uint32_t bytes);
void PPCSetFetchRegions(const PPCFetchRegion *regions);
void PPCReset();
int PPCExecute(int cycles);

// Memory of a fetch region changed other than by the core's own stores (a
// DMA, another bus master, the host): instructions decoded from these guest
// addresses are decoded again when they next run.
void PPCInvalidateCode(uint32_t address, uint32_t bytes);

// External interrupt line (a level). May be called from inside a bus access.
void PPCSetIRQLine(int state);

uint32_t PPCGetPC();
uint32_t PPCGetLR();
uint64_t PPCGetTotalCycles();
uint32_t PPCGetCoreClock();
int PPCGetMultiplier();
void PPCSetTimebaseDivisor(int divisor);
int PPCGetTimebaseDivisor();

// Save states: the block "PowerPC".
void PPCSaveState(CStateFile *state);
Result PPCLoadState(CStateFile *state, StateLoad mode = StateLoad::Apply);

// Debugging accessors.
uint32_t PPCReadGPR(unsigned reg);
void PPCWriteGPR(unsigned reg, uint32_t value);
uint64_t PPCReadFPR(unsigned reg); // IEEE double bit pattern
void PPCWriteFPR(unsigned reg, uint64_t value);
uint32_t PPCReadCRField(unsigned field);
void PPCWriteCRField(unsigned field, uint32_t value);
uint32_t PPCReadSR(unsigned reg);
void PPCWriteSR(unsigned reg, uint32_t value);
uint32_t PPCReadMSR();
void PPCWriteMSR(uint32_t value);
// Same effects as mfspr and mtspr, failures (and halting) included.
uint32_t PPCReadSPR(unsigned spr);
void PPCWriteSPR(unsigned spr, uint32_t value);

#endif

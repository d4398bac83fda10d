#ifndef INCLUDED_CPU_POWERPC_PPCINTERNAL_H
#define INCLUDED_CPU_POWERPC_PPCINTERNAL_H

// Internals of the PowerPC core shared by its instruction files (see PPC.h for
// the file list). Not for use outside the core and its tests.

#include "CPU/PowerPC/PPC.h"
#include "Util/BusInterface.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

// XER bits.
constexpr uint32_t XER_SO = 0x80000000;
constexpr uint32_t XER_OV = 0x40000000;
constexpr uint32_t XER_CA = 0x20000000;
constexpr uint32_t XER_COUNT = 0x7F;

// CR field bits.
constexpr uint8_t CR_LT = 8;
constexpr uint8_t CR_GT = 4;
constexpr uint8_t CR_EQ = 2;
constexpr uint8_t CR_SO = 1;

// MSR bits.
constexpr uint32_t MSR_LE = 0x00000001;
constexpr uint32_t MSR_IP = 0x00000040;
constexpr uint32_t MSR_EE = 0x00008000;
constexpr uint32_t MSR_ILE = 0x00010000;
constexpr uint32_t MSR_SRR1_MASK = 0x0000FF73;        // MSR bits saved in SRR1
constexpr uint32_t MSR_EXCEPTION_CLEAR = 0x0004EF33;  // cleared on exception entry

// Pending exception flags.
constexpr uint32_t PPC_PENDING_EXTERNAL = 0x1;
constexpr uint32_t PPC_PENDING_DECREMENTER = 0x2;

// Exception vectors.
constexpr uint32_t PPC_VECTOR_EXTERNAL = 0x500;
constexpr uint32_t PPC_VECTOR_PROGRAM = 0x700;
constexpr uint32_t PPC_VECTOR_DECREMENTER = 0x900;
constexpr uint32_t PPC_VECTOR_SYSCALL = 0xC00;
constexpr uint32_t SRR1_TRAP = 0x00020000;

constexpr int32_t PPC_NO_TRIGGER = 0x7FFFFFFF;

struct PPCCoreState
{
  uint8_t halted;
  // Set when the running block of decoded instructions must end after the
  // current instruction: control went elsewhere, the core halted, the
  // decrementer's trigger moved or the decoded code was forgotten.
  uint8_t leaveBlock;
  uint32_t gpr[32];
  uint32_t cia;                 // current instruction address
  uint32_t npc;                 // next instruction address
  uint32_t lr, ctr, xer, msr;
  uint8_t cr[8];                // CR0-CR7, 4 bits each (LT GT EQ SO)
  uint32_t pvr;
  uint32_t srr0, srr1;
  uint32_t hid0, hid1, spr1011;
  uint32_t sdr1;
  uint32_t sprg[4];
  uint32_t dsisr, dar, ear;
  uint32_t dmiss, dcmp, hash1, hash2, imiss, icmp, rpa;
  uint32_t ibat[8];             // IBAT0U, IBAT0L ... IBAT3L
  uint32_t dbat[8];             // DBAT0U ... DBAT3L
  uint32_t iabr;
  uint32_t reserved;            // reservation flag
  uint32_t reservedAddress;
  uint32_t pending;             // pending exception flags
  uint64_t tb;                  // timebase as of the start of the slice
  uint32_t fetchCacheStart, fetchCacheEnd;
  const uint32_t *fetchCachePtr;
  const PPCFetchRegion *fetchRegions;
  uint32_t dec;                 // decrementer as of the start of the slice (or last write)
  uint32_t fpscr;
  // Result whose class FPSCR[FPRF] takes when fprfPending is set.
  uint64_t fprfResult;
  uint8_t fprfPending;
  uint64_t fpr[32];             // IEEE double bit patterns
  uint32_t sr[16];
  // Timing.
  int32_t tbDivisor;
  int32_t tbRemainder;
  int32_t tbBase;
  int32_t decBase;
  int32_t decTrigger;
  uint64_t totalCycles;
  int32_t remaining;
  int32_t sliceLength;
  int32_t twiceMultiplier;
  int32_t coreClock;
  IBus *bus;
  // RAM at guest address 0 reached without the bus (size 0: none).
  uint8_t *ram;
  uint32_t ramSize;
};

extern PPCCoreState ppcState;

using PPCHandler = void (*)(uint32_t word);

struct PPCInstructionDescriptor
{
  int32_t primary;
  int32_t extended;             // -1 for none
  PPCHandler handler;
};

// Opcode tables, built by PPCInit.
extern PPCHandler ppcPrimaryTable[64];
extern PPCHandler ppcTable19[1024];
extern PPCHandler ppcTable31[1024];
extern PPCHandler ppcTable59[1024];
extern PPCHandler ppcTable63[1024];

// Mask tables: rotate mask indexed MB * 32 + ME; field mask of an 8-bit selector.
extern uint32_t ppcRotateMask[32 * 32];
extern uint32_t ppcFieldMask[256];

// Decoded instructions (PPCCodeCache.cpp): a slot per instruction word of a
// 4 KB page of guest addresses.
struct PPCSlot
{
  PPCHandler handler;
  uint32_t word;
  uint8_t op;       // PPCHotOp: run inline by the execution loop, or 0 for the handler
  uint8_t d, a, b;  // register fields (rD/rS/BO, rA/BI, rB/SH)
  uint32_t imm;     // for inline ones: the immediate, mask or branch target
};
constexpr uint32_t PPC_PAGE_SLOTS = 1024;
constexpr uint32_t PPC_PAGE_COUNT = 1u << 20;
struct PPCCodePage
{
  uint32_t base = 0;              // guest address of slot 0
  uint32_t first = 1, last = 0;   // slots inside the fetch region (none while first > last)
  const uint32_t *host = nullptr; // host word of slot `first`
  PPCSlot slots[PPC_PAGE_SLOTS];
};
extern PPCCodePage *ppcCodePages[PPC_PAGE_COUNT];

// Sets the page of `address` up on the fetch region holding it; null (and
// the core halted) when no region holds the address.
PPCCodePage *PPCSetUpCodePage(uint32_t address);

// The slot of `address` and in `count` the number of slots from it to the end
// of its page's part of the fetch region; null (and the core halted) when no
// region holds the address.
inline PPCSlot *PPCCodeSlots(uint32_t address, uint32_t &count)
{
  PPCCodePage *page = ppcCodePages[address >> 12];
  uint32_t index = (address >> 2) & (PPC_PAGE_SLOTS - 1);
  if (page == nullptr || index < page->first || index > page->last) [[unlikely]]
  {
    page = PPCSetUpCodePage(address);
    if (page == nullptr)
      return nullptr;
  }
  count = page->last - index + 1;
  return &page->slots[index];
}
// Forgets every decoded page (and ends the running block).
void PPCForgetCode();

// A store of the core wrote `bytes` bytes at `ea`: slots decoded from there
// are decoded again.
inline void PPCCodeStored(uint32_t ea, uint32_t bytes)
{
  if (ppcCodePages[ea >> 12] != nullptr || ppcCodePages[(ea + bytes - 1) >> 12] != nullptr)
    PPCInvalidateCode(ea, bytes);
}

// Stops the core until reset.
inline void PPCHalt()
{
  ppcState.halted = 1;
  ppcState.leaveBlock = 1;
}

// Core services used by the handlers (PPCCore.cpp).
void PPCInvalidInstruction(uint32_t word);
// Control goes to `address`: ends the running block and makes the fetch
// region holding the address the cached one, halting the core when none does.
void PPCUpdateFetchPointer(uint32_t address);
void PPCException(uint32_t vector, uint32_t srr0, uint32_t extraSrr1);
void PPCCheckPendingInterrupts();
void PPCMsrLittleEndianError();

// Timebase and decrementer as seen by the running program (PPCCore.cpp).
uint64_t PPCLiveTimebase();
uint32_t PPCLiveDecrementer();
void PPCWriteDecrementer(uint32_t value);
void PPCWriteTimebaseLower(uint32_t value);
void PPCWriteTimebaseUpper(uint32_t value);

// Descriptor lists and direct installation of each instruction group.
std::span<const PPCInstructionDescriptor> PPCIntegerDescriptors();
std::span<const PPCInstructionDescriptor> PPCBranchDescriptors();
std::span<const PPCInstructionDescriptor> PPCLoadStoreDescriptors();
std::span<const PPCInstructionDescriptor> PPCSystemDescriptors();
void PPCInstallLoadStoreHandlers();
void PPCInstallSystemHandlers();
void PPCInstallFloatHandlers();
// Puts the class of the last arithmetic result into FPSCR (PPCFloat.cpp);
// PPCExecute does so before it returns.
void PPCSettleFPSCR();

// Instruction fields.
constexpr unsigned FieldD(uint32_t w) { return (w >> 21) & 0x1F; }
constexpr unsigned FieldA(uint32_t w) { return (w >> 16) & 0x1F; }
constexpr unsigned FieldB(uint32_t w) { return (w >> 11) & 0x1F; }
constexpr unsigned FieldC(uint32_t w) { return (w >> 6) & 0x1F; }
constexpr unsigned FieldCrfD(uint32_t w) { return (w >> 23) & 7; }
constexpr unsigned FieldCrfS(uint32_t w) { return (w >> 18) & 7; }
constexpr uint32_t FieldSIMM(uint32_t w) { return (uint32_t)(int32_t)(int16_t)(w & 0xFFFF); }
constexpr uint32_t FieldUIMM(uint32_t w) { return w & 0xFFFF; }
constexpr unsigned FieldSPR(uint32_t w) { return ((w >> 16) & 0x1F) | ((w >> 6) & 0x3E0); }
constexpr bool HasRc(uint32_t w) { return (w & 1) != 0; }
constexpr bool HasOE(uint32_t w) { return (w & 0x400) != 0; }

// GPR rA, or 0 when the field is 0.
inline uint32_t RegA0(uint32_t w)
{
  unsigned a = FieldA(w);
  return a ? ppcState.gpr[a] : 0;
}

inline void SetCR0(uint32_t result)
{
  uint8_t f = (int32_t)result < 0 ? CR_LT : (result ? CR_GT : CR_EQ);
  ppcState.cr[0] = f | (uint8_t)(ppcState.xer >> 31);
}

inline void SetCA(bool carry)
{
  ppcState.xer = carry ? (ppcState.xer | XER_CA) : (ppcState.xer & ~XER_CA);
}

inline void SetOV(bool overflow)
{
  ppcState.xer = overflow ? (ppcState.xer | XER_OV | XER_SO) : (ppcState.xer & ~XER_OV);
}

inline bool GetCA() { return (ppcState.xer & XER_CA) != 0; }

inline uint32_t GetCR()
{
  uint32_t v = 0;
  for (int i = 0; i < 8; i++)
    v = (v << 4) | ppcState.cr[i];
  return v;
}

inline void SetCRWord(uint32_t v)
{
  for (int i = 7; i >= 0; i--, v >>= 4)
    ppcState.cr[i] = v & 0xF;
}

inline bool GetCRBit(unsigned bit)
{
  return (ppcState.cr[bit >> 2] & (8 >> (bit & 3))) != 0;
}

inline void SetCRBit(unsigned bit, bool value)
{
  uint8_t m = (uint8_t)(8 >> (bit & 3));
  uint8_t &f = ppcState.cr[bit >> 2];
  f = value ? (f | m) : (f & ~m);
}

// Taken branch: the new next instruction address ends the running block; a
// target outside the cached fetch region is looked up (and halts the core
// when no region holds it).
inline void BranchTo(uint32_t target)
{
  PPCCoreState &s = ppcState;
  s.npc = target;
  s.leaveBlock = 1;
  if (target - s.fetchCacheStart > s.fetchCacheEnd - s.fetchCacheStart || s.fetchCachePtr == nullptr)
    PPCUpdateFetchPointer(target);
}

inline double FPRDouble(unsigned r) { return std::bit_cast<double>(ppcState.fpr[r]); }
inline void SetFPRDouble(unsigned r, double d) { ppcState.fpr[r] = std::bit_cast<uint64_t>(d); }

#endif

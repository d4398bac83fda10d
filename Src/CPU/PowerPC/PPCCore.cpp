// PowerPC core: opcode tables, reset, the execution loop, timebase and
// decrementer, exception entry, fetch regions and the simple accessors.

#include "CPU/PowerPC/PPCHotOps.h"
#include "Util/Logger.h"

#include <climits>
#include <iterator>
#include <cstring>

// The one processor's whole register and timing state. The handlers work on it directly, so two
// cores cannot exist side by side.
PPCCoreState ppcState;

// Indexed by the top six bits of the word. Opcodes 19, 31, 59 and 63 are looked up in their own
// tables by the ten bits above bit 0.
PPCHandler ppcPrimaryTable[64];
PPCHandler ppcTable19[1024];
PPCHandler ppcTable31[1024];
PPCHandler ppcTable59[1024];
PPCHandler ppcTable63[1024];

// Indexed by mb * 32 + me.
uint32_t ppcRotateMask[32 * 32];
uint32_t ppcFieldMask[256];

namespace
{
  // PLL configuration (HID1[0:3]) by processor version, row = twice the
  // multiplier - 1 (0.5 to 6.0), column = bus-frequency code; -1 = unsupported.
  constexpr int8_t N = -1;
  constexpr int8_t pll70000[12][9] = {
    { N, N, N, N, N, N, N, N, N },
    { N, N, N, N, N, N, N, N, N },
    { N, N, N, N, N, N, N, N, N },
    { N, N, N, N, N, N, N, 4, 4 },
    { N, N, N, N, N, 6, 6, 6, 6 },
    { N, N, N, N, 8, 8, 8, 8, 8 },
    { N, N, N, N, 14, 14, 14, 14, N },
    { N, N, N, 10, 10, 10, 10, N, N },
    { N, N, N, 7, 7, 7, N, N, N },
    { N, N, 11, 11, 11, N, N, N, N },
    { N, N, 9, 9, 9, N, N, N, N },
    { N, N, 13, 13, 13, N, N, N, N },
  };
  constexpr int8_t pll71202[12][9] = {
    { N, N, N, N, N, N, N, N, N },
    { N, N, N, N, N, N, N, N, N },
    { N, N, N, N, N, N, N, N, N },
    { N, N, N, N, 5, 5, 5, 5, 5 },
    { N, N, N, N, N, N, 6, 6, 6 },
    { N, N, N, N, N, 8, 8, 8, 8 },
    { N, N, N, N, N, 14, 14, 14, 14 },
    { N, N, N, N, 10, 10, 10, 10, 10 },
    { N, N, N, 7, 7, 7, 7, 7, N },
    { N, N, N, 11, 11, 11, 11, N, N },
    { N, N, N, 9, 9, 9, N, N, N },
    { N, N, 13, 13, 13, 13, N, N, N },
  };
  constexpr int8_t pll60103[12][9] = {
    { N, N, N, N, N, N, N, N, N },
    { 2, 2, 2, 1, 1, 1, N, 0, N },
    { N, N, N, N, N, 12, N, 12, N },
    { 5, 5, 5, 4, 4, 4, N, N, N },
    { N, N, N, 6, 6, N, N, N, N },
    { N, N, 8, 8, N, N, N, N, N },
    { N, 14, 14, N, N, N, N, N, N },
    { 10, 10, 10, N, N, N, N, N, N },
    { N, N, N, N, N, N, N, N, N },
    { N, N, N, N, N, N, N, N, N },
    { N, N, N, N, N, N, N, N, N },
    { N, N, N, N, N, N, N, N, N },
  };

  constexpr float busFrequencies[9] = { 16e6f, 20e6f, 25e6f, 33e6f, 40e6f, 50e6f, 60e6f, 66e6f, 75e6f };

  // Must run before the first rotate or masked field instruction; PPCInit calls it on every
  // initialisation.
  void BuildMaskTables()
  {
    for (unsigned mb = 0; mb < 32; mb++)
    {
      for (unsigned me = 0; me < 32; me++)
      {
        // Ones from bit MB to bit ME (bit 0 = most significant), wrapping when MB > ME.
        uint32_t fromMB = 0xFFFFFFFFu >> mb;
        uint32_t toME = 0xFFFFFFFFu << (31 - me);
        // MB 24, ME 31 gives 0x000000FF. MB 30, ME 1 wraps and gives 0xC0000003, the two ends
        // or-ed together.
        ppcRotateMask[mb * 32 + me] = mb <= me ? (fromMB & toME) : (fromMB | toME);
      }
    }
    for (unsigned sel = 0; sel < 256; sel++)
    {
      uint32_t m = 0;
      // Spreads a selector bit over a 4-bit field, 0x80 being the topmost: 0x81 gives 0xF000000F.
      for (unsigned field = 0; field < 8; field++)
      {
        if (sel & (0x80 >> field))
          m |= 0xF0000000u >> (field * 4);
      }
      ppcFieldMask[sel] = m;
    }
  }

  void BuildOpcodeTables()
  {
    // Everything starts as the invalid handler, so an opcode nobody registers halts the core
    // instead of calling a null pointer. This has to come before the lists and the installers.
    for (auto &h : ppcPrimaryTable)
      h = PPCInvalidInstruction;
    for (auto *table : { ppcTable19, ppcTable31, ppcTable59, ppcTable63 })
    {
      for (size_t i = 0; i < 1024; i++)
        table[i] = PPCInvalidInstruction;
    }

    for (auto list : { PPCIntegerDescriptors(), PPCBranchDescriptors(), PPCLoadStoreDescriptors(), PPCSystemDescriptors() })
    {
      for (const auto &d : list)
      {
        // Descriptors for 59 and 63 are passed over, so this loop leaves those two tables at the
        // invalid handler.
        switch (d.primary)
        {
        case 31: ppcTable31[d.extended & 0x3FF] = d.handler; break;
        case 19: ppcTable19[d.extended & 0x3FF] = d.handler; break;
        case 59:
        case 63: break;
        default: ppcPrimaryTable[d.primary & 0x3F] = d.handler; break;
        }
      }
    }

    PPCInstallLoadStoreHandlers();
    PPCInstallSystemHandlers();
    PPCInstallFloatHandlers();
  }

  void EnterPending()
  {
    // The external interrupt goes first when both are pending, and one exception is entered per
    // call. NPC is the address to resume at.
    if (ppcState.pending & PPC_PENDING_EXTERNAL)
      PPCException(PPC_VECTOR_EXTERNAL, ppcState.npc, 0);
    else if (ppcState.pending & PPC_PENDING_DECREMENTER)
      PPCException(PPC_VECTOR_DECREMENTER, ppcState.npc, 0);
  }
}

void PPCInit(const PPCConfig &config)
{
  // The bus pointer alone survives the clearing. Fetch regions and direct RAM are lost, so they
  // must be set after this call.
  IBus *bus = ppcState.bus;
  std::memset(&ppcState, 0, sizeof(ppcState));
  ppcState.bus = bus;
  // Zero is a real trigger, the last instruction of a slice, so having none needs its own value.
  ppcState.decTrigger = PPC_NO_TRIGGER;
  PPCForgetCode();

  BuildOpcodeTables();
  BuildMaskTables();

  ppcState.pvr = config.pvr;
  // The digits are units and tenths: 0x25 gives 2.5, a twiceMultiplier of 5 and a divisor of 10
  // core cycles per timebase tick, which is four bus clocks.
  float multiplier = (float)((config.busFrequencyMultiplier >> 4) & 0xF) + (float)(config.busFrequencyMultiplier & 0xF) / 10.0f;
  ppcState.twiceMultiplier = (int32_t)(multiplier * 2.0f);
  ppcState.tbDivisor = ppcState.twiceMultiplier * 2;
  if (ppcState.tbDivisor < 1)
    ppcState.tbDivisor = 1;
  // A code outside the table leaves the clock at 0 from the clearing above.
  if (config.busFrequency < 9)
    ppcState.coreClock = (int32_t)(multiplier * busFrequencies[config.busFrequency]);

  const int8_t (*pll)[9] = nullptr;
  switch (config.pvr)
  {
  case 0x70000: pll = pll70000; break;
  case 0x71202: pll = pll71202; break;
  case 0x60103: pll = pll60103; break;
  default: break;
  }
  ppcState.hid1 = 0;
  int row = ppcState.twiceMultiplier - 1;
  if (pll != nullptr)
  {
    int cfg = -1;
    if (row >= 0 && row < 12 && config.busFrequency < 9)
      cfg = pll[row][config.busFrequency];
    // Example: processor version 0x70000 at 2.5 and code 7 uses row 4, finds 6 and yields
    // 0x60000000. An unsupported pair is -1 and yields 0xF0000000; an unknown version leaves 0.
    ppcState.hid1 = (uint32_t)(cfg & 0xF) << 28;
  }
}

void PPCAttachBus(IBus *bus)
{
  ppcState.bus = bus;
  PPCSetDirectRAM(nullptr, 0);
}

void PPCSetDirectRAM(uint8_t *ram, uint32_t bytes)
{
  ppcState.ram = ram;
  // Without memory the size is forced to 0, so the pair never describes a range that has no
  // storage behind it.
  ppcState.ramSize = ram != nullptr ? bytes : 0;
}

void PPCSetFetchRegions(const PPCFetchRegion *regions)
{
  // Drop the cached region and pointer: they may point into memory of the old table.
  ppcState.fetchRegions = regions;
  // The null pointer is what marks the cache as empty; a start and end of 0 alone would still
  // accept address 0.
  ppcState.fetchCacheStart = 0;
  ppcState.fetchCacheEnd = 0;
  ppcState.fetchCachePtr = nullptr;
  PPCForgetCode();
}

void PPCUpdateFetchPointer(uint32_t address)
{
  PPCCoreState &s = ppcState;
  // Raised even when the cached region matches, because callers have changed NPC and rely on this
  // to end the current run.
  s.leaveBlock = 1;
  if (s.fetchCachePtr != nullptr && address >= s.fetchCacheStart && address <= s.fetchCacheEnd)
    return;
  if (s.fetchRegions != nullptr)
  {
    // The first region that contains the address wins, and end itself belongs to the region. The
    // table must end with a null pointer or the search runs on.
    for (const PPCFetchRegion *r = s.fetchRegions; r->ptr != nullptr; r++)
    {
      if (address >= r->start && address <= r->end)
      {
        s.fetchCacheStart = r->start;
        s.fetchCacheEnd = r->end;
        s.fetchCachePtr = r->ptr;
        return;
      }
    }
  }
  DebugLog("Invalid PC %08X, previous PC %08X\n", address, s.cia);
  ErrorLog("PowerPC is out of bounds. Halting emulation until reset.");
  PPCHalt();
}

void PPCReset()
{
  PPCCoreState &s = ppcState;
  // The halt is lifted before the fetch pointer is looked up at the end, which may halt again if
  // no region covers the reset address. General registers keep their values.
  s.halted = 0;
  s.msr = MSR_IP;
  s.cia = s.npc = 0xFFF00100;
  s.hid0 = 1;
  s.pending = 0;
  s.tb = 0;
  s.tbRemainder = 0;
  s.totalCycles = 0;
  s.remaining = 0;
  s.sliceLength = 0;
  s.tbBase = 0;
  s.decBase = 0;
  s.decTrigger = PPC_NO_TRIGGER;
  s.dec = 0xFFFFFFFF;
  PPCForgetCode();
  PPCUpdateFetchPointer(s.npc);
}

void PPCMsrLittleEndianError()
{
  ErrorLog("PowerPC entered an unemulated mode. Halting emulation until reset.");
  DebugLog("ppc: set_msr: little_endian mode not supported !\n");
  PPCHalt();
}

void PPCException(uint32_t vector, uint32_t srr0, uint32_t extraSrr1)
{
  PPCCoreState &s = ppcState;
  // SRR1 must be taken from the old MSR, before the exception bits are cleared from it.
  s.srr0 = srr0;
  s.srr1 = (s.msr & MSR_SRR1_MASK) | extraSrr1;
  uint32_t msr = s.msr & ~MSR_EXCEPTION_CLEAR;
  if (s.msr & MSR_ILE)
  {
    msr |= MSR_LE;
    PPCMsrLittleEndianError();
  }
  s.msr = msr;
  // A decrementer request is used up on entry. The external one stays pending, since it follows
  // the line until PPCSetIRQLine lowers it.
  if (vector == PPC_VECTOR_DECREMENTER)
    s.pending &= ~PPC_PENDING_DECREMENTER;
  // IP selects the high copy of the vectors: vector 0x500 becomes 0xFFF00500, or plain 0x500 with
  // IP clear.
  s.npc = (msr & MSR_IP) ? (0xFFF00000 | vector) : vector;
  PPCUpdateFetchPointer(s.npc);
}

void PPCCheckPendingInterrupts()
{
  if ((ppcState.msr & MSR_EE) && ppcState.pending)
    EnterPending();
}

int PPCExecute(int cycles)
{
  PPCCoreState &s = ppcState;
  if (s.halted || cycles <= 0)
    return 0;
  // Keep the slice's reference counts inside 32 bits.
  if (cycles > INT32_MAX - s.tbRemainder)
    cycles = INT32_MAX - s.tbRemainder;

  s.remaining = s.sliceLength = cycles;
  // Cycles short of a full tick in the previous slice are carried in. Time since the base is then
  // tbBase minus the remaining count, which counts down.
  int32_t t = s.tbRemainder + cycles;
  s.tbBase = s.decBase = t;
  int32_t ticks = t / s.tbDivisor;
  // The trigger is the remaining count at which the decrementer passes below zero. With divisor
  // 10, t = 103 and dec = 4, it is 103 - 5 * 10 = 53: by then 50 cycles, or 5 ticks, have gone.
  if ((uint32_t)ticks > s.dec)
    s.decTrigger = (int32_t)((int64_t)t - ((int64_t)s.dec + 1) * s.tbDivisor);
  else
    s.decTrigger = PPC_NO_TRIGGER;

  // Looked up again in each slice because the regions may have changed. Interrupts raised between
  // slices are entered before the first instruction.
  PPCUpdateFetchPointer(s.npc);
  if (!s.halted)
    PPCCheckPendingInterrupts();

  // Runs of decoded instructions, each within one page of a fetch region and
  // short enough to end on the instruction after which the decrementer
  // triggers. The most frequent instructions run inline; CIA, NPC and the
  // remaining count are stored for the handlers and bus accesses that read
  // them, and after the run. A handler that sends control elsewhere (or
  // halts, or moves the decrementer's trigger) ends the run through
  // leaveBlock, with NPC as it left it.
  int32_t remaining = s.remaining;
  while (remaining > 0 && !s.halted)
  {
    uint32_t pc = s.npc;
    uint32_t count;
    PPCSlot *slot = PPCCodeSlots(pc, count);
    if (slot == nullptr)
      break;
    // The run is cut to end exactly on the trigger: with 100 cycles left and a trigger of 53, at
    // most 47 instructions run.
    int32_t stop = s.decTrigger > 0 && s.decTrigger < remaining ? s.decTrigger : 0;
    if ((uint32_t)(remaining - stop) < count)
      count = (uint32_t)(remaining - stop);
    PPCSlot *end = slot + count;
    PPCCodePage *const page = ppcCodePages[pc >> 12];
    // Cleared only after the slots are obtained, since setting up a page raises it.
    s.leaveBlock = 0;
    // Threaded dispatch: each instruction's code ends by jumping straight to
    // the next slot's. Instructions that only change registers go on; the
    // others may end the run through leaveBlock.
    static const void *const kRun[] = {
      &&runCall, &&runAddi, &&runAddis, &&runAdd, &&runSubf, &&runCmp, &&runCmpl, &&runCmpi, &&runCmpli,
      &&runAnd, &&runOr, &&runXor, &&runAndi, &&runOri, &&runOris, &&runRlwinm, &&runB, &&runBc, &&runBclr,
      &&runBcctr, &&runLwz, &&runLwzx, &&runLbz, &&runLhz, &&runStw, &&runStwu, &&runStwx, &&runStb,
      &&runStbx, &&runSth
    };
    // This checks the number of labels only. Their order must also follow the PPCHotOp values,
    // because slot->op indexes the array directly.
    static_assert(std::size(kRun) == PPC_HOT_STH + 1, "one entry per inline instruction");
// Does not look at leaveBlock, so it suits only code that cannot have raised it.
#define PPC_NEXT()                          \
  do                                        \
  {                                         \
    pc += 4;                                \
    remaining--;                            \
    if (++slot == end)                      \
      goto runEnd;                          \
    goto *kRun[slot->op];                   \
  } while (0)
// For code that may redirect or stop execution; the flag is tested after the instruction has been
// counted.
#define PPC_NEXT_OR_LEAVE()                 \
  do                                        \
  {                                         \
    pc += 4;                                \
    remaining--;                            \
    if (++slot == end || s.leaveBlock)      \
      goto runEnd;                          \
    goto *kRun[slot->op];                   \
  } while (0)
// What the handlers and bus accesses may read.
#define PPC_SYNC()                          \
  do                                        \
  {                                         \
    s.cia = pc;                             \
    s.npc = pc + 4;                         \
    s.remaining = remaining;                \
  } while (0)
// A load or store at `address`: one that the direct RAM serves goes on like
// a register instruction; the others may reach a bus that reads the state
// or ends the run.
#define PPC_ACCESS(address, alignMask, access)     \
  do                                               \
  {                                                \
    const uint32_t ea = (address);                 \
    if (PPCHot::InDirectRAM(ea, alignMask))        \
    {                                              \
      access;                                      \
      PPC_NEXT();                                  \
    }                                              \
    PPC_SYNC();                                    \
    access;                                        \
    PPC_NEXT_OR_LEAVE();                           \
  } while (0)

    goto *kRun[slot->op];
  runAddi:
    PPCHot::AddImmediate(slot->d, slot->a, slot->imm);
    PPC_NEXT();
  // Same body as runAddi: the two differ only in the immediate prepared when the slot was decoded.
  runAddis:
    PPCHot::AddImmediate(slot->d, slot->a, slot->imm);
    PPC_NEXT();
  runAdd:
    PPCHot::add(slot->word);
    PPC_NEXT();
  runSubf:
    PPCHot::subf(slot->word);
    PPC_NEXT();
  runCmp:
    // The condition field is the upper three bits of the five-bit D field, so d = 28 means field
    // 7.
    PPCHot::Compare<true>(slot->d >> 2, s.gpr[slot->a], s.gpr[slot->b]);
    PPC_NEXT();
  runCmpl:
    PPCHot::Compare<false>(slot->d >> 2, s.gpr[slot->a], s.gpr[slot->b]);
    PPC_NEXT();
  runCmpi:
    PPCHot::Compare<true>(slot->d >> 2, s.gpr[slot->a], slot->imm);
    PPC_NEXT();
  runCmpli:
    PPCHot::Compare<false>(slot->d >> 2, s.gpr[slot->a], slot->imm);
    PPC_NEXT();
  runAnd:
    PPCHot::and_(slot->word);
    PPC_NEXT();
  runOr:
    PPCHot::or_(slot->word);
    PPC_NEXT();
  runXor:
    PPCHot::xor_(slot->word);
    PPC_NEXT();
  runAndi:
    // Logical instructions write register A and read register D, the reverse of the additions
    // above.
    PPCHot::AndImmediateRecord(slot->a, slot->d, slot->imm);
    PPC_NEXT();
  runOri:
    PPCHot::OrImmediate(slot->a, slot->d, slot->imm);
    PPC_NEXT();
  runOris:
    PPCHot::OrImmediate(slot->a, slot->d, slot->imm);
    PPC_NEXT();
  runRlwinm:
    PPCHot::RotateAndMask(slot->d, slot->a, slot->b, slot->imm, slot->word & 1);
    PPC_NEXT();
  runB:
    // The branch code works from CIA, so it is stored first. NPC and the count are not needed
    // unless the branch is taken.
    s.cia = pc;
    PPCHot::Branch(slot->imm, slot->word & 1);
    // A raised flag means the branch was taken and NPC holds the target; otherwise the next slot
    // follows.
    if (s.leaveBlock)
      goto runTaken;
    PPC_NEXT();
  runBc:
    s.cia = pc;
    PPCHot::BranchConditional(slot->d, slot->a, slot->imm, slot->word & 1);
    if (s.leaveBlock)
      goto runTaken;
    PPC_NEXT();
  runBclr:
    s.cia = pc;
    PPCHot::bclr(slot->word);
    if (s.leaveBlock)
      goto runTaken;
    PPC_NEXT();
  runBcctr:
    s.cia = pc;
    PPCHot::bcctr(slot->word);
    if (s.leaveBlock)
      goto runTaken;
    PPC_NEXT();
  runLwz:
    // The name ea in the last argument is the local variable declared inside PPC_ACCESS. A
    // misaligned address fails the direct RAM test and takes the slower path with the state
    // stored.
    PPC_ACCESS(PPCHot::EffectiveAddress(slot->a, slot->imm), 3, PPCHot::LoadWord(slot->word, ea));
  runLwzx:
    PPC_ACCESS(PPCHot::EA_X(slot->word), 3, PPCHot::LoadWord(slot->word, ea));
  runLbz:
    PPC_ACCESS(PPCHot::EffectiveAddress(slot->a, slot->imm), 0, PPCHot::LoadByte(slot->word, ea));
  runLhz:
    PPC_ACCESS(PPCHot::EffectiveAddress(slot->a, slot->imm), 1, PPCHot::LoadHalf(slot->word, ea));
  runStw:
    PPC_ACCESS(PPCHot::EffectiveAddress(slot->a, slot->imm), 3, PPCHot::StoreWord(slot->word, ea));
  runStwu:
    // The address here only decides which path is taken; FormDU works from the instruction word.
    // Register A is used as it is, without EffectiveAddress.
    PPC_ACCESS(s.gpr[slot->a] + slot->imm, 3, PPCHot::FormDU<PPCHot::StoreWord>(slot->word));
  runStwx:
    PPC_ACCESS(PPCHot::EA_X(slot->word), 3, PPCHot::StoreWord(slot->word, ea));
  runStb:
    PPC_ACCESS(PPCHot::EffectiveAddress(slot->a, slot->imm), 0, PPCHot::StoreByte(slot->word, ea));
  runStbx:
    PPC_ACCESS(PPCHot::EA_X(slot->word), 0, PPCHot::StoreByte(slot->word, ea));
  runSth:
    PPC_ACCESS(PPCHot::EffectiveAddress(slot->a, slot->imm), 1, PPCHot::StoreHalf(slot->word, ea));
  runCall:
    // A slot not decoded yet arrives here too, and DecodeSlot finds its instruction through CIA.
    // Once decoded, the slot may carry another op and run inline from then on.
    PPC_SYNC();
    slot->handler(slot->word);
    PPC_NEXT_OR_LEAVE();
#undef PPC_NEXT
#undef PPC_NEXT_OR_LEAVE
#undef PPC_SYNC
#undef PPC_ACCESS

  runTaken:
    // A taken branch to the running page's part of the fetch region goes on
    // there without leaving the run, unless the run's cycles are used up.
    remaining--;
    {
      const uint32_t target = s.npc;
      const uint32_t index = (target >> 2) & (PPC_PAGE_SLOTS - 1);
      // An exclusive-or below 0x1000 means both addresses share a 4 KB page. A forgotten page has
      // first 1 and last 0, so no index passes. When the test fails, leaveBlock stays raised and
      // NPC keeps the target.
      if ((target ^ pc) < 0x1000 && index >= page->first && index <= page->last && remaining > stop)
      {
        pc = target;
        slot = &page->slots[index];
        // The new run is limited like the first one, by the end of the page's slots and by the
        // trigger or the end of the slice.
        uint32_t n = page->last - index + 1;
        if ((uint32_t)(remaining - stop) < n)
          n = (uint32_t)(remaining - stop);
        end = slot + n;
        s.leaveBlock = 0;
        goto *kRun[slot->op];
      }
    }

  runEnd:
    // After a straight run pc already points past the last instruction. With leaveBlock raised,
    // NPC is what the handler left and must not be overwritten.
    if (!s.leaveBlock)
    {
      s.cia = pc - 4;
      s.npc = pc;
    }
    s.remaining = remaining;
    // Equality is enough because no run is allowed to go past the trigger.
    if (remaining == s.decTrigger)
    {
      s.pending |= PPC_PENDING_DECREMENTER;
      PPCCheckPendingInterrupts();
    }
    remaining = s.remaining;
  }

  PPCSettleFPSCR();
  // Whole ticks go into the timebase and the rest is kept: 103 cycles at divisor 10 add 10 ticks
  // and carry 3 over.
  int32_t elapsed = s.tbBase - s.remaining;
  s.tb += (uint64_t)(elapsed / s.tbDivisor);
  s.tbRemainder = elapsed % s.tbDivisor;
  // The decrementer has its own base because a write to it or to the timebase moves just one of
  // the two. Both writes keep the part tick, so one remainder serves both.
  s.dec -= (uint32_t)((s.decBase - s.remaining) / s.tbDivisor);
  int run = cycles - s.remaining;
  s.totalCycles += (uint64_t)run;
  // With the counts and bases at zero, the live readings below equal the stored values between
  // slices.
  s.remaining = 0;
  s.sliceLength = 0;
  s.tbBase = 0;
  s.decBase = 0;
  return run;
}

void PPCSetIRQLine(int state)
{
  if (state)
  {
    // With interrupts enabled the exception is entered at once, even from inside a bus access: NPC
    // already names the next instruction and the run ends through leaveBlock. Otherwise the
    // request waits until EE is set.
    ppcState.pending |= PPC_PENDING_EXTERNAL;
    if (ppcState.msr & MSR_EE)
      PPCException(PPC_VECTOR_EXTERNAL, ppcState.npc, 0);
  }
  else
  {
    ppcState.pending &= ~PPC_PENDING_EXTERNAL;
  }
}

// Timebase and decrementer between the slice boundaries.

uint64_t PPCLiveTimebase()
{
  return ppcState.tb + (uint64_t)((ppcState.tbBase - ppcState.remaining) / ppcState.tbDivisor);
}

uint32_t PPCLiveDecrementer()
{
  return ppcState.dec - (uint32_t)((ppcState.decBase - ppcState.remaining) / ppcState.tbDivisor);
}

void PPCWriteDecrementer(uint32_t value)
{
  PPCCoreState &s = ppcState;
  int32_t elapsed = s.decBase - s.remaining;
  // A write that turns the value from non-negative to negative raises the exception by itself. The
  // old value is needed for this, so the test comes before dec is replaced.
  if ((value & 0x80000000) && (int32_t)PPCLiveDecrementer() >= 0)
  {
    s.pending |= PPC_PENDING_DECREMENTER;
    PPCCheckPendingInterrupts();
  }
  s.dec = value;
  s.leaveBlock = 1; // the trigger moves
  // Keeps the part tick already elapsed, so the write does not shift the tick rhythm. With 60
  // cycles left and 3 elapsed the base is 63, and at divisor 10 a value of 2 triggers at 63 - 30 =
  // 33.
  s.decBase = s.remaining + elapsed % s.tbDivisor;
  if (value < (uint32_t)(s.decBase / s.tbDivisor))
    s.decTrigger = (int32_t)((int64_t)s.decBase - ((int64_t)value + 1) * s.tbDivisor);
  else
    s.decTrigger = PPC_NO_TRIGGER;
}

void PPCWriteTimebaseLower(uint32_t value)
{
  PPCCoreState &s = ppcState;
  s.tb = (s.tb & 0xFFFFFFFF00000000ULL) | value;
  s.tbBase = s.remaining + (s.tbBase - s.remaining) % s.tbDivisor;
}

void PPCWriteTimebaseUpper(uint32_t value)
{
  PPCCoreState &s = ppcState;
  // Ticks since the base are added to the lower half before the base moves, or they would be lost.
  // A carry out of it is dropped because the upper half is being replaced.
  uint32_t ticks = (uint32_t)((s.tbBase - s.remaining) / s.tbDivisor);
  s.tb = ((uint64_t)value << 32) | (uint32_t)((uint32_t)s.tb + ticks);
  s.tbBase = s.remaining + (s.tbBase - s.remaining) % s.tbDivisor;
}

void PPCInvalidInstruction(uint32_t word)
{
  ErrorLog("PowerPC hit an invalid instruction. Halting emulation until reset.");
  DebugLog("ppc: Invalid opcode %08X PC : %X, %08X\n", word, ppcState.cia, ppcState.npc);
  PPCHalt();
}

// Accessors.

uint32_t PPCGetPC() { return ppcState.cia; }
uint32_t PPCGetLR() { return ppcState.lr; }

uint64_t PPCGetTotalCycles()
{
  // Adds the part of the current slice already run, as far as the stored remaining count shows it.
  return ppcState.totalCycles + (uint64_t)(int64_t)(ppcState.sliceLength - ppcState.remaining);
}

uint32_t PPCGetCoreClock() { return (uint32_t)ppcState.coreClock; }
// This is twice the multiplier, so 2.5 is returned as 5.
int PPCGetMultiplier() { return ppcState.twiceMultiplier; }

// PPCInit derives the divisor anew, so a different one must be set after it.
void PPCSetTimebaseDivisor(int divisor)
{
  // A divisor of 0 would divide by zero; the board's formula gives 0 for very low frequencies.
  ppcState.tbDivisor = divisor < 1 ? 1 : divisor;
}

int PPCGetTimebaseDivisor() { return ppcState.tbDivisor; }

// Register numbers wrap at the size of their file instead of indexing past it.
uint32_t PPCReadGPR(unsigned reg) { return ppcState.gpr[reg & 31]; }
void PPCWriteGPR(unsigned reg, uint32_t value) { ppcState.gpr[reg & 31] = value; }
uint64_t PPCReadFPR(unsigned reg) { return ppcState.fpr[reg & 31]; }
void PPCWriteFPR(unsigned reg, uint64_t value) { ppcState.fpr[reg & 31] = value; }
uint32_t PPCReadCRField(unsigned field) { return ppcState.cr[field & 7]; }
void PPCWriteCRField(unsigned field, uint32_t value) { ppcState.cr[field & 7] = value & 0xF; }
uint32_t PPCReadSR(unsigned reg) { return ppcState.sr[reg & 15]; }
void PPCWriteSR(unsigned reg, uint32_t value) { ppcState.sr[reg & 15] = value; }
uint32_t PPCReadMSR() { return ppcState.msr; }
// Stores the bits and nothing more: an interrupt that this enables is entered at the start of the
// next PPCExecute.
void PPCWriteMSR(uint32_t value) { ppcState.msr = value; }

// Register moves (SPR, MSR, segment registers, timebase), traps, system call,
// return from interrupt, and the synchronisation, cache and TLB instructions,
// which have nothing to do in this core.

#include "CPU/PowerPC/PPCInternal.h"
#include "Util/Logger.h"

namespace
{
  PPCCoreState &s = ppcState;

  void mfspr(uint32_t w) { s.gpr[FieldD(w)] = PPCReadSPR(FieldSPR(w)); }
  void mtspr(uint32_t w) { PPCWriteSPR(FieldSPR(w), s.gpr[FieldD(w)]); }

  // The timebase is read live for each half, so TBL (268) and TBU (269) come from separate reads.
  // A carry between the two can split a 64-bit value, which a guest catches by reading the upper
  // half again.
  void mftb(uint32_t w)
  {
    unsigned tbr = FieldSPR(w);
    if (tbr == 268)
      s.gpr[FieldD(w)] = (uint32_t)PPCLiveTimebase();
    else if (tbr == 269)
      s.gpr[FieldD(w)] = (uint32_t)(PPCLiveTimebase() >> 32);
    else
    {
      ErrorLog("PowerPC read from an invalid register. Halting emulation until reset.");
      DebugLog("ppc: Invalid timebase register %d at %08X\n", tbr, s.cia);
      PPCHalt();
    }
  }

  void mfmsr(uint32_t w) { s.gpr[FieldD(w)] = s.msr; }

  // New MSR from mtmsr or rfi; false when it selects little-endian mode,
  // which halts the core.
  bool SetMSR(uint32_t value)
  {
    // The value is stored before the endian check, so s.msr holds the rejected value even when the
    // core halts.
    s.msr = value;
    if (value & (MSR_LE | MSR_ILE))
    {
      PPCMsrLittleEndianError();
      return false;
    }
    return true;
  }

  // The new MSR may enable an interrupt that is already waiting, so the pending check must come
  // after the store. It is skipped once SetMSR has halted the core.
  void mtmsr(uint32_t w)
  {
    if (SetMSR(s.gpr[FieldD(w)]))
      PPCCheckPendingInterrupts();
  }

  void rfi(uint32_t)
  {
    // s.npc is set before the pending check, and the fetch pointer is then taken from s.npc rather
    // than srr0, so a change of s.npc made by that check is followed.
    s.npc = s.srr0;
    if (SetMSR(s.srr1))
      PPCCheckPendingInterrupts();
    PPCUpdateFetchPointer(s.npc);
  }

  void mfsr(uint32_t w) { s.gpr[FieldD(w)] = s.sr[(w >> 16) & 0xF]; }
  void mtsr(uint32_t w) { s.sr[(w >> 16) & 0xF] = s.gpr[FieldD(w)]; }
  // The top four bits of rB select the segment register: 0x80001000 selects s.sr[8].
  void mfsrin(uint32_t w) { s.gpr[FieldD(w)] = s.sr[s.gpr[FieldB(w)] >> 28]; }
  void mtsrin(uint32_t w) { s.sr[s.gpr[FieldB(w)] >> 28] = s.gpr[FieldD(w)]; }

  // The bits of the TO mask are ORed, so one true comparison is enough. With a = 0xFFFFFFFF and b
  // = 1, mask 0x10 fires because a is -1 when signed, and mask 0x01 fires because a is larger when
  // unsigned. Mask 0 never fires and mask 31 always does.
  inline bool TrapCondition(unsigned to, uint32_t a, uint32_t b)
  {
    return ((to & 0x10) && (int32_t)a < (int32_t)b) ||
           ((to & 0x08) && (int32_t)a > (int32_t)b) ||
           ((to & 0x04) && a == b) ||
           ((to & 0x02) && a < b) ||
           ((to & 0x01) && a > b);
  }

  void tw(uint32_t w)
  {
    // The D field carries the TO mask here, not a register number. The exception gets s.cia, the
    // trap itself, whereas sc passes s.npc, the instruction after it.
    if (TrapCondition(FieldD(w), s.gpr[FieldA(w)], s.gpr[FieldB(w)]))
      PPCException(PPC_VECTOR_PROGRAM, s.cia, SRR1_TRAP);
  }

  void twi(uint32_t w)
  {
    if (TrapCondition(FieldD(w), s.gpr[FieldA(w)], FieldSIMM(w)))
      PPCException(PPC_VECTOR_PROGRAM, s.cia, SRR1_TRAP);
  }

  void sc(uint32_t) { PPCException(PPC_VECTOR_SYSCALL, s.npc, 0); }

  void nop(uint32_t) {}

  void unimplemented(uint32_t w)
  {
    ErrorLog("PowerPC hit an unimplemented instruction. Halting emulation until reset.");
    DebugLog("PowerPC encountered an unimplemented opcode %08X at %08X\n", w, s.cia);
    PPCHalt();
  }

  // The fields are primary opcode, extended opcode and handler; -1 marks twi and sc, whose primary
  // opcode has no extended one.
  const PPCInstructionDescriptor descriptors[] = {
    { 31, 339, mfspr }, { 31, 467, mtspr }, { 31, 83, mfmsr }, { 31, 146, mtmsr },
    { 31, 4, tw }, { 3, -1, twi }, { 17, -1, sc }, { 19, 50, rfi },
    { 19, 150, nop },   // isync
    { 31, 854, nop },   // eieio
    { 31, 598, nop },   // sync
    { 31, 86, nop },    // dcbf
    { 31, 470, nop },   // dcbi
    { 31, 54, nop },    // dcbst
    { 31, 278, nop },   // dcbt
    { 31, 246, nop },   // dcbtst
    { 31, 1014, nop },  // dcbz: memory is left unchanged
    { 31, 982, nop },   // icbi
  };
}

std::span<const PPCInstructionDescriptor> PPCSystemDescriptors()
{
  return descriptors;
}

void PPCInstallSystemHandlers()
{
  ppcTable31[595] = mfsr;
  ppcTable31[210] = mtsr;
  ppcTable31[659] = mfsrin;
  ppcTable31[242] = mtsrin;
  ppcTable31[371] = mftb;
  ppcTable31[758] = nop;  // dcba
  ppcTable31[370] = nop;  // tlbia
  ppcTable31[306] = nop;  // tlbie
  ppcTable31[566] = nop;  // tlbsync
  ppcTable31[310] = unimplemented;  // eciwx
  ppcTable31[438] = unimplemented;  // ecowx
}

// Special-purpose registers by number: the rules of mfspr and mtspr, shared by
// those instructions and the debugging accessors.

#include "CPU/PowerPC/PPCInternal.h"
#include "Util/Logger.h"

namespace
{
  // Halts the core and returns 0, so that the caller still has a value to pass on.
  uint32_t ReadError(unsigned spr)
  {
    ErrorLog("PowerPC read from an invalid register. Halting emulation until reset.");
    DebugLog("ppc: get_spr: unknown spr %d (%03X) !\n", spr, spr);
    PPCHalt();
    return 0;
  }

  // The BAT registers come in upper/lower pairs: SPR 528 + 2n is IBATnU, 529 + 2n IBATnL.
  uint32_t *BatRegister(unsigned spr)
  {
    // The array keeps the register order, upper before lower: SPR 530 is ibat[2], which is IBAT1U.
    // Null tells the caller to look elsewhere.
    if (spr >= 528 && spr <= 535)
      return &ppcState.ibat[spr - 528];
    if (spr >= 536 && spr <= 543)
      return &ppcState.dbat[spr - 536];
    return nullptr;
  }

  uint32_t *SoftwareTableRegister(unsigned spr)
  {
    PPCCoreState &s = ppcState;
    switch (spr)
    {
    case 976: return &s.dmiss;
    case 977: return &s.dcmp;
    case 978: return &s.hash1;
    case 979: return &s.hash2;
    case 980: return &s.imiss;
    case 981: return &s.icmp;
    case 982: return &s.rpa;
    default: return nullptr;
    }
  }

  // Registers that read and write as plain values.
  uint32_t *PlainRegister(unsigned spr)
  {
    PPCCoreState &s = ppcState;
    switch (spr)
    {
    case 1: return &s.xer;
    case 8: return &s.lr;
    case 9: return &s.ctr;
    case 18: return &s.dsisr;
    case 19: return &s.dar;
    case 25: return &s.sdr1;
    case 26: return &s.srr0;
    case 27: return &s.srr1;
    case 272: case 273: case 274: case 275: return &s.sprg[spr - 272];
    case 282: return &s.ear;
    case 1008: return &s.hid0;
    case 1009: return &s.hid1;
    case 1011: return &s.spr1011;
    default: break;
    }
    if (uint32_t *bat = BatRegister(spr))
      return bat;
    return SoftwareTableRegister(spr);
  }
}

uint32_t PPCReadSPR(unsigned spr)
{
  if (uint32_t *reg = PlainRegister(spr))
    return *reg;
  switch (spr)
  {
  case 22:
    // The stored dec dates from the start of the slice or the last write, so the current value has
    // to be computed.
    return PPCLiveDecrementer();
  case 268:
    DebugLog("ppc: get_spr: TBL_R\n");
    // These numbers halt the core on a read, while PPCWriteSPR accepts them; reads of the timebase
    // use 284 and 285.
    return ReadError(spr);
  case 269:
    DebugLog("ppc: get_spr: TBU_R\n");
    return ReadError(spr);
  case 284:
    return (uint32_t)PPCLiveTimebase();
  case 285:
    return (uint32_t)(PPCLiveTimebase() >> 32);
  case 287:
    return ppcState.pvr;
  default:
    return ReadError(spr);
  }
}

void PPCWriteSPR(unsigned spr, uint32_t value)
{
  if (uint32_t *reg = PlainRegister(spr))
  {
    *reg = value;
    return;
  }
  switch (spr)
  {
  case 22:
    // Goes through the core's timing code rather than storing to dec, because a new value also
    // moves the point where the decrementer triggers.
    PPCWriteDecrementer(value);
    return;
  case 268:
  case 284:
    PPCWriteTimebaseLower(value);
    return;
  case 269:
  case 285:
    PPCWriteTimebaseUpper(value);
    return;
  case 287:
    // The write is dropped without halting, unlike one to an unknown number.
    return; // PVR is read-only
  case 1010:
    ppcState.iabr = value;
    return;
  default:
    ErrorLog("PowerPC wrote to an invalid register. Halting emulation until reset.");
    DebugLog("ppc: set_spr: unknown spr %d (%03X) !\n", spr, spr);
    // An unknown number stops the core, and the value is not stored anywhere.
    PPCHalt();
    return;
  }
}

// The 68000 board interface: context swapping, the attached bus, the board's
// acknowledge callback, and run, interrupt and reset guarded against a
// missing bus.

#include "CPU/68K/68K.h"
#include "CPU/68K/Core68KOps.h"
#include "Util/Logger.h"

namespace Cpu68K
{
  // The bus and callback of the installed context. Saving and restoring a context copies both
  // along with the core record.
  IBus *attachedBus;
  Cpu68KIrqCallback boardIrqCallback;

  namespace
  {
    // A missing bus is reported once until a bus is attached again.
    bool missingBusReported;

    // Gives false when there is no bus. The flag keeps a board that runs every frame from filling
    // the log. Only Cpu68KAttachBus clears it; restoring a context does not.
    bool CheckBus(const char *what)
    {
      if (attachedBus != nullptr)
        return true;
      if (!missingBusReported)
      {
        ErrorLog("68K cannot %s: no bus is attached.", what);
        missingBusReported = true;
      }
      return false;
    }

    int Cpu68KIrqAckHook(int level)
    {
      if (boardIrqCallback != nullptr)
        return boardIrqCallback(level);
      // With no board callback nobody else would lower the line, and the request would stay
      // pending after its handler returned.
      Core68KSetInterruptLine(0);
      return -1;
    }
  }
}

using namespace Cpu68K;

Result Cpu68KInit()
{
  Core68KInitialise();
  Core68KSetType(1);
  Core68KSetAckCallback(Cpu68KIrqAckHook);
  // Init drops the bus, so Cpu68KAttachBus has to come after it and before a reset or run.
  attachedBus = nullptr;
  DebugLog("Initialized 68K\n");
  return OK;
}

void Cpu68KAttachBus(IBus *bus)
{
  attachedBus = bus;
  missingBusReported = false;
  DebugLog("Attached bus to 68K\n");
}

void Cpu68KSetIrqCallback(Cpu68KIrqCallback callback)
{
  boardIrqCallback = callback;
}

void Cpu68KSaveContext(Cpu68KContext *context)
{
  if (context == nullptr)
    return;
  context->irqCallback = boardIrqCallback;
  context->bus = attachedBus;
  Core68KCopyContextOut(&context->core);
}

void Cpu68KRestoreContext(const Cpu68KContext *context)
{
  if (context == nullptr)
    return;
  boardIrqCallback = context->irqCallback;
  attachedBus = context->bus;
  Core68KCopyContextIn(&context->core);
}

int Cpu68KRun(int cycles)
{
  // Reporting the whole budget as used lets a caller that counts cycles move on.
  if (!CheckBus("run"))
    return cycles;
  return Core68KRun(cycles);
}

Result Cpu68KSetIrq(int level)
{
  // Level 0 passes without a bus because lowering the line starts no exception and so needs no
  // memory access.
  if (level != 0 && !CheckBus("take an interrupt"))
    return FAIL;
  Core68KSetInterruptLine(level);
  return OK;
}

Result Cpu68KReset()
{
  if (!CheckBus("reset"))
    return FAIL;
  Core68KReset();
  DebugLog("68K reset\n");
  return OK;
}

uint32_t Cpu68KGetPC()
{
  return Core68KGetRegister(Core68KRegPC);
}

uint32_t Cpu68KGetARegister(unsigned n)
{
  // Relies on the core numbering A0 to A7 consecutively: n = 9 is clamped to 7 and reads A7.
  return Core68KGetRegister(Core68KRegA0 + static_cast<int>(n > 7 ? 7 : n));
}

uint32_t Cpu68KGetDRegister(unsigned n)
{
  return Core68KGetRegister(Core68KRegD0 + static_cast<int>(n > 7 ? 7 : n));
}

// Builds the 65536-entry dispatch and cycle tables from the opcode-info
// entries of the handler groups, applied from the most general mask to the
// most specific so that a more specific entry overrides a general one.

#include "CPU/68K/Core68KOps.h"

#include <algorithm>
#include <iterator>

namespace Core68K
{
  Handler dispatchTable[65536];
  uint8_t cycleTable[65536];

  namespace
  {
    // The mask groups in the order they are applied.
    constexpr uint16_t maskOrder[] = { 0xF000, 0xF100, 0xF180, 0xF1C0, 0xFF00, 0xF1F8, 0xFFF0, 0xF1FF, 0xFFF8, 0xFFFF };
  }

  // Position of a mask in the application order; masks outside the list
  // come last.
  int MaskGroup(uint16_t mask)
  {
    const auto *it = std::find(std::begin(maskOrder), std::end(maskOrder), mask);
    return static_cast<int>(it - std::begin(maskOrder));
  }

  std::vector<OpcodeInfo> OpcodeInfoTable()
  {
    COpcodeInfoList list;
    list.entries.reserve(2048);
    AddControlOps(list);
    AddMoveOps(list);
    AddArithmeticOps(list);
    AddMulDivBcdOps(list);
    AddLogicOps(list);
    AddShiftBitOps(list);
    std::stable_sort(list.entries.begin(), list.entries.end(),
                     [](const OpcodeInfo &a, const OpcodeInfo &b) { return MaskGroup(a.mask) < MaskGroup(b.mask); });
    return list.entries;
  }

  void BuildTables()
  {
    for (unsigned w = 0; w < 65536; w++)
    {
      dispatchTable[w] = RaiseIllegal;
      cycleTable[w] = 0;
    }

    for (const OpcodeInfo &e : OpcodeInfoTable())
    {
      // Enumerate the opcodes of the entry through its free bits.
      uint16_t freeBits = static_cast<uint16_t>(~e.mask);
      uint16_t sub = 0;
      do
      {
        uint16_t w = static_cast<uint16_t>(e.match | sub);
        dispatchTable[w] = e.handler;
        unsigned cycles = e.cycles;
        // Shifts and rotates by an immediate count: 2 cycles per bit, a
        // count field of 0 being 8.
        if (e.mask == 0xF1F8 && (w & 0xF020) == 0xE000)
        {
          unsigned count = (w >> 9) & 7;
          cycles += 2 * (count == 0 ? 8 : count);
        }
        cycleTable[w] = static_cast<uint8_t>(cycles);
        sub = static_cast<uint16_t>((sub - freeBits) & freeBits);
      } while (sub != 0);
    }
  }
}

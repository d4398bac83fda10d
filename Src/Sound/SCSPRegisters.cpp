// Register window of the SCSP chips as the sound 68000 sees it: slot
// registers, common registers, the slot ring buffer and the DSP windows.

#include "Sound/SCSP.h"
#include "Sound/SCSPInternal.h"

namespace
{
  inline ScspChip &Chip(int chip)
  {
    return g_scsp.chips[chip & 1];
  }

  inline uint8_t ByteOf(uint16_t word, uint32_t address)
  {
    // The 68000's even byte is the word's high byte.
    return (address & 1) ? uint8_t(word) : uint8_t(word >> 8);
  }

  inline void StoreByte(uint16_t &word, uint32_t address, uint8_t value)
  {
    if (address & 1)
      word = uint16_t((word & 0xFF00) | value);
    else
      word = uint16_t((word & 0x00FF) | (value << 8));
  }

  // Each slot takes 0x20 bytes: address 0x4A is slot 2, word 5.
  inline uint16_t &SlotWord(ScspChip &chip, uint32_t a)
  {
    return chip.slots[(a >> 5) & 31].regs[(a & 0x1F) >> 1];
  }

  inline uint16_t &CommonWord(ScspChip &chip, uint32_t a)
  {
    return chip.common[((a - 0x400) >> 1) % 24];
  }

  inline bool IsSlot(uint32_t a) { return a < 0x400; }
  inline bool IsCommon(uint32_t a) { return a >= 0x400 && a < 0x430; }
  inline bool IsRing(uint32_t a) { return a >= 0x600 && a < 0x680; }  // 64 entries; 0x680-0x6FF is dropped
  inline bool IsDspWindow(uint32_t a) { return a >= 0x700 && a < 0xC00; }
  inline bool IsDspState(uint32_t a) { return a >= 0xC00 && a < 0xEE4; }
}

// The read hook runs before the word is fetched, so whatever it stores in the register is part of
// the value returned. Byte reads outside the slot and common areas give 0.
uint8_t ScspChipRead8(int chipIndex, uint32_t address)
{
  ScspChip &chip = Chip(chipIndex);
  const uint32_t a = address & 0xFFFF;
  if (IsSlot(a))
    return ByteOf(SlotWord(chip, a), a);
  if (IsCommon(a))
  {
    ScspCommonRegisterRead(chip, a);
    return ByteOf(CommonWord(chip, a), a);
  }
  return 0;
}

uint16_t ScspChipRead16(int chipIndex, uint32_t address)
{
  ScspChip &chip = Chip(chipIndex);
  const uint32_t a = address & 0xFFFE;
  if (IsSlot(a))
    return SlotWord(chip, a);
  if (IsCommon(a))
  {
    ScspCommonRegisterRead(chip, a);
    return CommonWord(chip, a);
  }
  if (IsRing(a))
    return uint16_t(chip.ring[(a - 0x600) >> 1]);
  // The DSP state area from 0xC00 can be read here, but the write functions test only IsDspWindow,
  // so writes to it are dropped.
  if (IsDspWindow(a) || IsDspState(a))
    return ScspDspRead16(chip.dsp, a);
  return 0;
}

void ScspChipWrite8(int chipIndex, uint32_t address, uint8_t value)
{
  ScspChip &chip = Chip(chipIndex);
  const uint32_t a = address & 0xFFFF;
  if (IsSlot(a))
  {
    StoreByte(SlotWord(chip, a), a, value);
    // The byte is stored first because the handler works from the whole register word. The ^ 1
    // turns the 68000's byte offset into the host-order one: a write to 0x0A arrives as 0x0B, and
    // the handler's paired cases treat both alike.
    ScspSlotRegisterWritten(chip, a >> 5, (a & 0x1F) ^ 1);
  }
  else if (IsCommon(a))
  {
    StoreByte(CommonWord(chip, a), a, value);
    ScspCommonRegisterWritten(chip, a ^ 1);
  }
  else if (IsRing(a))
    chip.ring[(a - 0x600) >> 1] = int16_t(value);
  else if (IsDspWindow(a))
    ScspDspWrite8(chip.dsp, a, value, g_scsp.legacyDsp);
}

void ScspChipWrite16(int chipIndex, uint32_t address, uint16_t value)
{
  ScspChip &chip = Chip(chipIndex);
  const uint32_t a = address & 0xFFFE;
  if (IsSlot(a))
  {
    // The handler reads the new value back from the register block, so the store has to come
    // first.
    SlotWord(chip, a) = value;
    ScspSlotRegisterWritten(chip, a >> 5, a & 0x1F);
  }
  else if (IsCommon(a))
  {
    CommonWord(chip, a) = value;
    ScspCommonRegisterWritten(chip, a);
  }
  else if (IsRing(a))
    chip.ring[(a - 0x600) >> 1] = int16_t(value);
  else if (IsDspWindow(a))
    ScspDspWrite16(chip.dsp, a, value, g_scsp.legacyDsp);
}

void ScspChipWrite32(int chipIndex, uint32_t address, uint32_t value)
{
  ScspChip &chip = Chip(chipIndex);
  const uint32_t a = address & 0xFFFE;
  const uint16_t high = uint16_t(value >> 16);
  const uint16_t low = uint16_t(value);
  // The low word goes to A + 2 only while that stays in the same register
  // area (it may be the next slot's block); otherwise it is dropped.
  if (IsSlot(a))
  {
    // A write at 0x1E carries on into word 0 of slot 1, while at 0x3FE the next word would be
    // 0x400, a common register, so the low half is dropped.
    const bool second = IsSlot(a + 2);
    // Both halves are stored before either handler runs. A write at offset 0 may set KYONEX in the
    // high word and the low 16 bits of SA in the low word; the key-on it triggers must already see
    // the new SA.
    SlotWord(chip, a) = high;
    if (second)
      SlotWord(chip, a + 2) = low;
    ScspSlotRegisterWritten(chip, a >> 5, a & 0x1F);
    if (second)
      ScspSlotRegisterWritten(chip, (a + 2) >> 5, (a + 2) & 0x1F);
  }
  else if (IsCommon(a))
  {
    const bool second = IsCommon(a + 2);
    // As with slots, both registers hold their new values before the first handler is called, and
    // the handlers then run in address order.
    CommonWord(chip, a) = high;
    if (second)
      CommonWord(chip, a + 2) = low;
    ScspCommonRegisterWritten(chip, a);
    if (second)
      ScspCommonRegisterWritten(chip, a + 2);
  }
  else if (IsDspWindow(a))
    ScspDspWrite32(chip.dsp, a, value, g_scsp.legacyDsp);
}

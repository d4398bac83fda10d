// The sound 68000's memory map. Address bits 20-23 select the region:
//
//   0x0        RAM 1 (the first SCSP's sound RAM)
//   0x1        the first SCSP's registers (low 16 address bits)
//   0x2        RAM 2 (the second SCSP's sound RAM)
//   0x3        the second SCSP's registers
//   0x4-0x5,7  nothing (reads 0); a byte write to 0x400001 sets the bank
//   0x6        program ROM, 512 KB
//   0x8-0xF    8 MB sample window, moved up 8 MB by bank bit 4
//
// Words are host-order 16-bit words; a byte lives at its address ^ 1 and a
// 32-bit access is the word at A (high half) and the word at A + 2, each
// wrapped inside its region.

#include "Model3/SoundBoard.h"

#include "Sound/SCSP.h"

#include <cstring>

namespace
{
  constexpr uint32_t kRAMMask = 0xFFFFF;
  constexpr uint32_t kProgramMask = 0x7FFFF;
  constexpr uint32_t kSampleMask = 0x7FFFFF;
  constexpr uint32_t kRegisterMask = 0xFFFF;
  constexpr uint32_t kBankAddress = 0x400001;

  inline uint32_t Region(uint32_t addr) { return (addr >> 20) & 0xF; }

  inline uint8_t Byte(const uint8_t *memory, uint32_t addr, uint32_t mask) { return memory[(addr & mask) ^ 1]; }

  inline uint16_t Word(const uint8_t *memory, uint32_t addr, uint32_t mask)
  {
    uint16_t value;
    std::memcpy(&value, memory + (addr & mask & ~1u), sizeof(value));
    return value;
  }

  inline uint32_t Long(const uint8_t *memory, uint32_t addr, uint32_t mask)
  {
    return (uint32_t(Word(memory, addr, mask)) << 16) | Word(memory, addr + 2, mask);
  }

  inline void SetByte(uint8_t *memory, uint32_t addr, uint8_t data) { memory[(addr & kRAMMask) ^ 1] = data; }

  inline void SetWord(uint8_t *memory, uint32_t addr, uint16_t data)
  {
    std::memcpy(memory + (addr & kRAMMask & ~1u), &data, sizeof(data));
  }

  inline void SetLong(uint8_t *memory, uint32_t addr, uint32_t data)
  {
    SetWord(memory, addr, uint16_t(data >> 16));
    SetWord(memory, addr + 2, uint16_t(data));
  }
}

uint8_t CSoundBoard::Read8(uint32_t addr)
{
  switch (Region(addr))
  {
  case 0x0: return Byte(m_ram1, addr, kRAMMask);
  case 0x1: return ScspChipRead8(0, addr & kRegisterMask);
  case 0x2: return Byte(m_ram2, addr, kRAMMask);
  case 0x3: return ScspChipRead8(1, addr & kRegisterMask);
  case 0x6: return Byte(m_programROM, addr, kProgramMask);
  case 0x8: case 0x9: case 0xA: case 0xB:
  case 0xC: case 0xD: case 0xE: case 0xF:
    return Byte(m_sampleWindow, addr, kSampleMask);
  default: return 0;
  }
}

uint16_t CSoundBoard::Read16(uint32_t addr)
{
  switch (Region(addr))
  {
  case 0x0: return Word(m_ram1, addr, kRAMMask);
  case 0x1: return ScspChipRead16(0, addr & kRegisterMask);
  case 0x2: return Word(m_ram2, addr, kRAMMask);
  case 0x3: return ScspChipRead16(1, addr & kRegisterMask);
  case 0x6: return Word(m_programROM, addr, kProgramMask);
  case 0x8: case 0x9: case 0xA: case 0xB:
  case 0xC: case 0xD: case 0xE: case 0xF:
    return Word(m_sampleWindow, addr, kSampleMask);
  default: return 0;
  }
}

uint32_t CSoundBoard::Read32(uint32_t addr)
{
  switch (Region(addr))
  {
  case 0x0: return Long(m_ram1, addr, kRAMMask);
  case 0x1: case 0x3: return 0xFFFFFFFF;
  case 0x2: return Long(m_ram2, addr, kRAMMask);
  case 0x6: return Long(m_programROM, addr, kProgramMask);
  case 0x8: case 0x9: case 0xA: case 0xB:
  case 0xC: case 0xD: case 0xE: case 0xF:
    return Long(m_sampleWindow, addr, kSampleMask);
  default: return 0;
  }
}

void CSoundBoard::Write8(uint32_t addr, uint8_t data)
{
  switch (Region(addr))
  {
  case 0x0: SetByte(m_ram1, addr, data); break;
  case 0x1: ScspChipWrite8(0, addr & kRegisterMask, data); break;
  case 0x2: SetByte(m_ram2, addr, data); break;
  case 0x3: ScspChipWrite8(1, addr & kRegisterMask, data); break;
  case 0x4:
    if ((addr & 0xFFFFFF) == kBankAddress)
      SetBank(data);
    break;
  default: break;
  }
}

void CSoundBoard::Write16(uint32_t addr, uint16_t data)
{
  switch (Region(addr))
  {
  case 0x0: SetWord(m_ram1, addr, data); break;
  case 0x1: ScspChipWrite16(0, addr & kRegisterMask, data); break;
  case 0x2: SetWord(m_ram2, addr, data); break;
  case 0x3: ScspChipWrite16(1, addr & kRegisterMask, data); break;
  default: break;
  }
}

void CSoundBoard::Write32(uint32_t addr, uint32_t data)
{
  switch (Region(addr))
  {
  case 0x0: SetLong(m_ram1, addr, data); break;
  case 0x1: ScspChipWrite32(0, addr & kRegisterMask, data); break;
  case 0x2: SetLong(m_ram2, addr, data); break;
  case 0x3: ScspChipWrite32(1, addr & kRegisterMask, data); break;
  default: break;
  }
}

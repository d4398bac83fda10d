// The emulated network board's 68000 memory map and control block.

#include "Network/NetBoard.h"
#include "Util/Logger.h"

#include <cstring>

namespace
{
  uint16_t LoadWord(const uint8_t *p)
  {
    uint16_t v;
    std::memcpy(&v, p, sizeof(v));
    return v;
  }

  void StoreWord(uint8_t *p, uint16_t v)
  {
    std::memcpy(p, &v, sizeof(v));
  }

  // Address bits 16-19 select the region.
  enum Region : unsigned
  {
    RegionRAM = 0x0,
    RegionCtrl = 0x4,
    RegionCommRAM = 0x8,
    RegionIO = 0xC
  };

  unsigned RegionOf(uint32_t addr) { return (addr >> 16) & 0xF; }
  unsigned BankOf(uint32_t addr) { return (addr >> 16) & 0xFF; }
}

// Bytes and words of the 68000. An access to RAM above 64 KB, or to the
// control block or IO registers with address bits 8-11 set, is reported
// and dropped (reads give 0). Words are even-aligned, so none straddles
// the end of a region.

uint8_t CNetBoard::Read8(uint32_t addr)
{
  switch (RegionOf(addr))
  {
  case RegionRAM:
    if (addr > 0xFFFF)
    {
      Report("Out of Range", "OUT OF RANGE RAM[%x]\n", addr);
      return 0;
    }
    return m_ram[addr ^ 1];
  case RegionCtrl:
    if (addr & 0xF00)
    {
      Report("Out of Range", "OUT OF RANGE ctrlrw[%x]\n", addr & 0xFFFF);
      return 0;
    }
    return CtrlRead8(addr & 0xFF);
  case RegionCommRAM:
    return m_commRAM[(addr & 0xFFFF) ^ 1];
  case RegionIO:
    if (addr & 0xF00)
    {
      Report("Out of Range", "OUT OF RANGE ioreg[%x]\n", addr & 0xFFFF);
      return 0;
    }
    return IORead8(addr & 0xFF);
  default:
    Report("Unknown R8", "NetBoard 68K: Unknown R8 (%02X) addr=%x\n", BankOf(addr), addr);
    return 0;
  }
}

uint16_t CNetBoard::Read16(uint32_t addr)
{
  switch (RegionOf(addr))
  {
  case RegionRAM:
    if (addr > 0xFFFF)
    {
      Report("Out of Range", "OUT OF RANGE RAM[%x]\n", addr);
      return 0;
    }
    return LoadWord(m_ram + (addr & 0xFFFE));
  case RegionCtrl:
    if (addr & 0xF00)
    {
      Report("Out of Range", "OUT OF RANGE ctrlrw[%x]\n", addr & 0xFFFF);
      return 0;
    }
    return CtrlRead16(addr & 0xFE);
  case RegionCommRAM:
    return LoadWord(m_commRAM + (addr & 0xFFFE));
  case RegionIO:
    if (addr & 0xF00)
    {
      Report("Out of Range", "OUT OF RANGE ioreg[%x]\n", addr & 0xFFFF);
      return 0;
    }
    return IORead16(addr & 0xFE);
  default:
    Report("Unknown R16", "NetBoard 68K: Unknown R16 %02X addr=%x\n", BankOf(addr), addr);
    return 0;
  }
}

// Longs reach only RAM and CommRAM, as two words, high word first.
uint32_t CNetBoard::Read32(uint32_t addr)
{
  switch (RegionOf(addr))
  {
  case RegionRAM:
    if (addr > 0xFFFF - 3)
    {
      Report("Out of Range", "OUT OF RANGE RAM[%x]\n", addr);
      return 0;
    }
    return uint32_t(LoadWord(m_ram + (addr & 0xFFFE))) << 16 | LoadWord(m_ram + ((addr + 2) & 0xFFFE));
  case RegionCommRAM:
    if (addr & 0x30000)
    {
      Report("Out of Range", "OUT OF RANGE CommRAM[%x]\n", addr & 0xFFFFF);
      return 0;
    }
    return uint32_t(LoadWord(m_commRAM + (addr & 0xFFFE))) << 16 | LoadWord(m_commRAM + ((addr + 2) & 0xFFFE));
  default:
    Report("Unknown R32", "NetBoard 68K: Unknown R32 (%02X) a=%x\n", BankOf(addr), addr);
    return 0;
  }
}

void CNetBoard::Write8(uint32_t addr, uint8_t data)
{
  switch (RegionOf(addr))
  {
  case RegionRAM:
    if (addr > 0xFFFF)
    {
      Report("Out of Range", "OUT OF RANGE RAM[%x]\n", addr);
      return;
    }
    m_ram[addr ^ 1] = data;
    return;
  case RegionCtrl:
    if (addr & 0xF00)
    {
      Report("Out of Range", "OUT OF RANGE ctrlrw[%x]\n", addr & 0xFFFF);
      return;
    }
    CtrlWrite8(addr & 0xFF, data);
    return;
  case RegionCommRAM:
    m_commRAM[(addr & 0xFFFF) ^ 1] = data;
    return;
  case RegionIO:
    if (addr & 0xF00)
    {
      Report("Out of Range", "OUT OF RANGE ioreg[%x]\n", addr & 0xFFFF);
      return;
    }
    IOWrite8(addr & 0xFF, data);
    return;
  default:
    Report("Unknown W8", "NetBoard 68K: Unknown W8 (%x) %06X<-%02X\n", BankOf(addr), addr, data);
    return;
  }
}

void CNetBoard::Write16(uint32_t addr, uint16_t data)
{
  switch (RegionOf(addr))
  {
  case RegionRAM:
    if (addr > 0xFFFF)
    {
      Report("Out of Range", "OUT OF RANGE RAM[%x]\n", addr);
      return;
    }
    StoreWord(m_ram + (addr & 0xFFFE), data);
    return;
  case RegionCtrl:
    if (addr & 0xF00)
    {
      Report("Out of Range", "OUT OF RANGE ctrlrw[%x]\n", addr & 0xFFFF);
      return;
    }
    CtrlWrite16(addr & 0xFE, data);
    return;
  case RegionCommRAM:
    StoreWord(m_commRAM + (addr & 0xFFFE), data);
    return;
  case RegionIO:
    if (addr & 0xF00)
    {
      Report("Out of Range", "OUT OF RANGE ioreg[%x]\n", addr & 0xFFFF);
      return;
    }
    IOWrite16(addr & 0xFE, data);
    return;
  default:
    Report("Unknown W16", "NetBoard 68K: Unknown W16 (%x) %06X<-%04X\n", BankOf(addr), addr, data);
    return;
  }
}

void CNetBoard::Write32(uint32_t addr, uint32_t data)
{
  const uint16_t high = uint16_t(data >> 16);
  const uint16_t low = uint16_t(data);
  switch (RegionOf(addr))
  {
  case RegionRAM:
    if (addr > 0xFFFF - 3)
    {
      Report("Out of Range", "OUT OF RANGE RAM[%x]\n", addr);
      return;
    }
    StoreWord(m_ram + (addr & 0xFFFE), high);
    StoreWord(m_ram + ((addr + 2) & 0xFFFE), low);
    return;
  case RegionCommRAM:
    if (addr & 0x30000)
    {
      Report("Out of Range", "OUT OF RANGE CommRAM[%x]\n", addr & 0xFFFFF);
      return;
    }
    StoreWord(m_commRAM + (addr & 0xFFFE), high);
    StoreWord(m_commRAM + ((addr + 2) & 0xFFFE), low);
    return;
  default:
    Report("Unknown W32", "NetBoard 68K: Unknown W32 (%x) %08X<-%08X\n", BankOf(addr), addr, data);
    return;
  }
}

// Control block: bytes at their offset, words as host words at the offset.

uint8_t CNetBoard::CtrlRead8(unsigned offset)
{
  if (offset == 0)
  {
    DebugLog("Netboard R8\tctrlrw[%x]=%x\tcommbank = %x\n", offset, m_ctrl[0], m_commBank);
    return m_ctrl[0];
  }
  Report("Unknown R8 CTRLRW", "unknown 400(%x)\n", offset);
  return m_ctrl[offset];
}

uint16_t CNetBoard::CtrlRead16(unsigned offset)
{
  if (offset != 0)
    Report("Unknown R16 CTRLRW", "unknown 400(%x)\n", offset);
  return LoadWord(&m_ctrl[offset]);
}

void CNetBoard::CtrlWrite8(unsigned offset, uint8_t data)
{
  m_ctrl[offset] = data;
  switch (offset)
  {
  case 0x40:
    DebugLog("Netboard W8\tctrlrw[%x] <- %x\tIRQ 5 ack\n", offset, data);
    Cpu68KSetIrq(0);
    Cpu68KSetIrq(4);
    break;
  case 0x80:
    break;
  case 0xA0:
    SetIOFlagBit0();
    DebugLog("Netboard W8\tctrlrw[%x] <- %x\tIRQ 2 ack\n", offset, data);
    Cpu68KSetIrq(0);
    break;
  default:
    Report("Unknown W8 CTRLRW", "unknown 400(%x)\n", offset);
    break;
  }
}

void CNetBoard::CtrlWrite16(unsigned offset, uint16_t data)
{
  StoreWord(&m_ctrl[offset], data);
  switch (offset)
  {
  case 0x00:
    m_commBank = data;
    DebugLog("Netboard W16\tctrlrw[%x] <- %x\t\tCommBank <- %x\n", offset, data, data & 1);
    break;
  case 0x40:
    DebugLog("Netboard W16\tctrlrw[%x] <- %x\t\tIRQ 5 ack\n", offset, data);
    Cpu68KSetIrq(0);
    Cpu68KSetIrq(4);
    break;
  case 0x80:
    break;
  case 0xA0:
    SetIOFlagBit0();
    DebugLog("Netboard W16\tctrlrw[%x] <-%x\t\tIRQ 2 ack\n", offset, data);
    Cpu68KSetIrq(0);
    break;
  case 0xC0:
    DebugLog("Netboard W16\tctrlrw[%x] <-%x\tNode ID <- %x\n", offset, data, data);
    break;
  case 0xE0:
    DebugLog("Netboard W16\tctrlrw[%x] <-%x\t\treceive complete <- %x\n", offset, data, data);
    break;
  default:
    Report("Unknown W16 CTRLRW", "unknown 400(%x)\n", offset);
    break;
  }
}

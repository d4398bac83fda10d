// The emulated network board's 68000 memory map and control block.

#include "Network/NetBoard.h"
#include "Network/HostWord.h"
#include "Util/Logger.h"

namespace
{
  using HostWord::Load;
  using HostWord::Store;

  // Address bits 16-19 select the region.
  enum Region : unsigned
  {
    RegionRAM = 0x0,
    RegionCtrl = 0x4,
    RegionCommRAM = 0x8,
    RegionIO = 0xC,
    RegionDropped = 0x10   // reported out of range
  };

  unsigned RegionOf(uint32_t addr) { return (addr >> 16) & 0xF; }
  unsigned BankOf(uint32_t addr) { return (addr >> 16) & 0xFF; }

  // The 68000's byte at A is host byte A ^ 1 of a region, its word the host
  // word at the even offset, its long two words, high word first.
  template <typename T>
  T LoadBig(const uint8_t *region, uint32_t addr)
  {
    if constexpr (sizeof(T) == 1)
      return region[(addr & 0xFFFF) ^ 1];
    else if constexpr (sizeof(T) == 2)
      return Load<uint16_t>(region + (addr & 0xFFFE));
    else
      return uint32_t(LoadBig<uint16_t>(region, addr)) << 16 | LoadBig<uint16_t>(region, addr + 2);
  }

  template <typename T>
  void StoreBig(uint8_t *region, uint32_t addr, T data)
  {
    if constexpr (sizeof(T) == 1)
      region[(addr & 0xFFFF) ^ 1] = data;
    else if constexpr (sizeof(T) == 2)
      Store<uint16_t>(region + (addr & 0xFFFE), data);
    else
    {
      StoreBig(region, addr, uint16_t(data >> 16));
      StoreBig(region, addr + 2, uint16_t(data));
    }
  }
}

// Bytes and words reach RAM, the control block, CommRAM and the IO
// registers; longs only RAM and CommRAM, as two words. An access to RAM
// above 64 KB (a long: one that would pass its end), to the control block
// or IO registers with address bits 8-11 set, or a long to CommRAM with
// address bits 16-17 set, is reported here and dropped (reads give 0).
// Words are even-aligned, so none straddles the end of a region.
unsigned CNetBoard::Route(uint32_t addr, size_t size)
{
  const unsigned region = RegionOf(addr);
  switch (region)
  {
  case RegionRAM:
    if (addr > (size == 4 ? 0xFFFFu - 3 : 0xFFFFu))
    {
      Report("Out of Range", "OUT OF RANGE RAM[%x]\n", addr);
      return RegionDropped;
    }
    return region;
  case RegionCtrl:
    if (size < 4 && (addr & 0xF00))
    {
      Report("Out of Range", "OUT OF RANGE ctrlrw[%x]\n", addr & 0xFFFF);
      return RegionDropped;
    }
    return region;
  case RegionCommRAM:
    if (size == 4 && (addr & 0x30000))
    {
      Report("Out of Range", "OUT OF RANGE CommRAM[%x]\n", addr & 0xFFFFF);
      return RegionDropped;
    }
    return region;
  case RegionIO:
    if (size < 4 && (addr & 0xF00))
    {
      Report("Out of Range", "OUT OF RANGE ioreg[%x]\n", addr & 0xFFFF);
      return RegionDropped;
    }
    return region;
  default:
    return region;
  }
}

template <typename T>
void CNetBoard::ReportUnknownRead(uint32_t addr)
{
  if constexpr (sizeof(T) == 1)
    Report("Unknown R8", "NetBoard 68K: Unknown R8 (%02X) addr=%x\n", BankOf(addr), addr);
  else if constexpr (sizeof(T) == 2)
    Report("Unknown R16", "NetBoard 68K: Unknown R16 %02X addr=%x\n", BankOf(addr), addr);
  else
    Report("Unknown R32", "NetBoard 68K: Unknown R32 (%02X) a=%x\n", BankOf(addr), addr);
}

template <typename T>
void CNetBoard::ReportUnknownWrite(uint32_t addr, T data)
{
  if constexpr (sizeof(T) == 1)
    Report("Unknown W8", "NetBoard 68K: Unknown W8 (%x) %06X<-%02X\n", BankOf(addr), addr, data);
  else if constexpr (sizeof(T) == 2)
    Report("Unknown W16", "NetBoard 68K: Unknown W16 (%x) %06X<-%04X\n", BankOf(addr), addr, data);
  else
    Report("Unknown W32", "NetBoard 68K: Unknown W32 (%x) %08X<-%08X\n", BankOf(addr), addr, data);
}

template <typename T>
T CNetBoard::ReadBus(uint32_t addr)
{
  switch (Route(addr, sizeof(T)))
  {
  case RegionRAM:
    return LoadBig<T>(m_ram, addr);
  case RegionCommRAM:
    return LoadBig<T>(m_commRAM, addr);
  case RegionCtrl:
    if constexpr (sizeof(T) == 1)
      return CtrlRead8(addr & 0xFF);
    else if constexpr (sizeof(T) == 2)
      return CtrlRead16(addr & 0xFE);
    break;
  case RegionIO:
    if constexpr (sizeof(T) == 1)
      return IORead8(addr & 0xFF);
    else if constexpr (sizeof(T) == 2)
      return IORead16(addr & 0xFE);
    break;
  case RegionDropped:
    return 0;
  default:
    break;
  }
  ReportUnknownRead<T>(addr);
  return 0;
}

template <typename T>
void CNetBoard::WriteBus(uint32_t addr, T data)
{
  switch (Route(addr, sizeof(T)))
  {
  case RegionRAM:
    StoreBig(m_ram, addr, data);
    return;
  case RegionCommRAM:
    StoreBig(m_commRAM, addr, data);
    return;
  case RegionCtrl:
    if constexpr (sizeof(T) == 1)
      return CtrlWrite8(addr & 0xFF, data);
    else if constexpr (sizeof(T) == 2)
      return CtrlWrite16(addr & 0xFE, data);
    break;
  case RegionIO:
    if constexpr (sizeof(T) == 1)
      return IOWrite8(addr & 0xFF, data);
    else if constexpr (sizeof(T) == 2)
      return IOWrite16(addr & 0xFE, data);
    break;
  case RegionDropped:
    return;
  default:
    break;
  }
  ReportUnknownWrite(addr, data);
}

uint8_t CNetBoard::Read8(uint32_t addr) { return ReadBus<uint8_t>(addr); }
uint16_t CNetBoard::Read16(uint32_t addr) { return ReadBus<uint16_t>(addr); }
uint32_t CNetBoard::Read32(uint32_t addr) { return ReadBus<uint32_t>(addr); }
void CNetBoard::Write8(uint32_t addr, uint8_t data) { WriteBus(addr, data); }
void CNetBoard::Write16(uint32_t addr, uint16_t data) { WriteBus(addr, data); }
void CNetBoard::Write32(uint32_t addr, uint32_t data) { WriteBus(addr, data); }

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
  return Load<uint16_t>(&m_ctrl[offset]);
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
  Store(&m_ctrl[offset], data);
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

// The PowerPC's memory map: RAM first, then a decode by the address's top
// byte. The PowerPC's own aligned RAM accesses reach RAM without this map;
// the other bus masters' RAM writes (DMA) tell the PowerPC which of its
// decoded instructions changed. Misaligned accesses are split into narrower ones, each
// half decoded on its own. Device ports that exchange whole words with the
// host get their data byte-reversed here.

#include "Model3/Model3.h"

#include "Network/HostWord.h"
#include "Util/Logger.h"

#include <cstdio>

namespace
{
  // Carries the bus accesses of 8 to 64 bits for the whole board. Misaligned accesses are split
  // first, RAM is served on the spot, and the rest goes to the window method of the same width,
  // which picks a device. RAM and the CROM are held as 32-bit words in host order, so narrower
  // accesses XOR the offset; a RAM store must be followed by PPCInvalidateCode. Addresses that no
  // case takes end in the Unknown, Unhandled and Unmapped methods, which report them, give all
  // ones for reads and drop writes.
  constexpr uint32_t kRAMEnd = 0x800000;

  inline uint16_t Swap16(uint16_t v) { return __builtin_bswap16(v); }
  inline uint32_t Swap32(uint32_t v) { return __builtin_bswap32(v); }

  using HostWord::Load;
  using HostWord::Store;

  // Tile generator ranges (top byte 0xF1).
  inline bool InTileGenVRAM(uint32_t addr) { return addr - 0xF1000000u < 0x120000u; }
  // One unsigned compare covers both ends, since an address below the base wraps round: 0xF1180040
  // gives 0x40 and is in, 0xF1170000 gives 0xFFFF0000 and is out.
  inline bool InTileGenRegisters(uint32_t addr) { return addr - 0xF1180000u < 0x100u; }
}

//
// Reads
//

uint8_t CModel3::Read8(uint32_t addr)
{
  // Big-endian byte 0 of a word sits at host offset 3, so address 0x1001 reads m_ram[0x1002].
  if (addr < kRAMEnd)
    return m_ram[addr ^ 3];
  return ReadWindow8(addr);
}

uint16_t CModel3::Read16(uint32_t addr)
{
  // Splitting first keeps the XORed offset below valid, as it assumes alignment. A read at
  // 0x7FFFFF joins the last RAM byte with the 0xFF of the undecoded 0x800000.
  if (addr & 1)
    return uint16_t((Read8(addr) << 8) | Read8(addr + 1));
  if (addr < kRAMEnd)
    return Load<uint16_t>(m_ram + (addr ^ 2));
  return ReadWindow16(addr);
}

uint32_t CModel3::Read32(uint32_t addr)
{
  if (addr & 3)
    return (uint32_t(Read16(addr)) << 16) | Read16(addr + 2);
  if (addr < kRAMEnd)
    return Load<uint32_t>(m_ram + addr);
  return ReadWindow32(addr);
}

uint64_t CModel3::Read64(uint32_t addr)
{
  // Both words must lie in RAM: 0x7FFFF8 is the last address taken here, and 0x7FFFFC falls
  // through so that its second word is decoded on its own. Two loads are needed because the high
  // word is at the lower address, unlike a host 64-bit value.
  if ((addr & 3) == 0 && addr < kRAMEnd - 4)
    return (uint64_t(Load<uint32_t>(m_ram + addr)) << 32) | Load<uint32_t>(m_ram + addr + 4);
  return (uint64_t(Read32(addr)) << 32) | Read32(addr + 4);
}

uint8_t CModel3::ReadWindow8(uint32_t addr)
{
  switch (addr >> 24)
  {
  case 0xC0:
    return ReadNetwork8(addr);
  case 0xC1:
  case 0xF9:
    return m_scsi.ReadRegister(addr & 0xFF);
  case 0xC2:
    return m_gpu.ReadDMARegister8(addr & 0xFF);
  case 0xF0:
  case 0xFE:
    return ReadSystem8(addr);
  case 0xF1:
    // Bytes and halfwords reach the tile generator's RAM but not its registers, which are decoded
    // for 32-bit accesses alone.
    if (InTileGenVRAM(addr))
      return m_tileGen.ReadRAM8(addr & 0x1FFFFF);
    return UnhandledRead8(addr);
  case 0xFF:
    // The fixed CROM fills the upper 8 MB and the bank window the lower: 0xFFF00100 reads m_crom
    // at 0x700100, before the XOR that host-order words need.
    if (addr > 0xFF7FFFFF)
      return m_crom[(addr & 0x7FFFFF) ^ 3];
    return m_cromBankWindow[(addr & 0x7FFFFF) ^ 3];
  default:
    return UnknownRead8(addr);
  }
}

uint16_t CModel3::ReadWindow16(uint32_t addr)
{
  // SCSI and GPU DMA registers have no halfword case, so such reads end in UnknownRead16 and
  // return 0xFFFF.
  switch (addr >> 24)
  {
  case 0xC0:
    return ReadNetwork16(addr);
  case 0xF0:
  case 0xFE:
    return ReadSystem16(addr);
  case 0xF1:
    if (InTileGenVRAM(addr))
      return Swap16(m_tileGen.ReadRAM16(addr & 0x1FFFFF));
    return UnhandledRead16(addr);
  case 0xFF:
    if (addr > 0xFF7FFFFF)
      return Load<uint16_t>(m_crom + ((addr & 0x7FFFFF) ^ 2));
    return Load<uint16_t>(m_cromBankWindow + ((addr & 0x7FFFFF) ^ 2));
  default:
    return UnknownRead16(addr);
  }
}

uint32_t CModel3::ReadWindow32(uint32_t addr)
{
  switch (addr >> 24)
  {
  case 0x84:
    // The device's word is reversed for the PowerPC: 0x11223344 arrives as 0x44332211. Offsets
    // repeat every 0x40 bytes.
    return Swap32(m_gpu.ReadRegister(addr & 0x3F));
  case 0xC0:
    return ReadNetwork32(addr);
  case 0xC1:
  case 0xF9:
    return ReadSCSI32(addr);
  case 0xC2:
    return Swap32(m_gpu.ReadDMARegister32(addr & 0xFF));
  case 0xF0:
  case 0xFE:
    return ReadSystem32(addr);
  case 0xF1:
    if (InTileGenVRAM(addr))
      return Swap32(m_tileGen.ReadRAM32(addr & 0x1FFFFF));
    if (InTileGenRegisters(addr))
      return Swap32(m_tileGen.ReadRegister(addr & 0xFF));
    return UnhandledRead32(addr);
  case 0xFF:
    if (addr > 0xFF7FFFFF)
      return Load<uint32_t>(m_crom + (addr & 0x7FFFFF));
    return Load<uint32_t>(m_cromBankWindow + (addr & 0x7FFFFF));
  default:
    return UnknownRead32(addr);
  }
}

//
// Writes
//

void CModel3::Write8(uint32_t addr, uint8_t data)
{
  if (addr < kRAMEnd)
  {
    m_ram[addr ^ 3] = data;
    // Decoded instructions over this byte would otherwise stay in use after a DMA write. It takes
    // the bus address, not the XORed host offset.
    PPCInvalidateCode(addr, 1);
    return;
  }
  WriteWindow8(addr, data);
}

void CModel3::Write16(uint32_t addr, uint16_t data)
{
  if (addr & 1)
  {
    Write8(addr, uint8_t(data >> 8));
    Write8(addr + 1, uint8_t(data));
    return;
  }
  if (addr < kRAMEnd)
  {
    Store<uint16_t>(m_ram + (addr ^ 2), data);
    PPCInvalidateCode(addr, 2);
    return;
  }
  WriteWindow16(addr, data);
}

void CModel3::Write32(uint32_t addr, uint32_t data)
{
  if (addr & 3)
  {
    Write16(addr, uint16_t(data >> 16));
    Write16(addr + 2, uint16_t(data));
    return;
  }
  if (addr < kRAMEnd)
  {
    Store<uint32_t>(m_ram + addr, data);
    PPCInvalidateCode(addr, 4);
    return;
  }
  WriteWindow32(addr, data);
}

void CModel3::Write64(uint32_t addr, uint64_t data)
{
  // The same limit as in Read64. One invalidation covers all 8 bytes; on the other path each
  // Write32 that lands in RAM invalidates its own part.
  if ((addr & 3) == 0 && addr < kRAMEnd - 4)
  {
    Store<uint32_t>(m_ram + addr, uint32_t(data >> 32));
    Store<uint32_t>(m_ram + addr + 4, uint32_t(data));
    PPCInvalidateCode(addr, 8);
    return;
  }
  Write32(addr, uint32_t(data >> 32));
  Write32(addr + 4, uint32_t(data));
}

void CModel3::WriteWindow8(uint32_t addr, uint8_t data)
{
  switch (addr >> 24)
  {
  case 0xC0:
    WriteNetwork8(addr, data);
    break;
  case 0xC1:
  case 0xF9:
    m_scsi.WriteRegister(addr & 0xFF, data);
    break;
  case 0xC2:
    m_gpu.WriteDMARegister8(addr & 0xFF, data);
    break;
  case 0xF0:
  case 0xFE:
    WriteSystem8(addr, data);
    break;
  case 0xF1:
    if (InTileGenVRAM(addr))
      m_tileGen.WriteRAM8(addr & 0x1FFFFF, data);
    else
      UnmappedWrite8(addr, data);
    break;
  case 0xF8:
    // The bridge can be written but not read through this map: the read decoders have no case for
    // 0xF8, which reads as all ones.
    m_pciBridge.WriteRegister(uint8_t(addr), data);
    break;
  default:
    UnmappedWrite8(addr, data);
    break;
  }
}

void CModel3::WriteWindow16(uint32_t addr, uint16_t data)
{
  switch (addr >> 24)
  {
  case 0xC0:
    WriteNetwork16(addr, data);
    break;
  case 0xF0:
  case 0xFE:
    WriteSystem16(addr, data);
    break;
  case 0xF1:
    if (InTileGenVRAM(addr))
      m_tileGen.WriteRAM16(addr & 0x1FFFFF, Swap16(data));
    DebugLog("PC=%08X\twrite16: %08X=%04X\n", PPCGetPC(), addr, data);
    break;
  case 0xF8:
    m_pciBridge.WriteRegister(uint8_t(addr), uint8_t(data >> 8));
    m_pciBridge.WriteRegister(uint8_t(addr + 1), uint8_t(data));
    break;
  default:
    UnmappedWrite16(addr, data);
    break;
  }
}

void CModel3::WriteWindow32(uint32_t addr, uint32_t data)
{
  switch (addr >> 24)
  {
  case 0x88:
    // The write itself is the command; its data carries nothing.
    m_gpu.Flush();
    break;
  case 0x8C:
    m_gpu.WriteLowCullingRAM(addr & 0x3FFFFF, Swap32(data));
    break;
  case 0x8E:
    m_gpu.WriteHighCullingRAM(addr & 0xFFFFF, Swap32(data));
    break;
  case 0x90:
    m_gpu.WriteTexturePort(addr & 0xFF, Swap32(data));
    break;
  case 0x94:
    // The offset is dropped, so the order of the writes is all that places a word in the FIFO.
    m_gpu.WriteFIFO(Swap32(data));
    break;
  case 0x98:
    m_gpu.WritePolygonRAM(addr & 0x3FFFFF, Swap32(data));
    break;
  case 0x9C:
    // Taken and ignored, without the log line that the default case would add.
    break;
  case 0xC0:
    WriteNetwork32(addr, data);
    break;
  case 0xC1:
  case 0xF9:
    WriteSCSI32(addr, data);
    break;
  case 0xC2:
    m_gpu.WriteDMARegister32(addr & 0xFF, Swap32(data));
    break;
  case 0xF0:
  case 0xFE:
    WriteSystem32(addr, data);
    break;
  case 0xF1:
    if (InTileGenVRAM(addr))
      m_tileGen.WriteRAM32(addr & 0x1FFFFF, Swap32(data));
    else if (InTileGenRegisters(addr))
      m_tileGen.WriteRegister(addr & 0xFF, Swap32(data));
    else
      UnknownWrite32(addr, data);
    break;
  case 0xF8:
    // 0x11223344 at 0xF8000004 sends 0x11 to register 4 and 0x44 to register 7; the top byte goes
    // to the lowest address.
    for (uint32_t i = 0; i < 4; i++)
      m_pciBridge.WriteRegister(uint8_t(addr + i), uint8_t(data >> (24 - 8 * i)));
    break;
  default:
    UnknownWrite32(addr, data);
    break;
  }
}

uint32_t CModel3::ReadSCSI32(uint32_t addr)
{
  uint32_t value = 0;
  // Four register reads, lowest address first, build the big-endian word, so it needs no Swap32.
  for (uint32_t i = 0; i < 4; i++)
    value = (value << 8) | m_scsi.ReadRegister((addr + i) & 0xFF);
  return value;
}

void CModel3::WriteSCSI32(uint32_t addr, uint32_t data)
{
  for (uint32_t i = 0; i < 4; i++)
    m_scsi.WriteRegister((addr + i) & 0xFF, uint8_t(data >> (24 - 8 * i)));
}

//
// Unmapped accesses. The standard-output lines go straight to standard
// output, not through the logger.
//

uint8_t CModel3::UnknownRead8(uint32_t addr)
{
  std::printf("CMODEL3 : unknown R8 : %x\n", unsigned(addr >> 24));
  return UnhandledRead8(addr);
}

uint16_t CModel3::UnknownRead16(uint32_t addr)
{
  std::printf("CMODEL3 : unknown R16 : %x (%x)\n", unsigned(addr), unsigned(addr >> 24));
  ShowMessageBox("CMODEL3 : Unknown R16");
  return UnhandledRead16(addr);
}

uint32_t CModel3::UnknownRead32(uint32_t addr)
{
  std::printf("CMODEL3 : unknown R32 : %x\n", unsigned(addr >> 24));
  return UnhandledRead32(addr);
}

uint8_t CModel3::UnhandledRead8(uint32_t addr)
{
  DebugLog("PC=%08X\tread8 : %08X\n", PPCGetPC(), addr);
  // A read that nothing answers gives all ones at its own width.
  return 0xFF;
}

uint16_t CModel3::UnhandledRead16(uint32_t addr)
{
  DebugLog("PC=%08X\tread16: %08X\n", PPCGetPC(), addr);
  return 0xFFFF;
}

uint32_t CModel3::UnhandledRead32(uint32_t addr)
{
  DebugLog("PC=%08X\tread32: %08X\n", PPCGetPC(), addr);
  return 0xFFFFFFFF;
}

void CModel3::UnmappedWrite8(uint32_t addr, uint8_t data)
{
  DebugLog("PC=%08X\twrite8 : %08X=%02X\n", PPCGetPC(), addr, data);
}

void CModel3::UnmappedWrite16(uint32_t addr, uint16_t data)
{
  DebugLog("PC=%08X\twrite16: %08X=%04X\n", PPCGetPC(), addr, data);
}

void CModel3::UnknownWrite32(uint32_t addr, uint32_t data)
{
  // The console line depends on an attached network board; the debug log gets the write either
  // way.
  if (m_netAttached)
    std::printf("CMODEL3 : unknown W32 : %x (%x) data=%d\n", unsigned(addr), unsigned(addr >> 24), int(data));
  UnhandledWrite32(addr, data);
}

void CModel3::UnhandledWrite32(uint32_t addr, uint32_t data)
{
  DebugLog("PC=%08X\twrite32: %08X=%08X\n", PPCGetPC(), addr, data);
}

void CModel3::ShowMessageBox(const char *text)
{
  // The callback is optional; without it the text is dropped and the read goes on.
  if (m_messageBox)
    m_messageBox("Info", text);
}

// The system area (top bytes 0xF0 and 0xFE), decoded by address bits 16-23:
// input ports, sound port, backup RAM, control registers, RTC, second RAM and
// the PCI bridge's configuration ports; and the network board's window (top
// byte 0xC0).

#include "Model3/Model3.h"

#include "Network/HostWord.h"
#include "Util/Logger.h"

#include <cstdio>

namespace
{
  using HostWord::Load;
  using HostWord::Store;

  // For example, 0xF00D1234 gives 0x0D; the top byte is dropped, so 0xF0 and 0xFE addresses decode
  // alike here.
  inline unsigned SubWindow(uint32_t addr) { return (addr >> 16) & 0xFF; }

  // Sub-windows of the PCI bridge's configuration data port.
  inline bool IsBridgeDataPort(unsigned sub) { return sub == 0xC0 || (sub >= 0xE0 && sub <= 0xEF); }
}

//
// System area reads
//

uint8_t CModel3::ReadSystem8(uint32_t addr)
{
  switch (SubWindow(addr))
  {
  case 0x04:
    return ReadInputs(addr & 0x3F);
  case 0x08:
    return (addr & 0xF) == 4 ? 0x83 : 0x00;
  // The mask 0x1FFFF keeps address bit 16, which joins sub-windows 0x0C and 0x0D into one 128 KB
  // range: 0xF00D0000 is offset 0x10000. The RAM holds 32-bit words with the PowerPC's first byte
  // at index 3, hence the XOR with 3 for bytes and with 2 for halfwords, while whole words need
  // none. All widths must keep to this layout to see the same data.
  case 0x0C:
  case 0x0D:
    // Byte reads see the backup RAM like every other width.
    return m_backupRAM[(addr & 0x1FFFF) ^ 3];
  case 0x10:
    return ReadControlRegister(addr & 0x3F);
  case 0x14:
    // Each clock register takes one 32-bit slot: address bits 2-5 pick the register and its digit
    // is in the slot's first byte. Register 5 is therefore at offset 0x14.
    switch (addr & 3)
    {
    case 0:
      return m_rtc.ReadRegister((addr >> 2) & 0xF);
    case 1:
      return 3;
    default:
      return 0;
    }
  default:
    return UnhandledRead8(addr);
  }
}

uint16_t CModel3::ReadSystem16(uint32_t addr)
{
  const unsigned sub = SubWindow(addr);
  if (sub == 0x0C || sub == 0x0D)
    return Load<uint16_t>(m_backupRAM + ((addr & 0x1FFFF) ^ 2));
  if (IsBridgeDataPort(sub))
    return uint16_t(m_pciBridge.ReadConfigData(16, addr & 3));
  return UnhandledRead16(addr);
}

uint32_t CModel3::ReadSystem32(uint32_t addr)
{
  const unsigned sub = SubWindow(addr);
  switch (sub)
  {
  case 0x04:
  case 0x10:
  {
    uint32_t value = 0;
    // Builds the word from four byte registers, lowest address in the top byte. With pending bits
    // 0x42, a read at control register 0x18 gives 0x42FFFFFF, since 0x19 to 0x1B read as 0xFF.
    for (uint32_t i = 0; i < 4; i++)
    {
      const unsigned reg = (addr + i) & 0x3F;
      value = (value << 8) | (sub == 0x04 ? ReadInputs(reg) : ReadControlRegister(reg));
    }
    return value;
  }
  case 0x0C:
  case 0x0D:
    return Load<uint32_t>(m_backupRAM + (addr & 0x1FFFF));
  case 0x14:
    // Same layout as the byte reads: the digit, then 3, then two zero bytes. A digit of 2 reads as
    // 0x02030000.
    return (uint32_t(m_rtc.ReadRegister((addr >> 2) & 0xF)) << 24) | 0x30000;
  case 0x18:
  case 0x19:
    return Load<uint32_t>(m_secondRAM + (addr & 0x1FFFF));
  default:
    if (IsBridgeDataPort(sub))
      return m_pciBridge.ReadConfigData(32, 0);
    return UnhandledRead32(addr);
  }
}

//
// System area writes: each ends with its width's debug line.
//

void CModel3::WriteSystem8(uint32_t addr, uint8_t data)
{
  // Writes to sub-windows not listed here have no effect beyond the debug line, whereas the byte
  // reads pass them to UnhandledRead8.
  switch (SubWindow(addr))
  {
  case 0x04:
    WriteInputs(addr & 0x3F, data);
    break;
  case 0x08:
    if ((addr & 0xF) == 0)
      m_soundBoard.SendMidi(data);
    else if ((addr & 0xF) == 4)
      m_soundControl = data;
    break;
  case 0x0C:
  case 0x0D:
    m_backupRAM[(addr & 0x1FFFF) ^ 3] = data;
    break;
  case 0x10:
    WriteControlRegister(addr & 0x3F, data);
    break;
  case 0x14:
    if ((addr & 3) == 0)
      m_rtc.WriteRegister((addr >> 2) & 0xF, data);
    break;
  default:
    break;
  }
  DebugLog("PC=%08X\twrite8 : %08X=%02X\n", PPCGetPC(), addr, data);
}

void CModel3::WriteSystem16(uint32_t addr, uint16_t data)
{
  const unsigned sub = SubWindow(addr);
  if (sub == 0x0C || sub == 0x0D)
    Store<uint16_t>(m_backupRAM + ((addr & 0x1FFFF) ^ 2), data);
  else if (sub == 0xC0)
    m_pciBridge.WriteConfigData(16, addr & 2, data);
  DebugLog("PC=%08X\twrite16 : %08X=%04X\n", PPCGetPC(), addr, data);
}

void CModel3::WriteSystem32(uint32_t addr, uint32_t data)
{
  const unsigned sub = SubWindow(addr);
  switch (sub)
  {
  case 0x04:
  case 0x10:
    // The reverse of ReadSystem32: the top byte goes to the lowest register. Writing 0x42000000 at
    // control register 0x14 sets the enable mask to 0x42, and the three zero bytes fall on 0x15 to
    // 0x17, which ignore them.
    for (uint32_t i = 0; i < 4; i++)
    {
      const unsigned reg = (addr + i) & 0x3F;
      const uint8_t byte = uint8_t(data >> (24 - 8 * i));
      if (sub == 0x04)
        WriteInputs(reg, byte);
      else
        WriteControlRegister(reg, byte);
    }
    break;
  case 0x0C:
  case 0x0D:
    Store<uint32_t>(m_backupRAM + (addr & 0x1FFFF), data);
    break;
  case 0x14:
    m_rtc.WriteRegister((addr >> 2) & 0xF, uint8_t(data >> 24));
    break;
  case 0x18:
  case 0x19:
    Store<uint32_t>(m_secondRAM + (addr & 0x1FFFF), data);
    break;
  case 0x80:
    m_pciBridge.WriteConfigAddress(data);
    break;
  default:
    // Sub-window 0xC0 exists under both top bytes, so the full address decides here: 0xF0C00CF8 to
    // 0xF0C00CFF carries data, 0xFEC0xxxx sets the configuration address and 0xFEExxxxx carries
    // data. The data calls pass no register number, so the address has to be written first. Other
    // addresses, such as 0xF0E00000, are dropped.
    if (IsBridgeDataPort(sub))
    {
      if (addr >= 0xF0C00CF8 && addr <= 0xF0C00CFF)
        m_pciBridge.WriteConfigData(32, 0, data);
      else if (addr >= 0xFEC00000 && addr <= 0xFEDFFFFF)
        m_pciBridge.WriteConfigAddress(data);
      else if (addr >= 0xFEE00000 && addr <= 0xFEEFFFFF)
        m_pciBridge.WriteConfigData(32, 0, data);
    }
    break;
  }
  DebugLog("PC=%08X\twrite32: %08X=%08X\n", PPCGetPC(), addr, data);
}

//
// Control registers (sub-window 0x10), one byte each.
//

uint8_t CModel3::ReadControlRegister(unsigned reg)
{
  switch (reg)
  {
  case 0x08:
    return uint8_t(m_cromBankReg);
  case 0x0C:
    return 0xFF;
  case 0x10:
    // The value read from the JTAG port is moved up to bit 5, so a 1 reads as 0x20.
    return uint8_t(m_jtag.Read() << 5);
  case 0x14:
    return m_irq.ReadEnableMask();
  case 0x18:
    return m_irq.ReadPendingBits();
  default:
    return 0xFF;
  }
}

void CModel3::WriteControlRegister(unsigned reg, uint8_t data)
{
  switch (reg)
  {
  case 0x08:
    SelectCROMBank(data);
    break;
  case 0x0C:
    // TCK bit 6, TMS bit 2, TDI bit 5 (bit 7, a fourth line, is not used).
    m_jtag.Write((data >> 6) & 1, (data >> 2) & 1, (data >> 5) & 1);
    break;
  case 0x14:
    m_irq.WriteEnableMask(data);
    DebugLog("IRQ ENABLE=%02X\n", data);
    break;
  case 0x18:
    m_irq.Deassert(data);
    DebugLog("IRQ ACK? %02X=%02X\n", reg, data);
    break;
  default:
    break;
  }
}

// The bank number is the inverse of the low four bits: 0xFF selects bank 0, 0xFD bank 2 and 0xF0
// bank 15. The register keeps the value as written, so control register 0x08 reads it back.
// Loading a state also comes through here, because the window pointer is not saved and must be
// rebuilt from the register.
void CModel3::SelectCROMBank(uint32_t reg)
{
  m_cromBankReg = reg;
  m_cromBankWindow = m_cromBanked + size_t((~reg) & 0xF) * kCROMBankSize;
  // The window's instructions change with the bank.
  PPCInvalidateCode(0xFF000000, uint32_t(kCROMBankSize));
  DebugLog("CROM bank setting: %d (%02X), PC=%08X, LR=%08X\n", int((~reg) & 0xF), reg, PPCGetPC(), PPCGetLR());
}

//
// The network board's window (top byte 0xC0), by address bits 16-17: the
// communication RAM, the IO registers and the network RAM. The board's 16-bit
// words cross the window with their bytes exchanged.
//

namespace
{
  // Exchanges the bytes within each half: 0x11223344 becomes 0x22114433. Applying it twice gives
  // the value back, so reads and writes share it.
  inline uint32_t SwapHalves(uint32_t v) { return ((v & 0xFF00FF00u) >> 8) | ((v & 0x00FF00FFu) << 8); }
  // Each 16-bit board word fills a 32-bit slot, so the address is halved. Address bit 16 survives
  // as offset bit 15: 0xC0020004 gives 2 and 0xC0030004 gives 0x8002.
  inline unsigned NetOffset(uint32_t addr) { return (addr >> 1) & 0xFFFF; }
  inline unsigned NetIORegister(uint32_t addr) { return (addr >> 1) & 0xFF; }
  // 256 registers at two address bytes each end at 0xC00101FF. Callers only report an address
  // beyond that and still go on with the access; NetIORegister wraps it, so 0xC0010200 reaches
  // register 0.
  inline bool IORegisterOutOfRange(uint32_t addr) { return addr > 0xC00101FF; }
  // A 16-bit word w read from the board: its bytes exchanged in the high half.
  inline uint32_t WordToPowerPC(uint32_t w) { return ((w & 0xFF) << 24) | ((w >> 8) << 16); }
  // Inverse of WordToPowerPC: 0x34120000 gives 0x1234. The low half of the data is ignored.
  inline uint16_t WordFromPowerPC(uint32_t data) { return uint16_t((data >> 24) | ((data >> 16) & 0xFF) << 8); }
}

uint8_t CModel3::ReadNetwork8(uint32_t addr)
{
  // An attached network board takes the whole window; the SCSI registers answer here only without
  // one.
  if (m_netAttached)
  {
    switch ((addr >> 16) & 3)
    {
    case 0:
      // XOR with 2 picks the other halfword of the 32-bit word, which matches the order SwapHalves
      // gives the 32-bit accesses.
      return m_netBoard->ReadCommRAM8((addr & 0xFFFF) ^ 2);
    case 1:
      if (IORegisterOutOfRange(addr))
      {
        std::printf("R8 ATTENTION OUT OF RANGE\n");
        ShowMessageBox("Out of Range");
      }
      return uint8_t(m_netBoard->ReadIORegister(NetIORegister(addr)));
    default:
      return m_netRAM[NetOffset(addr)];
    }
  }
  if (m_scsiAtC0)
    return m_scsi.ReadRegister(addr & 0xFF);
  return UnhandledRead8(addr);
}

uint16_t CModel3::ReadNetwork16(uint32_t addr)
{
  // At this width only the communication RAM is decoded; the IO registers and network RAM are
  // reached by byte or 32-bit accesses.
  if (((addr >> 16) & 3) == 0 && m_netBoard)
    return __builtin_bswap16(m_netBoard->ReadCommRAM16((addr & 0xFFFF) ^ 2));
  std::printf("CMODEL3 : unknown R16 : %x (C0)\n", unsigned(addr));
  return UnknownRead16(addr);
}

uint32_t CModel3::ReadNetwork32(uint32_t addr)
{
  if (m_netAttached)
  {
    switch ((addr >> 16) & 3)
    {
    case 0:
      return SwapHalves(m_netBoard->ReadCommRAM32(addr & 0xFFFF));
    case 1:
      if (IORegisterOutOfRange(addr))
        std::printf("R32 ATTENTION OUT OF RANGE\n");
      return WordToPowerPC(m_netBoard->ReadIORegister(NetIORegister(addr)));
    default:
      // Clearing bit 0 makes the offset start on a whole 16-bit word: 0xC0020002 halves to 1 and
      // reads the word at 0.
      return WordToPowerPC(Load<uint16_t>(m_netRAM + (NetOffset(addr) & 0xFFFE)));
    }
  }
  if (m_scsiAtC0)
    return ReadSCSI32(addr);
  return UnhandledRead32(addr);
}

void CModel3::WriteNetwork8(uint32_t addr, uint8_t data)
{
  if (m_netAttached)
  {
    switch ((addr >> 16) & 3)
    {
    case 0:
      m_netBoard->WriteCommRAM8((addr & 0xFFFF) ^ 2, data);
      break;
    case 1:
      if (IORegisterOutOfRange(addr))
        std::printf("W8 ATTENTION OUT OF RANGE\n");
      m_netBoard->WriteIORegister(NetIORegister(addr), data);
      break;
    default:
      m_netRAM[NetOffset(addr)] = data;
      break;
    }
  }
  else if (m_scsiAtC0)
    m_scsi.WriteRegister(addr & 0xFF, data);
}

void CModel3::WriteNetwork16(uint32_t addr, uint16_t data)
{
  // Writes outside the communication RAM are dropped without a message.
  if (((addr >> 16) & 3) == 0 && m_netBoard)
    m_netBoard->WriteCommRAM16((addr & 0xFFFF) ^ 2, __builtin_bswap16(data));
}

void CModel3::WriteNetwork32(uint32_t addr, uint32_t data)
{
  if (m_netAttached)
  {
    switch ((addr >> 16) & 3)
    {
    case 0:
      m_netBoard->WriteCommRAM32(addr & 0xFFFF, SwapHalves(data));
      break;
    case 1:
      if (IORegisterOutOfRange(addr))
        std::printf("W32 ATTENTION OUT OF RANGE\n");
      m_netBoard->WriteIORegister(NetIORegister(addr), WordFromPowerPC(data));
      break;
    default:
      // Stores with the same offset and byte order as ReadNetwork32, so a written word reads back
      // with its low half zero.
      Store<uint16_t>(m_netRAM + (NetOffset(addr) & 0xFFFE), WordFromPowerPC(data));
      break;
    }
  }
  else if (m_scsiAtC0)
    WriteSCSI32(addr, data);
}

// Save states and NVRAM: the board's "Model 3" and "Backup RAM" blocks and the
// order in which the file is handed to every component.

#include "Model3/Model3.h"

#include "Util/Logger.h"
#include "Util/StateFile.h"

#include <cstring>
#include <memory>

namespace
{
  const char kComment[] = "Src/Model3/Model3";

  // Size of the "Model 3" block's data.
  constexpr uint32_t kBoardBlockSize =
    4 + 4 + 4 + 4 + uint32_t(CModel3::kRAMSize + CModel3::kBackupRAMSize + CModel3::kSecondRAMSize) + 1;

  void PutU32(uint8_t *&p, uint32_t v)
  {
    for (int i = 0; i < 4; i++)
      *p++ = uint8_t(v >> (8 * i));
  }

  uint32_t GetU32(const uint8_t *&p)
  {
    uint32_t v = 0;
    for (int i = 0; i < 4; i++)
      v |= uint32_t(*p++) << (8 * i);
    return v;
  }
}

void CModel3::SaveState(CStateFile *state)
{
  uint8_t header[16];
  uint8_t *p = header;
  *p++ = m_outputLatch;
  *p++ = m_serialStatus;
  *p++ = m_serialData;
  *p++ = m_gunReg;
  PutU32(p, m_adcChannel);
  PutU32(p, m_cromBankReg);
  PutU32(p, m_reserved);

  state->NewBlock("Model 3", kComment);
  state->Write(header, sizeof(header));
  state->Write(m_ram, uint32_t(kRAMSize));
  state->Write(m_backupRAM, uint32_t(kBackupRAMSize));
  state->Write(m_secondRAM, uint32_t(kSecondRAMSize));
  state->Write(&m_soundControl, 1);

  PPCSaveState(state);
  m_irq.SaveState(state);
  m_pciBridge.SaveState(state);
  m_scsi.SaveState(state);
  m_eeprom.SaveState(state);
  m_tileGen.SaveState(state);
  m_gpu.SaveState(state);
  m_soundBoard.SaveState(state);
  if (m_driveBoard)
    m_driveBoard->SaveState(state);
  m_jtag.SaveState(state);
}

Result CModel3::LoadState(CStateFile *state)
{
  if (state->FindBlock("Model 3") != OK)
    return ErrorLog("Unable to load Model 3 core state. Save state file is corrupt.");

  // Read the whole block before anything changes, so that a short block
  // leaves the machine as it was.
  uint8_t header[16];
  if (state->Read(header, sizeof(header)) != sizeof(header))
    return ErrorLog("Unable to load Model 3 core state. Save state file is corrupt.");
  auto memory = std::make_unique<uint8_t[]>(kRAMSize + kBackupRAMSize + kSecondRAMSize + 1);
  if (state->Read(memory.get(), kBoardBlockSize - sizeof(header)) != kBoardBlockSize - sizeof(header))
    return ErrorLog("Unable to load Model 3 core state. Save state file is corrupt.");

  const uint8_t *p = header;
  m_outputLatch = *p++;
  m_serialStatus = *p++;
  m_serialData = *p++;
  m_gunReg = *p++;
  m_adcChannel = GetU32(p);
  const uint32_t bank = GetU32(p);
  m_reserved = GetU32(p);
  SelectCROMBank(bank);

  const uint8_t *m = memory.get();
  std::memcpy(m_ram, m, kRAMSize);
  m += kRAMSize;
  std::memcpy(m_backupRAM, m, kBackupRAMSize);
  m += kBackupRAMSize;
  std::memcpy(m_secondRAM, m, kSecondRAMSize);
  m += kSecondRAMSize;
  m_soundControl = *m;

  m_gpu.LoadState(state);
  m_tileGen.LoadState(state);
  m_eeprom.LoadState(state);
  m_scsi.LoadState(state);
  m_pciBridge.LoadState(state);
  m_irq.LoadState(state);
  PPCLoadState(state);
  m_soundBoard.LoadState(state);
  if (m_driveBoard)
    m_driveBoard->LoadState(state);
  return m_jtag.LoadState(state);
}

void CModel3::SaveNVRAM(CStateFile *nvram)
{
  m_eeprom.SaveState(nvram);
  nvram->NewBlock("Backup RAM", kComment);
  nvram->Write(m_backupRAM, uint32_t(kBackupRAMSize));
}

Result CModel3::LoadNVRAM(CStateFile *nvram)
{
  m_eeprom.LoadState(nvram);
  if (nvram->FindBlock("Backup RAM") != OK)
    return ErrorLog("Unable to load Model 3 backup RAM. NVRAM file is corrupt.");

  // A short block would leave the backup RAM half old, half new.
  auto data = std::make_unique<uint8_t[]>(kBackupRAMSize);
  if (nvram->Read(data.get(), uint32_t(kBackupRAMSize)) != kBackupRAMSize)
    return ErrorLog("Unable to load Model 3 backup RAM. NVRAM file is corrupt.");
  std::memcpy(m_backupRAM, data.get(), kBackupRAMSize);
  return OK;
}

void CModel3::ClearNVRAM()
{
  std::memset(m_backupRAM, 0, kBackupRAMSize);
  m_eeprom.Clear();
}

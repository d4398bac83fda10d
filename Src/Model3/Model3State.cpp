// Save states and NVRAM: the board's "Model 3" and "Backup RAM" blocks and the
// order in which the file is handed to every component.

#include "Model3/Model3.h"

#include "Util/Logger.h"
#include "Util/StateBlock.h"
#include "Util/StateFile.h"

#include <cstring>
#include <memory>

namespace
{
  const char kComment[] = "Src/Model3/Model3";

  // The "Model 3" block: the latches and registers, then the memories.
  constexpr size_t kHeaderSize = 16;
  constexpr uint32_t kBoardBlockSize =
    uint32_t(kHeaderSize + CModel3::kRAMSize + CModel3::kBackupRAMSize + CModel3::kSecondRAMSize) + 1;
}

void CModel3::SaveState(CStateFile *state)
{
  Util::CStateBlockWriter header(kHeaderSize);
  header.U8(m_outputLatch);
  header.U8(m_serialStatus);
  header.U8(m_serialData);
  header.U8(m_gunReg);
  header.U32(m_adcChannel);
  header.U32(m_cromBankReg);
  header.U32(m_reserved);

  state->NewBlock("Model 3", kComment);
  header.WriteTo(state);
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
  // Every component's blocks are checked before any is applied: a state
  // that one component refuses leaves the whole machine as it was.
  if (LoadComponents(state, StateLoad::Check) != OK)
    return FAIL;
  return LoadComponents(state, StateLoad::Apply);
}

Result CModel3::LoadComponents(CStateFile *state, StateLoad mode)
{
  // Each component finds its own blocks. Every one is looked at, so that a
  // check reports each refusal.
  const Result results[] = {
    LoadBoardBlock(state, mode),
    m_gpu.LoadState(state, mode),
    m_tileGen.LoadState(state, mode),
    m_eeprom.LoadState(state, mode),
    m_scsi.LoadState(state, mode),
    m_pciBridge.LoadState(state, mode),
    m_irq.LoadState(state, mode),
    PPCLoadState(state, mode),
    m_soundBoard.LoadState(state, mode),
    m_driveBoard ? m_driveBoard->LoadState(state, mode) : OK,
    m_jtag.LoadState(state, mode),
  };
  for (Result result : results)
  {
    if (result != OK)
      return FAIL;
  }
  return OK;
}

Result CModel3::LoadBoardBlock(CStateFile *state, StateLoad mode)
{
  if (state->FindBlock("Model 3") != OK)
    return ErrorLog("Unable to load Model 3 core state. Save state file is corrupt.");

  // Read the whole block before anything changes, so that a short block
  // leaves the machine as it was.
  Util::CStateBlockReader header;
  if (!header.ReadFrom(state, kHeaderSize))
    return ErrorLog("Unable to load Model 3 core state. Save state file is corrupt.");
  auto memory = std::make_unique<uint8_t[]>(kRAMSize + kBackupRAMSize + kSecondRAMSize + 1);
  if (state->Read(memory.get(), kBoardBlockSize - kHeaderSize) != kBoardBlockSize - kHeaderSize)
    return ErrorLog("Unable to load Model 3 core state. Save state file is corrupt.");
  if (mode == StateLoad::Check)
    return OK;

  m_outputLatch = header.U8();
  m_serialStatus = header.U8();
  m_serialData = header.U8();
  m_gunReg = header.U8();
  m_adcChannel = header.U32();
  const uint32_t bank = header.U32();
  m_reserved = header.U32();
  SelectCROMBank(bank);

  const uint8_t *m = memory.get();
  std::memcpy(m_ram, m, kRAMSize);
  PPCInvalidateCode(0, uint32_t(kRAMSize));
  m += kRAMSize;
  std::memcpy(m_backupRAM, m, kBackupRAMSize);
  m += kBackupRAMSize;
  std::memcpy(m_secondRAM, m, kSecondRAMSize);
  m += kSecondRAMSize;
  m_soundControl = *m;
  return OK;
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

// CBillBoard: the billboard's ports and its state block.

#include "Model3/DriveBoard/BillBoard.h"

#include "Util/Logger.h"
#include "Util/Outputs.h"
#include "Util/StateBlock.h"
#include "Util/StateFile.h"

namespace
{
  constexpr uint32_t kFirstDigitPort = 0x22;
  constexpr uint32_t kLastDigitPort = 0x26;

  const char kBlockName[] = "BillBoard";
  const char kBlockComment[] = "Src/Model3/DriveBoard/BillBoard";
  const char kMissing[] = "Unable to load billboard state. Save state file is corrupt.";
}

CBillBoard::CBillBoard(const Util::Config::Node &config)
  : CDriveBoard(config)
{
  m_dip1 = 0x0F;
  m_simulated = false;
  m_clockMHz = 8.0f;
  m_nmiMode = false;
  DebugLog("Built Drive Board (billboard)\n");
}

DriveBoardType CBillBoard::GetType() const
{
  return DriveBoardType::Billboard;
}

unsigned CBillBoard::GetForceFeedbackStrength() const
{
  return 0;
}

void CBillBoard::SetForceFeedbackStrength(unsigned strength)
{
  (void)strength;
}

void CBillBoard::AttachInputs(CInputs *inputs, unsigned gameInputFlags)
{
  (void)inputs;
  (void)gameInputFlags;
}

uint8_t CBillBoard::IORead8(uint32_t portNum)
{
  switch (portNum)
  {
  case 0x20:
    // The same value is saved and restored by the state block, so a loaded state replaces the
    // constructor's 0x0F.
    return m_dip1;
  case 0x21:
    return m_command;
  case 0x26:
    // As an input this port reads a constant, though as an output the same number is the last
    // digit. Listing it here keeps it out of the log.
    return 0xFF;
  default:
    DebugLog("Unhandled Z80 input on port %u (at PC = %04X)\n", portNum, m_z80.GetPC());
    return 0xFF;
  }
}

void CBillBoard::IOWrite8(uint32_t portNum, uint8_t data)
{
  if (portNum >= kFirstDigitPort && portNum <= kLastDigitPort)
  {
    // Consecutive ports map to consecutive outputs: 0x24 sets OutputBillDigit1 + 2. Without
    // outputs attached the byte still becomes the reply.
    if (m_outputs != nullptr)
      m_outputs->SetValue(OutputBillDigit1 + int(portNum - kFirstDigitPort), data);
    m_reply = data;
    return;
  }

  switch (portNum)
  {
  case 0x28:
    // Other values are ignored; writing this port can set the flag but not clear it.
    if (data == 3)
      m_intEnable = true;
    return;
  case 0x2E:
    if (data == 0)
      m_programReady = true;
    return;
  default:
    DebugLog("Unhandled Z80 output on port %u (at PC = %04X)\n", portNum, m_z80.GetPC());
    return;
  }
}

void CBillBoard::SaveState(CStateFile *file)
{
  // The base blocks go first, then the billboard's own block with its single byte.
  CDriveBoard::SaveState(file);
  file->NewBlock(kBlockName, kBlockComment);
  Util::CStateBlockWriter w;
  w.U8(m_dip1);
  w.WriteTo(file);
}

Result CBillBoard::LoadState(CStateFile *file, StateLoad mode)
{
  // The kind's block is taken only once the base blocks are.
  Util::CStateBlockReader r;
  // This block is read before the base loads, so if it is absent or short the call fails with the
  // base state untouched.
  if (file->FindBlock(kBlockName) != OK || !r.ReadFrom(file, 1))
    return ErrorLog("%s", kMissing);
  const uint8_t dip1 = r.U8();
  if (CDriveBoard::LoadState(file, mode) != OK)
    return FAIL;
  // Reached only after the base accepted its part; a check gets this far without changing the
  // switches.
  if (mode == StateLoad::Apply)
    m_dip1 = dip1;
  return OK;
}

// The JTAG test access port: TAP state machine, instruction and data
// registers, ID codes and configuration words, the "JTAG" state block.

#include "Model3/JTAG.h"

#include "Model3/Real3D.h"
#include "Util/Logger.h"
#include "Util/StateBlock.h"
#include "Util/StateFile.h"

#include <array>
#include <string>

namespace
{
  constexpr const char *kCorrupt = "Unable to load JTAG state. Save state file is corrupt.";

  // Next state for TMS = 0 and TMS = 1 (IEEE 1149.1).
  constexpr std::array<std::array<uint8_t, 2>, 16> kNextState = {{
    {CJTAG::RunTestIdle, CJTAG::TestLogicReset},  // Test-Logic-Reset
    {CJTAG::RunTestIdle, CJTAG::SelectDRScan},    // Run-Test/Idle
    {CJTAG::CaptureDR, CJTAG::SelectIRScan},      // Select-DR-Scan
    {CJTAG::ShiftDR, CJTAG::Exit1DR},             // Capture-DR
    {CJTAG::ShiftDR, CJTAG::Exit1DR},             // Shift-DR
    {CJTAG::PauseDR, CJTAG::UpdateDR},            // Exit1-DR
    {CJTAG::PauseDR, CJTAG::Exit2DR},             // Pause-DR
    {CJTAG::ShiftDR, CJTAG::UpdateDR},            // Exit2-DR
    {CJTAG::RunTestIdle, CJTAG::SelectDRScan},    // Update-DR
    {CJTAG::CaptureIR, CJTAG::TestLogicReset},    // Select-IR-Scan
    {CJTAG::ShiftIR, CJTAG::Exit1IR},             // Capture-IR
    {CJTAG::ShiftIR, CJTAG::Exit1IR},             // Shift-IR
    {CJTAG::PauseIR, CJTAG::UpdateIR},            // Exit1-IR
    {CJTAG::PauseIR, CJTAG::Exit2IR},             // Pause-IR
    {CJTAG::ShiftIR, CJTAG::UpdateIR},            // Exit2-IR
    {CJTAG::RunTestIdle, CJTAG::SelectDRScan},    // Update-IR
  }};

  // Where each ASIC's ID code lies in the data register (most significant bit
  // first); positions 0, 1, 130, 195 and 196 stay 0. ASIC 3 appears twice.
  struct IDCodeSlot
  {
    size_t position;
    uint32_t asic;
  };
  constexpr std::array<IDCodeSlot, 6> kIDCodeSlots = {{
    {2, 4}, {34, 0}, {66, 1}, {98, 2}, {131, 3}, {163, 3},
  }};

  // Bits of the configuration word taken from the data register's start.
  constexpr size_t kConfigWordBits = 42;

  // A register as stored: u16 text length (NUL included), then '0'/'1' per
  // bit from position 0 and a NUL.
  void PutRegister(Util::CStateBlockWriter &out, const BitRegister &reg)
  {
    const std::string text = reg.AsBinaryText();
    out.U16(uint16_t(text.size() + 1));
    out.Bytes(text.data(), text.size());
    out.U8(0);
  }

  constexpr size_t StoredRegisterBytes(size_t bits)
  {
    return 2 + bits + 1;
  }

  // Reads a stored register of exactly `bits` bits; false when the block ends
  // early or the text is not that many binary digits and a NUL.
  bool GetRegister(Util::CStateBlockReader &in, size_t bits, std::string &text)
  {
    if (in.U16() != bits + 1)
      return false;
    std::string buffer(bits + 1, '\0');
    in.Bytes(buffer.data(), buffer.size());
    if (!in.Good() || buffer[bits] != '\0')
      return false;
    buffer.resize(bits);
    for (char c : buffer)
    {
      if (c != '0' && c != '1')
        return false;
    }
    text = std::move(buffer);
    return true;
  }

  // Both registers, the instruction, the TAP state, TCK and TDO.
  constexpr size_t kBlockBytes =
    StoredRegisterBytes(CJTAG::kInstructionBits) + StoredRegisterBytes(CJTAG::kDataBits) + 8 + 3;
}

CJTAG::CJTAG(CReal3D *real3D)
  : m_real3D(real3D)
  , m_instructionReg(kInstructionBits, 0)
  , m_dataReg(kDataBits, 0)
{
  DebugLog("Built JTAG logic\n");
}

CJTAG::~CJTAG()
{
  DebugLog("Destroyed JTAG logic\n");
}

void CJTAG::Reset()
{
  m_state = TestLogicReset;
  DebugLog("JTAG reset\n");
}

uint8_t CJTAG::Write(unsigned tck, unsigned tms, unsigned tdi)
{
  const uint8_t prevTCK = m_prevTCK;
  m_prevTCK = tck ? 1 : 0;
  if (!(prevTCK == 0 && m_prevTCK == 1))
    return m_state;

  switch (m_state)
  {
  case TestLogicReset:
    LoadASICIDCodes();
    break;
  case CaptureDR:
    if (m_instruction == kReadIDCodes)
      LoadASICIDCodes();
    break;
  case ShiftDR:
    m_tdo = m_dataReg.PushBitLeft(tdi != 0);
    break;
  case UpdateDR:
    if ((m_instruction == kWriteConfig0 || m_instruction == kWriteConfig1) && m_real3D != nullptr)
      m_real3D->WriteJTAGRegister(m_instruction, m_dataReg.GetValue(0, kConfigWordBits));
    break;
  case CaptureIR:
    m_instructionReg.SetBit(44, 0);
    m_instructionReg.SetBit(45, 1);
    break;
  case ShiftIR:
    m_tdo = m_instructionReg.PushBitLeft(tdi != 0);
    break;
  case UpdateIR:
    m_instruction = m_instructionReg.GetValue();
    break;
  default:
    break;
  }

  m_state = kNextState[m_state & 0xF][tms ? 1 : 0];
  return m_state;
}

void CJTAG::LoadASICIDCodes()
{
  m_dataReg.ClearAll();
  for (const IDCodeSlot &slot : kIDCodeSlots)
  {
    const uint32_t code = m_real3D != nullptr ? m_real3D->GetASICIDCode(slot.asic) : 0;
    for (size_t i = 0; i < 32; i++)
      m_dataReg.SetBit(slot.position + i, (code >> (31 - i)) & 1);
  }
}

void CJTAG::SaveState(CStateFile *state) const
{
  Util::CStateBlockWriter block(kBlockBytes);
  PutRegister(block, m_instructionReg);
  PutRegister(block, m_dataReg);
  block.U64(m_instruction);
  block.U8(m_state);
  block.U8(m_prevTCK);
  block.U8(m_tdo);
  state->NewBlock("JTAG", "Src/Model3/JTAG");
  block.WriteTo(state);
}

Result CJTAG::LoadState(CStateFile *state, StateLoad mode)
{
  if (state->FindBlock("JTAG") != OK)
    return ErrorLog("%s", kCorrupt);

  // Everything is read and checked first, so a damaged block changes nothing.
  Util::CStateBlockReader in;
  std::string instructionText, dataText;
  if (!in.ReadFrom(state, kBlockBytes) || !GetRegister(in, kInstructionBits, instructionText) ||
      !GetRegister(in, kDataBits, dataText))
    return ErrorLog("%s", kCorrupt);
  const uint64_t instruction = in.U64();
  const uint8_t tapState = in.U8(), prevTCK = in.U8(), tdo = in.U8();
  if (tapState > UpdateIR || prevTCK > 1 || tdo > 1)
    return ErrorLog("%s", kCorrupt);

  if (mode == StateLoad::Check)
    return OK;

  m_instructionReg.SetBits(instructionText);
  m_dataReg.SetBits(dataText);
  m_instruction = instruction;
  m_state = tapState;
  m_prevTCK = prevTCK;
  m_tdo = tdo;
  return OK;
}

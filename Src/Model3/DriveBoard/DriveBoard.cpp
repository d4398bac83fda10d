// CDriveBoard: construction, the Z80's memory map, Init, Reset, the frame,
// the command latches and the DIP switches.

#include "Model3/DriveBoard/DriveBoard.h"

#include "Util/Logger.h"
#include "Util/NewConfig.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
  constexpr unsigned kDefaultStrength = 5;
  constexpr uint8_t kStrengthMask = 0x1C;   // bits 2 to 4 of switch 1
  constexpr int kStrengthShift = 2;
  constexpr uint8_t kCentre = 0x80;
}

CDriveBoard::CDriveBoard(const Util::Config::Node &config)
  : m_config(config)
{
  DebugLog("Built Drive Board\n");
}

CDriveBoard::~CDriveBoard()
{
  DebugLog("Destroyed Drive Board\n");
}

// The RAM offset comes from masking alone, which works because 0xE000 is a multiple of the 0x2000
// RAM size: 0xE000 gives offset 0 and 0xFFFF gives 0x1FFF. Before Init has set the pointers, ROM
// and RAM both read 0xFF.
uint8_t CDriveBoard::Read8(uint32_t addr)
{
  if (addr < kROMWindow)
    return m_rom != nullptr ? m_rom[addr] : 0xFF;
  if (addr < kRAMBase)
    return 0xFF;
  return m_ram != nullptr ? m_ram[addr & (kRAMSize - 1)] : 0xFF;
}

// Writes below 0xE000 are dropped, so the program image, which the board does not own, stays
// unchanged.
void CDriveBoard::Write8(uint32_t addr, uint8_t data)
{
  if (addr >= kRAMBase && m_ram != nullptr)
    m_ram[addr & (kRAMSize - 1)] = data;
}

uint8_t CDriveBoard::IORead8(uint32_t portNum)
{
  (void)portNum;
  return 0xFF;
}

void CDriveBoard::IOWrite8(uint32_t portNum, uint8_t data)
{
  (void)portNum;
  (void)data;
}

DriveBoardType CDriveBoard::GetType() const
{
  return DriveBoardType::NoBoard;
}

bool CDriveBoard::IsAttached() const
{
  return m_attached;
}

bool CDriveBoard::IsSimulated() const
{
  return m_simulated;
}

void CDriveBoard::GetDIPSwitches(uint8_t &dip1, uint8_t &dip2) const
{
  dip1 = m_dip1;
  dip2 = m_dip2;
}

void CDriveBoard::GetDIPSwitches(uint8_t &dip1) const
{
  dip1 = m_dip1;
}

void CDriveBoard::SetDIPSwitches(uint8_t dip1, uint8_t dip2)
{
  m_dip1 = dip1;
  m_dip2 = dip2;
}

void CDriveBoard::SetDIPSwitches(uint8_t dip1)
{
  m_dip1 = dip1;
}

unsigned CDriveBoard::GetForceFeedbackStrength() const
{
  // Inverse of the setter for 1 to 8: switch 0xCF holds field 3 in bits 2 to 4, so the strength is
  // 5.
  return 8 - ((m_dip1 & kStrengthMask) >> kStrengthShift);
}

void CDriveBoard::SetForceFeedbackStrength(unsigned strength)
{
  // The mask keeps the field within three bits. Strength 8 gives field 0 and strength 1 gives 7;
  // values outside 1 to 8 wrap, so 0 reads back as 8 and 9 as 1.
  const unsigned field = (8u - strength) & 7u;
  m_dip1 = uint8_t((m_dip1 & ~kStrengthMask) | (field << kStrengthShift));
}

CZ80 *CDriveBoard::GetZ80()
{
  return &m_z80;
}

// May be called again: the RAM is allocated once, then reused and cleared. The board still does
// not run afterwards, because m_disabled starts true and only Reset clears it.
Result CDriveBoard::Init(const uint8_t *romPtr)
{
  if (romPtr == nullptr)
    return ErrorLog("Internal error: no drive board ROM supplied.");
  m_rom = romPtr;
  if (m_ram == nullptr)
  {
    m_ram.reset(new (std::nothrow) uint8_t[kRAMSize]);
    if (m_ram == nullptr)
      return ErrorLog("Insufficient memory for drive board (needs %1.1f MB).", double(kRAMSize) / 1048576.0);
  }
  std::memset(m_ram.get(), 0, kRAMSize);
  m_z80.Init(this, nullptr);
  m_attached = true;
  return OK;
}

Result CDriveBoard::InitWithoutROM()
{
  if (m_fallbackROM == nullptr)
  {
    m_fallbackROM.reset(new (std::nothrow) uint8_t[kROMWindow]);
    if (m_fallbackROM == nullptr)
      return ErrorLog("Insufficient memory for drive board.");
  }
  std::memset(m_fallbackROM.get(), 0xFF, kROMWindow);
  Result result = Init(m_fallbackROM.get());
  // Must follow Init, which marks the board attached. With this false, Reset leaves m_disabled
  // alone and IsActive stays false.
  m_attached = false;
  return result;
}

// Replaces whatever AttachDriveInputs put in place. A null set yields a null adapter, which
// detaches the inputs.
void CDriveBoard::AttachInputs(CInputs *inputs, unsigned gameInputFlags)
{
  m_inputs = inputs;
  m_inputFlags = gameInputFlags;
  m_inputSetAdapter = MakeDriveBoardInputs(inputs);
  m_driveInputs = m_inputSetAdapter.get();
  DebugLog("DriveBoard attached inputs\n");
}

void CDriveBoard::AttachDriveInputs(IDriveBoardInputs *inputs)
{
  m_driveInputs = inputs;
}

void CDriveBoard::AttachOutputs(COutputs *outputs)
{
  m_outputs = outputs;
  DebugLog("DriveBoard attached outputs\n");
}

// Latches and processor restart first, then the configured strength is written into switch 1
// through the virtual setter, so a kind can handle it differently. Without a configured value the
// strength is 5.
void CDriveBoard::Reset()
{
  m_programReady = false;
  m_intEnable = false;
  m_command = 0;
  m_reply = 0;
  m_startupCounter = 0;
  m_replySelect = 0;
  m_z80.Reset();

  unsigned strength = kDefaultStrength;
  const Util::Config::Node *node = m_config.FindPath("ForceFeedbackStrength");
  if (node != nullptr && node->HasValue())
    strength = node->ValueAs<unsigned>();
  SetForceFeedbackStrength(strength);

  // Ends an earlier Disable. A derived Reset that wants the board off must therefore call Disable
  // after this one.
  if (m_attached)
    m_disabled = false;
}

uint8_t CDriveBoard::Read()
{
  return IsActive() ? m_reply.load() : 0xFF;
}

// The byte is latched even while the board is inactive; CMotorBoard overrides this to ignore it
// then.
void CDriveBoard::Write(uint8_t data)
{
  m_command = data;
}

void CDriveBoard::RunFrame()
{
  if (!IsActive())
    return;

  // At 4 MHz this is 66666 cycles, which makes six slices of 10000 and one of 6666 when the core
  // runs exactly what it is asked to.
  int32_t budget = int32_t(1000000.0f * m_clockMHz / 60.0f);
  while (budget > 0)
  {
    // Tested before each slice, so a program that changes its interrupt enable during one slice
    // sees the effect from the next.
    if (m_intEnable)
    {
      if (m_nmiMode)
        m_z80.TriggerNMI();
      else
        m_z80.SetINT(true);
    }
    const int32_t ran = m_z80.Run(std::min(budget, kSliceCycles));
    if (ran <= 0)
      break;   // the core ran nothing: never spin on an empty slice
    // Subtracts what really ran, not what was asked for. An overshoot ends the loop and is not
    // carried into the next frame.
    budget -= ran;
  }
}

void CDriveBoard::Disable()
{
  m_disabled = true;
}

bool CDriveBoard::ForceFeedbackEnabled() const
{
  const Util::Config::Node *node = m_config.FindPath("ForceFeedback");
  return node != nullptr && node->HasValue() && node->ValueAs<bool>();
}

uint8_t CDriveBoard::ReadInput(EDriveInput input)
{
  return m_driveInputs != nullptr ? m_driveInputs->ReadValue(input) : kCentre;
}

void CDriveBoard::SendForceFeedback(EDriveInput input, int32_t type, float force)
{
  if (m_driveInputs == nullptr)
    return;
  ForceFeedbackCommand cmd;
  cmd.type = type;
  cmd.force = force;
  m_driveInputs->ForwardForceFeedback(input, cmd);
}

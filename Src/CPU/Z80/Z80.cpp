// CZ80: construction, reset, the run loop and interrupt acceptance.

#include "CPU/Z80/Z80.h"

#include "CPU/Z80/Z80Exec.h"

#include <cstdint>

namespace
{
  // Prefixes that are skipped, undefined ED pairs, block repeats and
  // OUT (C),0 cost nothing. Memory made only of such steps would otherwise
  // keep a run going for ever, so after this many of them in a row each
  // further one is charged the cost of an opcode fetch.
  constexpr int kMaxFreeSteps = 16;
  constexpr int kFreeStepCharge = 4;

  constexpr uint8_t kHaltOpcode = 0x76;
}

CZ80::CZ80()
  : m_bank{},
    m_afPair{},
    m_ir(0),
    m_ix(0),
    m_iy(0),
    m_sp(0),
    m_pc(0),
    m_iff(0),
    m_im(0),
    m_bankIndex(0),
    m_afIndex(0),
    m_bus(nullptr),
    m_nmiPending(false),
    m_intLine(false),
    m_callback(nullptr),
    m_bc(0),
    m_de(0),
    m_hl(0),
    m_af(0)
{
}

CZ80::~CZ80() = default;

void CZ80::Init(IBus *bus, Z80IrqCallback callback)
{
  m_bus = bus;
  m_callback = callback;
}

void CZ80::Reset()
{
  for (auto &bank : m_bank)
    for (auto &pair : bank)
      pair = 0;
  m_afPair[0] = m_afPair[1] = 0;
  m_ir = 0;
  m_ix = 0;
  m_iy = 0;
  m_sp = 0xF000;
  m_pc = 0;
  m_iff = 0;
  m_im = 0;
  m_bankIndex = 0;
  m_afIndex = 0;
  m_nmiPending = false;
  m_intLine = false;
  LoadEntries();
}

void CZ80::SyncEntries()
{
  m_bank[m_bankIndex][0] = m_bc;
  m_bank[m_bankIndex][1] = m_de;
  m_bank[m_bankIndex][2] = m_hl;
  m_afPair[m_afIndex] = m_af;
}

void CZ80::LoadEntries()
{
  m_bc = m_bank[m_bankIndex][0];
  m_de = m_bank[m_bankIndex][1];
  m_hl = m_bank[m_bankIndex][2];
  m_af = m_afPair[m_afIndex];
}

int32_t CZ80::Run(int32_t cycles)
{
  if (cycles < 1)
    return 0;

  int32_t remaining = cycles;
  int freeSteps = 0;
  do
  {
    uint8_t op = CZ80Exec::Fetch(*this);
    int spent = CZ80Exec::kBaseOps[op](*this);
    if (op == kHaltOpcode)
    {
      remaining -= spent;
      break;   // no interrupt check after HALT
    }
    if (spent != 0)
      freeSteps = 0;
    else if (++freeSteps > kMaxFreeSteps)
      spent = kFreeStepCharge;
    remaining -= spent;
    if (m_nmiPending || (m_intLine && (m_iff & 1)))
      CheckInterrupts();
  } while (remaining > 0);

  // The overshoot is at most one instruction, so this only matters for a
  // budget within a few cycles of the largest value.
  int64_t spentTotal = int64_t(cycles) - remaining;
  return spentTotal > INT32_MAX ? INT32_MAX : int32_t(spentTotal);
}

void CZ80::CheckInterrupts()
{
  if (m_nmiPending)
  {
    m_nmiPending = false;
    CZ80Exec::Push(*this, m_pc);
    m_pc = 0x0066;
    m_iff = uint8_t((m_iff & 1) << 1);   // IFF2 := IFF1, IFF1 := 0
    return;
  }
  if (!m_intLine || !(m_iff & 1))
    return;

  switch (m_im)
  {
  case 1:
    CZ80Exec::Push(*this, m_pc);
    m_pc = 0x0038;
    m_iff = 0;
    if (m_callback)
      m_callback(this);
    else
      m_intLine = false;
    break;
  case 2:
  {
    if (!m_callback)
    {
      m_intLine = false;
      break;
    }
    int32_t vector = m_callback(this);
    CZ80Exec::Push(*this, m_pc);
    uint16_t table = uint16_t((m_ir & 0xFF00) | (vector & 0xFE));
    m_pc = CZ80Exec::Read16(*this, table);
    m_iff = 0;
    break;
  }
  case 0:
  {
    if (!m_callback)
    {
      m_intLine = false;
      break;
    }
    int32_t opcode = m_callback(this);
    // Only the restart opcodes are accepted; anything else leaves the
    // interrupt waiting.
    if (opcode >= 0xC7 && opcode <= 0xFF && (opcode & 0xC7) == 0xC7)
    {
      CZ80Exec::Push(*this, m_pc);
      m_pc = uint16_t(opcode & 0x38);
      m_iff = 0;
    }
    break;
  }
  default:
    m_intLine = false;
    break;
  }
}

void CZ80::TriggerNMI()
{
  m_nmiPending = true;
}

void CZ80::SetINT(bool state)
{
  m_intLine = state;
}

uint16_t CZ80::GetPC() const
{
  return m_pc;
}

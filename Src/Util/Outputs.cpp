/*
 * Keeps the last value of each output and passes changes on to the back end. SetValue swaps the
 * new value into the output's atomic word and calls the derived class's SendOutput only if the
 * value differs or is the first. Names and numbers are converted through one table.
 */
#include "Util/Outputs.h"
#include "Util/Format.h"

namespace
{
  // Indexed by EOutputs, so the order must follow that enum; a missing entry would be a null
  // pointer handed to Stricmp.
  constexpr const char *kOutputNames[NUM_OUTPUTS] = {
    "pause",
    "LampStart",
    "LampView1",
    "LampView2",
    "LampView3",
    "LampView4",
    "LampLeader",
    "RawDrive",
    "RawLamps",
    "BillDigit1",
    "BillDigit2",
    "BillDigit3",
    "BillDigit4",
    "BillDigit5",
  };
}

COutputs::COutputs()
{
  for (auto &state : m_state)
    state.store(kUnset, std::memory_order_relaxed);
}

COutputs::~COutputs() = default;

const char *COutputs::GetOutputName(int output)
{
  return IsValid(output) ? kOutputNames[output] : nullptr;
}

int COutputs::GetOutputByName(const char *name)
{
  if (!name)
    return -1;
  for (int i = 0; i < NUM_OUTPUTS; i++)
  {
    if (Util::Stricmp(kOutputNames[i], name) == 0)
      return i;
  }
  return -1;
}

void COutputs::SetGame(const Game &game)
{
  m_game = game;
}

const Game &COutputs::GetGame() const
{
  return m_game;
}

uint8_t COutputs::GetValue(int output) const
{
  if (!IsValid(output))
    return 0;
  // An output never set holds 0x100 and so reads as 0; HasValue tells it from a stored 0.
  return uint8_t(m_state[output].load(std::memory_order_acquire) & 0xFF);
}

void COutputs::SetValue(int output, uint32_t value)
{
  if (!IsValid(output))
    return;
  uint8_t newValue = uint8_t(value & 0xFF);
  // One exchange both stores the value and clears the first-set flag, so
  // concurrent setters each see the value that really came before theirs.
  uint16_t prev = m_state[output].exchange(newValue, std::memory_order_acq_rel);
  uint8_t prevValue = uint8_t(prev & 0xFF);
  // Setting 0 first swaps out 0x100: both values are 0, yet the flag gets it sent. A second 0 is
  // not sent.
  bool first = (prev & kUnset) != 0;
  if (first || prevValue != newValue)
    SendOutput(output, prevValue, newValue);
}

bool COutputs::HasValue(int output) const
{
  if (!IsValid(output))
    return false;
  return (m_state[output].load(std::memory_order_acquire) & kUnset) == 0;
}

#ifndef INCLUDED_UTIL_OUTPUTS_H
#define INCLUDED_UTIL_OUTPUTS_H

// The cabinet's outputs (lamps, the drive motor's raw byte, the billboard's
// digits and the pause state) and the abstract base of the back ends that
// publish them. A change of a value, and the first value set, reach
// SendOutput on the thread that set it.
//
// Values are set from the main thread, the main-board thread and the
// drive-board thread and read by the back end: each output's value and
// first-set flag live in one atomic word, so a set and a read never tear and
// every set sees the true previous value.

#include "ROMs/Game.h"

#include <array>
#include <atomic>
#include <cstdint>

enum EOutputs : int
{
  OutputPause = 0,
  OutputLampStart = 1,
  OutputLampView1 = 2,
  OutputLampView2 = 3,
  OutputLampView3 = 4,
  OutputLampView4 = 5,
  OutputLampLeader = 6,
  OutputRawDrive = 7,
  OutputRawLamps = 8,
  OutputBillDigit1 = 9,
  OutputBillDigit2 = 10,
  OutputBillDigit3 = 11,
  OutputBillDigit4 = 12,
  OutputBillDigit5 = 13,
  NUM_OUTPUTS = 14
};

class COutputs
{
public:
  COutputs();
  virtual ~COutputs();

  COutputs(const COutputs &) = delete;
  COutputs &operator=(const COutputs &) = delete;

  // The output's name, or null for a number outside 0 to 13.
  static const char *GetOutputName(int output);

  // The output whose name equals `name` ignoring case, or -1 (also for null).
  static int GetOutputByName(const char *name);

  // Prepares the back end's channel; false when it cannot.
  virtual bool Initialize() = 0;

  // Called once the board has taken the outputs (after SetGame).
  virtual void Attached() = 0;

  // Stores a copy of the game being run.
  void SetGame(const Game &game);
  const Game &GetGame() const;

  // The value, or 0 for a number outside 0 to 13.
  uint8_t GetValue(int output) const;

  // Stores the low 8 bits of `value`; a change, or the first value ever set,
  // is passed to SendOutput. Numbers outside 0 to 13 are ignored.
  void SetValue(int output, uint32_t value);

  // True once a value has been set; false for a number outside 0 to 13.
  bool HasValue(int output) const;

protected:
  // Publishes one change; runs on the thread that set the value.
  virtual void SendOutput(int output, uint8_t prevValue, uint8_t value) = 0;

private:
  // Low 8 bits: the value; kUnset: no value set yet.
  static constexpr uint16_t kUnset = 0x100;

  static bool IsValid(int output) { return output >= 0 && output < NUM_OUTPUTS; }

  Game m_game;
  std::array<std::atomic<uint16_t>, NUM_OUTPUTS> m_state;
};

#endif

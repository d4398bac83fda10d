#ifndef INCLUDED_MODEL3_JTAG_H
#define INCLUDED_MODEL3_JTAG_H

// The test access port of the Real3D ASICs' JTAG chain (JTAG.cpp). The games
// drive it bit by bit through a system register: they read the ASICs' ID codes
// to learn the Real3D revision and write two configuration words that change
// the 3D shading.
//
// An IEEE 1149.1 TAP state machine clocks on rising TCK edges. The instruction
// register has 46 bits, the data register 197; both shift in at position 0
// (the leftmost, most significant bit) and out of their last position onto
// TDO. The data register holds the ASICs' ID codes after Test-Logic-Reset and
// after Capture-DR under the ID instruction; Update-DR under one of the two
// configuration instructions hands the data register's first 42 bits to the
// Real3D device.
//
// Runs on the PowerPC's thread; no lock.

#include "Util/BitRegister.h"
#include "Util/Result.h"
#include "Util/StateLoad.h"

#include <cstdint>

class CReal3D;
class CStateFile;

class CJTAG
{
public:
  // TAP states, numbered in the order of IEEE 1149.1.
  enum State : uint8_t
  {
    TestLogicReset = 0,
    RunTestIdle = 1,
    SelectDRScan = 2,
    CaptureDR = 3,
    ShiftDR = 4,
    Exit1DR = 5,
    PauseDR = 6,
    Exit2DR = 7,
    UpdateDR = 8,
    SelectIRScan = 9,
    CaptureIR = 10,
    ShiftIR = 11,
    Exit1IR = 12,
    PauseIR = 13,
    Exit2IR = 14,
    UpdateIR = 15
  };

  static constexpr size_t kInstructionBits = 46;
  static constexpr size_t kDataBits = 197;

  // Instructions the chain knows.
  static constexpr uint64_t kReadIDCodes = 0x6318FC63FFFULL;
  static constexpr uint64_t kWriteConfig0 = 0x3FFFFFD1FFFFULL;
  static constexpr uint64_t kWriteConfig1 = 0x3FFFFFFE8FFFULL;

  // The Real3D device (not owned) gives the ID codes and takes the
  // configuration words; it must outlive the port.
  explicit CJTAG(CReal3D *real3D);
  ~CJTAG();
  CJTAG(const CJTAG &) = delete;
  CJTAG &operator=(const CJTAG &) = delete;

  // Back to Test-Logic-Reset; the registers keep their bits.
  void Reset();

  // Drives the three input lines (each zero or non-zero). A rising TCK edge
  // acts in the current state and moves to the next by TMS. Returns the state
  // the port is then in.
  uint8_t Write(unsigned tck, unsigned tms, unsigned tdi);

  // The TDO line.
  uint8_t Read() const { return m_tdo; }

  // Fills the data register with the ID codes of the current step.
  void LoadASICIDCodes();

  // Block "JTAG".
  void SaveState(CStateFile *state) const;
  Result LoadState(CStateFile *state, StateLoad mode = StateLoad::Apply);

  // Inspection, for tests and debugging.
  uint8_t GetState() const { return m_state; }
  uint64_t GetInstruction() const { return m_instruction; }
  const BitRegister &InstructionRegister() const { return m_instructionReg; }
  const BitRegister &DataRegister() const { return m_dataReg; }

private:
  CReal3D *m_real3D;
  BitRegister m_instructionReg;
  BitRegister m_dataReg;
  uint64_t m_instruction = 0;
  uint8_t m_state = TestLogicReset;
  uint8_t m_prevTCK = 0;
  uint8_t m_tdo = 0;
};

#endif

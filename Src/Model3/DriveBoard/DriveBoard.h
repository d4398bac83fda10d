#ifndef INCLUDED_MODEL3_DRIVEBOARD_DRIVEBOARD_H
#define INCLUDED_MODEL3_DRIVEBOARD_DRIVEBOARD_H

// The drive board: a small Z80 board of the cabinet that takes command bytes
// from the main board, answers with reply bytes, reads the wheel or joystick
// through a serial converter and drives force-feedback motors or, on the
// billboard, display digits. CDriveBoard is the common base of the four kinds
// and the stand-in for a game without a drive board (unattached: it answers
// 0xFF and never runs).
//
// Files:
//   DriveBoard.h          this class
//   DriveBoard.cpp        construction, memory map, Init, Reset, the frame,
//                         the command latches and the DIP switches
//   DriveBoardState.cpp   the "DriveBoard.2" block and the Z80's block
//   DriveBoardInputs.h    what the boards use of the emulated inputs, and
//   DriveBoardInputs.cpp  its form over the main board's input set
//   SerialADC.h           the serial converter of the wheel and joystick boards
//   MotorBoard.h/.cpp     what the wheel and joystick boards share: the common
//                         ports, the handshake latch, reset and disable
//   MotorBoardState.cpp   the shape of their own state blocks
//   WheelBoard.h/.cpp     the steering-wheel board: motor ports and decode
//   WheelBoardState.cpp   its "WheelBoard" block and the older "DriveBoard" one
//   JoystickBoard.h/.cpp  the two-axis joystick board
//   SkiBoard.h/.cpp       the ski pad board, answered without a Z80 program
//   BillBoard.h/.cpp      the billboard: digits on the cabinet outputs
//
// Threads: RunFrame runs on the board's frame or on its "DriveBoard" thread;
// Read and Write come from the thread that runs the PowerPC. The bytes the
// two sides share (command, reply, program ready and the ski pad's counters)
// are atomic; everything else belongs to the thread that runs the frame, and
// the main board pauses its threads around Reset and the state operations.

#include "CPU/Z80/Z80.h"
#include "Model3/DriveBoard/DriveBoardInputs.h"
#include "ROMs/Game.h"
#include "Util/BusInterface.h"
#include "Util/Result.h"
#include "Util/StateLoad.h"

#include <atomic>
#include <cstdint>
#include <memory>

class CInputs;
class COutputs;
class CStateFile;
namespace Util { namespace Config { class Node; } }

class CDriveBoard : public IBus
{
public:
  static constexpr uint32_t kROMWindow = 0x9000;  // program bytes the Z80 sees
  static constexpr uint32_t kRAMSize = 0x2000;    // at 0xE000 to 0xFFFF
  static constexpr uint32_t kRAMBase = 0xE000;
  static constexpr int32_t kSliceCycles = 10000;  // at most between interrupts
  static constexpr const char *kZ80BlockName = "DriveBoard Z80";

  // The configuration must outlive the board; "ForceFeedbackStrength" and
  // (for the force-feedback kinds) "ForceFeedback" are read by Reset.
  explicit CDriveBoard(const Util::Config::Node &config);
  virtual ~CDriveBoard();   // declared here, sits after RunFrame in the table
  CDriveBoard(const CDriveBoard &) = delete;
  CDriveBoard &operator=(const CDriveBoard &) = delete;

  // Z80 memory: ROM below 0x9000, 0xFF up to 0xDFFF, RAM from 0xE000.
  uint8_t Read8(uint32_t addr) override;
  void Write8(uint32_t addr, uint8_t data) override;

  // Z80 ports: none on the plain board (0xFF, writes ignored).
  uint8_t IORead8(uint32_t portNum) override;
  void IOWrite8(uint32_t portNum, uint8_t data) override;

  virtual DriveBoardType GetType() const;
  virtual bool IsAttached() const;
  virtual bool IsSimulated() const;
  virtual void GetDIPSwitches(uint8_t &dip1, uint8_t &dip2) const;
  virtual void GetDIPSwitches(uint8_t &dip1) const;
  virtual void SetDIPSwitches(uint8_t dip1, uint8_t dip2);
  virtual void SetDIPSwitches(uint8_t dip1);

  // Strength 1 to 8, kept as 8 minus it (modulo 8) in bits 2 to 4 of switch
  // 1; the board's own program reads the switch, nothing here scales forces.
  virtual unsigned GetForceFeedbackStrength() const;
  virtual void SetForceFeedbackStrength(unsigned strength);

  virtual CZ80 *GetZ80();

  virtual void SaveState(CStateFile *file);
  virtual Result LoadState(CStateFile *file, StateLoad mode = StateLoad::Apply);

  // Keeps the program image (not copied; 0x9000 bytes are read), allocates
  // and clears the RAM and attaches the Z80. FAIL on a null image or when
  // the RAM cannot be had.
  virtual Result Init(const uint8_t *romPtr);

  // Keeps the input set (not owned; it must outlive the board) and reads
  // and drives its named inputs from then on.
  virtual void AttachInputs(CInputs *inputs, unsigned gameInputFlags);
  virtual void AttachOutputs(COutputs *outputs);

  virtual void Reset();

  // The main board's side of the command latches.
  virtual uint8_t Read();
  virtual void Write(uint8_t data);

  // One sixtieth of a second of the Z80, interrupted before every slice
  // while the program has interrupts enabled.
  virtual void RunFrame();

  // Stops the board until the next Reset (the force-feedback kinds first
  // stop their effects).
  virtual void Disable();

  // Inits with an image of 0xFF bytes and leaves the board unattached.
  Result InitWithoutROM();

  // Puts another implementation behind the inputs the kinds use (a test's
  // recording fake); null detaches. Not owned.
  void AttachDriveInputs(IDriveBoardInputs *inputs);

  bool IsActive() const { return m_attached && !m_disabled; }

protected:
  // The input's value for a converter channel; 0x80 (centre) when no inputs
  // are attached.
  uint8_t ReadInput(EDriveInput input);

  // Sends one force-feedback command to an input, when inputs are attached.
  void SendForceFeedback(EDriveInput input, int32_t type, float force);

  // "ForceFeedback": false when the key is missing or has no value.
  bool ForceFeedbackEnabled() const;

  // Checks the Z80's own block of a loaded state and, when applying, takes
  // it with the RAM image and the four latch bytes (program ready, interrupt
  // enable, command, reply); nothing changes when the Z80 refuses its block.
  Result RestoreProcessorState(const uint8_t *ram, const uint8_t latches[4], CStateFile *file, StateLoad mode);

  // Logs the message and, when applying, disables the board; FAIL. A check
  // changes nothing.
  Result Halt(const char *message, StateLoad mode = StateLoad::Apply);

  // Halt's message for a state whose active flag differs from the board's.
  static constexpr const char *kStateMismatch =
    "Halting drive board emulation due to mismatch in active and restored states.";

  const Util::Config::Node &m_config;
  bool m_attached = false;
  bool m_disabled = true;
  bool m_simulated = false;
  std::atomic<bool> m_programReady{false};
  bool m_intEnable = false;
  std::atomic<uint8_t> m_command{0};
  std::atomic<uint8_t> m_reply{0};
  uint8_t m_dip1 = 0;
  uint8_t m_dip2 = 0;
  std::atomic<uint8_t> m_startupCounter{0};
  std::atomic<uint8_t> m_replyCounter{0};
  std::atomic<uint8_t> m_replySelect{0};
  const uint8_t *m_rom = nullptr;
  std::unique_ptr<uint8_t[]> m_ram;
  std::unique_ptr<uint8_t[]> m_fallbackROM;
  CZ80 m_z80;
  float m_clockMHz = 4.0f;
  bool m_nmiMode = true;
  CInputs *m_inputs = nullptr;
  unsigned m_inputFlags = 0;
  COutputs *m_outputs = nullptr;

private:
  IDriveBoardInputs *m_driveInputs = nullptr;
  std::unique_ptr<IDriveBoardInputs> m_inputSetAdapter;
};

#endif

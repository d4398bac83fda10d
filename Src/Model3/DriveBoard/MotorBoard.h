#ifndef INCLUDED_MODEL3_DRIVEBOARD_MOTORBOARD_H
#define INCLUDED_MODEL3_DRIVEBOARD_MOTORBOARD_H

// What the wheel and joystick boards share: the Z80 ports of their common
// layout (DIP switches, command and reply latches, output latches, interrupt
// enable and the serial converter), the main board's side of the program
// handshake, reset and disable around the kind's force-feedback effects, and
// the shape of the kind's state block. A kind adds its motor ports, its
// decode and its effects. MotorBoard.cpp implements the ports, reset and
// disable, MotorBoardState.cpp the block helpers.

#include "Model3/DriveBoard/DriveBoard.h"
#include "Model3/DriveBoard/SerialADC.h"

#include <cstdint>

namespace Util { class CStateBlockReader; }

class CMotorBoard : public CDriveBoard
{
public:
  // What a converter channel reads: the input's value while the program is
  // ready, `idle` while it is not; a channel without an input always `idle`.
  struct SChannel
  {
    bool hasInput;
    EDriveInput input;
    uint8_t idle;
  };
  static constexpr unsigned kChannelCount = CSerialADC::kLastPort - CSerialADC::kFirstPort + 1;

  // Inputs 0x20, 0x21 (DIP switches), 0x28 (command), 0x2C (0) and the
  // converter channels; anything else is logged and reads 0xFF.
  uint8_t IORead8(uint32_t portNum) override;

  // Outputs 0x10, 0x1C to 0x1F, 0xF0, 0xF1 (ignored), 0x11 (interrupt
  // enable), 0x20 to 0x23 (output latches), 0x24 to 0x27 (channel select)
  // and 0x29 (reply); anything else is logged. A kind serves its motor ports
  // first and hands the rest on.
  void IOWrite8(uint32_t portNum, uint8_t data) override;

  // Ignored while inactive; the command 0xCB restarts the handshake.
  void Write(uint8_t data) override;

  // The base Reset, then the latches, the converter and the kind's fields;
  // "ForceFeedback" off disables the board, an active one stops its effects.
  void Reset() override;

  // Stops the kind's effects, then the base Disable.
  void Disable() override;

protected:
  // DIP switch 1 = 0xCF, DIP switch 2 = 0xFF. The program says it is ready
  // by writing `programReadyReply` to the reply port; `channels` describes
  // ports 0x24 to 0x27 in order.
  CMotorBoard(const Util::Config::Node &config, uint8_t programReadyReply, const SChannel (&channels)[kChannelCount]);

  // A signed motor value as a constant force: 127 gives 1, -128 gives -1.
  static float SignedForce(int8_t value) { return value >= 0 ? float(value) / 127.0f : float(value) / 128.0f; }

  // Sends stop all to the kind's inputs and forgets the last values sent.
  virtual void StopEffects() = 0;

  // Clears the kind's own fields and the last values sent (at Reset).
  virtual void ClearMotorState() = 0;

  // The kind's block: simulated (always 0; nothing follows when 1), DIP
  // switches 1 and 2, ADC channel (2 bytes, little-endian), ADC bit count,
  // then the kind's two bytes.
  void SaveMotorBlock(CStateFile *file, const char *name, const char *comment, const uint8_t own[2]);

  // What that block holds.
  struct MotorBlock
  {
    uint8_t dip1 = 0, dip2 = 0;
    uint16_t adcChannel = 0;
    uint8_t adcBitCount = 0;
    uint8_t own[2] = {};
  };

  // Reads that block whole once FindBlock has found it; nothing changes. A
  // short block is refused with `missing`, a simulated one with the
  // unexpected-data message, and when applying the board is disabled.
  Result ReadMotorBlock(CStateFile *file, const char *missing, MotorBlock &block, StateLoad mode);
  // Takes the switches and the converter of a block that was read.
  void ApplyMotorBlock(const MotorBlock &block);

  // Reads the simulated byte of a block: OK when it is 0; missing or not 0
  // is refused as ReadMotorBlock refuses.
  Result LoadNotSimulated(Util::CStateBlockReader &in, const char *missing, StateLoad mode);

  uint8_t m_outputLatch[4] = { 0xFF, 0xFF, 0xFF, 0xFF };
  CSerialADC m_adc;

private:
  SChannel m_channels[kChannelCount];
  uint8_t m_programReadyReply;
};

#endif

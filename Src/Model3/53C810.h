#ifndef INCLUDED_MODEL3_53C810_H
#define INCLUDED_MODEL3_53C810_H

// The board's 53C810 SCSI controller, as far as the games use it: its register
// file and a SCRIPTS processor that runs memory-to-memory moves and interrupt
// instructions over the board's bus, so the games use it as a copy engine.
// There are no SCSI devices. It is a device on the PCI bus.
//
// Files:
//   53C810.h          this interface
//   53C810.cpp        construction, register reads and writes, PCI
//                     configuration space, reset and the "53C810" state block
//   53C810Scripts.cpp the SCRIPTS processor: Run and the instruction handlers
//
// A run executes at most 100 instructions. It is started from inside a
// register write; a register write made by the SCRIPTS themselves (a move onto
// the controller's own registers) lands in the registers but starts no run
// inside the one in progress.

#include "Model3/PCI.h"
#include "Util/Result.h"
#include "Util/StateLoad.h"

#include <array>
#include <cstdint>

class IBus;
class CIRQController;
class CStateFile;

class C53C810 : public IPCIDevice
{
public:
  static constexpr int kMaxInstructionsPerRun = 100;

  C53C810();
  ~C53C810();
  C53C810(const C53C810 &) = delete;
  C53C810 &operator=(const C53C810 &) = delete;

  // The bus SCRIPTS are fetched from and moved over, and the interrupt
  // controller with the bit to raise; none of them owned.
  void Init(IBus *bus, CIRQController *irq, uint32_t irqBit);
  void Reset();

  // Registers 0x00 to 0x5F, one byte at a time.
  uint8_t ReadRegister(uint32_t reg);
  void WriteRegister(uint32_t reg, uint8_t data);

  // Runs the SCRIPTS at DSP: one instruction when single-stepping, otherwise
  // until a halt, a stop or the instruction cap.
  void Run(bool singleStep);

  uint32_t PCIConfigRead(uint32_t device, uint32_t reg, uint32_t bits, uint32_t offset) override;
  void PCIConfigWrite(uint32_t device, uint32_t reg, uint32_t bits, uint32_t offset, uint32_t data) override;

  // Block "53C810". The halted flag is not saved.
  void SaveState(CStateFile *state) const;
  Result LoadState(CStateFile *state, StateLoad mode = StateLoad::Apply);

private:
  // Executes the instruction just fetched; false stops the run.
  using Handler = bool (C53C810::*)();

  bool FetchAndExecute();
  bool MoveMemory();
  bool Interrupt();
  bool Unrecognized();
  void AssertIRQ();

  std::array<Handler, 256> m_handlers;  // by DCMD

  uint8_t m_regs[0x60] = {};

  // Registers with a live field; byte k is bits 8k to 8k + 7.
  uint32_t m_temp = 0;   // 0x1C-0x1F
  uint32_t m_dsp = 0;    // 0x2C-0x2F, SCRIPTS pointer
  uint32_t m_dsps = 0;   // 0x30-0x33
  uint32_t m_dbc = 0;    // 0x24-0x26, 24 bits
  uint8_t m_dcmd = 0;    // 0x27
  uint8_t m_dcntl = 0;   // 0x3B
  uint8_t m_dmode = 0;   // 0x38
  uint8_t m_dstat = 0;   // 0x0C
  uint8_t m_dien = 0;    // 0x39
  uint8_t m_istat = 0;   // 0x14

  bool m_halted = false;   // set by an interrupt instruction
  bool m_running = false;  // a run is in progress

  IBus *m_bus = nullptr;
  CIRQController *m_irq = nullptr;
  uint32_t m_irqBit = 0;
};

#endif

#ifndef INCLUDED_MODEL3_MPC10X_H
#define INCLUDED_MODEL3_MPC10X_H

// The MPC105/MPC106 PCI host bridge (MPC10x.cpp): its configuration address
// and data ports and its own 256 configuration registers (device 0). Accesses
// of other devices go to the attached CPCIBus.
//
// The PowerPC writes the address port little-endian: 0x00680080 as written
// is 0x80006800, bus 0, device 13, function 0, register 0. A device other than
// the bridge is handed (register >> 2) & 0x3C as its register number, and no
// function number. Bridge accesses that run past register 0xFF read the
// missing bytes as 0 and drop them on writes.

#include "Util/Result.h"
#include "Util/StateLoad.h"

#include <cstdint>

class CPCIBus;
class CStateFile;

class CMPC10x
{
public:
  CMPC10x();
  ~CMPC10x();
  CMPC10x(const CMPC10x &) = delete;
  CMPC10x &operator=(const CMPC10x &) = delete;

  // 0x105 or 0x106; anything else is reported and becomes 0x105.
  void SetModel(uint32_t model);
  uint32_t GetModel() const { return m_model; }

  // Not owned; it must outlive the bridge's use.
  void AttachPCIBus(CPCIBus *bus);

  void Init();
  void Reset();

  // Byte write of the bridge's register window.
  void WriteRegister(uint8_t reg, uint8_t data);

  // The configuration address port, as the PowerPC wrote it.
  void WriteConfigAddress(uint32_t data);

  // The data port: access width in bits and byte offset within the port.
  uint32_t ReadConfigData(uint32_t bits, uint32_t offset);
  void WriteConfigData(uint32_t bits, uint32_t offset, uint32_t data);

  // Block "MPC10x". The model is not saved: the board sets it from the game.
  void SaveState(CStateFile *state) const;
  Result LoadState(CStateFile *state, StateLoad mode = StateLoad::Apply);

  // The bridge's own configuration byte at an index (tests and debugging).
  uint8_t GetRegister(uint8_t reg) const { return m_regs[reg]; }

private:
  uint8_t RegByte(uint64_t index) const;
  void SetRegByte(uint64_t index, uint8_t value);

  uint32_t m_model = 0x105;
  CPCIBus *m_bus = nullptr;
  uint8_t m_regs[256] = {};

  // Decoded configuration address.
  uint32_t m_busNum = 0;    // 8 bits used
  uint32_t m_devNum = 0;    // 5 bits
  uint32_t m_fnNum = 0;     // 3 bits
  uint32_t m_regNum = 0;    // 8 bits
};

#endif

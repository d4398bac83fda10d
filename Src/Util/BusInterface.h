#ifndef INCLUDED_UTIL_BUSINTERFACE_H
#define INCLUDED_UTIL_BUSINTERFACE_H

#include <cstdint>

// The only way an emulated processor reaches memory and I/O ports. Each board
// that owns a processor implements the operations its processor can issue and
// keeps these defaults for the rest: reads of undecoded space give all ones,
// writes are dropped. A board is never deleted through this interface, so it
// has no virtual destructor.
class IBus
{
public:
  virtual uint8_t Read8(uint32_t addr) { (void)addr; return 0xFF; }
  virtual uint16_t Read16(uint32_t addr) { (void)addr; return 0xFFFF; }
  virtual uint32_t Read32(uint32_t addr) { (void)addr; return 0xFFFFFFFF; }
  virtual uint64_t Read64(uint32_t addr) { (void)addr; return 0xFFFFFFFFFFFFFFFFULL; }
  virtual void Write8(uint32_t addr, uint8_t data) { (void)addr; (void)data; }
  virtual void Write16(uint32_t addr, uint16_t data) { (void)addr; (void)data; }
  virtual void Write32(uint32_t addr, uint32_t data) { (void)addr; (void)data; }
  virtual void Write64(uint32_t addr, uint64_t data) { (void)addr; (void)data; }
  virtual uint8_t IORead8(uint32_t portNum) { (void)portNum; return 0xFF; }
  virtual void IOWrite8(uint32_t portNum, uint8_t data) { (void)portNum; (void)data; }

protected:
  ~IBus() = default;
};

#endif

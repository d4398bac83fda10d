#ifndef INCLUDED_MODEL3_PCI_H
#define INCLUDED_MODEL3_PCI_H

// The board's PCI configuration space (PCI.cpp): the interface of a device in
// it and the bus that finds a device by its number. The host bridge that the
// PowerPC goes through is CMPC10x (MPC10x.h).

#include <cstdint>
#include <vector>

// A device in PCI configuration space. Bits is 8, 16 or 32; offset is the
// byte offset (0 to 3) within the bridge's 32-bit data port.
class IPCIDevice
{
public:
  virtual uint32_t PCIConfigRead(uint32_t device, uint32_t reg, uint32_t bits, uint32_t offset) = 0;
  virtual void PCIConfigWrite(uint32_t device, uint32_t reg, uint32_t bits, uint32_t offset, uint32_t data) = 0;

protected:
  // Devices are owned and destroyed as what they are, never through this.
  ~IPCIDevice() = default;
};

class CPCIBus
{
public:
  CPCIBus();
  ~CPCIBus();
  CPCIBus(const CPCIBus &) = delete;
  CPCIBus &operator=(const CPCIBus &) = delete;

  // Empties the list of devices.
  void Init();
  void Reset();

  // Adds a device (not owned; it must outlive its use). When a number is
  // attached twice, the first one answers.
  void AttachDevice(uint32_t device, IPCIDevice *dev);

  // Unknown devices read as 0 and ignore writes.
  uint32_t ReadConfigSpace(uint32_t device, uint32_t reg, uint32_t bits, uint32_t offset);
  void WriteConfigSpace(uint32_t device, uint32_t reg, uint32_t bits, uint32_t offset, uint32_t data);

private:
  struct Entry
  {
    uint32_t device;
    IPCIDevice *dev;
  };

  IPCIDevice *Find(uint32_t device) const;

  std::vector<Entry> m_devices;  // in attach order
};

#endif

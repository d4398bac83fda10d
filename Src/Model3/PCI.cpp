/*
 * Routes configuration-space accesses to the attached devices. Reads and writes both look the
 * number up with Find, a linear search in attach order, and hand register, width and offset on
 * unchanged.
 */
#include "Model3/PCI.h"

#include "Util/Logger.h"

CPCIBus::CPCIBus()
{
  DebugLog("Built PCI bus\n");
}

CPCIBus::~CPCIBus()
{
  DebugLog("Destroyed PCI bus\n");
}

void CPCIBus::Init()
{
  // Forgets earlier attachments, so devices must be attached after this call; Reset keeps them.
  m_devices.clear();
}

void CPCIBus::Reset()
{
}

void CPCIBus::AttachDevice(uint32_t device, IPCIDevice *dev)
{
  m_devices.push_back({ device, dev });
  DebugLog("Attached device %d to PCI bus\n", int(device));
}

IPCIDevice *CPCIBus::Find(uint32_t device) const
{
  for (const Entry &e : m_devices)
  {
    if (e.device == device)
      return e.dev;
  }
  return nullptr;
}

uint32_t CPCIBus::ReadConfigSpace(uint32_t device, uint32_t reg, uint32_t bits, uint32_t offset)
{
  if (IPCIDevice *dev = Find(device))
    return dev->PCIConfigRead(device, reg, bits, offset);
  DebugLog("PCI read request for unknown device (device=%d,reg=%X)\n", int(device), reg);
  return 0;
}

void CPCIBus::WriteConfigSpace(uint32_t device, uint32_t reg, uint32_t bits, uint32_t offset, uint32_t data)
{
  if (IPCIDevice *dev = Find(device))
    dev->PCIConfigWrite(device, reg, bits, offset, data);
  else
    DebugLog("PCI write request for unknown device (device=%d, reg=%X, data=%X)\n", int(device), reg, data);
}

// Common registers of the SCSP chips: their read and write side effects, the
// master chip's three timers and interrupt logic, and the MIDI queues.

#include "Sound/SCSPInternal.h"
#include "Util/Thread.h"

namespace
{
  // Register byte offsets within the common block.
  constexpr unsigned kRBP = 0x02;
  constexpr unsigned kMIBUF = 0x04;
  constexpr unsigned kMOBUF = 0x06;
  constexpr unsigned kMonitor = 0x08;
  constexpr unsigned kTimerA = 0x18;
  constexpr unsigned kSCIEB = 0x1E;
  constexpr unsigned kSCIPD = 0x20;
  constexpr unsigned kSCIRE = 0x22;
  constexpr unsigned kSCILV0 = 0x24;
  constexpr unsigned kSCILV1 = 0x26;
  constexpr unsigned kSCILV2 = 0x28;
  constexpr unsigned kMCIEB = 0x2A;
  constexpr unsigned kMCIPD = 0x2C;
  constexpr unsigned kMCIRE = 0x2E;

  // Holds the MIDI mutex when the queues are shared between threads.
  class MidiLock
  {
  public:
    // The mutex pointer is fixed at construction, so the destructor unlocks exactly what was
    // locked. Without MultiThreaded both do nothing.
    MidiLock()
      : m_mutex(g_scsp.multiThreaded ? g_scsp.midiMutex.get() : nullptr)
    {
      if (m_mutex)
        m_mutex->Lock();
    }
    ~MidiLock()
    {
      if (m_mutex)
        m_mutex->Unlock();
    }
    MidiLock(const MidiLock &) = delete;
    MidiLock &operator=(const MidiLock &) = delete;

  private:
    CMutex *m_mutex;
  };

  int32_t LevelFromBit(const ScspChip &chip, unsigned bit)
  {
    // The array holds 16-bit words, so the byte offsets are halved. One bit from each of the three
    // registers makes a level from 0 to 7: bits 1, 0, 1 in SCILV0 to SCILV2 give 5.
    const uint16_t *c = chip.common;
    return int32_t(((c[kSCILV0 >> 1] >> bit) & 1) | (((c[kSCILV1 >> 1] >> bit) & 1) << 1) |
                   (((c[kSCILV2 >> 1] >> bit) & 1) << 2));
  }
}

void ScspResetCommonState()
{
  ScspModule &m = g_scsp;
  for (uint8_t &b : m.midiIn)
    b = 0;
  m.midiInWrite = 0;
  m.midiInRead = 0;
  m.midiInCount = 0;
  for (uint8_t &b : m.midiOut)
    b = 0;
  m.midiOutWrite = 0;
  m.midiOutRead = 0;
  m.midiOutCount = 0;
  m.timerALevel = m.timerBCLevel = m.midiLevel = 0;
  for (int t = 0; t < 3; ++t)
  {
    // 0xFFFF marks a timer at rest: ScspStepTimers passes it over until its register is written.
    m.timerCount[t] = 0xFFFF;
    m.timerStep[t] = 0;
  }
  m.mainPending = 0;
  m.mainEnable = 0;
  m.chips[0].Common(kSCIPD) = 0;
}

void ScspPushMidiIn(uint8_t byte)
{
  ScspModule &m = g_scsp;
  MidiLock lock;
  // Relaxed order is enough: the bytes are read under this same lock, and ScspCheckInterrupts only
  // compares the indexes. The 8-bit index wraps from 255 to 0.
  const uint8_t w = m.midiInWrite.load(std::memory_order_relaxed);
  m.midiIn[w] = byte;
  m.midiInWrite.store(uint8_t(w + 1), std::memory_order_relaxed);
  ++m.midiInCount;
}

// Has to run after the new value is in the register block, since the cases read the register back
// from there.
void ScspCommonRegisterWritten(ScspChip &chip, unsigned address)
{
  ScspModule &m = g_scsp;
  const unsigned a = address & 0x3F;
  switch (a)
  {
  case 0x00:
  case 0x02:
  case 0x03:
  {
    const uint16_t r = chip.Common(kRBP);
    chip.dsp.rbp = r & 0x7F;
    // The length is a power of two, as ScspDspRun masks addresses with rbl - 1. r = 0x185 gives
    // base 5 and a length of 65,536 words.
    chip.dsp.rbl = 8192u << ((r >> 7) & 3);
    break;
  }
  case 0x06:
  case 0x07:
  {
    // Nothing reads MIDI output; the bytes are kept in a 16-byte buffer.
    MidiLock lock;
    m.midiOut[m.midiOutWrite & 15] = uint8_t(chip.Common(kMOBUF));
    m.midiOutWrite = uint8_t((m.midiOutWrite + 1) & 31);
    ++m.midiOutCount;
    break;
  }
  case 0x08:
  case 0x09:
    chip.Common(kMonitor) &= 0xF800;
    break;
  case 0x18: case 0x19:
  case 0x1A: case 0x1B:
  case 0x1C: case 0x1D:
    if (chip.master)
    {
      const unsigned t = (a - kTimerA) >> 1;
      const uint16_t r = chip.Common(kTimerA + 2 * t);
      // The start value is at most 0xFE00, below the 0xFF00 limit, so a write always sets the
      // timer running again.
      m.timerCount[t] = ((r & 0xFF) << 8) & 0xFE00;
      m.timerStep[t] = 1 << ((r >> 8) & 7);
    }
    break;
  case 0x22:
  case 0x23:
    if (chip.master)
    {
      uint16_t &scipd = chip.Common(kSCIPD);
      scipd &= uint16_t(~chip.Common(kSCIRE));
      // A timer still at 0xFFFF gets its pending bit back at once, so its register has to be
      // written before SCIRE can clear the bit for good.
      for (int t = 0; t < 3; ++t)
        if (m.timerCount[t] == 0xFFFF)
          scipd |= uint16_t(1 << (6 + t));
    }
    break;
  case 0x24: case 0x25:
  case 0x26: case 0x27:
  case 0x28: case 0x29:
    if (chip.master)
    {
      m.timerALevel = LevelFromBit(chip, 6);
      m.timerBCLevel = LevelFromBit(chip, 7);
      m.midiLevel = LevelFromBit(chip, 3);
    }
    break;
  case 0x2A:
  case 0x2B:
    m.mainEnable = chip.Common(kMCIEB);
    break;
  case 0x2E:
  case 0x2F:
    m.mainPending &= uint16_t(~chip.Common(kMCIRE));
    break;
  default:
    break;
  }
}

void ScspCommonRegisterRead(ScspChip &chip, unsigned address)
{
  ScspModule &m = g_scsp;
  switch (address & 0x3F)
  {
  case 0x04:
  case 0x05:
  {
    // An empty queue leaves MIBUF holding the byte read last.
    MidiLock lock;
    const uint8_t r = m.midiInRead.load(std::memory_order_relaxed);
    if (r != m.midiInWrite.load(std::memory_order_relaxed))
    {
      uint16_t &mibuf = chip.Common(kMIBUF);
      mibuf = uint16_t((mibuf & 0xFF00) | m.midiIn[r]);
      m.midiInRead.store(uint8_t(r + 1), std::memory_order_relaxed);
    }
    --m.midiInCount;
    break;
  }
  case 0x08:
  case 0x09:
  {
    uint16_t &mon = chip.Common(kMonitor);
    const ScspSlot &slot = chip.slots[(mon >> 11) & 0x1F];
    const uint32_t ca = (slot.currentAddress >> 24) & 0xF;
    const uint32_t sgc = slot.envState & 3;
    // envVolume is a 10-bit level with 16 fraction bits, so the shift by 21 keeps the top five
    // bits. The full level, 31, reads as attenuation 0.
    const uint32_t eg = uint32_t(31 - (slot.envVolume >> 21)) & 0x1F;
    mon = uint16_t((ca << 7) | (sgc << 5) | eg);
    break;
  }
  case 0x2A:
  case 0x2B:
    chip.Common(kMCIEB) = m.mainEnable;
    break;
  case 0x2C:
  case 0x2D:
    chip.Common(kMCIPD) = m.mainPending;
    break;
  default:
    break;
  }
}

void ScspStepTimers(int samples)
{
  ScspModule &m = g_scsp;
  ScspChip &chip = m.chips[0];
  for (int t = 0; t < 3; ++t)
  {
    if (m.timerCount[t] > 0xFF00)
      continue;
    uint16_t &reg = chip.Common(kTimerA + 2 * t);
    const int p = (reg >> 8) & 7;
    // One sample adds 256 >> p. From 0xFE00 with p = 1 the count goes 0xFE80, 0xFF00, 0xFF80 and
    // expires on the third sample.
    m.timerCount[t] += samples << (8 - p);
    if (m.timerCount[t] > 0xFF00)
    {
      chip.Common(kSCIPD) |= uint16_t(1 << (6 + t));
      m.timerCount[t] = 0xFFFF;
      reg = uint16_t((reg & 0xFF00) | 0xFF);
    }
    else
      reg = uint16_t((reg & 0xFF00) | ((m.timerCount[t] >> 8) & 0xFF));
  }
}

void ScspCheckInterrupts()
{
  ScspModule &m = g_scsp;
  ScspChip &chip = m.chips[0];
  uint16_t &scipd = chip.Common(kSCIPD);
  uint16_t pending = scipd;
  const uint16_t enable = chip.Common(kSCIEB);

  // The indexes are compared without the lock: a byte pushed meanwhile is
  // seen at the next sample.
  if (m.midiInWrite.load(std::memory_order_relaxed) != m.midiInRead.load(std::memory_order_relaxed))
  {
    scipd |= 0x08;
    pending |= 0x08;
  }
  else if (pending == 0)
    return;

  // A pending source that is not enabled still leads to a setIrq call, with level 0. When nothing
  // is pending, setIrq is not called at all.
  const uint16_t active = pending & enable;
  int level = 0;
  // One source is served per sample, timer A first, then B and C, then MIDI: active 0x48 gives
  // timer A's level and leaves the MIDI bit set.
  if (active & 0x40)
    level = m.timerALevel;
  else if (active & 0x180)
    level = m.timerBCLevel;
  else if (active & 0x08)
  {
    level = m.midiLevel;
    // The MIDI bit is raised again at the next sample while bytes remain unread. Timer bits are
    // not cleared here.
    scipd &= uint16_t(~0x08);
  }
  if (m.setIrq)
    m.setIrq(level);
}

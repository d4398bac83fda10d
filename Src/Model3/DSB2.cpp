// The second Digital Sound Board: a 68000 at 11 MHz with 128 KB of program
// ROM and 128 KB of RAM. Each command byte is latched at 0xC00001 with a
// level 1 interrupt; a level 2 timer interrupt comes every 11,000 cycles.
// The program drives the MPEG stream by bytes written to 0xE00003.
//
// Memory map (24-bit addresses; host-order words, bytes at address ^ 1):
//   0x000000-0x01FFFF  program ROM
//   0xC00001           command latch (byte read)
//   0xC00003, 0xE80001 status: 1 (byte read)
//   0xE00003           command port (byte write; reads 0)
//   0xF00000-0xF1FFFF  RAM
// Anything else reads 0 and drops writes.

#include "Model3/DSB.h"

#include "Util/StateBlock.h"

#include <algorithm>
#include <cstring>

namespace
{
  constexpr int kFrameCycles = 183333;  // 11 MHz / 60
  constexpr int kCommandCycles = 500;
  constexpr int kTimerPeriod = 11000;
  constexpr const char *kProcessorBlockName = "DSB2 68K";
  // Latch, command state, start, end and playing; the two volumes and the
  // channel mode.
  constexpr uint32_t kFieldBytes = 5 * 4 + 3;

  constexpr uint32_t kROMEnd = 0x20000;
  constexpr uint32_t kRAMBase = 0xF00000;
  constexpr uint32_t kRAMEnd = 0xF20000;

  inline bool InRAM(uint32_t a) { return a >= kRAMBase && a < kRAMEnd; }
}

CDSB2::CDSB2(const Util::Config::Node &config)
  : CDSBBoard(config, "DSB2", kRAMBytes, kFieldBytes)
{
}

void CDSB2::InitProcessor()
{
  Cpu68KRestoreContext(&m_m68k);
  Cpu68KInit();
  Cpu68KAttachBus(this);
  Cpu68KSetIrqCallback(nullptr);
  Cpu68KSaveContext(&m_m68k);
}

void CDSB2::ResetBoard()
{
  m_stereo = 0;
  m_volume[0] = m_volume[1] = 0xFF;
  m_mpegState = 0;
  m_mpegStart = 0;
  m_mpegEnd = 0;
  m_playing = false;

  Cpu68KRestoreContext(&m_m68k);
  Cpu68KReset();
  Cpu68KSaveContext(&m_m68k);
  m_cyclesRun = 0;
  m_nextTimerInterrupt = kTimerPeriod;
}

uint16_t CDSB2::Word(uint32_t addr) const
{
  addr &= 0xFFFFFE;
  uint16_t value = 0;
  if (addr < kROMEnd)
    std::memcpy(&value, m_progROM + addr, 2);
  else if (InRAM(addr))
    std::memcpy(&value, m_ram + (addr - kRAMBase), 2);
  return value;
}

uint8_t CDSB2::Read8(uint32_t addr)
{
  addr &= 0xFFFFFF;
  if (addr < kROMEnd)
    return m_progROM[addr ^ 1];
  if (InRAM(addr))
    return m_ram[(addr - kRAMBase) ^ 1];
  switch (addr)
  {
  case 0xC00001: return m_cmdLatch;
  case 0xC00003:
  case 0xE80001: return 1;
  default: return 0;
  }
}

uint16_t CDSB2::Read16(uint32_t addr)
{
  return Word(addr);
}

uint32_t CDSB2::Read32(uint32_t addr)
{
  return (uint32_t(Word(addr)) << 16) | Word(addr + 2);
}

void CDSB2::Write8(uint32_t addr, uint8_t data)
{
  addr &= 0xFFFFFF;
  if (InRAM(addr))
    m_ram[(addr - kRAMBase) ^ 1] = data;
  else if (addr == 0xE00003)
    WriteCommandPort(data);
}

void CDSB2::Write16(uint32_t addr, uint16_t data)
{
  addr &= 0xFFFFFE;
  if (InRAM(addr))
    std::memcpy(m_ram + (addr - kRAMBase), &data, 2);
}

void CDSB2::Write32(uint32_t addr, uint32_t data)
{
  Write16(addr, uint16_t(data >> 16));
  Write16(addr + 2, uint16_t(data));
}

void CDSB2::Play()
{
  m_playing = true;
  PlayWindow(m_mpegStart, m_mpegEnd);
}

void CDSB2::Stop()
{
  MpegHalt();
  m_playing = false;
}

void CDSB2::WriteCommandPort(uint8_t data)
{
  switch (m_mpegState)
  {
  case 0:
    switch (data)
    {
    case 0x14: case 0x15: m_mpegState = 1; break;
    case 0x24: case 0x25: m_mpegState = 4; break;
    case 0x74: case 0x75: Play(); break;
    case 0x84: case 0x85: Stop(); break;
    case 0xA0: m_mpegState = 8; break;
    case 0xA1: m_mpegState = 9; break;
    case 0xA3: m_mpegState = 10; break;
    case 0xA4: m_mpegState = 11; break;
    case 0xA5: m_mpegState = 12; break;
    case 0xA7: m_mpegState = 13; break;
    case 0xB0: m_mpegState = 14; break;
    case 0xB1: m_mpegState = 15; break;
    case 0xB2: m_mpegState = 16; break;
    case 0xB4: m_mpegState = 17; break;
    case 0xB5: m_mpegState = 18; break;
    case 0xB6: m_mpegState = 19; break;
    default: break;
    }
    break;
  case 1:
    m_mpegStart = (m_mpegStart & 0x00FFFF) | (data << 16);
    m_mpegState = 2;
    break;
  case 2:
    m_mpegStart = (m_mpegStart & 0xFF00FF) | (data << 8);
    m_mpegState = 3;
    break;
  case 3:
    m_mpegStart = (m_mpegStart & 0xFFFF00) | data;
    m_mpegState = 0;
    if (m_playing)
      SetLoopWindow(m_mpegStart, m_mpegEnd);
    break;
  case 4:
    m_mpegEnd = (m_mpegEnd & 0x00FFFF) | (data << 16);
    m_mpegState = 5;
    break;
  case 5:
    m_mpegEnd = (m_mpegEnd & 0xFF00FF) | (data << 8);
    m_mpegState = 6;
    break;
  case 6:
    m_mpegEnd = (m_mpegEnd & 0xFFFF00) | data;
    m_stereo = 0;
    m_mpegState = 0;
    break;
  case 8:
    m_stereo = data != 0 ? 1 : 0;
    m_mpegState = 0;
    break;
  case 9:
  case 13:
    m_volume[1] = data;
    m_mpegState = 0;
    break;
  case 11:
    if (data == 0x75)
      Play();
    m_mpegState = 0;
    break;
  case 14:
  case 19:
    m_volume[0] = data;
    m_mpegState = 0;
    break;
  case 15:
    m_stereo = data != 0 ? 2 : 0;
    m_mpegState = 0;
    break;
  case 17:
    if (data == 0x96)
      Stop();
    m_mpegState = 0;
    break;
  default:  // 10, 12, 16, 18 take one byte and mean nothing
    m_mpegState = 0;
    break;
  }
}

void CDSB2::RunProcessor()
{
  Cpu68KRestoreContext(&m_m68k);
  // Each waiting command byte is latched with a level 1 interrupt and gets
  // a slice of its own.
  while (!QueueEmpty())
  {
    m_cmdLatch = PopCommand();
    Cpu68KSetIrq(1);
    m_cyclesRun += Cpu68KRun(kCommandCycles);
  }
  while (m_cyclesRun < kFrameCycles)
  {
    if (m_cyclesRun >= m_nextTimerInterrupt)
    {
      Cpu68KSetIrq(2);
      m_nextTimerInterrupt += kTimerPeriod;
    }
    m_cyclesRun += Cpu68KRun(std::max(1, std::min(m_nextTimerInterrupt, kFrameCycles) - m_cyclesRun));
  }
  // The overshoot carries into the next frame.
  m_cyclesRun -= kFrameCycles;
  m_nextTimerInterrupt -= kFrameCycles;
  Cpu68KSaveContext(&m_m68k);
}

void CDSB2::MixMusic(float *audioL, float *audioR)
{
  switch (m_stereo)
  {
  case 1: MixFrame(audioL, audioR, m_mpegL, m_mpegL, m_volume[0], m_volume[0]); break;
  case 2: MixFrame(audioL, audioR, m_mpegR, m_mpegR, m_volume[1], m_volume[1]); break;
  default: MixFrame(audioL, audioR, m_mpegL, m_mpegR, m_volume[0], m_volume[1]); break;
  }
}

void CDSB2::WriteFields(Util::CStateBlockWriter &out) const
{
  out.I32(m_cmdLatch);
  out.I32(m_mpegState);
  out.I32(m_mpegStart);
  out.I32(m_mpegEnd);
  out.I32(m_playing ? 1 : 0);
  out.U8(m_volume[0]);
  out.U8(m_volume[1]);
  out.U8(m_stereo);
}

bool CDSB2::ReadFields(Util::CStateBlockReader &in, StateLoad mode)
{
  const int32_t latch = in.I32();
  const int32_t mpegState = in.I32();
  const int32_t mpegStart = in.I32();
  const int32_t mpegEnd = in.I32();
  const int32_t playing = in.I32();
  const uint8_t volumeL = in.U8();
  const uint8_t volumeR = in.U8();
  const uint8_t stereo = in.U8();
  if (!in.Good() || !ValidOffset(mpegStart) || !ValidOffset(mpegEnd))
    return false;
  if (mode == StateLoad::Check)
    return true;

  m_cmdLatch = uint8_t(latch);
  m_mpegState = mpegState;
  m_mpegStart = mpegStart;
  m_mpegEnd = mpegEnd;
  m_playing = playing != 0;
  m_volume[0] = volumeL;
  m_volume[1] = volumeR;
  m_stereo = stereo;
  return true;
}

void CDSB2::SaveProcessor(CStateFile *state)
{
  Cpu68KRestoreContext(&m_m68k);
  Cpu68KSaveState(state, kProcessorBlockName);
}

Result CDSB2::LoadProcessor(CStateFile *state, StateLoad mode)
{
  // A check reads the block alone: the shared core's context stays installed.
  if (mode == StateLoad::Check)
    return Cpu68KLoadState(state, kProcessorBlockName, StateLoad::Check);
  Cpu68KRestoreContext(&m_m68k);
  const Result result = Cpu68KLoadState(state, kProcessorBlockName);
  Cpu68KSaveContext(&m_m68k);
  m_cyclesRun = 0;
  m_nextTimerInterrupt = kTimerPeriod;
  return result;
}

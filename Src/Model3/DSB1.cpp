// The first Digital Sound Board: a Z80 at 4 MHz with 32 KB of program ROM
// and 32 KB of RAM, which reads the command bytes from port 0xF0 and drives
// the MPEG stream through ports 0xE0-0xE9.

#include "Model3/DSB.h"

#include "Util/StateBlock.h"

namespace
{
  constexpr int kFrameCycles = 66666;  // 4 MHz / 60
  // At about 500 cycles a slice, 134 waiting commands use up a frame's 66,666; bytes beyond that
  // stay queued for the next frame.
  constexpr int kCommandCycles = 500;
  constexpr const char *kProcessorBlockName = "DSB1 Z80";
  // Start, end, play mode, loop start and end; status, a spare, volume and
  // stereo.
  constexpr uint32_t kFieldBytes = 5 * 4 + 4;

  // Status bit 1: more command bytes wait.
  constexpr uint8_t kStatusMore = 0x02;
}

int32_t Dsb1IrqAck(CZ80 *z80)
{
  (void)z80;
  return 0x38;
}

CDSB1::CDSB1(const Util::Config::Node &config)
  : CDSBBoard(config, "DSB1", kRAMBytes, kFieldBytes)
{
}

void CDSB1::InitProcessor()
{
  m_z80.Init(this, Dsb1IrqAck);
}

void CDSB1::ResetBoard()
{
  // Reading port 0xF0 changes only bit 1 of the status, so the bit 0 set here stays set while the
  // program runs.
  m_status = 1;
  m_playMode = 0;
  m_volume = 127;
  m_currentLoopStart = 0;
  m_z80.Reset();
}

uint8_t CDSB1::Read8(uint32_t addr)
{
  addr &= 0xFFFF;
  if (addr < 0x8000)
    return m_progROM[addr];
  // RAM repeats nothing: 0x8000 maps to index 0 and 0xFFFF to 0x7FFF. Write8 drops writes below
  // 0x8000, which keeps the ROM unchanged.
  return m_ram[addr & 0x7FFF];
}

void CDSB1::Write8(uint32_t addr, uint8_t data)
{
  addr &= 0xFFFF;
  if (addr >= 0x8000)
    m_ram[addr & 0x7FFF] = data;
}

uint8_t CDSB1::IORead8(uint32_t portNum)
{
  // The player counts from the start of the stream, so the start address turns its count into an
  // MPEG ROM address. With start 0x012000 and offset 0x345, the three ports return 0x01, 0x23 and
  // 0x45.
  const int32_t position = MpegStreamOffset() + m_startAddr;
  switch (portNum & 0xFF)
  {
  case 0xE2: return uint8_t(position >> 16);
  case 0xE3: return uint8_t(position >> 8);
  case 0xE4: return uint8_t(position);
  case 0xF0:
  {
    // Fetched before the empty test, so a read with nothing waiting returns the byte at the read
    // index and moves nothing. With two bytes waiting, the first read leaves status bit 1 set and
    // the second clears it.
    const uint8_t data = m_fifo[m_fifoIdxR];
    if (QueueEmpty())
      m_status &= uint8_t(~kStatusMore);
    else
    {
      PopCommand();
      m_status = QueueEmpty() ? uint8_t(m_status & ~kStatusMore) : uint8_t(m_status | kStatusMore);
    }
    // Reading the port is what drops the interrupt line that RunProcessor raised; otherwise the
    // Z80 would be interrupted again for a byte it already took.
    m_z80.SetINT(false);
    return data;
  }
  case 0xF1: return m_status;
  default: return 0;
  }
}

void CDSB1::SetLoopTo(int end)
{
  SetLoopWindow(m_loopStart, end);
}

void CDSB1::IOWrite8(uint32_t portNum, uint8_t data)
{
  switch (portNum & 0xFF)
  {
  case 0xE0:
    // Modes 1 and 2 both open the stream without a loop; looping starts once 0xE4 or 0xE7 is
    // written in a nonzero mode.
    m_playMode = data;
    if (data == 0)
      MpegHalt();
    else if (data == 1 || data == 2)
      PlayWindow(m_startAddr, m_endAddr);
    break;
  // The address builds up over three writes and takes effect only at the low byte, so 0xE4 must
  // come last: 0x12, 0x34, 0x56 give 0x123456.
  case 0xE2: m_addr1 = (m_addr1 & 0x00FFFF) | (data << 16); break;
  case 0xE3: m_addr1 = (m_addr1 & 0xFF00FF) | (data << 8); break;
  case 0xE4:
    m_addr1 = (m_addr1 & 0xFFFF00) | data;
    if (m_playMode == 0)
      m_startAddr = m_addr1;
    else
    {
      m_loopStart = m_addr1;
      // A loop end of zero counts as not set, and the loop then runs to the end of the stream.
      SetLoopTo(m_loopEnd != 0 ? m_loopEnd : m_endAddr);
    }
    break;
  case 0xE5: m_addr2 = (m_addr2 & 0x00FFFF) | (data << 16); break;
  case 0xE6: m_addr2 = (m_addr2 & 0xFF00FF) | (data << 8); break;
  case 0xE7:
    m_addr2 = (m_addr2 & 0xFFFF00) | data;
    if (m_playMode == 0)
      m_endAddr = m_addr2;
    else
    {
      m_loopEnd = m_addr2;
      SetLoopTo(m_loopEnd);
    }
    break;
  // The port takes attenuation: 0 stores 127, the loudest, and 127 stores 0.
  case 0xE8: m_volume = uint8_t(127 - data); break;
  case 0xE9: m_stereo = data; break;
  default: break;
  }
}

void CDSB1::RunProcessor()
{
  // Each waiting command byte gets an interrupt and a slice of its own.
  int budget = kFrameCycles;
  while (!QueueEmpty() && budget > 0)
  {
    // The line stays raised until the program reads port 0xF0, so a byte not read in this slice
    // gets another one. A run that makes no progress ends the loop, which could otherwise spin
    // forever.
    m_z80.SetINT(true);
    const int ran = m_z80.Run(kCommandCycles);
    if (ran <= 0)
      break;
    budget -= ran;
  }
  if (budget > 0)
    m_z80.Run(budget);
}

void CDSB1::MixMusic(float *audioL, float *audioR)
{
  const int volumeScale = int(float(m_volume) * 2.007874f) & 0xFF;  // 127 gives 255
  MixFrame(audioL, audioR, m_mpegL, m_mpegR, volumeScale, volumeScale);
}

void CDSB1::WriteFields(Util::CStateBlockWriter &out) const
{
  // The order and widths must match ReadFields and add up to kFieldBytes, 24 bytes.
  out.I32(m_startAddr);
  out.I32(m_endAddr);
  out.I32(m_playMode);
  out.I32(m_loopStart);
  out.I32(m_loopEnd);
  out.U8(m_status);
  out.U8(m_spare);
  out.U8(m_volume);
  out.U8(m_stereo);
}

bool CDSB1::ReadFields(Util::CStateBlockReader &in, StateLoad mode)
{
  const int32_t startAddr = in.I32();
  const int32_t endAddr = in.I32();
  const int32_t playMode = in.I32();
  const int32_t loopStart = in.I32();
  const int32_t loopEnd = in.I32();
  const uint8_t status = in.U8();
  const uint8_t spare = in.U8();
  const uint8_t volume = in.U8();
  const uint8_t stereo = in.U8();
  // Everything is read into locals first, so a short block or an offset beyond 24 bits leaves the
  // board as it was.
  if (!in.Good() || !ValidOffset(startAddr) || !ValidOffset(endAddr) || !ValidOffset(loopStart) ||
      !ValidOffset(loopEnd))
    return false;
  if (mode == StateLoad::Check)
    return true;

  m_startAddr = startAddr;
  m_endAddr = endAddr;
  m_playMode = playMode;
  m_loopStart = loopStart;
  m_loopEnd = loopEnd;
  m_status = status;
  m_spare = spare;
  m_volume = volume;
  m_stereo = stereo;
  return true;
}

void CDSB1::SaveProcessor(CStateFile *state)
{
  m_z80.SaveState(state, kProcessorBlockName);
}

Result CDSB1::LoadProcessor(CStateFile *state, StateLoad mode)
{
  return m_z80.LoadState(state, kProcessorBlockName, mode);
}

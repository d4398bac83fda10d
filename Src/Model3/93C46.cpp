/*
 * Runs the serial protocol one clock edge at a time. Write samples the three lines, and on a
 * rising clock with chip select high it either shifts a bit into m_inShift and lets Command test
 * it, or lets ShiftOut put the next data bit on m_do. A READ command switches from the first mode
 * to the second, and chip select going low or a Reset switches back. Read returns the data bit in
 * the second mode and the busy status in the first.
 */
#include "Model3/93C46.h"

#include "Util/Logger.h"
#include "Util/StateBlock.h"
#include "Util/StateFile.h"

namespace
{
  // 128 bytes of words, seven 32-bit fields, a flag, the address, the busy count and the lock: 166
  // bytes, in SaveState's order.
  constexpr size_t kBlockSize = 2 * C93C46::kNumWords + 7 * 4 + 1 + 4 + 4 + 1;

  // Mirrors the word so that ShiftOut can take bit 0 each time and still send the highest bit
  // first: 0x0003 becomes 0xC000.
  uint32_t Reverse16(uint16_t word)
  {
    uint32_t out = 0;
    for (int i = 0; i < 16; i++)
    {
      out = (out << 1) | (word & 1);
      word >>= 1;
    }
    return out;
  }

  constexpr const char *kCorrupt = "Unable to load EEPROM state. File is corrupt.";
}

C93C46::C93C46()
{
  Clear();
  DebugLog("Built 93C46 EEPROM\n");
}

C93C46::~C93C46()
{
  DebugLog("Destroyed 93C46 EEPROM\n");
}

void C93C46::Init()
{
}

void C93C46::Reset()
{
  m_receiving = true;
  m_outShift = 0;
  m_inShift = 0;
  m_address = 0;
  m_busy = 0;
  m_locked = true;
  m_cs = 0;
}

void C93C46::Clear()
{
  for (uint16_t &w : m_data)
    w = 0xFFFF;
}

void C93C46::Write(unsigned cs, unsigned clk, unsigned di)
{
  uint32_t prevClk = m_clk;
  m_cs = cs ? 1 : 0;
  m_clk = clk ? 1 : 0;
  m_di = di ? 1 : 0;

  // Chip select low drops a partial command or ends a read, and rearms the busy count. The lock is
  // kept, so one write enable serves many commands.
  if (!m_cs)
  {
    m_inShift = 0;
    m_receiving = true;
    m_busy = 5;
    return;
  }

  // Only a low-to-high clock change counts. m_clk was updated above even with chip select low, so
  // the next edge is judged against the true previous level.
  if (prevClk || !m_clk)
    return;

  if (m_receiving)
  {
    m_inShift = (m_inShift << 1) | m_di;
    Command();
  }
  else
    ShiftOut();
}

// Acts on the command bits received so far, when they form a command.
void C93C46::Command()
{
  uint32_t in = m_inShift;
  // The leading start bit fixes the length, so each comparison also proves that the right number
  // of bits has arrived. Zeros sent ahead of the start bit leave the register at 0 and do no harm.
  if ((in & ~0x3Fu) == 0x180)
  {
    m_address = in & 0x3F;
    m_outShift = Reverse16(m_data[m_address]);
    m_bitCount = 0;
    m_receiving = false;
    DebugLog("93C46: READ %X\n", m_address);
  }
  else if (in == 0x13)
  {
    m_locked = false;
    DebugLog("93C46: WEN\n");
  }
  else if (in == 0x10)
  {
    m_locked = true;
    DebugLog("93C46: WDS\n");
  }
  else if ((in & 0xFFC00000) == 0x1400000)
  {
    // Nine command bits sit above sixteen data bits: 0x1451234 writes 0x1234 to address 5. While
    // locked, the command is recognised but the word stays unchanged.
    uint32_t address = (in >> 16) & 0x3F;
    if (!m_locked)
      m_data[address] = uint16_t(in);
    m_do = 1;
    DebugLog("93C46: WRITE %X=%04X (lock=%d)\n", address, in & 0xFFFF, int(m_locked));
  }
  else if ((in & 0xFFF00000) == 0x1100000)
  {
    if (!m_locked)
    {
      for (uint16_t &w : m_data)
        w = uint16_t(in);
    }
    m_do = 1;
    DebugLog("93C46: WRALL %04X (lock=%d)\n", in & 0xFFFF, int(m_locked));
  }
  else if ((in & ~0x3Fu) == 0x1C0)
  {
    if (!m_locked)
      m_data[in & 0x3F] = 0xFFFF;
    m_do = 1;
    DebugLog("93C46: ERASE %X (lock=%d)\n", in & 0x3F, int(m_locked));
  }
  else if ((in & ~0xFu) == 0x120)
  {
    if (!m_locked)
    {
      Clear();
      DebugLog("93C46: ERALL (lock=%d)\n", int(m_locked));
    }
    m_do = 1;
  }
}

// One data bit out on a rising edge while reading.
void C93C46::ShiftOut()
{
  m_do = m_outShift & 1;
  m_outShift >>= 1;
  // After the sixteenth bit the next word is loaded at once, so a read can go on without a new
  // command; m_do still holds the last bit of the old word.
  if (++m_bitCount == 16)
  {
    m_address = (m_address + 1) & 0x3F;
    m_outShift = Reverse16(m_data[m_address]);
    m_bitCount = 0;
    DebugLog("93C46: Next word loaded: %X\n", m_address);
  }
}

unsigned C93C46::Read()
{
  // Each call uses up one busy answer, so polling itself moves the chip to ready. A count below 1,
  // even a negative one from a loaded block, reads as ready.
  if (m_receiving)
  {
    if (m_busy < 1)
      return 1;
    m_busy--;
    return 0;
  }
  return m_do;
}

void C93C46::SaveState(CStateFile *state) const
{
  Util::CStateBlockWriter w(kBlockSize);
  for (uint16_t word : m_data)
    w.U16(word);
  w.U32(m_cs);
  w.U32(m_clk);
  w.U32(m_di);
  w.U32(m_do);
  w.U32(m_outShift);
  w.U32(m_inShift);
  w.U32(m_bitCount);
  w.Bool(m_receiving);
  w.U32(m_address);
  w.U32(uint32_t(m_busy));
  w.Bool(m_locked);
  state->NewBlock("93C46", "Src/Model3/93C46");
  w.WriteTo(state);
}

Result C93C46::LoadState(CStateFile *state, StateLoad mode)
{
  Util::CStateBlockReader r;
  if (state->FindBlock("93C46") != OK || !r.ReadFrom(state, kBlockSize))
    return ErrorLog("%s", kCorrupt);

  // Everything is read into locals so that a rejected block, or a mere check, leaves the chip
  // untouched.
  uint16_t data[kNumWords];
  for (uint16_t &word : data)
    word = r.U16();
  uint32_t cs = r.U32(), clk = r.U32(), di = r.U32(), dout = r.U32();
  uint32_t outShift = r.U32(), inShift = r.U32(), bitCount = r.U32();
  bool receiving = r.Bool();
  uint32_t address = r.U32();
  int32_t busy = int32_t(r.U32());
  bool locked = r.Bool();

  // The address indexes the words; the lines are single bits and a word has
  // 16 bits to shift out.
  if (address >= kNumWords || cs > 1 || clk > 1 || di > 1 || dout > 1 || bitCount >= 16)
    return ErrorLog("%s", kCorrupt);
  if (mode == StateLoad::Check)
    return OK;

  for (unsigned i = 0; i < kNumWords; i++)
    m_data[i] = data[i];
  m_cs = cs;
  m_clk = clk;
  m_di = di;
  m_do = dout;
  m_outShift = outShift;
  m_inShift = inShift;
  m_bitCount = bitCount;
  m_receiving = receiving;
  m_address = address;
  m_busy = busy;
  m_locked = locked;
  return OK;
}

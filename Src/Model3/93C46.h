#ifndef INCLUDED_MODEL3_93C46_H
#define INCLUDED_MODEL3_93C46_H

// The board's 93C46 serial EEPROM (93C46.cpp): 64 words of 16 bits, read and
// written bit by bit through chip select (CS), clock (CLK) and data in (DI),
// answering on data out (DO). Commands are shifted in on rising clock edges
// with CS high, start bit first:
//   READ 110 aaaaaa, WRITE 101 aaaaaa + 16 data bits, ERASE 111 aaaaaa,
//   write enable 10011, write disable 10000, write all 10001 xxxx + 16 data
//   bits, erase all 10010 xxxx.
// A read then shifts the words out most significant bit first, running on
// into the following words and wrapping from 63 to 0. After CS goes low the
// chip reads busy for five reads. Writes need the write-enable command after
// every reset. The same "93C46" block is used in NVRAM files and save states.

#include "Util/Result.h"
#include "Util/StateLoad.h"

#include <cstdint>

class CStateFile;

class C93C46
{
public:
  static constexpr unsigned kNumWords = 64;

  C93C46();
  ~C93C46();
  C93C46(const C93C46 &) = delete;
  C93C46 &operator=(const C93C46 &) = delete;

  void Init();
  // Leaves the data, CLK, DI, DO and the bit counter as they were.
  void Reset();
  // Every word 0xFFFF (clearing NVRAM).
  void Clear();

  // Drives the three input lines (each zero or non-zero).
  void Write(unsigned cs, unsigned clk, unsigned di);
  // The data-out line, or the ready/busy status while a command is received.
  unsigned Read();

  void SaveState(CStateFile *state) const;
  Result LoadState(CStateFile *state, StateLoad mode = StateLoad::Apply);

  // A stored word (tests and debugging).
  uint16_t GetWord(unsigned address) const { return m_data[address % kNumWords]; }

private:
  void Command();
  void ShiftOut();

  uint16_t m_data[kNumWords];
  uint32_t m_cs = 0, m_clk = 0, m_di = 0;
  uint32_t m_do = 0;
  uint32_t m_outShift = 0;      // the word being read, bit-reversed: bit 0 goes out next
  uint32_t m_inShift = 0;       // command bits received since CS went low
  uint32_t m_bitCount = 0;      // bits of the current word shifted out
  bool m_receiving = true;      // receiving a command (else reading)
  uint32_t m_address = 0;       // 0 to 63
  int32_t m_busy = 0;           // reads left that answer busy
  bool m_locked = true;         // writes refused
};

#endif

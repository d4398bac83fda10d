#ifndef INCLUDED_MODEL3_SOUNDBOARD_H
#define INCLUDED_MODEL3_SOUNDBOARD_H

// The sound board: a 68000 running the game's sound program, two SCSP chips
// each with 1 MB of sound RAM, the program ROM and a banked window onto the
// sample ROM. The main board's command bytes reach the sound program through
// the first chip's MIDI-in queue (and the Digital Sound Board, when one is
// connected). Each frame renders 735 samples (1/60 s at 44.1 kHz) of four
// channels, the first chip giving the front pair and the second the rear
// pair, lets the Digital Sound Board add its music to the front pair and
// queues the frame on the host audio output.
//
// Files:
//   SoundBoard.h           this class and the 68000 callbacks
//   SoundBoard.cpp         life cycle, reset, frame, MIDI, 68000 callbacks
//   SoundBoardMemory.cpp   the 68000 memory map (the IBus operations)
//   SoundBoardState.cpp    the "Sound Board" and "Sound Board 68K" blocks
//
// Memories hold the 68000's big-endian words as host-order 16-bit words: the
// byte at 68000 address A is host byte A ^ 1. The ROM regions arrive in that
// order already.
//
// RunFrame runs on the board's thread or on the free-running sound thread;
// SendMidi on the thread that runs the PowerPC. They share only the MIDI-in
// queue, which the SCSP module guards.

#include "CPU/68K/68K.h"
#include "Util/BusInterface.h"
#include "Util/Result.h"
#include "Util/StateLoad.h"

#include <cstdint>
#include <memory>

class CDSB;
class CStateFile;
namespace Util { namespace Config { class Node; } }

class CSoundBoard : public IBus
{
public:
  static constexpr int kSamplesPerFrame = 735;
  static constexpr uint32_t kRAMSize = 0x100000;          // per chip
  static constexpr uint32_t kProgramROMWindow = 0x80000;  // 512 KB visible
  static constexpr uint32_t kSampleBankOffset = 0x800000; // bank bit 4 set

  // The configuration must outlive the board; "EmulateSound", "SoundVolume"
  // and "FlipStereo" are read every frame, the SCSP module's keys at Init.
  explicit CSoundBoard(const Util::Config::Node &config);
  ~CSoundBoard();
  CSoundBoard(const CSoundBoard &) = delete;
  CSoundBoard &operator=(const CSoundBoard &) = delete;

  // Keeps the ROM regions (512 KB program, 16 MB samples; not owned),
  // allocates the sound RAM and output buffers, sets the 68000 up with this
  // board as its bus and starts the SCSP module with both chips.
  Result Init(const uint8_t *programROM, const uint8_t *sampleROM);

  // The Digital Sound Board that receives the command bytes and mixes its
  // music into the front pair, or null. Not owned.
  void ConnectDSB(CDSB *dsb);

  // Copies the reset vectors from the program ROM into RAM 1, resets the
  // bank and the 68000, and resets the Digital Sound Board. The SCSP
  // registers keep their values.
  void Reset();

  // One frame: renders (or clears, with "EmulateSound" off), scales by
  // "SoundVolume", mixes the music and queues the frame; returns what the
  // host audio output returned. Before a successful Init it does nothing
  // and returns true.
  bool RunFrame();

  // A command byte from the main board (ignored before Init succeeded).
  void SendMidi(uint8_t data);

  void SaveState(CStateFile *state);
  Result LoadState(CStateFile *state, StateLoad mode = StateLoad::Apply);

  // The 68000's memory map (SoundBoardMemory.cpp).
  uint8_t Read8(uint32_t addr) override;
  uint16_t Read16(uint32_t addr) override;
  uint32_t Read32(uint32_t addr) override;
  void Write8(uint32_t addr, uint8_t data) override;
  void Write16(uint32_t addr, uint16_t data) override;
  void Write32(uint32_t addr, uint32_t data) override;

private:
  // The board's one allocation: the two sound RAMs and the four output
  // buffers, in this order.
  struct Memory
  {
    uint8_t ram1[kRAMSize];
    uint8_t ram2[kRAMSize];
    float frontLeft[kSamplesPerFrame];
    float frontRight[kSamplesPerFrame];
    float rearLeft[kSamplesPerFrame];
    float rearRight[kSamplesPerFrame];
  };

  void SetBank(uint8_t bank);
  // The interrupt callbacks remember the level they put on the installed
  // 68000's line; after a load that is the loaded line level.
  static void SyncIrqLevel();
  void ScaleOutput(float scale);

  const Util::Config::Node &m_config;
  CDSB *m_dsb = nullptr;
  Cpu68KContext m_m68k{};
  const uint8_t *m_programROM = nullptr;
  const uint8_t *m_sampleROM = nullptr;
  const uint8_t *m_sampleWindow = nullptr;
  std::unique_ptr<Memory> m_memory;
  uint8_t *m_ram1 = nullptr;
  uint8_t *m_ram2 = nullptr;
  uint8_t m_bank = 0;
  float *m_frontLeft = nullptr;
  float *m_frontRight = nullptr;
  float *m_rearLeft = nullptr;
  float *m_rearRight = nullptr;
  bool m_initialised = false;
};

// The callbacks the board hands to the 68000 core and the SCSP module. They
// act on the installed 68000.
//
// Runs the 68000 for a budget and returns the cycles it ran beyond it.
int SoundBoardRun68K(int cycles);
// Sets the interrupt level; a lower or equal non-zero level than the one
// raised last raises that one again, until the 68000 acknowledges it.
void SoundBoardSetIrq(int level);
// The acknowledge: clears the line, forgets the level, takes the autovector.
int SoundBoardIrqAck(int level);

#endif

#ifndef INCLUDED_SOUND_SCSPINTERNAL_H
#define INCLUDED_SOUND_SCSPINTERNAL_H

// Module state of the two SCSP chips, shared by the SCSP*.cpp files (see
// SCSP.h for which file does what). Only the SCSP sources and their tests
// include this header.

#include "Sound/SCSPDSP.h"

#include <atomic>
#include <cstdint>
#include <memory>

class CMutex;
namespace Util { namespace Config { class Node; } }

enum ScspEnvelopeState : uint8_t
{
  ScspAttack = 0,
  ScspDecay1 = 1,
  ScspDecay2 = 2,
  ScspRelease = 3
};

struct ScspSlot
{
  uint16_t regs[16] = {};         // the slot's register block, host-order words
  bool active = false;
  uint32_t sampleStart = 0;       // byte offset of the sample in the chip's RAM
  uint32_t currentAddress = 0;    // 20.12 fixed point
  uint32_t nextAddress = 0;
  uint32_t step = 0;              // 20.12 increment per output sample
  bool backwards = false;

  int32_t envVolume = 0;          // 10.16 fixed point, 0 to 0x3FF0000
  uint8_t envState = ScspAttack;
  int32_t envStep = 0;            // saved only
  int32_t attackRate = 0;
  int32_t decay1Rate = 0;
  int32_t decay2Rate = 0;
  int32_t releaseRate = 0;
  int32_t decayLevel = 0;         // 31 - DL
  bool hold = false;
  bool loopLink = false;          // saved only

  uint16_t pitchLfoPhase = 0;
  int32_t pitchLfoStep = 0;
  uint8_t pitchLfoWave = 0;       // waveform table index
  uint8_t pitchLfoScale = 0;      // scale table index
  uint16_t ampLfoPhase = 0;
  int32_t ampLfoStep = 0;
  uint8_t ampLfoWave = 0;
  uint8_t ampLfoScale = 0;

  int32_t slotNumber = 0;         // saved only
  int16_t previousSample = 0;     // saved only
};

// Slot register fields (word index, bits).
namespace ScspSlotField
{
  inline unsigned KYONB(const ScspSlot &s)  { return (s.regs[0] >> 11) & 1; }
  inline unsigned SBCTL(const ScspSlot &s)  { return (s.regs[0] >> 9) & 3; }
  inline unsigned SSCTL(const ScspSlot &s)  { return (s.regs[0] >> 7) & 3; }
  inline unsigned LPCTL(const ScspSlot &s)  { return (s.regs[0] >> 5) & 3; }
  inline unsigned PCM8B(const ScspSlot &s)  { return (s.regs[0] >> 4) & 1; }
  inline uint32_t SA(const ScspSlot &s)     { return (uint32_t(s.regs[0] & 0xF) << 16) | s.regs[1]; }
  inline uint32_t LSA(const ScspSlot &s)    { return s.regs[2]; }
  inline uint32_t LEA(const ScspSlot &s)    { return s.regs[3]; }
  inline unsigned D2R(const ScspSlot &s)    { return (s.regs[4] >> 11) & 0x1F; }
  inline unsigned D1R(const ScspSlot &s)    { return (s.regs[4] >> 6) & 0x1F; }
  inline unsigned EGHOLD(const ScspSlot &s) { return (s.regs[4] >> 5) & 1; }
  inline unsigned AR(const ScspSlot &s)     { return s.regs[4] & 0x1F; }
  inline unsigned LPSLNK(const ScspSlot &s) { return (s.regs[5] >> 14) & 1; }
  inline unsigned KRS(const ScspSlot &s)    { return (s.regs[5] >> 10) & 0xF; }
  inline unsigned DL(const ScspSlot &s)     { return (s.regs[5] >> 5) & 0x1F; }
  inline unsigned RR(const ScspSlot &s)     { return s.regs[5] & 0x1F; }
  inline unsigned STWINH(const ScspSlot &s) { return (s.regs[6] >> 9) & 1; }
  inline unsigned SDIR(const ScspSlot &s)   { return (s.regs[6] >> 8) & 1; }
  inline unsigned TL(const ScspSlot &s)     { return s.regs[6] & 0xFF; }
  inline unsigned MDL(const ScspSlot &s)    { return (s.regs[7] >> 12) & 0xF; }
  inline unsigned MDXSL(const ScspSlot &s)  { return (s.regs[7] >> 6) & 0x3F; }
  inline unsigned MDYSL(const ScspSlot &s)  { return s.regs[7] & 0x3F; }
  inline unsigned OCT(const ScspSlot &s)    { return (s.regs[8] >> 11) & 0xF; }
  inline unsigned FNS(const ScspSlot &s)    { return s.regs[8] & 0x7FF; }
  inline unsigned LFOF(const ScspSlot &s)   { return (s.regs[9] >> 10) & 0x1F; }
  inline unsigned PLFOWS(const ScspSlot &s) { return (s.regs[9] >> 8) & 3; }
  inline unsigned PLFOS(const ScspSlot &s)  { return (s.regs[9] >> 5) & 7; }
  inline unsigned ALFOWS(const ScspSlot &s) { return (s.regs[9] >> 3) & 3; }
  inline unsigned ALFOS(const ScspSlot &s)  { return s.regs[9] & 7; }
  inline unsigned ISEL(const ScspSlot &s)   { return (s.regs[10] >> 3) & 0xF; }
  inline unsigned IMXL(const ScspSlot &s)   { return s.regs[10] & 7; }
  inline unsigned DISDL(const ScspSlot &s)  { return (s.regs[11] >> 13) & 7; }
  inline unsigned DIPAN(const ScspSlot &s)  { return (s.regs[11] >> 8) & 0x1F; }
  inline unsigned EFSDL(const ScspSlot &s)  { return (s.regs[11] >> 5) & 7; }
  inline unsigned EFPAN(const ScspSlot &s)  { return s.regs[11] & 0x1F; }
}

struct ScspChip
{
  uint16_t common[24] = {};   // common registers 0x400-0x42F
  ScspSlot slots[32];
  int16_t ring[64] = {};      // slot outputs, read back for FM
  uint8_t ringPtr = 0;
  uint8_t *ram = nullptr;     // 1 MB sound RAM (not owned)
  uint32_t ramLength = 0;
  bool master = false;
  ScspDsp dsp;

  uint16_t &Common(unsigned address) { return common[(address & 0x3F) >> 1]; }
};

struct ScspTables
{
  int32_t left[65536];
  int32_t right[65536];
  int32_t envLevel[1024];
  int32_t attack[64];
  int32_t decay[64];
  int32_t lfoStep[32];
  int32_t ampWave[4][256];
  int32_t pitchWave[4][256];
  int32_t pitchScale[8][256];
  int32_t ampScale[8][256];
};

struct ScspModule
{
  ScspChip chips[2];
  bool chip2Present = false;
  bool legacyDsp = false;
  bool multiThreaded = false;
  const Util::Config::Node *config = nullptr;

  float *out[4] = {};         // front left, front right, rear left, rear right
  int sampleCount = 0;
  double clockDivisor = 76.0;
  int (*run68K)(int cycles) = nullptr;
  void (*setIrq)(int level) = nullptr;
  int overshoot = 0;
  int16_t *ringDest = nullptr;

  // MIDI queues; the MIDI-in indexes are also compared outside the lock.
  uint8_t midiIn[256] = {};
  std::atomic<uint8_t> midiInWrite{0};
  std::atomic<uint8_t> midiInRead{0};
  uint8_t midiInCount = 0;
  uint8_t midiOut[16] = {};
  uint8_t midiOutWrite = 0;   // wraps at 32
  uint8_t midiOutRead = 0;
  uint8_t midiOutCount = 0;
  std::unique_ptr<CMutex> midiMutex;

  // Timers and interrupt levels of the master chip.
  int32_t timerALevel = 0;
  int32_t timerBCLevel = 0;
  int32_t midiLevel = 0;
  int32_t timerCount[3] = {};
  int32_t timerStep[3] = {};
  uint16_t mainPending = 0;
  uint16_t mainEnable = 0;

  ScspTables tables;
};

extern ScspModule g_scsp;

// Tables (SCSP.cpp, SCSPEnvelope.cpp).
void ScspBuildLevelTables(ScspTables &tables);
void ScspBuildLfoTables(ScspTables &tables);

// Slot voice (SCSPSlot.cpp) and its envelope and LFOs (SCSPEnvelope.cpp).
uint32_t ScspPitchStep(const ScspSlot &slot);
void ScspSlotRegisterWritten(ScspChip &chip, unsigned slot, unsigned offset);
void ScspKeyOn(ScspSlot &slot);
int32_t ScspRenderSlot(ScspChip &chip, ScspSlot &slot);
int32_t ScspEnvelopeStep(ScspSlot &slot);
void ScspComputeLfo(ScspSlot &slot);

// Common registers, timers, interrupts and MIDI (SCSPCommon.cpp).
void ScspCommonRegisterWritten(ScspChip &chip, unsigned address);
void ScspCommonRegisterRead(ScspChip &chip, unsigned address);
void ScspStepTimers(int samples);
void ScspCheckInterrupts();
void ScspResetCommonState();

#endif

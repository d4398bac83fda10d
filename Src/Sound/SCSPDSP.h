#ifndef INCLUDED_SOUND_SCSPDSP_H
#define INCLUDED_SOUND_SCSPDSP_H

// Effects DSP of one SCSP chip: a program of up to 128 steps run once per
// output sample over the slots' mixer inputs, a delay-line ring buffer in the
// chip's sound RAM and sixteen effect outputs. Implemented in SCSPDSP.cpp.

#include <cstdint>

struct ScspDsp
{
  uint8_t *ram = nullptr;       // chip's sound RAM, host-order 16-bit words (not owned)
  uint32_t ramLength = 0;       // in words
  uint32_t rbp = 0;             // ring-buffer base, units of 4096 words
  uint32_t rbl = 0;             // ring-buffer length in words
  int16_t coef[64] = {};        // coefficients (13 bits in bits 3-15)
  uint16_t madrs[32] = {};      // memory address offsets
  uint16_t mpro[128 * 4] = {};  // program: four words per step
  int32_t temp[128] = {};       // temporary registers (24 bits), relative to DEC
  int32_t mems[32] = {};        // memory-read registers (24 bits)
  uint32_t dec = 0;             // ring offset, decremented after every run
  int32_t mixs[16] = {};        // mixer inputs summed by the slots
  int16_t exts[2] = {};         // external inputs
  int16_t efreg[16] = {};       // effect outputs
  bool stopped = true;
  int lastStep = 0;             // number of steps a run executes (0 to 128)
};

void ScspDspReset(ScspDsp &dsp);
void ScspDspStart(ScspDsp &dsp);
void ScspDspRun(ScspDsp &dsp);

inline void ScspDspAddInput(ScspDsp &dsp, unsigned input, int32_t value)
{
  // Two's-complement wrap: a stopped DSP never clears its inputs.
  dsp.mixs[input & 15] = int32_t(uint32_t(dsp.mixs[input & 15]) + uint32_t(value));
}

// 16-bit floating format of the delay-line memory.
uint16_t ScspDspPack(int32_t value);
int32_t ScspDspUnpack(uint16_t word);

// Register windows 0x700-0xEE3 of the chip (register address, low 16 bits).
uint16_t ScspDspRead16(const ScspDsp &dsp, uint32_t address);
void ScspDspWrite8(ScspDsp &dsp, uint32_t address, uint8_t value, bool legacy);
void ScspDspWrite16(ScspDsp &dsp, uint32_t address, uint16_t value, bool legacy);
void ScspDspWrite32(ScspDsp &dsp, uint32_t address, uint32_t value, bool legacy);

#endif

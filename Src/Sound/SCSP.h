#ifndef INCLUDED_SOUND_SCSP_H
#define INCLUDED_SOUND_SCSP_H

// The sound board's two SCSP sound chips, as one module of free functions
// over module state. Chip 1 (the master) gives the front pair and owns the
// timers, the 68000's interrupt logic and the MIDI-in queue; chip 2 gives the
// rear pair. Each chip has 32 slots, an effects DSP and a register window.
//
// Files:
//   SCSP.cpp          start-up, level/pan and envelope tables, frame render
//   SCSPRegisters.cpp register window (8, 16 and 32-bit accesses)
//   SCSPSlot.cpp      slot voice: key-on, sample fetch, FM, loops, levels
//   SCSPEnvelope.cpp  envelope generator, LFOs and the LFO tables
//   SCSPCommon.cpp    common registers, timers, interrupts, MIDI queues
//   SCSPDSP.h/.cpp    effects DSP: program run, PACK/UNPACK, its windows
//   SCSPState.cpp     the "SCSP x 2" save-state block
//   SCSPInternal.h    module state shared by these files

#include "Util/Result.h"
#include "Util/StateLoad.h"

#include <cstdint>

class CStateFile;
namespace Util { namespace Config { class Node; } }

// Starts the module: reads "MultiThreaded" and "LegacySoundDSP", clears the
// chips (two when chipCount is 2), builds the tables and creates the MIDI
// mutex. The configuration must outlive the module; "Balance" is read from it
// every frame.
Result ScspStartup(const Util::Config::Node &config, int chipCount);
void ScspShutdown();

// The chip's 1 MB sound RAM (host-order 16-bit words), chip 0 or 1.
void ScspAttachRAM(int chip, uint8_t *ram);

// Four output buffers of 'count' floats each, filled by ScspRenderFrame.
void ScspSetOutputBuffers(float *frontLeft, float *frontRight, float *rearLeft, float *rearRight, int count);

// run(cycles) runs the sound 68000 and returns the cycles it ran beyond the
// budget; setIrq(level) sets its interrupt level.
void ScspSetCallbacks(int (*run)(int cycles), void (*setIrq)(int level));

// Renders one frame of samples into the output buffers.
void ScspRenderFrame();

// Appends a command byte to the MIDI-in queue (may be called from another
// thread when "MultiThreaded" is on).
void ScspPushMidiIn(uint8_t byte);

// Register window; the address is the low 16 bits of the 68000's address.
uint8_t ScspChipRead8(int chip, uint32_t address);
uint16_t ScspChipRead16(int chip, uint32_t address);
void ScspChipWrite8(int chip, uint32_t address, uint8_t value);
void ScspChipWrite16(int chip, uint32_t address, uint16_t value);
void ScspChipWrite32(int chip, uint32_t address, uint32_t value);

// The block "SCSP x 2".
void ScspSaveBlock(CStateFile *stateFile);
Result ScspLoadBlock(CStateFile *stateFile, StateLoad mode = StateLoad::Apply);

#endif

#ifndef INCLUDED_MODEL3_IEMULATOR_H
#define INCLUDED_MODEL3_IEMULATOR_H

// The interface through which the front end drives an emulated board: set-up
// (Init, LoadGame, the attach operations, Reset), one frame at a time
// (RunFrame, or only RenderFrame while paused), save states and NVRAM, and
// the pausing of the board's own threads around everything that touches its
// state between frames. CModel3 (Model3.h) is the one implementation.

#include "Util/Result.h"

struct Game;
struct ROMSet;
class CStateFile;
class CInputs;
class COutputs;
class IRender2D;
class IRender3D;

class IEmulator
{
public:
  // Whole machine state, into and out of an open state file.
  virtual void SaveState(CStateFile *state) = 0;
  virtual Result LoadState(CStateFile *state) = 0;

  // Non-volatile memory (EEPROM and backup RAM).
  virtual void SaveNVRAM(CStateFile *nvram) = 0;
  virtual Result LoadNVRAM(CStateFile *nvram) = 0;
  virtual void ClearNVRAM() = 0;

  // One video frame; RenderFrame alone draws the last frame again.
  virtual void RunFrame() = 0;
  virtual void RenderFrame() = 0;

  virtual void Reset() = 0;

  // The loaded game (an empty record before LoadGame).
  virtual const Game &GetGame() const = 0;

  // Copies the game's ROM regions and configures the board for it; the ROM
  // set may be released afterwards.
  virtual Result LoadGame(const Game &game, const ROMSet &romSet) = 0;

  // None of the attached objects is owned. The 2D renderer is the front
  // end's CRender2D (any IRender2D serves).
  virtual void AttachRenderers(IRender2D *render2D, IRender3D *render3D) = 0;
  virtual void AttachInputs(CInputs *inputs) = 0;
  virtual void AttachOutputs(COutputs *outputs) = 0;

  // Allocates the board's memory and sets its devices up; once, before
  // LoadGame.
  virtual Result Init() = 0;

  // Stop and restart the board's threads' work between frames; true on
  // success and when no threads run.
  virtual bool PauseThreads() = 0;
  virtual bool ResumeThreads() = 0;

  virtual ~IEmulator() = default;
};

#endif

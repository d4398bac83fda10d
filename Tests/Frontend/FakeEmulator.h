/*
 * Replaces the emulated board with an object that appends the name of nearly every call to one
 * list, so that a test can check order across all kinds of calls. After that a call keeps its
 * argument, runs the test's hook or answers as the test has set. Saving and loading meet in a
 * block name, and loaded text goes into fields of its own, so a test can tell it from what was
 * written. There is no lock, so calls and checks must not overlap between threads.
 */
#ifndef INCLUDED_TESTS_FRONTEND_FAKEEMULATOR_H
#define INCLUDED_TESTS_FRONTEND_FAKEEMULATOR_H

// A board for the front-end tests: it records every IEmulator call in order,
// writes one small block of its own into save states and NVRAM files and
// reads it back, and fails Init or LoadGame when told to. Header-only.

#include "Model3/IEmulator.h"
#include "ROMs/Game.h"
#include "ROMs/ROMSet.h"
#include "Util/Logger.h"
#include "Util/StateFile.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

class FakeEmulator : public IEmulator
{
public:
  FakeEmulator() { game.name = "fakegame"; }

  // The block has to be opened before the write and must bear the name that ReadBlock searches
  // for.
  void SaveState(CStateFile *state) override
  {
    calls.push_back("SaveState");
    state->NewBlock("Fake Board", "test board");
    state->Write(stateData);
  }

  Result LoadState(CStateFile *state) override
  {
    calls.push_back("LoadState");
    return ReadBlock(state, loadedState, "Unable to load fake board state. Save state file is corrupt.");
  }

  void SaveNVRAM(CStateFile *nvram) override
  {
    calls.push_back("SaveNVRAM");
    nvram->NewBlock("Fake Board", "test board");
    nvram->Write(nvramData);
  }

  Result LoadNVRAM(CStateFile *nvram) override
  {
    calls.push_back("LoadNVRAM");
    return ReadBlock(nvram, loadedNVRAM, "Unable to load fake board NVRAM. NVRAM file is corrupt.");
  }

  void ClearNVRAM() override { calls.push_back("ClearNVRAM"); }

  // The counter goes up before the hook runs, so the hook sees 1 during the first frame.
  void RunFrame() override
  {
    calls.push_back("RunFrame");
    ++frames;
    if (onFrame)
      onFrame();
  }

  // Shares the hook with RunFrame but leaves the frame counter alone.
  void RenderFrame() override
  {
    calls.push_back("RenderFrame");
    if (onFrame)
      onFrame();
  }

  void Reset() override { calls.push_back("Reset"); }

  // Not recorded: the method is const and calls is not mutable.
  const Game &GetGame() const override { return game; }

  // The region count is stored before the refusal, so it is updated even on failure, while game
  // keeps its previous value.
  Result LoadGame(const Game &newGame, const ROMSet &romSet) override
  {
    calls.push_back("LoadGame");
    regionsLoaded = romSet.rois.size();
    if (loadGameResult != OK)
      return ErrorLog("Fake board refuses the game.");
    game = newGame;
    return OK;
  }

  void AttachRenderers(IRender2D *render2D, IRender3D *render3D) override
  {
    calls.push_back("AttachRenderers");
    attached2D = render2D;
    attached3D = render3D;
  }

  void AttachInputs(CInputs *inputs) override
  {
    calls.push_back("AttachInputs");
    attachedInputs = inputs;
  }

  void AttachOutputs(COutputs *outputs) override
  {
    calls.push_back("AttachOutputs");
    attachedOutputs = outputs;
  }

  // initResult only selects failure; the value returned then is ErrorLog's.
  Result Init() override
  {
    calls.push_back("Init");
    return initResult != OK ? ErrorLog("Fake board cannot initialize.") : OK;
  }

  bool PauseThreads() override
  {
    calls.push_back("PauseThreads");
    return true;
  }

  bool ResumeThreads() override
  {
    calls.push_back("ResumeThreads");
    return true;
  }

  // The calls from index `from` on.
  std::vector<std::string> CallsSince(size_t from) const
  {
    // Clamped, so an index past the end gives an empty list.
    return std::vector<std::string>(calls.begin() + long(std::min(from, calls.size())), calls.end());
  }

  Game game;
  std::vector<std::string> calls;
  std::string stateData = "fake state";
  std::string nvramData = "fake nvram";
  std::string loadedState;
  std::string loadedNVRAM;
  Result initResult = OK;
  Result loadGameResult = OK;
  size_t regionsLoaded = 0;
  unsigned frames = 0;
  std::function<void()> onFrame;
  IRender2D *attached2D = nullptr;
  IRender3D *attached3D = nullptr;
  CInputs *attachedInputs = nullptr;
  COutputs *attachedOutputs = nullptr;

private:
  static Result ReadBlock(CStateFile *file, std::string &into, const char *missing)
  {
    // The text is passed as an argument, so a '%' in it would not be read as a format.
    if (file->FindBlock("Fake Board") != OK)
      return ErrorLog("%s", missing);
    char buffer[4096] = {};
    // At most 4095 bytes are read; longer data is cut.
    const uint32_t n = file->Read(buffer, sizeof(buffer) - 1);
    // "fake state" with its NUL makes n 11, and 10 characters are kept. The test for 0 stops the
    // unsigned n - 1 from wrapping around.
    into.assign(buffer, n > 0 ? n - 1 : 0);  // without the NUL
    return OK;
  }
};

#endif

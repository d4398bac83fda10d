#ifndef INCLUDED_FRONTEND_STATEFILES_H
#define INCLUDED_FRONTEND_STATEFILES_H

// The running game's NVRAM file and save states (StateFiles.cpp), both
// block-structured state files (Util/StateFile.h):
//
//   NVRAM file   "NVRAM/<game>.nv", first block "Velmorante NVRAM State",
//                format version 0
//   save state   "Saves/<game>.st<slot digit>", first block
//                "Velmorante Save State", format version 3
//
// The first block's comment is "Velmorante Version 0.3a-WIP"; its data is the
// format version (32 bits, little-endian) and the game's name with its NUL.
// The board's own blocks follow. Reading checks only that the first block
// exists and that its version matches; the name is not compared, so a file of
// another game with the same version is accepted.
//
// Saving goes through a temporary file, so a save that fails keeps the old
// file. The folders are not created. No failure here ends the run: each is
// reported and the game goes on as it was.

#include "Util/Result.h"

#include <cstdint>
#include <string>

class IEmulator;

namespace Frontend
{
  inline constexpr const char kNVRAMBlockName[] = "Velmorante NVRAM State";
  inline constexpr const char kSaveStateBlockName[] = "Velmorante Save State";
  inline constexpr uint32_t kNVRAMFormatVersion = 0;
  inline constexpr uint32_t kSaveStateFormatVersion = 3;

  // The save slot, 0 to 9, initially 0. Other values are taken modulo 10.
  unsigned GetSaveSlot();
  void SetSaveSlot(unsigned slot);

  std::string NVRAMFileName(const std::string &gameName);
  std::string SaveStateFileName(const std::string &gameName, unsigned slot);

  // Loads the board's NVRAM from the game's file. A missing file is passed
  // over in silence (a game's first run); FAIL when a file exists but cannot
  // be used.
  Result LoadNVRAMFile(IEmulator &board);

  // Writes the board's NVRAM into the game's file.
  Result SaveNVRAMFile(IEmulator &board);

  // Writes the board's state into the current slot's file. The board's
  // threads must be paused.
  Result SaveSaveState(IEmulator &board);

  // Loads the board's state from the file at `path`, or from the current
  // slot's file when `path` is empty. The board's threads must be paused.
  Result LoadSaveState(IEmulator &board, const std::string &path);
}

#endif

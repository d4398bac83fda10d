/*
 * Saves and restores the board's NVRAM and full state through state files that share one layout. A
 * save creates the file with its identifying first block, adds version and game name, lets the
 * board append its own blocks and closes the file; only a successful close counts as saved. A load
 * opens the file, checks the first block and then hands it to the board. Save states use the slot
 * kept here, unless the caller of a load gives a path.
 */
#include "Frontend/StateFiles.h"

#include "Frontend/Version.h"
#include "Model3/IEmulator.h"
#include "ROMs/Game.h"
#include "Util/DataFolder.h"
#include "Util/Logger.h"
#include "Util/StateBlock.h"
#include "Util/StateFile.h"

#include <cstdio>

namespace Frontend
{
  namespace
  {
    // Shared by saving and loading, so a state just saved is the one loaded next unless the slot
    // changes or a path is given. SetSaveSlot keeps it within 0 to 9.
    unsigned s_saveSlot = 0;

    const std::string &Comment()
    {
      static const std::string comment = std::string(kProgramName) + " Version " + kVersion;
      return comment;
    }

    // The first block's data after its header.
    void WriteFirstBlockData(CStateFile &file, uint32_t version, const std::string &gameName)
    {
      // Must run right after Create, while the first block is still the current one, and before
      // the board adds its blocks. CheckFirstBlock relies on the version being the first four
      // bytes.
      Util::CStateBlockWriter w;
      w.U32(version);
      w.WriteTo(&file);
      file.Write(gameName);
    }

    // Positions the file after the first block's version and checks it.
    Result CheckFirstBlock(CStateFile &file, const std::string &path, const char *blockName, uint32_t version,
                           const char *notValidFormat)
    {
      // `notValidFormat` is a printf format and must take exactly one string, the path.
      if (file.FindBlock(blockName) != OK)
        return ErrorLog(notValidFormat, path.c_str());
      Util::CStateBlockReader r;
      // A block too short to hold four bytes is reported as incompatible, just like a different
      // version number.
      if (!r.ReadFrom(&file, 4) || r.U32() != version)
        return ErrorLog("'%s' is incompatible with this version of %s.", path.c_str(), kProgramName);
      return OK;
    }
  }

  unsigned GetSaveSlot()
  {
    return s_saveSlot;
  }

  void SetSaveSlot(unsigned slot)
  {
    // Stepping up from 9 wraps to 0, and 13 becomes 3.
    s_saveSlot = slot % 10;
  }

  std::string NVRAMFileName(const std::string &gameName)
  {
    return DataFolder::PrefixOf(DataFolder::NVRAM) + gameName + ".nv";
  }

  std::string SaveStateFileName(const std::string &gameName, unsigned slot)
  {
    // The remainder keeps the extension to one digit even for a slot that did not pass through
    // SetSaveSlot: 12 gives ".st2".
    return DataFolder::PrefixOf(DataFolder::Saves) + gameName + ".st" + std::to_string(slot % 10);
  }

  Result LoadNVRAMFile(IEmulator &board)
  {
    const std::string path = NVRAMFileName(board.GetGame().name);
    CStateFile file;
    // A game run for the first time has no file yet.
    if (file.Load(path) != OK)
      return OK;
    // The check has already logged the reason, so FAIL goes back without a second message, and the
    // board has not been touched.
    if (CheckFirstBlock(file, path, kNVRAMBlockName, kNVRAMFormatVersion,
                        "'%s' does not appear to be a valid NVRAM file.") != OK)
      return FAIL;
    board.LoadNVRAM(&file);
    file.Close();
    DebugLog("Loaded NVRAM from '%s'.\n", path.c_str());
    return OK;
  }

  Result SaveNVRAMFile(IEmulator &board)
  {
    const std::string &gameName = board.GetGame().name;
    const std::string path = NVRAMFileName(gameName);
    CStateFile file;
    // If the file cannot be created, the board is never asked for its data.
    if (file.Create(path, kNVRAMBlockName, Comment()) != OK)
      return ErrorLog("Unable to save NVRAM to '%s'. Make sure directory exists!", path.c_str());
    WriteFirstBlockData(file, kNVRAMFormatVersion, gameName);
    board.SaveNVRAM(&file);
    // The old file stays when any write failed: it is not reported as saved.
    if (file.Close() != OK)
      return ErrorLog("Unable to save NVRAM to '%s'.", path.c_str());
    DebugLog("Saved NVRAM to '%s'.\n", path.c_str());
    return OK;
  }

  Result SaveSaveState(IEmulator &board)
  {
    const std::string &gameName = board.GetGame().name;
    const std::string path = SaveStateFileName(gameName, s_saveSlot);
    CStateFile file;
    if (file.Create(path, kSaveStateBlockName, Comment()) != OK)
      return ErrorLog("Unable to save state to '%s'.", path.c_str());
    WriteFirstBlockData(file, kSaveStateFormatVersion, gameName);
    board.SaveState(&file);
    // SaveState's own call gives no result here, so a failed write comes to light when the file is
    // closed.
    if (file.Close() != OK)
      return ErrorLog("Unable to save state to '%s'.", path.c_str());
    printf("Saved state to '%s'.\n", path.c_str());
    fflush(stdout);
    DebugLog("Saved state to '%s'.\n", path.c_str());
    return OK;
  }

  Result LoadSaveState(IEmulator &board, const std::string &givenPath)
  {
    const std::string path = givenPath.empty() ? SaveStateFileName(board.GetGame().name, s_saveSlot) : givenPath;
    CStateFile file;
    // Unlike NVRAM on a first run, a missing file is an error here, because the user asked for
    // this state.
    if (file.Load(path) != OK)
      return ErrorLog("Unable to load state from '%s'.", path.c_str());
    if (CheckFirstBlock(file, path, kSaveStateBlockName, kSaveStateFormatVersion,
                        "'%s' does not appear to be a valid save state file.") != OK)
      return FAIL;
    // The board's components report what they refuse; a refused state
    // leaves the machine running as it was.
    if (board.LoadState(&file) != OK)
      return ErrorLog("Unable to load state from '%s'.", path.c_str());
    file.Close();
    printf("Loaded state from '%s'.\n", path.c_str());
    // Flushed so the message appears at once even when standard output is a pipe or a file.
    fflush(stdout);
    DebugLog("Loaded state from '%s'.\n", path.c_str());
    return OK;
  }
}

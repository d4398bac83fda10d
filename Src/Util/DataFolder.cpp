/*
 * Maps a file kind to its folder prefix; Log and Screenshots take the default, the working folder.
 */
#include "Util/DataFolder.h"

namespace DataFolder
{
  std::string PrefixOf(uint32_t kind)
  {
    switch (kind)
    {
    case Analysis: return "Analysis/";
    case Config:   return "Config/";
    case NVRAM:    return "NVRAM/";
    case Saves:    return "Saves/";
    case Assets:   return "Assets/";
    default:       return "";
    }
  }
}

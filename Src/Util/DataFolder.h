#ifndef INCLUDED_UTIL_DATAFOLDER_H
#define INCLUDED_UTIL_DATAFOLDER_H

#include <cstdint>
#include <string>

// Fixed folders, relative to the working directory, for every kind of file the
// program reads or writes on its own account. A prefix is followed directly by
// a file name; nothing is created or searched on disk.
namespace DataFolder
{
  enum Kind : uint32_t
  {
    Analysis = 0,
    Config = 1,
    Log = 2,
    NVRAM = 3,
    Saves = 4,
    Screenshots = 5,
    Assets = 6
  };

  // The folder prefix of a kind ("Config/", ...); the working folder and any
  // unknown kind give the empty string.
  std::string PrefixOf(uint32_t kind);
}

#endif

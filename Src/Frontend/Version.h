#ifndef INCLUDED_FRONTEND_VERSION_H
#define INCLUDED_FRONTEND_VERSION_H

// The program's name and version as they appear in the banner, the log and
// the first block of save-state and NVRAM files.
namespace Frontend
{
  inline constexpr const char kProgramName[] = "Velmorante";
  inline constexpr const char kVersion[] = "0.3a-WIP";
}

#endif

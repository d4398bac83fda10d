/*
 * Answers process questions through the Windows API or POSIX calls, treating unclear answers as
 * "running".
 */
#include "Util/Process.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <climits>
#include <unistd.h>
#endif

namespace Util
{
#ifdef _WIN32
  unsigned long CurrentProcessId()
  {
    return GetCurrentProcessId();
  }

  bool IsProcessRunning(unsigned long pid)
  {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    // An invalid parameter error means no such process; other errors, such as denied access, leave
    // it possible.
    if (process == nullptr)
      return GetLastError() != ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    // An exited process can still be opened while handles to it remain, so the exit code decides.
    const bool running = !GetExitCodeProcess(process, &code) || code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
  }
#else
  unsigned long CurrentProcessId()
  {
    return static_cast<unsigned long>(getpid());
  }

  bool IsProcessRunning(unsigned long pid)
  {
    // 0 and negative identifiers would address process groups.
    if (pid == 0 || pid > static_cast<unsigned long>(INT_MAX))
      return true;
    // Signal 0 delivers nothing and only checks the target.
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
  }
#endif
}

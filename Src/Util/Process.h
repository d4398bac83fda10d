#ifndef INCLUDED_UTIL_PROCESS_H
#define INCLUDED_UTIL_PROCESS_H

// The little the program asks of the operating system about processes.

namespace Util
{
  // The identifier of this process.
  unsigned long CurrentProcessId();

  // True when a process of that identifier is running, or when that cannot
  // be ruled out; false only when the system says there is no such process.
  bool IsProcessRunning(unsigned long pid);
}

#endif

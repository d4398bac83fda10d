#ifndef INCLUDED_INPUTS_WININPUTHOST_H
#define INCLUDED_INPUTS_WININPUTHOST_H

// The Windows input services of WinInputApi.h over the Windows API itself
// (Windows builds only): DirectInput 8 created through COM, RawInput and
// XInput bound at run time, the WMI device query, the registry, the thread's
// message queue and the cursor functions.
//
// Implemented in:
//   WinInputHost.cpp   libraries, COM, display, RawInput, XInput, registry,
//                      message queue, cursor, the SDL window's handle
//   WinDirectInput.cpp DirectInput 8 devices and effects, the WMI query

#include "Inputs/WinInputApi.h"

#include <memory>

namespace WinInput
{
  // The host's services for one back end; it must outlive every object it
  // hands out (the back end releases them before the host goes).
  std::unique_ptr<IWinInputHost> CreateSystemHost();
}

#endif

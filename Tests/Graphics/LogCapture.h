#ifndef INCLUDED_TESTS_GRAPHICS_LOGCAPTURE_H
#define INCLUDED_TESTS_GRAPHICS_LOGCAPTURE_H

// The graphics tests' names for the shared recording logger.

#include "Util/RecordingLogger.h"

namespace VelmoranteTest
{
  using ::CLogCapture;
  using ::CRecordingLogger;
}

#endif

// Test-only stand-in for the program's logging functions, linked only while
// the util library does not provide them: forwards to the installed logger.

#include "Util/Logger.h"

#include <utility>

namespace
{
  std::shared_ptr<CLogger> &Installed()
  {
    static std::shared_ptr<CLogger> logger;
    return logger;
  }
}

void DebugLog(const char *fmt, ...)
{
  if (auto logger = Installed())
  {
    va_list vl;
    va_start(vl, fmt);
    logger->DebugLog(fmt, vl);
    va_end(vl);
  }
}

void InfoLog(const char *fmt, ...)
{
  if (auto logger = Installed())
  {
    va_list vl;
    va_start(vl, fmt);
    logger->InfoLog(fmt, vl);
    va_end(vl);
  }
}

Result ErrorLog(const char *fmt, ...)
{
  if (auto logger = Installed())
  {
    va_list vl;
    va_start(vl, fmt);
    logger->ErrorLog(fmt, vl);
    va_end(vl);
  }
  return FAIL;
}

void SetLogger(std::shared_ptr<CLogger> logger)
{
  Installed() = std::move(logger);
}

std::shared_ptr<CLogger> GetLogger()
{
  return Installed();
}

#ifndef INCLUDED_UTIL_LOGGER_H
#define INCLUDED_UTIL_LOGGER_H

#include "Util/Result.h"

#include <cstdarg>
#include <memory>

namespace Util { namespace Config { class Node; } }

// The program-wide logger. Every component reports through the free functions
// DebugLog, InfoLog and ErrorLog below, which forward to the installed logger.
class CLogger
{
public:
  enum LogLevel : int
  {
    All = 0,
    Debug = 1,
    Info = 2,
    Error = 3
  };

  virtual void DebugLog(const char *fmt, va_list vl) = 0;
  virtual void InfoLog(const char *fmt, va_list vl) = 0;
  virtual void ErrorLog(const char *fmt, va_list vl) = 0;

protected:
  // Loggers are held and destroyed as shared pointers of their own type.
  ~CLogger() = default;
};

void DebugLog(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void InfoLog(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
Result ErrorLog(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

void SetLogger(std::shared_ptr<CLogger> logger);
std::shared_ptr<CLogger> GetLogger();

#endif

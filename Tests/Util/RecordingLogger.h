#ifndef INCLUDED_TESTS_UTIL_RECORDINGLOGGER_H
#define INCLUDED_TESTS_UTIL_RECORDINGLOGGER_H

#include "Util/Logger.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// A logger that keeps every formatted message, installed for one scope.
class CRecordingLogger : public CLogger
{
public:
  std::vector<std::string> debug, info, errors;

  void DebugLog(const char *fmt, va_list vl) override { debug.push_back(Format(fmt, vl)); }
  void InfoLog(const char *fmt, va_list vl) override { info.push_back(Format(fmt, vl)); }
  void ErrorLog(const char *fmt, va_list vl) override { errors.push_back(Format(fmt, vl)); }

private:
  static std::string Format(const char *fmt, va_list vl)
  {
    char buf[4096];
    vsnprintf(buf, sizeof(buf), fmt, vl);
    return buf;
  }
};

// Installs a recording logger and removes it again at the end of the scope.
struct ScopedRecordingLogger
{
  std::shared_ptr<CRecordingLogger> logger = std::make_shared<CRecordingLogger>();
  ScopedRecordingLogger() { SetLogger(logger); }
  ~ScopedRecordingLogger() { SetLogger(nullptr); }
  CRecordingLogger *operator->() const { return logger.get(); }
};

#endif

/*
 * Lets a test check what the code it runs has logged. CLogCapture makes a CRecordingLogger the
 * current logger for its own lifetime; each message is formatted on arrival and appended to the
 * list for its level, which the test reads through the capture. Nested captures must end in
 * reverse order, since each one puts back the logger it found.
 */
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
    // vsnprintf cuts the text to fit and ends it with a NUL, so a message longer than 4095
    // characters is kept only up to there.
    char buf[4096];
    vsnprintf(buf, sizeof(buf), fmt, vl);
    return buf;
  }
};

// Installs a recording logger for one scope and puts the previous logger back.
class CLogCapture
{
public:
  CLogCapture() : m_logger(std::make_shared<CRecordingLogger>()), m_previous(GetLogger()) { SetLogger(m_logger); }
  ~CLogCapture() { SetLogger(m_previous); }
  CLogCapture(const CLogCapture &) = delete;
  CLogCapture &operator=(const CLogCapture &) = delete;

  CRecordingLogger *operator->() const { return m_logger.get(); }
  const std::vector<std::string> &Debug() const { return m_logger->debug; }
  const std::vector<std::string> &Info() const { return m_logger->info; }
  const std::vector<std::string> &Infos() const { return m_logger->info; }
  const std::vector<std::string> &Errors() const { return m_logger->errors; }
  void Clear()
  {
    m_logger->debug.clear();
    m_logger->info.clear();
    m_logger->errors.clear();
  }

private:
  std::shared_ptr<CRecordingLogger> m_logger;
  std::shared_ptr<CLogger> m_previous;
};

using ScopedRecordingLogger = CLogCapture;

#endif

#ifndef INCLUDED_TESTS_GRAPHICS_LOGCAPTURE_H
#define INCLUDED_TESTS_GRAPHICS_LOGCAPTURE_H

// Installs a logger that records every message for the lifetime of the object
// and puts the previous logger back afterwards.

#include "Util/Logger.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace VelmoranteTest
{
  class CRecordingLogger : public CLogger
  {
  public:
    void DebugLog(const char *fmt, va_list vl) override { debug.push_back(Format(fmt, vl)); }
    void InfoLog(const char *fmt, va_list vl) override { info.push_back(Format(fmt, vl)); }
    void ErrorLog(const char *fmt, va_list vl) override { errors.push_back(Format(fmt, vl)); }

    std::vector<std::string> debug;
    std::vector<std::string> info;
    std::vector<std::string> errors;

  private:
    static std::string Format(const char *fmt, va_list vl)
    {
      char buffer[4096];
      std::vsnprintf(buffer, sizeof(buffer), fmt, vl);
      return buffer;
    }
  };

  class CLogCapture
  {
  public:
    CLogCapture()
      : m_previous(GetLogger()), m_logger(std::make_shared<CRecordingLogger>())
    {
      SetLogger(m_logger);
    }
    ~CLogCapture()
    {
      SetLogger(m_previous);
    }
    CLogCapture(const CLogCapture &) = delete;
    CLogCapture &operator=(const CLogCapture &) = delete;

    const std::vector<std::string> &Errors() const { return m_logger->errors; }
    const std::vector<std::string> &Infos() const { return m_logger->info; }

  private:
    std::shared_ptr<CLogger> m_previous;
    std::shared_ptr<CRecordingLogger> m_logger;
  };
}

#endif

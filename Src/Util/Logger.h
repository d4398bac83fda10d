#ifndef INCLUDED_UTIL_LOGGER_H
#define INCLUDED_UTIL_LOGGER_H

// The program-wide logger. Every component reports through the free functions
// DebugLog, InfoLog and ErrorLog below, which forward to the installed logger.
//
// Logger.cpp implements the free functions and the loggers; LoggerFactory.cpp
// builds a logger from a configuration node (CreateLogger, GetLogLevel).

#include "Util/Result.h"

#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Util { namespace Config { class Node; } }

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

// Writes to log files and to standard output and/or standard error. All sinks
// are written under one mutex, so lines from several threads never interleave.
// Log files are truncated when the logger is made and reopened in append mode
// after every information and error message, which flushes them.
class CFileLogger : public CLogger
{
public:
  CFileLogger(LogLevel level, std::vector<std::string> filenames);
  CFileLogger(LogLevel level, std::vector<std::string> filenames, std::vector<FILE *> systemStreams);
  ~CFileLogger();

  void DebugLog(const char *fmt, va_list vl) override;
  void InfoLog(const char *fmt, va_list vl) override;
  void ErrorLog(const char *fmt, va_list vl) override;

  LogLevel GetLevel() const { return m_logLevel; }
  const std::vector<std::string> &GetFileNames() const { return m_logFilenames; }
  const std::vector<FILE *> &GetStreamSinks() const { return m_systemStreams; }

private:
  enum class OpenMode { Truncate, Append };

  void ReopenFiles(OpenMode mode);
  void WriteLine(const char *line, bool reopen);

  std::mutex m_mtx;
  LogLevel m_logLevel;
  std::vector<std::string> m_logFilenames;
  std::vector<std::ofstream> m_logFiles;
  std::vector<FILE *> m_systemStreams;  // not owned, never closed
};

// Writes to the system's log: the debugger output (OutputDebugStringA) on
// Windows, syslog(3) elsewhere; the message is never used as a format.
class CSystemLogger : public CLogger
{
public:
  explicit CSystemLogger(LogLevel level);

  void DebugLog(const char *fmt, va_list vl) override;
  void InfoLog(const char *fmt, va_list vl) override;
  void ErrorLog(const char *fmt, va_list vl) override;

  LogLevel GetLevel() const { return m_logLevel; }

private:
  LogLevel m_logLevel;
};

// Prints only errors, on standard error as "Error: %s\n". Used while the
// command line is parsed and as the first sink of every created logger.
class CConsoleErrorLogger : public CLogger
{
public:
  void DebugLog(const char *fmt, va_list vl) override;
  void InfoLog(const char *fmt, va_list vl) override;
  void ErrorLog(const char *fmt, va_list vl) override;
};

// Forwards every message to each of its loggers in order; each one receives
// its own copy of the argument list.
class CMultiLogger : public CLogger
{
public:
  explicit CMultiLogger(std::vector<std::shared_ptr<CLogger>> loggers);

  void DebugLog(const char *fmt, va_list vl) override;
  void InfoLog(const char *fmt, va_list vl) override;
  void ErrorLog(const char *fmt, va_list vl) override;

  const std::vector<std::shared_ptr<CLogger>> &GetLoggers() const { return m_loggers; }

private:
  std::vector<std::shared_ptr<CLogger>> m_loggers;
};

void DebugLog(const char *fmt, ...) __attribute__((format(gnu_printf, 1, 2)));
void InfoLog(const char *fmt, ...) __attribute__((format(gnu_printf, 1, 2)));
Result ErrorLog(const char *fmt, ...) __attribute__((format(gnu_printf, 1, 2)));

void SetLogger(std::shared_ptr<CLogger> logger);
std::shared_ptr<CLogger> GetLogger();

// Reads "LogLevel" ("all", "debug", "info", "error" in any case; "info" when
// the node or its value is missing). The first member is true on failure,
// after "Invalid log level: %s" went through ErrorLog.
std::pair<bool, CLogger::LogLevel> GetLogLevel(const Util::Config::Node &config);

// A CMultiLogger from "LogLevel" and "LogOutput" (a comma-separated list of
// "stdout", "stderr", "syslog" and file names): the console error logger,
// then a file logger for the files and standard streams, then the system
// logger. Empty when the level is invalid.
std::shared_ptr<CLogger> CreateLogger(const Util::Config::Node &config);

#endif

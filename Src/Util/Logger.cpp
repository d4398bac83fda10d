#include "Util/Logger.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <syslog.h>
#endif

namespace
{
  constexpr size_t kBufferSize = 4096;

  // The installed logger. Set only by main before other threads exist, so the
  // free functions read it without a lock.
  std::shared_ptr<CLogger> s_logger;

  // The three operations: the level each belongs to and its line form,
  // "[Debug] %s", "[Info]  %s\n" and "[Error] %s\n", as the text before and
  // after the message.
  struct Prefix
  {
    CLogger::LogLevel level;
    const char *before;
    const char *after;
  };
  constexpr Prefix kDebugPrefix = { CLogger::Debug, "[Debug] ", "" };
  constexpr Prefix kInfoPrefix = { CLogger::Info, "[Info]  ", "\n" };
  constexpr Prefix kErrorPrefix = { CLogger::Error, "[Error] ", "\n" };

  // Appends text to line at *length, never beyond the buffer's last byte.
  void Append(char (&line)[kBufferSize], size_t *length, const char *text)
  {
    while (*text && *length < kBufferSize - 1)
      line[(*length)++] = *text++;
    line[*length] = '\0';
  }

  // False when a logger set to `threshold` drops the operation's messages.
  // Otherwise formats the message into a 4096-byte buffer, then the message
  // with its prefix into the line; text beyond either buffer is cut.
  bool FormatLine(char (&line)[kBufferSize], CLogger::LogLevel threshold, const Prefix &prefix, const char *fmt,
                  va_list vl)
  {
    if (threshold > prefix.level)
      return false;
    char message[kBufferSize];
    vsnprintf(message, sizeof(message), fmt, vl);
    size_t length = 0;
    line[0] = '\0';
    Append(line, &length, prefix.before);
    Append(line, &length, message);
    Append(line, &length, prefix.after);
    return true;
  }

  // Hands the message to each logger in turn, each with its own copy of the
  // argument list.
  void ForwardToEach(const std::vector<std::shared_ptr<CLogger>> &loggers,
                     void (CLogger::*log)(const char *, va_list), const char *fmt, va_list vl)
  {
    for (const auto &logger : loggers)
    {
      va_list copy;
      va_copy(copy, vl);
      ((*logger).*log)(fmt, copy);
      va_end(copy);
    }
  }

  // The system sink: the debugger output on Windows, syslog elsewhere (the
  // line is always an argument, never the format).
  enum class SystemPriority { Debug, Info, Error };
  void WriteSystemLine(SystemPriority priority, const char *line)
  {
#ifdef _WIN32
    (void)priority;
    OutputDebugStringA(line);
#else
    static constexpr int kPriorities[] = { LOG_DEBUG, LOG_INFO, LOG_ERR };
    syslog(kPriorities[static_cast<int>(priority)], "%s", line);
#endif
  }
}

//
// Free functions
//

void DebugLog(const char *fmt, ...)
{
  CLogger *logger = s_logger.get();
  if (!logger)
    return;
  va_list vl;
  va_start(vl, fmt);
  logger->DebugLog(fmt, vl);
  va_end(vl);
}

void InfoLog(const char *fmt, ...)
{
  CLogger *logger = s_logger.get();
  if (!logger)
    return;
  va_list vl;
  va_start(vl, fmt);
  logger->InfoLog(fmt, vl);
  va_end(vl);
}

Result ErrorLog(const char *fmt, ...)
{
  CLogger *logger = s_logger.get();
  if (logger)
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
  s_logger = std::move(logger);
}

std::shared_ptr<CLogger> GetLogger()
{
  return s_logger;
}

//
// CFileLogger
//

CFileLogger::CFileLogger(LogLevel level, std::vector<std::string> filenames)
  : CFileLogger(level, std::move(filenames), {})
{
}

CFileLogger::CFileLogger(LogLevel level, std::vector<std::string> filenames, std::vector<FILE *> systemStreams)
  : m_logLevel(level),
    m_logFilenames(std::move(filenames)),
    m_systemStreams(std::move(systemStreams))
{
  ReopenFiles(OpenMode::Truncate);
}

CFileLogger::~CFileLogger()
{
  for (auto &file : m_logFiles)
    file.close();
}

void CFileLogger::ReopenFiles(OpenMode mode)
{
  for (auto &file : m_logFiles)
    file.close();
  m_logFiles.clear();
  // Binary: the log holds the lines' bytes as formatted, with the same line
  // ends on every platform.
  const auto flags = std::ios::out | std::ios::binary | (mode == OpenMode::Truncate ? std::ios::trunc : std::ios::app);
  for (const auto &name : m_logFilenames)
  {
    std::ofstream file(name, flags);
    if (file.is_open() && file.good())
      m_logFiles.push_back(std::move(file));
  }
}

void CFileLogger::WriteLine(const char *line, bool reopen)
{
  std::lock_guard<std::mutex> lock(m_mtx);
  for (auto &file : m_logFiles)
    file << line;
  for (FILE *stream : m_systemStreams)
    fputs(line, stream);
  if (reopen)
    ReopenFiles(OpenMode::Append);
}

void CFileLogger::DebugLog(const char *fmt, va_list vl)
{
  char line[kBufferSize];
  if (FormatLine(line, m_logLevel, kDebugPrefix, fmt, vl))
    WriteLine(line, false);
}

void CFileLogger::InfoLog(const char *fmt, va_list vl)
{
  char line[kBufferSize];
  if (FormatLine(line, m_logLevel, kInfoPrefix, fmt, vl))
    WriteLine(line, true);
}

void CFileLogger::ErrorLog(const char *fmt, va_list vl)
{
  char line[kBufferSize];
  if (FormatLine(line, m_logLevel, kErrorPrefix, fmt, vl))
    WriteLine(line, true);
}

//
// CSystemLogger
//

CSystemLogger::CSystemLogger(LogLevel level)
  : m_logLevel(level)
{
}

void CSystemLogger::DebugLog(const char *fmt, va_list vl)
{
  char line[kBufferSize];
  if (FormatLine(line, m_logLevel, kDebugPrefix, fmt, vl))
    WriteSystemLine(SystemPriority::Debug, line);
}

void CSystemLogger::InfoLog(const char *fmt, va_list vl)
{
  char line[kBufferSize];
  if (FormatLine(line, m_logLevel, kInfoPrefix, fmt, vl))
    WriteSystemLine(SystemPriority::Info, line);
}

void CSystemLogger::ErrorLog(const char *fmt, va_list vl)
{
  char line[kBufferSize];
  if (FormatLine(line, m_logLevel, kErrorPrefix, fmt, vl))
    WriteSystemLine(SystemPriority::Error, line);
}

//
// CConsoleErrorLogger
//

void CConsoleErrorLogger::DebugLog(const char *, va_list)
{
}

void CConsoleErrorLogger::InfoLog(const char *, va_list)
{
}

void CConsoleErrorLogger::ErrorLog(const char *fmt, va_list vl)
{
  char message[kBufferSize];
  vsnprintf(message, sizeof(message), fmt, vl);
  fprintf(stderr, "Error: %s\n", message);
}

//
// CMultiLogger
//

CMultiLogger::CMultiLogger(std::vector<std::shared_ptr<CLogger>> loggers)
  : m_loggers(std::move(loggers))
{
}

void CMultiLogger::DebugLog(const char *fmt, va_list vl)
{
  ForwardToEach(m_loggers, &CLogger::DebugLog, fmt, vl);
}

void CMultiLogger::InfoLog(const char *fmt, va_list vl)
{
  ForwardToEach(m_loggers, &CLogger::InfoLog, fmt, vl);
}

void CMultiLogger::ErrorLog(const char *fmt, va_list vl)
{
  ForwardToEach(m_loggers, &CLogger::ErrorLog, fmt, vl);
}

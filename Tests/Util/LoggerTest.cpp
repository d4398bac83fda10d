/*
 * Drives the loggers end to end and compares the exact bytes that reach standard output, standard
 * error and log files. The first group builds loggers directly and checks levels, prefixes,
 * truncation, reopening, threads and fan-out to several sinks; the LoggerFactory group builds them
 * from configuration nodes. The free functions DebugLog, InfoLog and ErrorLog go through one
 * globally installed logger, so tests that install one must clear it again, which LoggerReset does
 * on scope exit.
 */
#include "Util/Logger.h"
#include "Util/NewConfig.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <thread>

using TestSupport::CaptureFd;
using TestSupport::ReadFile;
using TestSupport::TempDir;

namespace
{
  // Calls a logger's operations through a variadic front, as the free
  // functions do.
  void Debug(CLogger &logger, const char *fmt, ...)
  {
    // The list must be started and ended in this same function; the logger only consumes it in
    // between.
    va_list vl;
    va_start(vl, fmt);
    logger.DebugLog(fmt, vl);
    va_end(vl);
  }
  void Info(CLogger &logger, const char *fmt, ...)
  {
    va_list vl;
    va_start(vl, fmt);
    logger.InfoLog(fmt, vl);
    va_end(vl);
  }
  void Error(CLogger &logger, const char *fmt, ...)
  {
    va_list vl;
    va_start(vl, fmt);
    logger.ErrorLog(fmt, vl);
    va_end(vl);
  }

  // Restores "no logger installed" after a test that installs one.
  struct LoggerReset
  {
    // Being a destructor, this also runs when a failed ASSERT leaves the test early, so the next
    // test doesn't inherit the logger.
    ~LoggerReset() { SetLogger(nullptr); }
  };
}

TEST(Logger, ExactBytesOnAllSinks)
{
  TempDir dir;
  const std::string logPath = dir.Path("out.log");
  TestSupport::WriteFile(logPath, "old contents\n");
  LoggerReset reset;
  std::string out, err;
  {
    // Descriptors 1 and 2 are standard output and standard error. The text is fetched inside this
    // block, while the captures still exist.
    CaptureFd captureOut(1), captureErr(2);
    auto file = std::make_shared<CFileLogger>(CLogger::Debug, std::vector<std::string>{ logPath },
                                              std::vector<FILE *>{ stdout, stderr });
    EXPECT_EQ("", ReadFile(logPath));  // truncated on construction
    // Order matters: the console logger comes first, so on standard error its "Error: " line
    // precedes the file logger's "[Error]" line.
    SetLogger(std::make_shared<CMultiLogger>(std::vector<std::shared_ptr<CLogger>>{
      std::make_shared<CConsoleErrorLogger>(), file }));
    // Debug text brings its own line feed; info and error lines get one appended.
    DebugLog("Built %s\n", "Real3D");
    InfoLog("value %d", 42);
    EXPECT_EQ(FAIL, ErrorLog("bad %s", "thing"));
    out = captureOut.Text();
    err = captureErr.Text();
  }
  EXPECT_EQ("[Debug] Built Real3D\n[Info]  value 42\n[Error] bad thing\n", out);
  // The error appears twice because both loggers write to standard error, each in its own format.
  EXPECT_EQ("[Debug] Built Real3D\n[Info]  value 42\nError: bad thing\n[Error] bad thing\n", err);
  EXPECT_EQ("[Debug] Built Real3D\n[Info]  value 42\n[Error] bad thing\n", ReadFile(logPath));
}

TEST(Logger, LevelsAndPrefixes)
{
  // Level, then whether debug, info and error lines are written.
  const struct { CLogger::LogLevel level; bool debug, info, error; } cases[] = {
    { CLogger::All, true, true, true },
    { CLogger::Debug, true, true, true },
    { CLogger::Info, false, true, true },
    { CLogger::Error, false, false, true },
  };
  for (const auto &c : cases)
  {
    TempDir dir;
    const std::string path = dir.Path("level.log");
    {
      CFileLogger logger(c.level, { path });
      Debug(logger, "d");  // no line feed of its own: runs into the next line
      Info(logger, "i");
      Error(logger, "e%c", '!');
    }
    // Error lines pass at each level, so that part is unconditional. At level All the file holds
    // "[Debug] d[Info]  i" on one line, then "[Error] e!"; at level Error only the last line
    // remains.
    std::string expected = std::string(c.debug ? "[Debug] d" : "") + (c.info ? "[Info]  i\n" : "") + "[Error] e!\n";
    EXPECT_EQ(expected, ReadFile(path)) << "level " << c.level;
  }
}

TEST(Logger, ConsoleErrorLoggerAndNoLogger)
{
  LoggerReset reset;
  // The reset acts only at the end of the test, so the starting state is set explicitly here.
  SetLogger(nullptr);
  EXPECT_EQ(nullptr, GetLogger());
  std::string err;
  {
    CaptureFd capture(2);
    // With no logger installed the message vanishes, yet FAIL is still returned, so callers can
    // return the result of ErrorLog in either case.
    EXPECT_EQ(FAIL, ErrorLog("dropped %d", 1));
    SetLogger(std::make_shared<CConsoleErrorLogger>());
    EXPECT_NE(nullptr, GetLogger());
    DebugLog("not shown\n");
    InfoLog("not shown");
    EXPECT_EQ(FAIL, ErrorLog("Invalid log level: %s", " debug"));
    err = capture.Text();
  }
  EXPECT_EQ("Error: Invalid log level:  debug\n", err);
}

TEST(Logger, OutsideTextIsNeverAFormat)
{
  TempDir dir;
  const std::string path = dir.Path("args.log");
  {
    CFileLogger logger(CLogger::All, { path });
    // The percent signs arrive as an argument and must come out unchanged. If the finished text
    // were used as a format again, %s and %n would read and write through arguments that don't
    // exist.
    Info(logger, "Loading '%s'", "rom%s%n%x.zip");
  }
  EXPECT_EQ("[Info]  Loading 'rom%s%n%x.zip'\n", ReadFile(path));
}

TEST(Logger, LongMessagesAreCutAtTheBuffer)
{
  TempDir dir;
  const std::string path = dir.Path("long.log");
  const std::string longText(10000, 'x');
  {
    CFileLogger logger(CLogger::All, { path });
    Info(logger, "%s", longText.c_str());
    Debug(logger, "%s", longText.c_str());
  }
  // A line is cut to 4095 characters including its prefix of 8, which leaves 4087 of the 10000.
  // The cut also takes the info line's line feed, so the debug line follows directly.
  std::string info = "[Info]  " + std::string(4095 - 8, 'x');
  std::string debug = "[Debug] " + std::string(4095 - 8, 'x');
  EXPECT_EQ(info + debug, ReadFile(path));
}

TEST(Logger, MultiLoggerGivesEachSinkItsOwnArguments)
{
  TempDir dir;
  const std::string a = dir.Path("a.log"), b = dir.Path("b.log"), c = dir.Path("c.log");
  {
    // A va_list can be walked only once, so each sink needs its own copy. With a shared one, the
    // second file would get wrong values for the mixed string, integer and floating-point
    // arguments below. The third sink shows that levels are applied per sink.
    CMultiLogger multi({ std::make_shared<CFileLogger>(CLogger::All, std::vector<std::string>{ a }),
                         std::make_shared<CFileLogger>(CLogger::All, std::vector<std::string>{ b }),
                         std::make_shared<CFileLogger>(CLogger::Error, std::vector<std::string>{ c }) });
    Info(multi, "%s %d %s %.1f", "one", 2, "three", 4.0);
    Error(multi, "%s|%s", "x", "y");
  }
  EXPECT_EQ("[Info]  one 2 three 4.0\n[Error] x|y\n", ReadFile(a));
  EXPECT_EQ(ReadFile(a), ReadFile(b));
  EXPECT_EQ("[Error] x|y\n", ReadFile(c));
}

TEST(Logger, UnopenableFileIsRetriedAtTheNextReopen)
{
  TempDir dir;
  // The folder "sub" doesn't exist yet, so this file can't be opened at first; the other sink must
  // keep working meanwhile.
  const std::string later = dir.Path("sub/late.log");
  const std::string good = dir.Path("good.log");
  CFileLogger logger(CLogger::All, { later, good });
  Info(logger, "first");
  std::filesystem::create_directory(dir.Path("sub"));
  Info(logger, "second");  // the reopen after this line finds the folder
  Info(logger, "third");
  // The good file keeps all three lines, so a reopen must append and not truncate. The late file
  // has only the third, since the second was written before the reopen that found the folder.
  EXPECT_EQ("[Info]  first\n[Info]  second\n[Info]  third\n", ReadFile(good));
  EXPECT_EQ("[Info]  third\n", ReadFile(later));
}

TEST(Logger, LinesFromSeveralThreadsDoNotInterleave)
{
  TempDir dir;
  const std::string path = dir.Path("threads.log");
  constexpr int kThreads = 4, kLines = 200;
  {
    CFileLogger logger(CLogger::All, { path });
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&logger, t] {
        for (int i = 0; i < kLines; ++i)
          Debug(logger, "thread %d line %d %s\n", t, i, "payload-payload-payload");
      });
    // The threads hold a reference to the logger, so they must finish before this block destroys
    // it.
    for (auto &thread : threads)
      thread.join();
  }
  std::istringstream lines(ReadFile(path));
  std::string line;
  int count = 0;
  while (std::getline(lines, line))
  {
    ++count;
    // rfind with position 0 tests whether the line starts with the prefix. Mixed lines would break
    // this check, the payload check or the total of 800.
    EXPECT_EQ(0u, line.rfind("[Debug] thread ", 0)) << line;
    EXPECT_NE(std::string::npos, line.find(" payload-payload-payload")) << line;
  }
  EXPECT_EQ(kThreads * kLines, count);
}

TEST(LoggerFactory, LogLevels)
{
  // Value of "LogLevel" (nullptr: no value; "-": no node), failure, level.
  const struct { const char *value; bool failed; CLogger::LogLevel level; } cases[] = {
    { "debug", false, CLogger::Debug }, { "DEBUG", false, CLogger::Debug }, { "Info", false, CLogger::Info },
    { "error", false, CLogger::Error }, { "ALL", false, CLogger::All }, { nullptr, false, CLogger::Info },
    { "-", false, CLogger::Info }, { " debug", true, CLogger::Info }, { "debug ", true, CLogger::Info },
    { "", true, CLogger::Info }, { "verbose", true, CLogger::Info },
  };
  LoggerReset reset;
  for (const auto &c : cases)
  {
    // Three states are told apart: no node and a node without a value both fall back to Info,
    // while an empty string is a value and is rejected.
    Util::Config::Node config("CommandLine");
    if (!c.value)
      config.Add("LogLevel");
    else if (std::string(c.value) != "-")
      config.Set("LogLevel", c.value);
    std::string err;
    std::pair<bool, CLogger::LogLevel> result;
    std::shared_ptr<CLogger> created;
    {
      CaptureFd capture(2);
      // Installed again for each case so that the complaint about a bad level has somewhere to go.
      SetLogger(std::make_shared<CConsoleErrorLogger>());
      result = GetLogLevel(config);
      created = CreateLogger(config);
      err = capture.Text();
    }
    EXPECT_EQ(c.failed, result.first) << (c.value ? c.value : "<none>");
    if (!c.failed)
    {
      // The level is compared only on success; in the failing rows it is just a filler.
      EXPECT_EQ(c.level, result.second);
      EXPECT_NE(nullptr, created);
      EXPECT_EQ("", err);
    }
    else
    {
      EXPECT_EQ(nullptr, created);
      std::string word = c.value;
      for (char &ch : word)
        ch = char(tolower(ch));
      // The message appears twice, once from GetLogLevel and once from CreateLogger. Blanks aren't
      // trimmed from the level, so " debug" shows two blanks after the colon.
      EXPECT_EQ("Error: Invalid log level: " + word + "\nError: Invalid log level: " + word + "\n", err);
    }
  }
}

TEST(LoggerFactory, SinksFromLogOutput)
{
  TempDir dir;
  const std::string file = dir.Path("Mixed.Log");
  const std::string other = dir.Path("a.log");
  // Entries are trimmed, empty ones skipped and duplicates merged. Stream names and "syslog" match
  // in any case; other entries are file names. Streams come out as stdout then stderr whatever the
  // order given, and "Mixed.Log" sorts before "a.log" because 'M' is 0x4D and 'a' is 0x61.
  const struct {
    std::optional<std::string> outputs;  // nullopt: no "LogOutput" node
    std::vector<FILE *> streams;
    std::vector<std::string> files;
    bool fileLogger, syslog;
  } cases[] = {
    { std::nullopt, {}, {}, false, false },
    { "", {}, {}, false, false },
    { " , ,", {}, {}, false, false },
    { "stdout, STDERR ," + file + ",," + file, { stdout, stderr }, { file }, true, false },
    { "stderr,stdout", { stdout, stderr }, {}, true, false },
    { other + "," + file + ", SysLog ", {}, { file, other }, true, true },  // file names sorted byte-wise
    { "syslog", {}, {}, false, true },
  };
  for (const auto &c : cases)
  {
    Util::Config::Node config("CommandLine");
    config.Set("LogLevel", "error");
    if (c.outputs)
      config.Set("LogOutput", *c.outputs);
    const std::string what = c.outputs.value_or("<no node>");
    auto logger = std::dynamic_pointer_cast<CMultiLogger>(CreateLogger(config));
    ASSERT_NE(nullptr, logger) << what;
    const auto &loggers = logger->GetLoggers();
    // The console error logger is always first, then the file logger if any stream or file was
    // named, then the system logger. For "syslog" alone that makes 1 + 0 + 1 = 2.
    ASSERT_EQ(1u + c.fileLogger + c.syslog, loggers.size()) << what;
    EXPECT_NE(nullptr, dynamic_cast<CConsoleErrorLogger *>(loggers[0].get()));
    if (c.fileLogger)
    {
      auto *fileLogger = dynamic_cast<CFileLogger *>(loggers[1].get());
      ASSERT_NE(nullptr, fileLogger) << what;
      EXPECT_EQ(c.streams, fileLogger->GetStreamSinks()) << what;
      EXPECT_EQ(c.files, fileLogger->GetFileNames()) << what;
      EXPECT_EQ(CLogger::Error, fileLogger->GetLevel());
    }
    if (c.syslog)
    {
      // Taken from the back, because its index depends on whether a file logger precedes it.
      auto *system = dynamic_cast<CSystemLogger *>(loggers.back().get());
      ASSERT_NE(nullptr, system) << what;
      EXPECT_EQ(CLogger::Error, system->GetLevel());
    }
    // Limited to the rows with no further sink, so nothing is sent to the system log here.
    if (!c.fileLogger && !c.syslog)
    {
      // Only errors are printed, through "Error: %s\n" on standard error.
      LoggerReset reset;
      std::string out, err;
      {
        CaptureFd captureOut(1), captureErr(2);
        SetLogger(logger);
        DebugLog("d\n");
        InfoLog("i");
        ErrorLog("e %d", 1);
        out = captureOut.Text();
        err = captureErr.Text();
      }
      EXPECT_EQ("", out) << what;
      EXPECT_EQ("Error: e 1\n", err) << what;
    }
  }
  EXPECT_TRUE(std::filesystem::exists(file));  // opened with its case kept
}

TEST(LoggerFactory, ExactBytesAtLevelDebug)
{
  TempDir dir;
  const std::string logPath = dir.Path("Velmorante.log");
  TestSupport::WriteFile(logPath, "previous run\n");
  Util::Config::Node config("CommandLine");
  config.Set("LogLevel", "debug");
  config.Set("LogOutput", "stdout,stderr," + logPath);
  LoggerReset reset;
  std::string out, err;
  {
    CaptureFd captureOut(1), captureErr(2);
    SetLogger(CreateLogger(config));
    // Creating the logger already empties the file, before any message is logged.
    EXPECT_EQ("", ReadFile(logPath));
    DebugLog("Built %s\n", "Real3D");
    InfoLog("Loaded %d ROMs", 7);
    EXPECT_EQ(FAIL, ErrorLog("Unable to open '%s'.", "x.zip"));
    out = captureOut.Text();
    err = captureErr.Text();
    // Drops the logger while both captures are still active; the reset outside covers an early
    // exit from the block.
    SetLogger(nullptr);
  }
  EXPECT_EQ("[Debug] Built Real3D\n[Info]  Loaded 7 ROMs\n[Error] Unable to open 'x.zip'.\n", out);
  // Same order as with hand-built loggers: the factory puts the console error logger ahead of the
  // file logger.
  EXPECT_EQ("[Debug] Built Real3D\n[Info]  Loaded 7 ROMs\nError: Unable to open 'x.zip'.\n"
            "[Error] Unable to open 'x.zip'.\n", err);
  EXPECT_EQ("[Debug] Built Real3D\n[Info]  Loaded 7 ROMs\n[Error] Unable to open 'x.zip'.\n", ReadFile(logPath));
}

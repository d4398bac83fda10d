#include "Util/Logger.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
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
    CaptureFd captureOut(1), captureErr(2);
    auto file = std::make_shared<CFileLogger>(CLogger::Debug, std::vector<std::string>{ logPath },
                                              std::vector<FILE *>{ stdout, stderr });
    EXPECT_EQ("", ReadFile(logPath));  // truncated on construction
    SetLogger(std::make_shared<CMultiLogger>(std::vector<std::shared_ptr<CLogger>>{
      std::make_shared<CConsoleErrorLogger>(), file }));
    DebugLog("Built %s\n", "Real3D");
    InfoLog("value %d", 42);
    EXPECT_EQ(FAIL, ErrorLog("bad %s", "thing"));
    out = captureOut.Text();
    err = captureErr.Text();
  }
  EXPECT_EQ("[Debug] Built Real3D\n[Info]  value 42\n[Error] bad thing\n", out);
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
    std::string expected = std::string(c.debug ? "[Debug] d" : "") + (c.info ? "[Info]  i\n" : "") + "[Error] e!\n";
    EXPECT_EQ(expected, ReadFile(path)) << "level " << c.level;
  }
}

TEST(Logger, ConsoleErrorLoggerAndNoLogger)
{
  LoggerReset reset;
  SetLogger(nullptr);
  EXPECT_EQ(nullptr, GetLogger());
  std::string err;
  {
    CaptureFd capture(2);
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
  std::string info = "[Info]  " + std::string(4095 - 8, 'x');
  std::string debug = "[Debug] " + std::string(4095 - 8, 'x');
  EXPECT_EQ(info + debug, ReadFile(path));
}

TEST(Logger, MultiLoggerGivesEachSinkItsOwnArguments)
{
  TempDir dir;
  const std::string a = dir.Path("a.log"), b = dir.Path("b.log"), c = dir.Path("c.log");
  {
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
  const std::string later = dir.Path("sub/late.log");
  const std::string good = dir.Path("good.log");
  CFileLogger logger(CLogger::All, { later, good });
  Info(logger, "first");
  std::filesystem::create_directory(dir.Path("sub"));
  Info(logger, "second");  // the reopen after this line finds the folder
  Info(logger, "third");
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
    for (auto &thread : threads)
      thread.join();
  }
  std::istringstream lines(ReadFile(path));
  std::string line;
  int count = 0;
  while (std::getline(lines, line))
  {
    ++count;
    EXPECT_EQ(0u, line.rfind("[Debug] thread ", 0)) << line;
    EXPECT_NE(std::string::npos, line.find(" payload-payload-payload")) << line;
  }
  EXPECT_EQ(kThreads * kLines, count);
}

#include "Util/AtomicFile.h"
#include "Util/ConfigBuilders.h"
#include "Util/NewConfig.h"
#include "Util/Process.h"
#include "Util/StateFile.h"
#include "RecordingLogger.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <set>

#ifdef _WIN32
// These tests start and end processes with fork.
TEST(AtomicFile, ProcessIsRunning) { GTEST_SKIP() << "The test forks processes, which Windows cannot"; }
TEST(AtomicFile, NextSaveRemovesWhatAKilledSaveLeftBehind)
{
  GTEST_SKIP() << "The test forks processes, which Windows cannot";
}
TEST(AtomicFile, KeepsTemporaryFilesOfRunningProcessesAndOtherFiles)
{
  GTEST_SKIP() << "The test forks processes, which Windows cannot";
}
#else
#include <sys/wait.h>
#include <unistd.h>

using TestSupport::ReadFile;
using TestSupport::TempDir;
using TestSupport::WriteFile;

namespace
{
  std::set<std::string> FilesIn(const TempDir &dir)
  {
    std::set<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir.Root()))
      names.insert(entry.path().filename().string());
    return names;
  }

  // The identifier of a process that has ended (started, exited and reaped).
  pid_t EndedProcess()
  {
    const pid_t child = fork();
    if (child == 0)
      _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
  }

  // A process that stays alive until the object goes.
  class CLiveProcess
  {
  public:
    CLiveProcess()
    {
      m_pid = fork();
      if (m_pid == 0)
      {
        pause();
        _exit(0);
      }
    }
    ~CLiveProcess()
    {
      kill(m_pid, SIGKILL);
      int status = 0;
      waitpid(m_pid, &status, 0);
    }
    CLiveProcess(const CLiveProcess &) = delete;
    CLiveProcess &operator=(const CLiveProcess &) = delete;
    pid_t Pid() const { return m_pid; }

  private:
    pid_t m_pid = -1;
  };

  // The two writers that replace a file through a temporary one.
  struct Writer
  {
    const char *what;
    std::function<Result(const std::string &)> save;
    std::string expected;
  };

  std::vector<Writer> Writers()
  {
    Util::Config::Node config("Global");
    config.Set("a", 1);
    return {
      { "state file",
        [](const std::string &path) {
          CStateFile file;
          if (file.Create(path, "N", "") != OK)
            return FAIL;
          return file.Close();
        },
        std::string("\x0f\0\0\0\x02\0\0\0\x01\0\0\0N\0\0", 15) },
      { "INI file",
        [config](const std::string &path) {
          ScopedRecordingLogger log;
          TestSupport::CaptureFd capture(1);
          return Util::Config::WriteINI(path, config, "");
        },
        "[ Global ]\n\na = 1\n\n\n" },
    };
  }
}

TEST(AtomicFile, ProcessIsRunning)
{
  EXPECT_TRUE(Util::IsProcessRunning(Util::CurrentProcessId()));
  EXPECT_EQ(static_cast<unsigned long>(getpid()), Util::CurrentProcessId());
  {
    CLiveProcess live;
    EXPECT_TRUE(Util::IsProcessRunning((unsigned long)live.Pid()));
  }
  EXPECT_FALSE(Util::IsProcessRunning((unsigned long)EndedProcess()));
}

// A writer killed in the middle of its save leaves the previous file as it
// was and its temporary file behind; the next save of that file removes it.
TEST(AtomicFile, NextSaveRemovesWhatAKilledSaveLeftBehind)
{
  for (const Writer &writer : Writers())
  {
    SCOPED_TRACE(writer.what);
    TempDir dir;
    const std::string path = dir.Path("slot.st");
    WriteFile(path, "previous");

    int ready[2];
    ASSERT_EQ(0, pipe(ready));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
      Util::CAtomicFileWriter w;
      if (w.Open(path))
      {
        const std::string partial(100000, 'x');
        fwrite(partial.data(), 1, partial.size(), w.Stream());
        fflush(w.Stream());
      }
      (void)!write(ready[1], "1", 1);
      pause();
      _exit(0);
    }
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(1, read(ready[0], &byte, 1));
    close(ready[0]);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    // The child's temporary file, named after it.
    const std::set<std::string> left = FilesIn(dir);
    ASSERT_EQ(2u, left.size());
    const std::string leftover = *std::next(left.begin());
    EXPECT_EQ(0u, leftover.rfind("slot.st.tmp" + std::to_string(child) + "-", 0)) << leftover;
    EXPECT_EQ(100000u, std::filesystem::file_size(dir.Path(leftover)));
    EXPECT_EQ("previous", ReadFile(path));

    ASSERT_EQ(OK, writer.save(path));
    EXPECT_EQ((std::set<std::string>{ "slot.st" }), FilesIn(dir));
    EXPECT_EQ(writer.expected, ReadFile(path));
  }
}

// Only temporary files of the saved file's own naming whose process has
// ended are removed: those of running processes may still be written, and
// other files are none of the writer's business.
TEST(AtomicFile, KeepsTemporaryFilesOfRunningProcessesAndOtherFiles)
{
  const std::string dead = std::to_string(EndedProcess());
  CLiveProcess live;
  const std::string alive = std::to_string(live.Pid());
  const std::string self = std::to_string(getpid());
  for (const Writer &writer : Writers())
  {
    SCOPED_TRACE(writer.what);
    TempDir dir;
    const std::set<std::string> removed = { "game.nv.tmp" + dead + "-0", "game.nv.tmp" + dead + "-17" };
    const std::set<std::string> kept = {
      "game.nv.tmp" + alive + "-3",     // a running process's save
      "game.nv.tmp" + self + "-999",    // this process's own
      "other.nv.tmp" + dead + "-0",     // another file's
      "game.nv.tmp" + dead,             // not of the naming pattern
      "game.nv.tmp" + dead + "-",
      "game.nv.tmp-" + dead,
      "game.nv.tmp" + dead + "-1x",
      "game.nv.tmpx" + dead + "-1",
      "game.nv.tmp99999999999999999999999-0",
      "xgame.nv.tmp" + dead + "-0",
      "game.nv",
    };
    for (const std::set<std::string> *names : { &removed, &kept })
      for (const std::string &name : *names)
        WriteFile(dir.Path(name), "data");
    // A folder of that naming is not a temporary file.
    std::filesystem::create_directory(dir.Path("game.nv.tmp" + dead + "-5"));

    ASSERT_EQ(OK, writer.save(dir.Path("game.nv")));
    std::set<std::string> expected = kept;
    expected.insert("game.nv.tmp" + dead + "-5");
    EXPECT_EQ(expected, FilesIn(dir));
    EXPECT_EQ(writer.expected, ReadFile(dir.Path("game.nv")));
    EXPECT_EQ("data", ReadFile(dir.Path("game.nv.tmp" + alive + "-3")));
  }
}
#endif

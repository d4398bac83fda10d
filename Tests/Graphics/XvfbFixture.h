#ifndef INCLUDED_TESTS_GRAPHICS_XVFBFIXTURE_H
#define INCLUDED_TESTS_GRAPHICS_XVFBFIXTURE_H

// Private X servers for tests that need a display. A test fixture derived from
// XvfbTest gets an Xvfb server of its screen size, started on a free display
// number chosen by the server itself (-displayfd), with DISPLAY naming it and
// SDL using its X11 driver. Servers are shared by the tests of one program
// (-noreset: the server would refuse connections while it resets after its
// last client left) and stopped when the program ends. When no server can be started (no Xvfb
// installed...) the test is skipped with the reason, never passed.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#endif

namespace VelmoranteTest
{
#ifdef _WIN32
  // A Windows program has no X server of its own to start: under Wine the
  // desktop is the display Wine was started on (scripts/run-tests.sh gives
  // the Windows pass one Xvfb server), on Windows the real one.
  class XvfbTest : public ::testing::Test
  {
  protected:
    explicit XvfbTest(unsigned screenWidth = 1024, unsigned screenHeight = 768)
      : m_screenWidth(screenWidth), m_screenHeight(screenHeight)
    {
    }

    void SetUp() override
    {
      const int width = GetSystemMetrics(SM_CXSCREEN);
      const int height = GetSystemMetrics(SM_CYSCREEN);
      if (width <= 0 || height <= 0)
        GTEST_SKIP() << "No desktop for this test";
      // What a test checks of the screen was written for a screen of its size.
      if (unsigned(width) != m_screenWidth || unsigned(height) != m_screenHeight)
        GTEST_SKIP() << "The test needs a " << m_screenWidth << "x" << m_screenHeight << " screen; the desktop is "
                     << width << "x" << height;
      _putenv_s("SDL_VIDEODRIVER", "windows");
    }

  private:
    unsigned m_screenWidth;
    unsigned m_screenHeight;
  };

  // Why a test that starts its own X servers or talks X to them is skipped in
  // the Windows build.
  constexpr const char kNoXOnWindows[] = "The Windows build has no X server or X client library";
#else
  // One Xvfb process.
  class CXvfbServer
  {
  public:
    CXvfbServer(unsigned width, unsigned height)
      : m_width(width), m_height(height)
    {
    }

    ~CXvfbServer()
    {
      Stop();
    }

    CXvfbServer(const CXvfbServer &) = delete;
    CXvfbServer &operator=(const CXvfbServer &) = delete;

    // Starts the server and waits until it accepts connections; false with the
    // reason when it cannot be started.
    bool Start(std::string &error)
    {
      int fds[2];
      if (pipe2(fds, O_CLOEXEC) != 0)
      {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
      }

      // Everything the child needs is prepared before fork: between fork and
      // exec only async-signal-safe calls are made.
      const std::string fd = std::to_string(fds[1]);
      const std::string screen = std::to_string(m_width) + "x" + std::to_string(m_height) + "x24";
      std::vector<std::string> args = { "Xvfb", "-displayfd", fd, "-screen", "0", screen, "-nolisten", "tcp", "-noreset" };
      std::vector<char *> argv;
      for (auto &arg : args)
        argv.push_back(arg.data());
      argv.push_back(nullptr);
      const pid_t parent = getpid();

      const pid_t pid = fork();
      if (pid < 0)
      {
        error = std::string("fork: ") + std::strerror(errno);
        close(fds[0]);
        close(fds[1]);
        return false;
      }
      if (pid == 0)
      {
        // The server ends with the test program, even when the program crashes.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
          _exit(126);
        fcntl(fds[1], F_SETFD, 0);
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0)
        {
          dup2(null, 0);
          dup2(null, 1);
          dup2(null, 2);
        }
        execvp(argv[0], argv.data());
        _exit(127);
      }

      close(fds[1]);
      m_pid = pid;
      std::string number;
      bool ended = false;
      const long deadline = NowMs() + 30000;
      while (!ended)
      {
        const long left = deadline - NowMs();
        if (left <= 0)
          break;
        pollfd p = { fds[0], POLLIN, 0 };
        const int ready = poll(&p, 1, int(left));
        if (ready < 0 && errno == EINTR)
          continue;
        if (ready <= 0)
          break;
        char c;
        const ssize_t got = read(fds[0], &c, 1);
        if (got < 0 && errno == EINTR)
          continue;
        if (got <= 0 || c == '\n')
          ended = true;
        else
          number += c;
      }
      close(fds[0]);

      if (number.empty())
      {
        int status = 0;
        const bool exited = ReapFor(2000, status);
        if (!exited)
          Stop();
        m_pid = -1;
        if (exited && WIFEXITED(status) && WEXITSTATUS(status) == 127)
          error = "Xvfb is not installed (could not run 'Xvfb')";
        else if (exited)
          error = "Xvfb ended without opening a display (status " + std::to_string(status) + ")";
        else
          error = "Xvfb did not open a display within 30 s";
        return false;
      }
      m_display = ":" + number;
      return true;
    }

    void Stop()
    {
      if (m_pid <= 0)
        return;
      kill(m_pid, SIGTERM);
      int status = 0;
      if (!ReapFor(5000, status))
      {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, &status, 0);
      }
      m_pid = -1;
      m_display.clear();
    }

    const std::string &Display() const
    {
      return m_display;
    }

  private:
    static long NowMs()
    {
      timespec t;
      clock_gettime(CLOCK_MONOTONIC, &t);
      return long(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
    }

    // Waits up to the given time for the server to end.
    bool ReapFor(long ms, int &status)
    {
      const long deadline = NowMs() + ms;
      do
      {
        const pid_t r = waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid || (r < 0 && errno == ECHILD))
          return true;
        usleep(10000);
      } while (NowMs() < deadline);
      return false;
    }

    unsigned m_width;
    unsigned m_height;
    pid_t m_pid = -1;
    std::string m_display;
  };

  // The program's servers, one per screen size, started on first use and
  // stopped at exit. A size whose server failed to start is not retried.
  inline bool AcquireXvfbDisplay(unsigned width, unsigned height, std::string &display, std::string &error)
  {
    struct Entry
    {
      std::unique_ptr<CXvfbServer> server;
      bool ok = false;
      std::string error;
    };
    static std::map<std::pair<unsigned, unsigned>, Entry> servers;

    auto [it, added] = servers.try_emplace({ width, height });
    Entry &entry = it->second;
    if (added)
    {
      entry.server = std::make_unique<CXvfbServer>(width, height);
      entry.ok = entry.server->Start(entry.error);
    }
    if (!entry.ok)
    {
      error = entry.error;
      return false;
    }
    display = entry.server->Display();
    return true;
  }

  // Base of tests that need an X display.
  class XvfbTest : public ::testing::Test
  {
  protected:
    explicit XvfbTest(unsigned screenWidth = 1024, unsigned screenHeight = 768)
      : m_screenWidth(screenWidth), m_screenHeight(screenHeight)
    {
    }

    void SetUp() override
    {
      std::string display, error;
      if (!AcquireXvfbDisplay(m_screenWidth, m_screenHeight, display, error))
        GTEST_SKIP() << "No X display for this test: " << error;
      setenv("DISPLAY", display.c_str(), 1);
      setenv("SDL_VIDEODRIVER", "x11", 1);
    }

  private:
    unsigned m_screenWidth;
    unsigned m_screenHeight;
  };
#endif
}

#endif

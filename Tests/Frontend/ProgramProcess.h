/*
 * Launches a program, follows it until it ends and reads back what it printed. The constructor
 * starts the process, and Wait then polls it in short steps until the system reports an end, which
 * it keeps in m_exitCode. That field steers the rest: Running goes through Wait, and the
 * destructor kills a program whose end has not been seen. Start, Poll and Kill have one version
 * per platform behind the same public methods. Out and Err read their files afresh on each call,
 * so they also work while the program runs.
 */
#ifndef INCLUDED_TESTS_FRONTEND_PROGRAMPROCESS_H
#define INCLUDED_TESTS_FRONTEND_PROGRAMPROCESS_H

// The built program run as a separate process in a working folder, its
// standard output and standard error going to files there: a POSIX process
// or a Windows one.

#include "ROMs/RomTestSupport.h"

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace FrontendTest
{
  class CRunningProgram
  {
  public:
    CRunningProgram(const std::string &program, const std::string &workDir, const std::vector<std::string> &args)
      : m_outPath(workDir + "/stdout.txt"), m_errPath(workDir + "/stderr.txt")
    {
      Start(program, workDir, args);
    }

    // A program that ended without being polled also goes through Kill, which on POSIX collects
    // its exit status. Started keeps the pid -1 of a failed start out of kill, where it would mean
    // a whole set of processes.
    ~CRunningProgram()
    {
      if (Started() && !m_exitCode)
        Kill();
#ifdef _WIN32
      if (m_process)
        CloseHandle(m_process);
#endif
    }

    // A copy would kill and release the same process a second time.
    CRunningProgram(const CRunningProgram &) = delete;
    CRunningProgram &operator=(const CRunningProgram &) = delete;

    bool Started() const
    {
#ifdef _WIN32
      return m_process != nullptr;
#else
      // True as soon as the fork worked; a program that could not be executed shows up later as
      // exit code 127.
      return m_pid > 0;
#endif
    }

    // Waits up to `seconds` for the program to end; its exit code (or -1
    // when it died of a signal), none when it is still running.
    std::optional<int> Wait(double seconds)
    {
      if (!Started())
        return -1;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
      // Once the code is known there is no further poll: on POSIX the process is already collected
      // and its pid may be reused.
      while (!m_exitCode)
      {
        // Polling before looking at the clock makes Wait(0.0) a single check without sleeping,
        // which Running relies on.
        Poll();
        if (m_exitCode || std::chrono::steady_clock::now() >= deadline)
          break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      return m_exitCode;
    }

    bool Running() { return !Wait(0.0).has_value(); }

    unsigned long ProcessId() const
    {
#ifdef _WIN32
      return m_processId;
#else
      return static_cast<unsigned long>(m_pid);
#endif
    }

    // The host asks the program to quit: a termination signal, or on
    // Windows the close message to its windows.
    void RequestQuit()
    {
#ifdef _WIN32
      // The callback cannot capture, so the process id travels in the LPARAM. Returning TRUE
      // continues the search, so further windows of the process get the message too.
      EnumWindows(
        [](HWND window, LPARAM id) -> BOOL {
          DWORD owner = 0;
          GetWindowThreadProcessId(window, &owner);
          if (owner == DWORD(id))
            PostMessageA(window, WM_CLOSE, 0, 0);
          return TRUE;
        },
        LPARAM(m_processId));
#else
      kill(m_pid, SIGTERM);
#endif
    }

    // What the program printed, with Windows console line ends made "\n".
    std::string Out() const { return Text(m_outPath); }
    std::string Err() const { return Text(m_errPath); }

  private:
    static std::string Text(const std::string &path)
    {
      std::string text = RomTest::ReadFile(path);
#ifdef _WIN32
      std::string::size_type at = 0;
      // Removes just the "\r", leaving `at` on the "\n"; a lone "\r" stays.
      while ((at = text.find("\r\n", at)) != std::string::npos)
        text.erase(at, 1);
#endif
      return text;
    }

#ifdef _WIN32
    // Windows passes one command line string, which the C runtime splits again. Backslashes are
    // literal there unless a quote follows, so they are counted until the next character decides.
    static std::string Quoted(const std::string &arg)
    {
      // An empty argument needs its quotes, or it would vanish from the line.
      if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos)
        return arg;
      std::string quoted = "\"";
      size_t slashes = 0;
      for (char c : arg)
      {
        if (c == '\\')
        {
          slashes++;
          continue;
        }
        // One backslash before a quote becomes three: two for the backslash, one for the quote.
        quoted.append(c == '"' ? 2 * slashes + 1 : slashes, '\\');
        slashes = 0;
        quoted += c;
      }
      quoted.append(2 * slashes, '\\');
      return quoted + "\"";
    }

    static HANDLE OpenOutput(const std::string &path)
    {
      // The TRUE makes the handle inheritable, without which the new process could not write to
      // it.
      SECURITY_ATTRIBUTES inherit = { sizeof(inherit), nullptr, TRUE };
      return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    }

    void Start(const std::string &program, const std::string &workDir, const std::vector<std::string> &args)
    {
      std::string commandLine = Quoted(program);
      for (const std::string &arg : args)
        commandLine += " " + Quoted(arg);
      HANDLE out = OpenOutput(m_outPath);
      HANDLE err = OpenOutput(m_errPath);
      if (out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE)
      {
        STARTUPINFOA startup = {};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = out;
        startup.hStdError = err;
        PROCESS_INFORMATION info = {};
        if (CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, workDir.c_str(),
                           &startup, &info))
        {
          CloseHandle(info.hThread);
          m_process = info.hProcess;
          m_processId = info.dwProcessId;
        }
      }
      if (out != INVALID_HANDLE_VALUE)
        CloseHandle(out);
      if (err != INVALID_HANDLE_VALUE)
        CloseHandle(err);
    }

    void Poll()
    {
      if (WaitForSingleObject(m_process, 0) != WAIT_OBJECT_0)
        return;
      // Read after the process has ended, since a running one reports the placeholder
      // STILL_ACTIVE.
      DWORD code = 0;
      GetExitCodeProcess(m_process, &code);
      m_exitCode = int(code);
    }

    void Kill()
    {
      TerminateProcess(m_process, 255);
      // Termination is asynchronous, so this waits until the process is really gone.
      WaitForSingleObject(m_process, INFINITE);
    }

    HANDLE m_process = nullptr;
    DWORD m_processId = 0;
#else
    void Start(const std::string &program, const std::string &workDir, const std::vector<std::string> &args)
    {
      std::vector<std::string> all{ program };
      all.insert(all.end(), args.begin(), args.end());
      std::vector<char *> argv;
      for (std::string &arg : all)
        argv.push_back(arg.data());
      argv.push_back(nullptr);
      // O_CLOEXEC closes these descriptors in the new program; the copies dup2 makes on 1 and 2
      // stay open.
      const int out = open(m_outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      const int err = open(m_errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      m_pid = fork();
      if (m_pid == 0)
      {
        // _exit skips the exit handlers and buffered output the child inherited from the test
        // process.
        if (out < 0 || err < 0 || chdir(workDir.c_str()) != 0)
          _exit(127);
        dup2(out, 1);
        dup2(err, 2);
        // Returns only on failure. After the chdir, a relative program path is looked up in
        // workDir.
        execv(argv[0], argv.data());
        _exit(127);
      }
      if (out >= 0)
        close(out);
      if (err >= 0)
        close(err);
    }

    void Poll()
    {
      int status = 0;
      // With WNOHANG the result is 0 while the program runs; the pid comes back once, when it has
      // ended.
      if (waitpid(m_pid, &status, WNOHANG) == m_pid)
        m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    void Kill()
    {
      kill(m_pid, SIGKILL);
      // Collects the killed process so that no zombie remains.
      waitpid(m_pid, nullptr, 0);
    }

    pid_t m_pid = -1;
#endif
    std::string m_outPath;
    std::string m_errPath;
    std::optional<int> m_exitCode;
  };
}

#endif

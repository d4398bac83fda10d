#ifndef INCLUDED_TESTS_UTIL_PLATFORMSUPPORT_H
#define INCLUDED_TESTS_UTIL_PLATFORMSUPPORT_H

// The few POSIX calls the tests use, on Windows built from the C run-time's
// own: environment variables, scratch folders, UTC time conversion. On POSIX
// systems the system headers are simply included.

#include <cstdlib>
#include <ctime>
#include <string>

#ifdef _WIN32
#include <cerrno>
#include <direct.h>
#include <random>
#include <io.h>
#include <stdlib.h>
#include <sys/stat.h>
#else
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef _WIN32
inline int setenv(const char *name, const char *value, int overwrite)
{
  if (!overwrite && std::getenv(name))
    return 0;
  // An empty value would remove the variable: the C run-time cannot hold one.
  return _putenv_s(name, *value ? value : " ") == 0 ? 0 : -1;
}

inline int unsetenv(const char *name)
{
  return _putenv_s(name, "") == 0 ? 0 : -1;
}

// Replaces the trailing XXXXXX of the template with random letters and
// creates the folder.
inline char *mkdtemp(char *pattern)
{
  std::string name(pattern);
  if (name.size() < 6 || name.compare(name.size() - 6, 6, "XXXXXX") != 0)
  {
    errno = EINVAL;
    return nullptr;
  }
  static std::mt19937 random{ std::random_device{}() };
  static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt)
  {
    for (size_t i = name.size() - 6; i < name.size(); i++)
      name[i] = letters[random() % (sizeof(letters) - 1)];
    if (_mkdir(name.c_str()) == 0)
    {
      name.copy(pattern, name.size());
      return pattern;
    }
    if (errno != EEXIST)
      return nullptr;
  }
  return nullptr;
}

inline int mkdir(const char *path, int)
{
  return _mkdir(path);
}

inline time_t timegm(struct tm *utc)
{
  return _mkgmtime(utc);
}
#endif

namespace TestSupport
{
  // While it exists, writes that would grow a file beyond the given size fail
  // as on a full disk (a file-size limit, its signal ignored). Windows has no
  // such limit: Applied() is false there and the tests that need it skip.
  class CFileSizeLimit
  {
  public:
    static constexpr const char *kUnavailable = "Windows has no file-size limit to make writes fail as on a full disk";

    explicit CFileSizeLimit(size_t bytes)
    {
#ifndef _WIN32
      if (getrlimit(RLIMIT_FSIZE, &m_saved) != 0)
        return;
      m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
      rlimit small = m_saved;
      small.rlim_cur = bytes;
      m_applied = setrlimit(RLIMIT_FSIZE, &small) == 0;
      if (!m_applied)
        std::signal(SIGXFSZ, m_previousHandler);
#else
      (void)bytes;
#endif
    }
    ~CFileSizeLimit() { Lift(); }
    CFileSizeLimit(const CFileSizeLimit &) = delete;
    CFileSizeLimit &operator=(const CFileSizeLimit &) = delete;

    bool Applied() const { return m_applied; }

    void Lift()
    {
#ifndef _WIN32
      if (!m_applied)
        return;
      setrlimit(RLIMIT_FSIZE, &m_saved);
      std::signal(SIGXFSZ, m_previousHandler);
#endif
      m_applied = false;
    }

  private:
    bool m_applied = false;
#ifndef _WIN32
    rlimit m_saved{};
    void (*m_previousHandler)(int) = SIG_DFL;
#endif
  };
}

#endif

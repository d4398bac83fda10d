#ifndef INCLUDED_TESTS_UTIL_TESTSUPPORT_H
#define INCLUDED_TESTS_UTIL_TESTSUPPORT_H

// Helpers shared by the util tests: a scratch folder removed afterwards, file
// reading and writing, and capture of what reaches standard output/error.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace TestSupport
{
  // A fresh folder under the system's temporary folder, removed with its
  // contents when the object goes (tests may run in parallel processes).
  class TempDir
  {
  public:
    TempDir()
    {
      std::string pattern = (std::filesystem::temp_directory_path() / "velmorante-util-XXXXXX").string();
      if (mkdtemp(pattern.data()) != nullptr)
        m_path = pattern;
    }
    ~TempDir()
    {
      std::error_code ec;
      if (!m_path.empty())
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    std::string Path(const std::string &name) const { return (std::filesystem::path(m_path) / name).string(); }
    const std::string &Root() const { return m_path; }

  private:
    std::string m_path;
  };

  inline std::string ReadFile(const std::string &path)
  {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream ss;
    ss << file.rdbuf();
    return ss.str();
  }

  inline void WriteFile(const std::string &path, const std::string &contents)
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(contents.data(), std::streamsize(contents.size()));
  }

  // Replaces `to` with a copy of `from` (GCC 12's copy_file refuses to
  // overwrite on Windows even when told to).
  inline void CopyOver(const std::string &from, const std::string &to)
  {
    std::error_code ec;
    std::filesystem::remove(to, ec);
    std::filesystem::copy_file(from, to);
  }

  // Redirects a standard stream's file descriptor (1 or 2) into a temporary
  // file for the lifetime of the object; Text() returns what was written.
  class CaptureFd
  {
  public:
    explicit CaptureFd(int fd)
      : m_fd(fd)
    {
      fflush(nullptr);
      m_file = tmpfile();
      m_saved = dup(fd);
      dup2(fileno(m_file), fd);
    }
    ~CaptureFd()
    {
      Restore();
      if (m_file)
        fclose(m_file);
    }
    CaptureFd(const CaptureFd &) = delete;
    CaptureFd &operator=(const CaptureFd &) = delete;

    std::string Text()
    {
      Restore();
      std::string text;
      rewind(m_file);
      char buf[4096];
      size_t n;
      while ((n = fread(buf, 1, sizeof(buf), m_file)) > 0)
        text.append(buf, n);
      return text;
    }

  private:
    void Restore()
    {
      if (m_saved >= 0)
      {
        fflush(nullptr);
        dup2(m_saved, m_fd);
        close(m_saved);
        m_saved = -1;
      }
    }

    int m_fd;
    int m_saved = -1;
    FILE *m_file = nullptr;
  };
}

#endif

#include "Util/AtomicFile.h"

#include "Util/Process.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif
#include <vector>

namespace Util
{
  namespace
  {
    // A temporary file of `path` is named path + ".tmp" + the identifier of
    // the writing process + "-" + a counter.
    std::string TempPrefix(const std::string &path)
    {
      return path + ".tmp";
    }

    // The writing process of a temporary file named `name` in the target's
    // folder, when the name has that form for the target named `base`.
    bool TempFileOwner(const std::string &name, const std::string &base, unsigned long &pid)
    {
      const std::string prefix = TempPrefix(base);
      if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
        return false;
      const size_t dash = name.find('-', prefix.size());
      if (dash == std::string::npos || dash == prefix.size() || dash + 1 == name.size())
        return false;
      for (size_t i = prefix.size(); i < name.size(); i++)
        if (i != dash && (name[i] < '0' || name[i] > '9'))
          return false;
      unsigned long value = 0;
      for (size_t i = prefix.size(); i < dash; i++)
      {
        const unsigned digit = unsigned(name[i] - '0');
        if (value > (ULONG_MAX - digit) / 10)
          return false;
        value = value * 10 + digit;
      }
      pid = value;
      return true;
    }

    // Removes the temporary files of `path` whose writing process has ended:
    // what a save killed before it could finish left behind. Files of running
    // processes (this one included) may still be written and are kept.
    void RemoveStaleTempFiles(const std::string &path)
    {
      namespace fs = std::filesystem;
      std::error_code ec;
      const fs::path target(path);
      const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
      const std::string base = target.filename().string();
      std::vector<fs::path> stale;
      for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
      {
        unsigned long pid = 0;
        if (TempFileOwner(it->path().filename().string(), base, pid) && it->is_regular_file(ec) &&
            !IsProcessRunning(pid))
          stale.push_back(it->path());
      }
      for (const fs::path &file : stale)
        fs::remove(file, ec);
    }

    // The system calls behind the writer, one set per platform.
#ifdef _WIN32
    // A target marked read-only is not replaced.
    bool MayReplace(const std::string &path, bool *exists, unsigned *mode)
    {
      *mode = 0;
      DWORD attributes = GetFileAttributesA(path.c_str());
      *exists = attributes != INVALID_FILE_ATTRIBUTES;
      return !*exists || !(attributes & FILE_ATTRIBUTE_READONLY);
    }

    int CreateNew(const std::string &path)
    {
      return _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    }

    void CopyMode(int, unsigned) {}

    bool SyncToDisk(FILE *file) { return _commit(_fileno(file)) == 0; }

    // Replaces an existing target in one step; when the move fails the
    // previous file stays as it was.
    bool ReplaceTarget(const std::string &from, const std::string &to)
    {
      return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    }

    void RemoveFile(const std::string &path) { _unlink(path.c_str()); }
    void CloseDescriptor(int fd) { _close(fd); }
#else
    // A target that may not be written is not replaced; otherwise the new
    // file takes over its permissions.
    bool MayReplace(const std::string &path, bool *exists, unsigned *mode)
    {
      struct stat info;
      *exists = stat(path.c_str(), &info) == 0;
      *mode = *exists ? info.st_mode & 07777 : 0;
      return !*exists || access(path.c_str(), W_OK) == 0;
    }

    int CreateNew(const std::string &path)
    {
      return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    }

    void CopyMode(int fd, unsigned mode) { (void)fchmod(fd, mode); }

    bool SyncToDisk(FILE *file) { return fsync(fileno(file)) == 0; }

    bool ReplaceTarget(const std::string &from, const std::string &to)
    {
      return rename(from.c_str(), to.c_str()) == 0;
    }

    void RemoveFile(const std::string &path) { unlink(path.c_str()); }
    void CloseDescriptor(int fd) { close(fd); }
#endif
  }

  CAtomicFileWriter::~CAtomicFileWriter()
  {
    Abort();
  }

  bool CAtomicFileWriter::Open(const std::string &path)
  {
    Abort();
    m_failed = false;

    // An existing target that may not be written is not silently replaced.
    bool targetExists = false;
    unsigned targetMode = 0;
    if (!MayReplace(path, &targetExists, &targetMode))
      return false;

    RemoveStaleTempFiles(path);

    static std::atomic<unsigned> s_counter{ 0 };
    for (int attempt = 0; attempt < 100; ++attempt)
    {
      std::string temp =
        TempPrefix(path) + std::to_string(CurrentProcessId()) + "-" + std::to_string(s_counter++);
      int fd = CreateNew(temp);
      if (fd < 0)
      {
        if (errno == EEXIST)
          continue;
        return false;
      }
      if (targetExists)
        CopyMode(fd, targetMode);
      m_file = fdopen(fd, "wb");
      if (!m_file)
      {
        CloseDescriptor(fd);
        RemoveFile(temp);
        return false;
      }
      m_path = path;
      m_tempPath = temp;
      return true;
    }
    return false;
  }

  bool CAtomicFileWriter::Commit()
  {
    if (!m_file)
      return false;
    bool ok = !m_failed && !ferror(m_file);
    ok = fflush(m_file) == 0 && ok;
    ok = SyncToDisk(m_file) && ok;
    ok = fclose(m_file) == 0 && ok;
    m_file = nullptr;
    if (ok)
      ok = ReplaceTarget(m_tempPath, m_path);
    if (!ok)
      RemoveFile(m_tempPath);
    m_tempPath.clear();
    m_path.clear();
    return ok;
  }

  void CAtomicFileWriter::Abort()
  {
    if (!m_file)
      return;
    fclose(m_file);
    m_file = nullptr;
    RemoveFile(m_tempPath);
    m_tempPath.clear();
    m_path.clear();
  }
}

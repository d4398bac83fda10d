#include "Util/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace Util
{
  // The system calls behind the writer, one set per platform.
  namespace
  {
#ifdef _WIN32
    // A target marked read-only is not replaced.
    bool MayReplace(const std::string &path, bool *exists, unsigned *mode)
    {
      *mode = 0;
      DWORD attributes = GetFileAttributesA(path.c_str());
      *exists = attributes != INVALID_FILE_ATTRIBUTES;
      return !*exists || !(attributes & FILE_ATTRIBUTE_READONLY);
    }

    unsigned ProcessId() { return static_cast<unsigned>(_getpid()); }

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

    unsigned ProcessId() { return static_cast<unsigned>(getpid()); }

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

    static std::atomic<unsigned> s_counter{ 0 };
    for (int attempt = 0; attempt < 100; ++attempt)
    {
      std::string temp = path + ".tmp" + std::to_string(ProcessId()) + "-" + std::to_string(s_counter++);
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

#include "Util/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Util
{
  CAtomicFileWriter::~CAtomicFileWriter()
  {
    Abort();
  }

  bool CAtomicFileWriter::Open(const std::string &path)
  {
    Abort();
    m_failed = false;

    // An existing target that may not be written is not silently replaced;
    // otherwise the new file takes over its permissions.
    struct stat targetInfo;
    bool targetExists = stat(path.c_str(), &targetInfo) == 0;
    if (targetExists && access(path.c_str(), W_OK) != 0)
      return false;

    static std::atomic<unsigned> s_counter{ 0 };
    for (int attempt = 0; attempt < 100; ++attempt)
    {
      std::string temp = path + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(s_counter++);
      int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0)
      {
        if (errno == EEXIST)
          continue;
        return false;
      }
      if (targetExists)
        (void)fchmod(fd, targetInfo.st_mode & 07777);
      m_file = fdopen(fd, "wb");
      if (!m_file)
      {
        close(fd);
        unlink(temp.c_str());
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
    ok = fsync(fileno(m_file)) == 0 && ok;
    ok = fclose(m_file) == 0 && ok;
    m_file = nullptr;
    if (ok)
      ok = rename(m_tempPath.c_str(), m_path.c_str()) == 0;
    if (!ok)
      unlink(m_tempPath.c_str());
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
    unlink(m_tempPath.c_str());
    m_tempPath.clear();
    m_path.clear();
  }
}

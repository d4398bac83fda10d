#ifndef INCLUDED_UTIL_ATOMICFILE_H
#define INCLUDED_UTIL_ATOMICFILE_H

#include <cstdio>
#include <string>

namespace Util
{
  // Writes a file under a temporary name in the target's folder and renames it
  // over the target only once everything was written and closed without
  // error, so a failed save never destroys the previous file. Without Commit
  // (or when Commit fails) the temporary file is removed and the target is
  // left as it was.
  //
  // The temporary file is named after the target and the writing process.
  // A process killed while writing cannot remove its own, so each Open
  // removes the target's temporary files whose process is no longer running.
  class CAtomicFileWriter
  {
  public:
    CAtomicFileWriter() = default;
    ~CAtomicFileWriter();
    CAtomicFileWriter(const CAtomicFileWriter &) = delete;
    CAtomicFileWriter &operator=(const CAtomicFileWriter &) = delete;

    // Creates the temporary file; false when it cannot be created or the
    // target exists and may not be written (read-only on Windows).
    bool Open(const std::string &path);

    // The binary output stream of the temporary file (null when not open).
    FILE *Stream() const { return m_file; }

    // Flushes, syncs and closes the temporary file and moves it over the
    // target; false (target untouched) when any step or an earlier write
    // failed, or when MarkFailed was called.
    bool Commit();

    // Discards the temporary file.
    void Abort();

    // Records a write error noticed by the caller; Commit will then fail.
    void MarkFailed() { m_failed = true; }

    bool IsOpen() const { return m_file != nullptr; }

  private:
    FILE *m_file = nullptr;
    std::string m_path;
    std::string m_tempPath;
    bool m_failed = false;
  };
}

#endif

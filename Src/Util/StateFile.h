#ifndef INCLUDED_UTIL_STATEFILE_H
#define INCLUDED_UTIL_STATEFILE_H

// The block-structured file of save states and NVRAM (StateFile.cpp).
//
// A file is a sequence of blocks, each: 32-bit block length (the whole block,
// header included), 32-bit name length and 32-bit comment length (each with
// its terminating NUL), the name, the comment, then the data; all little-
// endian. Components write their own named blocks and find them again by
// name in any order; the first block of a name wins. The comment is written
// and skipped, never compared.
//
// Saving writes to a temporary file in the same folder, renamed over the old
// file only when every write and the close succeeded (Close reports it), so
// a failed save never destroys the last good one. Reading is confined to the
// block that was found: a read returns what the block holds, no more.

#include "Util/AtomicFile.h"
#include "Util/Result.h"

#include <cstdint>
#include <cstdio>
#include <string>

class CStateFile
{
public:
  CStateFile() = default;
  ~CStateFile();
  CStateFile(const CStateFile &) = delete;
  CStateFile &operator=(const CStateFile &) = delete;

  // Starts a new file for writing with its first block's header.
  Result Create(const std::string &path, const std::string &name, const std::string &comment);

  // Opens a file for reading.
  Result Load(const std::string &path);

  // Ends reading or writing. In write mode OK only when every write, the
  // close and the replacement of the old file succeeded; on FAIL the file
  // that was there before is unchanged. OK when nothing is open.
  Result Close();

  // Write mode: starts a new block at the end of the file; later writes go
  // into it. Otherwise nothing.
  void NewBlock(const std::string &name, const std::string &comment);

  // Read mode: positions at the data of the first block of that name. FAIL
  // when there is none, the file is empty or corrupt, or in another mode.
  Result FindBlock(const std::string &name);

  // Read mode, after a successful FindBlock: reads up to count bytes, never
  // beyond the block's end; returns the number read (the rest of the buffer
  // is left alone). 0 in any other state.
  uint32_t Read(void *buffer, uint32_t count);

  // Reads one byte as a bool (non-zero is true); returns 0 and leaves the
  // value alone when nothing could be read.
  uint32_t Read(bool *value);

  // Write mode: appends to the current block. Otherwise nothing.
  void Write(const void *buffer, uint32_t count);
  void Write(bool value);                 // one byte, 1 or 0
  void Write(const std::string &str);     // characters and one NUL
  void Write(const char *str);            // characters and one NUL

  // Writing anything else by value (an int would become a bool) is a mistake.
  template <typename T>
  void Write(T) = delete;

  // True when a write of the current file has failed so far.
  bool HasWriteError() const { return m_writeError; }

private:
  enum class Mode { None, Read, Write };

  void WriteRaw(const void *buffer, size_t count);
  void WriteHeader(const std::string &name, const std::string &comment);
  void FinishBlock();

  Mode m_mode = Mode::None;

  // Write mode
  Util::CAtomicFileWriter m_writer;
  int64_t m_blockStart = 0;
  uint64_t m_blockLength = 0;
  bool m_writeError = false;

  // Read mode
  FILE *m_file = nullptr;
  int64_t m_fileSize = 0;
  int64_t m_readPos = 0;     // position of the next byte read
  int64_t m_readEnd = 0;     // end of the block found (0 when none)
};

#endif

/*
 * Stores named blocks one after another in a file and finds them again by name. Writing runs from
 * Create through NewBlock and Write to Close; reading runs from Load through FindBlock to Read. A
 * block is a 12-byte header, its name and comment with their terminators, then data. Write errors
 * are remembered in m_writeError, stop further output and surface in the result of Close.
 */
#include "Util/StateFile.h"

#include <cstring>
#include <vector>

namespace
{
  void PutLE32(uint8_t *bytes, uint32_t value)
  {
    bytes[0] = uint8_t(value);
    bytes[1] = uint8_t(value >> 8);
    bytes[2] = uint8_t(value >> 16);
    bytes[3] = uint8_t(value >> 24);
  }

  uint32_t GetLE32(const uint8_t *bytes)
  {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
  }

  // Three 32-bit fields: block length, name length and comment length. The header arrays below
  // must have the same size.
  constexpr uint64_t kHeaderSize = 12;
}

CStateFile::~CStateFile()
{
  // The result is dropped here; a caller that needs to know whether the file was written must call
  // Close itself.
  Close();
}

Result CStateFile::Create(const std::string &path, const std::string &name, const std::string &comment)
{
  Close();
  if (!m_writer.Open(path))
    return FAIL;
  m_mode = Mode::Write;
  m_writeError = false;
  m_blockStart = 0;
  m_blockLength = 0;
  // Create already opens the first block, so Write may follow without NewBlock.
  WriteHeader(name, comment);
  if (m_writeError)
  {
    m_writer.Abort();
    m_mode = Mode::None;
    return FAIL;
  }
  return OK;
}

Result CStateFile::Load(const std::string &path)
{
  Close();
  FILE *file = fopen(path.c_str(), "rb");
  if (!file)
    return FAIL;
  int64_t size = -1;
  if (fseeko(file, 0, SEEK_END) == 0)
    size = ftello(file);
  if (size < 0 || fseeko(file, 0, SEEK_SET) != 0)
  {
    fclose(file);
    return FAIL;
  }
  m_file = file;
  m_fileSize = size;
  // An empty range makes Read return 0 until FindBlock succeeds. The contents are not checked
  // here; FindBlock does that as it walks.
  m_readPos = 0;
  m_readEnd = 0;
  m_mode = Mode::Read;
  return OK;
}

Result CStateFile::Close()
{
  Result result = OK;
  if (m_mode == Mode::Write)
  {
    // The last block has no successor to finish it, so its length is filled in here, before
    // Commit. With no file open, Close does nothing and returns OK.
    FinishBlock();
    if (m_writeError)
      m_writer.MarkFailed();
    if (!m_writer.Commit())
      result = FAIL;
  }
  else if (m_mode == Mode::Read)
  {
    fclose(m_file);
    m_file = nullptr;
  }
  m_mode = Mode::None;
  m_readPos = m_readEnd = 0;
  return result;
}

//
// Writing
//

void CStateFile::WriteRaw(const void *buffer, size_t count)
{
  if (count == 0 || m_writeError)
    return;
  // The length counts header, name, comment and data together. A write that would pass the limit
  // is refused whole and fails the file.
  if (m_blockLength + count > UINT32_MAX)  // the block length would not fit its field
  {
    m_writeError = true;
    return;
  }
  if (fwrite(buffer, 1, count, m_writer.Stream()) != count)
  {
    m_writeError = true;
    return;
  }
  m_blockLength += count;
}

// Writes the block length of the current block into its header.
void CStateFile::FinishBlock()
{
  if (m_writeError)
    return;
  FILE *file = m_writer.Stream();
  uint8_t length[4];
  PutLE32(length, uint32_t(m_blockLength));
  // m_blockStart is the offset of the length field, the first in the header. The seek back to the
  // end is needed because the next block is written from the current position.
  if (fseeko(file, m_blockStart, SEEK_SET) != 0 || fwrite(length, 1, 4, file) != 4 ||
      fseeko(file, 0, SEEK_END) != 0)
    m_writeError = true;
}

void CStateFile::WriteHeader(const std::string &name, const std::string &comment)
{
  // Leaves room for the terminator, so size() + 1 still fits in 32 bits.
  if (name.size() >= UINT32_MAX || comment.size() >= UINT32_MAX)
  {
    m_writeError = true;
    return;
  }
  m_blockLength = 0;
  uint8_t header[12];
  PutLE32(header, 0);  // block length, filled in when the block is finished
  PutLE32(header + 4, uint32_t(name.size() + 1));
  PutLE32(header + 8, uint32_t(comment.size() + 1));
  WriteRaw(header, sizeof(header));
  WriteRaw(name.c_str(), name.size() + 1);
  WriteRaw(comment.c_str(), comment.size() + 1);
}

void CStateFile::NewBlock(const std::string &name, const std::string &comment)
{
  if (m_mode != Mode::Write)
    return;
  FinishBlock();
  // The order matters: FinishBlock needs the old start and length, and WriteHeader resets the
  // length. With name "Game", an empty comment and 4 data bytes, the first block is 12 + 5 + 1 + 4
  // = 22 long and the next starts at 22.
  m_blockStart += int64_t(m_blockLength);
  WriteHeader(name, comment);
}

void CStateFile::Write(const void *buffer, uint32_t count)
{
  if (m_mode == Mode::Write)
    WriteRaw(buffer, count);
}

void CStateFile::Write(bool value)
{
  uint8_t byte = value ? 1 : 0;
  Write(&byte, 1);
}

void CStateFile::Write(const std::string &str)
{
  if (m_mode == Mode::Write)
    WriteRaw(str.c_str(), str.size() + 1);
}

// Needed beside the std::string overload: a char pointer would otherwise convert to bool in
// preference to std::string.
void CStateFile::Write(const char *str)
{
  if (m_mode == Mode::Write)
    WriteRaw(str, strlen(str) + 1);
}

//
// Reading
//

// Block lengths, name and comment lengths come from the file: every offset is
// computed in 64 bits and checked against the file size, and a block must be
// at least as long as its own header, so the search always moves forward and
// ends.
Result CStateFile::FindBlock(const std::string &name)
{
  // Cleared first, so after a failed search Read returns nothing instead of data from the block
  // found before. Each search starts at the beginning of the file, and the first block of that
  // name wins.
  m_readPos = m_readEnd = 0;
  if (m_mode != Mode::Read || m_fileSize <= 0)
    return FAIL;

  std::vector<char> blockName;
  int64_t start = 0;
  while (start + int64_t(kHeaderSize) <= m_fileSize)
  {
    uint8_t header[12];
    if (fseeko(m_file, start, SEEK_SET) != 0 || fread(header, 1, sizeof(header), m_file) != sizeof(header))
      return FAIL;
    const uint64_t blockLength = GetLE32(header);
    const uint64_t nameLength = GetLE32(header + 4);
    const uint64_t commentLength = GetLE32(header + 8);
    if (blockLength < kHeaderSize + nameLength + commentLength)
      return FAIL;  // shorter than its own header: corrupt
    // Checked before the resize below, so a damaged length cannot ask for more memory than the
    // file has bytes.
    if (uint64_t(start) + kHeaderSize + nameLength > uint64_t(m_fileSize))
      return FAIL;  // the file ends inside the name

    blockName.resize(nameLength);
    if (nameLength > 0 && fread(blockName.data(), 1, nameLength, m_file) != nameLength)
      return FAIL;
    // The stored length includes the terminator, so the name is measured up to its first null
    // byte: "Game" is stored as 5 bytes and compared as 4.
    size_t used = 0;
    while (used < blockName.size() && blockName[used] != '\0')
      ++used;
    // An empty name (name length 0) has no bytes: memcmp must not see its null pointer.
    if (used == name.size() && (used == 0 || memcmp(blockName.data(), name.data(), used) == 0))
    {
      const int64_t dataStart = start + int64_t(kHeaderSize + nameLength + commentLength);
      const int64_t blockEnd = start + int64_t(blockLength);
      // In a file cut short the range ends at the file's end, and Read then delivers fewer bytes.
      // If even the comment is cut, the range is empty.
      m_readEnd = blockEnd < m_fileSize ? blockEnd : m_fileSize;
      m_readPos = dataStart < m_readEnd ? dataStart : m_readEnd;
      if (fseeko(m_file, m_readPos, SEEK_SET) != 0)
      {
        m_readPos = m_readEnd = 0;
        return FAIL;
      }
      return OK;
    }
    start += int64_t(blockLength);
  }
  return FAIL;
}

uint32_t CStateFile::Read(void *buffer, uint32_t count)
{
  if (m_mode != Mode::Read || m_readPos >= m_readEnd || count == 0)
    return 0;
  const int64_t available = m_readEnd - m_readPos;
  // Reads stop at the block's end: with 10 bytes left, a request for 16 gets 10 and the next gets
  // 0. Reading resumes at the file's own position, so nothing else may move m_file in between.
  size_t wanted = int64_t(count) < available ? count : size_t(available);
  size_t got = fread(buffer, 1, wanted, m_file);
  m_readPos += int64_t(got);
  return uint32_t(got);
}

uint32_t CStateFile::Read(bool *value)
{
  uint8_t byte;
  // At the end of the block the caller's variable keeps its old value; the return value tells the
  // difference.
  if (Read(&byte, 1) != 1)
    return 0;
  *value = byte != 0;
  return 1;
}

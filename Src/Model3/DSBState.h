#ifndef INCLUDED_MODEL3_DSBSTATE_H
#define INCLUDED_MODEL3_DSBSTATE_H

// Field packing of the Digital Sound Boards' state blocks: little-endian
// integers and raw byte runs, gathered whole before a block is written and
// read whole before anything of a board changes.

#include <cstdint>
#include <cstring>
#include <vector>

class CDsbStateWriter
{
public:
  void U8(uint8_t v) { m_bytes.push_back(v); }
  void I32(int32_t v)
  {
    const uint32_t u = uint32_t(v);
    for (int shift = 0; shift < 32; shift += 8)
      m_bytes.push_back(uint8_t(u >> shift));
  }
  void Bytes(const void *data, size_t count)
  {
    const uint8_t *p = static_cast<const uint8_t *>(data);
    m_bytes.insert(m_bytes.end(), p, p + count);
  }
  const std::vector<uint8_t> &Data() const { return m_bytes; }

private:
  std::vector<uint8_t> m_bytes;
};

// Reads fields from a block's bytes; a read past the end gives zeros and
// clears Good().
class CDsbStateReader
{
public:
  explicit CDsbStateReader(const std::vector<uint8_t> &bytes) : m_bytes(bytes) {}

  uint8_t U8()
  {
    uint8_t v = 0;
    Bytes(&v, 1);
    return v;
  }
  int32_t I32()
  {
    uint8_t b[4] = {};
    Bytes(b, 4);
    return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
  }
  void Bytes(void *data, size_t count)
  {
    if (!m_good || m_bytes.size() - m_position < count)
    {
      m_good = false;
      std::memset(data, 0, count);
      return;
    }
    std::memcpy(data, m_bytes.data() + m_position, count);
    m_position += count;
  }
  bool Good() const { return m_good; }

private:
  const std::vector<uint8_t> &m_bytes;
  size_t m_position = 0;
  bool m_good = true;
};

#endif

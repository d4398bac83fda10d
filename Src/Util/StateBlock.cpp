/*
 * Packs integers and byte runs into a growing buffer and unpacks them from a bounded one, least
 * significant byte first on any host. The wider writers are built on U8, while the readers ask
 * Take for the whole field before touching a byte. The first failed read makes all later ones fail
 * until Restart or a new load.
 */
#include "Util/StateBlock.h"

#include "Util/StateFile.h"

#include <cstring>

namespace Util
{
  void CStateBlockWriter::U16(uint16_t v)
  {
    U8(uint8_t(v));
    U8(uint8_t(v >> 8));
  }

  void CStateBlockWriter::U32(uint32_t v)
  {
    for (int shift = 0; shift < 32; shift += 8)
      U8(uint8_t(v >> shift));
  }

  void CStateBlockWriter::U64(uint64_t v)
  {
    U32(uint32_t(v));
    U32(uint32_t(v >> 32));
  }

  void CStateBlockWriter::Bytes(const void *data, size_t count)
  {
    const uint8_t *p = static_cast<const uint8_t *>(data);
    m_bytes.insert(m_bytes.end(), p, p + count);
  }

  void CStateBlockWriter::WriteTo(CStateFile *state) const
  {
    state->Write(m_bytes.data(), uint32_t(m_bytes.size()));
  }

  size_t CStateBlockReader::Load(CStateFile *state, size_t maxCount)
  {
    // The buffer is sized for the request, then cut to what arrived; m_data is set after that, so
    // it points at the final bytes. A request beyond 32 bits reads nothing.
    m_owned.assign(maxCount, 0);
    const size_t count = maxCount <= UINT32_MAX ? state->Read(m_owned.data(), uint32_t(maxCount)) : 0;
    m_owned.resize(count);
    m_data = m_owned.data();
    m_size = count;
    m_position = 0;
    m_good = m_complete = true;
    return count;
  }

  bool CStateBlockReader::ReadFrom(CStateFile *state, size_t count)
  {
    // Load marks the reader good even for a short block, which is what ReadAtMost wants; here
    // m_complete also records the shortfall, so Restart cannot clear it.
    m_good = m_complete = Load(state, count) == count;
    return m_good;
  }

  void CStateBlockReader::ReadAtMost(CStateFile *state, size_t maxCount)
  {
    Load(state, maxCount);
  }

  bool CStateBlockReader::Take(size_t count)
  {
    // The position stays put on failure: with 3 bytes left, U32 gives 0, and a following U8 gives
    // 0 too.
    if (!m_good || m_size - m_position < count)
    {
      m_good = false;
      return false;
    }
    return true;
  }

  uint8_t CStateBlockReader::U8()
  {
    if (!Take(1))
      return 0;
    return m_data[m_position++];
  }

  uint16_t CStateBlockReader::U16()
  {
    if (!Take(2))
      return 0;
    const uint8_t *p = m_data + m_position;
    m_position += 2;
    return uint16_t(p[0] | p[1] << 8);
  }

  uint32_t CStateBlockReader::U32()
  {
    if (!Take(4))
      return 0;
    const uint8_t *p = m_data + m_position;
    m_position += 4;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }

  uint64_t CStateBlockReader::U64()
  {
    if (!Take(8))
      return 0;
    // The low half is read in its own statement because the operands of | have no fixed evaluation
    // order.
    const uint64_t lo = U32();
    return lo | uint64_t(U32()) << 32;
  }

  void CStateBlockReader::Bytes(void *data, size_t count)
  {
    if (count == 0)
      return;
    if (!Take(count))
    {
      std::memset(data, 0, count);
      return;
    }
    std::memcpy(data, m_data + m_position, count);
    m_position += count;
  }

  void CStateBlockReader::Skip(size_t count)
  {
    if (Take(count))
      m_position += count;
  }
}

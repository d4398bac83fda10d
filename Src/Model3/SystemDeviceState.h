#ifndef INCLUDED_MODEL3_SYSTEMDEVICESTATE_H
#define INCLUDED_MODEL3_SYSTEMDEVICESTATE_H

// Fixed-size little-endian state blocks of the board's system devices. A
// device packs its fields into a CBlockWriter and writes them in one go; on
// loading it reads the whole block into a CBlockReader first and takes
// nothing over unless the block was complete and every value was in range.

#include "Util/StateFile.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace SystemDeviceState
{
  template <size_t N>
  class CBlockWriter
  {
  public:
    void U8(uint8_t v) { m_buf[m_pos++] = v; }
    void Bool(bool v) { U8(v ? 1 : 0); }
    void U32(uint32_t v)
    {
      for (int i = 0; i < 4; i++)
        U8(uint8_t(v >> (8 * i)));
    }
    void Bytes(const uint8_t *data, size_t count)
    {
      for (size_t i = 0; i < count; i++)
        U8(data[i]);
    }

    // Writes what was packed; every field must have been packed.
    void WriteTo(CStateFile *state) const
    {
      static_assert(N > 0);
      state->Write(m_buf.data(), uint32_t(N));
    }
    size_t Size() const { return m_pos; }

  private:
    std::array<uint8_t, N> m_buf{};
    size_t m_pos = 0;
  };

  template <size_t N>
  class CBlockReader
  {
  public:
    // True when the current block held at least N bytes.
    bool ReadFrom(CStateFile *state) { return state->Read(m_buf.data(), uint32_t(N)) == N; }

    uint8_t U8() { return m_buf[m_pos++]; }
    bool Bool() { return U8() != 0; }
    uint32_t U32()
    {
      uint32_t v = 0;
      for (int i = 0; i < 4; i++)
        v |= uint32_t(U8()) << (8 * i);
      return v;
    }
    void Bytes(uint8_t *data, size_t count)
    {
      for (size_t i = 0; i < count; i++)
        data[i] = U8();
    }
    size_t Position() const { return m_pos; }

  private:
    std::array<uint8_t, N> m_buf{};
    size_t m_pos = 0;
  };
}

#endif

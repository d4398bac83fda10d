#ifndef INCLUDED_UTIL_STATEBLOCK_H
#define INCLUDED_UTIL_STATEBLOCK_H

// Field packing of the components' state blocks: little-endian integers,
// raw byte runs and reserved bytes, in the order the block's layout gives.
//
// A component packs its fields into a CStateBlockWriter and writes them in
// one go. On loading it reads the whole block into a CStateBlockReader (or
// lays one over bytes it read itself), unpacks every field into a copy and
// takes nothing over unless the block was complete and every value in
// range. A read past the end gives zeros and clears Good(), so a short block
// can never reach beyond its bytes.

#include <cstddef>
#include <cstdint>
#include <vector>

class CStateFile;

namespace Util
{
  class CStateBlockWriter
  {
  public:
    CStateBlockWriter() = default;
    explicit CStateBlockWriter(size_t expectedBytes) { m_bytes.reserve(expectedBytes); }

    void U8(uint8_t v) { m_bytes.push_back(v); }
    void Bool(bool v) { U8(v ? 1 : 0); }
    void U16(uint16_t v);
    void U32(uint32_t v);
    void I32(int32_t v) { U32(uint32_t(v)); }
    void U64(uint64_t v);
    void Bytes(const void *data, size_t count);
    // Reserved bytes, written as zeros.
    void Skip(size_t count) { m_bytes.insert(m_bytes.end(), count, uint8_t(0)); }

    const std::vector<uint8_t> &Data() const { return m_bytes; }
    size_t Size() const { return m_bytes.size(); }

    // Appends what was packed to the state file's current block.
    void WriteTo(CStateFile *state) const;

  private:
    std::vector<uint8_t> m_bytes;
  };

  class CStateBlockReader
  {
  public:
    // Empty until ReadFrom.
    CStateBlockReader() = default;
    // Over bytes that the caller keeps alive while reading.
    CStateBlockReader(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}
    explicit CStateBlockReader(const std::vector<uint8_t> &bytes) : CStateBlockReader(bytes.data(), bytes.size()) {}
    CStateBlockReader(const CStateBlockReader &) = delete;
    CStateBlockReader &operator=(const CStateBlockReader &) = delete;

    // Reads `count` bytes of the block last found in the state file and
    // starts over at its first byte; false (and not Good) when the block
    // held fewer.
    bool ReadFrom(CStateFile *state, size_t count);

    // The same for a block whose length depends on its own fields: reads
    // what the block holds, at most `maxCount` bytes; the fields it lacks
    // read as past the end.
    void ReadAtMost(CStateFile *state, size_t maxCount);

    uint8_t U8();
    bool Bool() { return U8() != 0; }
    uint16_t U16();
    uint32_t U32();
    int32_t I32() { return int32_t(U32()); }
    uint64_t U64();
    void Bytes(void *data, size_t count);
    // Reserved bytes, read past.
    void Skip(size_t count);

    // Reads the same bytes again from their first.
    void Restart()
    {
      m_position = 0;
      m_good = m_complete;
    }

    bool Good() const { return m_good; }
    size_t Position() const { return m_position; }
    size_t Remaining() const { return m_size - m_position; }

  private:
    size_t Load(CStateFile *state, size_t maxCount);
    bool Take(size_t count);

    std::vector<uint8_t> m_owned;
    const uint8_t *m_data = nullptr;
    size_t m_size = 0;
    size_t m_position = 0;
    bool m_good = true;
    bool m_complete = true;
  };
}

#endif

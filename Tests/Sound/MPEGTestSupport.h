#ifndef INCLUDED_TESTS_SOUND_MPEGTESTSUPPORT_H
#define INCLUDED_TESTS_SOUND_MPEGTESTSUPPORT_H

// Helpers of the MPEG tests: a window of bytes with inaccessible pages right
// before and after it (a read outside the window faults in every build), the
// fixture files, and a pitch measurement.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace MpegTest
{
  // Room for up to 'capacity' bytes between two guard pages. Place() copies
  // bytes against the front or the back guard and returns where they start.
  class GuardedWindow
  {
  public:
    explicit GuardedWindow(size_t capacity)
    {
#ifdef _WIN32
      SYSTEM_INFO info;
      GetSystemInfo(&info);
      m_page = info.dwPageSize;
#else
      m_page = size_t(sysconf(_SC_PAGESIZE));
#endif
      m_dataBytes = (capacity + m_page - 1) / m_page * m_page;
      if (m_dataBytes == 0)
        m_dataBytes = m_page;
      m_total = m_dataBytes + 2 * m_page;
#ifdef _WIN32
      void *base = VirtualAlloc(nullptr, m_total, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
      if (!base)
        return;
      m_base = static_cast<uint8_t *>(base);
      DWORD old;
      VirtualProtect(m_base, m_page, PAGE_NOACCESS, &old);
      VirtualProtect(m_base + m_page + m_dataBytes, m_page, PAGE_NOACCESS, &old);
#else
      void *base = mmap(nullptr, m_total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (base == MAP_FAILED)
        return;
      m_base = static_cast<uint8_t *>(base);
      mprotect(m_base, m_page, PROT_NONE);
      mprotect(m_base + m_page + m_dataBytes, m_page, PROT_NONE);
#endif
    }
    ~GuardedWindow()
    {
#ifdef _WIN32
      if (m_base)
        VirtualFree(m_base, 0, MEM_RELEASE);
#else
      if (m_base)
        munmap(m_base, m_total);
#endif
    }
    GuardedWindow(const GuardedWindow &) = delete;
    GuardedWindow &operator=(const GuardedWindow &) = delete;

    bool Valid() const { return m_base != nullptr; }

    const uint8_t *Place(const std::vector<uint8_t> &bytes, bool againstEnd)
    {
      uint8_t *data = m_base + m_page;
      if (againstEnd)
        data += m_dataBytes - bytes.size();
      if (!bytes.empty())
        std::memcpy(data, bytes.data(), bytes.size());
      return data;
    }

  private:
    size_t m_page = 0;
    size_t m_dataBytes = 0;
    size_t m_total = 0;
    uint8_t *m_base = nullptr;
  };

  inline std::vector<uint8_t> ReadFixture(const std::string &name)
  {
    std::ifstream in(std::string(VELMORANTE_SOURCE_DIR) + "/Tests/Sound/Fixtures/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }

  // The frequency of a tone from its rising zero crossings (interpolated)
  // between sample 'from' and sample 'to'; 0 when fewer than two are found.
  inline double MeasureFrequency(const std::vector<float> &samples, double rate, size_t from, size_t to)
  {
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = from + 1; i < to && i < samples.size(); ++i)
    {
      if (samples[i - 1] < 0 && samples[i] >= 0)
      {
        const double t = double(i - 1) + samples[i - 1] / (samples[i - 1] - samples[i]);
        if (first < 0)
          first = t;
        last = t;
        ++crossings;
      }
    }
    if (crossings < 2)
      return 0;
    return (crossings - 1) * rate / (last - first);
  }
}

#endif

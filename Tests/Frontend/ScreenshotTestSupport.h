#ifndef INCLUDED_TESTS_FRONTEND_SCREENSHOTTESTSUPPORT_H
#define INCLUDED_TESTS_FRONTEND_SCREENSHOTTESTSUPPORT_H

// Shared by the screenshot tests: a scratch working folder, the time zone set
// for one scope, and little-endian reads from a file's bytes.

#include "Util/TestSupport.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace ScreenshotTest
{
  // Makes a fresh scratch folder the working folder for its lifetime.
  class CWorkingFolder
  {
  public:
    CWorkingFolder() : m_previous(std::filesystem::current_path())
    {
      std::filesystem::current_path(m_dir.Root());
    }
    ~CWorkingFolder()
    {
      std::error_code ec;
      std::filesystem::current_path(m_previous, ec);
    }
    CWorkingFolder(const CWorkingFolder &) = delete;
    CWorkingFolder &operator=(const CWorkingFolder &) = delete;

    const std::string &Root() const { return m_dir.Root(); }

    // The names of the files in the folder, sorted.
    std::vector<std::string> Files() const
    {
      std::vector<std::string> names;
      for (const auto &entry : std::filesystem::directory_iterator(m_dir.Root()))
        names.push_back(entry.path().filename().string());
      std::sort(names.begin(), names.end());
      return names;
    }

  private:
    TestSupport::TempDir m_dir;
    std::filesystem::path m_previous;
  };

  // Sets TZ for its lifetime.
  class CTimeZone
  {
  public:
    explicit CTimeZone(const char *tz)
    {
      if (const char *old = std::getenv("TZ"))
        m_previous = old;
      setenv("TZ", tz, 1);
      tzset();
    }
    ~CTimeZone()
    {
      if (m_previous)
        setenv("TZ", m_previous->c_str(), 1);
      else
        unsetenv("TZ");
      tzset();
    }
    CTimeZone(const CTimeZone &) = delete;
    CTimeZone &operator=(const CTimeZone &) = delete;

  private:
    std::optional<std::string> m_previous;
  };

  // The calendar time of a UTC date and time.
  inline std::time_t UTCTime(int year, int month, int day, int hour, int minute, int second)
  {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return timegm(&t);
  }

  inline uint32_t LE32(const std::string &b, size_t at)
  {
    uint32_t v = 0;
    for (int i = 0; i < 4; i++)
      v |= uint32_t(uint8_t(b.at(at + i))) << (8 * i);
    return v;
  }

  inline uint16_t LE16(const std::string &b, size_t at)
  {
    return uint16_t(uint8_t(b.at(at)) | uint8_t(b.at(at + 1)) << 8);
  }
}

#endif

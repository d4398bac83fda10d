// The RTC-72421: the digits of a given local time, one conversion per host
// time value, writes ignored, and the host clock through the re-entrant
// local-time call.

#include "Model3/RTC72421.h"

#include "Util/RecordingLogger.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <ctime>
#include <string>

namespace
{
  // The injected host clock.
  time_t s_now = 0;
  int s_conversions = 0;
  struct tm s_local = {};
  bool s_convertible = true;

  time_t FakeNow() { return s_now; }
  // Fills in s_local even when it reports failure, so a zero read after a failure comes from the
  // return value and not from an empty struct.
  bool FakeToLocal(time_t, struct tm *out)
  {
    s_conversions++;
    *out = s_local;
    return s_convertible;
  }

  // Takes calendar values and shifts them to the bases of struct tm: December 2026 becomes tm_year
  // 126 and tm_mon 11. The weekday is not derived from the date, so the caller must pass it, with
  // 0 for Sunday.
  struct tm Local(int year, int month, int day, int hour, int min, int sec, int wday)
  {
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = min;
    t.tm_sec = sec;
    t.tm_wday = wday;
    return t;
  }

  struct Case
  {
    struct tm local;
    // Indexed by register, units before tens: seconds in 0 and 1, then minutes, hours, day, month
    // and the year modulo 100 in 10 and 11. Register 12 is the weekday, and 13 to 15 read 0.
    std::array<uint8_t, 16> digits;
  };

  class RTC : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      s_now = 1000;
      s_conversions = 0;
      s_convertible = true;
    }
    std::array<uint8_t, 16> ReadAll(CRTC72421 &rtc)
    {
      std::array<uint8_t, 16> d{};
      for (unsigned r = 0; r < 16; r++)
        d[r] = rtc.ReadRegister(r);
      return d;
    }
  };
}

TEST_F(RTC, DigitsOfTheLocalTime)
{
  const Case cases[] = {
    { Local(2026, 12, 20, 23, 59, 58, 0), { 8, 5, 9, 5, 3, 2, 0, 2, 2, 1, 6, 2, 0, 0, 0, 0 } },
    { Local(2000, 1, 1, 0, 0, 0, 6), { 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 6, 0, 0, 0 } },
    { Local(1999, 9, 9, 9, 9, 9, 4), { 9, 0, 9, 0, 9, 0, 9, 0, 9, 0, 9, 9, 4, 0, 0, 0 } },
    { Local(2031, 10, 31, 12, 34, 56, 5), { 6, 5, 4, 3, 2, 1, 1, 3, 0, 1, 1, 3, 5, 0, 0, 0 } },
  };
  CRTC72421 rtc({ FakeNow, FakeToLocal });
  for (const Case &c : cases)
  {
    s_local = c.local;
    // The host time must move on, or the device would go on serving the digits of the previous
    // case; a change of s_local alone is not noticed.
    s_now++;
    EXPECT_EQ(c.digits, ReadAll(rtc)) << c.local.tm_year + 1900;
  }
}

TEST_F(RTC, RegisterIsTakenModulo16)
{
  s_local = Local(2026, 12, 20, 23, 59, 58, 0);
  CRTC72421 rtc({ FakeNow, FakeToLocal });
  EXPECT_EQ(8, rtc.ReadRegister(0x10));
  EXPECT_EQ(2, rtc.ReadRegister(0x25));
  EXPECT_EQ(0, rtc.ReadRegister(0xFF));
}

TEST_F(RTC, OneConversionPerHostSecond)
{
  s_local = Local(2026, 12, 20, 23, 59, 58, 0);
  CRTC72421 rtc({ FakeNow, FakeToLocal });
  EXPECT_EQ(8, rtc.ReadRegister(0));
  EXPECT_EQ(5, rtc.ReadRegister(1));
  EXPECT_EQ(1, s_conversions);
  s_now++;
  s_local.tm_sec = 59;
  EXPECT_EQ(9, rtc.ReadRegister(0));
  EXPECT_EQ(2, s_conversions);
}

TEST_F(RTC, UnconvertibleTimeReadsZeroAndIsRetried)
{
  s_convertible = false;
  s_local = Local(2026, 12, 20, 23, 59, 58, 0);
  CRTC72421 rtc({ FakeNow, FakeToLocal });
  EXPECT_EQ(0, rtc.ReadRegister(0));
  s_convertible = true;
  // The clock has not moved, so reading 8 here shows that a failed conversion is not kept as the
  // answer for that second.
  EXPECT_EQ(8, rtc.ReadRegister(0));
  EXPECT_EQ(2, s_conversions);
}

TEST_F(RTC, WritesAreIgnored)
{
  s_local = Local(2026, 12, 20, 23, 59, 58, 0);
  CRTC72421 rtc({ FakeNow, FakeToLocal });
  // No expected digit is 7, so a write that took effect would show.
  for (unsigned r = 0; r < 16; r++)
    rtc.WriteRegister(r, 0x7);
  rtc.Reset();
  EXPECT_EQ((std::array<uint8_t, 16>{ 8, 5, 9, 5, 3, 2, 0, 2, 2, 1, 6, 2, 0, 0, 0, 0 }), ReadAll(rtc));
}

// The default conversion: the host's local time zone, here fixed to UTC.
TEST_F(RTC, HostLocalTime)
{
  const char *oldTZ = std::getenv("TZ");
  // Copied because setenv may invalidate the string getenv returned; after that oldTZ only tells
  // whether TZ was set at all.
  std::string saved = oldTZ ? oldTZ : "";
  setenv("TZ", "UTC", 1);
  tzset();
  struct tm utc = Local(2026, 12, 20, 23, 59, 58, 0);
  s_now = timegm(&utc);
  CRTC72421 rtc({ FakeNow, nullptr });
  std::array<uint8_t, 16> digits = ReadAll(rtc);
  if (oldTZ)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
  EXPECT_EQ((std::array<uint8_t, 16>{ 8, 5, 9, 5, 3, 2, 0, 2, 2, 1, 6, 2, 0, 0, 0, 0 }), digits);
}

TEST_F(RTC, HostClockGivesValidDigits)
{
  CRTC72421 rtc;
  std::array<uint8_t, 16> d = ReadAll(rtc);
  EXPECT_LE(d[0], 9);
  EXPECT_LE(d[1], 5);
  EXPECT_LE(d[5], 2);
  EXPECT_LE(d[9], 1);
  EXPECT_LE(d[12], 6);
}

TEST(RTCLifeCycle, Messages)
{
  ScopedRecordingLogger log;
  {
    CRTC72421 rtc;
    rtc.Init();
  }
  // The whole list is compared, so Init must add no debug line of its own.
  EXPECT_EQ((std::vector<std::string>{ "Built RTC-72421\n", "Destroyed RTC-72421\n" }), log->debug);
}

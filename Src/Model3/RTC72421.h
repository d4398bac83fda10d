#ifndef INCLUDED_MODEL3_RTC72421_H
#define INCLUDED_MODEL3_RTC72421_H

// The board's RTC-72421 real-time clock (RTC72421.cpp): answers reads with the
// host's local date and time, one BCD digit per register. It keeps no time of
// its own and ignores writes, so the game cannot set it. It has no state block.

#include <cstdint>
#include <ctime>

class CRTC72421
{
public:
  // Where the clock's time comes from. The default reads the host's time and
  // converts it with the re-entrant local-time call.
  struct HostClock
  {
    time_t (*now)();
    // Fills the broken-down local time; false when it cannot be converted.
    bool (*toLocal)(time_t t, struct tm *out);
  };

  CRTC72421();
  explicit CRTC72421(const HostClock &clock);
  ~CRTC72421();
  CRTC72421(const CRTC72421 &) = delete;
  CRTC72421 &operator=(const CRTC72421 &) = delete;

  void Init();
  void Reset();

  // One 4-bit digit of the current local time; register is taken modulo 16.
  uint8_t ReadRegister(unsigned reg);
  void WriteRegister(unsigned reg, uint8_t data);

private:
  HostClock m_clock;

  // The last host time read and its local time, converted again only when
  // the host time changes.
  bool m_cacheValid = false;
  time_t m_cachedTime = 0;
  struct tm m_cachedLocal = {};
};

#endif

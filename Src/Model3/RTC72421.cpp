/*
 * Presents the host's local time as a clock chip with 4-bit registers, one decimal digit in each.
 * Every read asks the clock functions for the time, but the conversion to local time is cached and
 * redone only when the second changes or the last conversion failed. Writes are ignored, so the
 * emulated program cannot set the clock.
 */
#include "Model3/RTC72421.h"

#include "Util/Logger.h"

namespace
{
  time_t HostNow()
  {
    return std::time(nullptr);
  }

  bool HostToLocal(time_t t, struct tm *out)
  {
    return localtime_r(&t, out) != nullptr;
  }
}

CRTC72421::CRTC72421()
  : CRTC72421(HostClock{ HostNow, HostToLocal })
{
}

CRTC72421::CRTC72421(const HostClock &clock)
  : m_clock(clock)
{
  // Each missing function is replaced on its own, so a caller may supply just one of the two.
  if (!m_clock.now)
    m_clock.now = HostNow;
  if (!m_clock.toLocal)
    m_clock.toLocal = HostToLocal;
  DebugLog("Built RTC-72421\n");
}

CRTC72421::~CRTC72421()
{
  DebugLog("Destroyed RTC-72421\n");
}

void CRTC72421::Init()
{
}

void CRTC72421::Reset()
{
}

uint8_t CRTC72421::ReadRegister(unsigned reg)
{
  time_t now = m_clock.now();
  if (!m_cacheValid || now != m_cachedTime)
  {
    struct tm local = {};
    // A time that cannot be converted reads as all zeros and is tried again
    // at the next read.
    m_cacheValid = m_clock.toLocal(now, &local);
    if (!m_cacheValid)
      local = {};
    m_cachedTime = now;
    m_cachedLocal = local;
  }

  const struct tm &t = m_cachedLocal;
  int year = t.tm_year + 1900;
  int month = t.tm_mon + 1;
  int value;
  switch (reg & 0xF)
  {
  case 0: value = t.tm_sec % 10; break;
  case 1: value = (t.tm_sec / 10) & 7; break;
  case 2: value = t.tm_min % 10; break;
  case 3: value = (t.tm_min / 10) & 7; break;
  case 4: value = t.tm_hour % 10; break;
  case 5: value = (t.tm_hour / 10) & 7; break;
  case 6: value = t.tm_mday % 10; break;
  case 7: value = (t.tm_mday / 10) & 3; break;
  case 8: value = month % 10; break;
  case 9: value = (month / 10) & 1; break;
  case 10: value = year % 10; break;
  // Only the last two digits of the year are exposed: 1998 gives 8 in register 10 and 9 here.
  case 11: value = (year % 100) / 10; break;
  case 12: value = t.tm_wday & 7; break;
  default: value = 0; break;
  }
  return uint8_t(value & 0xF);
}

void CRTC72421::WriteRegister(unsigned reg, uint8_t data)
{
  (void)reg;
  (void)data;
}

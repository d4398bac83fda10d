/*
 * Combines and negates input sources, counts their references, and maps device readings onto an
 * emulated input's range. Reads pass down the tree of sources: a combination asks its members in
 * list order, a negation turns its source's answer round, and the returned bool says whether the
 * source is active. A combination or negation holds its children once, from its own first Acquire
 * to its last Release, however many holders it has itself. The mapping helpers accept ranges
 * running either way and saturate the results to int.
 */
#include "Inputs/InputSource.h"

#include <climits>
#include <cmath>
#include <cstdlib>

namespace
{
  int Sign(long long v)
  {
    return (v > 0) - (v < 0);
  }
}

void CInputSource::Acquire()
{
  ++m_refCount;
}

// The count starts at 0, so releasing a source that was never acquired destroys it too. The object
// may be gone on return and must not be touched.
void CInputSource::Release()
{
  if (m_refCount <= 1)
    delete this;
  else
    --m_refCount;
}

bool CInputSource::ForwardForceFeedback(ForceFeedbackCommand)
{
  return false;
}

// ---------------------------------------------------------------------------

ESourceType CMultiInputSource::CombinedType(const std::vector<ESourceType> &types)
{
  bool allSwitches = true;
  bool hasHalf = false;
  bool hasFull = false;
  for (ESourceType t : types)
  {
    if (t == SourceInvalid)
      return SourceInvalid;
    if (t != SourceSwitch)
      allSwitches = false;
    if (t == SourceHalfAxis)
      hasHalf = true;
    else if (t == SourceFullAxis)
      hasFull = true;
    // Half and full axes cannot be combined. Switches mix with either, so a switch with a half
    // axis gives a half axis.
    if (hasHalf && hasFull)
      return SourceInvalid;
  }
  // Must come before the allSwitches test, which an empty list would also pass.
  if (types.empty())
    return SourceEmpty;
  if (allSwitches)
    return SourceSwitch;
  if (hasFull)
    return SourceFullAxis;
  if (hasHalf)
    return SourceHalfAxis;
  return SourceEmpty;
}

namespace
{
  ESourceType TypeOfMembers(const std::vector<CInputSource *> &sources)
  {
    // Works from the constructor's argument because the base class needs the type before
    // m_srcArray exists.
    std::vector<ESourceType> types;
    types.reserve(sources.size());
    for (const CInputSource *s : sources)
      types.push_back(s->type);
    return CMultiInputSource::CombinedType(types);
  }
}

CMultiInputSource::CMultiInputSource(bool isOr, const std::vector<CInputSource *> &sources)
  : CInputSource(TypeOfMembers(sources)),
    m_isOr(isOr),
    m_srcArray(sources)
{
}

void CMultiInputSource::Acquire()
{
  // Tested before the base call raises the count, so the members are acquired only on the step
  // from 0 to 1.
  if (m_refCount == 0)
    for (CInputSource *s : m_srcArray)
      s->Acquire();
  CInputSource::Acquire();
}

void CMultiInputSource::Release()
{
  // The members go first, because the base call destroys this object and its list. A count of 0
  // skips them, as they were never acquired.
  if (m_refCount == 1)
    for (CInputSource *s : m_srcArray)
      s->Release();
  CInputSource::Release();
}

bool CMultiInputSource::ReadAsSwitch(bool &on)
{
  if (m_isOr)
  {
    for (CInputSource *s : m_srcArray)
      if (s->ReadAsSwitch(on))
        return true;
    return false;
  }
  // Without this an AND of nothing would pass the loop and count as active.
  if (m_srcArray.empty())
    return false;
  for (CInputSource *s : m_srcArray)
    if (!s->ReadAsSwitch(on))
      return false;
  return true;
}

bool CMultiInputSource::ReadAsAnalog(int &value, int minVal, int offVal, int maxVal)
{
  if (m_isOr)
  {
    for (CInputSource *s : m_srcArray)
      if (s->ReadAsAnalog(value, minVal, offVal, maxVal))
        return true;
    return false;
  }
  // AND: every switch must be on, then the first moved axis gives the value
  // (so a key can act as a shift for an axis).
  if (m_srcArray.empty())
    return false;
  for (CInputSource *s : m_srcArray)
    if (s->type == SourceSwitch && !s->ReadAsAnalog(value, minVal, offVal, maxVal))
      return false;
  for (CInputSource *s : m_srcArray)
    if (s->type != SourceSwitch && s->ReadAsAnalog(value, minVal, offVal, maxVal))
      return true;
  // Reached when no axis has moved: an AND made of switches alone is active with the value they
  // wrote, while one with an axis is at rest.
  return type == SourceSwitch;
}

bool CMultiInputSource::ForwardForceFeedback(ForceFeedbackCommand cmd)
{
  bool any = false;
  // The call stands before the `||` so that every member gets the command, even after one has
  // accepted it.
  for (CInputSource *s : m_srcArray)
    any = s->ForwardForceFeedback(cmd) || any;
  return any;
}

// ---------------------------------------------------------------------------

CNegInputSource::CNegInputSource(CInputSource *source)
  : CInputSource(source->type),
    m_source(source)
{
}

void CNegInputSource::Acquire()
{
  if (m_refCount == 0)
    m_source->Acquire();
  CInputSource::Acquire();
}

void CNegInputSource::Release()
{
  if (m_refCount == 1)
    m_source->Release();
  CInputSource::Release();
}

bool CNegInputSource::ReadAsSwitch(bool &on)
{
  // The wrapped source may write to `on` when active, but this source is then inactive and has to
  // leave it as it was.
  const bool saved = on;
  if (m_source->ReadAsSwitch(on))
  {
    on = saved;
    return false;
  }
  on = true;
  return true;
}

bool CNegInputSource::ReadAsAnalog(int &value, int minVal, int offVal, int maxVal)
{
  const int saved = value;
  if (m_source->ReadAsAnalog(value, minVal, offVal, maxVal))
  {
    value = saved;
    return false;
  }
  // "Not active" has no degree, so an active negation gives the full maxVal.
  value = maxVal;
  return true;
}

bool CNegInputSource::ForwardForceFeedback(ForceFeedbackCommand)
{
  return false;
}

// ---------------------------------------------------------------------------

int ClampValue(int v, int low, int high)
{
  // Needs low <= high; MapDeviceValue swaps the ends of a reversed range before calling.
  if (v > high)
    return high;
  if (v < low)
    return low;
  return v;
}

int SaturateToInt(double v)
{
  // NaN fails both comparisons below, and converting it to int would be undefined, as it would for
  // values out of range.
  if (std::isnan(v))
    return 0;
  if (v >= double(INT_MAX))
    return INT_MAX;
  if (v <= double(INT_MIN))
    return INT_MIN;
  return int(v);
}

int MapDeviceValue(int v, int devMin, int devCentre, int devMax, int minVal, int offVal, int maxVal)
{
  if (devMin == devMax)
    return offVal;
  if (devMax > devMin)
    v = ClampValue(v, devMin, devMax);
  else
    v = ClampValue(v, devMax, devMin);
  if (v == devCentre)
    return offVal;

  // Widened first, since the difference of two ints may not fit in an int.
  const long long fromCentre = (long long)v - devCentre;
  const long long maxSide = (long long)devMax - devCentre;
  const long long minSide = (long long)devMin - devCentre;
  double f;
  // Comparing signs finds the side for ranges in either direction and never picks a side of zero
  // length, so the division is sound. With device and target both 0/128/255, a reading of 64 gives
  // f = -64/128 = -0.5 and the result 128 - 64 = 64.
  if (Sign(fromCentre) == Sign(maxSide))
    f = double(fromCentre) / double(maxSide);
  else if (Sign(fromCentre) == Sign(minSide))
    f = -double(-fromCentre) / double(-minSide);
  else
    return offVal;

  if (f > 0.0)
    return SaturateToInt(double(offVal) + std::trunc(f * (double(maxVal) - double(offVal))));
  return SaturateToInt(double(offVal) + std::trunc(f * (double(offVal) - double(minVal))));
}

int MapHalfDeviceValue(int v, int devStart, int devEnd, int offVal, int maxVal)
{
  if (devStart == devEnd)
    return offVal;
  if (devEnd > devStart)
  {
    if (v <= devStart)
      return offVal;
    if (v > devEnd)
      v = devEnd;
  }
  else
  {
    if (v >= devStart)
      return offVal;
    if (v < devEnd)
      v = devEnd;
  }
  // Absolute distances make one formula serve both directions: from 0 to -32768, a reading of
  // -16384 gives 0.5, which on 0..255 truncates to 127.
  const double f = std::fabs(double(v) - devStart) / std::fabs(double(devEnd) - devStart);
  return SaturateToInt(double(offVal) + std::trunc(f * (double(maxVal) - double(offVal))));
}

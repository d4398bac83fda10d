// The device sources of CInputSystem: keys, mouse buttons and axes, joystick
// axes, POV hats and buttons. They read the host only through the system's
// virtual operations.

#include "Inputs/InputSystem.h"

#include <algorithm>
#include <cmath>

namespace
{
  // A part that is down or up (a key read as a switch, a button, a hat
  // direction): on, or at the top of the range, while down; inactive else.
  bool DownAsSwitch(bool down, bool &on)
  {
    // When the part is up, the output is left untouched and false is returned; the caller must not
    // read it then.
    if (!down)
      return false;
    on = true;
    return true;
  }

  bool DownAsAnalog(bool down, int &value, int maxVal)
  {
    if (!down)
      return false;
    value = maxVal;
    return true;
  }

  ESourceType AxisPartType(int axisDir)
  {
    // An inverted axis still covers both sides of the centre, so it counts as a full axis; the
    // other directions are half axes.
    return (axisDir == AxisDirFull || axisDir == AxisDirInverted) ? SourceFullAxis : SourceHalfAxis;
  }
}

// ---------------------------------------------------------------------------
// Key: a switch, or an analog value that ramps up while held and back down
// once released.

CInputSystem::CKeyInputSource::CKeyInputSource(CInputSystem *system, int kbdNum, int keyIndex, unsigned sensitivity,
                                               unsigned decaySpeed)
  : CInputSource(SourceSwitch),
    m_system(system),
    m_kbdNum(kbdNum),
    m_keyIndex(keyIndex)
{
  // The lower bounds of 1 keep both steps above zero, so a held key always climbs and a released
  // one always falls. Sensitivity 50 with decay speed 50 climbs by 5000 per reading and falls by
  // 2500; a decay speed of 100 makes the two equal.
  const int sens = int(std::clamp(sensitivity, 1u, 100u));
  m_incr = sens * 100;
  m_decr = sens * int(std::clamp(decaySpeed, 1u, 200u));
}

bool CInputSystem::CKeyInputSource::ReadAsSwitch(bool &on)
{
  return DownAsSwitch(m_system->KeyDown(m_kbdNum, m_keyIndex), on);
}

bool CInputSystem::CKeyInputSource::ReadAsAnalog(int &value, int minVal, int offVal, int maxVal)
{
  // Each call moves the ramp one step, so its speed depends on how often the source is read, and
  // an extra read in a frame would speed it up.
  if (m_system->KeyDown(m_kbdNum, m_keyIndex))
    m_val = std::min(m_maxVal, m_val + m_incr);
  else
    m_val = std::max(0, m_val - m_decr);
  // The key stays active after release until the ramp is back at zero.
  if (m_val == 0)
    return false;
  // The ramp has no negative side, so its minimum and off value are both 0 and the output runs
  // from offVal to maxVal.
  value = MapDeviceValue(m_val, 0, 0, m_maxVal, minVal, offVal, maxVal);
  return true;
}

// ---------------------------------------------------------------------------

CInputSystem::CMseButInputSource::CMseButInputSource(CInputSystem *system, int mseNum, int butNum)
  : CInputSource(SourceSwitch),
    m_system(system),
    m_mseNum(mseNum),
    m_butNum(butNum)
{
}

bool CInputSystem::CMseButInputSource::ReadAsSwitch(bool &on)
{
  return DownAsSwitch(m_system->MouseButtonDown(m_mseNum, m_butNum), on);
}

bool CInputSystem::CMseButInputSource::ReadAsAnalog(int &value, int, int, int maxVal)
{
  // A button has no travel, so while down it reports maxVal outright, and the minimum and off
  // value are not needed.
  return DownAsAnalog(m_system->MouseButtonDown(m_mseNum, m_butNum), value, maxVal);
}

// ---------------------------------------------------------------------------
// Mouse axis: X and Y relative to the centre of the display, Z the wheel.

CInputSystem::CMseAxisInputSource::CMseAxisInputSource(CInputSystem *system, int mseNum, int axisNum, int axisDir,
                                                       unsigned deadZone)
  : CInputSource(AxisPartType(axisDir)),
    m_system(system),
    m_mseNum(mseNum),
    m_axisNum(axisNum),
    m_axisDir(axisDir)
{
  // The cap of 99 percent leaves some live travel. The wheel already runs from -100 to 100, so for
  // it the percentage is used directly as a distance.
  const unsigned percent = std::min(deadZone, 99u);
  if (axisNum == 2)
    m_deadPixels = int(percent);
  else
  {
    const int size = axisNum == 0 ? system->DisplayWidth() : system->DisplayHeight();
    // This is the width of the whole dead zone, both sides together: 10 percent of a 640-pixel
    // display gives 64 pixels, 32 on each side of the centre.
    m_deadPixels = SaturateToInt(std::trunc(double(percent) / 100.0 * double(size)));
  }
}

int CInputSystem::CMseAxisInputSource::ScaleAxis(int minVal, int offVal, int maxVal) const
{
  const int pos = m_system->MouseAxisPosition(m_mseNum, m_axisNum);
  int delta, lo, hi;
  if (m_axisNum == 2)
  {
    delta = pos;
    lo = -100;
    hi = 100;
  }
  else
  {
    const int origin = m_axisNum == 0 ? m_system->DisplayX() : m_system->DisplayY();
    const int size = m_axisNum == 0 ? m_system->DisplayWidth() : m_system->DisplayHeight();
    // Without a display size there is no centre to measure from, so the axis reads as at rest.
    if (size == 0)
      return offVal;
    // For a width of 640 at origin 0, lo is -320 and hi is 319: position 0 gives -320, 320 gives 0
    // and 639 gives 319. The subtraction is done in double so that extreme positions cannot
    // overflow an int.
    lo = -(size / 2);
    hi = size - size / 2 - 1;
    delta = SaturateToInt(double(pos) - origin + lo);
  }
  if (delta == 0)
    return offVal;

  // The dead zone is split between the two sides of the centre.
  const int half = delta > 0 ? m_deadPixels / 2 : m_deadPixels - m_deadPixels / 2;
  // An odd dead zone gives its spare pixel to the negative side: 65 pixels become 32 and 33. A
  // half axis passes the edge of its dead zone as both minimum and off value, which leaves it no
  // range on the other side.
  switch (m_axisDir)
  {
  case AxisDirPos:
    return MapDeviceValue(delta, half, half, hi, minVal, offVal, maxVal);
  // The range runs backwards, from -half down to lo, so moving towards the low edge raises the
  // output from offVal to maxVal.
  case AxisDirNeg:
    return MapDeviceValue(delta, -half, -half, lo, minVal, offVal, maxVal);
  case AxisDirInverted:
    // Swapping only the output ends reverses the direction and keeps the off value; the rest is
    // the same as for a full axis.
    std::swap(minVal, maxVal);
    [[fallthrough]];
  default:
    if (delta > 0)
      return MapDeviceValue(delta, half, half, hi, minVal, offVal, maxVal);
    return MapDeviceValue(delta, lo, -half, -half, minVal, offVal, maxVal);
  }
}

bool CInputSystem::CMseAxisInputSource::ReadAsSwitch(bool &on)
{
  // The wheel is judged by its step, positive for the full and positive directions and negative
  // for the others. X and Y are scaled to 0..3 and count as on from 2. As minimum and off value
  // are both 0, a full axis responds only on its positive side and an inverted one only on its
  // negative side.
  bool active;
  if (m_axisNum == 2)
  {
    const int step = m_system->MouseWheelStep(m_mseNum);
    active = (m_axisDir == AxisDirFull || m_axisDir == AxisDirPos) ? step > 0 : step < 0;
  }
  else
    active = ScaleAxis(0, 0, 3) > 1;
  if (active)
    on = true;
  return active;
}

bool CInputSystem::CMseAxisInputSource::ReadAsAnalog(int &value, int minVal, int offVal, int maxVal)
{
  const int reading = ScaleAxis(minVal, offVal, maxVal);
  // Positions in the dead zone scale to offVal and so count as inactive, just like the exact
  // centre.
  if (reading == offVal)
    return false;
  value = reading;
  return true;
}

// ---------------------------------------------------------------------------
// Joystick axis: calibrated range with a dead zone around the off value and a
// saturation point on each side.

CInputSystem::CJoyAxisInputSource::CJoyAxisInputSource(CInputSystem *system, int joyNum, int axisNum, int axisDir,
                                                       int axisMinVal, int axisOffVal, int axisMaxVal,
                                                       unsigned deadZone, unsigned saturation)
  : CInputSource(AxisPartType(axisDir)),
    m_system(system),
    m_joyNum(joyNum),
    m_axisNum(axisNum),
    m_axisDir(axisDir),
    m_axisMinVal(axisMinVal),
    m_axisOffVal(axisOffVal),
    m_axisMaxVal(axisMaxVal),
    m_axisInverted(axisMinVal > axisMaxVal)
{
  // Saturation is kept at least one percent above the dead zone, so the two percentages never meet
  // or cross. As dz is at most 99, the lower bound passed to clamp stays below its upper bound of
  // 200.
  const unsigned dz = std::min(deadZone, 99u);
  const unsigned sat = std::clamp(saturation, dz + 1, 200u);
  const double off = axisOffVal;
  const double toMax = double(axisMaxVal) - off;
  const double toMin = double(axisMinVal) - off;
  // Each side is scaled by its own distance from the off value, so an off-centre rest position
  // works. With a range of -32768 to 32767, off value 0, dead zone 10 and saturation 50, the dead
  // zone ends at 3276 and -3276 and full output is reached at 16383 and -16384. A saturation above
  // 100 lies beyond the calibrated end.
  m_posDZone = SaturateToInt(off + std::trunc(double(dz) / 100.0 * toMax));
  m_negDZone = SaturateToInt(off + std::trunc(double(dz) / 100.0 * toMin));
  m_posSat = SaturateToInt(off + std::trunc(toMax * double(sat) / 100.0));
  m_negSat = SaturateToInt(off + std::trunc(toMin * double(sat) / 100.0));
}

int CInputSystem::CJoyAxisInputSource::ScaleAxis(int pos, int minVal, int offVal, int maxVal) const
{
  // On an axis calibrated with its minimum above its maximum, the positive side is the one with
  // the smaller readings.
  const bool positiveSide = m_axisInverted ? pos < m_axisOffVal : pos > m_axisOffVal;
  switch (m_axisDir)
  {
  case AxisDirPos:
    return MapDeviceValue(pos, m_posDZone, m_posDZone, m_posSat, minVal, offVal, maxVal);
  case AxisDirNeg:
    return MapDeviceValue(pos, m_negDZone, m_negDZone, m_negSat, minVal, offVal, maxVal);
  case AxisDirInverted:
    std::swap(minVal, maxVal);
    [[fallthrough]];
  default:
    // A full axis has different dead zone and saturation points on each side, so the side has to
    // be known before scaling.
    if (positiveSide)
      return MapDeviceValue(pos, m_posDZone, m_posDZone, m_posSat, minVal, offVal, maxVal);
    return MapDeviceValue(pos, m_negSat, m_negDZone, m_negDZone, minVal, offVal, maxVal);
  }
}

bool CInputSystem::CJoyAxisInputSource::ReadAsSwitch(bool &on)
{
  const int pos = m_system->JoystickAxisPosition(m_joyNum, m_axisNum);
  if (pos == m_axisOffVal)
    return false;
  // Active two thirds of the way from the dead zone to the saturation point,
  // in the part's direction (the inverted part towards the minimum).
  if (ScaleAxis(pos, 0, 0, 3) <= 1)
    return false;
  on = true;
  return true;
}

bool CInputSystem::CJoyAxisInputSource::ReadAsAnalog(int &value, int minVal, int offVal, int maxVal)
{
  // The position is read once and handed to ScaleAxis, so the rest test and the scaling work on
  // the same sample.
  const int pos = m_system->JoystickAxisPosition(m_joyNum, m_axisNum);
  if (pos == m_axisOffVal)
    return false;
  const int reading = ScaleAxis(pos, minVal, offVal, maxVal);
  if (reading == offVal)
    return false;
  value = reading;
  return true;
}

bool CInputSystem::CJoyAxisInputSource::ForwardForceFeedback(ForceFeedbackCommand cmd)
{
  // The source keeps no force feedback state; it only adds its joystick and axis numbers so that
  // the system can find the motor.
  return m_system->ForwardForceFeedback(m_joyNum, m_axisNum, cmd);
}

// ---------------------------------------------------------------------------

CInputSystem::CJoyPOVInputSource::CJoyPOVInputSource(CInputSystem *system, int joyNum, int povNum, int povDir)
  : CInputSource(SourceSwitch),
    m_system(system),
    m_joyNum(joyNum),
    m_povNum(povNum),
    m_povDir(povDir)
{
}

bool CInputSystem::CJoyPOVInputSource::ReadAsSwitch(bool &on)
{
  // Each source stands for one direction of the hat, so a hat used in four directions needs four
  // sources.
  return DownAsSwitch(m_system->JoystickHatPoints(m_joyNum, m_povNum, m_povDir), on);
}

bool CInputSystem::CJoyPOVInputSource::ReadAsAnalog(int &value, int, int, int maxVal)
{
  return DownAsAnalog(m_system->JoystickHatPoints(m_joyNum, m_povNum, m_povDir), value, maxVal);
}

// ---------------------------------------------------------------------------

CInputSystem::CJoyButInputSource::CJoyButInputSource(CInputSystem *system, int joyNum, int butNum)
  : CInputSource(SourceSwitch),
    m_system(system),
    m_joyNum(joyNum),
    m_butNum(butNum)
{
}

bool CInputSystem::CJoyButInputSource::ReadAsSwitch(bool &on)
{
  return DownAsSwitch(m_system->JoystickButtonDown(m_joyNum, m_butNum), on);
}

bool CInputSystem::CJoyButInputSource::ReadAsAnalog(int &value, int, int, int maxVal)
{
  return DownAsAnalog(m_system->JoystickButtonDown(m_joyNum, m_butNum), value, maxVal);
}

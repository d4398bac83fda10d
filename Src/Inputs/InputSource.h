#ifndef INCLUDED_INPUTS_INPUTSOURCE_H
#define INCLUDED_INPUTS_INPUTSOURCE_H

// Input sources: what an emulated input reads. A source is one part of a host
// device (made by the input system, InputSystem.h) or a combination or
// negation of other sources (made by the mapping parser). Sources are
// reference counted: every holder acquires and releases, the last release
// destroys. InputSource.cpp implements the combinations, the negation and the
// value mapping helpers; the device sources are in DeviceSources.cpp.

#include <cstdint>
#include <vector>

// Force-feedback command sent by the drive boards to an emulated input.
enum ForceFeedbackType : int32_t
{
  FFStop = -1,           // stop all effects
  FFConstantForce = 0,   // signed force
  FFSelfCenter = 1,
  FFFriction = 2,
  FFVibrate = 3
};

struct ForceFeedbackCommand
{
  int32_t type = FFStop;
  float force = 0.0f;
};

// The kind of value a source gives.
enum ESourceType : int32_t
{
  SourceInvalid = -1,    // a combination mixing half and full axes
  SourceEmpty = 0,       // the empty source and combinations of it
  SourceSwitch = 1,
  SourceHalfAxis = 2,
  SourceFullAxis = 3
};

class CInputSource
{
public:
  CInputSource(const CInputSource &) = delete;
  CInputSource &operator=(const CInputSource &) = delete;

  virtual void Acquire();

  // Drops one reference; the last one destroys the source.
  virtual void Release();

  // True when the source is active this poll; an active device source sets
  // `on` to true, an inactive one leaves it alone.
  virtual bool ReadAsSwitch(bool &on) = 0;

  // True when the source is away from rest this poll, with `value` between
  // `minVal` and `maxVal`; false at rest with `value` untouched.
  virtual bool ReadAsAnalog(int &value, int minVal, int offVal, int maxVal) = 0;

  virtual bool ForwardForceFeedback(ForceFeedbackCommand cmd);

  int RefCount() const { return m_refCount; }

protected:
  explicit CInputSource(ESourceType sourceType) : type(sourceType) {}
  virtual ~CInputSource() = default;

  int m_refCount = 0;

public:
  ESourceType type;
};

// All members active (AND) or any member active (OR). The members are held
// while the combination itself is held.
class CMultiInputSource : public CInputSource
{
public:
  CMultiInputSource(bool isOr, const std::vector<CInputSource *> &sources);

  void Acquire() override;
  void Release() override;
  bool ReadAsSwitch(bool &on) override;
  bool ReadAsAnalog(int &value, int minVal, int offVal, int maxVal) override;
  bool ForwardForceFeedback(ForceFeedbackCommand cmd) override;

  bool IsOr() const { return m_isOr; }
  const std::vector<CInputSource *> &Members() const { return m_srcArray; }

  // The kind of a combination of sources of these kinds.
  static ESourceType CombinedType(const std::vector<ESourceType> &types);

private:
  bool m_isOr;
  std::vector<CInputSource *> m_srcArray;
};

// Active while the wrapped source is not.
class CNegInputSource : public CInputSource
{
public:
  explicit CNegInputSource(CInputSource *source);

  void Acquire() override;
  void Release() override;
  bool ReadAsSwitch(bool &on) override;
  bool ReadAsAnalog(int &value, int minVal, int offVal, int maxVal) override;
  bool ForwardForceFeedback(ForceFeedbackCommand cmd) override;

  CInputSource *Wrapped() const { return m_source; }

private:
  CInputSource *m_source;
};

// Value mapping helpers shared by the sources and the back ends.
int ClampValue(int v, int low, int high);

// A double as an int, saturating at the limits (settings read from the
// configuration may be extreme); NaN gives 0.
int SaturateToInt(double v);

// Maps a device reading onto (minVal, offVal, maxVal), linear on each side of
// the device centre; either range may run backwards.
int MapDeviceValue(int v, int devMin, int devCentre, int devMax, int minVal, int offVal, int maxVal);

// Maps a reading that runs from devStart (rest) to devEnd onto offVal..maxVal.
int MapHalfDeviceValue(int v, int devStart, int devEnd, int offVal, int maxVal);

#endif

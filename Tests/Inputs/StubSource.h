/*
 * Lets a test play the part of an input device: it sets the public fields, hands the source to the
 * code under test and looks at the counters afterwards. Refused reads count too, and they leave
 * the caller's variable untouched.
 */
#ifndef INCLUDED_TESTS_INPUTS_STUBSOURCE_H
#define INCLUDED_TESTS_INPUTS_STUBSOURCE_H

// A source with scripted answers that counts its reads and its destruction.

#include "Inputs/InputSource.h"

class StubSource : public CInputSource
{
public:
  explicit StubSource(ESourceType sourceType, int *destroyedCount = nullptr)
    : CInputSource(sourceType),
      m_destroyed(destroyedCount)
  {
  }

  bool ReadAsSwitch(bool &on) override
  {
    ++switchReads;
    if (!active)
      return false;
    on = true;
    return true;
  }

  bool ReadAsAnalog(int &value, int, int, int) override
  {
    ++analogReads;
    if (!analogActive)
      return false;
    value = analogValue;
    return true;
  }

  bool ForwardForceFeedback(ForceFeedbackCommand cmd) override
  {
    ++ffCount;
    lastCmd = cmd;
    return ffResult;
  }

  bool active = false;
  bool analogActive = false;
  int analogValue = 0;
  bool ffResult = false;
  int switchReads = 0;
  int analogReads = 0;
  int ffCount = 0;
  ForceFeedbackCommand lastCmd;

  ~StubSource() override
  {
    if (m_destroyed)
      ++*m_destroyed;
  }

private:
  // Not owned and may be null. The counter lives outside the object, so it can be read after the
  // source is gone.
  int *m_destroyed;
};

#endif

// Interactive joystick calibration on the console: reading a key press,
// finding the axis the user moves, and calibrating one axis in three steps
// (on position, far position, rest position).

#include "Inputs/InputSystem.h"
#include "Util/Format.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
  // Indexed by axis number: 0 to 5 are the stick axes, 6 and 7 the sliders.
  const char *const kShortAxisNames[NUM_JOY_AXES] = { "X", "Y", "Z", "RX", "RY", "RZ", "S1", "S2" };

  // Holds the sources of a few mappings for the length of an interaction.
  class HeldSources
  {
  public:
    // Keeps one entry per mapping, null for one that does not parse, so that an index into the
    // object matches the position in the list.
    HeldSources(CInputSystem &system, std::initializer_list<const char *> mappings)
    {
      for (const char *m : mappings)
      {
        CInputSource *s = system.ParseSource(m, false);
        if (s)
          s->Acquire();
        m_sources.push_back(s);
      }
    }
    // Gives back each source acquired above, on whichever path the interaction is left.
    ~HeldSources()
    {
      for (CInputSource *s : m_sources)
        if (s)
          s->Release();
    }
    HeldSources(const HeldSources &) = delete;
    HeldSources &operator=(const HeldSources &) = delete;

    CInputSource *operator[](size_t i) const { return m_sources[i]; }

  private:
    std::vector<CInputSource *> m_sources;
  };

  // The joystick's own name for the axis, or the generic one when it reports an empty name.
  const char *AxisNameOf(const JoystickDescription &joy, int axisNum)
  {
    return joy.axisName[axisNum][0] ? joy.axisName[axisNum] : CInputSystem::GetAxisName(axisNum);
  }

  // The prompts end without a newline, so a line-buffered output would hold them back while the
  // code waits for a key.
  void Flush()
  {
    fflush(stdout);
  }
}

bool CInputSystem::ReadKeyPress(char *buffer, unsigned bufSize, const char *escapeMapping)
{
  return ReadMapping(buffer, std::min(bufSize, 50u), false, READ_KEYBOARD | READ_MERGE_KEYBOARD, escapeMapping);
}

// Keys other than Y and N are dropped and the next one is awaited. False means that no answer was
// read; yes is then left unchanged, so callers set it beforehand.
bool CInputSystem::AskYesNo(bool &yes, const char *escapeMapping)
{
  char key[50];
  for (;;)
  {
    if (!ReadKeyPress(key, sizeof(key), escapeMapping))
      return false;
    if (Util::Stricmp(key, "KEY_Y") == 0)
    {
      yes = true;
      return true;
    }
    if (Util::Stricmp(key, "KEY_N") == 0)
    {
      yes = false;
      return true;
    }
  }
}

// Records the lowest and highest position of each axis while the user moves the stick, then picks
// the axis with the widest span. axisNum is written only on success.
bool CInputSystem::DetectAxis(int joyNum, int &axisNum, const char *escapeMapping, const char *confirmMapping)
{
  const JoystickDescription *joy = JoystickDescriptionOf(joyNum);
  if (joy == nullptr)
  {
    puts("No such joystick!");
    return false;
  }
  printf("Move axis around and then press Return (or press Esc to cancel): ");
  Flush();

  HeldSources held(*this, { escapeMapping, confirmMapping, "KEY_SHIFT" });
  CInputSource *escape = held[0];
  CInputSource *confirm = held[1];
  CInputSource *shift = held[2];

  int lowest[NUM_JOY_AXES], highest[NUM_JOY_AXES];
  // The limits start the wrong way round so that the first reading replaces both. An axis that was
  // never read keeps lowest above highest and is skipped in the evaluation.
  std::fill(std::begin(lowest), std::end(lowest), INT_MAX);
  std::fill(std::begin(highest), std::end(highest), INT_MIN);
  bool confirmDown = false;
  bool shownReadings = false;
  for (;;)
  {
    if (!Poll() || (escape && IsActive(escape)))
    {
      puts("[Cancelled]");
      return false;
    }
    for (int a = 0; a < NUM_JOY_AXES; ++a)
    {
      if (!joy->hasAxis[a])
        continue;
      const int pos = JoystickAxisPosition(joyNum, a);
      lowest[a] = std::min(lowest[a], pos);
      highest[a] = std::max(highest[a], pos);
    }
    if (shift && IsActive(shift))
    {
      // Ends the line of the prompt once, before the first readings are printed.
      if (!shownReadings)
        puts("");
      shownReadings = true;
      printf(" [");
      for (int a = 0; a < NUM_JOY_AXES; ++a)
        printf("%s%s: %d", a ? ", " : "", kShortAxisNames[a], JoystickAxisPosition(joyNum, a));
      printf("]\n");
    }
    // The loop ends when the confirm key is released, not when it goes down, so the key is up
    // again before the next prompt. If the confirm mapping did not parse, only cancelling ends the
    // loop.
    if (confirm && IsActive(confirm))
      confirmDown = true;
    else if (confirmDown)
      break;
    m_sleep(16);
  }

  int best = -1;
  long long bestSpan = 0;
  for (int a = 0; a < NUM_JOY_AXES; ++a)
  {
    if (!joy->hasAxis[a] || lowest[a] > highest[a])
      continue;
    // Widened before subtracting, because the difference of two ints can exceed the range of int.
    const long long span = (long long)highest[a] - lowest[a];
    // Only a strictly wider span replaces the best one, so the lower axis number wins a tie.
    if (best < 0 || span > bestSpan)
    {
      best = a;
      bestSpan = span;
    }
  }
  // A span of up to 3000 is taken as jitter of an axis at rest: 3000 is refused, 3001 accepted.
  if (best < 0 || bestSpan <= 3000)
  {
    puts("Not Detected");
    return false;
  }
  printf("Detected %s\n", AxisNameOf(*joy, best));
  axisNum = best;
  return true;
}

// Takes 180 readings of one axis and returns their extremes. It gives up with false when polling
// fails or the escape source is active; the extremes are then incomplete, or not set at all if
// that happens on the first pass.
bool CInputSystem::SampleAxis(int joyNum, int axisNum, CInputSource *escape, int &lowest, int &highest)
{
  HeldSources held(*this, { "KEY_SHIFT" });
  CInputSource *shift = held[0];
  bool shownReadings = false;
  for (int i = 0; i < 180; ++i)
  {
    if (!Poll() || (escape && IsActive(escape)))
      return false;
    const int pos = JoystickAxisPosition(joyNum, axisNum);
    // The first reading seeds both limits, since the callers pass them in uninitialised.
    if (i == 0)
      lowest = highest = pos;
    lowest = std::min(lowest, pos);
    highest = std::max(highest, pos);
    if (shift && IsActive(shift))
    {
      if (!shownReadings)
        puts("");
      shownReadings = true;
      printf(" [value: %d, min: %d, max: %d]\n", pos, lowest, highest);
    }
    m_sleep(16);
  }
  return true;
}

namespace
{
  void PrintStepInstructions(int step, int axisNum)
  {
    // Axes 2 and 5 (Z and RZ) are in both lists, so the hints for horizontal and vertical movement
    // are both printed for them.
    const bool horizontal = axisNum == 0 || axisNum == 2 || axisNum == 3 || axisNum == 5;
    const bool vertical = axisNum == 1 || axisNum == 2 || axisNum == 4 || axisNum == 5;
    const bool slider = axisNum >= 6;
    switch (step)
    {
    case 1:
      puts("Step 1:");
      puts(" Move axis now to its furthest positive/'on' position and hold, ie:");
      if (horizontal)
        puts(" - for a horizontal joystick axis, push it all the way to the right.");
      if (vertical)
        puts(" - for a vertical joystick axis, push it all the way downwards.");
      if (slider)
        puts(" - for a joystick slider, push it all the way to its extreme.");
      puts(" - for a steering wheel, turn it all the way to the right.");
      puts(" - for a pedal, press it all the way to the floor.");
      break;
    case 2:
      puts("Step 2:");
      puts(" Move axis the other way to its furthest negative position and hold, ie:");
      if (horizontal)
        puts(" - for a horizontal joystick axis, push it all the way to the left.");
      if (vertical)
        puts(" - for a vertical joystick axis, push it all the way updwards.");
      if (slider)
        puts(" - for a joystick slider, return it to its off position.");
      puts(" - for a steering wheel, turn it all the way to the left.");
      puts(" - for a pedal, let go of the pedal completely.  If there is another pedal");
      puts("   that shares the same axis then press that one all the way to the floor.");
      break;
    default:
      puts("Step 3:");
      puts(" Return axis to its central/'off' position and hold, ie:");
      if (slider)
        puts(" - for a joystick slider, keep it at its off position.");
      else
        puts(" - for a joystick axis, let it return to the middle.");
      puts(" - for a steering weel, turn it back to the center.");
      puts(" - for a pedal, let go of pedal completely.  Likewise for any other pedal");
      puts("   that shares the same axis.");
      break;
    }
  }

  long long Magnitude(long long v)
  {
    return v < 0 ? -v : v;
  }

  // The rest position from the lowest and highest rest readings.
  long long OffValue(long long lo, long long hi)
  {
    // Readings around zero snap to 0, and readings that touch an end of the 16-bit range, as with
    // a pedal at rest, snap to that end. Otherwise the middle is used: -120 to 340 gives 0, -32768
    // to -32500 gives -32768, and 200 to 260 gives 230.
    if (lo <= 0 && hi >= 0)
      return 0;
    if (lo == -32768 && hi < 0)
      return -32768;
    if (lo > 0 && hi == 32767)
      return 32767;
    return (lo + hi) / 2;
  }

  // The share of the travel that the jitter at rest covers, rounded up to whole percent: 340 of
  // 32767 is 1.04 %, so 2. A distance of 0, where the rest position is itself the end of the
  // travel, gives 0 instead of dividing by it.
  unsigned DeadZonePercent(long long extent, long long distance)
  {
    if (distance == 0 || extent <= 0)
      return 0;
    return unsigned(std::ceil(100.0 * double(extent) / double(distance)));
  }
}

// Runs the three steps, derives the on, far and rest values with a dead zone, and repeats them all
// while the result is implausible and the user wants another try. The axis values of the
// joystick's record change only after the user accepts.
bool CInputSystem::CalibrateAxis(int joyNum, int axisNum, const char *escapeMapping, const char *confirmMapping)
{
  const JoystickDescription *joy = JoystickDescriptionOf(joyNum);
  if (joy == nullptr || axisNum < 0 || axisNum >= NUM_JOY_AXES || !joy->hasAxis[axisNum])
  {
    puts("No such axis or joystick!");
    return false;
  }

  HeldSources held(*this, { escapeMapping });
  CInputSource *escape = held[0];

  // One step: instructions, wait for the confirm key, then sample the axis.
  auto runStep = [&](int step, int &lowest, int &highest) {
    PrintStepInstructions(step, axisNum);
    printf("\nPress Return when done (or press Esc to cancel): ");
    Flush();
    char key[50];
    // Other keys are read and dropped. The comparison is by name, so confirmMapping must be
    // spelled the way ReadKeyPress reports the key.
    do
    {
      if (!ReadKeyPress(key, sizeof(key), escapeMapping))
      {
        puts("[Cancelled]");
        return false;
      }
    } while (Util::Stricmp(key, confirmMapping) != 0);
    printf("Calibrating... ");
    Flush();
    if (!SampleAxis(joyNum, axisNum, escape, lowest, highest))
    {
      puts("[Cancelled]");
      return false;
    }
    printf("Done\n\n");
    return true;
  };

  long long posVal, negVal, offVal;
  unsigned deadZone;
  for (;;)
  {
    printf("Calibrating %s of joystick '%s'.\n\n", AxisNameOf(*joy, axisNum), joy->name);
    int lo, hi;
    if (!runStep(1, lo, hi))
      return false;
    // Takes the reading further from zero, which also serves an inverted axis: 32100 to 32767
    // gives 32767, while -32768 to -32000 gives -32768. posVal can therefore be lower than negVal.
    posVal = Magnitude(hi) >= Magnitude(lo) ? hi : lo;
    if (!runStep(2, lo, hi))
      return false;
    negVal = Magnitude(lo) >= Magnitude(hi) ? lo : hi;
    if (!runStep(3, lo, hi))
      return false;

    offVal = OffValue(lo, hi);
    long long towardsPos, towardsNeg;
    // Splits the jitter at rest into the part towards the on position and the part away from it.
    // On an inverted axis with posVal -32768, offVal 0 and readings from -200 to 100, towardsPos
    // is 200 and towardsNeg 100.
    if (offVal < posVal)
    {
      towardsPos = hi - offVal;
      towardsNeg = offVal - lo;
    }
    else
    {
      towardsPos = offVal - lo;
      towardsNeg = hi - offVal;
    }
    const unsigned z1 = DeadZonePercent(towardsPos, Magnitude(posVal - offVal));
    const unsigned z2 = DeadZonePercent(towardsNeg, Magnitude(negVal - offVal));
    // One dead zone serves both directions, so the larger share counts, and it is at least 1 %.
    deadZone = std::max(z1, z2);
    if (deadZone == 0)
      deadZone = 1;

    // The rest position may coincide with an end, as for a pedal whose released position is also
    // its furthest negative one.
    const bool offBetween = (offVal >= std::min(posVal, negVal)) && (offVal <= std::max(posVal, negVal));
    // Both halves of the travel together must exceed 3000, the same limit that DetectAxis applies.
    const bool travel = Magnitude(posVal - offVal) + Magnitude(negVal - offVal) > 3000;
    if (offBetween && travel && deadZone < 90)
      break;

    puts("There was a problem calibrating the axis.  This may be because the steps");
    puts("were not followed correctly or the joystick is sending invalid data.");
    printf("\nTry calibrating again: y/n? ");
    Flush();
    bool again = false;
    // A cancelled prompt ends the calibration just as a plain no does.
    if (!AskYesNo(again, escapeMapping) || !again)
    {
      puts("[Cancelled]");
      return false;
    }
    puts("[Cancelled]");
  }

  // The joystick gets its own record, starting from the settings it uses now.
  JoySettings *own = nullptr;
  for (auto &s : m_joySettings)
    if (s->joyNum == joyNum)
      own = s.get();
  if (own == nullptr)
  {
    // The copy carries the joystick number of the record it was made from, so the number is set
    // anew.
    auto record = std::make_unique<JoySettings>(*GetJoySettings(-1));
    record->joyNum = joyNum;
    // The plain pointer stays valid after the move below, because only the ownership changes hands
    // and the record stays where it is.
    own = record.get();
    m_joySettings.push_back(std::move(record));
  }

  printf("Calibrated Axis Settings:\n\n");
  // Min and Max stand for the far and the on position, not for numeric order: on an inverted axis
  // the Min value printed is the larger one.
  printf(" Min Value        = %d\n", int(negVal));
  printf(" Center/Off Value = %d\n", int(offVal));
  printf(" Max Value        = %d\n", int(posVal));
  printf(" Dead Zone        = %u %%\n", deadZone);
  printf("\nAccept these settings: y/n? ");
  Flush();
  bool accept = false;
  if (!AskYesNo(accept, escapeMapping) || !accept)
  {
    puts("[Cancelled]");
    return false;
  }
  // The values come from int readings or lie between two of them, so narrowing them from long long
  // loses nothing.
  own->axisMinVals[axisNum] = int(negVal);
  own->axisOffVals[axisNum] = int(offVal);
  own->axisMaxVals[axisNum] = int(posVal);
  own->deadZones[axisNum] = deadZone;
  ClearSourceCaches(false);
  puts("Accepted");
  return true;
}

// The console dialogue that maps the emulated inputs to the host's controls.
// Every key it reacts to is read through the back end as a key mapping (the
// program's window has the keyboard focus), so the same code serves every
// back end; the console only shows the prompts.

#include "Inputs/Inputs.h"
#include "Inputs/InputSystem.h"
#include "ROMs/Game.h"
#include "Util/Format.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
  // One key press as its mapping text ("KEY_RETURN"); false when the escape
  // mapping was pressed or the host asked to quit.
  bool ReadKey(CInputSystem &system, const char *escapeMapping, char (&key)[50])
  {
    // The key buffer is passed as an array reference, so sizeof gives its 50 bytes and not the
    // size of a pointer. The third argument is the one CInput::Configure sets for axis inputs; a
    // prompt wants a plain key, so it is false.
    return system.ReadMapping(key, sizeof(key), false, READ_KEYBOARD | READ_MERGE_KEYBOARD | READ_MERGE_MOUSE |
                              READ_MERGE_JOYSTICK, escapeMapping);
  }

  bool Is(const char *key, const char *name)
  {
    return Util::Stricmp(key, name) == 0;
  }

  // The digit of a single digit key ("KEY_7"), else -1.
  int DigitOf(const char *key)
  {
    // The length is tested first, so key[4] is known to be the last character. "KEY_7" gives 7,
    // while "KEY_A" fails the digit range and "KEY_F1" is too long, and both give -1.
    if (strlen(key) == 5 && Util::Stricmp(std::string(key, 4).c_str(), "KEY_") == 0 && key[4] >= '0' &&
        key[4] <= '9')
      return key[4] - '0';
    return -1;
  }

  void Flush()
  {
    // Prompts such as "Setting... " end without a newline, so a line-buffered stdout would hold
    // them back while the program waits for the key.
    fflush(stdout);
  }

  const char *AxisNameOf(const JoystickDescription &joy, int axisNum)
  {
    // An empty name from the device falls back to the generic name of that axis number.
    return joy.axisName[axisNum][0] ? joy.axisName[axisNum] : CInputSystem::GetAxisName(axisNum);
  }

  // What a key at the prompt does to the walk through the inputs.
  enum class Step
  {
    Stay,      // prompt again on the same input
    Next,
    Previous,
    First,
    Keep,      // end, keeping the changes
    Abort      // end, restoring the mappings
  };
}

bool CInputs::ConfigureMappings(const Game *game, int dispX, int dispY, int dispW, int dispH)
{
  if (m_system == nullptr)
    return false;
  // The geometry has to be in place before the dialogue starts: a mouse axis source made during it
  // computes its dead zone from the display size at construction.
  m_system->SetDisplayGeom(dispX, dispY, dispW, dispH);
  return RunConfigDialog(game);
}

void CInputs::PrintHelp()
{
  static const char *const kLines[] = {
    "For each control, use the following keys to map the inputs:",
    "",
    "  Return  Set current input mapping and move to next control",
    "  c       Clear current input mapping and remain there",
    "  s       Set the current input mapping and remain there",
    "  a       Append to current input mapping (for multiple assignments)",
    "          and remain there",
    "  r       Reset current input mapping to default and remain there",
    "  Down    Move onto next control",
    "  Up      Go back to previous control",
    "  b       Calibrate joystick axes",
    "  i       Display information about input system and attached devices",
    "  h       Display this help again",
    "  q       Finish and save all changes",
    "  Esc     Finish without saving any changes",
    "",
    "To assign input(s), simply press the appropriate key(s), mouse button(s),",
    "joystick button(s), or move the mouse along one or more axes, or move a",
    "joystick's axis or POV hat controller(s).  The input(s) will be accepted",
    "as soon as all pressed keys and buttons are released and all moved mouse",
    "and joystick controllers are returned to their rest positions.",
    "",
    "Notes:",
    " - In order to assign keys the configuration window must on top.",
    " - In order to assign mouse buttons the mouse must be clicked within the",
    "   window.",
    " - In order to assign mouse axes, the cursor must first be placed in the",
    "   center of the window and then moved in the corresponding direction to the",
    "   window's edge and then returned to the center.",
    "",
  };
  for (const char *line : kLines)
    puts(line);
}

bool CInputs::RunConfigDialog(const Game *game)
{
  if (m_system == nullptr)
    return false;
  // Paired with CaptureMouse at the end. The loop below is left by break and not by return, so the
  // mouse is captured again on each way out.
  m_system->ReleaseMouse();

  // A game with an empty name is treated like no game at all: the heading is general and the
  // inputs of all groups are offered.
  const bool named = game != nullptr && !game->name.empty();
  if (named)
    PrintHeading("Configure Inputs for '%s'", game->title.c_str());
  else
    PrintHeading("Configure Inputs");
  PrintHelp();

  const uint32_t groups = named ? game->inputs : ALL_GROUPS;
  std::vector<CInput *> listed;
  std::vector<std::string> saved;
  for (auto &input : m_inputs)
  {
    // User-interface inputs (no group) and virtual ones (no mapping of their own) are left out,
    // then those whose group bits the game does not use.
    if (input->gameFlags == 0 || input->IsVirtual() || (input->gameFlags & groups) == 0)
      continue;
    listed.push_back(input.get());
    // saved[n] belongs to listed[n]. The text is copied because GetMapping returns the input's own
    // buffer, which the next SetMapping overwrites.
    saved.emplace_back(input->GetMapping());
  }

  // The escape mapping is read once: the user-interface inputs are not
  // configurable, so it cannot change during the dialogue.
  const std::string escape = uiExit->GetMapping();
  // Titles are compared by text, so neighbouring groups that share one, such as the two "4-Way
  // Joysticks" groups, get a single heading. Going back to an input of another group prints its
  // heading again.
  const char *lastTitle = nullptr;
  // Walking past the last input, or having no input to list, ends the loop with this value and so
  // counts as keeping the changes.
  Step result = Step::Keep;
  size_t i = 0;
  while (i < listed.size())
  {
    CInput *input = listed[i];
    const char *title = input->GetGroupTitle();
    if (lastTitle == nullptr || Util::Stricmp(title, lastTitle) != 0)
    {
      printf("%s:\n", title);
      lastTitle = title;
    }

    // Up is not offered on the first input, since there is nothing before it.
    printf(i == 0 ? " %s [%s]: Ret/c/s/a/r/Down/h/b/q/Esc? " : " %s [%s]: Ret/c/s/a/r/Up/Down/b/h/q/Esc? ",
           input->label, input->GetMapping());
    Flush();

    // Stay is the default, so a branch that sets no step comes back to the same input and prints
    // the prompt with its current mapping.
    Step step = Step::Stay;
    bool answered = false;
    // Waits for a key the dialogue knows without printing the prompt again for each unknown one.
    while (!answered)
    {
      char key[50];
      answered = true;
      if (!ReadKey(*m_system, escape.c_str(), key))
        step = Step::Abort;
      else if (Is(key, "KEY_RETURN") || Is(key, "KEY_S"))
      {
        printf("Setting... ");
        Flush();
        // Only a successful capture after Return moves on. With S, or after a cancelled capture,
        // the step remains Stay.
        if (input->Configure(false, escape.c_str()))
        {
          puts(input->GetMapping());
          if (Is(key, "KEY_RETURN"))
            step = Step::Next;
        }
        else
          puts("[Cancelled]");
      }
      else if (Is(key, "KEY_A"))
      {
        printf("Appending... ");
        Flush();
        bool tooLong = false;
        // Both failures leave the mapping as it was; tooLong tells an append that did not fit from
        // a cancelled one.
        if (input->Configure(true, escape.c_str(), &tooLong))
          puts(input->GetMapping());
        else if (tooLong)
          printf("[Not appended: the mapping would be longer than %d characters]\n", MAX_MAPPING_LENGTH);
        else
          puts("[Cancelled]");
      }
      else if (Is(key, "KEY_C"))
      {
        // CreateSource gives an input mapped to "NONE" no source, and a later append replaces the
        // word instead of adding to it.
        input->SetMapping("NONE");
        puts("Cleared");
      }
      else if (Is(key, "KEY_R"))
      {
        input->ResetToDefault();
        puts("Reset");
      }
      else if (Is(key, "KEY_DOWN"))
      {
        puts("");
        step = Step::Next;
      }
      else if (Is(key, "KEY_UP") && i > 0)
      {
        puts("");
        step = Step::Previous;
      }
      else if (Is(key, "KEY_HOME"))
      {
        puts("");
        step = Step::First;
      }
      else if (Is(key, "KEY_B"))
      {
        printf("\n\n");
        RunCalibration();
        puts("");
      }
      else if (Is(key, "KEY_I"))
      {
        printf("\n\n");
        m_system->PrintSettings();
      }
      else if (Is(key, "KEY_H"))
      {
        printf("\n\n");
        PrintHelp();
      }
      else if (Is(key, "KEY_Q"))
        step = Step::Keep;
      else
        answered = false;   // not a dialogue key (Up on the first input included)
    }

    // Previous is set only when i is above 0, so the unsigned index cannot wrap below zero.
    if (step == Step::Next)
      ++i;
    else if (step == Step::Previous)
      --i;
    else if (step == Step::First)
      i = 0;
    else if (step == Step::Keep || step == Step::Abort)
    {
      result = step;
      break;
    }
  }

  // SetMapping also rebuilds each source, so the inputs work with their old mappings again at once
  // and not just show the old text.
  if (result == Step::Abort)
    for (size_t n = 0; n < listed.size(); ++n)
      listed[n]->SetMapping(saved[n].c_str());

  printf("\n\n");
  m_system->CaptureMouse();
  return result != Step::Abort;
}

void CInputs::RunCalibration()
{
  if (m_system == nullptr)
    return;
  const int count = m_system->JoystickCount();
  // A count of -1 is handled like having no joysticks.
  if (count == 0 || count == -1)
  {
    puts("No joysticks attached to calibrate!");
    return;
  }

  puts("Choose joystick to calibrate (or press Esc to cancel):");
  // One digit key makes the choice, so at most ten joysticks can be listed.
  const int listed = count < 10 ? count : 10;
  for (int j = 0; j < listed; ++j)
  {
    const JoystickDescription *joy = m_system->JoystickDescriptionOf(j);
    // Joysticks 0 to 8 are shown as 1 to 9 and joystick 9 as 0, following the order of the digit
    // keys.
    printf(" %u: %s\n", unsigned((j + 1) % 10), joy ? joy->name : "");
  }

  const std::string escape = uiExit->GetMapping();
  for (;;)
  {
    char key[50];
    if (!ReadKey(*m_system, escape.c_str(), key))
      return;
    const int digit = DigitOf(key);
    if (digit < 0)
      continue;
    // Reverses the numbering of the list: key 1 gives joystick 0 and key 0 gives joystick 9. With
    // three joysticks listed, key 5 gives 4, which is out of range, and the loop waits for another
    // key.
    const int joyNum = digit == 0 ? 9 : digit - 1;
    if (joyNum >= listed)
      continue;
    puts("");
    CalibrateJoystick(joyNum);
    return;
  }
}

void CInputs::CalibrateJoystick(int joyNum)
{
  if (m_system == nullptr)
    return;
  const JoystickDescription *joy = m_system->JoystickDescriptionOf(joyNum);
  if (joy == nullptr || joy->numAxes == 0)
  {
    puts("No axes available to calibrate on joystick!");
    return;
  }

  printf("Calibrating joystick '%s'.\n\n", joy->name);
  puts("Choose axis to calibrate (or press Esc to cancel):");
  // Maps the numbers shown to axis numbers, as absent axes are skipped. If axes 0, 1 and 5 exist,
  // key 3 selects axes[2], which is axis 5.
  std::vector<int> axes;
  for (int a = 0; a < NUM_JOY_AXES; ++a)
  {
    if (!joy->hasAxis[a])
      continue;
    axes.push_back(a);
    printf(" %u: %s\n", unsigned(axes.size()), AxisNameOf(*joy, a));
  }
  puts(" 0: Unsure - help me choose...");

  const std::string escape = uiExit->GetMapping();
  int axisNum = -1;
  // Digits without an entry and other keys leave axisNum at -1, so the loop keeps waiting; the
  // escape mapping leaves without calibrating.
  while (axisNum < 0)
  {
    char key[50];
    if (!ReadKey(*m_system, escape.c_str(), key))
      return;
    const int digit = DigitOf(key);
    if (digit == 0)
    {
      puts("");
      int detected = 0;
      // Key 0 lets the system find the axis from the user's movement. When that fails, the whole
      // calibration ends instead of returning to the list.
      if (!m_system->DetectAxis(joyNum, detected, "KEY_ESCAPE", "KEY_RETURN"))
        return;
      axisNum = detected;
    }
    else if (digit > 0 && size_t(digit) <= axes.size())
      axisNum = axes[size_t(digit) - 1];
  }

  puts("");
  // Joystick axis sources copy the range and work out their dead zone and saturation points in the
  // constructor, so a new calibration reaches them only when they are rebuilt. A failed
  // calibration leaves the sources alone.
  if (m_system->CalibrateAxis(joyNum, axisNum, "KEY_ESCAPE", "KEY_RETURN"))
  {
    // The sources were made with the old settings: make them again.
    for (auto &input : m_inputs)
      input->CreateSource();
  }
}

// The console configuration dialogue, driven by a scripted back end: the
// walk through a game's inputs with its exact prompts, the editing keys,
// Esc restoring the mappings, joystick and axis choice for calibration, and
// the configuration tree written afterwards.

#include "Inputs/Inputs.h"
#include "Inputs/InputSystem.h"
#include "Fakes/FakeInputSystem.h"
#include "ROMs/Game.h"
#include "Util/NewConfig.h"
#include "Util/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
  // The expected help text, compared character by character. It is checked both at the start of
  // the dialogue and after the h key, so a change of wording in the dialogue has to be repeated
  // here.
  const char *const kHelp =
    "For each control, use the following keys to map the inputs:\n"
    "\n"
    "  Return  Set current input mapping and move to next control\n"
    "  c       Clear current input mapping and remain there\n"
    "  s       Set the current input mapping and remain there\n"
    "  a       Append to current input mapping (for multiple assignments)\n"
    "          and remain there\n"
    "  r       Reset current input mapping to default and remain there\n"
    "  Down    Move onto next control\n"
    "  Up      Go back to previous control\n"
    "  b       Calibrate joystick axes\n"
    "  i       Display information about input system and attached devices\n"
    "  h       Display this help again\n"
    "  q       Finish and save all changes\n"
    "  Esc     Finish without saving any changes\n"
    "\n"
    "To assign input(s), simply press the appropriate key(s), mouse button(s),\n"
    "joystick button(s), or move the mouse along one or more axes, or move a\n"
    "joystick's axis or POV hat controller(s).  The input(s) will be accepted\n"
    "as soon as all pressed keys and buttons are released and all moved mouse\n"
    "and joystick controllers are returned to their rest positions.\n"
    "\n"
    "Notes:\n"
    " - In order to assign keys the configuration window must on top.\n"
    " - In order to assign mouse buttons the mouse must be clicked within the\n"
    "   window.\n"
    " - In order to assign mouse axes, the cursor must first be placed in the\n"
    "   center of the window and then moved in the corresponding direction to the\n"
    "   window's edge and then returned to the center.\n"
    "\n";

  // The rule under the title has as many dashes as the title line has characters, 32 for this
  // game.
  const char *const kScudHeading = "Configure Inputs for 'Scud Race'\n"
                                   "--------------------------------\n\n";

  // Builds the prompt for one input. The first input has no Up choice and lists h before b,
  // whereas the others list b before h. For example, P2 Start mapped to KEY_2 gives " P2 Start
  // [KEY_2]: Ret/c/s/a/r/Up/Down/b/h/q/Esc? ".
  std::string Prompt(const char *label, const char *mapping, bool first = false)
  {
    return std::string(" ") + label + " [" + mapping + "]: " +
           (first ? "Ret/c/s/a/r/Down/h/b/q/Esc? " : "Ret/c/s/a/r/Up/Down/b/h/q/Esc? ");
  }

  // Counts occurrences that do not overlap, since each search resumes behind the last match. The
  // part must not be empty, or the position would never advance and the loop would not end.
  size_t CountOf(const std::string &text, const std::string &part)
  {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
      ++n;
    return n;
  }

  bool EndsWith(const std::string &text, const std::string &tail)
  {
    // The size is compared first, because the unsigned subtraction would wrap around if the tail
    // were longer than the text.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
  }

  // A test sets up joysticks and configuration, calls Begin, queues the keys and then runs the
  // dialogue or the calibration alone, comparing the captured text with an expected one put
  // together from the prompts. Anything set in the configuration after Begin would not be read.
  class ConfigDialogTest : public ::testing::Test
  {
  protected:
    void SetUp() override
    {
      scud.name = "scud";
      scud.title = "Scud Race";
      // These two groups give the 15 inputs that the walk through this game expects, eight common
      // and seven for the vehicle.
      scud.inputs = INPUT_COMMON | INPUT_VEHICLE;
    }

    // Starts the set over the fake (joysticks are added before) and reads
    // the configuration.
    void Begin()
    {
      // The old set is destroyed before the new one is built. With the assignment alone, both
      // would exist over the same fake for a moment, which matters where a test calls this more
      // than once.
      inputs.reset();
      inputs = std::make_unique<CInputs>(&system);
      ASSERT_TRUE(inputs->Initialize());
      // The mappings are read only after the set has been initialised, and the dialogue later
      // starts from them.
      inputs->ReadFromConfig(config);
    }

    // A key pressed and released: the three polls of one key read.
    void Key(const char *key)
    {
      system.ThenKeys({}).ThenKeys({ key }).ThenKeys({});
    }

    // The strings are a mixture of dialogue commands and keys to be captured, told apart only by
    // position: in S, A the first is the command and the second becomes the mapping.
    void Keys(std::initializer_list<const char *> keys)
    {
      for (const char *k : keys)
        Key(k);
    }

    // The 180 samples of one calibration step.
    void Hold(int joy, int axis, std::vector<int> readings)
    {
      // One entry for each sample, with the readings taken in turn. The last sample has index 179,
      // so with two readings the axis is left at the second one.
      for (size_t i = 0; i < 180; ++i)
      {
        const int v = readings[i % readings.size()];
        system.Then([=](FakeInputSystem &f) { f.joysticks[size_t(joy)].axes[axis] = v; });
      }
    }

    // A full calibration of one axis that is accepted.
    void GoodCalibration(int joy, int axis)
    {
      // The steps are pushed to the maximum, back to the minimum, then at rest. The result is an
      // off value of 0 and a dead zone of 1 percent, figures that the calibration tests below
      // check.
      Key("RETURN");
      Hold(joy, axis, { 32767 });
      Key("RETURN");
      Hold(joy, axis, { -32768 });
      Key("RETURN");
      Hold(joy, axis, { -200, 300 });
      Key("Y");
    }

    // Runs the whole dialogue for a window of 496 by 384 at the origin. The flag receives true
    // when the changes are kept and false when they are dropped. A null game is allowed and offers
    // every group.
    std::string Dialogue(bool &keep, const Game *game)
    {
      TestSupport::CaptureFd out(1);
      keep = inputs->ConfigureMappings(game, 0, 0, 496, 384);
      return out.Text();
    }

    // Starts the joystick and axis choice directly, without the dialogue around it, so the text
    // begins with the choice itself.
    std::string Calibration()
    {
      TestSupport::CaptureFd out(1);
      inputs->RunCalibration();
      return out.Text();
    }

    // The input of the set by identifier.
    CInput *Input(const char *id)
    {
      for (size_t i = 0; i < inputs->Count(); ++i)
        if (std::string((*inputs)[i]->id) == id)
          return (*inputs)[i];
      ADD_FAILURE() << "no input " << id;
      return nullptr;
    }

    // Writes the set into a fresh tree on each call, so the result shows only what the set itself
    // writes. A key that is missing or has no value reads as (absent), which differs from the
    // mapping NONE of an input that was written but is unmapped.
    std::string Written(const char *key)
    {
      Util::Config::Node out("Global");
      inputs->WriteToConfig(&out);
      const Util::Config::Node *node = out.FindPath(key);
      return node && node->HasValue() ? node->ValueAs<std::string>() : "(absent)";
    }

    // The fake is declared before the set that holds a pointer to it. Members are destroyed in
    // reverse order, so the set goes first and its back end outlives it.
    FakeInputSystem system;
    Util::Config::Node config{ "Global" };
    std::unique_ptr<CInputs> inputs;
    Game scud;
  };

  TEST_F(ConfigDialogTest, WalkThroughAGameWithDownListsItsInputsInOrder)
  {
    Begin();
    std::vector<bool> grabbed;
    for (int i = 0; i < 15; ++i)
    {
      // An extra poll before each key notes whether the mouse is captured at that moment. It
      // changes no key, so the dialogue sees one more idle poll. The vector is captured by
      // reference and has to outlive the dialogue.
      system.Then([&grabbed](FakeInputSystem &f) { grabbed.push_back(f.IsMouseGrabbed()); });
      Key("DOWN");
    }
    bool keep = false;
    const std::string text = Dialogue(keep, &scud);

    const char *const common[] = { "P1 Start", "P2 Start", "P1 Coin", "P2 Coin",
                                   "Service A", "Service B", "Test A", "Test B" };
    const char *const vehicle[] = { "Steer Left", "Steer Right", "Full Steering", "Accelerator Pedal",
                                    "Brake Pedal/Front Brake", "Shift Up", "Shift Down" };
    std::string expected = std::string(kScudHeading) + kHelp + "Common Controls:\n";
    // Only the very first prompt has the short list of choices. The flag is cleared inside the
    // first group and is therefore not needed for the second.
    bool first = true;
    for (const char *label : common)
    {
      expected += Prompt(label, "NONE", first) + "\n";
      first = false;
    }
    expected += "Racing Game Steering Controls:\n";
    for (const char *label : vehicle)
      expected += Prompt(label, "NONE") + "\n";
    expected += "\n\n";

    EXPECT_TRUE(keep) << "Down on the last input ends the dialogue keeping the changes";
    EXPECT_EQ(text, expected);
    EXPECT_TRUE(system.script.empty());
    EXPECT_EQ(system.DisplayWidth(), 496);
    EXPECT_EQ(system.DisplayHeight(), 384);
    // The recorded list has exactly one entry, so the pointer is switched on once and not again
    // for each prompt.
    EXPECT_EQ(system.pointerShown, std::vector<bool>{ true }) << "the pointer is shown for the dialogue";
    EXPECT_EQ(grabbed, std::vector<bool>(15, false)) << "the mouse is free during the dialogue";
    EXPECT_TRUE(system.IsMouseGrabbed()) << "the mouse is captured again at the end";
  }

  TEST_F(ConfigDialogTest, EditingKeysAndTheConfigurationWrittenAfterwards)
  {
    // Start 2 gets a configured mapping so that a reset can be told from a return to the
    // configuration: after R it reads NONE, not KEY_2.
    config.Set("InputStart2", "KEY_2");
    config.Set("InputCoin1", "KEY_5");
    Begin();
    Keys({ "S", "A" });            // set: stays
    // The first A is the append command and B is the key captured. The result has a comma between
    // the two, meaning either key will do.
    Keys({ "A", "B" });            // append
    Keys({ "RETURN", "C" });       // set and move on
    Key("C");                      // clear P2 Start
    // X is captured by the S before it, while R comes after the capture has ended and is therefore
    // taken as a command.
    Keys({ "S", "X", "R" });       // set, then reset to the default
    Key("Q");
    bool keep = false;
    const std::string text = Dialogue(keep, &scud);

    const std::string expected = std::string(kScudHeading) + kHelp + "Common Controls:\n" +
                                 Prompt("P1 Start", "NONE", true) + "Setting... KEY_A\n" +
                                 Prompt("P1 Start", "KEY_A", true) + "Appending... KEY_A,KEY_B\n" +
                                 Prompt("P1 Start", "KEY_A,KEY_B", true) + "Setting... KEY_C\n" +
                                 Prompt("P2 Start", "KEY_2") + "Cleared\n" +
                                 Prompt("P2 Start", "NONE") + "Setting... KEY_X\n" +
                                 Prompt("P2 Start", "KEY_X") + "Reset\n" +
                                 Prompt("P2 Start", "NONE") + "\n\n";
    EXPECT_TRUE(keep);
    EXPECT_EQ(text, expected);
    EXPECT_TRUE(system.script.empty());

    EXPECT_EQ(Written("InputStart1"), "KEY_C");
    // The reset input is written out as NONE in place of the configured KEY_2, so the change also
    // survives in the saved tree.
    EXPECT_EQ(Written("InputStart2"), "NONE");
    EXPECT_EQ(Written("InputCoin1"), "KEY_5") << "inputs not touched keep their mapping";
    // Interface inputs are not part of the dialogue, and no entry for this one appears in the
    // written tree.
    EXPECT_EQ(Written("InputUIExit"), "(absent)");

    // The new mapping is in force at once.
    system.SetKey("C", true);
    // Polling the set without reading any configuration again shows that the capture gave the
    // input a working source and did not just change its text.
    ASSERT_TRUE(inputs->Poll(&scud, 0, 0, 496, 384));
    EXPECT_EQ(inputs->start[0]->value, 1);
  }

  TEST_F(ConfigDialogTest, EscInACaptureCancelsItAndEscAtThePromptRestoresEveryMapping)
  {
    config.Set("InputStart1", "KEY_1");
    config.Set("InputCoin1", "KEY_5");
    Begin();
    // Return normally moves on after a capture, but a cancelled one leaves the dialogue on the
    // same input, so the next prompt is P1 Start again with its old mapping.
    Keys({ "RETURN", "ESCAPE" });  // capture cancelled, same input
    Keys({ "RETURN", "A" });
    Keys({ "S", "B", "DOWN" });
    Key("C");                      // clear P1 Coin
    // No capture is running at this point, so Esc ends the dialogue and undoes all three edits:
    // the new key for P1 Start, the one for P2 Start and the cleared coin input.
    Key("ESCAPE");
    bool keep = true;
    const std::string text = Dialogue(keep, &scud);

    const std::string expected = std::string(kScudHeading) + kHelp + "Common Controls:\n" +
                                 Prompt("P1 Start", "KEY_1", true) + "Setting... [Cancelled]\n" +
                                 Prompt("P1 Start", "KEY_1", true) + "Setting... KEY_A\n" +
                                 Prompt("P2 Start", "NONE") + "Setting... KEY_B\n" +
                                 Prompt("P2 Start", "KEY_B") + "\n" +
                                 Prompt("P1 Coin", "KEY_5") + "Cleared\n" +
                                 Prompt("P1 Coin", "NONE") + "\n\n";
    EXPECT_FALSE(keep);
    EXPECT_EQ(text, expected);
    EXPECT_STREQ(inputs->start[0]->GetMapping(), "KEY_1");
    EXPECT_STREQ(inputs->start[1]->GetMapping(), "NONE");
    EXPECT_STREQ(inputs->coin[0]->GetMapping(), "KEY_5");
    EXPECT_TRUE(system.IsMouseGrabbed());

    // The restored mappings have their sources again.
    system.SetKey("5", true);
    // Key 5 works again although the coin input had been cleared, so restoring brings back the
    // source along with the text. P2 Start, which had been given KEY_B, is without input again.
    ASSERT_TRUE(inputs->Poll(&scud, 0, 0, 496, 384));
    EXPECT_EQ(inputs->coin[0]->value, 1);
    EXPECT_EQ(inputs->start[1]->value, 0);
  }

  // An append that would make the mapping too long is refused and said so:
  // it is not shown as a cancel the user did not make.
  TEST_F(ConfigDialogTest, AnAppendThatWouldBeTooLongIsNotShownAsCancelled)
  {
    // Five characters and forty times six make 245, which still fits below the limit of 255. The
    // 14 characters of the appended part then push it over.
    std::string full = "KEY_A";
    for (int i = 0; i < 40; ++i)
      full += ",KEY_A";                // 245 characters
    config.Set("InputStart1", full);
    Begin();
    Keys({ "A", "BACKSPACE" });        // ",KEY_BACKSPACE" would make 259
    // A real cancel follows on the same input, so that the two messages can be compared in one
    // run. Both leave the mapping as it was.
    Keys({ "A", "ESCAPE" });           // a capture that is cancelled
    Key("Q");
    bool keep = false;
    const std::string text = Dialogue(keep, &scud);

    const std::string expected = std::string(kScudHeading) + kHelp + "Common Controls:\n" +
                                 Prompt("P1 Start", full.c_str(), true) +
                                 "Appending... [Not appended: the mapping would be longer than 255 characters]\n" +
                                 Prompt("P1 Start", full.c_str(), true) + "Appending... [Cancelled]\n" +
                                 Prompt("P1 Start", full.c_str(), true) + "\n\n";
    EXPECT_TRUE(keep);
    EXPECT_EQ(text, expected);
    EXPECT_EQ(full, inputs->start[0]->GetMapping());
  }

  TEST_F(ConfigDialogTest, HostQuitAtThePromptCountsAsEsc)
  {
    Begin();
    Keys({ "S", "A" });
    // The limit is set to the polls already made plus the six queued here. The capture of A can
    // therefore finish, and the quit arrives while the next prompt is waiting.
    system.pollLimit = system.polls + int(system.script.size());
    bool keep = true;
    const std::string text = Dialogue(keep, &scud);
    EXPECT_FALSE(keep);
    EXPECT_TRUE(EndsWith(text, "Setting... KEY_A\n" + Prompt("P1 Start", "KEY_A", true) + "\n\n")) << text;
    // The capture had succeeded, as the printed KEY_A shows, yet the quit puts back the mapping
    // from before the dialogue.
    EXPECT_STREQ(inputs->start[0]->GetMapping(), "NONE");
  }

  TEST_F(ConfigDialogTest, MovingUpDownAndHome)
  {
    Begin();
    // Up has nowhere to go from the first input and X is not a command. Both are swallowed without
    // output, so the expected text has only one prompt before the first Down.
    Keys({ "UP", "X" });           // nothing on the first input, no new prompt
    for (int i = 0; i < 8; ++i)
      Key("DOWN");                 // on to the first vehicle input
    // From Steer Left, Up crosses back into the common group and Home then jumps to the first
    // input.
    Keys({ "UP", "HOME", "Q" });
    bool keep = false;
    const std::string text = Dialogue(keep, &scud);

    std::string expected = std::string(kScudHeading) + kHelp + "Common Controls:\n" +
                           Prompt("P1 Start", "NONE", true) + "\n";
    const char *const rest[] = { "P2 Start", "P1 Coin", "P2 Coin", "Service A", "Service B", "Test A", "Test B" };
    for (const char *label : rest)
      expected += Prompt(label, "NONE") + "\n";
    // A group heading is printed whenever the group changes, in either direction. Home stays
    // within the common group, so no heading comes before the last prompt.
    expected += "Racing Game Steering Controls:\n" + Prompt("Steer Left", "NONE") + "\n" +
                "Common Controls:\n" + Prompt("Test B", "NONE") + "\n" +
                Prompt("P1 Start", "NONE", true) + "\n\n";
    EXPECT_TRUE(keep);
    EXPECT_EQ(text, expected);
    EXPECT_TRUE(system.script.empty());
  }

  TEST_F(ConfigDialogTest, WithoutANamedGameEveryGroupIsOffered)
  {
    // The game has a title and an input group but no name. The missing name decides: it is treated
    // like a null game, so its group flags do not limit the list and its title is not in the
    // heading.
    Game nameless;
    nameless.title = "Unnamed";
    nameless.inputs = INPUT_COMMON;
    for (const Game *game : { static_cast<const Game *>(nullptr), static_cast<const Game *>(&nameless) })
    {
      // Each round starts with a new set, so the second one does not depend on anything the first
      // left behind.
      Begin();
      // One Down for each of the 151 inputs. The last one leaves the final input and ends the
      // dialogue, which the empty script and the kept changes confirm.
      for (int i = 0; i < 151; ++i)
        Key("DOWN");
      bool keep = false;
      const std::string text = Dialogue(keep, game);
      EXPECT_TRUE(keep);
      EXPECT_TRUE(system.script.empty());
      // Searching backwards from position 0 can only match at the very start, so this tests for a
      // prefix.
      ASSERT_EQ(text.rfind(std::string("Configure Inputs\n----------------\n\n") + kHelp, 0), 0u);
      // The part searched for is common to both forms of the prompt, so the first input is counted
      // as well.
      EXPECT_EQ(CountOf(text, ": Ret/c/s/a/r/"), 151u) << "every input but the interface and compound ones";
      // The gear shift is a compound input and is not offered itself, while the trigger is an
      // inner input of another one and is listed exactly once.
      EXPECT_EQ(CountOf(text, "Gear Shift ["), 0u);
      EXPECT_EQ(CountOf(text, "P1 Trigger ["), 1u) << "inner inputs are configurable";

      std::vector<std::string> titles;
      // The search starts behind the help text, which has lines ending in a colon too, such as its
      // notes heading.
      std::istringstream lines(text.substr(text.find("Common Controls:")));
      for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != ' ' && line.back() == ':')
          titles.push_back(line);
      const std::vector<std::string> expected = {
        "Common Controls:", "4-Way Joysticks:", "Fighting Game Buttons:", "Spikeout Buttons:",
        "Virtua Striker Buttons:", "Racing Game Steering Controls:", "Racing Game Gear 4-Way Shift:",
        "Racing Game 4 VR View Buttons:", "Racing Game View Change:", "Racing Game Handbrake:",
        "Harley Davidson Controls:", "Virtual On Controls:", "Analog Joystick:", "Light Guns:", "Analog Guns:",
        "Ski Controls:", "Magical Truck Controls:", "Fishing Controls:"
      };
      EXPECT_EQ(titles, expected);
    }
  }

  TEST_F(ConfigDialogTest, WithoutABackEndNothingIsAskedAndNothingKept)
  {
    // This set has no back end and is not initialised, so each of the three calls has to return by
    // itself before asking for a key or printing anything.
    CInputs unbound(nullptr);
    TestSupport::CaptureFd out(1);
    EXPECT_FALSE(unbound.ConfigureMappings(&scud, 0, 0, 496, 384));
    unbound.RunCalibration();
    unbound.CalibrateJoystick(0);
    EXPECT_EQ(out.Text(), "");
  }

  TEST_F(ConfigDialogTest, AGameWithoutConfigurableInputsEndsAtOnceKeeping)
  {
    Begin();
    // The copy keeps its name and loses its groups. That makes an empty list, in contrast to a
    // game without a name, which is offered everything.
    Game none = scud;
    none.inputs = 0;
    bool keep = false;
    const std::string text = Dialogue(keep, &none);
    EXPECT_TRUE(keep);
    EXPECT_EQ(text, std::string(kScudHeading) + kHelp + "\n\n");
    // Without an input there is no prompt, so the dialogue prints its heading and help and returns
    // with the changes kept. If it read a key, it would wait on an empty script.
    EXPECT_EQ(system.polls, 0) << "no key is read";
  }

  TEST_F(ConfigDialogTest, InformationHelpAndCalibrationStayOnTheInput)
  {
    Begin();
    // Three of the keys print something and ask again for the same input, and Q ends the dialogue.
    // That makes four prompts: the first one and one after each of I, H and B.
    Keys({ "I", "H", "B", "Q" });
    bool keep = false;
    const std::string text = Dialogue(keep, &scud);

    const std::string prompt = Prompt("P1 Start", "NONE", true);
    EXPECT_TRUE(keep);
    EXPECT_EQ(CountOf(text, prompt), 4u);
    EXPECT_NE(text.find(prompt + "\n\nInput System Settings\n---------------------\n\nInput System: Fake\n"),
              std::string::npos);
    EXPECT_NE(text.find(prompt + "\n\n" + kHelp + prompt), std::string::npos);
    // This test adds no joystick, so calibration reports that and comes back to the prompt without
    // asking for a choice.
    EXPECT_NE(text.find(prompt + "\n\nNo joysticks attached to calibrate!\n\n" + prompt + "\n\n"),
              std::string::npos);
  }

  TEST_F(ConfigDialogTest, CalibrationAcceptedInTheDialogueOutlivesEsc)
  {
    FakeInputSystem::Joystick &pad = system.AddJoystick("Pad", 2, 0, 4);
    // Y is replaced by RZ before the start, which leaves a gap between the two axes. The menu
    // numbers then differ from the axis indices: choice 2 stands for index 5.
    pad.desc.hasAxis[1] = false;
    pad.desc.hasAxis[5] = true;    // X and RZ
    // An input the dialogue does not list, so that only the calibration can
    // give it a new source.
    config.Set("InputAnalogJoyX", "JOY1_RZAXIS");
    Begin();
    const auto *before = dynamic_cast<CInputSystem::CJoyAxisInputSource *>(inputs->analogJoyX->GetSource());
    ASSERT_NE(before, nullptr);
    // Three percent of 32767 is 983.01, cut to 983. It serves as the value before calibration, to
    // be compared with 327 afterwards.
    EXPECT_EQ(before->PosDeadZone(), 983) << "3 % of the default range";

    Key("DOWN");                   // on to P2 Start
    Keys({ "B", "1" });            // the first joystick
    // Only two axes are listed, so 3 is ignored, and the keypad digit is not taken for the number
    // key. Accepting either would have broken the readings scripted next.
    Keys({ "3", "KEYPAD2", "2" }); // 3 and the keypad are not offered; 2 is RZ
    GoodCalibration(0, 5);
    // A mapping is changed after the calibration, so that the Esc has something to undo and the
    // test can tell the two kinds of change apart.
    Keys({ "S", "A" });
    Key("ESCAPE");
    bool keep = true;
    const std::string text = Dialogue(keep, &scud);

    EXPECT_FALSE(keep);
    EXPECT_NE(text.find(Prompt("P2 Start", "NONE") + "\n\n"
                        "Choose joystick to calibrate (or press Esc to cancel):\n"
                        " 1: Pad\n"
                        "\n"
                        "Calibrating joystick 'Pad'.\n\n"
                        "Choose axis to calibrate (or press Esc to cancel):\n"
                        " 1: X-Axis\n"
                        " 2: RZ-Axis\n"
                        " 0: Unsure - help me choose...\n"
                        "\n"
                        "Calibrating RZ-Axis of joystick 'Pad'.\n\n"),
              std::string::npos)
      << text;
    EXPECT_NE(text.find("Accept these settings: y/n? Accepted\n\n" + Prompt("P2 Start", "NONE")), std::string::npos);
    EXPECT_TRUE(system.script.empty());

    // The mapping change is undone, the calibration stays and is written.
    EXPECT_STREQ(inputs->start[1]->GetMapping(), "NONE");
    const JoySettings *s = system.GetJoySettings(0);
    EXPECT_EQ(s->joyNum, 0);
    EXPECT_EQ(s->axisMinVals[5], -32768);
    EXPECT_EQ(s->axisOffVals[5], 0);
    EXPECT_EQ(s->axisMaxVals[5], 32767);
    EXPECT_EQ(s->deadZones[5], 1u);
    // Joystick numbers start at 0 in the settings and at 1 in the configuration keys, so the
    // record for joystick 0 is written under Joy1.
    EXPECT_EQ(Written("InputJoy1RZDeadZone"), "1");
    EXPECT_EQ(Written("InputAnalogJoyX"), "JOY1_RZAXIS");

    // The input reads the axis through a source with the new settings.
    const auto *after = dynamic_cast<CInputSystem::CJoyAxisInputSource *>(inputs->analogJoyX->GetSource());
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->PosDeadZone(), 327);
  }

  TEST_F(ConfigDialogTest, JoystickChoiceOffersTheFirstTen)
  {
    // Eleven joysticks are one more than the digit keys can choose. The last one is missing from
    // the expected list, and none of them has an axis, so the choice ends with a message and no
    // further key.
    for (int j = 1; j <= 11; ++j)
      system.AddJoystick(("Joy" + std::to_string(j)).c_str(), 0, 0, 2);
    Begin();
    // X is not a number and is passed over without a new prompt, and 0 then makes the choice.
    Keys({ "X", "0" });
    const std::string text = Calibration();

    std::string expected = "Choose joystick to calibrate (or press Esc to cancel):\n";
    for (int j = 1; j <= 9; ++j)
      expected += " " + std::to_string(j) + ": Joy" + std::to_string(j) + "\n";
    expected += " 0: Joy10\n"
                "\n"
                "No axes available to calibrate on joystick!\n";
    EXPECT_EQ(text, expected) << "key 0 chooses the tenth joystick";
    EXPECT_TRUE(system.script.empty());
  }

  TEST_F(ConfigDialogTest, JoystickChoiceIgnoresUnlistedNumbersAndEndsOnEsc)
  {
    system.AddJoystick("Wheel", 3, 0, 8);
    system.AddJoystick("Pedals", 0, 0, 0);
    Begin();
    // With two joysticks neither 5 nor 0 is listed, so both are ignored until 2 chooses the one
    // without axes. The 0 counts only when there is a tenth joystick.
    Keys({ "5", "0", "2" });
    std::string text = Calibration();
    EXPECT_EQ(text, "Choose joystick to calibrate (or press Esc to cancel):\n"
                    " 1: Wheel\n"
                    " 2: Pedals\n"
                    "\n"
                    "No axes available to calibrate on joystick!\n");
    EXPECT_TRUE(system.script.empty());

    Keys({ "ESCAPE", "1" });
    text = Calibration();
    EXPECT_EQ(text, "Choose joystick to calibrate (or press Esc to cancel):\n"
                    " 1: Wheel\n"
                    " 2: Pedals\n");
    // The three entries are those of the key 1, which is never read because Esc has already ended
    // the call.
    EXPECT_EQ(system.script.size(), 3u) << "Esc ends the choice";
  }

  TEST_F(ConfigDialogTest, AxisChoiceByMovingTheAxis)
  {
    system.AddJoystick("Wheel", 3, 0, 8);
    Begin();
    // The first key chooses the joystick, and 0 in the axis list asks for detection instead of
    // naming an axis.
    Keys({ "1", "0" });
    // The Y axis covers 45000 from its lowest to its highest reading while the others stay still.
    // It is back at 0 before Return is pressed.
    for (int v : { 0, -20000, 25000, 0 })
      system.Then([v](FakeInputSystem &f) { f.joysticks[0].axes[1] = v; });
    system.ThenKeys({ "RETURN" }).ThenKeys({});
    // The axis found is calibrated straight away without another question, so the steps for index
    // 1 follow directly in the script.
    GoodCalibration(0, 1);
    const std::string text = Calibration();
    EXPECT_NE(text.find(" 0: Unsure - help me choose...\n"
                        "\n"
                        "Move axis around and then press Return (or press Esc to cancel): Detected Y-Axis\n"
                        "\n"
                        "Calibrating Y-Axis of joystick 'Wheel'.\n\n"),
              std::string::npos)
      << text;
    EXPECT_TRUE(system.script.empty());
    EXPECT_EQ(system.GetJoySettings(0)->deadZones[1], 1u);
  }

  TEST_F(ConfigDialogTest, AxisChoiceThatFindsNothingOrIsCancelledCalibratesNothing)
  {
    system.AddJoystick("Wheel", 3, 0, 8);
    Begin();

    // Too little movement: not detected.
    Keys({ "1", "0" });
    // A span of 2000 is too small to be detected. The call then ends without returning to the axis
    // list, so no more keys are needed for this part.
    for (int v : { 0, 1000, -1000 })
      system.Then([v](FakeInputSystem &f) { f.joysticks[0].axes[0] = v; });
    system.ThenKeys({ "RETURN" }).ThenKeys({});
    std::string text = Calibration();
    EXPECT_EQ(text.substr(text.find(" 0: Unsure")), " 0: Unsure - help me choose...\n"
                                                    "\n"
                                                    "Move axis around and then press Return (or press Esc to "
                                                    "cancel): Not Detected\n");

    // Esc at the axis choice.
    Keys({ "1", "ESCAPE" });
    text = Calibration();
    EXPECT_TRUE(EndsWith(text, " 3: Z-Axis\n 0: Unsure - help me choose...\n")) << text;

    // Esc inside the calibration's first step.
    Keys({ "1", "3", "ESCAPE" });
    text = Calibration();
    EXPECT_TRUE(EndsWith(text, "\nPress Return when done (or press Esc to cancel): [Cancelled]\n")) << text;
    EXPECT_NE(text.find("Calibrating Z-Axis of joystick 'Wheel'.\n\nStep 1:\n"), std::string::npos);

    EXPECT_TRUE(system.script.empty());
    // None of the three ways out leaves a settings record behind, so no calibration value appears
    // in the written tree either.
    EXPECT_TRUE(system.JoySettingsList().empty());
    EXPECT_EQ(Written("InputJoy1ZMinVal"), "(absent)");
  }
}

// Force feedback of the SDL back end. Virtual joysticks have no haptics, so a
// recording haptic interface stands in for SDL's: it declares which joysticks
// (by name) are haptic, with what axes and effects, and records every call
// with the effect data it was given.

#include "Inputs/SDLTestSupport.h"
#include "Util/RecordingLogger.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
  using VelmoranteTest::SDLBackEndTest;

  // One struct holds the record of every kind of call, so a test checks op first and then reads
  // the fields that op fills. Fields a call does not use keep their defaults: "gain" sets only
  // value, and its effect stays -1.
  struct HapticCall
  {
    std::string op;   // "new", "update", "run", "destroy", "rumble-play", "rumble-stop", ...
    // For "new" this is the id handed out, or -1 if creation failed; for "update", "run" and
    // "destroy" it is the id the back end passed in.
    int effect = -1;
    // A copy taken at the moment of the call, so later changes to the caller's effect do not alter
    // the record. SDL_HapticEffect is a union: read the member that matches its type.
    SDL_HapticEffect data{};
    float strength = 0.0f;
    Uint32 length = 0;
    // The autocenter setting, the gain or the iteration count, depending on op.
    int value = 0;
  };

  // Holds no device state itself. The Device entries live in the test's map, and the SDL_Haptic
  // handles given to the back end are really pointers to those entries, so each call finds its
  // Device by a cast and appends to its list.
  class RecordingHaptics : public ISDLHaptics
  {
  public:
    struct Device
    {
      // Haptic axes, not joystick axes. Zero makes the back end treat the device as a rumble pad
      // and skip the effects, whatever features says.
      int axes = 1;
      // The default offers all four effects, so a plain Device() gets ids 0 to 3. Clearing a bit
      // means the effect is never tried, whereas failingEffects lets it be tried and refused.
      unsigned features = SDL_HAPTIC_CONSTANT | SDL_HAPTIC_SINE | SDL_HAPTIC_SPRING | SDL_HAPTIC_FRICTION;
      std::set<Uint16> failingEffects;   // effect types whose creation fails
      bool rumbleFails = false;
      // The joystick still reports itself as haptic; only opening it gives null.
      bool openFails = false;
      std::vector<HapticCall> calls;
      // Advances on success only, so a refused effect leaves no gap in the ids.
      int nextEffect = 0;
      bool closed = false;
    };

    // Keeps a reference, so the map must outlive the back end that uses this object.
    explicit RecordingHaptics(std::map<std::string, Device> &devices) : m_devices(devices) {}

    bool JoystickIsHaptic(SDL_Joystick *joystick) override { return Find(joystick) != nullptr; }

    // An unknown joystick and a device with openFails both give null. The pointer stays valid
    // while the entry exists, because std::map does not move its elements when others are added.
    SDL_Haptic *OpenFromJoystick(SDL_Joystick *joystick) override
    {
      Device *d = Find(joystick);
      return d == nullptr || d->openFails ? nullptr : reinterpret_cast<SDL_Haptic *>(d);
    }

    // The Device stays in the map after closing, which lets a test read the calls made during
    // destruction.
    void Close(SDL_Haptic *haptic) override
    {
      D(haptic).closed = true;
      Record(haptic, "close");
    }

    int NumAxes(SDL_Haptic *haptic) override { return D(haptic).axes; }
    const char *Name(SDL_Haptic *) override { return "Recording Haptic"; }
    unsigned Query(SDL_Haptic *haptic) override { return D(haptic).features; }

    int SetAutocenter(SDL_Haptic *haptic, int autocenter) override
    {
      Record(haptic, "autocenter").value = autocenter;
      return 0;
    }

    int SetGain(SDL_Haptic *haptic, int gain) override
    {
      Record(haptic, "gain").value = gain;
      return 0;
    }

    // Records the attempt before deciding the result, so a refused effect still shows up as "new"
    // with its data and effect -1. The reference from Record stays good here because nothing else
    // is recorded before the return.
    int NewEffect(SDL_Haptic *haptic, SDL_HapticEffect *effect) override
    {
      Device &d = D(haptic);
      HapticCall &call = Record(haptic, "new");
      call.data = *effect;
      if (d.failingEffects.count(effect->type))
        return -1;
      call.effect = d.nextEffect++;
      return call.effect;
    }

    int UpdateEffect(SDL_Haptic *haptic, int effect, SDL_HapticEffect *data) override
    {
      HapticCall &call = Record(haptic, "update");
      call.effect = effect;
      call.data = *data;
      return 0;
    }

    int RunEffect(SDL_Haptic *haptic, int effect, Uint32 iterations) override
    {
      HapticCall &call = Record(haptic, "run");
      call.effect = effect;
      call.value = int(iterations);
      return 0;
    }

    void DestroyEffect(SDL_Haptic *haptic, int effect) override { Record(haptic, "destroy").effect = effect; }

    // The attempt is recorded even when it fails; -1 is the result that makes the back end log
    // GetError's text.
    int RumbleInit(SDL_Haptic *haptic) override
    {
      Record(haptic, "rumble-init");
      return D(haptic).rumbleFails ? -1 : 0;
    }

    int RumblePlay(SDL_Haptic *haptic, float strength, Uint32 length) override
    {
      HapticCall &call = Record(haptic, "rumble-play");
      call.strength = strength;
      call.length = length;
      return 0;
    }

    int RumbleStop(SDL_Haptic *haptic) override
    {
      Record(haptic, "rumble-stop");
      return 0;
    }

    // Fixed text, so the rumble failure test can compare the whole log message.
    const char *GetError() override { return "no rumble motor"; }

  private:
    // Uses find rather than operator[], since a lookup that added an entry would turn the joystick
    // haptic. A null name is replaced because a std::string cannot be built from null.
    Device *Find(SDL_Joystick *joystick)
    {
      const char *name = SDL_JoystickName(joystick);
      auto it = m_devices.find(name != nullptr ? name : "");
      return it == m_devices.end() ? nullptr : &it->second;
    }

    // Undoes the cast in OpenFromJoystick, so it is valid only for handles that came from there.
    static Device &D(SDL_Haptic *haptic) { return *reinterpret_cast<Device *>(haptic); }

    // Returns the stored element for the caller to fill in. The next call recorded for the same
    // device may move the vector's contents, so the reference must not be kept.
    HapticCall &Record(SDL_Haptic *haptic, const char *op)
    {
      HapticCall call;
      call.op = op;
      D(haptic).calls.push_back(call);
      return D(haptic).calls.back();
    }

    std::map<std::string, Device> &m_devices;
  };

  // Tests describe a Device, start the back end with StartWith, send commands with Play and
  // compare the recorded calls, usually as names through Ops first and then field by field.
  class SDLForceFeedbackTest : public SDLBackEndTest
  {
  protected:
    // Attaches the joystick, makes it haptic as described and starts.
    int StartWith(const char *name, int axes, const RecordingHaptics::Device &device)
    {
      // The joystick and its map entry must both exist before Start, because the back end opens
      // haptics and makes effects during start-up.
      EXPECT_NE(AttachJoystick(name, axes, 4, 0), nullptr);
      // Stores a copy: later changes to the caller's Device have no effect, and results are read
      // from the map through Calls.
      devices[name] = device;
      Start(std::make_unique<RecordingHaptics>(devices));
      return JoystickNumber(name);
    }

    // The live list, not a copy. Use the name given to StartWith, since operator[] adds a default
    // Device for an unknown one.
    std::vector<HapticCall> &Calls(const char *name) { return devices[name].calls; }

    // Plays a command and returns the calls it made.
    std::vector<HapticCall> Play(const char *name, int joyNum, int type, float force, bool expected = true)
    {
      // Drops start-up and earlier calls, so the result holds just what this command caused.
      Calls(name).clear();
      ForceFeedbackCommand cmd;
      cmd.type = type;
      cmd.force = force;
      EXPECT_EQ(system->ApplyForceFeedback(joyNum, 0, cmd), expected) << type << " " << force;
      return Calls(name);
    }

    // Comparing the whole list of names catches extra, missing and reordered calls alike, and
    // guards the indexing that follows.
    static std::vector<std::string> Ops(const std::vector<HapticCall> &calls)
    {
      std::vector<std::string> ops;
      for (const HapticCall &c : calls)
        ops.push_back(c.op);
      return ops;
    }

    // Outlives system.reset(), so the "destroy" and "close" calls can still be checked afterwards.
    std::map<std::string, RecordingHaptics::Device> devices;
  };

  using OpList = std::vector<std::string>;

  TEST_F(SDLForceFeedbackTest, HapticJoystickMakesItsEffectsAtStart)
  {
    CLogCapture log;
    const int j = StartWith("FF Wheel", 3, RecordingHaptics::Device());
    ASSERT_GE(j, 0);
    const JoystickDescription *desc = system->JoystickInfo(j);
    EXPECT_TRUE(desc->hasFFeedback);
    // The flags follow the joystick's three axes, not the single axis the haptic device reports.
    for (int a = 0; a < NUM_JOY_AXES; ++a)
      EXPECT_EQ(desc->axisHasFF[a], a < 3) << a;
    EXPECT_TRUE(log.Errors().empty());
    ASSERT_FALSE(log.Debug().empty());
    EXPECT_EQ(log.Debug().back(), "joy num " + std::to_string(j) + " haptic num axe 1 name : Recording Haptic\n");

    const std::vector<HapticCall> &calls = Calls("FF Wheel");
    // The order fixes the indices used below: constant at 2, sine at 3, spring at 4, friction at
    // 5.
    ASSERT_EQ(Ops(calls), (OpList{ "autocenter", "gain", "new", "new", "new", "new" }));
    // SDL's own centring is switched off and the gain set to full, so forces come from the effects
    // alone.
    EXPECT_EQ(calls[0].value, 0);
    EXPECT_EQ(calls[1].value, 100);

    const SDL_HapticConstant &constant = calls[2].data.constant;
    EXPECT_EQ(constant.type, SDL_HAPTIC_CONSTANT);
    EXPECT_EQ(constant.direction.type, SDL_HAPTIC_CARTESIAN);
    EXPECT_EQ(constant.length, 30u);
    EXPECT_EQ(constant.delay, 0);
    EXPECT_EQ(constant.level, 0);

    const SDL_HapticPeriodic &sine = calls[3].data.periodic;
    EXPECT_EQ(sine.type, SDL_HAPTIC_SINE);
    EXPECT_EQ(sine.direction.type, SDL_HAPTIC_CARTESIAN);
    EXPECT_EQ(sine.length, 500u);
    EXPECT_EQ(sine.period, 50);
    EXPECT_EQ(sine.magnitude, 0);

    const Uint16 conditionTypes[2] = { SDL_HAPTIC_SPRING, SDL_HAPTIC_FRICTION };
    for (int i = 0; i < 2; ++i)
    {
      const SDL_HapticCondition &c = calls[size_t(4 + i)].data.condition;
      EXPECT_EQ(c.type, conditionTypes[i]);
      // Conditions are created without a time limit but with zero coefficients, so they exert no
      // force until a command raises them.
      EXPECT_EQ(c.length, SDL_HAPTIC_INFINITY);
      EXPECT_EQ(c.right_sat[0], 0xFFFF);
      EXPECT_EQ(c.left_sat[0], 0xFFFF);
      EXPECT_EQ(c.right_coeff[0], 0);
      EXPECT_EQ(c.left_coeff[0], 0);
    }

    const CSDLInputSystem::HapticRecord *record = system->HapticOf(j);
    // Ids follow the order of creation, which is why they run from 0 to 3.
    EXPECT_EQ(record->constantEffect, 0);
    EXPECT_EQ(record->vibrationEffect, 1);
    EXPECT_EQ(record->springEffect, 2);
    EXPECT_EQ(record->frictionEffect, 3);

    // The drive boards reach the device through the axis's source.
    CInputSource *axis = system->ParseSource(("JOY" + std::to_string(j + 1) + "_XAXIS").c_str(), true);
    ASSERT_NE(axis, nullptr);
    // Removes the start-up calls, so the comparison below sees the vibration command alone.
    Calls("FF Wheel").clear();
    ForceFeedbackCommand cmd;
    cmd.type = FFVibrate;
    cmd.force = 0.5f;
    EXPECT_TRUE(axis->ForwardForceFeedback(cmd));
    EXPECT_EQ(Ops(Calls("FF Wheel")), (OpList{ "update", "run" }));

    // Destruction destroys the four effects and closes the device.
    Calls("FF Wheel").clear();
    system.reset();
    const std::vector<HapticCall> &end = Calls("FF Wheel");
    ASSERT_EQ(Ops(end), (OpList{ "destroy", "destroy", "destroy", "destroy", "close" }));
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(end[size_t(i)].effect, i);
  }

  TEST_F(SDLForceFeedbackTest, UnsupportedOrFailedEffectsAreLeftOut)
  {
    CLogCapture log;
    RecordingHaptics::Device device;
    // Spring is not offered at all, while sine is offered but refused on creation. The test needs
    // both, as only the second is reported as an error.
    device.features = SDL_HAPTIC_CONSTANT | SDL_HAPTIC_SINE | SDL_HAPTIC_FRICTION;
    device.failingEffects = { SDL_HAPTIC_SINE };
    const int j = StartWith("FF Partial", 2, device);
    ASSERT_GE(j, 0);
    // Messages count joysticks from one, the back end from zero.
    const std::string id = std::to_string(j + 1);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "Unable to create vibration effect for joystick FF Partial (joy id=" + id +
                                   "). Vibration will not be applied.");
    const CSDLInputSystem::HapticRecord *record = system->HapticOf(j);
    EXPECT_EQ(record->constantEffect, 0);
    EXPECT_EQ(record->vibrationEffect, -1);
    EXPECT_EQ(record->springEffect, -1);
    // Friction gets id 1, not 2, because the refused sine used up no id.
    EXPECT_EQ(record->frictionEffect, 1);

    // Without a sine effect vibration falls back to the rumble motors; without
    // a spring, self-centring does nothing but is still accepted.
    std::vector<HapticCall> calls = Play("FF Partial", j, FFVibrate, 0.25f);
    ASSERT_EQ(Ops(calls), (OpList{ "rumble-play" }));
    EXPECT_FLOAT_EQ(calls[0].strength, 0.25f);
    EXPECT_EQ(calls[0].length, 0u);
    EXPECT_EQ(Ops(Play("FF Partial", j, FFVibrate, 0.0f)), (OpList{ "rumble-stop" }));
    EXPECT_TRUE(Play("FF Partial", j, FFSelfCenter, 1.0f).empty());

    // Stopping updates the effects that exist and stops the rumble in place of
    // the missing vibration.
    calls = Play("FF Partial", j, FFStop, 0.0f);
    // The order is constant, vibration, friction; the missing spring adds no call.
    ASSERT_EQ(Ops(calls), (OpList{ "update", "rumble-stop", "update" }));
    EXPECT_EQ(calls[0].effect, 0);
    EXPECT_EQ(calls[0].data.constant.level, 0);
    EXPECT_EQ(calls[0].data.constant.length, 30u);
    EXPECT_EQ(calls[2].effect, 1);
    EXPECT_EQ(calls[2].data.condition.type, SDL_HAPTIC_FRICTION);
    EXPECT_EQ(calls[2].data.condition.right_coeff[0], 0);

    Calls("FF Partial").clear();
    system.reset();
    // Only the two effects that were created are destroyed; the -1 entries are skipped.
    EXPECT_EQ(Ops(Calls("FF Partial")), (OpList{ "destroy", "destroy", "close" }));
  }

  TEST_F(SDLForceFeedbackTest, HapticThatCannotBeOpenedLeavesTheJoystickWithoutForceFeedback)
  {
    CLogCapture log;
    RecordingHaptics::Device device;
    // The joystick claims to be haptic and then gives no handle, which must cost it force feedback
    // but not its place among the joysticks.
    device.openFails = true;
    const int j = StartWith("FF Broken", 2, device);
    ASSERT_GE(j, 0);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "Unable to obtain haptic interface for joystick FF Broken. Force feedback will be "
                               "disabled for this joystick.");
    EXPECT_FALSE(system->JoystickInfo(j)->hasFFeedback);
    EXPECT_FALSE(system->JoystickInfo(j)->axisHasFF[0]);
    ForceFeedbackCommand cmd;
    cmd.type = FFConstantForce;
    cmd.force = 0.5f;
    EXPECT_FALSE(system->ForwardForceFeedback(j, 0, cmd));
    EXPECT_FALSE(system->ApplyForceFeedback(j, 0, cmd)) << "no device to play on";
    // A joystick number past the end is refused like a joystick without a device.
    EXPECT_FALSE(system->ApplyForceFeedback(j + 100, 0, cmd));
  }

  TEST_F(SDLForceFeedbackTest, RumblePadsFlagXAndYWhenTheirRumbleStarts)
  {
    {
      CLogCapture log;
      RecordingHaptics::Device pad;
      // The feature bits keep their default with constant and sine set, yet "rumble-init" is the
      // only start-up call expected: the axis count decides.
      pad.axes = 0;
      const int j = StartWith("FF Rumble", 4, pad);
      ASSERT_GE(j, 0);
      EXPECT_TRUE(log.Errors().empty());
      EXPECT_EQ(Ops(Calls("FF Rumble")), (OpList{ "rumble-init" }));
      const JoystickDescription *desc = system->JoystickInfo(j);
      EXPECT_TRUE(desc->axisHasFF[0]);
      EXPECT_TRUE(desc->axisHasFF[1]);
      EXPECT_FALSE(desc->axisHasFF[2]);

      // Constant force on a pad: rumble above the threshold only.
      EXPECT_EQ(Ops(Play("FF Rumble", j, FFConstantForce, 0.2f)), (OpList{ "rumble-stop" }));
      std::vector<HapticCall> calls = Play("FF Rumble", j, FFConstantForce, 0.4f);
      ASSERT_EQ(Ops(calls), (OpList{ "rumble-play" }));
      EXPECT_FLOAT_EQ(calls[0].strength, 0.4f);
      EXPECT_EQ(calls[0].length, 200u);
      calls = Play("FF Rumble", j, FFConstantForce, -0.6f);
      ASSERT_EQ(Ops(calls), (OpList{ "rumble-play" }));
      EXPECT_FLOAT_EQ(calls[0].strength, 0.6f) << "the rumble takes the strength without its sign";
      // The threshold is a percentage of full force: 0.6 is 60 %, which passed before and now
      // falls below 70, so the same command stops the rumble.
      config.Set("SDLConstForceThreshold", std::string("70"));
      EXPECT_EQ(Ops(Play("FF Rumble", j, FFConstantForce, -0.6f)), (OpList{ "rumble-stop" })) << "read at every call";
      EXPECT_EQ(Ops(Play("FF Rumble", j, FFConstantForce, 0.0f)), (OpList{ "rumble-stop" }));
      // One stop takes the place of the vibration effect, as on the partial device above; a pad
      // has a second one because it lacks the constant effect too.
      EXPECT_EQ(Ops(Play("FF Rumble", j, FFStop, 0.0f)), (OpList{ "rumble-stop", "rumble-stop" }));

      Calls("FF Rumble").clear();
      system.reset();
      // No "destroy" calls, since a pad creates no effects.
      EXPECT_EQ(Ops(Calls("FF Rumble")), (OpList{ "close" }));
    }
    // Googletest runs these once around a test, so the second back end needs them called by hand.
    // They leave the devices map as it is, with the first pad still in it.
    TearDown();
    SetUp();
    {
      CLogCapture log;
      RecordingHaptics::Device pad;
      pad.axes = 0;
      pad.rumbleFails = true;
      const int j = StartWith("FF Dead Rumble", 4, pad);
      ASSERT_GE(j, 0);
      ASSERT_EQ(log.Errors().size(), 1u);
      EXPECT_EQ(log.Errors()[0], "Unable to create rumble effect for pad FF Dead Rumble (pad id=" +
                                     std::to_string(j + 1) +
                                     "). Rumble will not be applied.SDL_HapticRumbleInit failed : no rumble motor");
      // The device did open, so the joystick keeps its general flag; only the flags of X and Y
      // depend on the rumble starting.
      EXPECT_TRUE(system->JoystickInfo(j)->hasFFeedback);
      EXPECT_FALSE(system->JoystickInfo(j)->axisHasFF[0]);
      EXPECT_FALSE(system->JoystickInfo(j)->axisHasFF[1]);
    }
  }

  TEST_F(SDLForceFeedbackTest, CommandsSetTheEffectLevels)
  {
    const int j = StartWith("FF Levels", 1, RecordingHaptics::Device());
    ASSERT_GE(j, 0);
    const CSDLInputSystem::HapticRecord *record = system->HapticOf(j);

    // A push one way plays as a negative level, the other way as a positive one.
    struct ConstantCase
    {
      float force;
      unsigned scale;
      Sint16 level;
    };
    // The level is the force times the scale times 32767, with the sign turned, cut towards zero
    // and held within 32767. So 0.5 at 100 % is 16383.5 and gives -16383, and 0.5 at 300 % would
    // be 1.5 times full and gives -32767.
    const ConstantCase constants[] = {
      { 0.5f, 100, -16383 }, { -0.5f, 100, 16383 }, { 1.0f, 100, -32767 }, { -1.0f, 50, 16383 },
      { 0.5f, 300, -32767 }, { -1.0f, 200, 32767 },
    };
    for (const ConstantCase &c : constants)
    {
      // Set after the start on purpose: the scale is read anew for each command.
      config.Set("SDLConstForceMax", c.scale);
      std::vector<HapticCall> calls = Play("FF Levels", j, FFConstantForce, c.force);
      ASSERT_EQ(Ops(calls), (OpList{ "update", "run" })) << c.force;
      EXPECT_EQ(calls[0].effect, record->constantEffect);
      EXPECT_EQ(calls[0].data.constant.type, SDL_HAPTIC_CONSTANT);
      EXPECT_EQ(calls[0].data.constant.level, c.level) << c.force << " at " << c.scale << " %";
      // The force has no end of its own; it holds until another command changes it.
      EXPECT_EQ(calls[0].data.constant.length, SDL_HAPTIC_INFINITY);
      EXPECT_EQ(calls[0].data.constant.direction.type, SDL_HAPTIC_CARTESIAN);
      EXPECT_EQ(calls[1].effect, record->constantEffect);
      EXPECT_EQ(calls[1].value, 1);
      EXPECT_EQ(system->LastScales().constantForce, c.scale);
    }
    config.Set("SDLConstForceMax", 100u);

    // No force: the effect is set to rest but not run.
    std::vector<HapticCall> calls = Play("FF Levels", j, FFConstantForce, 0.0f);
    ASSERT_EQ(Ops(calls), (OpList{ "update" }));
    EXPECT_EQ(calls[0].data.constant.level, 0);
    // Back to the short length the effect was created with, in place of the infinite one used
    // while pushing.
    EXPECT_EQ(calls[0].data.constant.length, 30u);

    // Self-centring and friction: both coefficients from the strength.
    struct ConditionCase
    {
      int type;
      const char *key;
      float force;
      unsigned scale;
      Sint16 coefficient;
      int effect;
    };
    // The coefficient is force times scale times 32767, cut and capped in the same way: 0.5 at 50
    // % is 8191.75 and gives 8191, while 1.0 at 200 % stays at 32767.
    const ConditionCase conditions[] = {
      { FFSelfCenter, "SDLSelfCenterMax", 1.0f, 100, 32767, record->springEffect },
      { FFSelfCenter, "SDLSelfCenterMax", 0.5f, 50, 8191, record->springEffect },
      { FFSelfCenter, "SDLSelfCenterMax", 1.0f, 200, 32767, record->springEffect },
      { FFFriction, "SDLFrictionMax", 0.25f, 100, 8191, record->frictionEffect },
      { FFFriction, "SDLFrictionMax", 0.0f, 100, 0, record->frictionEffect },
    };
    for (const ConditionCase &c : conditions)
    {
      config.Set(c.key, c.scale);
      calls = Play("FF Levels", j, c.type, c.force);
      // Unlike constant force, a condition is run even at strength zero, as the last friction case
      // shows.
      ASSERT_EQ(Ops(calls), (OpList{ "update", "run" }));
      EXPECT_EQ(calls[0].effect, c.effect);
      const SDL_HapticCondition &cond = calls[0].data.condition;
      EXPECT_EQ(cond.type, c.type == FFSelfCenter ? SDL_HAPTIC_SPRING : SDL_HAPTIC_FRICTION);
      EXPECT_EQ(cond.right_coeff[0], c.coefficient) << c.key << " " << c.force << " at " << c.scale;
      EXPECT_EQ(cond.left_coeff[0], c.coefficient);
      EXPECT_EQ(cond.right_sat[0], 0xFFFF);
      EXPECT_EQ(cond.left_sat[0], 0xFFFF);
      EXPECT_EQ(cond.length, SDL_HAPTIC_INFINITY);
      config.Set(c.key, 100u);
    }
    // Putting the setting back to 100 after each case does not change this value, because no
    // self-centring command followed to read it.
    EXPECT_EQ(system->LastScales().selfCenter, 200u) << "the last self-centring scale read";
    EXPECT_EQ(system->LastScales().friction, 100u);

    // Vibration: a sine of 50 ms period.
    config.Set("SDLVibrateMax", 50u);
    calls = Play("FF Levels", j, FFVibrate, 1.0f);
    ASSERT_EQ(Ops(calls), (OpList{ "update", "run" }));
    EXPECT_EQ(calls[0].effect, record->vibrationEffect);
    EXPECT_EQ(calls[0].data.periodic.type, SDL_HAPTIC_SINE);
    // Full force at 50 % is 16383.5, cut to 16383.
    EXPECT_EQ(calls[0].data.periodic.magnitude, 16383);
    EXPECT_EQ(calls[0].data.periodic.period, 50);
    EXPECT_EQ(calls[0].data.periodic.length, SDL_HAPTIC_INFINITY);
    EXPECT_EQ(system->LastScales().vibration, 50u);

    // Stop all rests every effect without running any.
    calls = Play("FF Levels", j, FFStop, 0.0f);
    // The updates come in order of creation: constant, sine, spring, friction.
    ASSERT_EQ(Ops(calls), (OpList{ "update", "update", "update", "update" }));
    EXPECT_EQ(calls[0].data.constant.level, 0);
    EXPECT_EQ(calls[1].data.periodic.magnitude, 0);
    EXPECT_EQ(calls[1].data.periodic.length, 500u);
    EXPECT_EQ(calls[2].data.condition.right_coeff[0], 0);
    EXPECT_EQ(calls[3].data.condition.left_coeff[0], 0);

    // An unknown command is accepted and does nothing.
    EXPECT_TRUE(Play("FF Levels", j, 7, 1.0f).empty());
  }

  TEST_F(SDLForceFeedbackTest, ZeroScaleRefusesTheCommandAndLeavesTheDeviceAlone)
  {
    const int j = StartWith("FF Scales", 1, RecordingHaptics::Device());
    ASSERT_GE(j, 0);
    const struct
    {
      int type;
      const char *key;
    } cases[] = {
      { FFConstantForce, "SDLConstForceMax" },
      { FFSelfCenter, "SDLSelfCenterMax" },
      { FFFriction, "SDLFrictionMax" },
      { FFVibrate, "SDLVibrateMax" },
    };
    for (const auto &c : cases)
    {
      config.Set(c.key, std::string("0"));
      // The false argument is the result Play expects: a scale of zero makes the back end return
      // false before it touches the device.
      EXPECT_TRUE(Play("FF Scales", j, c.type, 0.8f, false).empty()) << c.key;
      config.Set(c.key, std::string("100"));
      // Restoring the scale is enough to make the same command work again, without a restart.
      EXPECT_FALSE(Play("FF Scales", j, c.type, 0.8f).empty()) << c.key;
    }
    EXPECT_EQ(system->LastScales().constantForce, 100u);
  }
}

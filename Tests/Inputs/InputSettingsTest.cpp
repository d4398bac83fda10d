// Device settings: which record applies to a device, reading and writing the
// records in the configuration (with values from the user's file checked),
// and the settings listing.

#include "Inputs/InputSystem.h"
#include "Fakes/FakeInputSystem.h"
#include "Util/NewConfig.h"
#include "Util/RecordingLogger.h"
#include "Util/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
  // Each test gets a fresh fixture, so system, config and log begin anew. The usual path is to
  // create the devices with Start, put keys into config, pass it to ReadFromConfig, then look at
  // the resulting records, at the settings in force for a device, or at the messages held by log.
  // The system pointer is null until Start or the test itself fills it.
  class InputSettingsTest : public ::testing::Test
  {
  protected:
    // A count of -1 selects the single system keyboard or mouse, addressed later by index -1; a
    // positive count gives numbered devices addressed from 0. A failing assertion in here returns
    // from this helper only, not from the calling test.
    void Start(int keyboards, int mice, int joysticks)
    {
      system = std::make_unique<FakeInputSystem>(keyboards, mice);
      // Joysticks have to be added before Initialize, which fixes the device counts. Each has
      // eight axes, so the axis indexes 0 to 7 used by the tests all exist.
      for (int j = 0; j < joysticks; ++j)
        system->AddJoystick(("Joy" + std::to_string(j + 1)).c_str(), 8, 0, 4);
      ASSERT_TRUE(system->Initialize());
    }

    std::unique_ptr<FakeInputSystem> system;
    Util::Config::Node config{ "Global" };
    CLogCapture log;
  };

  TEST_F(InputSettingsTest, OnlyACommonKeyRecord)
  {
    Start(2, 2, 0);
    config.Set("InputKeySensitivity", 40u);
    system->ReadFromConfig(config);
    ASSERT_EQ(system->KeySettingsList().size(), 1u);
    const KeySettings &common = *system->KeySettingsList()[0];
    EXPECT_EQ(common.kbdNum, -1);
    EXPECT_EQ(common.sensitivity, 40u);
    EXPECT_EQ(common.decaySpeed, 50u);
    for (int k = 0; k < 2; ++k)
    {
      // Comparing addresses shows that both keyboards share the one common record rather than
      // owning equal copies.
      EXPECT_EQ(system->GetKeySettings(k), &common);
      auto *key = dynamic_cast<CInputSystem::CKeyInputSource *>(system->GetKeySource(k, 0));
      ASSERT_NE(key, nullptr);
      // The step up is 100 per percent of sensitivity, 40 * 100 = 4000; the step down is the decay
      // percentage of that, 4000 * 50 / 100 = 2000.
      EXPECT_EQ(key->IncrVal(), 4000);
      EXPECT_EQ(key->DecrVal(), 2000);
    }
    EXPECT_TRUE(system->MouseSettingsList().empty());
    EXPECT_TRUE(system->JoySettingsList().empty());
    // Settings can be queried even when the list is empty, so callers get defaults instead of a
    // missing record.
    EXPECT_EQ(system->GetMouseSettings(0)->deadZones[0], 0u) << "the built-in defaults";
  }

  TEST_F(InputSettingsTest, DeviceRecordStartsFromTheCommonRecord)
  {
    Start(-1, -1, 2);
    config.Set("InputJoyXDeadZone", 5u);
    config.Set("InputJoyYMaxVal", 1000);
    config.Set("InputJoy2XDeadZone", 10u);
    system->ReadFromConfig(config);
    // One common record and one for the second joystick; the first joystick has no keys of its own
    // and gets no record.
    ASSERT_EQ(system->JoySettingsList().size(), 2u);
    const JoySettings *second = system->GetJoySettings(1);
    // Numbers in keys count from 1 while joyNum counts from 0, so InputJoy2 becomes 1. Its X dead
    // zone is its own 10, its Y maximum of 1000 comes from the common record, and its Y dead zone
    // of 3 is the default beneath both.
    EXPECT_EQ(second->joyNum, 1);
    EXPECT_EQ(second->deadZones[0], 10u);
    EXPECT_EQ(second->axisMaxVals[1], 1000);
    EXPECT_EQ(second->deadZones[1], 3u);
    const JoySettings *first = system->GetJoySettings(0);
    EXPECT_EQ(first->joyNum, -1) << "the first joystick follows the common record";
    EXPECT_EQ(first->deadZones[0], 5u);
  }

  TEST_F(InputSettingsTest, KeysOfEveryField)
  {
    Start(-1, 2, 1);
    config.Set("InputKeyDecaySpeed", 80u);
    // The device key is set before the common one on purpose: mouse 2 still picks up the common Y
    // dead zone of 4, so key order in the tree does not matter.
    config.Set("InputMouse2ZDeadZone", 7u);
    config.Set("InputMouseYDeadZone", 4u);
    config.Set("InputJoy1RXMinVal", -100);
    config.Set("InputJoy1RYOffVal", 20);
    config.Set("InputJoy1RZMaxVal", 300);
    config.Set("InputJoy1S1DeadZone", 9u);
    config.Set("InputJoyS2Saturation", 150u);
    system->ReadFromConfig(config);
    EXPECT_EQ(system->GetKeySettings(-1)->decaySpeed, 80u);
    EXPECT_EQ(system->GetMouseSettings(1)->deadZones[2], 7u);
    EXPECT_EQ(system->GetMouseSettings(1)->deadZones[1], 4u);
    EXPECT_EQ(system->GetMouseSettings(0)->deadZones[2], 0u);
    const JoySettings *joy = system->GetJoySettings(0);
    // Axis names map to array indexes in the order X, Y, Z, RX, RY, RZ, S1, S2, hence RX is 3 and
    // S2 is 7.
    EXPECT_EQ(joy->axisMinVals[3], -100);
    EXPECT_EQ(joy->axisOffVals[4], 20);
    EXPECT_EQ(joy->axisMaxVals[5], 300);
    EXPECT_EQ(joy->deadZones[6], 9u);
    EXPECT_EQ(joy->saturations[7], 150u);
  }

  TEST_F(InputSettingsTest, OneSystemDeviceReadsOnlyTheCommonRecord)
  {
    Start(-1, -1, 0);
    config.Set("InputKey1Sensitivity", 70u);
    config.Set("InputMouse1XDeadZone", 30u);
    system->ReadFromConfig(config);
    // Numbered keys are ignored with system devices, even for number 1, and make no record.
    EXPECT_TRUE(system->KeySettingsList().empty());
    EXPECT_TRUE(system->MouseSettingsList().empty());
    config.Set("InputKeySensitivity", 60u);
    system->ReadFromConfig(config);
    // InputKey1Sensitivity is still in the tree, yet the list holds just the common record with
    // 60, not 70.
    ASSERT_EQ(system->KeySettingsList().size(), 1u);
    EXPECT_EQ(system->KeySettingsList()[0]->sensitivity, 60u);
  }

  TEST_F(InputSettingsTest, EveryReadReplacesTheRecords)
  {
    Start(-1, -1, 1);
    config.Set("InputJoy1XDeadZone", 10u);
    system->ReadFromConfig(config);
    EXPECT_EQ(system->JoySettingsList().size(), 1u);
    Util::Config::Node empty("Global");
    system->ReadFromConfig(empty);
    // Reading a tree without input keys drops the earlier record, and the dead zone falls from 10
    // back to the default 3.
    EXPECT_TRUE(system->JoySettingsList().empty());
    EXPECT_EQ(system->GetJoySettings(0)->deadZones[0], 3u);
  }

  TEST_F(InputSettingsTest, ReadingReleasesTheCachedSources)
  {
    Start(-1, -1, 0);
    CInputSource *before = system->GetKeySource(-1, 0);
    // The extra reference keeps the old source alive across the read. Without it the object could
    // be freed and its address reused, making the pointer comparison below meaningless.
    before->Acquire();
    config.Set("InputKeySensitivity", 40u);
    system->ReadFromConfig(config);
    auto *after = dynamic_cast<CInputSystem::CKeyInputSource *>(system->GetKeySource(-1, 0));
    ASSERT_NE(after, nullptr);
    EXPECT_NE(static_cast<CInputSource *>(after), before);
    EXPECT_EQ(after->IncrVal(), 4000);
    // A source held from before the read keeps the step of the default sensitivity, 25 * 100 =
    // 2500; new settings reach only sources fetched afterwards.
    EXPECT_EQ(static_cast<CInputSystem::CKeyInputSource *>(before)->IncrVal(), 2500);
    before->Release();
  }

  TEST_F(InputSettingsTest, ValuesFromTheFileAreChecked)
  {
    Start(-1, -1, 1);
    struct Case
    {
      const char *key;
      const char *text;
      bool valid;
    };
    // Surrounding blanks, a plus sign and hexadecimal are accepted; trailing text, fractions,
    // empty text and a bare 0x are not. The limits are those of the 32-bit field type: 4294967296
    // is one above the unsigned maximum, 2147483648 one above the signed one, and -2147483648 just
    // fits. A minus sign is refused for unsigned fields only.
    const Case cases[] = {
      { "InputKeySensitivity", "40", true },
      { "InputKeySensitivity", " 0x10 ", true },
      { "InputKeySensitivity", "+7", true },
      { "InputKeySensitivity", "abc", false },
      { "InputKeySensitivity", "-5", false },
      { "InputKeySensitivity", "12abc", false },
      { "InputKeySensitivity", "", false },
      { "InputKeySensitivity", "0x", false },
      { "InputKeySensitivity", "4294967296", false },
      { "InputKeySensitivity", "99999999999999999999999", false },
      { "InputKeySensitivity", "1.5", false },
      { "InputJoyXMinVal", "-40000", true },
      { "InputJoyXMinVal", "-2147483648", true },
      { "InputJoyXMinVal", "2147483648", false },
      { "InputJoy1XOffVal", "-0x10", true },
    };
    for (const Case &c : cases)
    {
      // A new node and a cleared log for each case keep earlier keys and messages from affecting
      // the result.
      Util::Config::Node node("Global");
      node.Set(c.key, c.text);
      log.Clear();
      system->ReadFromConfig(node);
      if (c.valid)
      {
        EXPECT_TRUE(log.Errors().empty()) << c.key << " = " << c.text;
        // The key decides which list is filled, so one non-empty list is enough.
        EXPECT_FALSE(system->KeySettingsList().empty() && system->JoySettingsList().empty()) << c.text;
      }
      else
      {
        // Asserting the count first protects the access to element 0. The message must quote the
        // key and the text exactly as given.
        ASSERT_EQ(log.Errors().size(), 1u) << c.key << " = " << c.text;
        EXPECT_NE(log.Errors()[0].find(std::string(c.key) + " = '" + c.text + "'"), std::string::npos)
          << log.Errors()[0];
        EXPECT_TRUE(system->KeySettingsList().empty()) << "an invalid key alone makes no record";
        EXPECT_TRUE(system->JoySettingsList().empty());
      }
    }
    // The table checks acceptance only; here the converted numbers are checked, 0x10 as 16 and
    // -0x10 as -16.
    Util::Config::Node node("Global");
    node.Set("InputKeySensitivity", " 0x10 ");
    system->ReadFromConfig(node);
    EXPECT_EQ(system->GetKeySettings(-1)->sensitivity, 16u);
    node.Set("InputJoy1XOffVal", "-0x10");
    system->ReadFromConfig(node);
    EXPECT_EQ(system->GetJoySettings(0)->axisOffVals[0], -16);
  }

  TEST_F(InputSettingsTest, AnInvalidValueKeepsTheOthersOfTheRecord)
  {
    Start(-1, -1, 0);
    config.Set("InputKeySensitivity", "lots");
    config.Set("InputKeyDecaySpeed", "90");
    system->ReadFromConfig(config);
    ASSERT_EQ(system->KeySettingsList().size(), 1u);
    // The bad sensitivity stays at the default 25, while the valid decay speed is enough to create
    // the record.
    EXPECT_EQ(system->GetKeySettings(-1)->sensitivity, 25u);
    EXPECT_EQ(system->GetKeySettings(-1)->decaySpeed, 90u);
    EXPECT_EQ(log.Errors().size(), 1u);
  }

  TEST_F(InputSettingsTest, WritingBackAddsOnlyWhatDiffers)
  {
    Start(2, -1, 1);
    config.Set("InputKeySensitivity", "40");
    config.Set("InputKey1Sensitivity", 40u);   // equal to the common record
    config.Set("InputKey2DecaySpeed", 60u);
    config.Set("InputKeyDecaySpeed", "junk");  // invalid: the field keeps its default
    config.Set("InputJoyXDeadZone", 3u);       // equal to the default
    system->ReadFromConfig(config);

    Util::Config::Node out("Global");
    system->WriteToConfig(&out);
    std::vector<std::string> keys;
    for (const auto &child : out)
      keys.push_back(child.Key());
    // Device fields are compared with the common record and common fields with the defaults:
    // keyboard 1 has 40 against 40 and is skipped, keyboard 2 has a decay speed of 60 against 50
    // and is written. The vector comparison also fixes the order, common keys before device keys.
    EXPECT_EQ(keys, (std::vector<std::string>{ "InputKeySensitivity", "InputKey2DecaySpeed" }));
    EXPECT_EQ(out["InputKeySensitivity"].Value<unsigned>(), 40u);

    // Into the tree it was read from: the text value becomes a number, a
    // field equal to its reference leaves the key as it was.
    system->WriteToConfig(&config);
    EXPECT_EQ(config["InputKeySensitivity"].Value<unsigned>(), 40u);
    EXPECT_EQ(config["InputKeyDecaySpeed"].Value<std::string>(), "junk");
  }

  TEST_F(InputSettingsTest, NothingToWriteWithoutRecords)
  {
    Start(-1, -1, 2);
    Util::Config::Node out("Global");
    system->WriteToConfig(&out);
    // Defaults in force without a record are not written out.
    EXPECT_FALSE(out.HasChildren());
  }

  TEST_F(InputSettingsTest, PrintSettingsOfSystemDevices)
  {
    Start(-1, -1, 0);
    system->AddJoystick("Wheel", 2, 0, 4, true);  // not seen: counts are taken at start-up
    config.Set("InputKeySensitivity", 30u);
    system->ReadFromConfig(config);
    // Descriptor 1 is standard output; the capture has to exist before PrintSettings runs.
    TestSupport::CaptureFd out(1);
    system->PrintSettings();
    const std::string expected =
      "Input System Settings\n"
      "---------------------\n"
      "\n"
      "Input System: Fake\n"
      "\n"
      "Keyboards:\n"
      " System Keyboard\n"
      "Mice:\n"
      " System Mouse\n"
      "Joysticks:\n"
      " None\n"
      "\n"
      "Common Keyboard Settings:\n"
      " Sensitivity = 30 %\n"
      " Decay Speed = 50 %\n"
      "Common Mouse Settings:\n"
      " X-Axis  Dead Zone = 0 %\n"
      " Y-Axis  Dead Zone = 0 %\n"
      " Z-Axis  Dead Zone = 0 %\n"
      "\n";
    EXPECT_EQ(out.Text(), expected);
  }

  TEST_F(InputSettingsTest, PrintSettingsOfNumberedDevices)
  {
    // Start is bypassed because the names, axis counts and force feedback flags must be set before
    // Initialize.
    system = std::make_unique<FakeInputSystem>(2, 0);
    // Both entries must exist before names are copied into them.
    system->keyboards.resize(2);
    strcpy(system->keyboards[0].name, "Left keyboard");
    strcpy(system->keyboards[1].name, "Right keyboard");
    system->AddJoystick("Stick", 2, 0, 4, false);
    system->AddJoystick("Wheel", 1, 0, 4, true);
    ASSERT_TRUE(system->Initialize());
    config.Set("InputKey2Sensitivity", 80u);
    config.Set("InputJoy2XMinVal", -100);
    system->ReadFromConfig(config);

    TestSupport::CaptureFd out(1);
    system->PrintDevices();
    system->PrintSettings();
    const std::string text = out.Text();
    const std::string devices =
      "Keyboards:\n"
      " 1: Left keyboard\n"
      " 2: Right keyboard\n"
      "Mice:\n"
      " None\n"
      "Joysticks:\n"
      " 1: Stick\n"
      " 2: Wheel [Force Feedback Available]\n";
    // PrintDevices ran first, so its text is the start of the capture. If the output is too short,
    // substr returns less and the comparison fails normally.
    EXPECT_EQ(text.substr(0, devices.size()), devices);
    // Numbered devices are listed one by one with the settings in force, so keyboard 1 shows the
    // default 25 and keyboard 2 its own 80. Only existing axes appear: X and Y for the first
    // joystick, X for the second. With no mice there is no mouse block.
    const std::string settings =
      "Keyboard 1 Settings:\n"
      " Sensitivity = 25 %\n"
      " Decay Speed = 50 %\n"
      "Keyboard 2 Settings:\n"
      " Sensitivity = 80 %\n"
      " Decay Speed = 50 %\n"
      "Joystick 1 Settings:\n"
      " X-Axis  Min Value        = -32768\n"
      " X-Axis  Center/Off Value = 0\n"
      " X-Axis  Max Value        = 32767\n"
      " X-Axis  Dead Zone        = 3 %\n"
      " X-Axis  Saturation       = 100 %\n"
      " Y-Axis  Min Value        = -32768\n"
      " Y-Axis  Center/Off Value = 0\n"
      " Y-Axis  Max Value        = 32767\n"
      " Y-Axis  Dead Zone        = 3 %\n"
      " Y-Axis  Saturation       = 100 %\n"
      "Joystick 2 Settings:\n"
      " X-Axis  Min Value        = -100\n"
      " X-Axis  Center/Off Value = 0\n"
      " X-Axis  Max Value        = 32767\n"
      " X-Axis  Dead Zone        = 3 %\n"
      " X-Axis  Saturation       = 100 %\n"
      "\n";
    // Without this check the unsigned subtraction below would wrap around on short output and
    // substr would throw.
    ASSERT_GE(text.size(), settings.size());
    EXPECT_EQ(text.substr(text.size() - settings.size()), settings);
  }
}

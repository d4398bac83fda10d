// The built-in defaults: every key, in order, with its stored type.

#include "Frontend/DefaultSettings.h"

#include "FrontendTestSupport.h"

#include <gtest/gtest.h>

using FrontendTest::DescribeAll;

// Compares keys, order, types and values in one go. A default that changes only its type fails
// too: "PowerPCFrequency=s:50" is not "PowerPCFrequency=i:50".
TEST(DefaultSettings, EveryKeyInOrderWithItsType)
{
  const std::vector<std::string> expected = {
    "GameXMLFile=s:Config/Games.xml",
    "InitStateFile=s:",
    "MultiThreaded=b:1",
    "GPUMultiThreaded=b:1",
    "PowerPCFrequency=s:50",
    "MultiTexture=b:0",
    "VertexShader=s:",
    "FragmentShader=s:",
    "VertexShaderFog=s:",
    "FragmentShaderFog=s:",
    "VertexShader2D=s:",
    "FragmentShader2D=s:",
    "EmulateSound=b:1",
    "Balance=s:0.0",
    "BalanceLeftRight=s:0.0",
    "BalanceFrontRear=s:0.0",
    "NbSoundChannels=s:4",
    "SoundFreq=s:57.6",
    "EmulateDSB=b:1",
    "SoundVolume=s:100",
    "MusicVolume=s:100",
    "LegacySoundDSP=b:0",
    "ForceFeedback=b:0",
    "New3DEngine=b:1",
    "QuadRendering=b:0",
    "XResolution=s:496",
    "YResolution=s:384",
    "WindowXPosition=<none>",
    "WindowYPosition=<none>",
    "FullScreen=b:0",
    "BorderlessWindow=b:0",
    "WideScreen=b:0",
    "Stretch=b:0",
    "WideBackground=b:0",
    "VSync=b:1",
    "Throttle=b:1",
    "RefreshRate=f:60",
    "ShowFrameRate=b:0",
    "Crosshairs=i:0",
    "CrosshairStyle=s:vector",
    "FlipStereo=b:0",
#ifdef _WIN32
    "InputSystem=s:dinput",
#else
    "InputSystem=s:sdl",  // the DirectInput back end is Windows-only
#endif
    "DirectInputConstForceLeftMax=s:100",
    "DirectInputConstForceRightMax=s:100",
    "DirectInputSelfCenterMax=s:100",
    "DirectInputFrictionMax=s:100",
    "DirectInputVibrateMax=s:100",
    "XInputConstForceThreshold=s:30",
    "XInputConstForceMax=s:100",
    "XInputVibrateMax=s:100",
    "XInputStereoVibration=b:1",
    "SDLConstForceMax=s:100",
    "SDLSelfCenterMax=s:100",
    "SDLFrictionMax=s:100",
    "SDLVibrateMax=s:100",
    "SDLConstForceThreshold=s:30",
    "Network=b:0",
    "SimulateNet=b:1",
    "PortIn=u:1970",
    "PortOut=u:1971",
    "AddressOut=s:127.0.0.1",
    "Outputs=s:none",
    "DumpTextures=b:0",
  };
  const Util::Config::Node defaults = BuildDefaultSettings();
  EXPECT_EQ("Global", defaults.Key());
  // Checks the table itself for a lost or added line. Both branches of the platform switch supply
  // one line, so the number holds for either.
  EXPECT_EQ(63u, expected.size());
  EXPECT_EQ(expected, DescribeAll(defaults));
}

// Value demands the stored type and ValueAs converts, so the type of a default decides which of
// the two its readers can use.
TEST(DefaultSettings, ReadersFindWhatTheyExpect)
{
  const Util::Config::Node defaults = BuildDefaultSettings();
  // Strict readers of the stored type.
  EXPECT_EQ(60.0f, defaults["RefreshRate"].Value<float>());
  EXPECT_EQ(1970u, defaults["PortIn"].Value<unsigned>());
  EXPECT_EQ(0, defaults["Crosshairs"].Value<int>());
  // The strict reader throws on a type mismatch, here text asked of a float, and does not convert.
  EXPECT_THROW(defaults["RefreshRate"].Value<std::string>(), std::logic_error);
  // Text settings read as numbers.
  EXPECT_EQ(50u, defaults["PowerPCFrequency"].ValueAs<unsigned>());
  EXPECT_EQ(100, defaults["SoundVolume"].ValueAs<int>());
  // 57.6 has no exact float form, hence the comparison with a tolerance; 60 is exact and can use
  // EXPECT_EQ.
  EXPECT_FLOAT_EQ(57.6f, defaults["SoundFreq"].ValueAs<float>());
  // The window position exists but has no value: the reader centres.
  EXPECT_FALSE(defaults["WindowXPosition"].IsMissing());
  EXPECT_FALSE(defaults["WindowXPosition"].HasValue());
  // Even the converting reader throws when there is no value, so code that reads the position has
  // to ask HasValue first.
  EXPECT_THROW(defaults["WindowYPosition"].ValueAs<int>(), std::logic_error);
  // The log settings belong to the command line alone.
  EXPECT_EQ(nullptr, defaults.FindPath("LogOutput"));
  EXPECT_EQ(nullptr, defaults.FindPath("LogLevel"));
}

// The last two names also appear elsewhere, as the default of GameXMLFile and as the LogOutput
// every command line starts with, so they have to change together.
TEST(DefaultSettings, FixedPaths)
{
  EXPECT_EQ("Config/Velmorante.ini", Frontend::ConfigFilePath());
  EXPECT_EQ("Config/Games.xml", Frontend::GameXMLFilePath());
  EXPECT_EQ("Velmorante.log", Frontend::LogFilePath());
}

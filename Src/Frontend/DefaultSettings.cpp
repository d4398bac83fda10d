/*
 * Builds the settings tree at the base of the configuration, and three file paths put together
 * from data folder prefixes. BuildDefaultSettings fills a fresh tree in one pass and returns it by
 * value, taking the path of the game definitions from the accessor that other code can call, so
 * the two agree. Later layers override these values, and a reader still finds a setting where no
 * other layer gives one.
 */
#include "Frontend/DefaultSettings.h"

#include "Util/DataFolder.h"

namespace Frontend
{
  const std::string &ConfigFilePath()
  {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and PrefixOf is asked once.
    static const std::string path = DataFolder::PrefixOf(DataFolder::Config) + "Velmorante.ini";
    return path;
  }

  const std::string &GameXMLFilePath()
  {
    static const std::string path = DataFolder::PrefixOf(DataFolder::Config) + "Games.xml";
    return path;
  }

  const std::string &LogFilePath()
  {
    static const std::string path = DataFolder::PrefixOf(DataFolder::Log) + "Velmorante.log";
    return path;
  }
}

namespace
{
  // The input back end of the host: the DirectInput one on Windows, the
  // cross-platform one everywhere else.
#ifdef _WIN32
  constexpr const char kDefaultInputSystem[] = "dinput";
#else
  // Must be a name that CreateInputSystem accepts on this host: "dinput" is refused outside
  // Windows, which would end the program at start-up.
  constexpr const char kDefaultInputSystem[] = "sdl";
#endif

  // A setting that exists without a value: a value left by an earlier layer
  // is dropped.
  void SetNoValue(Util::Config::Node &config, const std::string &key)
  {
    // Add is used just for a missing key; an existing node is emptied in place and not joined by a
    // second one.
    Util::Config::Node *node = config.FindPath(key);
    if (node)
      node->SetValuePointer(nullptr);
    else
      config.Add(key);
  }
}

Util::Config::Node BuildDefaultSettings()
{
  using std::string;
  Util::Config::Node config("Global");

  // Front end, board and threads
  config.Set("GameXMLFile", Frontend::GameXMLFilePath());
  config.Set("InitStateFile", string());
  config.Set("MultiThreaded", true);
  config.Set("GPUMultiThreaded", true);
  config.Set("PowerPCFrequency", string("50"));

  // Shaders
  config.Set("MultiTexture", false);
  config.Set("VertexShader", string());
  config.Set("FragmentShader", string());
  config.Set("VertexShaderFog", string());
  config.Set("FragmentShaderFog", string());
  config.Set("VertexShader2D", string());
  config.Set("FragmentShader2D", string());

  // Sound
  config.Set("EmulateSound", true);
  config.Set("Balance", string("0.0"));
  config.Set("BalanceLeftRight", string("0.0"));
  config.Set("BalanceFrontRear", string("0.0"));
  config.Set("NbSoundChannels", string("4"));
  config.Set("SoundFreq", string("57.6"));
  config.Set("EmulateDSB", true);
  // A percentage, like the music volume: the run loop's volume keys move each by 10 and keep it
  // within 0 to 200.
  config.Set("SoundVolume", string("100"));
  config.Set("MusicVolume", string("100"));
  config.Set("LegacySoundDSP", false);
  config.Set("ForceFeedback", false);

  // Video
  config.Set("New3DEngine", true);
  config.Set("QuadRendering", false);
  config.Set("XResolution", string("496"));
  config.Set("YResolution", string("384"));
  // HasValue is false for these two, which the run loop turns into an absent coordinate and the
  // host into SDL's centred position.
  SetNoValue(config, "WindowXPosition");
  SetNoValue(config, "WindowYPosition");
  config.Set("FullScreen", false);
  config.Set("BorderlessWindow", false);
  config.Set("WideScreen", false);
  config.Set("Stretch", false);
  config.Set("WideBackground", false);
  config.Set("VSync", true);
  config.Set("Throttle", true);
  // At 60 the run loop does not look for a custom full-screen mode, as it does between 57 and 58;
  // with "Throttle" on, a frame lasts a sixtieth of a second.
  config.Set("RefreshRate", 60.0f);
  config.Set("ShowFrameRate", false);
  config.Set("Crosshairs", int(0));
  config.Set("CrosshairStyle", string("vector"));
  config.Set("FlipStereo", false);

  // Inputs and force feedback
  config.Set("InputSystem", string(kDefaultInputSystem));
  config.Set("DirectInputConstForceLeftMax", string("100"));
  config.Set("DirectInputConstForceRightMax", string("100"));
  config.Set("DirectInputSelfCenterMax", string("100"));
  config.Set("DirectInputFrictionMax", string("100"));
  config.Set("DirectInputVibrateMax", string("100"));
  config.Set("XInputConstForceThreshold", string("30"));
  config.Set("XInputConstForceMax", string("100"));
  config.Set("XInputVibrateMax", string("100"));
  config.Set("XInputStereoVibration", true);
  config.Set("SDLConstForceMax", string("100"));
  config.Set("SDLSelfCenterMax", string("100"));
  config.Set("SDLFrictionMax", string("100"));
  config.Set("SDLVibrateMax", string("100"));
  config.Set("SDLConstForceThreshold", string("30"));

  // Network board
  config.Set("Network", false);
  config.Set("SimulateNet", true);
  config.Set("PortIn", unsigned(1970));
  config.Set("PortOut", unsigned(1971));
  config.Set("AddressOut", string("127.0.0.1"));

  // Outputs and debugging
  config.Set("Outputs", string("none"));
  config.Set("DumpTextures", false);
  return config;
}

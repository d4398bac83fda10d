/*
 * Turns the program's arguments into a ParsedCommandLine and builds the help text.
 * ParseCommandLine treats an argument without a leading dash as a ROM file, looks the others up in
 * two tables that map options to setting names, and passes what the tables do not hold to
 * ParseSpecialOption. A malformed option is logged and sets cmd.error, but parsing goes on, so one
 * run can report several mistakes; the caller has to check the flag afterwards. The help text is a
 * separate path: UsageText lays out a hand-written list that has to be kept in step with the
 * tables, and Help prints it.
 */
#include "Frontend/CommandLine.h"

#include "Frontend/DefaultSettings.h"
#include "Util/Format.h"
#include "Util/Logger.h"

#include <cstdio>
#include <limits>
#include <map>
#include <optional>
#include <utility>

namespace
{
  // Options written as option=value; the value is stored as text.
  const std::map<std::string, std::string> kValueOptions = {
    { "-game-xml-file", "GameXMLFile" },
    { "-load-state", "InitStateFile" },
    { "-ppc-frequency", "PowerPCFrequency" },
    { "-crosshairs", "Crosshairs" },
    { "-crosshair-style", "CrosshairStyle" },
    { "-vert-shader", "VertexShader" },
    { "-frag-shader", "FragmentShader" },
    { "-vert-shader-fog", "VertexShaderFog" },
    { "-frag-shader-fog", "FragmentShaderFog" },
    { "-vert-shader-2d", "VertexShader2D" },
    { "-frag-shader-2d", "FragmentShader2D" },
    { "-sound-volume", "SoundVolume" },
    { "-music-volume", "MusicVolume" },
    { "-balance", "Balance" },
    { "-channels", "NbSoundChannels" },
    { "-soundfreq", "SoundFreq" },
    { "-input-system", "InputSystem" },
    { "-outputs", "Outputs" },
    { "-log-output", "LogOutput" },
    { "-log-level", "LogLevel" },
  };

  // Switches written alone; each stores a bool.
  const std::map<std::string, std::pair<std::string, bool>> kSwitches = {
    { "-threads", { "MultiThreaded", true } },
    { "-no-threads", { "MultiThreaded", false } },
    { "-gpu-multi-threaded", { "GPUMultiThreaded", true } },
    { "-no-gpu-thread", { "GPUMultiThreaded", false } },
    { "-window", { "FullScreen", false } },
    { "-fullscreen", { "FullScreen", true } },
    { "-borderless", { "BorderlessWindow", true } },
    { "-no-wide-screen", { "WideScreen", false } },
    { "-wide-screen", { "WideScreen", true } },
    { "-stretch", { "Stretch", true } },
    { "-no-stretch", { "Stretch", false } },
    { "-wide-bg", { "WideBackground", true } },
    { "-no-wide-bg", { "WideBackground", false } },
    { "-no-multi-texture", { "MultiTexture", false } },
    { "-multi-texture", { "MultiTexture", true } },
    { "-throttle", { "Throttle", true } },
    { "-no-throttle", { "Throttle", false } },
    { "-vsync", { "VSync", true } },
    { "-no-vsync", { "VSync", false } },
    { "-show-fps", { "ShowFrameRate", true } },
    { "-no-fps", { "ShowFrameRate", false } },
    { "-new3d", { "New3DEngine", true } },
    { "-quad-rendering", { "QuadRendering", true } },
    { "-legacy3d", { "New3DEngine", false } },
    { "-no-flip-stereo", { "FlipStereo", false } },
    { "-flip-stereo", { "FlipStereo", true } },
    { "-sound", { "EmulateSound", true } },
    { "-no-sound", { "EmulateSound", false } },
    { "-dsb", { "EmulateDSB", true } },
    { "-no-dsb", { "EmulateDSB", false } },
    { "-legacy-scsp", { "LegacySoundDSP", true } },
    { "-new-scsp", { "LegacySoundDSP", false } },
    { "-net", { "Network", true } },
    { "-no-net", { "Network", false } },
    { "-simulate-netboard", { "SimulateNet", true } },
    { "-emulate-netboard", { "SimulateNet", false } },
    { "-no-force-feedback", { "ForceFeedback", false } },
    { "-force-feedback", { "ForceFeedback", true } },
    { "-dump-textures", { "DumpTextures", true } },
  };

  bool StartsWith(const std::string &text, const std::string &prefix)
  {
    // compare clips the range to the length of the text, so a text shorter than the prefix
    // compares unequal and does not throw.
    return text.compare(0, prefix.size(), prefix) == 0;
  }

  // One decimal number as scanf's %u or %d reads it (leading white space,
  // an optional sign), except that a value outside T and a minus sign on an
  // unsigned number are refused rather than wrapped around.
  template <typename T>
  std::optional<T> ReadNumber(const std::string &text, size_t &pos)
  {
    // pos is shared with the caller: on success it is left on the first character after the
    // number, where ReadPair looks for the comma or the end.
    while (pos < text.size() && Util::IsSpace(text[pos]))
      ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
    {
      // A minus sign is refused for an unsigned T even before a zero, so "-0" is not a valid
      // width.
      negative = text[pos] == '-';
      if (negative && !std::numeric_limits<T>::is_signed)
        return std::nullopt;
      ++pos;
    }
    // The magnitude, up to one beyond the most negative value of T.
    const unsigned long long limit = negative ? (unsigned long long)std::numeric_limits<T>::max() + 1
                                              : (unsigned long long)std::numeric_limits<T>::max();
    // Collected as an unsigned magnitude and negated only at the end, because the most negative
    // value of T has no positive counterpart in T: for a 32-bit int the limit is 2147483648 after
    // a minus sign and 2147483647 otherwise.
    unsigned long long magnitude = 0;
    size_t digits = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos, ++digits)
    {
      magnitude = magnitude * 10 + unsigned(text[pos] - '0');
      // Checked after every digit, so the magnitude is within the limit before it is next
      // multiplied by ten. For the 32-bit types used here the product stays far inside unsigned
      // long long, however many digits follow.
      if (magnitude > limit)
        return std::nullopt;
    }
    // Catches empty text, a lone sign, and a sign followed by a space, since white space is
    // skipped only before the sign.
    if (digits == 0)
      return std::nullopt;
    // Negated in long long, where the magnitude of the lowest int still fits; 2147483648 becomes
    // -2147483648 and then converts to T without loss.
    if (negative)
      return T(-(long long)magnitude);
    return T(magnitude);
  }

  // "=<a>,<b>" with nothing after the second number.
  template <typename T>
  std::optional<std::pair<T, T>> ReadPair(const std::string &text)
  {
    size_t pos = 0;
    // The empty test comes first because the second operand reads text[0] and steps past it.
    if (text.empty() || text[pos++] != '=')
      return std::nullopt;
    auto first = ReadNumber<T>(text, pos);
    // No white space is skipped before the comma, but ReadNumber skips it before the second
    // number: "=496, 384" is accepted and "=496 ,384" is not.
    if (!first || pos >= text.size() || text[pos++] != ',')
      return std::nullopt;
    auto second = ReadNumber<T>(text, pos);
    // Anything left over, even a trailing space, makes the whole pair invalid, so "=496,384x" is
    // refused and not read as 496 by 384.
    if (!second || pos != text.size())
      return std::nullopt;
    return std::make_pair(*first, *second);
  }

  // "-res" forms and "-window-pos" forms: exactly one '=' and two numbers.
  template <typename T>
  std::optional<std::pair<T, T>> ReadPairOption(const std::string &arg, const std::string &option)
  {
    // Also turns away the bare option, which has no '=' and so gives a single piece.
    if (Util::TextBuilder(arg).Split('=').size() != 2)
      return std::nullopt;
    // Cuts off the option name but keeps the '=', which ReadPair expects as its first character.
    return ReadPair<T>(arg.substr(option.size()));
  }

  // Handles the options that do more than store one text or bool under a setting name. It receives
  // the whole argument, with its value if there is one, so the exact comparisons match only the
  // bare form: "-print-games=1" falls through to the last branch. That branch logs the option and
  // leaves cmd.error alone, so an unknown option does not count as a failure.
  void ParseSpecialOption(ParsedCommandLine &cmd, const std::string &arg)
  {
    Util::Config::Node &config = cmd.config;
    if (arg == "-?" || arg == "-h" || arg == "-help" || arg == "--help")
      cmd.printHelp = true;
    else if (arg == "-print-games")
      cmd.printGames = true;
    else if (arg == "-res" || StartsWith(arg, "-res="))
    {
      // Read as unsigned, so a negative width or height is an error; zero passes this check.
      auto size = ReadPairOption<unsigned>(arg, "-res");
      if (!size)
      {
        ErrorLog("'-res' requires both a width and height (e.g., '-res=496,384').");
        cmd.error = true;
      }
      else
      {
        // The size is stored as text, while the window position below is stored as int.
        config.Set("XResolution", std::to_string(size->first));
        config.Set("YResolution", std::to_string(size->second));
      }
    }
    else if (arg == "-window-pos" || StartsWith(arg, "-window-pos="))
    {
      // Read as int, since a window may lie left of or above the origin: "-window-pos=-10,0" gives
      // -10 and 0.
      auto position = ReadPairOption<int>(arg, "-window-pos");
      if (!position)
      {
        ErrorLog("'-window-pos' requires both an X and Y position (e.g., '-window-pos=10,0').");
        cmd.error = true;
      }
      else
      {
        config.Set("WindowXPosition", position->first);
        config.Set("WindowYPosition", position->second);
      }
    }
    else if (arg == "-true-hz")
      config.Set("RefreshRate", 57.524f);
    else if (arg == "-print-gl-info")
      cmd.printGLInfo = true;
    else if (arg == "-config-inputs")
      cmd.configInputs = true;
    else if (arg == "-print-inputs")
      cmd.printInputs = true;
    else
      ErrorLog("Ignoring unrecognized option: %s", arg.c_str());
  }
}

// Goes through the arguments from left to right and skips argv[0]. The result holds only the two
// log settings and what the user asked for; the other defaults are not merged in here.
ParsedCommandLine ParseCommandLine(int argc, const char *const argv[])
{
  ParsedCommandLine cmd;
  // Stored before the loop, so that -log-output and -log-level are applied after these defaults.
  cmd.config.Set("LogOutput", Frontend::LogFilePath());
  cmd.config.Set("LogLevel", std::string("info"));

  for (int i = 1; i < argc; ++i)
  {
    // A null entry is read as empty text, because std::string must not be constructed from a null
    // pointer.
    const std::string arg = argv[i] ? argv[i] : "";
    if (arg.empty() || arg[0] != '-')
    {
      cmd.romFiles.push_back(arg);
      continue;
    }

    // An argument without '=' can only be a switch or a special option; one with '=' can only be a
    // value option or a special option. A switch written with a value, such as "-window=1",
    // therefore ends up as an unrecognized option.
    size_t equals = arg.find('=');
    if (equals == std::string::npos)
    {
      auto flag = kSwitches.find(arg);
      if (flag != kSwitches.end())
        cmd.config.Set(flag->second.first, flag->second.second);
      else if (kValueOptions.count(arg))
      {
        // The name is a known value option, so a missing value is reported as an error and not
        // passed on as an unknown option.
        ErrorLog("'%s' requires an argument.", arg.c_str());
        cmd.error = true;
      }
      else
        ParseSpecialOption(cmd, arg);
      continue;
    }

    // Split at the first '=', so a value may contain more of them: "-load-state=a=b" gives the
    // value "a=b".
    const std::string option = arg.substr(0, equals);
    const std::string value = arg.substr(equals + 1);
    // Tested before the option is looked up, so a blank value is an error even for an unknown
    // option, and "-res=" stops here without reaching ReadPairOption.
    if (value.empty())
    {
      ErrorLog("Argument to '%s' cannot be blank.", option.c_str());
      cmd.error = true;
      continue;
    }
    auto valueOption = kValueOptions.find(option);
    if (valueOption != kValueOptions.end())
      cmd.config.Set(valueOption->second, value);
    else
      ParseSpecialOption(cmd, arg);
  }
  return cmd;
}

namespace
{
  // One row of the help text. Rows that give only two values get a null continuation from the
  // default initializer.
  struct UsageLine
  {
    const char *option;  // nullptr: a section heading in `text`
    std::string text;
    const char *continuation = nullptr;
  };

  // Fills one %s in fmt with the value. fmt must hold no other conversion, and a literal percent
  // sign in it would have to be doubled. The rows of UsageText that are plain strings do not pass
  // through here and can use a single '%'.
  std::string Printf(const char *fmt, const std::string &value)
  {
    char buf[512];
    // snprintf cuts the result at 511 characters and still terminates it, so a very long path
    // shortens the line and does not overrun buf.
    snprintf(buf, sizeof(buf), fmt, value.c_str());
    return buf;
  }
}

std::string UsageText()
{
  // Defaults shown through Printf, apart from the log path, are read from the settings themselves
  // and follow a change there. Those written out in the rows, such as "496,384", have to be edited
  // by hand.
  const Util::Config::Node defaults = BuildDefaultSettings();
  // Converted to text first, because Printf accepts only a string.
  const std::string ppcFrequency = std::to_string(defaults["PowerPCFrequency"].ValueAs<unsigned>());

  const UsageLine lines[] = {
    { nullptr, "General Options:" },
    { "-?, -h, -help, --help", "Print this help text" },
    { "-print-games", "List supported games and quit" },
    { "-game-xml-file=<file>", Printf("ROM set definition file [Default: %s]", defaults["GameXMLFile"].ValueAs<std::string>()) },
    { "-log-output=<outputs>", Printf("Log output destination(s) [Default: %s]", Frontend::LogFilePath()) },
    { "-log-level=<level>", "Logging threshold [Default: info]" },
    { nullptr, "Core Options:" },
    { "-ppc-frequency=<freq>", Printf("PowerPC frequency in MHz [Default: %s]", ppcFrequency) },
    { "-no-threads", "Disable multi-threading entirely" },
    { "-gpu-multi-threaded", "Run graphics rendering in separate thread [Default]" },
    { "-no-gpu-thread", "Run graphics rendering in main thread" },
    { "-load-state=<file>", "Load save state after starting" },
    { nullptr, "Video Options:" },
    { "-res=<x>,<y>", "Resolution [Default: 496,384]" },
    { "-window-pos=<x>,<y>", "Window position [Default: centered]" },
    { "-window", "Windowed mode [Default]" },
    { "-borderless", "Windowed mode with no border" },
    { "-fullscreen", "Full screen mode" },
    { "-wide-screen", "Expand 3D field of view to screen width" },
    { "-wide-bg", "When wide-screen mode is enabled, also expand the 2D", "background layer to screen width" },
    { "-stretch", "Fit viewport to resolution, ignoring aspect ratio" },
    { "-no-throttle", "Disable frame rate lock" },
    { "-vsync", "Lock to vertical refresh rate [Default]" },
    { "-no-vsync", "Do not lock to vertical refresh rate" },
    { "-true-hz", "Use true Model 3 refresh rate of 57.524 Hz" },
    { "-show-fps", "Display frame rate in window title bar" },
    { "-crosshairs=<n>", "Crosshairs configuration for gun games:", "0=none [Default], 1=P1 only, 2=P2 only, 3=P1 & P2" },
    { "-crosshair-style=<s>", "Crosshair style: vector or bmp. [Default: vector]" },
    { "-new3d", "New 3D engine by the Velmorante developers [Default]" },
    { "-quad-rendering", "Enable proper quad rendering" },
    { "-legacy3d", "Legacy 3D engine (faster but less accurate)" },
    { "-multi-texture", "Use 8 texture maps for decoding (legacy engine)" },
    { "-no-multi-texture", "Decode to single texture (legacy engine) [Default]" },
    { "-vert-shader=<file>", "Load Real3D vertex shader for 3D rendering" },
    { "-frag-shader=<file>", "Load Real3D fragment shader for 3D rendering" },
    { "-vert-shader-fog=<file>", "Load Real3D scroll fog vertex shader (new engine)" },
    { "-frag-shader-fog=<file>", "Load Real3D scroll fog fragment shader (new engine)" },
    { "-vert-shader-2d=<file>", "Load tile map vertex shader" },
    { "-frag-shader-2d=<file>", "Load tile map fragment shader" },
    { "-print-gl-info", "Print OpenGL driver information and quit" },
    { nullptr, "Audio Options:" },
    { "-sound-volume=<vol>", "Volume of SCSP-generated sound in %, applies only", "when Digital Sound Board is present [Default: 100]" },
    { "-music-volume=<vol>", "Digital Sound Board volume in % [Default: 100]" },
    { "-balance=<bal>", "Relative front/rear balance in % [Default: 0]" },
    { "-channels=<c>", "Number of sound channels to use on host [Default: 4]" },
    { "-flip-stereo", "Swap left and right audio channels" },
    { "-no-sound", "Disable sound board emulation (sound effects)" },
    { "-no-dsb", "Disable Digital Sound Board (MPEG music)" },
    { "-new-scsp", "New SCSP engine, written from the chip's documented behaviour [Default]" },
    { "-legacy-scsp", "Legacy SCSP engine by the Velmorante developers" },
    { nullptr, "Net Options:" },
    { "-no-net", "Disable net board [Default]" },
    { "-net", "Enable net board" },
    { "-simulate-netboard", "Simulate the net board [Default]" },
    { "-emulate-netboard", "Emulate the net board (requires -no-threads)" },
    { nullptr, "Input Options:" },
    { "-force-feedback", "Enable force feedback (DirectInput, XInput)" },
    { "-config-inputs", "Configure keyboards, mice, and game controllers" },
    { "-input-system=<s>", Printf("Input system [Default: %s]", defaults["InputSystem"].ValueAs<std::string>()) },
    { "-outputs=<s>", Printf("Outputs [Default: %s]", defaults["Outputs"].ValueAs<std::string>()) },
    { "-print-inputs", "Prints current input configuration" },
    { nullptr, "Debug Options:" },
    { "-dump-textures", "Write textures to bitmap image files on exit" },
  };

  std::string text = "Usage: Velmorante <romset> [options]\n"
                     "ROM set must be a valid ZIP file containing a single game.\n"
                     "\n";
  // Puts a blank line before every heading except the first, as the usage text above already ends
  // with one.
  bool firstSection = true;
  for (const UsageLine &line : lines)
  {
    if (!line.option)
    {
      if (!firstSection)
        text += "\n";
      firstSection = false;
      text += line.text + "\n";
      continue;
    }
    std::string option = line.option;
    // Pads the option to 24 characters after a two-space indent, so descriptions start at column
    // 26: "-vsync" has 6 characters and gets 18 spaces. An option must not be longer than 24,
    // since the subtraction is unsigned and would wrap to a huge count.
    text += "  " + option + std::string(24 - option.size(), ' ') + line.text + "\n";
    if (line.continuation)
      text += std::string(26, ' ') + line.continuation + "\n";
  }
  return text;
}

void Help()
{
  // Written with fputs and not as a printf format, because the text contains percent signs.
  fputs(UsageText().c_str(), stdout);
}

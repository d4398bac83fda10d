// The command-line parser as one table (arguments in; settings, ROM-set
// names, flags and messages out), every option and switch of the parser's
// tables, and the usage text compared whole.

#include "Frontend/CommandLine.h"
#include "Util/Format.h"

#include "FrontendTestSupport.h"
#include "Util/RecordingLogger.h"
#include "Util/TestSupport.h"

#include <gtest/gtest.h>

#include <set>

using FrontendTest::Describe;

namespace
{
  // One bit for each boolean of ParsedCommandLine, so that a table row can state all six in a
  // single number: kHelp | kError is 2 | 1 = 3. A flag that a row does not name is thereby
  // required to be false.
  enum Flag : unsigned
  {
    kError = 1 << 0,
    kHelp = 1 << 1,
    kGames = 1 << 2,
    kGLInfo = 1 << 3,
    kConfigInputs = 1 << 4,
    kPrintInputs = 1 << 5,
  };

  // Folds the booleans into Flag bits for one comparison. A boolean without a pair in this array
  // is checked by no test that goes through FlagsOf, so a new one needs both a Flag and a pair.
  unsigned FlagsOf(const ParsedCommandLine &cmd)
  {
    const std::pair<bool, Flag> flags[] = {
      { cmd.error, kError },         { cmd.printHelp, kHelp },
      { cmd.printGames, kGames },    { cmd.printGLInfo, kGLInfo },
      { cmd.configInputs, kConfigInputs }, { cmd.printInputs, kPrintInputs },
    };
    unsigned bits = 0;
    for (const auto &[set, bit] : flags)
      bits |= set ? unsigned(bit) : 0u;
    return bits;
  }

  // What one parse gave back, together with the messages it logged. The messages are copies,
  // because the recorder they come from exists only while Parse runs.
  struct Parsed
  {
    ParsedCommandLine cmd;
    std::vector<std::string> errors;
    std::vector<std::string> info;
  };

  // Runs the parser on args as main would and collects its result and messages. Every call has its
  // own argv and its own recorder, so nothing carries over from one table row to the next.
  Parsed Parse(const std::vector<std::string> &args)
  {
    // Element 0 takes the place of the program name. The empty row of the table expects no ROM
    // file, so the parser must not count this element as an argument; argc is args.size() + 1.
    std::vector<const char *> argv{ "velmorante" };
    // The loop variable has to be a reference: the stored pointers then point into the caller's
    // strings, which outlive the parse. With a copy they would dangle after each turn. No null
    // pointer is appended, so argc alone marks the end.
    for (const std::string &arg : args)
      argv.push_back(arg.c_str());
    // Must exist before the parser is called, since the messages read from it below are logged
    // during that call.
    ScopedRecordingLogger log;
    Parsed out{ ParseCommandLine(int(argv.size()), argv.data()), {}, {} };
    out.errors = log->errors;
    out.info = log->info;
    return out;
  }

  // The settings of the node, without the two log settings while they hold
  // what every command line starts with.
  std::vector<std::string> Settings(const Util::Config::Node &config)
  {
    // Keeps the order of the node, which the table compares as well.
    std::vector<std::string> out;
    for (const Util::Config::Node &setting : config)
    {
      std::string line = Describe(setting);
      // Whole lines are compared, not only keys, so a log setting that was changed stays in the
      // list. With "-log-level=debug" alone, "LogLevel=s:debug" is listed and the untouched
      // LogOutput line is dropped.
      if (line != "LogOutput=s:Velmorante.log" && line != "LogLevel=s:info")
        out.push_back(line);
    }
    return out;
  }
}

// Each row is parsed by itself and states everything expected of it, so an empty list or a 0 is a
// check too: no settings, no ROM files, no flags or no messages.
TEST(CommandLine, Table)
{
  struct Case
  {
    std::vector<std::string> args;
    // Lines as Describe writes them, in node order, which can differ from argument order: the row
    // with "-log-level" before "-log-output" still expects LogOutput first, as both settings are
    // already there before the arguments are read.
    std::vector<std::string> settings;
    std::vector<std::string> romFiles;
    // Flag bits combined with |; 0 demands that all six booleans are false.
    unsigned flags;
    // Messages logged as errors, in order. This is separate from kError: an unrecognized option
    // logs a message here but leaves the flag clear, while a missing, blank or malformed value
    // does both.
    std::vector<std::string> errors;
  };
  // Shared by the rows in which "-res" has no value or a malformed one. A blank value, "-res=",
  // gets the general blank message instead.
  const std::string resError = "'-res' requires both a width and height (e.g., '-res=496,384').";
  const std::string posError = "'-window-pos' requires both an X and Y position (e.g., '-window-pos=10,0').";
  // A trailing '=' is judged before the name is looked up: "-bogus=" and "-no-sound=" are reported
  // as blank, not as unrecognized. The numeric rows sit on the limits of 32 bits: 4294967295 is
  // the largest unsigned value and is accepted, 4294967296 is refused; for the signed position
  // -2147483648 and 2147483647 pass and one step beyond either fails. A refused value leaves
  // earlier settings alone, so "-res=800,600" followed by "-res=bad" keeps 800 and 600 and still
  // sets kError.
  const Case cases[] = {
    { {}, {}, {}, 0, {} },
    // ROM-set names: every argument without a leading '-', in order.
    { { "a.zip", "b.zip" }, {}, { "a.zip", "b.zip" }, 0, {} },
    { { "-no-sound", "roms/x y.zip", "-no-dsb" }, { "EmulateSound=b:0", "EmulateDSB=b:0" }, { "roms/x y.zip" }, 0, {} },
    // Value options store text; '=' inside the value belongs to the value.
    { { "-game-xml-file=a=b.xml" }, { "GameXMLFile=s:a=b.xml" }, {}, 0, {} },
    { { "-crosshairs=3" }, { "Crosshairs=s:3" }, {}, 0, {} },
    { { "-log-level=debug", "-log-output=stdout,run.log" }, { "LogOutput=s:stdout,run.log", "LogLevel=s:debug" }, {}, 0, {} },
    // The last occurrence wins, for options and switches alike.
    { { "-sound-volume=150", "-sound-volume=50" }, { "SoundVolume=s:50" }, {}, 0, {} },
    { { "-fullscreen", "-window" }, { "FullScreen=b:0" }, {}, 0, {} },
    { { "-res=800,600", "-res=640,480" }, { "XResolution=s:640", "YResolution=s:480" }, {}, 0, {} },
    // Missing and blank values.
    { { "-channels" }, {}, {}, kError, { "'-channels' requires an argument." } },
    { { "-channels=" }, {}, {}, kError, { "Argument to '-channels' cannot be blank." } },
    { { "-no-sound=" }, {}, {}, kError, { "Argument to '-no-sound' cannot be blank." } },
    { { "-bogus=" }, {}, {}, kError, { "Argument to '-bogus' cannot be blank." } },
    // "-res": two unsigned decimal numbers, written back as text.
    { { "-res=800,600" }, { "XResolution=s:800", "YResolution=s:600" }, {}, 0, {} },
    { { "-res=4294967295,0" }, { "XResolution=s:4294967295", "YResolution=s:0" }, {}, 0, {} },
    { { "-res=+640, 480" }, { "XResolution=s:640", "YResolution=s:480" }, {}, 0, {} },
    { { "-res=800" }, {}, {}, kError, { resError } },
    { { "-res=800,600=1" }, {}, {}, kError, { resError } },
    { { "-res" }, {}, {}, kError, { resError } },
    { { "-res=" }, {}, {}, kError, { "Argument to '-res' cannot be blank." } },
    { { "-res=abc" }, {}, {}, kError, { resError } },
    { { "-res=800,abc" }, {}, {}, kError, { resError } },
    { { "-res=800;600" }, {}, {}, kError, { resError } },
    // Not wrapped around, not cut short: refused.
    { { "-res=-800,600" }, {}, {}, kError, { resError } },
    { { "-res=4294967296,600" }, {}, {}, kError, { resError } },
    { { "-res=800,600x" }, {}, {}, kError, { resError } },
    { { "-res=800,600", "-res=bad" }, { "XResolution=s:800", "YResolution=s:600" }, {}, kError, { resError } },
    { { "-resolution" }, {}, {}, 0, { "Ignoring unrecognized option: -resolution" } },
    // "-window-pos": two signed numbers, stored as integers.
    { { "-window-pos=-10,20" }, { "WindowXPosition=i:-10", "WindowYPosition=i:20" }, {}, 0, {} },
    { { "-window-pos=-2147483648,2147483647" }, { "WindowXPosition=i:-2147483648", "WindowYPosition=i:2147483647" }, {}, 0, {} },
    { { "-window-pos=10" }, {}, {}, kError, { posError } },
    { { "-window-pos" }, {}, {}, kError, { posError } },
    { { "-window-pos=1,2,3" }, {}, {}, kError, { posError } },
    { { "-window-pos=2147483648,0" }, {}, {}, kError, { posError } },
    { { "-window-pos=0,-2147483649" }, {}, {}, kError, { posError } },
    { { "-window-pos=1,2=3" }, {}, {}, kError, { posError } },
    // The special options.
    { { "-?" }, {}, {}, kHelp, {} },
    { { "-h" }, {}, {}, kHelp, {} },
    { { "-help" }, {}, {}, kHelp, {} },
    { { "--help" }, {}, {}, kHelp, {} },
    { { "-print-games" }, {}, {}, kGames, {} },
    { { "-print-gl-info" }, {}, {}, kGLInfo, {} },
    { { "-config-inputs" }, {}, {}, kConfigInputs, {} },
    { { "-print-inputs" }, {}, {}, kPrintInputs, {} },
    { { "-true-hz" }, { "RefreshRate=f:57.524" }, {}, 0, {} },
    // Switches and specials take no value; names are case-sensitive.
    { { "-fullscreen=1" }, {}, {}, 0, { "Ignoring unrecognized option: -fullscreen=1" } },
    { { "-print-games=yes" }, {}, {}, 0, { "Ignoring unrecognized option: -print-games=yes" } },
    { { "-true-hz=1" }, {}, {}, 0, { "Ignoring unrecognized option: -true-hz=1" } },
    { { "-FULLSCREEN" }, {}, {}, 0, { "Ignoring unrecognized option: -FULLSCREEN" } },
    { { "-" }, {}, {}, 0, { "Ignoring unrecognized option: -" } },
    { { "--fullscreen" }, {}, {}, 0, { "Ignoring unrecognized option: --fullscreen" } },
    // Parsing never stops early: every error is reported, "-help" included.
    { { "-help", "-channels", "-bogus", "-res=1", "game.zip", "-no-vsync" },
      { "VSync=b:0" },
      { "game.zip" },
      kHelp | kError,
      { "'-channels' requires an argument.", "Ignoring unrecognized option: -bogus", resError } },
  };

  for (const Case &c : cases)
  {
    // Joins the arguments with a space before each, so the trace of the second row reads "args:
    // a.zip b.zip".
    std::string label;
    for (const std::string &arg : c.args)
      label += " " + arg;
    // All rows share the expectations below, so without this trace a failure would not tell which
    // row it belongs to.
    SCOPED_TRACE("args:" + label);
    Parsed p = Parse(c.args);
    // The name of the root node; the settings are its children.
    EXPECT_EQ("CommandLine", p.cmd.config.Key());
    // The vectors must match in length and order, so a setting too many fails just like a missing
    // one.
    EXPECT_EQ(c.settings, Settings(p.cmd.config));
    EXPECT_EQ(c.romFiles, p.cmd.romFiles);
    EXPECT_EQ(c.flags, FlagsOf(p.cmd));
    EXPECT_EQ(c.errors, p.errors);
    // No row may log at info level. That includes options such as "-print-games", for which the
    // parser only raises a flag.
    EXPECT_TRUE(p.info.empty());
  }
}

// Uses DescribeAll because Settings leaves out exactly these two lines. It also pins the texts
// that Settings filters on: if the starting values change, both places have to follow.
TEST(CommandLine, LogSettingsAlwaysPresent)
{
  Parsed p = Parse({});
  EXPECT_EQ((std::vector<std::string>{ "LogOutput=s:Velmorante.log", "LogLevel=s:info" }),
            FrontendTest::DescribeAll(p.cmd.config));
}

// Takes each option that stores its value under one key through two parses, one with a value and
// one without. "-res" and "-window-pos" are absent because each of them fills two settings.
TEST(CommandLine, EveryValueOption)
{
  // Nothing checks the length of this table, so a new value option goes untested here until a row
  // is added by hand.
  const std::pair<const char *, const char *> options[] = {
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
  for (const auto &[option, key] : options)
  {
    SCOPED_TRACE(option);
    // The blank and the slash show that the text is stored unchanged. Numeric options get the same
    // value, so "-ppc-frequency=v a/l" has to pass: the parser stores the text and does not check
    // that it is a number.
    Parsed p = Parse({ std::string(option) + "=v a/l" });
    const Util::Config::Node *node = p.cmd.config.FindPath(key);
    // An ASSERT, since the pointer is dereferenced next. It ends the whole test, so the options
    // after a missing key are not tried in that run.
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(std::string(key) + "=s:v a/l", Describe(*node));
    EXPECT_TRUE(p.errors.empty());
    EXPECT_FALSE(p.cmd.error);

    // The option name alone, without '='. For "-channels" the single message must be "'-channels'
    // requires an argument."
    Parsed bare = Parse({ option });
    EXPECT_EQ(std::vector<std::string>{ "'" + std::string(option) + "' requires an argument." }, bare.errors);
    EXPECT_TRUE(bare.cmd.error);
  }
}

// Parses each switch alone and demands that it writes its one boolean and nothing else.
TEST(CommandLine, EverySwitch)
{
  struct Switch
  {
    const char *arg;
    const char *key;
    // The value stored under key, which the wording of the switch does not always suggest:
    // "-window" stores FullScreen as false, "-legacy3d" stores New3DEngine as false and
    // "-new-scsp" stores LegacySoundDSP as false.
    bool value;
  };
  const Switch switches[] = {
    { "-threads", "MultiThreaded", true },
    { "-no-threads", "MultiThreaded", false },
    { "-gpu-multi-threaded", "GPUMultiThreaded", true },
    { "-no-gpu-thread", "GPUMultiThreaded", false },
    { "-window", "FullScreen", false },
    { "-fullscreen", "FullScreen", true },
    { "-borderless", "BorderlessWindow", true },
    { "-no-wide-screen", "WideScreen", false },
    { "-wide-screen", "WideScreen", true },
    { "-stretch", "Stretch", true },
    { "-no-stretch", "Stretch", false },
    { "-wide-bg", "WideBackground", true },
    { "-no-wide-bg", "WideBackground", false },
    { "-no-multi-texture", "MultiTexture", false },
    { "-multi-texture", "MultiTexture", true },
    { "-throttle", "Throttle", true },
    { "-no-throttle", "Throttle", false },
    { "-vsync", "VSync", true },
    { "-no-vsync", "VSync", false },
    { "-show-fps", "ShowFrameRate", true },
    { "-no-fps", "ShowFrameRate", false },
    { "-new3d", "New3DEngine", true },
    { "-quad-rendering", "QuadRendering", true },
    { "-legacy3d", "New3DEngine", false },
    { "-no-flip-stereo", "FlipStereo", false },
    { "-flip-stereo", "FlipStereo", true },
    { "-sound", "EmulateSound", true },
    { "-no-sound", "EmulateSound", false },
    { "-dsb", "EmulateDSB", true },
    { "-no-dsb", "EmulateDSB", false },
    { "-legacy-scsp", "LegacySoundDSP", true },
    { "-new-scsp", "LegacySoundDSP", false },
    { "-net", "Network", true },
    { "-no-net", "Network", false },
    { "-simulate-netboard", "SimulateNet", true },
    { "-emulate-netboard", "SimulateNet", false },
    { "-no-force-feedback", "ForceFeedback", false },
    { "-force-feedback", "ForceFeedback", true },
    { "-dump-textures", "DumpTextures", true },
  };
  // Notices a row lost from the table or added to it; the number has to be changed together with
  // the rows.
  EXPECT_EQ(39u, std::size(switches));
  for (const Switch &s : switches)
  {
    SCOPED_TRACE(s.arg);
    Parsed p = Parse({ s.arg });
    // Comparing with a list of one line proves that no second setting was touched. For "-no-sound"
    // the line is "EmulateSound=b:0".
    EXPECT_EQ(std::vector<std::string>{ std::string(s.key) + "=b:" + (s.value ? "1" : "0") }, Settings(p.cmd.config));
    EXPECT_TRUE(p.errors.empty());
    // A switch only changes settings, so neither the error flag nor one of the special requests
    // may be raised.
    EXPECT_EQ(0u, FlagsOf(p.cmd));
  }
}

// Compares the text character by character, so a change of wording, order or column spacing has to
// be made here as well. Only the default of "-input-system" depends on the platform.
TEST(CommandLine, UsageText)
{
  const std::string expected =
    "Usage: Velmorante <romset> [options]\n"
    "ROM set must be a valid ZIP file containing a single game.\n"
    "\n"
    "General Options:\n"
    "  -?, -h, -help, --help   Print this help text\n"
    "  -print-games            List supported games and quit\n"
    "  -game-xml-file=<file>   ROM set definition file [Default: Config/Games.xml]\n"
    "  -log-output=<outputs>   Log output destination(s) [Default: Velmorante.log]\n"
    "  -log-level=<level>      Logging threshold [Default: info]\n"
    "\n"
    "Core Options:\n"
    "  -ppc-frequency=<freq>   PowerPC frequency in MHz [Default: 50]\n"
    "  -no-threads             Disable multi-threading entirely\n"
    "  -gpu-multi-threaded     Run graphics rendering in separate thread [Default]\n"
    "  -no-gpu-thread          Run graphics rendering in main thread\n"
    "  -load-state=<file>      Load save state after starting\n"
    "\n"
    "Video Options:\n"
    "  -res=<x>,<y>            Resolution [Default: 496,384]\n"
    "  -window-pos=<x>,<y>     Window position [Default: centered]\n"
    "  -window                 Windowed mode [Default]\n"
    "  -borderless             Windowed mode with no border\n"
    "  -fullscreen             Full screen mode\n"
    "  -wide-screen            Expand 3D field of view to screen width\n"
    "  -wide-bg                When wide-screen mode is enabled, also expand the 2D\n"
    "                          background layer to screen width\n"
    "  -stretch                Fit viewport to resolution, ignoring aspect ratio\n"
    "  -no-throttle            Disable frame rate lock\n"
    "  -vsync                  Lock to vertical refresh rate [Default]\n"
    "  -no-vsync               Do not lock to vertical refresh rate\n"
    "  -true-hz                Use true Model 3 refresh rate of 57.524 Hz\n"
    "  -show-fps               Display frame rate in window title bar\n"
    "  -crosshairs=<n>         Crosshairs configuration for gun games:\n"
    "                          0=none [Default], 1=P1 only, 2=P2 only, 3=P1 & P2\n"
    "  -crosshair-style=<s>    Crosshair style: vector or bmp. [Default: vector]\n"
    "  -new3d                  New 3D engine by the Velmorante developers [Default]\n"
    "  -quad-rendering         Enable proper quad rendering\n"
    "  -legacy3d               Legacy 3D engine (faster but less accurate)\n"
    "  -multi-texture          Use 8 texture maps for decoding (legacy engine)\n"
    "  -no-multi-texture       Decode to single texture (legacy engine) [Default]\n"
    "  -vert-shader=<file>     Load Real3D vertex shader for 3D rendering\n"
    "  -frag-shader=<file>     Load Real3D fragment shader for 3D rendering\n"
    "  -vert-shader-fog=<file> Load Real3D scroll fog vertex shader (new engine)\n"
    "  -frag-shader-fog=<file> Load Real3D scroll fog fragment shader (new engine)\n"
    "  -vert-shader-2d=<file>  Load tile map vertex shader\n"
    "  -frag-shader-2d=<file>  Load tile map fragment shader\n"
    "  -print-gl-info          Print OpenGL driver information and quit\n"
    "\n"
    "Audio Options:\n"
    "  -sound-volume=<vol>     Volume of SCSP-generated sound in %, applies only\n"
    "                          when Digital Sound Board is present [Default: 100]\n"
    "  -music-volume=<vol>     Digital Sound Board volume in % [Default: 100]\n"
    "  -balance=<bal>          Relative front/rear balance in % [Default: 0]\n"
    "  -channels=<c>           Number of sound channels to use on host [Default: 4]\n"
    "  -flip-stereo            Swap left and right audio channels\n"
    "  -no-sound               Disable sound board emulation (sound effects)\n"
    "  -no-dsb                 Disable Digital Sound Board (MPEG music)\n"
    "  -new-scsp               New SCSP engine, written from the chip's documented behaviour [Default]\n"
    "  -legacy-scsp            Legacy SCSP engine by the Velmorante developers\n"
    "\n"
    "Net Options:\n"
    "  -no-net                 Disable net board [Default]\n"
    "  -net                    Enable net board\n"
    "  -simulate-netboard      Simulate the net board [Default]\n"
    "  -emulate-netboard       Emulate the net board (requires -no-threads)\n"
    "\n"
    "Input Options:\n"
    "  -force-feedback         Enable force feedback (DirectInput, XInput)\n"
    "  -config-inputs          Configure keyboards, mice, and game controllers\n"
#ifdef _WIN32
    "  -input-system=<s>       Input system [Default: dinput]\n"
#else
    "  -input-system=<s>       Input system [Default: sdl]\n"
#endif
    "  -outputs=<s>            Outputs [Default: none]\n"
    "  -print-inputs           Prints current input configuration\n"
    "\n"
    "Debug Options:\n"
    "  -dump-textures          Write textures to bitmap image files on exit\n";
  EXPECT_EQ(expected, UsageText());

  // Descriptor 1 is standard output. The capture starts just before Help, which must print the
  // usage text there and nothing besides.
  TestSupport::CaptureFd out(1);
  Help();
  EXPECT_EQ(expected, out.Text());
}

// Reads the option names out of the usage text itself, so an option that is documented but unknown
// to the parser fails here through its "Ignoring unrecognized option" message.
TEST(CommandLine, EveryListedOptionIsAccepted)
{
  // Every option of the usage text parses without a complaint when given a
  // value where it takes one.
  std::set<std::string> listed;
  // A set, so an option listed twice would count once in the total below.
  for (const std::string &line : Util::TextBuilder(UsageText()).Split('\n'))
  {
    // Option lines have exactly two spaces before the dash; headings and the deeper indented
    // continuation lines do not match. The name runs from index 2 to the next space: in "
    // -res=<x>,<y>  ..." that space is at 14, so 12 characters are taken, "-res=<x>,<y>".
    if (line.size() > 2 && line.compare(0, 3, "  -") == 0)
      listed.insert(line.substr(2, line.find(' ', 2) - 2));
  }
  // The help line lists several spellings, and the cut at the first space leaves "-?," with its
  // comma, which is not an option. The Table test covers all four spellings.
  listed.erase("-?,");
  // Fails if the cutting above stops finding options, which would otherwise let the loop pass with
  // little or nothing to check.
  EXPECT_EQ(55u, listed.size());
  // Taken by value because the text is changed below and the elements of a set are const.
  for (std::string option : listed)
  {
    // Options without a placeholder, such as "-window", are parsed as listed.
    size_t placeholder = option.find('<');
    // Everything from the first '<' on is replaced by a sample value: "-res=<x>,<y>" becomes
    // "-res=1,2" and "-channels=<c>" becomes "-channels=x". The two options that take a pair need
    // numbers, as "x" would be refused.
    if (placeholder != std::string::npos)
      option = option.substr(0, placeholder) + (option.substr(0, 4) == "-res" || option.substr(0, 7) == "-window" ? "1,2" : "x");
    SCOPED_TRACE(option);
    Parsed p = Parse({ option });
    // The streamed part is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(p.errors.empty()) << p.errors.front();
    EXPECT_FALSE(p.cmd.error);
  }
}

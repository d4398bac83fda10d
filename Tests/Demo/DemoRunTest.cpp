// The demo game (Demo/, assembled and packed by the build) run through the
// built program on a private X display, with SDL's disk audio driver, once
// with each 3D renderer, as scripts/run.sh runs it: its own game definitions
// and its own settings file, which maps the inputs to keys.
//
// Its cube flies in for 256 frames and then rests; from then on, until a play
// starts, the picture is fixed but for the scrolling background, and the test
// checks pixels of the title, of the cube's three lit faces and of the
// background. A coin and Start change the status lines, the play sets the
// cube spinning; the save state, the NVRAM file with the count of plays, a
// second run from the save state and the first note of the tune in the audio
// output are checked too.

#include "Frontend/FrontendTestSupport.h"
#include "Frontend/ProgramRunSupport.h"
#include "Graphics/XvfbFixture.h"
#include "ROMs/RomTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
  using namespace FrontendTest;

  bool Contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

  // What the 496 x 384 picture shows once the cube has come to rest. The
  // sun lights the cube's top most, its left side less and its right side
  // not at all (ambient light only); each side shows both texture colours.
  struct Spot
  {
    const char *what;
    int x, y;
    uint32_t colour;
  };
  const Spot kRestingPicture[] = {
    { "title (green)", 183, 22, 0x52FF52 },
    { "cube top, red square", 236, 176, 0xDD3900 },
    { "cube top, white square", 260, 170, 0xDDDDDD },
    { "cube left side, red square", 222, 216, 0xC23200 },
    { "cube left side, white square", 224, 196, 0xC2C2C2 },
    { "cube right side, red square", 268, 208, 0x401100 },
    { "cube right side, white square", 244, 218, 0x404040 },
  };
  // Background places: always one of the pattern's two slate colours.
  const int kBackground[][2] = { { 30, 100 }, { 460, 300 }, { 100, 60 }, { 420, 140 } };
  constexpr uint32_t kSlateDark = 0x292929, kSlateLight = 0x4A4A4A;

  // The status line ("INSERT COIN", "PRESS START", "PLAYER 1 - JOYSTICK")
  // and the counts line ("CREDITS n  PLAYS nnnn"), and the cube's area.
  constexpr int kStatus[4] = { 140, 314, 360, 328 };
  constexpr int kCounts[4] = { 140, 338, 360, 352 };
  constexpr int kCube[4] = { 150, 110, 350, 310 };
  constexpr int kBackgroundArea[4] = { 0, 48, 120, 120 };

  bool Near(uint32_t a, uint32_t b, int tolerance = 8)
  {
    for (int shift = 0; shift <= 16; shift += 8)
      if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance)
        return false;
    return true;
  }

  std::string Hex(uint32_t colour)
  {
    std::ostringstream s;
    s << std::hex << colour;
    return s.str();
  }

  // Which pixels of an area have the text's colour (white): the text alone,
  // whatever the background behind it.
  std::vector<bool> TextMask(const CPicture &p, const int area[4])
  {
    std::vector<bool> mask;
    for (uint32_t pixel : p.Region(area[0], area[1], area[2], area[3]))
      mask.push_back(pixel == 0xFFFFFF);
    return mask;
  }

  // Which pixels of an area are red: the cube's red squares.
  std::vector<bool> RedMask(const CPicture &p, const int area[4])
  {
    std::vector<bool> mask;
    for (uint32_t pixel : p.Region(area[0], area[1], area[2], area[3]))
      mask.push_back(((pixel >> 16) & 0xFF) > ((pixel >> 8) & 0xFF) + 40);
    return mask;
  }

  // Empty when the picture is the resting one; else what differs.
  std::string RestingPictureDifferences(const CPicture &p)
  {
    std::string differences;
    for (const Spot &spot : kRestingPicture)
      if (!Near(p.At(spot.x, spot.y), spot.colour))
        differences += std::string(spot.what) + ": " + Hex(p.At(spot.x, spot.y)) + " not " + Hex(spot.colour) + "\n";
    for (const auto &place : kBackground)
    {
      const uint32_t pixel = p.At(place[0], place[1]);
      if (pixel != kSlateDark && pixel != kSlateLight)
        differences += "background at " + std::to_string(place[0]) + "," + std::to_string(place[1]) + ": " + Hex(pixel) +
                       "\n";
    }
    return differences;
  }

  // The frequency of the first note in SDL's disk audio file (signed 16-bit
  // stereo at 44.1 kHz): from the first loud sample on, the mean distance of
  // the left channel's rising zero crossings over 8000 samples (less than
  // the note's 43 x 256 samples). Distances outside 50-200 samples (a gap in
  // the output, another note) are passed over. None when nothing sounds.
  std::optional<double> FirstNoteFrequency(const std::string &audio)
  {
    const size_t frames = audio.size() / 4;
    auto left = [&](size_t i) { return int16_t(uint16_t(uint8_t(audio[4 * i])) | uint16_t(uint8_t(audio[4 * i + 1])) << 8); };
    size_t start = 0;
    while (start < frames && std::abs(int(left(start))) < 1000)
      start++;
    if (start == frames)
      return std::nullopt;
    std::vector<size_t> crossings;
    for (size_t i = start + 1; i < std::min(frames, start + 8000); i++)
      if (left(i - 1) < 0 && left(i) >= 0)
        crossings.push_back(i);
    double sum = 0;
    unsigned count = 0;
    for (size_t k = 1; k < crossings.size(); k++)
    {
      const size_t distance = crossings[k] - crossings[k - 1];
      if (distance >= 50 && distance <= 200)
      {
        sum += double(distance);
        count++;
      }
    }
    if (count < 20)
      return std::nullopt;
    return 44100.0 / (sum / count);
  }

  class DemoRun : public ::testing::TestWithParam<const char *>
  {
  protected:
    void SetUp() override
    {
#ifndef VELMORANTE_DEMO_ZIP
      GTEST_SKIP() << "The demo game was not built (binutils missing)";
#else
      std::string error;
      if (!AcquireProgramDisplay(display, error))
        GTEST_SKIP() << error;
      ASSERT_FALSE(dir.Root().empty());
      for (const char *folder : { "Config", "Assets", "NVRAM", "Saves" })
        std::filesystem::create_directory(dir.Path(folder));
      const std::string source = VELMORANTE_SOURCE_DIR;
      std::filesystem::copy_file(source + "/Demo/Velmorante.ini", dir.Path("Config/Velmorante.ini"));
      for (const char *name : { "p1crosshair.bmp", "p2crosshair.bmp" })
        std::filesystem::copy_file(source + "/Assets/" + name, dir.Path(std::string("Assets/") + name));
      args = { VELMORANTE_DEMO_ZIP, "-game-xml-file=" + source + "/Demo/Games.xml", GetParam() };
      std::vector<std::pair<const char *, std::string>> settings = ProgramVideoEnv(display);
      settings.insert(settings.end(), { { "SDL_AUDIODRIVER", "disk" },
                                        { "SDL_DISKAUDIOFILE", dir.Path("audio.raw") },
                                        // Mesa's driver is unloaded when the display closes: no
                                        // leak check for the program.
                                        { "ASAN_OPTIONS", "detect_leaks=0" } });
      for (const auto &[name, value] : settings)
        env.push_back(std::make_unique<ScopedEnv>(name, value));
#endif
    }

    // Starts the demo with the extra arguments and waits for its window.
    CWindowKeys::WindowId Start(std::optional<CRunningProgram> &run, CWindowKeys &x,
                                const std::vector<std::string> &extra = {})
    {
      std::vector<std::string> all = args;
      all.insert(all.end(), extra.begin(), extra.end());
      return StartProgram(run, x, dir.Root(), all, "Velmorante - Velmorante Demo");
    }

    std::string display;
    RomTest::TempDir dir;
    std::vector<std::string> args;
    std::vector<std::unique_ptr<ScopedEnv>> env;
  };
}

TEST_P(DemoRun, ShowsTilesAndALitTexturedCubePlaysItsTuneAndTakesCoinsAndStart)
{
  CWindowKeys x(display);
  ASSERT_TRUE(x.Open());
  std::vector<bool> playStatus;
  {
    std::optional<CRunningProgram> run;
    const CWindowKeys::WindowId window = Start(run, x);
    ASSERT_NE(CWindowKeys::WindowId{}, window);
    EXPECT_TRUE(Contains(run->Out(), "    Title:          Velmorante Demo (1.0)\n")) << run->Out();

    // The resting picture, once the fly-in is over: the checked pixels, and
    // the cube unchanged for two seconds (the last frames of the fly-in
    // differ from the rest by less than the pixels' tolerance).
    std::optional<CPicture> picture;
    std::vector<bool> lastCube;
    auto lastChange = std::chrono::steady_clock::now();
    EXPECT_TRUE(WaitFor(300, [&] {
      picture = x.ReadWindow(window);
      if (!picture || !RestingPictureDifferences(*picture).empty())
        return false;
      const std::vector<bool> cube = RedMask(*picture, kCube);
      const auto now = std::chrono::steady_clock::now();
      if (cube != lastCube)
      {
        lastCube = cube;
        lastChange = now;
      }
      return now - lastChange >= std::chrono::seconds(2);
    })) << (picture ? RestingPictureDifferences(*picture) : "no picture") << run->Err();
    ASSERT_TRUE(picture);
    ASSERT_EQ(496, picture->width);
    ASSERT_EQ(384, picture->height);
    const std::vector<bool> restStatus = TextMask(*picture, kStatus);
    const std::vector<bool> restCounts = TextMask(*picture, kCounts);
    const std::vector<bool> restCube = RedMask(*picture, kCube);

    // The background scrolls under the resting cube.
    const std::vector<uint32_t> background = picture->Region(kBackgroundArea[0], kBackgroundArea[1],
                                                              kBackgroundArea[2], kBackgroundArea[3]);
    EXPECT_TRUE(WaitFor(30, [&] {
      picture = x.ReadWindow(window);
      return picture && picture->Region(kBackgroundArea[0], kBackgroundArea[1], kBackgroundArea[2],
                                        kBackgroundArea[3]) != background;
    }));

    // A coin: the counts line shows a credit and the status line asks for
    // Start; the cube stays where it is.
    EXPECT_TRUE(PressUntil(x, window, Key::Five, [&] {
      picture = x.ReadWindow(window);
      return picture && TextMask(*picture, kCounts) != restCounts;
    }));
    ASSERT_TRUE(picture = x.ReadWindow(window));
    const std::vector<bool> coinStatus = TextMask(*picture, kStatus);
    EXPECT_NE(restStatus, coinStatus);
    EXPECT_EQ(restCube, RedMask(*picture, kCube));

    // Start: the play begins, the status line changes again and the cube
    // spins.
    EXPECT_TRUE(PressUntil(x, window, Key::One, [&] {
      picture = x.ReadWindow(window);
      return picture && TextMask(*picture, kStatus) != coinStatus;
    }));
    ASSERT_TRUE(picture = x.ReadWindow(window));
    playStatus = TextMask(*picture, kStatus);
    EXPECT_NE(restStatus, playStatus);
    const std::vector<bool> spinning = RedMask(*picture, kCube);
    EXPECT_TRUE(WaitFor(30, [&] {
      picture = x.ReadWindow(window);
      return picture && RedMask(*picture, kCube) != spinning;
    }));

    EXPECT_TRUE(PressUntil(x, window, Key::F5, [&] { return Contains(run->Out(), "Saved state to 'Saves/demo.st0'.\n"); }))
      << run->Out();
    EXPECT_TRUE(PressUntil(x, window, Key::Escape, [&] { return !run->Running(); })) << run->Err();
    EXPECT_EQ(0, run->Wait(30).value_or(-2)) << run->Err();
    EXPECT_FALSE(Contains(run->Err(), "Error")) << run->Err();
    EXPECT_FALSE(Contains(run->Err(), "runtime error")) << run->Err();
  }

  // The tune's first note, A4 of 440.1 Hz (44100 / 128 x (1 + 284 / 1024)).
  const std::optional<double> frequency = FirstNoteFrequency(RomTest::ReadFile(dir.Path("audio.raw")));
  ASSERT_TRUE(frequency);
  EXPECT_NEAR(440.1, *frequency, 4.0);

  // The NVRAM file keeps the play in the backup RAM: the magic word "DEMO"
  // and one play.
  const auto nvram = Blocks(RomTest::ReadFile(dir.Path("NVRAM/demo.nv")));
  ASSERT_TRUE(nvram.count("Backup RAM"));
  ASSERT_GE(nvram.at("Backup RAM").size(), 8u);
  EXPECT_EQ(0x44454D4Fu, LE32(nvram.at("Backup RAM"), 0));
  EXPECT_EQ(1u, LE32(nvram.at("Backup RAM"), 4));

  // From the save state the play goes on: the status line is the play's.
  {
    std::optional<CRunningProgram> run;
    const CWindowKeys::WindowId window = Start(run, x, { "-load-state=Saves/demo.st0" });
    ASSERT_NE(CWindowKeys::WindowId{}, window);
    std::optional<CPicture> picture;
    EXPECT_TRUE(WaitFor(120, [&] {
      picture = x.ReadWindow(window);
      return picture && TextMask(*picture, kStatus) == playStatus;
    }));
    EXPECT_TRUE(Contains(run->Out(), "Loaded state from 'Saves/demo.st0'.\n")) << run->Out();
    run->RequestQuit();
    EXPECT_EQ(0, run->Wait(60).value_or(-2)) << run->Err();
  }
}

INSTANTIATE_TEST_SUITE_P(Renderers, DemoRun, ::testing::Values("-new3d", "-legacy3d"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                           return std::string(info.param + 1);
                         });

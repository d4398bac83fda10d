#ifndef INCLUDED_TESTS_FRONTEND_PROGRAMRUNSUPPORT_H
#define INCLUDED_TESTS_FRONTEND_PROGRAMRUNSUPPORT_H

// Running the built program as a user would, for the end-to-end tests: the
// program in the background in a working folder (ProgramProcess.h), its
// window found by its title and sent keys (WindowKeys.h), and the state files
// it writes read block by block. Programs using it link X11::X11 and define
// VELMORANTE_PROGRAM.

#include "Frontend/ProgramProcess.h"
#include "Frontend/WindowKeys.h"
#include "Graphics/XvfbFixture.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace FrontendTest
{
  inline uint32_t LE32(const std::string &bytes, size_t offset)
  {
    return uint32_t(uint8_t(bytes[offset])) | uint32_t(uint8_t(bytes[offset + 1])) << 8 |
           uint32_t(uint8_t(bytes[offset + 2])) << 16 | uint32_t(uint8_t(bytes[offset + 3])) << 24;
  }

  // The blocks of a state file by name: each block's data.
  inline std::map<std::string, std::string> Blocks(const std::string &file)
  {
    std::map<std::string, std::string> blocks;
    size_t pos = 0;
    while (pos + 12 <= file.size())
    {
      const uint32_t length = LE32(file, pos);
      const uint32_t nameLength = LE32(file, pos + 4);
      const uint32_t commentLength = LE32(file, pos + 8);
      if (length < 12 + nameLength + commentLength || pos + length > file.size() || nameLength == 0)
        break;
      const std::string name = file.substr(pos + 12, nameLength - 1);
      const size_t data = pos + 12 + nameLength + commentLength;
      blocks.emplace(name, file.substr(data, pos + length - data));
      pos += length;
    }
    return blocks;
  }

  // The display the program's windows open on: a private X server on POSIX
  // systems, the desktop on Windows; false with the reason when there is none.
  inline bool AcquireProgramDisplay(std::string &display, std::string &error)
  {
#ifdef _WIN32
    (void)display;
    if (GetSystemMetrics(SM_CXSCREEN) > 0)
      return true;
    error = "No desktop for this test";
    return false;
#else
    if (VelmoranteTest::AcquireXvfbDisplay(640, 480, display, error))
      return true;
    error = "No X display for this test: " + error;
    return false;
#endif
  }

  // The environment settings that send the program's video to that display.
  inline std::vector<std::pair<const char *, std::string>> ProgramVideoEnv(const std::string &display)
  {
#ifdef _WIN32
    (void)display;
    return { { "SDL_VIDEODRIVER", "windows" } };
#else
    return { { "DISPLAY", display }, { "SDL_VIDEODRIVER", "x11" } };
#endif
  }

  // Waits up to `seconds` for the condition, checking every 50 ms.
  inline bool WaitFor(double seconds, const std::function<bool()> &condition)
  {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition())
    {
      if (std::chrono::steady_clock::now() >= deadline)
        return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }

  // Starts the program in `workDir` and waits up to 120 s for its window
  // whose title starts with `title`; none (and a failure) when none shows.
  inline CWindowKeys::WindowId StartProgram(std::optional<CRunningProgram> &run, CWindowKeys &x,
                                            const std::string &workDir, const std::vector<std::string> &args,
                                            const std::string &title)
  {
    run.emplace(VELMORANTE_PROGRAM, workDir, args);
    EXPECT_TRUE(run->Started());
    CWindowKeys::WindowId window{};
    EXPECT_TRUE(WaitFor(120, [&] {
      return (window = x.FindByTitle(title, run->ProcessId())) != CWindowKeys::WindowId{} || !run->Running();
    })) << "no window " << title;
    EXPECT_NE(CWindowKeys::WindowId{}, window) << run->Err();
    return window;
  }

  // Holds the key until `done` holds (or 60 s), then lets it go.
  inline bool PressUntil(CWindowKeys &x, CWindowKeys::WindowId window, Key key, const std::function<bool()> &done)
  {
    x.SendKey(window, key, true);
    const bool ok = WaitFor(60, [&] {
      x.Repeat(window);
      return done();
    });
    x.SendKey(window, key, false);
    return ok;
  }
}

#endif

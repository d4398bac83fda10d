#ifndef INCLUDED_TESTS_FRONTEND_PROGRAMRUNSUPPORT_H
#define INCLUDED_TESTS_FRONTEND_PROGRAMRUNSUPPORT_H

// Running the built program as a user would, for the end-to-end tests: the
// program in the background in a working folder, its window on the test's X
// display found by its title and sent keys, and the state files it writes
// read block by block. Programs using it link X11::X11 and define
// VELMORANTE_PROGRAM.

#include "ROMs/RomTestSupport.h"

// Before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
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

  // The program running in the background in a working folder, its output
  // going to files there.
  class CRunningProgram
  {
  public:
    CRunningProgram(const std::string &workDir, const std::vector<std::string> &args)
      : m_outPath(workDir + "/stdout.txt"), m_errPath(workDir + "/stderr.txt")
    {
      std::vector<std::string> all{ VELMORANTE_PROGRAM };
      all.insert(all.end(), args.begin(), args.end());
      std::vector<char *> argv;
      for (std::string &arg : all)
        argv.push_back(arg.data());
      argv.push_back(nullptr);
      const int out = open(m_outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      const int err = open(m_errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      m_pid = fork();
      if (m_pid == 0)
      {
        if (out < 0 || err < 0 || chdir(workDir.c_str()) != 0)
          _exit(127);
        dup2(out, 1);
        dup2(err, 2);
        execv(argv[0], argv.data());
        _exit(127);
      }
      if (out >= 0)
        close(out);
      if (err >= 0)
        close(err);
    }

    ~CRunningProgram()
    {
      if (m_pid > 0 && !m_exitCode)
      {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
      }
    }

    bool Started() const { return m_pid > 0; }

    // Waits up to `seconds` for the program to end; its exit code (or -1
    // when it died of a signal), none when it is still running.
    std::optional<int> Wait(double seconds)
    {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
      while (!m_exitCode)
      {
        int status = 0;
        const pid_t done = waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid)
          m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        else if (std::chrono::steady_clock::now() >= deadline)
          break;
        else
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      return m_exitCode;
    }

    bool Running()
    {
      return !Wait(0.0).has_value();
    }

    void Signal(int signal) const { kill(m_pid, signal); }

    std::string Out() const { return RomTest::ReadFile(m_outPath); }
    std::string Err() const { return RomTest::ReadFile(m_errPath); }

  private:
    std::string m_outPath;
    std::string m_errPath;
    pid_t m_pid = -1;
    std::optional<int> m_exitCode;
  };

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

  // A window's picture: width x height pixels 0xRRGGBB, row after row from
  // the top.
  struct CPicture
  {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    uint32_t At(int x, int y) const
    {
      return x >= 0 && y >= 0 && x < width && y < height ? pixels[size_t(y) * size_t(width) + size_t(x)] : 0;
    }

    // The pixels of a rectangle, row after row.
    std::vector<uint32_t> Region(int x0, int y0, int x1, int y1) const
    {
      std::vector<uint32_t> region;
      for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
          region.push_back(At(x, y));
      return region;
    }
  };

  // A connection to the test's X display that finds the program's window by
  // its title and sends it keys.
  class CDisplayClient
  {
  public:
    explicit CDisplayClient(const std::string &display) : m_display(XOpenDisplay(display.c_str()))
    {
      // The program's window may be gone by the time a key is let go.
      XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    }
    ~CDisplayClient()
    {
      if (m_display)
        XCloseDisplay(m_display);
    }

    bool Open() const { return m_display != nullptr; }

    // The top-level window whose title starts with `title`, or 0.
    Window FindWindow(const std::string &title)
    {
      return Search(DefaultRootWindow(m_display), title, 0);
    }

    void SendKey(Window window, KeySym keysym, bool down)
    {
      XKeyEvent ev = {};
      ev.type = down ? KeyPress : KeyRelease;
      ev.display = m_display;
      ev.window = window;
      ev.root = DefaultRootWindow(m_display);
      ev.time = CurrentTime;
      ev.x = ev.y = 10;
      ev.x_root = ev.y_root = 10;
      ev.same_screen = True;
      ev.keycode = XKeysymToKeycode(m_display, keysym);
      XEvent event;
      event.xkey = ev;
      XSendEvent(m_display, window, True, down ? KeyPressMask : KeyReleaseMask, &event);
      XSync(m_display, False);
    }

    // What the window shows, pixel by pixel (0xRRGGBB, rows from the top);
    // none when it cannot be read (for example when it has just closed).
    std::optional<CPicture> ReadWindow(Window window)
    {
      XWindowAttributes attributes;
      if (!XGetWindowAttributes(m_display, window, &attributes) || attributes.map_state != IsViewable)
        return std::nullopt;
      XImage *image = XGetImage(m_display, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                                AllPlanes, ZPixmap);
      XSync(m_display, False);
      if (!image)
        return std::nullopt;
      CPicture picture;
      picture.width = attributes.width;
      picture.height = attributes.height;
      picture.pixels.resize(size_t(picture.width) * size_t(picture.height));
      for (int y = 0; y < picture.height; y++)
        for (int x = 0; x < picture.width; x++)
          picture.pixels[size_t(y) * size_t(picture.width) + size_t(x)] = uint32_t(XGetPixel(image, x, y) & 0xFFFFFF);
      XDestroyImage(image);
      return picture;
    }

  private:
    Window Search(Window window, const std::string &title, int depth)
    {
      char *name = nullptr;
      if (XFetchName(m_display, window, &name) && name)
      {
        const bool match = std::string(name).rfind(title, 0) == 0;
        XFree(name);
        if (match)
          return window;
      }
      if (depth > 3)
        return 0;
      Window root = 0, parent = 0, *children = nullptr;
      unsigned count = 0;
      if (!XQueryTree(m_display, window, &root, &parent, &children, &count))
        return 0;
      Window found = 0;
      for (unsigned i = 0; i < count && !found; ++i)
        found = Search(children[i], title, depth + 1);
      if (children)
        XFree(children);
      return found;
    }

    Display *m_display;
  };

  // Starts the program in `workDir` and waits up to 120 s for its window
  // whose title starts with `title`; 0 (and a failure) when none shows.
  inline Window StartProgram(std::optional<CRunningProgram> &run, CDisplayClient &x, const std::string &workDir,
                             const std::vector<std::string> &args, const std::string &title)
  {
    run.emplace(workDir, args);
    EXPECT_TRUE(run->Started());
    Window window = 0;
    EXPECT_TRUE(WaitFor(120, [&] { return (window = x.FindWindow(title)) != 0 || !run->Running(); }))
      << "no window " << title;
    EXPECT_NE(0u, window) << run->Err();
    return window;
  }

  // Holds the key until `done` holds (or 60 s), then lets it go.
  inline bool PressUntil(CDisplayClient &x, Window window, KeySym key, const std::function<bool()> &done)
  {
    x.SendKey(window, key, true);
    const bool ok = WaitFor(60, done);
    x.SendKey(window, key, false);
    return ok;
  }
}

#endif

#ifndef INCLUDED_TESTS_FRONTEND_WINDOWKEYS_H
#define INCLUDED_TESTS_FRONTEND_WINDOWKEYS_H

// Keys sent to the program's window, found by its title: X events on the
// test's X display, or window messages on Windows.

// Before the X headers, whose macros (None...) would break it.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#endif

namespace FrontendTest
{
  // The keys the tests press.
  enum class Key
  {
    Escape,
    F5,
    Q,
    X,
    S,
    Alt,
    One,
    Five
  };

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


  // Finds the program's window by its title and sends it keys: X events on
  // the test's X display, or window messages on Windows.
  class CWindowKeys
  {
  public:
#ifdef _WIN32
    using WindowId = HWND;

    explicit CWindowKeys(const std::string &) {}
    bool Open() const { return true; }

    // The top-level window of the process whose title starts with `title`,
    // or null. (Every test's windows share the one desktop.)
    WindowId FindByTitle(const std::string &title, unsigned long processId)
    {
      struct Search
      {
        const std::string *title;
        DWORD processId;
        HWND found;
      } search{ &title, DWORD(processId), nullptr };
      EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
          auto *s = reinterpret_cast<Search *>(data);
          DWORD owner = 0;
          GetWindowThreadProcessId(window, &owner);
          char name[512];
          if (owner == s->processId && GetWindowTextA(window, name, sizeof(name)) > 0 &&
              std::string(name).rfind(*s->title, 0) == 0)
          {
            s->found = window;
            return FALSE;
          }
          return TRUE;
        },
        LPARAM(&search));
      return search.found;
    }

    // A key message as the keyboard driver makes it: virtual key, scan code
    // and, for keys pressed with Alt, the system-key form.
    void SendKey(WindowId window, Key key, bool down)
    {
      struct Code
      {
        WPARAM vk;
        UINT scan;
      };
      static const Code codes[] = { { VK_ESCAPE, 0x01 }, { VK_F5, 0x3F }, { 'Q', 0x10 }, { 'X', 0x2D },
                                    { 'S', 0x1F },      { VK_MENU, 0x38 }, { '1', 0x02 }, { '5', 0x06 } };
      if (key == Key::Alt)
        m_altDown = down;
      const Code code = codes[int(key)];
      LPARAM lParam = 1 | LPARAM(code.scan) << 16;
      if (m_altDown)
        lParam |= LPARAM(1) << 29;
      if (!down)
        lParam |= LPARAM(3) << 30;
      const bool system = m_altDown || key == Key::Alt;
      const UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
      PostMessageA(window, message, code.vk, lParam);
      if (down)
        m_held.insert(key);
      else
        m_held.erase(key);
    }

    // The keyboard's repeat of the held keys: a window that lost the focus to
    // another test's window forgets the keys that were down.
    void Repeat(WindowId window)
    {
      const std::set<Key> held = m_held;
      for (Key key : held)
        SendKey(window, key, true);
    }

    // What the window shows, pixel by pixel (0xRRGGBB, rows from the top);
    // none when it cannot be read (for example when it has just closed).
    std::optional<CPicture> ReadWindow(WindowId window)
    {
      RECT client;
      if (!IsWindowVisible(window) || !GetClientRect(window, &client) || client.right <= 0 || client.bottom <= 0)
        return std::nullopt;
      CPicture picture;
      picture.width = client.right;
      picture.height = client.bottom;
      picture.pixels.resize(size_t(picture.width) * size_t(picture.height));
      HDC source = GetDC(window);
      HDC copy = CreateCompatibleDC(source);
      HBITMAP bitmap = CreateCompatibleBitmap(source, picture.width, picture.height);
      HGDIOBJ previous = SelectObject(copy, bitmap);
      BitBlt(copy, 0, 0, picture.width, picture.height, source, 0, 0, SRCCOPY);
      SelectObject(copy, previous);
      BITMAPINFO info = {};
      info.bmiHeader.biSize = sizeof(info.bmiHeader);
      info.bmiHeader.biWidth = picture.width;
      info.bmiHeader.biHeight = -picture.height;  // rows from the top
      info.bmiHeader.biPlanes = 1;
      info.bmiHeader.biBitCount = 32;
      info.bmiHeader.biCompression = BI_RGB;
      const int rows = GetDIBits(copy, bitmap, 0, UINT(picture.height), picture.pixels.data(), &info, DIB_RGB_COLORS);
      DeleteObject(bitmap);
      DeleteDC(copy);
      ReleaseDC(window, source);
      if (rows != picture.height)
        return std::nullopt;
      for (uint32_t &pixel : picture.pixels)
        pixel &= 0xFFFFFF;
      return picture;
    }

  private:
    bool m_altDown = false;
    std::set<Key> m_held;
#else
    using WindowId = Window;

    explicit CWindowKeys(const std::string &display) : m_display(XOpenDisplay(display.c_str()))
    {
      // The program's window may be gone by the time a key is let go.
      XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    }
    ~CWindowKeys()
    {
      if (m_display)
        XCloseDisplay(m_display);
    }
    CWindowKeys(const CWindowKeys &) = delete;
    CWindowKeys &operator=(const CWindowKeys &) = delete;

    bool Open() const { return m_display != nullptr; }

    // The top-level window whose title starts with `title`, or 0. The test's
    // X display shows only its own program's windows.
    WindowId FindByTitle(const std::string &title, unsigned long)
    {
      return Search(DefaultRootWindow(m_display), title, 0);
    }

    void SendKey(WindowId window, Key key, bool down)
    {
      static const KeySym keysyms[] = { XK_Escape, XK_F5, XK_q, XK_x, XK_s, XK_Alt_L, XK_1, XK_5 };
      if (key == Key::Alt)
        m_altDown = down;
      XKeyEvent ev = {};
      ev.type = down ? KeyPress : KeyRelease;
      ev.display = m_display;
      ev.window = window;
      ev.root = DefaultRootWindow(m_display);
      ev.time = CurrentTime;
      ev.x = ev.y = 10;
      ev.x_root = ev.y_root = 10;
      ev.same_screen = True;
      ev.state = m_altDown && key != Key::Alt ? Mod1Mask : 0;
      ev.keycode = XKeysymToKeycode(m_display, keysyms[int(key)]);
      XEvent event;
      event.xkey = ev;
      XSendEvent(m_display, window, True, down ? KeyPressMask : KeyReleaseMask, &event);
      XSync(m_display, False);
    }

    // X keeps the keys sent down.
    void Repeat(WindowId) {}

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
    bool m_altDown = false;
#endif
  };
}

#endif

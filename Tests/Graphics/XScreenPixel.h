#ifndef INCLUDED_TESTS_GRAPHICS_XSCREENPIXEL_H
#define INCLUDED_TESTS_GRAPHICS_XSCREENPIXEL_H

// What the X server (on Windows: the window's device context) shows in an SDL
// window: proof that a frame was presented, which reading GL's front buffer
// does not give with Mesa's software renderer. Programs using it link
// X11::X11.

#include "GLTestFixture.h"

#include <SDL.h>
#include <SDL_syswm.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

#include <optional>

namespace VelmoranteTest
{
#ifdef _WIN32
  inline HWND WindowHandle(SDL_Window *window)
  {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WINDOWS)
      return nullptr;
    return info.info.win.window;
  }

  inline bool WaitForShownSize(SDL_Window *window)
  {
    const HWND hwnd = WindowHandle(window);
    if (!hwnd)
      return false;
    for (int i = 0; i < 200; i++)
    {
      SDL_PumpEvents();
      int width = 0, height = 0;
      SDL_GetWindowSize(window, &width, &height);
      RECT client;
      if (IsWindowVisible(hwnd) && GetClientRect(hwnd, &client) && client.right - client.left == width &&
          client.bottom - client.top == height)
        return true;
      SDL_Delay(10);
    }
    return false;
  }

  inline std::optional<RGBA> ReadShownPixel(SDL_Window *window, int x, int y)
  {
    const HWND hwnd = WindowHandle(window);
    if (!hwnd)
      return std::nullopt;
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    HDC dc = GetDC(hwnd);
    if (!dc)
      return std::nullopt;
    const COLORREF pixel = GetPixel(dc, x, height - 1 - y);
    ReleaseDC(hwnd, dc);
    if (pixel == CLR_INVALID)
      return std::nullopt;
    return RGBA{ GetRValue(pixel), GetGValue(pixel), GetBValue(pixel), 255 };
  }
#else
  // Waits until the X server has given the window the size the host library
  // reports (a full-screen switch takes effect asynchronously); false when it
  // does not happen within two seconds.
  inline bool WaitForShownSize(SDL_Window *window)
  {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
      return false;
    for (int i = 0; i < 200; i++)
    {
      SDL_PumpEvents();
      int width = 0, height = 0;
      SDL_GetWindowSize(window, &width, &height);
      XWindowAttributes attributes;
      XSync(info.info.x11.display, False);
      if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) &&
          attributes.width == width && attributes.height == height && attributes.map_state == IsViewable)
        return true;
      SDL_Delay(10);
    }
    return false;
  }

  // The shown pixel at GL window coordinates (y up); none when the window
  // cannot be read.
  inline std::optional<RGBA> ReadShownPixel(SDL_Window *window, int x, int y)
  {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
      return std::nullopt;
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    // A window that is not viewable cannot be read: that is an X error, which
    // would otherwise end the program.
    Display *display = info.info.x11.display;
    XSync(display, False);
    static bool failed;
    failed = false;
    XErrorHandler previous = XSetErrorHandler([](Display *, XErrorEvent *) -> int {
      failed = true;
      return 0;
    });
    XImage *image = XGetImage(display, info.info.x11.window, x, height - 1 - y, 1, 1, AllPlanes, ZPixmap);
    XSync(display, False);
    XSetErrorHandler(previous);
    if (failed && image)
    {
      XDestroyImage(image);
      image = nullptr;
    }
    if (!image)
      return std::nullopt;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return RGBA{ uint8_t(pixel >> 16), uint8_t(pixel >> 8), uint8_t(pixel), 255 };
  }
#endif
}

#endif

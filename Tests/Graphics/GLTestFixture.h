#ifndef INCLUDED_TESTS_GRAPHICS_GLTESTFIXTURE_H
#define INCLUDED_TESTS_GRAPHICS_GLTESTFIXTURE_H

// Base of tests that draw with OpenGL: on a private Xvfb display (XvfbFixture.h)
// it opens the program's window and context through CreateGLScreen in the
// profile a test asks for, reads pixels back from the back buffer (before any
// swap, so what was drawn is what is read) and tears everything down after the
// test. Mesa's software renderer gives 4.5 compatibility and 4.5 core contexts.

#include "XvfbFixture.h"

#include "Graphics/Window.h"
#include "Util/TestSupport.h"

#include <GL/glew.h>
#include <SDL.h>

#ifndef _WIN32
#include <dlfcn.h>
#endif

#include <array>
#include <cstdint>
#include <ostream>
#include <string>

namespace VelmoranteTest
{
  enum class GLProfile
  {
    Compatibility,  // the host's default context (legacy renderer)
    Core41,         // new renderer
    Core45          // new renderer with quad rendering
  };

  inline const char *ProfileName(GLProfile profile)
  {
    switch (profile)
    {
    case GLProfile::Compatibility: return "Compatibility";
    case GLProfile::Core41: return "Core41";
    case GLProfile::Core45: return "Core45";
    }
    return "?";
  }

  struct RGBA
  {
    uint8_t r, g, b, a;
    bool operator==(const RGBA &o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
  };

  inline std::ostream &operator<<(std::ostream &os, const RGBA &c)
  {
    return os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
  }

  // The leak checker can only name (and so suppress, see gl-lsan.supp) the
  // allocations of libraries that are still loaded when the program ends;
  // Mesa unloads its driver when the display closes, so it is kept loaded.
  inline void KeepGLDriversLoaded()
  {
#if defined(__SANITIZE_ADDRESS__)
    static const bool done = [] {
      const char *libraries[] = {
        "libGLX_mesa.so.0",
        "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so",
        "/usr/lib64/dri/swrast_dri.so",
        "/usr/lib/dri/swrast_dri.so",
      };
      for (const char *library : libraries)
        dlopen(library, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
      return true;
    }();
    (void)done;
#endif
  }

  // True once a test of this program has made an OpenGL window. The sanitizer
  // build keeps Mesa's driver loaded (above), and Mesa reads some of its
  // environment settings only once per load, when the first context is made.
  inline bool &GLWindowMadeInThisProgram()
  {
    static bool made = false;
    return made;
  }

  class GLScreenTest : public XvfbTest
  {
  protected:
    using XvfbTest::XvfbTest;

    void SetUp() override
    {
      XvfbTest::SetUp();
      KeepGLDriversLoaded();
    }

    void TearDown() override
    {
      if (GetGLWindow() != nullptr)
        GLWindowMadeInThisProgram() = true;
      DestroyGLScreen();
      SDL_Quit();
      SetGLScreenConfig(nullptr);
      SetFrameOverlay({});
    }

    // Opens the window and context at the requested size; what CreateGLScreen
    // prints is kept in gpuInfo.
    ::testing::AssertionResult OpenScreen(GLProfile profile, unsigned width = 496, unsigned height = 384,
                                          const std::string &title = "Velmorante test")
    {
      xOffset = yOffset = totalXRes = totalYRes = 0;
      xRes = width;
      yRes = height;
      TestSupport::CaptureFd out(1);
      const Result result = CreateGLScreen(profile != GLProfile::Compatibility, profile == GLProfile::Core45,
                                           title, xOffset, yOffset, xRes, yRes, totalXRes, totalYRes);
      gpuInfo = out.Text();
      if (result != OK)
        return ::testing::AssertionFailure() << "CreateGLScreen failed for " << ProfileName(profile)
                                             << ": " << SDL_GetError();
      return ::testing::AssertionSuccess();
    }

    // One pixel of the back buffer, window coordinates with y up.
    static RGBA ReadBackPixel(int x, int y)
    {
      RGBA c = { 0, 0, 0, 0 };
      glReadBuffer(GL_BACK);
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &c);
      return c;
    }

    static std::array<GLint, 4> GetIntegers4(GLenum name)
    {
      std::array<GLint, 4> v = { -1, -1, -1, -1 };
      glGetIntegerv(name, v.data());
      return v;
    }

    unsigned xOffset = 0, yOffset = 0, xRes = 0, yRes = 0, totalXRes = 0, totalYRes = 0;
    std::string gpuInfo;
  };
}

#endif

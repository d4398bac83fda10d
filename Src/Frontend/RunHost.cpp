/*
 * Carries out what the run loop asks for by passing the requests to SDL, the window module, the
 * audio output or a renderer object. The host owns the two renderers, while the window is looked
 * up again for each call that needs it. The loop creates the renderers, fetches them through
 * Render2D and Render3D, and must stop using those pointers before DeleteRenderers. The crosshair
 * callback installed here borrows the loop's inputs and geometry, so it has to be removed before
 * they go.
 */
#include "Frontend/RunHost.h"

#include "Frontend/Screenshot.h"
#include "Graphics/Crosshair.h"
#include "Graphics/Legacy3D/Legacy3D.h"
#include "Graphics/New3D/New3D.h"
#include "Graphics/Render2D.h"
#include "Graphics/Window.h"
#include "Sound/Audio.h"
#include "Util/Logger.h"
#include "Util/NewConfig.h"

#include <SDL.h>

#include <cstdio>

namespace Frontend
{
  CSDLRunHost::CSDLRunHost(const Util::Config::Node &config, CCrosshair *crosshair)
    : m_config(config), m_crosshair(crosshair)
  {
  }

  CSDLRunHost::~CSDLRunHost()
  {
    // The overlay callback holds a bare pointer to the crosshair, which the caller may delete once
    // the host is gone.
    SetFrameOverlay({});
  }

  void CSDLRunHost::SetWindowTitle(const std::string &title)
  {
    if (SDL_Window *window = GetGLWindow())
      SDL_SetWindowTitle(window, title.c_str());
  }

  void CSDLRunHost::SetWindowSize(unsigned width, unsigned height)
  {
    if (SDL_Window *window = GetGLWindow())
      SDL_SetWindowSize(window, int(width), int(height));
  }

  void CSDLRunHost::SetWindowPosition(std::optional<int> x, std::optional<int> y)
  {
    if (SDL_Window *window = GetGLWindow())
      SDL_SetWindowPosition(window, x ? *x : int(SDL_WINDOWPOS_CENTERED), y ? *y : int(SDL_WINDOWPOS_CENTERED));
  }

  void CSDLRunHost::RemoveWindowBorder()
  {
    if (SDL_Window *window = GetGLWindow())
      SDL_SetWindowBordered(window, SDL_FALSE);
  }

  // Only selects the mode; SDL applies it when SetFullScreen switches, so this has to be called
  // first. The run loop does not treat false as an error.
  bool CSDLRunHost::SetCustomFullScreenMode(unsigned width, unsigned height)
  {
    SDL_Window *window = GetGLWindow();
    if (window == nullptr)
      return false;
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i)
    {
      SDL_DisplayMode mode;
      if (SDL_GetDisplayMode(0, i, &mode) != 0)
        break;
      // SDL gives the rate as a whole number, so a 57.524 Hz mode can be listed as 57 or 58. The
      // size must match exactly.
      if (SDL_BITSPERPIXEL(mode.format) < 24 || mode.w != int(width) || mode.h != int(height) ||
          (mode.refresh_rate != 57 && mode.refresh_rate != 58))
        continue;
      // The search ends at the first mode that fits, set or not.
      if (SDL_SetWindowDisplayMode(window, &mode) != 0)
        return false;
      printf("Custom fullscreen mode set: %ix%i@57.524 Hz\n", mode.w, mode.h);
      return true;
    }
    return false;
  }

  Result CSDLRunHost::SetFullScreen(bool fullScreen)
  {
    SDL_Window *window = GetGLWindow();
    if (window == nullptr || SDL_SetWindowFullscreen(window, fullScreen ? SDL_WINDOW_FULLSCREEN : 0) != 0)
      return ErrorLog("Unable to enter %s mode: %s\n", fullScreen ? "fullscreen" : "windowed",
                      window == nullptr ? "there is no window" : SDL_GetError());
    return OK;
  }

  Result CSDLRunHost::ResizeScreen(DisplayGeometry &g, bool keepAspect)
  {
    return ResizeGLScreen(g.xOffset, g.yOffset, g.xRes, g.yRes, g.totalXRes, g.totalYRes, keepAspect);
  }

  void CSDLRunHost::ReportGLInfo()
  {
    ::ReportGLInfo(false, true);
  }

  void CSDLRunHost::SetCrosshairOverlay(uint32_t gameInputFlags, const CInputs *inputs, const DisplayGeometry *geometry)
  {
    if (m_crosshair == nullptr || inputs == nullptr || geometry == nullptr)
    {
      SetFrameOverlay({});
      return;
    }
    // Copied to a local so that the callback captures the pointer and not this host. The flags are
    // fixed at this call, but the geometry is read through its pointer at each drawing, so a later
    // resize is followed.
    CCrosshair *crosshair = m_crosshair;
    SetFrameOverlay([crosshair, gameInputFlags, inputs, geometry]() {
      crosshair->Update(gameInputFlags, *inputs, geometry->xOffset, geometry->yOffset, geometry->xRes, geometry->yRes);
    });
  }

  void CSDLRunHost::SetAudioLayout(GameAudioType layout)
  {
    ::SetAudioLayout(layout);
  }

  Result CSDLRunHost::OpenAudio(const Util::Config::Node &config)
  {
    return OpenHostAudio(config);
  }

  void CSDLRunHost::EnableAudio(bool enable)
  {
    EnableHostAudio(enable);
  }

  void CSDLRunHost::CloseAudio()
  {
    CloseHostAudio();
  }

  Result CSDLRunHost::CreateRenderers(const Game &game, const DisplayGeometry &g)
  {
    DeleteRenderers();
    m_render2D = std::make_unique<CRender2D>(m_config);
    if (m_config["New3DEngine"].ValueAs<bool>())
      m_render3D = std::make_unique<New3D::CNew3D>(m_config, game.name);
    else
      m_render3D = std::make_unique<Legacy3D::CLegacy3D>(m_config);
    // If the 2D renderer fails, the 3D one is not initialised; either failure deletes both, so
    // Render2D and Render3D then return null.
    if (m_render2D->Init(g.xOffset, g.yOffset, g.xRes, g.yRes, g.totalXRes, g.totalYRes) != OK ||
        m_render3D->Init(g.xOffset, g.yOffset, g.xRes, g.yRes, g.totalXRes, g.totalYRes) != OK)
    {
      DeleteRenderers();
      return FAIL;
    }
    return OK;
  }

  void CSDLRunHost::DeleteRenderers()
  {
    m_render2D.reset();
    m_render3D.reset();
  }

  IRender2D *CSDLRunHost::Render2D()
  {
    return m_render2D.get();
  }

  IRender3D *CSDLRunHost::Render3D()
  {
    return m_render3D.get();
  }

  uint64_t CSDLRunHost::CounterFrequency()
  {
    return SDL_GetPerformanceFrequency();
  }

  uint64_t CSDLRunHost::Counter()
  {
    return SDL_GetPerformanceCounter();
  }

  void CSDLRunHost::Delay(uint32_t milliseconds)
  {
    // SDL waits at least this long and may overrun, which is why the run loop asks for less than
    // it needs.
    SDL_Delay(milliseconds);
  }

  void CSDLRunHost::WriteScreenshot()
  {
    ::WriteScreenshot();
  }
}

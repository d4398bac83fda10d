#ifndef INCLUDED_FRONTEND_RUNHOST_H
#define INCLUDED_FRONTEND_RUNHOST_H

// The run loop's host over the host library and the program's window
// (RunHost.cpp): window title, size, position, border and full-screen modes,
// the OpenGL frame area, the host audio output, the two renderers chosen by
// "New3DEngine", the performance counter, screenshots, and the crosshair
// overlay installed into the frame presentation.

#include "Frontend/RunLoop.h"

#include <memory>

class CCrosshair;
class CRender2D;

namespace Frontend
{
  class CSDLRunHost : public IRunHost
  {
  public:
    // The configuration and the crosshair overlay (may be null) must outlive
    // the host.
    CSDLRunHost(const Util::Config::Node &config, CCrosshair *crosshair);
    ~CSDLRunHost() override;

    void SetWindowTitle(const std::string &title) override;
    void SetWindowSize(unsigned width, unsigned height) override;
    void SetWindowPosition(std::optional<int> x, std::optional<int> y) override;
    void RemoveWindowBorder() override;
    bool SetCustomFullScreenMode(unsigned width, unsigned height) override;
    Result SetFullScreen(bool fullScreen) override;
    Result ResizeScreen(DisplayGeometry &geometry, bool keepAspect) override;
    void ReportGLInfo() override;
    void SetCrosshairOverlay(uint32_t gameInputFlags, const CInputs *inputs, const DisplayGeometry *geometry) override;

    void SetAudioLayout(GameAudioType layout) override;
    Result OpenAudio(const Util::Config::Node &config) override;
    void EnableAudio(bool enable) override;
    void CloseAudio() override;

    Result CreateRenderers(const Game &game, const DisplayGeometry &geometry) override;
    void DeleteRenderers() override;
    IRender2D *Render2D() override;
    IRender3D *Render3D() override;

    uint64_t CounterFrequency() override;
    uint64_t Counter() override;
    void Delay(uint32_t milliseconds) override;

    void WriteScreenshot() override;

  private:
    const Util::Config::Node &m_config;
    CCrosshair *m_crosshair;
    std::unique_ptr<CRender2D> m_render2D;
    std::unique_ptr<IRender3D> m_render3D;
  };
}

#endif

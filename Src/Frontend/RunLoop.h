#ifndef INCLUDED_FRONTEND_RUNLOOP_H
#define INCLUDED_FRONTEND_RUNLOOP_H

// The run of one game (RunLoop.cpp): set-up of the board, the window, the
// audio output and the renderers, then the frame loop (one board frame, input
// polling, at most one user-interface action, frame limiting, the frame-rate
// title) until the user or the host asks to quit, then the exit sequence
// (threads paused, NVRAM saved, audio closed, renderers deleted).
//
// The user-interface inputs are tested in this order and only the first one
// pressed is acted on: exit, reset, pause, full screen, save state, change
// slot, load state, music volume up and down, sound volume up and down,
// crosshairs (only in games that show them), clear NVRAM, frame limiting,
// screenshot. Reset, pause, save and load pause the board's threads and mute
// the audio while they act on a running game.
//
// What the loop needs of the host (window, display modes, audio device,
// renderers, performance counter, screenshots) goes through IRunHost;
// RunHost.h has the one over the host library and the program's window.

#include "ROMs/Game.h"
#include "Util/Result.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Util { namespace Config { class Node; } }
struct ROMSet;
class IEmulator;
class CInputs;
class COutputs;
class IRender2D;
class IRender3D;

namespace Frontend
{
  // Where the frame area lies in the window: offsets and size of the frame
  // area, total size of the window.
  struct DisplayGeometry
  {
    unsigned xOffset = 0;
    unsigned yOffset = 0;
    unsigned xRes = 0;
    unsigned yRes = 0;
    unsigned totalXRes = 0;
    unsigned totalYRes = 0;
  };

  class IRunHost
  {
  public:
    virtual ~IRunHost() = default;

    // Window
    virtual void SetWindowTitle(const std::string &title) = 0;
    virtual void SetWindowSize(unsigned width, unsigned height) = 0;
    // No value: centred on that axis.
    virtual void SetWindowPosition(std::optional<int> x, std::optional<int> y) = 0;
    virtual void RemoveWindowBorder() = 0;
    // Makes the first display mode of that size at 57 or 58 Hz (24 bits per
    // pixel or more) the window's full-screen mode; true when one was set.
    virtual bool SetCustomFullScreenMode(unsigned width, unsigned height) = 0;
    // Exclusive full screen or windowed; reports its own failure.
    virtual Result SetFullScreen(bool fullScreen) = 0;
    // Fits the frame area into the window (ResizeGLScreen).
    virtual Result ResizeScreen(DisplayGeometry &geometry, bool keepAspect) = 0;
    // The OpenGL driver's information, into the log.
    virtual void ReportGLInfo() = 0;
    // What PresentFrame draws the crosshairs for: the game's input flags and
    // the inputs, or no inputs for none. The geometry is read at every frame.
    virtual void SetCrosshairOverlay(uint32_t gameInputFlags, const CInputs *inputs,
                                     const DisplayGeometry *geometry) = 0;

    // Audio output
    virtual void SetAudioLayout(GameAudioType layout) = 0;
    virtual Result OpenAudio(const Util::Config::Node &config) = 0;
    virtual void EnableAudio(bool enable) = 0;
    virtual void CloseAudio() = 0;

    // Renderers: the 2D one and the 3D one that "New3DEngine" chooses, made
    // and initialised for the geometry. On FAIL neither exists.
    virtual Result CreateRenderers(const Game &game, const DisplayGeometry &geometry) = 0;
    virtual void DeleteRenderers() = 0;
    virtual IRender2D *Render2D() = 0;
    virtual IRender3D *Render3D() = 0;

    // Performance counter and sleeping
    virtual uint64_t CounterFrequency() = 0;
    virtual uint64_t Counter() = 0;
    virtual void Delay(uint32_t milliseconds) = 0;

    virtual void WriteScreenshot() = 0;
  };

  // True when the game's crosshairs can be shown: a light-gun game, or
  // "lostwsga".
  bool GameShowsCrosshairs(const Game &game);

  // The frame period in counter ticks for "RefreshRate"; 0 (no limit) for a
  // rate whose thousandth part is 0 or that is not a number.
  uint64_t FramePeriod(uint64_t frequency, float refreshRate);

  // Runs the game. The ROM set is emptied once the board holds its copies.
  // FAIL when set-up fails (nothing is saved then) or when switching to or
  // from full screen fails (the exit sequence runs first).
  Result RunEmulation(const Game &game, ROMSet &romSet, IEmulator &board, CInputs &inputs, COutputs *outputs,
                      Util::Config::Node &config, IRunHost &host);
}

#endif

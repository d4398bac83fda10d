/*
 * Runs one game from loading to exit. RunEmulation makes a CRunLoop, whose Run calls SetUp and
 * then repeats one round until told to quit: emulate or redraw a frame, poll the inputs, carry out
 * at most one user command, wait for the frame's deadline and update the frame rate. The board,
 * the inputs and the host are borrowed from the caller, and settings changed by keys are written
 * to the shared configuration. Flags record whether audio and renderers exist, so both a failed
 * set-up and the normal exit release just what was made.
 */
#include "Frontend/RunLoop.h"

#include "Frontend/StateFiles.h"
#include "Inputs/Inputs.h"
#include "Inputs/InputSystem.h"
#include "Graphics/IRender3D.h"
#include "Model3/IEmulator.h"
#include "ROMs/ROMSet.h"
#include "Util/Logger.h"
#include "Util/NewConfig.h"
#include "Util/Outputs.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace Frontend
{
  bool GameShowsCrosshairs(const Game &game)
  {
    return (game.inputs & (INPUT_GUN1 | INPUT_GUN2)) != 0 || game.name == "lostwsga";
  }

  // Length of a frame in counter ticks, where 0 means no limit. The sign of the rate is dropped.
  // The upper bound lies below 2^64, so the cast to uint64_t is defined, and the lower one keeps
  // the divisor from being 0.
  uint64_t FramePeriod(uint64_t frequency, float refreshRate)
  {
    const float thousandths = 1000.0f * std::fabs(refreshRate);
    // Not a number, or beyond what the counter could wait for: no limit.
    if (!(thousandths >= 1.0f) || thousandths >= 1.8e19f)
      return 0;
    // Multiplied before dividing to keep precision, with the remainder dropped: 1000000 ticks a
    // second at 60 Hz give 1000000000 / 60000 = 16666 ticks.
    return frequency * 1000 / uint64_t(thousandths);
  }

  namespace
  {
    std::string Printf(const char *format, ...) __attribute__((format(gnu_printf, 1, 2)));

    std::string Printf(const char *format, ...)
    {
      char text[4096];
      va_list args;
      va_start(args, format);
      vsnprintf(text, sizeof(text), format, args);
      va_end(args);
      return text;
    }

    class CRunLoop
    {
    public:
      CRunLoop(const Game &game, IEmulator &board, CInputs &inputs, COutputs *outputs, Util::Config::Node &config,
               IRunHost &host)
        : m_game(game), m_board(board), m_inputs(inputs), m_outputs(outputs), m_config(config), m_host(host),
          m_baseTitle("Velmorante - " + game.title)
      {
      }

      Result Run(ROMSet &romSet);

    private:
      enum class Action { Continue, Fail };

      Result SetUp(ROMSet &romSet);
      void ReadResolution();
      void ShowMousePointer();
      Result SwitchScreenMode();
      Result MakeRenderers();
      void DropRenderers();
      Action ActOnUserInterface();
      void LimitFrame();
      void ShowFrameRate();
      void ExitSequence();

      // Around the actions that change the board's state between frames.
      void Hold()
      {
        // While paused, the threads and the audio are already stopped, so neither Hold nor Release
        // acts and a reset or load leaves the game paused. m_paused must not change between the
        // two calls.
        if (!m_paused)
        {
          m_board.PauseThreads();
          m_host.EnableAudio(false);
        }
      }
      void Release()
      {
        if (!m_paused)
        {
          m_board.ResumeThreads();
          m_host.EnableAudio(true);
        }
      }

      void StepVolume(const char *key, const char *label, int step);

      const Game &m_game;
      IEmulator &m_board;
      CInputs &m_inputs;
      COutputs *m_outputs;
      Util::Config::Node &m_config;
      IRunHost &m_host;
      const std::string m_baseTitle;

      // The overlay callback keeps this member's address, so the overlay has to be removed before
      // the loop is destroyed.
      DisplayGeometry m_geometry;
      bool m_paused = false;
      bool m_showCrosshairs = false;
      bool m_audioOpen = false;
      bool m_renderers = false;
      // Counter ticks a second; SetUp replaces a 0 by 1, since the frame wait and the frame rate
      // divide by it.
      uint64_t m_frequency = 0;
      uint64_t m_framePeriod = 0;
      // Counter value that LimitFrame waits for; 0 lets the first round pass without a wait.
      uint64_t m_nextDeadline = 0;
      uint64_t m_lastFpsUpdate = 0;
      uint32_t m_fpsFrames = 0;
    };

    Result CRunLoop::MakeRenderers()
    {
      if (m_host.CreateRenderers(m_game, m_geometry) != OK)
        return FAIL;
      m_renderers = true;
      m_board.AttachRenderers(m_host.Render2D(), m_host.Render3D());
      return OK;
    }

    // The board never holds a renderer that no longer exists.
    void CRunLoop::DropRenderers()
    {
      // Makes a second call harmless, as when ExitSequence follows a full-screen switch that
      // failed after the renderers were dropped.
      if (!m_renderers)
        return;
      m_board.AttachRenderers(nullptr, nullptr);
      m_host.DeleteRenderers();
      m_renderers = false;
    }

    // The frame area and the window at "XResolution" x "YResolution".
    void CRunLoop::ReadResolution()
    {
      m_geometry.xRes = m_geometry.totalXRes = m_config["XResolution"].ValueAs<unsigned>();
      m_geometry.yRes = m_geometry.totalYRes = m_config["YResolution"].ValueAs<unsigned>();
    }

    // The mouse pointer is shown except in full screen.
    void CRunLoop::ShowMousePointer()
    {
      if (CInputSystem *system = m_inputs.GetInputSystem())
        system->ShowMousePointer(!m_config["FullScreen"].ValueAs<bool>());
    }

    // The window's size and mode from "XResolution", "YResolution", "Stretch"
    // and "FullScreen".
    Result CRunLoop::SwitchScreenMode()
    {
      // Starts from the configured size each time, because ResizeScreen takes m_geometry by
      // non-const reference and may have changed it for the previous mode.
      ReadResolution();
      const bool stretch = m_config["Stretch"].ValueAs<bool>();
      const bool fullScreen = m_config["FullScreen"].ValueAs<bool>();
      if (m_host.SetFullScreen(fullScreen) != OK)
        return FAIL;
      return m_host.ResizeScreen(m_geometry, !stretch);
    }

    // Stops at the first failure and leaves the clean-up to Run, which goes by m_audioOpen and
    // m_renderers. The renderers are attached before the reset and the loading of a state, so both
    // find them in place.
    Result CRunLoop::SetUp(ROMSet &romSet)
    {
      const std::string initStateFile = m_config["InitStateFile"].ValueAs<std::string>();

      if (m_board.Init() != OK || m_board.LoadGame(m_game, romSet) != OK)
        return FAIL;
      // The board holds its own copies now.
      romSet.rois.clear();

      LoadNVRAMFile(m_board);

      ReadResolution();
      m_host.SetWindowTitle(m_baseTitle);
      m_host.SetWindowSize(m_geometry.totalXRes, m_geometry.totalYRes);

      const Util::Config::Node &xPosition = m_config["WindowXPosition"];
      const Util::Config::Node &yPosition = m_config["WindowYPosition"];
      m_host.SetWindowPosition(xPosition.HasValue() ? std::optional<int>(xPosition.ValueAs<int>()) : std::nullopt,
                               yPosition.HasValue() ? std::optional<int>(yPosition.ValueAs<int>()) : std::nullopt);
      if (m_config["BorderlessWindow"].ValueAs<bool>())
        m_host.RemoveWindowBorder();

      const float refreshRate = m_config["RefreshRate"].ValueAs<float>();
      const float refresh = std::fabs(refreshRate);
      // Comes before SwitchScreenMode, which makes the mode take effect. 57.524 passes this test,
      // 57 and 58 do not; when no mode fits, the result is ignored and the run goes on.
      if (refresh > 57.0f && refresh < 58.0f)
        m_host.SetCustomFullScreenMode(m_geometry.totalXRes, m_geometry.totalYRes);

      if (SwitchScreenMode() != OK)
        return FAIL;
      m_host.ReportGLInfo();

      m_host.SetAudioLayout(m_game.audio);
      if (m_host.OpenAudio(m_config) != OK)
        return FAIL;
      m_audioOpen = true;

      ShowMousePointer();

      m_showCrosshairs = GameShowsCrosshairs(m_game);
      m_host.SetCrosshairOverlay(m_showCrosshairs ? m_game.inputs : 0, m_showCrosshairs ? &m_inputs : nullptr,
                                 &m_geometry);

      m_board.AttachInputs(&m_inputs);
      if (m_outputs)
        m_board.AttachOutputs(m_outputs);

      m_frequency = m_host.CounterFrequency();
      if (m_frequency == 0)
        m_frequency = 1;

      if (MakeRenderers() != OK)
        return FAIL;
      m_board.Reset();

      // A state file that cannot be used is reported there; the game starts
      // from reset.
      if (!initStateFile.empty())
        LoadSaveState(m_board, initStateFile);

      // Taken after the loading, so that its time does not count in the first frame rate shown.
      m_lastFpsUpdate = m_host.Counter();
      m_fpsFrames = 0;
      m_nextDeadline = 0;
      m_framePeriod = FramePeriod(m_frequency, refreshRate);
      return OK;
    }

    // A step past the end is cut off: 195 + 10 is stored as 200. The result goes back into the
    // configuration, from which the next step starts.
    void CRunLoop::StepVolume(const char *key, const char *label, int step)
    {
      // Clamped before the step too: a setting near the limits of int must
      // not overflow.
      const int volume = std::clamp(std::clamp(m_config[key].ValueAs<int>(), 0, 200) + step, 0, 200);
      m_config.Set(key, volume);
      printf("%s volume: %d%%", label, volume);
      if (volume == 200)
        printf(" (maximum)\n");
      else if (volume == 0)
        printf(" (muted)\n");
      else
        printf("\n");
    }

    // At most one command is carried out a frame: the tests form a single chain, so with reset and
    // pause pressed together the reset wins and the pause is not acted on.
    CRunLoop::Action CRunLoop::ActOnUserInterface()
    {
      const bool hasMusicBoard = !m_game.mpeg_board.empty();
      if (m_inputs.uiReset->Pressed())
      {
        Hold();
        m_board.Reset();
        Release();
        puts("Model 3 reset.");
      }
      else if (m_inputs.uiPause->Pressed())
      {
        // The flag is flipped first, so Hold could not be used here: it would take the game as
        // paused already and leave the threads running.
        m_paused = !m_paused;
        if (m_paused)
        {
          m_board.PauseThreads();
          m_host.EnableAudio(false);
          m_host.SetWindowTitle(m_baseTitle + " (Paused)");
        }
        else
        {
          m_board.ResumeThreads();
          m_host.EnableAudio(true);
          m_host.SetWindowTitle(m_baseTitle);
        }
        if (m_outputs)
          m_outputs->SetValue(OutputPause, m_paused ? 1 : 0);
      }
      else if (m_inputs.uiFullScreen->Pressed())
      {
        m_config.Set("FullScreen", !m_config["FullScreen"].ValueAs<bool>());
        // The order matters: the board lets go of the renderers, the screen mode and m_geometry
        // change, and new renderers are built for the new size. A failure in either later step
        // ends the run.
        DropRenderers();
        if (SwitchScreenMode() != OK || MakeRenderers() != OK)
          return Action::Fail;
        // The new renderer has seen none of the textures uploaded so far.
        m_host.Render3D()->UploadTextures(0, 0, 0, 2048, 2048);
        ShowMousePointer();
      }
      else if (m_inputs.uiSaveState->Pressed())
      {
        Hold();
        SaveSaveState(m_board);
        Release();
      }
      else if (m_inputs.uiChangeSlot->Pressed())
      {
        SetSaveSlot(GetSaveSlot() + 1);
        printf("Save slot: %u\n", GetSaveSlot());
      }
      else if (m_inputs.uiLoadState->Pressed())
      {
        Hold();
        LoadSaveState(m_board, "");
        Release();
      }
      else if (m_inputs.uiMusicVolUp->Pressed())
      {
        if (hasMusicBoard)
          StepVolume("MusicVolume", "Music", 10);
        else
          puts("This game does not have an MPEG music board.");
      }
      else if (m_inputs.uiMusicVolDown->Pressed())
      {
        if (hasMusicBoard)
          StepVolume("MusicVolume", "Music", -10);
        else
          puts("This game does not have an MPEG music board.");
      }
      else if (m_inputs.uiSoundVolUp->Pressed())
        StepVolume("SoundVolume", "Sound", 10);
      else if (m_inputs.uiSoundVolDown->Pressed())
        StepVolume("SoundVolume", "Sound", -10);
      else if (m_showCrosshairs && m_inputs.uiSelectCrosshairs->Pressed())
      {
        // The mask wraps 3 + 1 to 0 and keeps the index within kShown even for a setting out of
        // range: 6 becomes 7 & 3 = 3.
        const unsigned crosshairs = (m_config["Crosshairs"].ValueAs<unsigned>() + 1) & 3;
        m_config.Set("Crosshairs", int(crosshairs));
        static const char *const kShown[4] = { "Crosshairs disabled.", "Showing Player 1 crosshair only.",
                                               "Showing Player 2 crosshair only.", "Crosshairs enabled." };
        puts(kShown[crosshairs]);
      }
      else if (m_inputs.uiClearNVRAM->Pressed())
      {
        m_board.ClearNVRAM();
        puts("NVRAM cleared.");
      }
      else if (m_inputs.uiToggleFrameLimit->Pressed())
      {
        const bool throttle = !m_config["Throttle"].ValueAs<bool>();
        m_config.Set("Throttle", throttle);
        printf("Frame limiting: %s\n", throttle ? "On" : "Off");
      }
      else if (m_inputs.uiScreenShot->Pressed())
        m_host.WriteScreenshot();
      fflush(stdout);
      return Action::Continue;
    }

    // Sleeps for all but the last millisecond of the wait, then watches the
    // counter for the rest.
    void CRunLoop::LimitFrame()
    {
      // A paused game is held to the frame period even without throttling; it would otherwise
      // redraw the same frame as fast as it can.
      if (!m_paused && !m_config["Throttle"].ValueAs<bool>())
        return;
      uint64_t now = m_host.Counter();
      if (now < m_nextDeadline)
      {
        // With 1000000 ticks a second and 16666 to go, this is 16 - 1 = 15 ms. With under a
        // millisecond left, the unsigned result wraps and the cast turns it into -1, so there is
        // no delay.
        const int32_t remaining = int32_t((m_nextDeadline - now) * 1000 / m_frequency - 1);
        if (remaining > 0)
          m_host.Delay(uint32_t(remaining));
        while ((now = m_host.Counter()) < m_nextDeadline)
        {
        }
      }
      // Counted from now and not from the old deadline, so a late frame is not followed by a rush
      // of short ones. A period of 0 puts the deadline at now, so the next round does not wait.
      m_nextDeadline = now + m_framePeriod;
    }

    void CRunLoop::ShowFrameRate()
    {
      const uint64_t now = m_host.Counter();
      if (!m_config["ShowFrameRate"].ValueAs<bool>())
        return;
      ++m_fpsFrames;
      const uint64_t elapsed = now - m_lastFpsUpdate;
      // The rate is averaged over at least a second: 60 frames in 1.0 s show as 60.000. Frames
      // redrawn during a pause count too.
      if (elapsed < m_frequency)
        return;
      const float seconds = float(elapsed) / float(m_frequency);
      m_host.SetWindowTitle(Printf("%s - %1.3f FPS%s", m_baseTitle.c_str(), float(m_fpsFrames) / seconds,
                                         m_paused ? " (Paused)" : ""));
      m_lastFpsUpdate = now;
      m_fpsFrames = 0;
    }

    void CRunLoop::ExitSequence()
    {
      // The board's threads are paused before its NVRAM is saved, so that they do not change it
      // meanwhile.
      m_board.PauseThreads();
      SaveNVRAMFile(m_board);
      if (m_audioOpen)
        m_host.CloseAudio();
      m_audioOpen = false;
      DropRenderers();
      m_host.SetCrosshairOverlay(0, nullptr, nullptr);
    }

    Result CRunLoop::Run(ROMSet &romSet)
    {
      if (SetUp(romSet) != OK)
      {
        // Nothing is saved after a failed set-up.
        DropRenderers();
        if (m_audioOpen)
          m_host.CloseAudio();
        m_host.SetCrosshairOverlay(0, nullptr, nullptr);
        return FAIL;
      }

      Result result = OK;
      bool quit = false;
      while (!quit)
      {
        if (!m_paused)
          m_board.RunFrame();
        else
          m_board.RenderFrame();  // the last frame again

        const bool polled = m_inputs.Poll(&m_game, int(m_geometry.xOffset), int(m_geometry.yOffset),
                                          int(m_geometry.xRes), int(m_geometry.yRes));
        if (m_inputs.uiExit->Pressed())
          quit = true;
        else if (!polled)
          quit = true;  // the host asked to quit; no input was read this frame
        else if (ActOnUserInterface() == Action::Fail)
        {
          result = FAIL;
          quit = true;
        }

        LimitFrame();
        ShowFrameRate();
      }

      // Reached after a failed screen switch too, so the NVRAM is saved then as well.
      ExitSequence();
      return result;
    }
  }

  // The set's regions are cleared once the game is loaded, so a second run needs romSet filled
  // again. outputs may be null.
  Result RunEmulation(const Game &game, ROMSet &romSet, IEmulator &board, CInputs &inputs, COutputs *outputs,
                      Util::Config::Node &config, IRunHost &host)
  {
    CRunLoop loop(game, board, inputs, outputs, config, host);
    return loop.Run(romSet);
  }
}

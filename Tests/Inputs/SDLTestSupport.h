#ifndef INCLUDED_TESTS_INPUTS_SDLTESTSUPPORT_H
#define INCLUDED_TESTS_INPUTS_SDLTESTSUPPORT_H

// Support for the SDL back end's tests: SDL on its dummy video driver, virtual
// joysticks whose axes, buttons and hats a test sets, and a run-time
// configuration with the back end's force-feedback keys. A fixture derived
// from SDLBackEndTest attaches joysticks, then starts the back end; everything
// it attached or pushed is gone again after the test.

#include "Inputs/SDLInputSystem.h"
#include "Util/NewConfig.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace VelmoranteTest
{
  class SDLBackEndTest : public ::testing::Test
  {
  protected:
    // SDL's video is the front end's: the tests start it on the dummy driver
    // unless a derived suite chose another one (an X display).
    static void StartSDL(const char *videoDriver)
    {
      setenv("SDL_VIDEODRIVER", videoDriver, 0);
      ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    }

    void SetUp() override
    {
      if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        StartSDL("dummy");
      config.Set("SDLConstForceMax", std::string("100"));
      config.Set("SDLSelfCenterMax", std::string("100"));
      config.Set("SDLFrictionMax", std::string("100"));
      config.Set("SDLVibrateMax", std::string("100"));
      config.Set("SDLConstForceThreshold", std::string("30"));
    }

    void TearDown() override
    {
      system.reset();
      for (SDL_Joystick *j : m_handles)
        SDL_JoystickClose(j);
      m_handles.clear();
      for (SDL_JoystickID id : m_attached)
      {
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
        {
          if (SDL_JoystickGetDeviceInstanceID(i) == id)
          {
            SDL_JoystickDetachVirtual(i);
            break;
          }
        }
      }
      m_attached.clear();
      SDL_PumpEvents();
      SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    // A virtual joystick; the handle sets its state (applied at the next poll).
    SDL_Joystick *AttachJoystick(const char *name, int axes, int buttons, int hats)
    {
      SDL_VirtualJoystickDesc desc;
      std::memset(&desc, 0, sizeof(desc));
      desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
      desc.type = SDL_JOYSTICK_TYPE_WHEEL;
      desc.naxes = Uint16(axes);
      desc.nbuttons = Uint16(buttons);
      desc.nhats = Uint16(hats);
      desc.name = name;
      const int index = SDL_JoystickAttachVirtualEx(&desc);
      EXPECT_GE(index, 0) << SDL_GetError();
      if (index < 0)
        return nullptr;
      m_attached.push_back(SDL_JoystickGetDeviceInstanceID(index));
      SDL_Joystick *handle = SDL_JoystickOpen(index);
      EXPECT_NE(handle, nullptr) << SDL_GetError();
      if (handle != nullptr)
        m_handles.push_back(handle);
      return handle;
    }

    // Makes the back end and starts it through the base's Initialize.
    void Start(std::unique_ptr<ISDLHaptics> haptics = nullptr)
    {
      if (haptics)
        system = std::make_unique<CSDLInputSystem>(config, std::move(haptics));
      else
        system = std::make_unique<CSDLInputSystem>(config);
      ASSERT_TRUE(system->Initialize());
    }

    // The back end's number of the joystick of that name, -1 when none.
    int JoystickNumber(const char *name)
    {
      for (int j = 0; j < system->JoystickCount(); ++j)
      {
        if (std::strcmp(system->JoystickInfo(j)->name, name) == 0)
          return j;
      }
      return -1;
    }

    static bool Active(CInputSource *source)
    {
      bool on = false;
      return source != nullptr && source->ReadAsSwitch(on) && on;
    }

    Util::Config::Node config{ "Global" };
    std::unique_ptr<CSDLInputSystem> system;

  private:
    std::vector<SDL_JoystickID> m_attached;
    std::vector<SDL_Joystick *> m_handles;
  };
}

#endif

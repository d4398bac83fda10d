// The SDL back end's keyboard and mouse buttons on a private X display: key
// and button events sent to the game's window reach SDL's keyboard and mouse
// state, which the back end reads at every poll.

#include "Graphics/XvfbFixture.h"
#include "Inputs/SDLTestSupport.h"

#ifdef _WIN32
// The events are X events sent to SDL's X11 driver.
TEST(SDLInputSystemXTest, KeysReadThroughTheirScancodes) { GTEST_SKIP() << VelmoranteTest::kNoXOnWindows; }
// Without an X server this test has nothing to send events through, so it reports as skipped and
// not as passed.
TEST(SDLInputSystemXTest, EitherShiftKeyServesTheShiftMapping) { GTEST_SKIP() << VelmoranteTest::kNoXOnWindows; }
TEST(SDLInputSystemXTest, MouseButtonsReadFromTheButtonBits) { GTEST_SKIP() << VelmoranteTest::kNoXOnWindows; }
#else
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <string>

namespace
{
  // SetUp puts SDL on the private display and starts the back end with a window. SendKey and
  // SendButton build an X event through WindowEvent and post it with Send, and PollUntil then
  // polls the back end until its state shows the change.
  class SDLInputSystemXTest : public VelmoranteTest::SDLBackEndTest
  {
  protected:
    void SetUp() override
    {
      std::string display, error;
      // The skip leaves SetUp before the window and the back end exist. TearDown still runs, so it
      // has to cope with both being null.
      if (!VelmoranteTest::AcquireXvfbDisplay(640, 480, display, error))
        GTEST_SKIP() << "No X display for this test: " << error;
      // Both variables must be set before the base's SetUp, which may start SDL. The base sets
      // SDL_VIDEODRIVER without overwriting, so "x11" stands.
      setenv("DISPLAY", display.c_str(), 1);
      setenv("SDL_VIDEODRIVER", "x11", 1);
      SDLBackEndTest::SetUp();
      // The base leaves SDL alone when its video already runs, so a dummy driver started earlier
      // in the same process would still be in use here. A failed start gives a null name, which
      // stops the test here as well.
      ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
      // SDL drops a click that comes within moments of the window's focus
      // event; the scripted clicks follow the window's creation at once.
      SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");

      m_window = SDL_CreateWindow("input", 0, 0, 496, 384, SDL_WINDOW_SHOWN);
      ASSERT_NE(m_window, nullptr) << SDL_GetError();
      SDL_SysWMinfo info;
      // SDL_GetWindowWMInfo reads the version to learn which layout the caller was built with, so
      // it must be filled in first.
      SDL_VERSION(&info.version);
      ASSERT_TRUE(SDL_GetWindowWMInfo(m_window, &info)) << SDL_GetError();
      // This is SDL's own connection, borrowed and not opened here, so the fixture must not close
      // it.
      m_display = info.info.x11.display;
      m_xwindow = info.info.x11.window;
      Start();
    }

    void TearDown() override
    {
      // The base destroys the back end first, so it never outlives the window. SDL itself keeps
      // running for the next test.
      SDLBackEndTest::TearDown();
      if (m_window != nullptr)
        SDL_DestroyWindow(m_window);
    }

    // A key or button event at (10, 10) in the window, next in time.
    template <typename Event>
    Event WindowEvent(int type)
    {
      // Fields not set below stay zero. A zero state field means that no modifier and no button
      // was held before the event.
      Event ev = {};
      ev.type = type;
      ev.display = m_display;
      ev.window = m_xwindow;
      ev.root = DefaultRootWindow(m_display);
      // Each event gets a later time stamp than the one before, so a release never carries the
      // time of its press.
      ev.time = m_time++;
      ev.x = ev.y = 10;
      ev.x_root = ev.y_root = 10;
      ev.same_screen = True;
      return ev;
    }

    void Send(XEvent &event, long mask)
    {
      // The server delivers the event to clients that selected this mask on the window. With
      // propagation on, it tries the window's ancestors if none did.
      XSendEvent(m_display, m_xwindow, True, mask, &event);
      // XSync returns once the server has handled the request. False keeps the queued events; True
      // would throw away the very event just sent.
      XSync(m_display, False);
    }

    void SendKey(KeySym keysym, bool down)
    {
      XEvent event;
      event.xkey = WindowEvent<XKeyEvent>(down ? KeyPress : KeyRelease);
      event.xkey.keycode = XKeysymToKeycode(m_display, keysym);
      // XKeysymToKeycode gives 0 when no key carries the keysym. The assertion only leaves
      // SendKey, so the test goes on and its PollUntil then runs out of time.
      ASSERT_NE(event.xkey.keycode, 0) << "no key code for keysym " << keysym;
      Send(event, down ? KeyPressMask : KeyReleaseMask);
    }

    void SendButton(unsigned button, bool down)
    {
      XEvent event;
      event.xbutton = WindowEvent<XButtonEvent>(down ? ButtonPress : ButtonRelease);
      event.xbutton.button = button;
      Send(event, down ? ButtonPressMask : ButtonReleaseMask);
    }

    // Polls until the condition holds (events arrive from the server
    // asynchronously); false after a second without it.
    template <typename Condition>
    bool PollUntil(Condition condition)
    {
      for (int i = 0; i < 100; ++i)
      {
        // A failing Poll ends the wait at once. The condition is checked right after each poll, so
        // an event that has already arrived costs no delay.
        if (!system->Poll())
          return false;
        if (condition())
          return true;
        SDL_Delay(10);
      }
      return false;
    }

    SDL_Window *m_window = nullptr;
    Display *m_display = nullptr;
    Window m_xwindow = 0;
    // Zero is X's CurrentTime, so the count starts above it.
    Time m_time = 1000;
  };

  TEST_F(SDLInputSystemXTest, KeysReadThroughTheirScancodes)
  {
    struct Case
    {
      // Serves twice: as the name FindKeyByName looks up and, behind "KEY_", as the mapping to
      // parse.
      const char *keyName;
      KeySym keysym;
    };
    const Case cases[] = {
      { "A", XK_a },           { "QUOTE", XK_apostrophe }, { "BACKQUOTE", XK_grave }, { "DEL", XK_Delete },
      { "RETURN", XK_Return }, { "PGUP", XK_Prior },       { "F12", XK_F12 },         { "LEFTSHIFT", XK_Shift_L },
      { "RIGHTCTRL", XK_Control_R }, { "LEFTMETA", XK_Super_L }, { "KEYPADMINUS", XK_KP_Subtract },
    };
    for (const Case &c : cases)
    {
      const int key = system->FindKeyByName(c.keyName);
      ASSERT_GE(key, 0) << c.keyName;
      CInputSource *source = system->ParseSource((std::string("KEY_") + c.keyName).c_str(), false);
      ASSERT_NE(source, nullptr);
      SendKey(c.keysym, true);
      // Device -1 asks for any keyboard.
      EXPECT_TRUE(PollUntil([&] { return system->KeyDown(-1, key); })) << c.keyName;
      EXPECT_TRUE(Active(source)) << c.keyName;
      // No poll comes in between, so the state is still that of the press. Exactly one key may be
      // down, which also shows that the previous case's release has arrived.
      for (int other = 0; other < CSDLInputSystem::NumKeys; ++other)
        EXPECT_EQ(system->KeyDown(-1, other), other == key) << c.keyName << " and " << system->KeyNameOf(other);
      // The key must be up again before the next case, whose sweep over all keys would otherwise
      // find two down.
      SendKey(c.keysym, false);
      EXPECT_TRUE(PollUntil([&] { return !system->KeyDown(-1, key); })) << c.keyName;
      EXPECT_FALSE(Active(source));
    }
  }

  TEST_F(SDLInputSystemXTest, EitherShiftKeyServesTheShiftMapping)
  {
    // Held like an input holds its source: the combination is the caller's.
    CInputSource *shift = system->ParseSource("KEY_SHIFT", false);
    ASSERT_NE(shift, nullptr);
    // The empty source is a result distinct from null, so both are ruled out before the source is
    // held.
    ASSERT_NE(shift, system->GetEmptySource());
    shift->Acquire();
    // The deleter calls Release and does not delete. It also runs when an assertion leaves the
    // test early, and always before TearDown destroys the back end.
    std::unique_ptr<CInputSource, void (*)(CInputSource *)> hold(shift, [](CInputSource *s) { s->Release(); });
    const int right = system->FindKeyByName("RIGHTSHIFT");
    // Only the right key is ever pressed here, so the mapping cannot turn on through the left one.
    SendKey(XK_Shift_R, true);
    ASSERT_TRUE(PollUntil([&] { return system->KeyDown(-1, right); }));
    EXPECT_TRUE(Active(shift));
    SendKey(XK_Shift_R, false);
    ASSERT_TRUE(PollUntil([&] { return !system->KeyDown(-1, right); }));
    EXPECT_FALSE(Active(shift));
  }

  TEST_F(SDLInputSystemXTest, MouseButtonsReadFromTheButtonBits)
  {
    struct Case
    {
      // X counts buttons from 1 and the back end from 0, so Button3 is expected as button 2.
      unsigned xButton;
      int button;
      const char *mapping;
    };
    const Case cases[] = {
      { Button1, 0, "MOUSE_LEFT_BUTTON" },
      { Button2, 1, "MOUSE_MIDDLE_BUTTON" },
      { Button3, 2, "MOUSE_RIGHT_BUTTON" },
    };
    for (const Case &c : cases)
    {
      CInputSource *source = system->ParseSource(c.mapping, false);
      SendButton(c.xButton, true);
      EXPECT_TRUE(PollUntil([&] { return system->MouseButtonDown(-1, c.button); })) << c.mapping;
      // The source is not checked for null before this. Active answers false for null, so a failed
      // parse fails the expectation and does not crash.
      EXPECT_TRUE(Active(source)) << c.mapping;
      for (int other = 0; other < NUM_MOUSE_BUTTONS; ++other)
        EXPECT_EQ(system->MouseButtonDown(-1, other), other == c.button) << c.mapping;
      // One past the last button must read as up even while a real button is held.
      EXPECT_FALSE(system->MouseButtonDown(-1, NUM_MOUSE_BUTTONS));
      SendButton(c.xButton, false);
      EXPECT_TRUE(PollUntil([&] { return !system->MouseButtonDown(-1, c.button); })) << c.mapping;
      EXPECT_FALSE(Active(source));
    }
  }
}
#endif

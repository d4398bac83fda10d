// The private X server helper itself.

#include "XvfbFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#ifdef _WIN32
TEST(XvfbServer, StartsOnAFreeDisplayOfTheGivenSizeAndStops)
{
  GTEST_SKIP() << VelmoranteTest::kNoXOnWindows;
}

TEST(XvfbServer, MissingServerProgramIsAReasonNotACrash)
{
  GTEST_SKIP() << VelmoranteTest::kNoXOnWindows;
}
#else
#include <X11/Xlib.h>

using VelmoranteTest::CXvfbServer;

TEST(XvfbServer, StartsOnAFreeDisplayOfTheGivenSizeAndStops)
{
  CXvfbServer first(640, 480), second(320, 200);
  std::string error;
  if (!first.Start(error))
    GTEST_SKIP() << "No X display for this test: " << error;
  ASSERT_TRUE(second.Start(error)) << error;
  EXPECT_NE(first.Display(), second.Display()) << "each server picks its own display number";

  Display *display = XOpenDisplay(second.Display().c_str());
  ASSERT_NE(nullptr, display);
  EXPECT_EQ(320, DisplayWidth(display, DefaultScreen(display)));
  EXPECT_EQ(200, DisplayHeight(display, DefaultScreen(display)));
  XCloseDisplay(display);

  // Whether the display number answers afterwards is not checked: a server
  // of a test running in parallel may take the freed number at once.
  second.Stop();
  EXPECT_EQ("", second.Display());
}

TEST(XvfbServer, MissingServerProgramIsAReasonNotACrash)
{
  const char *path = std::getenv("PATH");
  const std::string saved = path ? path : "";
  setenv("PATH", "/nonexistent", 1);
  CXvfbServer server(640, 480);
  std::string error;
  const bool started = server.Start(error);
  setenv("PATH", saved.c_str(), 1);
  EXPECT_FALSE(started);
  EXPECT_EQ("Xvfb is not installed (could not run 'Xvfb')", error);
}
#endif

/*
 * Keeps the window, its GL context, the configuration and the overlay as state shared by all
 * functions here. SetGLScreenConfig has to come before CreateGLScreen for VSync to take effect,
 * since the flag is read only there. CreateGLScreen builds window, context and GL entry points in
 * that order and ends in ResizeGLScreen, which works out the frame area and writes it back to the
 * caller. After that PresentFrame ends each frame, until DestroyGLScreen drops context and window.
 */
#include "Graphics/Window.h"

#include "Util/Logger.h"
#include "Util/NewConfig.h"

#include <GL/glew.h>

#include <cstdio>
#include <string>
#include <utility>

namespace
{
  // Proportions of the board's native 496 x 384 picture.
  constexpr float kAspect = 1.2916666f;

  // Non-null also after a CreateGLScreen that failed past the window's creation; another attempt
  // is then refused until DestroyGLScreen has run.
  SDL_Window *s_window = nullptr;
  SDL_GLContext s_context = nullptr;
  // Borrowed, not owned: it is read again at each resize, so it must outlive the last one.
  const Util::Config::Node *s_config = nullptr;
  std::function<void()> s_overlay;

  // True when the run-time configuration gives the key a value that is true.
  bool ConfigFlag(const char *key)
  {
    if (s_config == nullptr)
      return false;
    const Util::Config::Node *node = s_config->FindPath(key);
    return node != nullptr && node->HasValue() && node->ValueAs<bool>();
  }

  // An OpenGL string; empty when the driver has none.
  const char *GLText(GLenum name)
  {
    const GLubyte *text = glGetString(name);
    return text ? reinterpret_cast<const char *>(text) : "";
  }

  GLint GLInteger(GLenum name)
  {
    // GL leaves the variable alone when it does not know the name, so an unsupported query reads
    // as 0.
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
  }
}

void SetGLScreenConfig(const Util::Config::Node *config)
{
  s_config = config;
}

Result CreateGLScreen(bool coreProfile, bool quadRendering, const std::string &title,
                      unsigned &xOffset, unsigned &yOffset, unsigned &xRes, unsigned &yRes,
                      unsigned &totalXRes, unsigned &totalYRes)
{
  if (s_window != nullptr)
    return ErrorLog("Internal error: CreateGLScreen() called more than once");

  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    return ErrorLog("Unable to initialize SDL video subsystem: %s\n", SDL_GetError());

  // Attributes persist in the host library: start from its defaults so that
  // only what is asked for here is requested.
  SDL_GL_ResetAttributes();
  // The attributes must be set before the window is created, because SDL chooses the window's
  // pixel format from them.
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  if (coreProfile)
  {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, quadRendering ? 5 : 1);
  }

  s_window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              int(xRes), int(yRes), SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
  if (s_window == nullptr)
    return ErrorLog("Unable to create an OpenGL display: %s\n", SDL_GetError());

  s_context = SDL_GL_CreateContext(s_window);
  if (s_context == nullptr)
    return ErrorLog("Unable to create OpenGL context: %s\n", SDL_GetError());

  // Hosts without swap control (virtual displays...) refuse the request; the
  // picture is then simply not synchronised.
  SDL_GL_SetSwapInterval(ConfigFlag("VSync") ? 1 : 0);

  // glewInit looks the entry points up through the current context, so the context has to be
  // current first.
  SDL_GL_MakeCurrent(s_window, s_context);
  const GLenum err = glewInit();
  if (err != GLEW_OK)
    return ErrorLog("OpenGL initialization failed: %s\n", reinterpret_cast<const char *>(glewGetErrorString(err)));

  std::printf("GPU info: %s ", GLText(GL_VERSION));
  // Contexts older than profiles do not know this query; the value is then 0 and neither profile
  // text is printed.
  const GLint profile = GLInteger(GL_CONTEXT_PROFILE_MASK);
  if (profile & GL_CONTEXT_CORE_PROFILE_BIT)
    std::printf("(core profile)");
  if (profile & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT)
    std::printf("(compatability profile)");
  std::printf("\n\n");

  return ResizeGLScreen(xOffset, yOffset, xRes, yRes, totalXRes, totalYRes, false);
}

Result ResizeGLScreen(unsigned &xOffset, unsigned &yOffset, unsigned &xRes, unsigned &yRes,
                      unsigned &totalXRes, unsigned &totalYRes, bool keepAspect)
{
  int windowWidth = 0;
  int windowHeight = 0;
  if (s_window != nullptr)
    SDL_GetWindowSize(s_window, &windowWidth, &windowHeight);
  // Without a window both totals are 0, and the centring in the window below adds nothing.
  totalXRes = unsigned(windowWidth);
  totalYRes = unsigned(windowHeight);

  float w = float(xRes);
  float h = float(yRes);
  if (keepAspect)
  {
    // Shrinks only the side that is too long. For 1920 x 1080, 1920 / 1.2916666 is about 1486,
    // more than 1080, so the width becomes 1.2916666 * 1080, about 1395, and the height stays.
    if (w / kAspect > h)
      w = kAspect * h;
    else if (w < kAspect * h)
      h = w / kAspect;
  }

  // Two centrings add up: the frame area in the requested size, then the requested size in a
  // larger window. With 1395 x 1080 in a requested 1920 x 1080, x starts at 525 / 2 = 262; a 2560
  // x 1440 window adds 320 to x and 180 to y, giving 582 and 180.
  xOffset = (xRes - unsigned(w)) >> 1;
  yOffset = (yRes - unsigned(h)) >> 1;
  if (totalXRes > xRes)
    xOffset += (totalXRes - xRes) / 2;
  if (totalYRes > yRes)
    yOffset += (totalYRes - yRes) / 2;

  if (s_context != nullptr)
  {
    // xRes and yRes still hold the requested size here; they are replaced by the frame area's size
    // only after the clears.
    glViewport(0, 0, GLsizei(xRes), GLsizei(yRes));
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepth(1.0);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    // The scissor rectangle of an earlier size would keep the clears from
    // reaching the whole window.
    glDisable(GL_SCISSOR_TEST);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SDL_GL_SwapWindow(s_window);
    // The swap brought the other buffer of the pair to the back, and it may still hold an old
    // picture, so it is cleared as well.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SDL_GL_SwapWindow(s_window);
  }

  xRes = unsigned(w);
  yRes = unsigned(h);

  // Two rows of the native 384-line picture, scaled and rounded.
  const int margin = int(h / 384.0f * 2.0f + 0.5f);
  // For a frame height of 1080 the margin is 1080 / 384 * 2 + 0.5 = 6.125, cut to 6 pixels. It is
  // taken from the height alone and used for the sides too.
  int x, y, width, height;
  if (ConfigFlag("WideScreen"))
  {
    // Wide screen opens the full window width and trims only the lower and upper edges; the
    // offsets of the frame area play no part.
    x = 0;
    y = margin;
    width = int(totalXRes);
    height = int(totalYRes) - 2 * margin;
  }
  else
  {
    x = int(xOffset) + margin;
    y = int(yOffset) + margin;
    width = int(xRes) - 2 * margin;
    height = int(yRes) - 2 * margin;
  }
  if (s_context != nullptr)
  {
    glEnable(GL_SCISSOR_TEST);
    // A frame area smaller than the margins leaves nothing to draw.
    glScissor(x, y, width < 0 ? 0 : width, height < 0 ? 0 : height);
  }
  return OK;
}

// Without createWindow a context must already be current, as the values are asked from GL
// directly. A window created here stays open until DestroyGLScreen.
void ReportGLInfo(bool createWindow, bool toLog)
{
  if (createWindow)
  {
    unsigned xOffset = 0, yOffset = 0, xRes = 496, yRes = 384, totalXRes = 0, totalYRes = 0;
    if (CreateGLScreen(false, false, "Velmorante - Querying OpenGL Information...",
                       xOffset, yOffset, xRes, yRes, totalXRes, totalYRes) != OK)
    {
      ErrorLog("Unable to query OpenGL.\n");
      return;
    }
  }

  // The same lines go to the log or to standard output.
  const std::string lines[] = {
    std::string("  Vendor                   : ") + GLText(GL_VENDOR),
    std::string("  Renderer                 : ") + GLText(GL_RENDERER),
    std::string("  Version                  : ") + GLText(GL_VERSION),
    std::string("  Shading Language Version : ") + GLText(GL_SHADING_LANGUAGE_VERSION),
    "  Maximum Vertex Array Size: " + std::to_string(GLInteger(GL_MAX_ELEMENTS_VERTICES)) + " vertices",
    "  Maximum Texture Size     : " + std::to_string(GLInteger(GL_MAX_TEXTURE_SIZE)) + " texels",
    "  Maximum Vertex Attributes: " + std::to_string(GLInteger(GL_MAX_VERTEX_ATTRIBS)),
    "  Maximum Vertex Uniforms  : " + std::to_string(GLInteger(GL_MAX_VERTEX_UNIFORM_COMPONENTS)),
    "  Maximum Texture Img Units: " + std::to_string(GLInteger(GL_MAX_TEXTURE_IMAGE_UNITS)),
  };

  if (toLog)
  {
    InfoLog("OpenGL information:");
    // The line is passed as an argument, not as the format, so a percent sign in a driver string
    // is printed as it is.
    for (const std::string &line : lines)
      InfoLog("%s", line.c_str());
    InfoLog("%s", "");
  }
  else
  {
    std::printf("OpenGL information:\n\n");
    for (const std::string &line : lines)
      std::printf("%s\n", line.c_str());
    std::printf("\n");
  }
}

bool PrepareFrameDisplay()
{
  return true;
}

void PresentFrame()
{
  // Calling an empty std::function throws, hence the test. The overlay has to run before the swap
  // to be part of the picture that is shown.
  if (s_overlay)
    s_overlay();
  SDL_GL_SwapWindow(s_window);
}

void SetFrameOverlay(std::function<void()> overlay)
{
  s_overlay = std::move(overlay);
}

SDL_Window *GetGLWindow()
{
  return s_window;
}

void DestroyGLScreen()
{
  // The context goes before the window it was created for. Clearing both pointers makes a repeated
  // call harmless and lets CreateGLScreen run again.
  if (s_context != nullptr)
  {
    SDL_GL_DeleteContext(s_context);
    s_context = nullptr;
  }
  if (s_window != nullptr)
  {
    SDL_DestroyWindow(s_window);
    s_window = nullptr;
  }
}

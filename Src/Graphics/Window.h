#ifndef INCLUDED_GRAPHICS_WINDOW_H
#define INCLUDED_GRAPHICS_WINDOW_H

// The program's one window with its OpenGL context, the display geometry that
// every renderer uses, and the two frame presentation hooks that the board
// calls around the drawing of a frame. Main thread only.
//
// Display geometry: x and y offset of the frame area inside the window, x and
// y resolution of the frame area, total x and y resolution (the window's size).
// The caller sets x and y resolution to the requested size before calling
// CreateGLScreen or ResizeGLScreen, which replace them with the frame area's.

#include "Util/Result.h"

#include <SDL.h>

#include <functional>
#include <string>

namespace Util { namespace Config { class Node; } }

// The run-time configuration whose "VSync" (CreateGLScreen) and "WideScreen"
// (ResizeGLScreen) are read; installed by the front end, which keeps it alive.
// Without one both keys count as unset.
void SetGLScreenConfig(const Util::Config::Node *config);

// Creates the window and its context: a core-profile context of version 4.1
// (4.5 with quadRendering) when coreProfile is set, else the host's default
// (compatibility) context. Then sizes the frame area without keeping the
// aspect ratio.
Result CreateGLScreen(bool coreProfile, bool quadRendering, const std::string &title,
                      unsigned &xOffset, unsigned &yOffset, unsigned &xRes, unsigned &yRes,
                      unsigned &totalXRes, unsigned &totalYRes);

// Fits a frame area of 496:384 proportions (with keepAspect) into the
// requested size inside the window, clears both buffers and sets the scissor
// rectangle. Cannot fail.
Result ResizeGLScreen(unsigned &xOffset, unsigned &yOffset, unsigned &xRes, unsigned &yRes,
                      unsigned &totalXRes, unsigned &totalYRes, bool keepAspect);

// Prints the OpenGL driver's information to the log (toLog) or standard
// output, creating a window for it first when asked.
void ReportGLInfo(bool createWindow, bool toLog);

// True when the board may draw the frame now.
bool PrepareFrameDisplay();

// Called after the frame's drawing: draws the overlay, if any, and swaps the
// window's buffers.
void PresentFrame();

// What PresentFrame draws over the finished picture before the swap: the front
// end installs the crosshair overlay's update for games that show crosshairs
// and an empty function otherwise.
void SetFrameOverlay(std::function<void()> overlay);

// The window, or null before CreateGLScreen.
SDL_Window *GetGLWindow();

// Deletes the context and destroys the window, when they exist (tear-down).
void DestroyGLScreen();

#endif

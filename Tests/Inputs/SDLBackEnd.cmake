# The SDL input back end on SDL's dummy video driver with virtual joysticks,
# its force feedback against a recording haptic device.
velmorante_add_test(inputs_sdl_tests
  SOURCES
    SDLForceFeedbackTest.cpp
    SDLInputSystemTest.cpp
  LIBS inputs)

# Keyboard and mouse buttons through SDL's X11 driver on a private X display.
find_package(X11 REQUIRED)
velmorante_add_test(inputs_sdl_x11_tests
  SOURCES SDLInputSystemXTest.cpp
  LIBS inputs X11::X11)

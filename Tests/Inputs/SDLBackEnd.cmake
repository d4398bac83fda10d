# The SDL input back end on SDL's dummy video driver with virtual joysticks,
# its force feedback against a recording haptic device.
velmorante_add_test(inputs_sdl_tests
  SOURCES
    SDLForceFeedbackTest.cpp
    SDLInputSystemTest.cpp
  LIBS inputs)

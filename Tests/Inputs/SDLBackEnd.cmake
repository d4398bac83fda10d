# The SDL input back end on SDL's dummy video driver with virtual joysticks,
# its force feedback against a recording haptic device.
velmorante_add_test(inputs_sdl_tests
  SOURCES
    SDLForceFeedbackTest.cpp
    SDLInputSystemTest.cpp
  LIBS inputs)

# Keyboard and mouse buttons through SDL's X11 driver on a private X display.
# SDL's X11 start-up keeps a desktop bus connection for the life of the
# process: the sanitizer build is told to pass over it.
velmorante_add_test(inputs_sdl_x11_tests
  SOURCES SDLInputSystemXTest.cpp
  LIBS inputs X11::X11)
set(sdl_x11_properties ${CMAKE_CURRENT_BINARY_DIR}/inputs_sdl_x11_tests_properties.cmake)
file(WRITE ${sdl_x11_properties}
  "if(inputs_sdl_x11_tests_TESTS)\n"
  "  set_tests_properties(\${inputs_sdl_x11_tests_TESTS} PROPERTIES\n"
  "    ENVIRONMENT \"LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/Tests/Graphics/gl-lsan.supp:print_suppressions=0\")\n"
  "endif()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${sdl_x11_properties})

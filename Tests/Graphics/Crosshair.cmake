# Where the crosshairs aim (no GL), then the overlay drawn on a private X
# display in both kinds of context.
include(${CMAKE_CURRENT_LIST_DIR}/GLTestSupport.cmake)
velmorante_add_test(crosshair_aim_tests
  SOURCES CrosshairAimTest.cpp
  LIBS graphics inputs)
velmorante_add_test(crosshair_gl_tests
  SOURCES CrosshairGLTest.cpp
  LIBS graphics inputs)
velmorante_gl_tests(crosshair_gl_tests)

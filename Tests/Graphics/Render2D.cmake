# The tile layers drawn on the CPU (no GL).
velmorante_add_test(render2d_layer_tests
  SOURCES Render2DLayersTest.cpp
  LIBS graphics)

# The renderer's textures, program and drawing on a private X display.
include(${CMAKE_CURRENT_LIST_DIR}/GLTestSupport.cmake)
velmorante_add_test(render2d_gl_tests
  SOURCES Render2DGLTest.cpp
  LIBS graphics)
velmorante_gl_tests(render2d_gl_tests)

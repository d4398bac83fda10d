include(${CMAKE_CURRENT_LIST_DIR}/GLTestSupport.cmake)

# Shader source loading where no GL context is needed.
velmorante_add_test(graphics_shader_source_tests
  SOURCES ShaderSourceTest.cpp
  LIBS graphics)

# Window, context, GL helpers and shader building on a private X display.
velmorante_add_test(graphics_gl_tests
  SOURCES
    GLHelpersTest.cpp
    ShaderLoaderGLTest.cpp
    WindowTest.cpp
    XvfbFixtureTest.cpp
  LIBS graphics X11::X11)
velmorante_gl_tests(graphics_gl_tests)

# The new 3D renderer's tests that need no GL context.
velmorante_add_test(new3d_tests
  SOURCES
    New3D/ModelConverterTest.cpp
    New3D/SceneWalkTest.cpp
  LIBS graphics)

# The parts that draw, on a private X display with a 4.1 or 4.5 core context.
include(${CMAKE_CURRENT_LIST_DIR}/GLTestSupport.cmake)
velmorante_add_test(new3d_gl_tests
  SOURCES
    New3D/R3DShaderGLTest.cpp
    New3D/R3DFrameBuffersGLTest.cpp
    New3D/New3DGLTest.cpp
    New3D/QuadCoverageGLTest.cpp
  LIBS graphics)
velmorante_gl_tests(new3d_gl_tests)

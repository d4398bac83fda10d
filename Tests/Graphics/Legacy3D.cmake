include(${CMAKE_CURRENT_LIST_DIR}/GLTestSupport.cmake)

# The legacy 3D renderer's parts that need no GL context.
velmorante_add_test(legacy3d_tests
  SOURCES
    Legacy3D/Legacy3DTest.cpp
    Legacy3D/ModelCacheTest.cpp
    Legacy3D/SceneWalkTest.cpp
    Legacy3D/TexturesTest.cpp
  LIBS graphics)

# The legacy 3D renderer on a compatibility context of a private X display.
velmorante_add_test(legacy3d_gl_tests
  SOURCES
    Legacy3D/Legacy3DGLTest.cpp
    Legacy3D/ShadersGLTest.cpp
  LIBS graphics)
velmorante_gl_tests(legacy3d_gl_tests)

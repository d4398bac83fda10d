# The new 3D renderer's tests that need no GL context.
velmorante_add_test(new3d_tests
  SOURCES
    New3D/ModelConverterTest.cpp
    New3D/SceneWalkTest.cpp
  LIBS graphics)

velmorante_add_test(scene_data_tests
  SOURCES
    Real3DFormat/SceneFormatTest.cpp
    Real3DFormat/SceneDecodeTest.cpp
    Real3DFormat/ModelFormatTest.cpp
    Real3DFormat/TexelFormatTest.cpp
    Real3DFormat/SceneFuzzTest.cpp
    Math/MathTest.cpp
  LIBS graphics)

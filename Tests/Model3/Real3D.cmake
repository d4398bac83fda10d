# The Real3D device against the recording fake renderer and fake bus.
velmorante_add_test(real3d_tests
  SOURCES
    Real3DDeviceTest.cpp
    Real3DRegistersTest.cpp
    Real3DTextureTest.cpp
    Real3DStateTest.cpp
    Real3DFuzzTest.cpp
  LIBS model3)

# Its own program: it replaces the non-throwing operator new.
velmorante_add_test(real3d_alloc_tests
  SOURCES Real3DAllocTest.cpp
  LIBS model3)

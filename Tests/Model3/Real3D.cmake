# The Real3D device against the recording fake renderer and fake bus.
velmorante_add_test(real3d_tests
  SOURCES
    Real3DDeviceTest.cpp
  LIBS model3)

# The JTAG port against a Real3D device set up as the board sets it up.
velmorante_add_test(jtag_tests
  SOURCES JTAGTest.cpp
  LIBS model3)

# The tile generator against a recording 2D renderer.
velmorante_add_test(tilegen_tests
  SOURCES TileGenTest.cpp
  LIBS model3)

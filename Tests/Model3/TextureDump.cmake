velmorante_add_test(texture_dump_tests
  SOURCES TextureDumpTest.cpp
  LIBS model3)

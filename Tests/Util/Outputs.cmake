# Cabinet outputs base class.
velmorante_add_test(outputs_tests
  SOURCES OutputsTest.cpp
  LIBS util Threads::Threads)

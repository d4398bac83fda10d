velmorante_add_test(util_tests
  SOURCES
    BusInterfaceTest.cpp
    ConfigFilesTest.cpp
    ConfigTreeTest.cpp
    DataFolderTest.cpp
    FormatTest.cpp
    LoggerTest.cpp
    StateFileTest.cpp
  LIBS util)

velmorante_add_test(util_tests
  SOURCES
    AtomicFileReplaceTest.cpp
    AtomicFileTest.cpp
    BitRegisterTest.cpp
    BusInterfaceTest.cpp
    ConfigFilesTest.cpp
    ConfigTreeTest.cpp
    DataFolderTest.cpp
    DirtyPagesTest.cpp
    FormatTest.cpp
    LoggerTest.cpp
    StateBlockTest.cpp
    StateFileTest.cpp
    ThreadTest.cpp
  LIBS util)

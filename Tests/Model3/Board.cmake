# The board object on the real PowerPC core and devices, against recording
# renderers and outputs. Programs in Board/Programs/ are assembled with the
# PowerPC binutils and run from the board's CROM; the tests that need them
# skip when the tools are missing.
velmorante_add_test(board_tests
  SOURCES
    Board/BoardLoadTest.cpp
    Board/BoardMemoryTest.cpp
    Board/BoardFrameTest.cpp
    Board/BoardStateTest.cpp
    Board/BoardInputsTest.cpp
    Board/BoardDaughterTest.cpp
    Board/BoardThreadTest.cpp
  LIBS model3)

velmorante_add_ppc_programs(board_tests
  SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/Board/Programs
  OUTPUT_DIR ${CMAKE_CURRENT_BINARY_DIR}/BoardPrograms
  TEXT 0xFFF00000
  DEFINE BOARD_TEST_PROGRAM_DIR
  PROGRAMS frame memmap jtag)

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

find_program(PPC_AS powerpc-linux-gnu-as)
find_program(PPC_LD powerpc-linux-gnu-ld)
find_program(PPC_OBJCOPY powerpc-linux-gnu-objcopy)
if(PPC_AS AND PPC_LD AND PPC_OBJCOPY)
  set(board_program_dir ${CMAKE_CURRENT_BINARY_DIR}/BoardPrograms)
  set(board_program_bins)
  foreach(program frame memmap)
    set(src ${CMAKE_CURRENT_SOURCE_DIR}/Board/Programs/${program}.s)
    set(bin ${board_program_dir}/${program}.bin)
    add_custom_command(OUTPUT ${bin}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${board_program_dir}
      COMMAND ${PPC_AS} -a32 -mbig -mregnames -many -o ${board_program_dir}/${program}.o ${src}
      COMMAND ${PPC_LD} -Ttext=0xFFF00000 -o ${board_program_dir}/${program}.elf ${board_program_dir}/${program}.o
      COMMAND ${PPC_OBJCOPY} -O binary ${board_program_dir}/${program}.elf ${bin}
      DEPENDS ${src}
      COMMENT "Assembling board test program ${program}")
    list(APPEND board_program_bins ${bin})
  endforeach()
  add_custom_target(board_test_programs DEPENDS ${board_program_bins})
  add_dependencies(board_tests board_test_programs)
  target_compile_definitions(board_tests PRIVATE BOARD_TEST_PROGRAM_DIR="${board_program_dir}")
else()
  message(STATUS "PowerPC binutils not found: the board's program tests will be skipped")
endif()

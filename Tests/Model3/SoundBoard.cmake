# Sound board tests: memory map, frame, interrupts, MIDI and save states,
# against the real 68000 core and SCSP chips and a recording host audio
# output. Programs in SoundBoardPrograms/ are assembled with the m68k
# binutils when they are installed; the tests that need them skip otherwise.
velmorante_add_test(soundboard_tests
  SOURCES
    SoundBoardFakeAudio.cpp
    SoundBoardMemoryTest.cpp
    SoundBoardFrameTest.cpp
    SoundBoardStateTest.cpp
    SoundBoardProgramTest.cpp
  LIBS model3)

if(VELMORANTE_M68K_TOOLS)
  set(soundboard_program_dir ${CMAKE_CURRENT_BINARY_DIR}/SoundBoardPrograms)
  velmorante_assemble(CPU m68k SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/SoundBoardPrograms/sound.s
    OUTPUT ${soundboard_program_dir}/sound.bin TEXT 0x600000 COMMENT "Assembling sound board test program sound")
  add_custom_target(soundboard_test_programs DEPENDS ${soundboard_program_dir}/sound.bin)
  add_dependencies(soundboard_tests soundboard_test_programs)
  target_compile_definitions(soundboard_tests PRIVATE SOUNDBOARD_TEST_PROGRAM_DIR="${soundboard_program_dir}")
else()
  message(STATUS "m68k binutils not found: the assembled sound board program tests will be skipped")
endif()

# Digital Sound Board tests: the two boards against a recording frame decoder
# in the MPEG player, the real decoder on a fixture, and both boards on the
# sound board. Their programs in DSBPrograms/ are assembled with z80asm and
# the m68k binutils when installed.
velmorante_add_test(dsb_tests
  SOURCES
    SoundBoardFakeAudio.cpp
    DSB1Test.cpp
    DSB2Test.cpp
    DSBSoundBoardTest.cpp
  LIBS model3)

set(dsb_program_dir ${CMAKE_CURRENT_BINARY_DIR}/DSBPrograms)
set(dsb_program_bins)
find_program(Z80ASM z80asm)
if(Z80ASM)
  set(src ${CMAKE_CURRENT_SOURCE_DIR}/DSBPrograms/dsb1.asm)
  add_custom_command(OUTPUT ${dsb_program_dir}/dsb1.bin
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dsb_program_dir}
    COMMAND ${Z80ASM} -o ${dsb_program_dir}/dsb1.bin ${src}
    DEPENDS ${src}
    COMMENT "Assembling DSB1 test program")
  list(APPEND dsb_program_bins ${dsb_program_dir}/dsb1.bin)
else()
  message(STATUS "z80asm not found: the assembled DSB1 program tests will be skipped")
endif()
if(VELMORANTE_M68K_TOOLS)
  velmorante_assemble(CPU m68k SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/DSBPrograms/dsb2.s
    OUTPUT ${dsb_program_dir}/dsb2.bin TEXT 0 COMMENT "Assembling DSB2 test program")
  list(APPEND dsb_program_bins ${dsb_program_dir}/dsb2.bin)
endif()
if(dsb_program_bins)
  add_custom_target(dsb_test_programs DEPENDS ${dsb_program_bins})
  add_dependencies(dsb_tests dsb_test_programs)
  target_compile_definitions(dsb_tests PRIVATE DSB_TEST_PROGRAM_DIR="${dsb_program_dir}")
endif()

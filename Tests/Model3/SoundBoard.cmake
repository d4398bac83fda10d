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

find_program(M68K_AS m68k-linux-gnu-as)
find_program(M68K_LD m68k-linux-gnu-ld)
find_program(M68K_OBJCOPY m68k-linux-gnu-objcopy)
if(M68K_AS AND M68K_LD AND M68K_OBJCOPY)
  set(soundboard_program_dir ${CMAKE_CURRENT_BINARY_DIR}/SoundBoardPrograms)
  set(soundboard_program_bins)
  foreach(program sound)
    set(src ${CMAKE_CURRENT_SOURCE_DIR}/SoundBoardPrograms/${program}.s)
    set(bin ${soundboard_program_dir}/${program}.bin)
    add_custom_command(OUTPUT ${bin}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${soundboard_program_dir}
      COMMAND ${M68K_AS} -m68000 -o ${soundboard_program_dir}/${program}.o ${src}
      COMMAND ${M68K_LD} -Ttext=0x600000 -o ${soundboard_program_dir}/${program}.elf ${soundboard_program_dir}/${program}.o
      COMMAND ${M68K_OBJCOPY} -O binary ${soundboard_program_dir}/${program}.elf ${bin}
      DEPENDS ${src}
      COMMENT "Assembling sound board test program ${program}")
    list(APPEND soundboard_program_bins ${bin})
  endforeach()
  add_custom_target(soundboard_test_programs DEPENDS ${soundboard_program_bins})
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
if(M68K_AS AND M68K_LD AND M68K_OBJCOPY)
  set(src ${CMAKE_CURRENT_SOURCE_DIR}/DSBPrograms/dsb2.s)
  add_custom_command(OUTPUT ${dsb_program_dir}/dsb2.bin
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dsb_program_dir}
    COMMAND ${M68K_AS} -m68000 -o ${dsb_program_dir}/dsb2.o ${src}
    COMMAND ${M68K_LD} -Ttext=0 -o ${dsb_program_dir}/dsb2.elf ${dsb_program_dir}/dsb2.o
    COMMAND ${M68K_OBJCOPY} -O binary ${dsb_program_dir}/dsb2.elf ${dsb_program_dir}/dsb2.bin
    DEPENDS ${src}
    COMMENT "Assembling DSB2 test program")
  list(APPEND dsb_program_bins ${dsb_program_dir}/dsb2.bin)
endif()
if(dsb_program_bins)
  add_custom_target(dsb_test_programs DEPENDS ${dsb_program_bins})
  add_dependencies(dsb_tests dsb_test_programs)
  target_compile_definitions(dsb_tests PRIVATE DSB_TEST_PROGRAM_DIR="${dsb_program_dir}")
endif()

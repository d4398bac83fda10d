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

# Assembling the board's own programs (test programs and the demo game) with
# Debian's cross binutils, and packing files into a ZIP archive, at build time.
#
# VELMORANTE_PPC_TOOLS and VELMORANTE_M68K_TOOLS are true when the PowerPC and
# the m68k binutils were found; without them nothing is assembled and the
# callers skip what needs the programs.

find_program(VELMORANTE_PPC_AS powerpc-linux-gnu-as)
find_program(VELMORANTE_PPC_LD powerpc-linux-gnu-ld)
find_program(VELMORANTE_PPC_OBJCOPY powerpc-linux-gnu-objcopy)
find_program(VELMORANTE_M68K_AS m68k-linux-gnu-as)
find_program(VELMORANTE_M68K_LD m68k-linux-gnu-ld)
find_program(VELMORANTE_M68K_OBJCOPY m68k-linux-gnu-objcopy)

if(VELMORANTE_PPC_AS AND VELMORANTE_PPC_LD AND VELMORANTE_PPC_OBJCOPY)
  set(VELMORANTE_PPC_TOOLS TRUE)
else()
  set(VELMORANTE_PPC_TOOLS FALSE)
endif()
if(VELMORANTE_M68K_AS AND VELMORANTE_M68K_LD AND VELMORANTE_M68K_OBJCOPY)
  set(VELMORANTE_M68K_TOOLS TRUE)
else()
  set(VELMORANTE_M68K_TOOLS FALSE)
endif()

# velmorante_assemble(CPU ppc|m68k SOURCE file.s OUTPUT file.bin TEXT address [COMMENT text])
# Adds the custom command that assembles SOURCE for the processor, links it
# at TEXT and writes the raw image to OUTPUT (OUTPUT.o and OUTPUT.elf beside it).
# Files that SOURCE includes are looked for beside it; its *.inc files count
# as its dependencies.
function(velmorante_assemble)
  cmake_parse_arguments(ARG "" "CPU;SOURCE;OUTPUT;TEXT;COMMENT" "" ${ARGN})
  if(ARG_CPU STREQUAL "ppc")
    set(as ${VELMORANTE_PPC_AS} -a32 -mbig -mregnames -many)
    set(ld ${VELMORANTE_PPC_LD})
    set(objcopy ${VELMORANTE_PPC_OBJCOPY})
  elseif(ARG_CPU STREQUAL "m68k")
    set(as ${VELMORANTE_M68K_AS} -m68000)
    set(ld ${VELMORANTE_M68K_LD})
    set(objcopy ${VELMORANTE_M68K_OBJCOPY})
  else()
    message(FATAL_ERROR "velmorante_assemble: unknown CPU '${ARG_CPU}'")
  endif()
  if(NOT ARG_COMMENT)
    set(ARG_COMMENT "Assembling ${ARG_SOURCE}")
  endif()
  get_filename_component(dir ${ARG_OUTPUT} DIRECTORY)
  get_filename_component(source_dir ${ARG_SOURCE} DIRECTORY)
  file(GLOB includes ${source_dir}/*.inc)
  add_custom_command(OUTPUT ${ARG_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${as} -I ${source_dir} -o ${ARG_OUTPUT}.o ${ARG_SOURCE}
    COMMAND ${ld} -Ttext=${ARG_TEXT} -o ${ARG_OUTPUT}.elf ${ARG_OUTPUT}.o
    COMMAND ${objcopy} -O binary ${ARG_OUTPUT}.elf ${ARG_OUTPUT}
    DEPENDS ${ARG_SOURCE} ${includes}
    COMMENT "${ARG_COMMENT}")
endfunction()

# velmorante_pack_zip(OUTPUT archive.zip FILES file...)
# Adds the custom command that packs the files (by their names alone, without
# folders) into a ZIP archive.
function(velmorante_pack_zip)
  cmake_parse_arguments(ARG "" "OUTPUT" "FILES" ${ARGN})
  get_filename_component(dir ${ARG_OUTPUT} DIRECTORY)
  set(names)
  set(copies)
  set(staging ${ARG_OUTPUT}.files)
  foreach(file IN LISTS ARG_FILES)
    get_filename_component(name ${file} NAME)
    list(APPEND names ${name})
    list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy ${file} ${staging}/${name})
  endforeach()
  add_custom_command(OUTPUT ${ARG_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${staging}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${staging}
    ${copies}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${ARG_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -E chdir ${staging} ${CMAKE_COMMAND} -E tar cf ${ARG_OUTPUT} --format=zip ${names}
    DEPENDS ${ARG_FILES}
    COMMENT "Packing ${ARG_OUTPUT}")
endfunction()

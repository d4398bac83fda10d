# velmorante_desktop_tests(<target>)
# Marks the discovered tests of a Windows test program that makes windows on
# the desktop and synthesises input there: input and broadcasts are
# desktop-wide, so such tests never run at the same time as each other.
include_guard(GLOBAL)

function(velmorante_desktop_tests target)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_desktop_properties.cmake)
  file(WRITE ${script}
    "if(${target}_TESTS)\n"
    "  set_tests_properties(\${${target}_TESTS} PROPERTIES RESOURCE_LOCK desktop_input)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

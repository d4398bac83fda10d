# velmorante_gl_tests(<target>)
# Marks the discovered tests of a test program that draws with OpenGL: label
# "gl" (run them alone with ctest -L gl) and, for the sanitizer build, the leak
# suppressions of the X and Mesa libraries. Include this file before use.
include_guard(GLOBAL)

function(velmorante_gl_tests target)
  # Resolved here, not at inclusion: the file is included once for the whole
  # project, and plain variables would reach only the first folder's scope.
  set(VELMORANTE_GL_LSAN_SUPPRESSIONS ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/gl-lsan.supp)
  # The test list exists only once the tests are discovered, so the properties
  # are set by a script that CTest reads after the discovered tests.
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_gl_properties.cmake)
  # On Windows every program's windows share the one desktop, whose focus,
  # pointer and input are the system's: such tests take turns there with the
  # other tests of the desktop (Tests/Inputs/WinDesktopTests.cmake).
  set(lock "")
  if(WIN32)
    set(lock "    RESOURCE_LOCK desktop_input\n")
  endif()
  file(WRITE ${script}
    "if(${target}_TESTS)\n"
    "  set_tests_properties(\${${target}_TESTS} PROPERTIES\n"
    "    LABELS gl\n"
    "${lock}"
    "    ENVIRONMENT \"LSAN_OPTIONS=suppressions=${VELMORANTE_GL_LSAN_SUPPRESSIONS}:print_suppressions=0\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# The Windows input back end against a scripted in-process host.
velmorante_add_test(inputs_win_tests
  SOURCES
    WinForceFeedbackTest.cpp
    WinInputSystemTest.cpp
    WinJoystickTest.cpp
  LIBS inputs)

# The same back end over the system's own services, with input synthesised
# into the test's window.
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/WinDesktopTests.cmake)
  velmorante_add_test(inputs_winsystem_tests
    SOURCES WinSystemHostTest.cpp
    LIBS inputs)
  velmorante_desktop_tests(inputs_winsystem_tests)
endif()

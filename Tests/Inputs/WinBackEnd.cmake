# The Windows input back end against a scripted in-process host.
velmorante_add_test(inputs_win_tests
  SOURCES
    WinForceFeedbackTest.cpp
    WinInputSystemTest.cpp
    WinJoystickTest.cpp
  LIBS inputs)

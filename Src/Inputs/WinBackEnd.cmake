# The Windows input back end over DirectInput, RawInput and XInput, reached
# through the host services of WinInputApi.h.
target_sources(inputs PRIVATE
  WinForceFeedback.cpp
  WinInputJoysticks.cpp
  WinInputPoll.cpp
  WinInputSystem.cpp
)

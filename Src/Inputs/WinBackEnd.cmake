# The Windows input back end over DirectInput, RawInput and XInput, reached
# through the host services of WinInputApi.h. Its logic builds everywhere (the
# tests drive it through a scripted host); the host over the Windows API only
# on Windows.
target_sources(inputs PRIVATE
  WinForceFeedback.cpp
  WinInputJoysticks.cpp
  WinInputPoll.cpp
  WinInputSystem.cpp
)
if(WIN32)
  target_sources(inputs PRIVATE
    WinDirectInput.cpp
    WinInputHost.cpp
  )
  # DirectInput's data formats and the COM identifiers are static data of
  # these libraries; RawInput and XInput are bound at run time.
  target_link_libraries(inputs PUBLIC dinput8 dxguid wbemuuid ole32 oleaut32 uuid)
endif()

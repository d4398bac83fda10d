# The two SCSP sound chips and their effects DSP.
target_sources(sound PRIVATE
  SCSP.cpp
  SCSPCommon.cpp
  SCSPDSP.cpp
  SCSPEnvelope.cpp
  SCSPRegisters.cpp
  SCSPSlot.cpp
  SCSPState.cpp
)
target_link_libraries(sound PUBLIC util)

# The two SCSP sound chips and their effects DSP.
target_sources(sound PRIVATE
  SCSPDSP.cpp
)
target_link_libraries(sound PUBLIC util)

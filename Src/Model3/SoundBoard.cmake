# The sound board (68000, two SCSP chips, sample ROM banking).
target_sources(model3 PRIVATE
  SoundBoard.cpp
  SoundBoardMemory.cpp
  SoundBoardState.cpp
)
target_link_libraries(model3 PUBLIC util sound m68k z80)

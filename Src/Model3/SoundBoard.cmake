# The sound board (68000, two SCSP chips, sample ROM banking) and the two
# Digital Sound Boards (Z80 and 68000) with their MPEG music.
target_sources(model3 PRIVATE
  SoundBoard.cpp
  SoundBoardMemory.cpp
  SoundBoardState.cpp
  DSB.cpp
  DSB1.cpp
  DSB2.cpp
)
target_link_libraries(model3 PUBLIC util sound m68k z80)

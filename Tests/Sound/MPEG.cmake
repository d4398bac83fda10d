# Tests of the MPEG music player, its resampler, the frame finder and the
# decoder over libmpg123 (with the fixture files of Fixtures/).
velmorante_add_test(mpeg_tests
  SOURCES
    MPEGFrameTest.cpp
    MPEGPlayerTest.cpp
    MPEGResamplerTest.cpp
    MPEGFixtureTest.cpp
  LIBS sound)

# The player's state before any stream, in a program of its own.
velmorante_add_test(mpeg_start_tests
  SOURCES
    MPEGPlayerStartTest.cpp
  LIBS sound)

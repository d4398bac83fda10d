# The MPEG music player, its resampler and the frame decoder over libmpg123.
target_sources(sound PRIVATE
  MPEGFrame.cpp
  MPEGLibraryDecoder.cpp
  MPEGPlayer.cpp
  MPEGResampler.cpp
)
target_link_libraries(sound PUBLIC util PkgConfig::MPG123)

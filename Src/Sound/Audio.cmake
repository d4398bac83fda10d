# The host audio output over SDL2 audio.
target_sources(sound PRIVATE
  Audio.cpp
)
target_link_libraries(sound PUBLIC util PkgConfig::SDL2)

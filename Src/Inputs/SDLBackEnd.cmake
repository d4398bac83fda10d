# The input back end over SDL2 with haptic force feedback.
target_sources(inputs PRIVATE
  SDLInputSystem.cpp
  SDLInputSystemFF.cpp
)
target_link_libraries(inputs PUBLIC PkgConfig::SDL2)

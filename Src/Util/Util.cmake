target_sources(util PRIVATE
  DataFolder.cpp
  Format.cpp
  AtomicFile.cpp
  Logger.cpp
  StateFile.cpp
)
target_link_libraries(util PUBLIC PkgConfig::SDL2 PkgConfig::TINYXML2 Threads::Threads)

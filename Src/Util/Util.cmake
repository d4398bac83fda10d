target_sources(util PRIVATE
  AtomicFile.cpp
  BitRegister.cpp
  ConfigBuilders.cpp
  ConfigNode.cpp
  DataFolder.cpp
  Format.cpp
  GenericValue.cpp
  Logger.cpp
  LoggerFactory.cpp
  Process.cpp
  StateBlock.cpp
  StateFile.cpp
  Thread.cpp
)
target_link_libraries(util PUBLIC PkgConfig::SDL2 PkgConfig::TINYXML2 Threads::Threads)

# Libraries, all from Debian packages: the host's on Linux
# (scripts/install-deps.sh); on Windows the ones cross-built from Debian's
# source packages by scripts/build-windows.sh (cmake/mingw-w64-x86_64.cmake).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
if(WIN32)
  # SDL's own packages: its pkg-config file would rename main and make a
  # windowed program without a console. The program keeps its own main.
  find_package(SDL2 CONFIG REQUIRED)
  find_package(SDL2_net CONFIG REQUIRED)
  add_library(PkgConfig::SDL2 INTERFACE IMPORTED)
  target_link_libraries(PkgConfig::SDL2 INTERFACE SDL2::SDL2)
  target_compile_definitions(PkgConfig::SDL2 INTERFACE SDL_MAIN_HANDLED)
  add_library(PkgConfig::SDL2_NET INTERFACE IMPORTED)
  target_link_libraries(PkgConfig::SDL2_NET INTERFACE SDL2_net::SDL2_net PkgConfig::SDL2)
else()
  pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
  pkg_check_modules(SDL2_NET REQUIRED IMPORTED_TARGET SDL2_net)
endif()
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(TINYXML2 REQUIRED IMPORTED_TARGET tinyxml2)
pkg_check_modules(GLEW REQUIRED IMPORTED_TARGET glew)
pkg_check_modules(MPG123 REQUIRED IMPORTED_TARGET libmpg123)
find_package(OpenGL REQUIRED)

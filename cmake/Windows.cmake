# Windows build settings (cross-built with cmake/mingw-w64-x86_64.cmake).

# windows.h keeps its hands off std::min and std::max; printf and friends
# follow C99 (%zu, %lld) instead of the old C run-time's rules; the C
# library offers the reentrant time calls (localtime_r, gmtime_r); math.h
# defines M_PI.
add_compile_definitions(NOMINMAX __USE_MINGW_ANSI_STDIO=1 _POSIX_THREAD_SAFE_FUNCTIONS=200112L _USE_MATH_DEFINES)

# Programs of this build (the tests and their discovery) run under Wine with
# the build's own Wine prefix, finding the libraries' DLLs in the prefix.
find_program(VELMORANTE_WINE NAMES wine64 wine PATHS /usr/lib/wine /usr/bin NO_CMAKE_FIND_ROOT_PATH)
find_program(VELMORANTE_WINESERVER NAMES wineserver64 wineserver PATHS /usr/lib/wine /usr/bin NO_CMAKE_FIND_ROOT_PATH)
if(VELMORANTE_WINE AND VELMORANTE_WINESERVER AND VELMORANTE_WIN_DEPS)
  set(VELMORANTE_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine)
  string(REPLACE "/" "\\\\" VELMORANTE_WINE_DLL_PATH "Z:${VELMORANTE_WIN_DEPS}/bin")
  add_executable(velmorante_desktop_keeper ${CMAKE_CURRENT_LIST_DIR}/desktop-keeper.c)
  set(VELMORANTE_DESKTOP_KEEPER ${CMAKE_BINARY_DIR}/velmorante_desktop_keeper.exe)
  set_target_properties(velmorante_desktop_keeper PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run.sh
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE
    @ONLY)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run.sh)
endif()

# The board object: memory map, system registers, frame schedule, board
# threads, save states and NVRAM, input ports.
target_sources(model3 PRIVATE
  Model3.cpp
  Model3Load.cpp
  Model3Memory.cpp
  Model3System.cpp
  Model3Frame.cpp
  Model3Threads.cpp
  Model3State.cpp
  Model3Inputs.cpp
)
target_link_libraries(model3 PUBLIC util roms ppc graphics sound driveboard network inputs PkgConfig::SDL2)

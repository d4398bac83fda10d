# The tile generator: VRAM, palettes, registers and their render-side copies.
target_sources(model3 PRIVATE
  TileGen.cpp
  TileGenMemory.cpp
  TileGenState.cpp
)
target_link_libraries(model3 PUBLIC util)

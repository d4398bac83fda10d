# The Real3D graphics device: memories and state, status, line-of-sight and
# DMA registers, texture FIFO and upload into the texture sheet.
target_sources(model3 PRIVATE
  Real3D.cpp
  Real3DRegisters.cpp
  Real3DTexture.cpp
)
target_link_libraries(model3 PUBLIC util ppc graphics)

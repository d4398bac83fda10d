# The 2D layer renderer: tile layers drawn on the CPU, uploaded and drawn
# below and above the 3D scene.
target_sources(graphics PRIVATE
  Render2D.cpp
  Render2DLayers.cpp
)
target_link_libraries(graphics PUBLIC util PkgConfig::GLEW OpenGL::GL)

target_sources(graphics PRIVATE
  Shader.cpp
  ShaderLoader.cpp
  VertexBuffer.cpp
  Window.cpp
)
target_link_libraries(graphics PUBLIC util PkgConfig::SDL2 PkgConfig::GLEW OpenGL::GL)

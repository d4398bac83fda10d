# The light-gun crosshair overlay, drawn over the finished picture.
target_sources(graphics PRIVATE Crosshair.cpp)
target_link_libraries(graphics PUBLIC util inputs PkgConfig::SDL2 PkgConfig::GLEW OpenGL::GL)

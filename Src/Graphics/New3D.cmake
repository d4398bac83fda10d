# The new 3D renderer: model conversion, scene walk, shaders, layer frame
# buffers and the frame's passes behind IRender3D.
target_sources(graphics PRIVATE
  New3D/PolyHeader.cpp
  New3D/ModelConverter.cpp
  New3D/SceneWalk.cpp
  New3D/R3DShader.cpp
  New3D/R3DShaderCommon.cpp
  New3D/R3DShaderTriangles.cpp
  New3D/R3DShaderQuads.cpp
  New3D/R3DFrameBuffers.cpp
  New3D/R3DScrollFog.cpp
  New3D/New3D.cpp
  New3D/New3DFrame.cpp
)
target_link_libraries(graphics PUBLIC util PkgConfig::GLEW OpenGL::GL)

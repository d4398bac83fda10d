# Real3D scene data and texel decoding, graphics math helpers (no OpenGL).
target_sources(graphics PRIVATE
  Real3DFormat/SceneMemory.cpp
  Real3DFormat/SceneFormat.cpp
  Real3DFormat/ModelFormat.cpp
  Real3DFormat/TexelFormat.cpp
  Real3DFormat/WalkBudget.cpp
  Math/Matrix4.cpp
  Math/NodeAttribStack.cpp
)
target_link_libraries(graphics PUBLIC util)

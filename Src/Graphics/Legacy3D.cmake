# The legacy 3D renderer.
target_sources(graphics PRIVATE
  Legacy3D/Shaders3D.cpp
  Legacy3D/TextureDecode.cpp
  Legacy3D/TextureRefSet.cpp
)

# The legacy 3D renderer.
target_sources(graphics PRIVATE
  Legacy3D/Frame.cpp
  Legacy3D/Legacy3D.cpp
  Legacy3D/ModelCache.cpp
  Legacy3D/PolygonConversion.cpp
  Legacy3D/SceneWalk.cpp
  Legacy3D/Shaders3D.cpp
  Legacy3D/TextureDecode.cpp
  Legacy3D/TextureRefSet.cpp
)

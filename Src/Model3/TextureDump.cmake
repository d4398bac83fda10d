# Texture dumps of the Real3D device's texture sheet.
target_sources(model3 PRIVATE TextureDump.cpp)
target_link_libraries(model3 PUBLIC graphics util)

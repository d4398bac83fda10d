# The JTAG test access port of the Real3D ASICs' chain.
target_sources(model3 PRIVATE
  JTAG.cpp
)
target_link_libraries(model3 PUBLIC util)

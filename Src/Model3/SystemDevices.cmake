# The board's system devices: interrupt controller, PCI bus and host bridge,
# 53C810 SCSI controller, real-time clock and serial EEPROM.
target_sources(model3 PRIVATE
  IRQ.cpp
  PCI.cpp
  MPC10x.cpp
  53C810.cpp
  53C810Scripts.cpp
  RTC72421.cpp
  93C46.cpp
)
target_link_libraries(model3 PUBLIC util ppc)

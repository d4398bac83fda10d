# The board's system devices, each against recording fakes of the line and
# the bus it drives.
velmorante_add_test(system_devices_tests
  SOURCES
    IRQTest.cpp
    MPC10xTest.cpp
    53C810Test.cpp
    RTC72421Test.cpp
    93C46Test.cpp
  LIBS model3)

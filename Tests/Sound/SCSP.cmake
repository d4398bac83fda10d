# Tests of the SCSP sound chips and their effects DSP.
velmorante_add_test(scsp_tests
  SOURCES
    SCSPChipTest.cpp
    SCSPCommonTest.cpp
    SCSPDSPTest.cpp
    SCSPSlotTest.cpp
    SCSPStateTest.cpp
  LIBS sound)

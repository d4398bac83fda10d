# Tests of the SCSP sound chips and their effects DSP.
velmorante_add_test(scsp_tests
  SOURCES
    SCSPDSPTest.cpp
  LIBS sound)

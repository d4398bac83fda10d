velmorante_add_test(ppc_disasm_tests
  SOURCES PPCDisasmTest.cpp
  LIBS ppc)

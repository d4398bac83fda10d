velmorante_add_test(inputs_config_dialog_tests
  SOURCES ConfigDialogTest.cpp
  LIBS inputs)

# The console dialogue that maps the inputs and calibrates joystick axes.
target_sources(inputs PRIVATE ConfigDialog.cpp)

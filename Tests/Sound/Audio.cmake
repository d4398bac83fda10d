# Tests of the host audio output: its arithmetic without a device, and a real
# device through SDL's disk audio driver.
velmorante_add_test(audio_tests
  SOURCES
    AudioMixTest.cpp
    AudioRingTest.cpp
    AudioDeviceTest.cpp
  LIBS sound)

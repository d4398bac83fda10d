# Cabinet outputs base class.
target_sources(util PRIVATE Outputs.cpp)

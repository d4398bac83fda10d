target_sources(ppc PRIVATE PPCDisasm.cpp)

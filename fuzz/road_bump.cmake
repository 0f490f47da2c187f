vq_add_fuzzer(fuzz_road_bump SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/road_bump.cpp DEPS vq_road)

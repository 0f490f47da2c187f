vq_add_fuzzer(fuzz_road_pointlist SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/road_pointlist.cpp DEPS vq_road)

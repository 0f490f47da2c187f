vq_add_fuzzer(fuzz_road_heightmap SOURCES ${CMAKE_CURRENT_LIST_DIR}/road_heightmap.cpp DEPS vq_road)

vq_add_fuzzer(fuzz_road_heightmap SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/road_heightmap.cpp DEPS vq_road)

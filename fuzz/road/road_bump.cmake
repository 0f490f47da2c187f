vq_add_fuzzer(fuzz_road_bump SOURCES ${CMAKE_CURRENT_LIST_DIR}/road_bump.cpp DEPS vq_road)

vq_add_fuzzer(fuzz_road_pointlist SOURCES ${CMAKE_CURRENT_LIST_DIR}/road_pointlist.cpp DEPS vq_road)

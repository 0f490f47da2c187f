vq_add_fuzzer(fuzz_road_marker SOURCES ${CMAKE_CURRENT_LIST_DIR}/road_marker.cpp DEPS vq_road)

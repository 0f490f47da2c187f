vq_add_fuzzer(fuzz_road_read45 SOURCES ${CMAKE_CURRENT_LIST_DIR}/road_read45.cpp DEPS vq_road)

vq_add_fuzzer(fuzz_road_file SOURCES ${CMAKE_CURRENT_LIST_DIR}/road_file.cpp DEPS vq_road)

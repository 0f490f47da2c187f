vq_add_fuzzer(fuzz_road_bindig SOURCES ${CMAKE_CURRENT_LIST_DIR}/road_bindig.cpp DEPS vq_road)

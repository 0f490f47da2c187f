vq_add_fuzzer(fuzz_road_crg SOURCES ${CMAKE_CURRENT_LIST_DIR}/road_crg.cpp DEPS vq_road)

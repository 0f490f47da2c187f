vq_add_fuzzer(fuzz_road_kml SOURCES ${CMAKE_CURRENT_LIST_DIR}/road_kml.cpp DEPS vq_road)

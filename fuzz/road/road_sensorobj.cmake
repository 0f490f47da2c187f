vq_add_fuzzer(fuzz_road_sensorobj SOURCES ${CMAKE_CURRENT_LIST_DIR}/road_sensorobj.cpp DEPS vq_road)

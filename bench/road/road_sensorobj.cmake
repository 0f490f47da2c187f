vq_add_bench(bench_road_sensorobj SOURCES ${CMAKE_CURRENT_LIST_DIR}/road_sensorobj.cpp DEPS vq_road)

vq_add_bench(bench_road_segments SOURCES ${CMAKE_CURRENT_LIST_DIR}/road_segments.cpp DEPS vq_road)

vq_add_bench(bench_road SOURCES ${CMAKE_CURRENT_LIST_DIR}/road.cpp DEPS vq_road)

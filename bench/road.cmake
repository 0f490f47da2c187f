vq_add_bench(bench_road SOURCES ${CMAKE_CURRENT_LIST_DIR}/RoadBench.cpp DEPS vq_road)

vq_add_bench(bench_road_eval SOURCES ${CMAKE_CURRENT_LIST_DIR}/road_eval.cpp DEPS vq_road)

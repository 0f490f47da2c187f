vq_add_bench(bench_road_builder SOURCES ${CMAKE_CURRENT_LIST_DIR}/road_builder.cpp DEPS vq_road)

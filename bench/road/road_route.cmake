vq_add_bench(bench_road_route SOURCES ${CMAKE_CURRENT_LIST_DIR}/road_route.cpp DEPS vq_road)

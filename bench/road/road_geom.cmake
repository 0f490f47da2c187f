vq_add_bench(bench_road_geom SOURCES ${CMAKE_CURRENT_LIST_DIR}/road_geom.cpp DEPS vq_road)

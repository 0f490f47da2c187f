vq_add_bench(bench_road_objects SOURCES ${CMAKE_CURRENT_LIST_DIR}/road_objects.cpp DEPS vq_road)

vq_add_bench(bench_road_files SOURCES ${CMAKE_CURRENT_LIST_DIR}/road_files.cpp DEPS vq_road)

# Road files: reading and finishing a generated file of 1,000 links and 400 junctions (target 200 ms),
# and writing it.
vq_add_bench(bench_road_file SOURCES ${CMAKE_CURRENT_LIST_DIR}/road_file.cpp DEPS vq_road)

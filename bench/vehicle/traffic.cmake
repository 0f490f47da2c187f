vq_add_bench(bench_traffic SOURCES ${CMAKE_CURRENT_LIST_DIR}/traffic.cpp DEPS vq_traffic)

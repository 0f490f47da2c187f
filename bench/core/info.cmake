# Reading a generated 10 MB parameter file and looking up every key.
vq_add_bench(bench_info SOURCES ${CMAKE_CURRENT_LIST_DIR}/info_read.cpp DEPS vq_foundation)

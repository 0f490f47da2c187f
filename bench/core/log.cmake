# Speed of the log: a short informational line and a suppressed warning (and, with the getters,
# a parameter lookup).
set(vq_bench_log_sources ${CMAKE_CURRENT_LIST_DIR}/bench_log.cpp)
vq_add_bench(bench_log SOURCES ${vq_bench_log_sources} DEPS vq_foundation)

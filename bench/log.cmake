# Speed of the log: a short informational line and a suppressed warning (and, with the getters,
# a parameter lookup).
file(GLOB vq_bench_log_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/log/*.cpp)
vq_add_bench(bench_log SOURCES ${vq_bench_log_sources} DEPS vq_foundation)

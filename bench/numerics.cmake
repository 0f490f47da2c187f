# Speed of map and spline evaluation (1D and 2D, equidistant and explicit axes), with the number of
# allocations per evaluation.
file(GLOB vq_bench_numerics_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/numerics/*.cpp)
vq_add_bench(bench_numerics SOURCES ${vq_bench_numerics_sources} DEPS vq_numerics)

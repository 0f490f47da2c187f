# Speed of map and spline evaluation (1D and 2D, equidistant and explicit axes), with the number of
# allocations per evaluation.
set(vq_bench_numerics_sources ${CMAKE_CURRENT_LIST_DIR}/bench_numerics.cpp)
vq_add_bench(bench_numerics SOURCES ${vq_bench_numerics_sources} DEPS vq_numerics)

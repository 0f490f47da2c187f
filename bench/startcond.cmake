# Speed of the car's start: the static equilibrium of the default car on the example's circuit, and
# one residual evaluation of its stages, with their allocations.
vq_add_bench(bench_startcond SOURCES ${CMAKE_CURRENT_LIST_DIR}/startcond.cpp DEPS vq_app)
target_compile_definitions(bench_startcond PRIVATE VQ_EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples")

# Speed of one powertrain step of the battery-electric car and of the parallel hybrid P2 of the tests
# (tests/data/hybrid) at five sub-steps per cycle, with the allocations per step.
vq_add_bench(bench_hybrid SOURCES ${CMAKE_CURRENT_LIST_DIR}/hybrid.cpp DEPS vq_powertrain)
target_compile_definitions(bench_hybrid PRIVATE VQ_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
                                                VQ_EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples")

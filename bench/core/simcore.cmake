# Simulation core: a test run of 100 s at 1 kHz with the example's car standing, in batch mode
# ("-bench"), with and without the result storage of the core quantities and of seven quantities
# every cycle; the example's Compact in a closed-loop drive on its circuit; wall time, microseconds
# per cycle and the allocations while simulating.
vq_add_bench(bench_simcore SOURCES ${CMAKE_CURRENT_LIST_DIR}/simcore.cpp DEPS vq_app)
target_include_directories(bench_simcore PRIVATE ${PROJECT_SOURCE_DIR}/tests)   # common/ZafBrokerPort.h
target_compile_definitions(bench_simcore PRIVATE VQ_EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples")

# Simulation core: an empty test run of 100 s at 1 kHz in batch mode ("-bench"), with and without
# the result storage of the core quantities and of seven quantities every cycle; wall time and
# microseconds per cycle.
vq_add_bench(bench_simcore SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/simcore.cpp DEPS vq_app)
target_include_directories(bench_simcore PRIVATE ${PROJECT_SOURCE_DIR}/tests)   # common/ZafBrokerPort.h

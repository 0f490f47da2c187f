# Speed of one powertrain frame step with the powertrain control Generic, the engine control unit
# Basic and a test engine (five sub-steps), with the number of allocations per step.
vq_add_bench(bench_powertrain SOURCES ${CMAKE_CURRENT_LIST_DIR}/powertrain.cpp DEPS vq_powertrain)
target_include_directories(bench_powertrain PRIVATE ${PROJECT_SOURCE_DIR}/tests)   # powertrain/pt_test_kind.h

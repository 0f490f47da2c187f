# Speed of the generic driveline: one sub-step of GenFront, GenRear and Gen4WD (rigid shafts), the
# conventional chain from engine to wheels per 1 ms cycle at oversampling 5, and the oversampling
# search of a flexible GenRear at creation; with the number of allocations per step.
vq_add_bench(bench_driveline SOURCES ${CMAKE_CURRENT_LIST_DIR}/driveline.cpp DEPS vq_powertrain)
target_include_directories(bench_driveline PRIVATE ${PROJECT_SOURCE_DIR}/tests)   # powertrain/*.h

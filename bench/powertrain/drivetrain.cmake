# Speed of the drivetrain component steps: the Mapping engine, the friction clutch and the stepped
# gearbox kinds, and each slot's hand-over alone, with the number of allocations per step.
vq_add_bench(bench_drivetrain SOURCES ${CMAKE_CURRENT_LIST_DIR}/drivetrain.cpp DEPS vq_powertrain)
target_include_directories(bench_drivetrain PRIVATE ${PROJECT_SOURCE_DIR}/tests)   # powertrain/*.h

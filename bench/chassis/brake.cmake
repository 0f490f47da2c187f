# Speed of one brake step: the brake frame with the hydraulic brake, its control unit and the
# systems PresDistrib (four wheels) and HydESP, with the number of allocations per step.
vq_add_bench(bench_brake SOURCES ${CMAKE_CURRENT_LIST_DIR}/brake.cpp DEPS vq_chassis)
target_compile_definitions(bench_brake PRIVATE VQ_BRAKE_DATA="${PROJECT_SOURCE_DIR}/tests/data/chassis/Data/Misc/HydESP_Demo")

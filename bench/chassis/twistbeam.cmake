# One substep and one cycle of the TwistBeam and TwistBeamExtend multibody axles, explicit and LEIF
# (targets 3 and 4 us, 5 and 7 us a substep), and their creation with the rest solution and the maps
# (target 0.5 s).
vq_add_bench(bench_twistbeam SOURCES ${CMAKE_CURRENT_LIST_DIR}/twistbeam.cpp DEPS vq_chassis)
target_include_directories(bench_twistbeam PRIVATE ${PROJECT_SOURCE_DIR}/tests/chassis)
target_compile_definitions(bench_twistbeam PRIVATE VQ_CHASSIS_DATA="${PROJECT_SOURCE_DIR}/tests/data/chassis")

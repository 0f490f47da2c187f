# One substep and one cycle of the McPherson and McPhersonExtend multibody axles, explicit and LEIF
# (targets 10 and 15 us, 12 and 16 us a substep), and their creation with the rest solution and the
# maps (target 1 s).
vq_add_bench(bench_mcpherson SOURCES ${CMAKE_CURRENT_LIST_DIR}/mcpherson.cpp DEPS vq_chassis)
target_include_directories(bench_mcpherson PRIVATE ${PROJECT_SOURCE_DIR}/tests/chassis)
target_compile_definitions(bench_mcpherson PRIVATE VQ_CHASSIS_DATA="${PROJECT_SOURCE_DIR}/tests/data/chassis")

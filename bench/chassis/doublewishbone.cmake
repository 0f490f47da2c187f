# One substep and one cycle of the DoubleWishbone multibody axle, explicit and LEIF (targets 9 and
# 12 us a substep), and its creation with the rest solution and the maps (target 1 s).
vq_add_bench(bench_doublewishbone SOURCES ${CMAKE_CURRENT_LIST_DIR}/doublewishbone.cpp DEPS vq_chassis)
target_include_directories(bench_doublewishbone PRIVATE ${PROJECT_SOURCE_DIR}/tests/chassis)
target_compile_definitions(bench_doublewishbone PRIVATE VQ_CHASSIS_DATA="${PROJECT_SOURCE_DIR}/tests/data/chassis")

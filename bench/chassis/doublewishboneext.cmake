# One substep and one cycle of the DoubleWishboneExtend multibody axle, explicit and LEIF (targets 13
# and 18 us a substep), and its creation with the rest solution and the maps (target 1 s).
vq_add_bench(bench_doublewishboneext SOURCES ${CMAKE_CURRENT_LIST_DIR}/doublewishboneext.cpp DEPS vq_chassis)
target_include_directories(bench_doublewishboneext PRIVATE ${PROJECT_SOURCE_DIR}/tests/chassis)
target_compile_definitions(bench_doublewishboneext PRIVATE VQ_CHASSIS_DATA="${PROJECT_SOURCE_DIR}/tests/data/chassis")

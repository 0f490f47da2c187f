# One substep and one cycle of the FourLink and FourLinkExtend multibody axles, explicit and LEIF
# (targets 10 and 14 us a substep for FourLink, 13 and 18 us for FourLinkExtend), and their creation
# with the rest solution and the maps (target 1 s).
vq_add_bench(bench_fourlink SOURCES ${CMAKE_CURRENT_LIST_DIR}/fourlink.cpp DEPS vq_chassis)
target_include_directories(bench_fourlink PRIVATE ${PROJECT_SOURCE_DIR}/tests/chassis)
target_compile_definitions(bench_fourlink PRIVATE VQ_CHASSIS_DATA="${PROJECT_SOURCE_DIR}/tests/data/chassis")

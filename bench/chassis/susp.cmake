# Speed of one cycle of a four-wheel car's suspension (kinematics and compliance, joints, force
# elements, generalised forces) with the number of allocations per cycle, and of one wheel's
# evaluation of a 2D MapNL map (target: at most 0.3 us).
vq_add_bench(bench_susp SOURCES ${CMAKE_CURRENT_LIST_DIR}/susp.cpp DEPS vq_chassis)
target_include_directories(bench_susp PRIVATE ${PROJECT_SOURCE_DIR}/tests/chassis)
target_compile_definitions(bench_susp PRIVATE VQ_SUSP_DATA="${PROJECT_SOURCE_DIR}/tests/data/chassis/Data/Vehicle/DefaultCar")

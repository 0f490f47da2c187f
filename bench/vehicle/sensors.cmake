vq_add_bench(bench_sensors SOURCES ${CMAKE_CURRENT_LIST_DIR}/sensors.cpp DEPS vq_sensors)
target_compile_definitions(bench_sensors PRIVATE VQ_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")

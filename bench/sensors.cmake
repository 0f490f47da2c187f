vq_add_bench(bench_sensors SOURCES ${CMAKE_CURRENT_LIST_DIR}/sensors.cpp DEPS vq_sensors)

# Speed of the KVTTire library: one KVTTIRE tire step as the tire shell calls it, with the number of
# allocations per step, and the loading of a grid tire file (read and splines built) in bytes per second.
vq_add_bench(bench_kvttire SOURCES ${CMAKE_CURRENT_LIST_DIR}/kvttire.cpp DEPS vq_tire)
target_compile_definitions(bench_kvttire PRIVATE VQ_KVTTIRE_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data/kvttire")

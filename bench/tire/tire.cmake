# Speed of one tire evaluation per wheel and step: MF 6.1 with combined slip and turn slip, and
# RTTire, with the number of allocations per evaluation.
vq_add_bench(bench_tire SOURCES ${CMAKE_CURRENT_LIST_DIR}/tire.cpp DEPS vq_tire)
target_compile_definitions(bench_tire PRIVATE VQ_TIRE_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data/tire")

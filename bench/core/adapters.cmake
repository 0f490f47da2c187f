# Speed of the FMU adapters (the suspension's copies around its FMU's step, the engine's step,
# against the bare steps of the same test gain FMU) and of the ADAS bridge per cycle.
vq_add_bench(bench_adapters SOURCES ${CMAKE_CURRENT_LIST_DIR}/adapters.cpp DEPS vq_cosim vq_chassis vq_powertrain vq_cosimhost)
target_compile_definitions(bench_adapters PRIVATE VQ_BENCH_FMU_LIB="$<TARGET_FILE:benchfmu_gain2>"
                                                  VQ_BENCH_FMU_XML="${CMAKE_CURRENT_LIST_DIR}/cosim_gain10.xml")
add_dependencies(bench_adapters benchfmu_gain2)

# Speed of the FMU host: one generic plug-in call of an FMI 2.0 FMU with 10 variables (the test
# gain FMU), and the creation and deletion of an instance of the unpacked FMU.
add_library(benchfmu_gain2 MODULE ${PROJECT_SOURCE_DIR}/tests/cosim/fmus/gain2.c)
target_include_directories(benchfmu_gain2 PRIVATE ${PROJECT_SOURCE_DIR}/cosim/host)
set_target_properties(benchfmu_gain2 PROPERTIES PREFIX "" OUTPUT_NAME gain2 C_VISIBILITY_PRESET hidden
                      LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/benchfmu)
vq_add_bench(bench_cosim SOURCES ${CMAKE_CURRENT_LIST_DIR}/cosim.cpp DEPS vq_cosimhost)
target_compile_definitions(bench_cosim PRIVATE VQ_BENCH_FMU_LIB="$<TARGET_FILE:benchfmu_gain2>"
                                               VQ_BENCH_FMU_XML="${CMAKE_CURRENT_LIST_DIR}/cosim_gain10.xml")
add_dependencies(bench_cosim benchfmu_gain2)

# Speed of the open multi-axle powertrain's step with the user driveline of the tests at four
# sub-steps, and of one cycle of the Cruise and GT-SUITE couplings with the tests' stand-in
# libraries (when the tests are built), with the allocations per step.
vq_add_bench(bench_xwd SOURCES ${CMAKE_CURRENT_LIST_DIR}/xwd.cpp DEPS vq_powertrain)
target_include_directories(bench_xwd PRIVATE ${PROJECT_SOURCE_DIR}/tests/powertrain)   # xwd_test_kinds.h
target_compile_definitions(bench_xwd PRIVATE VQ_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
                                             VQ_BENCH_DIR="${CMAKE_CURRENT_BINARY_DIR}")
if(TARGET cruise_fake AND TARGET gt_fake)
  target_compile_definitions(bench_xwd PRIVATE VQ_FAKE_CRUISE="$<TARGET_FILE:cruise_fake>"
                                               VQ_FAKE_GT="$<TARGET_FILE:gt_fake>")
  add_dependencies(bench_xwd cruise_fake gt_fake)
endif()

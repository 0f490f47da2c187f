# Speed of the trailer: one trailer step (a two-axle semitrailer on four tires) behind the settled
# car, the car's step alone and the car's and the trailer's step together, the trailer's body
# equations alone, and its static equilibrium; with the allocations per step.
# bench_trailer_compact: the same with the example's Compact on its Magic Formula tires, rolling;
# bench_trailer_drawbar3: the default car towing the three-axle drawbar trailer.
foreach(b bench_trailer bench_trailer_compact bench_trailer_drawbar3)
  vq_add_bench(${b} SOURCES ${CMAKE_CURRENT_LIST_DIR}/trailer.cpp DEPS vq_app)
  target_compile_definitions(${b} PRIVATE VQ_EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples"
                                          VQ_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
endforeach()
target_compile_definitions(bench_trailer_compact PRIVATE VQ_BENCH_COMPACT)
target_compile_definitions(bench_trailer_drawbar3 PRIVATE VQ_BENCH_TRAILER="Drawbar3Axle")

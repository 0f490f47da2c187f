# Speed of the Korvelo library: one step of a library tire (contact solve, slips, heat balance) as
# the kind calls it, and the call of the outside MF library's entry through the kind TASS_MF (on the
# tests' stand-in, whose own work is a few multiplications).
vq_add_bench(bench_korvelo SOURCES ${CMAKE_CURRENT_LIST_DIR}/korvelo.cpp DEPS vq_tire)
target_compile_definitions(bench_korvelo PRIVATE VQ_KORVELO_DATA="${PROJECT_SOURCE_DIR}/tests/data/korvelo/Korvelo_205_55R16"
                                                 VQ_EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples")
if(TARGET fake_mftyre)
  add_dependencies(bench_korvelo fake_mftyre)
  target_compile_definitions(bench_korvelo PRIVATE VQ_FAKE_MFTYRE="$<TARGET_FILE:fake_mftyre>")
endif()

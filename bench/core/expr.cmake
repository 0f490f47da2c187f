# Run-time expressions: a maneuver-condition style expression on declared quantities, a filter
# with memory, an assignment through direct variable access, and compiling.
vq_add_bench(bench_expr SOURCES ${CMAKE_CURRENT_LIST_DIR}/expr.cpp DEPS vq_datadict)

# Storing while the main loop writes the result file: the per-cycle cost of a small and a large vector.
vq_add_bench(bench_dstore_save SOURCES ${CMAKE_CURRENT_LIST_DIR}/dstore_save.cpp DEPS vq_datadict)

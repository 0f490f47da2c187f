# Run-time expressions: arbitrary texts compiled (plain, restricted, with a lookup function) and,
# when they compile, linked and evaluated over a few cycles against a small dictionary.
vq_add_fuzzer(fuzz_expr SOURCES ${CMAKE_CURRENT_LIST_DIR}/expr.cpp DEPS vq_datadict)

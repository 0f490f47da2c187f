# Error classes defined from the "ErrorClass.<n>.*" keys of a test run.
vq_add_fuzzer(fuzz_errclass_keys SOURCES ${CMAKE_CURRENT_LIST_DIR}/errclass_keys.cpp DEPS vq_foundation)

# Parameter files from memory: read, write, read again.
vq_add_fuzzer(fuzz_info SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/info.cpp DEPS vq_foundation)

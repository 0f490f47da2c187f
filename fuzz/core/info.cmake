# Parameter files from memory: read, query, write, read again.
vq_add_fuzzer(fuzz_info SOURCES ${CMAKE_CURRENT_LIST_DIR}/info.cpp DEPS vq_foundation)
if(TARGET fuzz_info)
  target_include_directories(fuzz_info PRIVATE ${PROJECT_SOURCE_DIR}/foundation)
endif()

# Parameter files from memory: read, query, write, read again.
# The infofile sources are compiled into the target itself, so that libFuzzer sees their coverage.
file(GLOB vq_fuzz_info_sources ${PROJECT_SOURCE_DIR}/foundation/Info*.cpp)
vq_add_fuzzer(fuzz_info SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/info.cpp ${vq_fuzz_info_sources} DEPS ZLIB::ZLIB)
if(TARGET fuzz_info)
  target_include_directories(fuzz_info PRIVATE ${PROJECT_SOURCE_DIR}/foundation)
endif()

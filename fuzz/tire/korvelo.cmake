# The reader of the Korvelo tire parameter file, through the opening of a library tire and a few
# steps of it.
vq_add_fuzzer(fuzz_korvelo_file SOURCES ${CMAKE_CURRENT_LIST_DIR}/korvelo_file.cpp DEPS vq_korvelo)
if(TARGET fuzz_korvelo_file)
  target_include_directories(fuzz_korvelo_file PRIVATE ${PROJECT_SOURCE_DIR}/tire)
endif()
# A saved tire state handed back: a state of a tire of the test data set, edited, then loaded.
vq_add_fuzzer(fuzz_korvelo_state SOURCES ${CMAKE_CURRENT_LIST_DIR}/korvelo_state.cpp DEPS vq_korvelo)
if(TARGET fuzz_korvelo_state)
  target_include_directories(fuzz_korvelo_state PRIVATE ${PROJECT_SOURCE_DIR}/tire)
  target_compile_definitions(fuzz_korvelo_state PRIVATE VQ_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
endif()

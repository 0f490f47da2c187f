# The trailer's data set: a trailer created from it behind the default car on a straight road,
# brought into its start state, stepped a few cycles and deleted.
vq_add_fuzzer(fuzz_trailer_dataset SOURCES ${CMAKE_CURRENT_LIST_DIR}/trailer_dataset.cpp DEPS vq_car)
if(TARGET fuzz_trailer_dataset)
  target_compile_definitions(fuzz_trailer_dataset PRIVATE VQ_EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples"
                                                          VQ_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
endif()

# Direct variable access: the front end's binary write and read messages.
vq_add_fuzzer(fuzz_datadict SOURCES ${CMAKE_CURRENT_LIST_DIR}/datadict.cpp DEPS vq_datadict)

# Direct variable access: the front end's binary write and read messages.
vq_add_fuzzer(fuzz_datadict SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/datadict.cpp DEPS vq_datadict)
# The fuzzer must see the library's branches, not only the target's.
if(VQ_FUZZ)
  target_compile_options(vq_datadict PRIVATE -fsanitize=fuzzer-no-link)
endif()

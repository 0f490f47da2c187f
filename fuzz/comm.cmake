# Zaf: a client's command stream into the server, and the client-side message decoders.
vq_add_fuzzer(fuzz_comm SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/comm.cpp DEPS vq_comm)
vq_add_fuzzer(fuzz_comm_dict SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/comm_dict.cpp DEPS vq_comm)
# The fuzzer must see the library's branches, not only the target's.
if(VQ_FUZZ)
  target_compile_options(vq_comm PRIVATE -fsanitize=fuzzer-no-link)
endif()
